#include "runtime/childprocess.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/vfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include <linux/magic.h>

#include <QFile>

extern char **environ;

namespace Runtime {

namespace {

using Clock = std::chrono::steady_clock;

// The process a pidfd stands for, as the kernel tells in its fdinfo: the last number of
// its "NSpid:" line (the PID in the process's own namespace, which is this one's,
// wherever /proc was mounted), or its "Pid:" line on a kernel without the other; 0 where
// the descriptor is no pidfd of a process this /proc shows. Nothing where no fdinfo can
// be read at all: no /proc (a chroot, a sandbox without it), a file system over it that
// is no procfs, or one left from another PID namespace, where this process has no
// "self". That says nothing of the descriptor. (The plug-in has its own copy.)
std::optional<long> pidfdProcess(int fd)
{
    const int folder = ::open("/proc/self/fdinfo", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder < 0)
        return std::nullopt;
    struct statfs mounted{};
    if (::fstatfs(folder, &mounted) != 0 || mounted.f_type != PROC_SUPER_MAGIC) {
        ::close(folder);
        return std::nullopt;
    }
    const int info = fd >= 0 ? ::openat(folder, std::to_string(fd).c_str(), O_RDONLY | O_CLOEXEC) : -1;
    const int notOpened = info < 0 && fd >= 0 ? errno : ENOENT;
    ::close(folder);
    // A descriptor that is not open has no fdinfo; one this process may not read says
    // nothing.
    if (info < 0)
        return notOpened == ENOENT ? std::optional<long>(0) : std::nullopt;
    char text[1024];
    const ssize_t length = ::read(info, text, sizeof text - 1);
    ::close(info);
    if (length <= 0)
        return 0;
    long found = 0;
    for (const QByteArray &line : QByteArray(text, length).split('\n')) {
        if (line.startsWith("NSpid:")) {
            found = line.mid(6).simplified().split(' ').last().toLong();
            break;
        }
        if (line.startsWith("Pid:"))
            found = line.mid(4).trimmed().toLong();
    }
    return found;
}

// Whether fd is a pidfd of process pid, as its fdinfo tells; or that it cannot be told.
enum class Told { Yes, No, CannotTell };
Told pidfdOf(int fd, pid_t pid)
{
    const std::optional<long> process = pidfdProcess(fd);
    if (!process)
        return Told::CannotTell;
    return pid > 0 && *process == pid ? Told::Yes : Told::No;
}

// The lowest descriptor numbers free just before a call that makes a descriptor. The
// kernel answers such a call with the lowest free number (or one of the next, where
// another thread took it meanwhile): never with one already open. A filter answering in
// its place gives a number of its own, a descriptor the program holds (0, or a pidfd of
// its own), which is no descriptor of the call's.
class FreeDescriptors
{
public:
    FreeDescriptors()
    {
        rlimit files{};
        const rlim_t ceiling = 1 << 20;
        const rlim_t limit = ::getrlimit(RLIMIT_NOFILE, &files) == 0 ? std::min(files.rlim_cur, ceiling) : ceiling;
        for (int fd = 0; rlim_t(fd) < limit && m_count < kCount; ++fd)
            if (::fcntl(fd, F_GETFD) < 0 && errno == EBADF)
                m_free[m_count++] = fd;
    }
    // Whether the call that came next made fd.
    bool madeByTheCall(int fd) const { return fd >= 0 && std::find(m_free, m_free + m_count, fd) != m_free + m_count; }

private:
    static constexpr int kCount = 4;
    int m_free[kCount] = {};
    int m_count = 0;
};

// A pidfd of pid, or -1 (errno set) where none was had. Only a descriptor the call made
// is one: a filter may answer pidfd_open with a number of its own (0, or a pidfd the
// program holds), which names a descriptor of the program's, never to be waited on or
// closed as a pidfd. One not free before the call may still be its own, where another
// thread closed that number meanwhile: asked again, the kernel answers with another
// descriptor (the first is open still), which is closed; a filter answers with the same
// number every time. One the call made is closed unless it is the pidfd asked for: its
// fdinfo must show so where it can be read; where none can be (no /proc), the kernel's
// answer is taken as it was before fdinfo was asked.
int pidfdOpen(pid_t pid)
{
    const FreeDescriptors freeBefore;
    const int fd = int(::syscall(SYS_pidfd_open, pid, 0));
    if (fd < 0)
        return -1;
    if (!freeBefore.madeByTheCall(fd)) {
        const int again = int(::syscall(SYS_pidfd_open, pid, 0));
        if (again < 0 || again == fd) {
            errno = EBADF;
            return -1;
        }
        ::close(again);
    }
    if (pidfdOf(fd, pid) == Told::No) {
        ::close(fd);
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
// only the kernel's call answers with EINVAL, and signal 0 for no descriptor, which it
// answers with EBADF: a filter answering a number, or answering a signal 0 unsent (a
// check that hangs could never be killed, and would hold the start for good), is found
// out before any descriptor is taken for a pidfd.
bool followsThroughPidfd()
{
    if (::syscall(SYS_pidfd_open, pid_t(0), 0) >= 0 || errno != EINVAL)
        return false;
    if (::syscall(SYS_pidfd_send_signal, -1, 0, nullptr, 0) == 0 || errno != EBADF)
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

// A child known by its PID alone, looked at without waiting: reaped with its end once it
// has ended, or running on (the kernel writes si_pid 0 then), or refused (an answer the
// kernel did not write, or an error).
enum class Look { Ended, Running, Refused };
Look reapIfEnded(pid_t pid, ChildProcess::Ended &ended)
{
    siginfo_t info;
    int waited;
    do {
        std::memset(&info, 0xff, sizeof info);
        waited = ::waitid(P_PID, id_t(pid), &info, WEXITED | WNOHANG);
    } while (waited < 0 && errno == EINTR);
    if (waited == 0 && info.si_signo == 0 && info.si_pid == 0)
        return Look::Running;
    if (waited != 0 || info.si_signo != SIGCHLD || info.si_pid != pid)
        return Look::Refused;
    ended = {info.si_code == CLD_EXITED, info.si_status};
    return Look::Ended;
}

} // namespace

ChildProcess::~ChildProcess()
{
    kill();
}

bool ChildProcess::start(const QString &program, const QStringList &arguments)
{
    if (running() || !followsThroughPidfd())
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
    // child's, ended or not, until it is reaped here. Without a pidfd (the descriptors
    // used up since the question, a filter that lets this process open a pidfd of itself
    // alone) the child is waited for by that PID, within the bound each wait is given,
    // and never signalled.
    m_pidfd = pidfdOpen(pid);
    if (m_pidfd < 0)
        m_pid = pid;
    return true;
}

std::optional<ChildProcess::Ended> ChildProcess::waitFor(std::chrono::milliseconds bound)
{
    const auto deadline = Clock::now() + bound;
    if (m_pidfd < 0 && m_pid > 0) {
        for (;;) {
            Ended ended;
            const Look look = reapIfEnded(m_pid, ended);
            if (look != Look::Running) {
                m_pid = -1;
                return look == Look::Ended ? std::optional(ended) : std::nullopt;
            }
            const auto left = deadline - Clock::now();
            if (left <= Clock::duration::zero())
                return std::nullopt;
            std::this_thread::sleep_for(std::min<Clock::duration>(left, std::chrono::milliseconds(5)));
        }
    }
    if (m_pidfd < 0)
        return std::nullopt;
    pollfd ended{m_pidfd, POLLIN, 0};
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
    if (m_pidfd < 0 && m_pid > 0) {
        // A pidfd asked again (descriptors may have come free since): through it the
        // child is killed and reaped as any other. Without one, nothing reaches it
        // without naming its PID: it is reaped once it has ended, and left to end on its
        // own until then.
        const pid_t pid = std::exchange(m_pid, -1);
        m_pidfd = pidfdOpen(pid);
        Ended ended;
        if (m_pidfd < 0 && reapIfEnded(pid, ended) == Look::Running)
            m_pid = pid;
    }
    if (m_pidfd < 0)
        return;
    ::syscall(SYS_pidfd_send_signal, m_pidfd, SIGKILL, nullptr, 0);
    reapAndClose(std::exchange(m_pidfd, -1));
}

} // namespace Runtime
