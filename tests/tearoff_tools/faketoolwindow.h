#pragma once

#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <QWidget>

#include "tearoff_tools/teartoolwindow.h"

// A torn-off window as the tool dialogs see it, with a tear file of its own in a
// "TearOff WebCams" folder of a temporary directory.
class FakeToolWindow final : public QWidget, public TearToolWindow
{
public:
    explicit FakeToolWindow(const QString &title = QStringLiteral("Harbour"))
        : m_title(title), m_folder(m_root.filePath(QStringLiteral("TearOff WebCams")))
    {
        QDir().mkpath(m_folder);
        m_tearFile = addFile(title, "own tear file");
        fields.url = QStringLiteral("http://127.0.0.1/cam.jpg");
        resize(320, 240);
    }

    // A file of that name and content in the folder; its path.
    QString addFile(const QString &name, const QByteArray &content) const
    {
        const QString path = QDir(m_folder).filePath(name);
        QFile file(path);
        if (file.open(QIODevice::WriteOnly))
            file.write(content);
        return path;
    }
    QByteArray contentOf(const QString &name) const
    {
        QFile file(QDir(m_folder).filePath(name));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    QStringList files() const { return QDir(m_folder).entryList(QDir::Files, QDir::Name); }
    QString folder() const { return m_folder; }

    QWidget *toolWidget() override { return this; }
    QString toolTitle() const override { return m_title; }
    void setToolTitle(const QString &title) override { m_title = title; }
    QString toolTearFile() const override { return m_tearFile; }
    void setToolTearFile(const QString &path) override { m_tearFile = path; }
    TearToolFields toolFields() const override { return fields; }
    void setToolFields(const TearToolFields &values) override { fields = values; }
    QImage toolUnadjustedPicture() const override { return picture; }

    TearToolFields fields;
    QImage picture;

private:
    QString m_title;
    QTemporaryDir m_root;
    QString m_folder;
    QString m_tearFile;
};
