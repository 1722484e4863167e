#pragma once

#include <array>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>
#include <QTemporaryDir>

#include "common/rerunalone.h"
#include "plugin/pidnamespace.h"

// A small, empty file system of its own (tmpfs) mounted on a folder for the scope: a
// disk that fills up. Mounting needs the right to mount (root); without it, mounted()
// is false and the test skips.
class SmallDisk
{
public:
    SmallDisk(const QString &folder, qint64 bytes) : m_folder(QFile::encodeName(folder)), m_path(folder)
    {
        QDir().mkpath(folder);
        const QByteArray options = "size=" + QByteArray::number(bytes) + ",mode=0700";
        m_mounted = ::mount("oculora-test", m_folder.constData(), "tmpfs", MS_NOSUID | MS_NODEV, options.constData()) == 0;
        m_unmount = m_mounted;
    }
    ~SmallDisk()
    {
        if (m_unmount)
            ::umount2(m_folder.constData(), MNT_DETACH);
    }
    SmallDisk(const SmallDisk &) = delete;
    SmallDisk &operator=(const SmallDisk &) = delete;

    bool mounted() const { return m_mounted; }
    QString folder() const { return m_path; }

    // A small disk for the test that runs, whoever runs it. Root mounts one here. Another
    // user may not, so the test runs again, alone, in a new process of this program that
    // sees one mounted on a folder of its own, in a mount namespace of its own made
    // through a user namespace of its own: it stays the same user there, with no more
    // rights over files than outside. Null when the test ran there (its output is this
    // test's, a failure there fails this one) or was skipped: the test returns then.
    static std::unique_ptr<SmallDisk> forThisTest(qint64 bytes)
    {
        static constexpr char kGiven[] = "OCULORA_TEST_SMALL_DISK";
        if (const char *given = std::getenv(kGiven))
            return std::unique_ptr<SmallDisk>(new SmallDisk(QFile::decodeName(given)));
        static QTemporaryDir root;
        static int count = 0;
        const QString folder = root.filePath(QStringLiteral("disk") + QString::number(++count));
        auto disk = std::make_unique<SmallDisk>(folder, bytes);
        if (disk->mounted())
            return disk;
        disk.reset();
        const QByteArray where = QFile::encodeName(folder);
        const QByteArray options = "size=" + QByteArray::number(bytes) + ",mode=0700";
        RerunAlone::Command command(std::string(kGiven) + "=" + where.constData());
        char userMap[64];
        char groupMap[64];
        PidNamespace::Detail::identityMap(::geteuid(), userMap);
        PidNamespace::Detail::identityMap(::getegid(), groupMap);
        const int failed = RerunAlone::run(command, [&] {
            int failed = ::unshare(CLONE_NEWUSER | CLONE_NEWNS) == 0 ? 0 : errno;
            if (!failed)
                failed = PidNamespace::Detail::writeProcFile("/proc/self/uid_map", userMap);
            if (!failed)
                failed = PidNamespace::Detail::writeProcFile("/proc/self/setgroups", "deny");
            if (!failed)
                failed = PidNamespace::Detail::writeProcFile("/proc/self/gid_map", groupMap);
            if (!failed && ::mount("oculora-test", where.constData(), "tmpfs", MS_NOSUID | MS_NODEV,
                                   options.constData()) != 0)
                failed = errno;
            return failed;
        }, "the run on a small disk of its own");
        if (failed > 0) {
            [failed] {
                GTEST_SKIP() << "no small disk of its own can be mounted here, neither as this user nor in a user "
                                "namespace of its own: "
                             << std::strerror(failed);
            }();
        }
        return nullptr;
    }

private:
    // One mounted for this process before it started, left mounted.
    explicit SmallDisk(const QString &folder) : m_folder(QFile::encodeName(folder)), m_path(folder), m_mounted(true) {}

    QByteArray m_folder;
    QString m_path;
    bool m_mounted = false;
    bool m_unmount = false;
};
