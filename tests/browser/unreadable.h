#pragma once

#include <sys/fsuid.h>
#include <unistd.h>

#include <QFile>
#include <QString>

// Makes a folder unreadable for the rest of its scope, also for tests run as root: the
// calling thread's file-system user becomes "nobody", which drops root's right to read
// anything (only for this thread, and only until the scope ends).
class Unreadable
{
public:
    explicit Unreadable(const QString &folder)
        : m_folder(QFile::encodeName(folder))
    {
        QFile::setPermissions(folder, QFileDevice::Permissions());
        if (::geteuid() == 0) {
            ::setfsuid(nobody);
            m_dropped = ::setfsuid(nobody) == int(nobody);
        }
    }
    ~Unreadable()
    {
        if (m_dropped)
            ::setfsuid(0);
        QFile::setPermissions(QFile::decodeName(m_folder), QFileDevice::ReadOwner | QFileDevice::WriteOwner
                                                               | QFileDevice::ExeOwner);
    }
    Unreadable(const Unreadable &) = delete;
    Unreadable &operator=(const Unreadable &) = delete;

    // False when the test runs as root and cannot give up root's rights.
    bool effective() const { return ::geteuid() != 0 || m_dropped; }

private:
    static constexpr uid_t nobody = 65534;
    QByteArray m_folder;
    bool m_dropped = false;
};
