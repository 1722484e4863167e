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
    // Beside the built program: a hard link to it needs the same file system.
    Installed() : m_prefix(QFileInfo(QStringLiteral(OCULORA_PROGRAM)).absolutePath() + QStringLiteral("/prefix-XXXXXX"))
    {
        const QDir bin(m_prefix.filePath(QStringLiteral("bin")));
        QDir().mkpath(bin.path());
        QDir().mkpath(standardCams());
        const QString plugins = QDir::cleanPath(bin.filePath(QStringLiteral(OCULORA_REL_PLUGIN_DIR)));
        QDir().mkpath(QFileInfo(plugins).path());
        QFile::link(QStringLiteral(WEFTKIT_DIR), plugins);
        // Not a symbolic link: the program finds its folders from where it really is.
        if (::link(QFile::encodeName(QStringLiteral(OCULORA_PROGRAM)).constData(),
                   QFile::encodeName(program()).constData())
            != 0)
            QFile::copy(QStringLiteral(OCULORA_PROGRAM), program());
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
    QTemporaryDir m_prefix;
};
