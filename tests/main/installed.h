#pragma once

#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

// The program as a system install lays it out, in a prefix of the test's own: the built
// program in its bin folder, the build's plug-in folder, and a standard cams tree that
// the test fills, read-only for the user as an installed one is.
class Installed final
{
public:
    // What its plug-in folder holds: the build's, or its programs without the movie
    // support answer the build kept there.
    enum class Plugins { TheBuilds, WithoutAKeptAnswer };

    // Beside the built program: a hard link to it needs the same file system.
    explicit Installed(Plugins plugins = Plugins::TheBuilds)
        : m_prefix(QFileInfo(QStringLiteral(OCULORA_PROGRAM)).absolutePath() + QStringLiteral("/prefix-XXXXXX"))
    {
        const QDir bin(m_prefix.filePath(QStringLiteral("bin")));
        QDir().mkpath(bin.path());
        QDir().mkpath(standardCams());
        const QString pluginFolder = QDir::cleanPath(bin.filePath(QStringLiteral(OCULORA_REL_PLUGIN_DIR)));
        QDir().mkpath(QFileInfo(pluginFolder).path());
        if (plugins == Plugins::TheBuilds) {
            QFile::link(QStringLiteral(WEFTKIT_DIR), pluginFolder);
        } else {
            QDir().mkpath(pluginFolder);
            const QDir built(QStringLiteral(WEFTKIT_DIR));
            for (const QString &name : built.entryList(QDir::Files | QDir::Executable))
                place(built.filePath(name), QDir(pluginFolder).filePath(name));
        }
        // Not a symbolic link: the program finds its folders from where it really is.
        place(QStringLiteral(OCULORA_PROGRAM), program());
    }

    QString program() const { return m_prefix.filePath(QStringLiteral("bin/oculora")); }
    QString standardCams() const
    {
        return QDir::cleanPath(m_prefix.filePath(QStringLiteral("bin/") + QStringLiteral(OCULORA_REL_DATA_DIR)
                                                 + QStringLiteral("/WebCams")));
    }
    // A link file of the standard tree, installed for everyone to read.
    void addCam(const QString &relative, const QByteArray &lines) const
    {
        const QString path = QDir(standardCams()).filePath(relative);
        QDir().mkpath(QFileInfo(path).path());
        QFile file(path);
        if (file.open(QIODevice::WriteOnly))
            file.write(lines);
        file.close();
        file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup
                            | QFileDevice::ReadOther);
    }

private:
    static void place(const QString &from, const QString &to)
    {
        if (::link(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) != 0)
            QFile::copy(from, to);
    }

    QTemporaryDir m_prefix;
};
