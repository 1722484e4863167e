#pragma once

#include <cerrno>
#include <climits>
#include <csignal>
#include <functional>
#include <memory>
#include <vector>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QTemporaryDir>

#include "common/smalldisk.h"

// What a row of a table of download failures makes of the machine while it runs, undone
// when it goes: a full disk, no descriptor left, a temporary folder that is missing or
// cannot be written in.
class DownloadTrouble
{
public:
    DownloadTrouble() : m_hadTmpdir(qEnvironmentVariableIsSet("TMPDIR")), m_tmpdir(qgetenv("TMPDIR")) {}
    ~DownloadTrouble()
    {
        for (auto undo = m_undo.rbegin(); undo != m_undo.rend(); ++undo)
            (*undo)();
        if (m_hadTmpdir)
            qputenv("TMPDIR", m_tmpdir);
        else
            qunsetenv("TMPDIR");
    }
    DownloadTrouble(const DownloadTrouble &) = delete;
    DownloadTrouble &operator=(const DownloadTrouble &) = delete;

    // What the system answers a download's write meanwhile; 0 when it is not refused.
    int systemError() const { return m_systemError; }
    // The temporary folder the process is given meanwhile; empty when it is left alone.
    QString temporaryFolder() const { return m_folder; }

    // A disk that takes 1 MiB: the temporary folder a tmpfs of that size where one can
    // be mounted (root), else the most a file of the process may grow to.
    static std::unique_ptr<DownloadTrouble> fullDisk()
    {
        auto trouble = std::make_unique<DownloadTrouble>();
        constexpr qint64 kRoom = 1024 * 1024;
        auto folder = std::make_shared<QTemporaryDir>();
        auto disk = std::make_shared<SmallDisk>(folder->path(), kRoom);
        if (disk->mounted()) {
            trouble->useFolder(folder->path());
            trouble->m_systemError = ENOSPC;
            trouble->m_undo.push_back([folder, disk]() mutable {
                disk.reset();
                folder.reset();
            });
            return trouble;
        }
        rlimit old {};
        ::getrlimit(RLIMIT_FSIZE, &old);
        rlimit small = old;
        small.rlim_cur = kRoom;
        const auto oldSignal = std::signal(SIGXFSZ, SIG_IGN);
        ::setrlimit(RLIMIT_FSIZE, &small);
        trouble->m_systemError = EFBIG;
        trouble->m_undo.push_back([old, oldSignal] {
            ::setrlimit(RLIMIT_FSIZE, &old);
            std::signal(SIGXFSZ, oldSignal);
        });
        return trouble;
    }

    // Every descriptor the process may open is open.
    static std::unique_ptr<DownloadTrouble> noDescriptorLeft()
    {
        auto trouble = std::make_unique<DownloadTrouble>();
        rlimit old {};
        ::getrlimit(RLIMIT_NOFILE, &old);
        const int next = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
        ::close(next);
        // A limit a few above what is open now, so that filling it takes a moment.
        rlimit low = old;
        low.rlim_cur = rlim_t(next) + 16;
        ::setrlimit(RLIMIT_NOFILE, &low);
        auto held = std::make_shared<std::vector<int>>();
        for (int fd; (fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC)) >= 0;)
            held->push_back(fd);
        trouble->m_systemError = EMFILE;
        trouble->m_undo.push_back([old, held] {
            for (const int fd : *held)
                ::close(fd);
            ::setrlimit(RLIMIT_NOFILE, &old);
        });
        return trouble;
    }

    // The temporary folder names one that is not there.
    static std::unique_ptr<DownloadTrouble> missingTemporaryFolder()
    {
        auto trouble = std::make_unique<DownloadTrouble>();
        auto parent = std::make_shared<QTemporaryDir>();
        trouble->useFolder(parent->filePath(QStringLiteral("missing")));
        trouble->m_undo.push_back([parent] {});
        return trouble;
    }

    // The temporary folder cannot be written in (but by root, who may write anywhere).
    static std::unique_ptr<DownloadTrouble> readOnlyTemporaryFolder()
    {
        auto trouble = std::make_unique<DownloadTrouble>();
        auto folder = std::make_shared<QTemporaryDir>();
        const QByteArray name = QFile::encodeName(folder->path());
        ::chmod(name.constData(), 0555);
        trouble->useFolder(folder->path());
        trouble->m_undo.push_back([folder, name] { ::chmod(name.constData(), 0700); });
        return trouble;
    }

private:
    void useFolder(const QString &folder)
    {
        m_folder = folder;
        qputenv("TMPDIR", QFile::encodeName(folder));
    }

    bool m_hadTmpdir;
    QByteArray m_tmpdir;
    QString m_folder;
    int m_systemError = 0;
    std::vector<std::function<void()>> m_undo;
};

// A stretch of a refresh loop's run, from its start, during which its downloads fail for
// a trouble of the machine. Each firing of the loop's refresh is a second on the loop's
// clock.
struct TroubleSpell
{
    std::function<std::unique_ptr<DownloadTrouble>()> make;
    int ends = 0;              // the second it ends
    int fetchedMost = INT_MAX; // the fetches it may see meanwhile
    qint64 clockPerSecond = 0; // milliseconds of the loop's clock; 0: the loop's period

    // A disk full for minutes: fetched a few times, not at every second.
    static TroubleSpell fullDiskForMinutes() { return {&DownloadTrouble::fullDisk, 200, 20, 1000}; }
};

// Where a download's file really is: the folder of an unnamed file reached through its
// descriptor, or the file's own path.
inline QString downloadLocation(const QString &file)
{
    if (!file.startsWith(QLatin1String("/proc/self/fd/")))
        return file;
    char target[4096];
    const ssize_t length = ::readlink(QFile::encodeName(file).constData(), target, sizeof target - 1);
    return length > 0 ? QFile::decodeName(QByteArray(target, int(length))) : file;
}
