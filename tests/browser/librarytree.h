#pragma once

#include <initializer_list>

#include <QDir>
#include <QFile>
#include <QString>
#include <QTemporaryDir>

// A library folder made for one test: folders end with "/", everything else is a link
// file with one line in it.
class LibraryTree
{
public:
    LibraryTree(std::initializer_list<const char *> items = {})
    {
        for (const char *item : items)
            add(QString::fromUtf8(item));
    }

    // The library folder, ending with "/".
    QString root() const { return m_dir.path() + u'/'; }
    QString path(const QString &relative) const { return root() + relative; }

    void add(const QString &relative)
    {
        if (relative.endsWith(u'/')) {
            QDir().mkpath(path(relative));
            return;
        }
        const QString file = path(relative);
        QDir().mkpath(file.left(file.lastIndexOf(u'/')));
        QFile f(file);
        if (f.open(QIODevice::WriteOnly))
            f.write("http://127.0.0.1/cam.jpg\n");
    }

    // A file of other bytes than a link file's: a picture, a movie, notes.
    void write(const QString &relative, const QByteArray &bytes)
    {
        const QString file = path(relative);
        QDir().mkpath(file.left(file.lastIndexOf(u'/')));
        QFile f(file);
        if (f.open(QIODevice::WriteOnly | QIODevice::Truncate))
            f.write(bytes);
    }

    void link(const QString &relative, const QString &target) const
    {
        QFile::link(target, path(relative));
    }

private:
    QTemporaryDir m_dir;
};
