#include "runtime/childprocess.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QFile>

extern char **environ;

namespace Runtime {

namespace {

using Clock = std::chrono::steady_clock;

// Whether fd is a pidfd of process pid, as the kernel tells in its fdinfo: the last
// number of its "NSpid:" line (the PID in the process's own namespace, which is this
// one's, wherever /proc was mounted), or its "Pid:" line on a kernel without the other.
bool isPidfdOf(int fd, pid_t pid)
{
    QFile info(QStringLiteral("/proc/self/fdinfo/%1").arg(fd));
    if (fd < 0 || !info.open(QIODevice::ReadOnly))
        return false;
    QByteArray found;
    for (const QByteArray &line : info.readAll().split('\n')) {
        if (line.startsWith("NSpid:")) {
            found = line.mid(6).simplified().split(' ').last();
            break;
        }
        if (line.startsWith("Pid:"))
            found = line.mid(4).trimmed();
    }
    return !found.isEmpty() && found == QByteArray::number(pid);
}

// A pidfd of pid, or -1 (errno set) where none was had. Only a descriptor the call made
// is one: a filter may answer pidfd_open with a number of its own (0, or any other), which
// names a descriptor of the program's, never to be waited on or closed as a pidfd.
int pidfdOpen(pid_t pid)
{
    const int fd = int(::syscall(SYS_pidfd_open, pid, 0));
    if (fd >= 0 && !isPidfdOf(fd, pid)) {
        errno = EBADF;
        return -1;
    }
    return fd;
}

// The one wait form the program asks of a child's pidfd: it waits once the pidfd has said
// the child ended, or once the child was killed.
constexpr int kReap = WEXITED;

// Whether this kernel hands out pidfds (5.3), reaps through them (5.4) and signals
// through them (5.1), with no filter refusing any, whatever errno it answers: a child that
// could only be followed or killed by its PID is never started. Asked of a pidfd of this
// very process, which is no child of its own, only the kernel's own calls answer as they
// do then: the wait, in the form the program uses, ECHILD with its siginfo written
// (zeros, as the kernel writes it with every answer of waitid, its errors too), and
// signal 0 reaching it. A filter's error, even the EBADF a descriptor that is no pidfd
// gets or the kernel's own ECHILD, leaves the siginfo as it was. Asked of no child, the
// question itself leaves none behind. pidfd_open is first asked for no process, which
// only the kernel's call answers with EINVAL: a filter answering a number is found out
// before any descriptor is taken for a pidfd.
bool followsThroughPidfd()
{
    if (::syscall(SYS_pidfd_open, pid_t(0), 0) >= 0 || errno != EINVAL)
        return false;
    const int own = pidfdOpen(::getpid());
    if (own < 0)
        return false;
    siginfo_t info;
    std::memset(&info, 0xff, sizeof info);
    const bool follows = ::waitid(idtype_t(P_PIDFD), id_t(own), &info, kReap) < 0 && errno == ECHILD
                         && info.si_signo == 0 && info.si_code == 0 && info.si_pid == 0
                         && ::syscall(SYS_pidfd_send_signal, own, 0, nullptr, 0) == 0;
    ::close(own);
    return follows;
}

// Reaps the child of pidfd, and closes it; its end where the kernel told it (a siginfo
// written for a child), nothing where the wait was refused, by whatever answer (a filter
// put in front of the thread since the child started may answer any errno, or 0 with
// nothing written): a wait the kernel did not answer is no end.
std::optional<ChildProcess::Ended> reapAndClose(int pidfd)
{
    siginfo_t info{};
    int reaped;
    while ((reaped = ::waitid(idtype_t(P_PIDFD), id_t(pidfd), &info, kReap)) < 0 && errno == EINTR) {
    }
    ::close(pidfd);
    if (reaped < 0 || info.si_signo != SIGCHLD || info.si_pid <= 0)
        return std::nullopt;
    return ChildProcess::Ended{info.si_code == CLD_EXITED, info.si_status};
}

} // namespace

ChildProcess::~ChildProcess()
{
    kill();
}

bool ChildProcess::start(const QString &program, const QStringList &arguments)
{
    if (m_pidfd >= 0 || !followsThroughPidfd())
        return false;
    std::vector<std::string> words{QFile::encodeName(program).toStdString()};
    for (const QString &argument : arguments)
        words.push_back(argument.toLocal8Bit().toStdString());
    std::vector<char *> argv;
    for (std::string &word : words)
        argv.push_back(word.data());
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attributes;
    ::posix_spawn_file_actions_init(&actions);
    ::posix_spawnattr_init(&attributes);
    for (int fd = 0; fd < 3; ++fd)
        ::posix_spawn_file_actions_addopen(&actions, fd, "/dev/null", fd == 0 ? O_RDONLY : O_WRONLY, 0);
    ::posix_spawn_file_actions_addclosefrom_np(&actions, 3);
    // What this program blocks or handles is not the child's business.
    sigset_t none, all;
    ::sigemptyset(&none);
    ::sigfillset(&all);
    ::posix_spawnattr_setsigmask(&attributes, &none);
    ::posix_spawnattr_setsigdefault(&attributes, &all);
    ::posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    pid_t pid = -1;
    const int spawned = ::posix_spawn(&pid, argv.front(), &actions, &attributes, argv.data(), environ);
    ::posix_spawnattr_destroy(&attributes);
    ::posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0)
        return false;
    // Nothing else in the program reaps children it did not start, so the PID stays this
    // child's, ended or not, until the pidfd reaps it.
    m_pidfd = pidfdOpen(pid);
    if (m_pidfd < 0) {
        siginfo_t info{};
        ::waitid(P_PID, id_t(pid), &info, WEXITED);
        return false;
    }
    return true;
}

std::optional<ChildProcess::Ended> ChildProcess::waitFor(std::chrono::milliseconds bound)
{
    if (m_pidfd < 0)
        return std::nullopt;
    pollfd ended{m_pidfd, POLLIN, 0};
    const auto deadline = Clock::now() + bound;
    for (;;) {
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
        const auto timeout = std::clamp<std::chrono::milliseconds>(left, {}, std::chrono::minutes(1));
        const auto asked = Clock::now();
        const int polled = ::poll(&ended, 1, int(timeout.count()));
        if (polled > 0)
            break;
        // Nothing ready before the timeout ran out is no answer of the kernel's, which
        // waits it out, but a filter's: as refused as its errors.
        if ((polled < 0 && errno != EINTR) || (polled == 0 && Clock::now() - asked < timeout)
            || Clock::now() >= deadline)
            return std::nullopt;
    }
    return reapAndClose(std::exchange(m_pidfd, -1));
}

void ChildProcess::kill()
{
    if (m_pidfd < 0)
        return;
    ::syscall(SYS_pidfd_send_signal, m_pidfd, SIGKILL, nullptr, 0);
    reapAndClose(std::exchange(m_pidfd, -1));
}

} // namespace Runtime
