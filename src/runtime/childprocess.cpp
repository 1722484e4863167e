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
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QFile>

#include "runtime/pidfdcalls.h"

extern char **environ;

namespace Runtime {

namespace {

using Clock = std::chrono::steady_clock;

// The one wait form the program asks of a child's pidfd: a look that reaps the child once
// it has ended and leaves it be while it runs, so that no wait outlasts its bound, the
// one after a kill neither (a filter may answer the kill sent while nothing was).
constexpr int kReap = WEXITED | WNOHANG;

// Whether this kernel hands out pidfds (5.3), reaps through them (5.4) and signals
// through them (5.1), with no filter answering any in its place: a child that could only
// be followed or killed by its PID is never started (see PidfdCalls).
bool followsThroughPidfd()
{
    return PidfdCalls::followsThroughPidfds({kReap});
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

// A child known by its PID or its pidfd, looked at without waiting: reaped with its end
// once it has ended, or running on (the kernel writes si_pid 0 then), or refused (an
// answer the kernel did not write, or an error).
enum class Look { Ended, Running, Refused };
Look reapIfEnded(idtype_t type, id_t id, ChildProcess::Ended &ended)
{
    siginfo_t info;
    int waited;
    do {
        std::memset(&info, 0xff, sizeof info);
        waited = ::waitid(type, id, &info, kReap);
    } while (waited < 0 && errno == EINTR);
    if (waited == 0 && info.si_signo == 0 && info.si_pid == 0)
        return Look::Running;
    if (waited != 0 || info.si_signo != SIGCHLD || info.si_pid <= 0 || (type == P_PID && info.si_pid != pid_t(id)))
        return Look::Refused;
    ended = {info.si_code == CLD_EXITED, info.si_status};
    return Look::Ended;
}

// A child just killed, looked at until it has ended or bound is over: the last look.
// Its end is looked for, not polled for: a filter may answer poll at once too.
Look reapWithin(idtype_t type, id_t id, std::chrono::milliseconds bound)
{
    const auto deadline = Clock::now() + bound;
    for (;;) {
        ChildProcess::Ended ended;
        const Look look = reapIfEnded(type, id, ended);
        if (look != Look::Running)
            return look;
        const auto left = deadline - Clock::now();
        if (left <= Clock::duration::zero())
            return Look::Running;
        std::this_thread::sleep_for(std::min<Clock::duration>(left, std::chrono::milliseconds(2)));
    }
}

} // namespace

ChildProcess::~ChildProcess()
{
    kill();
    // One the kill did not end is left to end on its own.
    if (m_pidfd >= 0)
        ::close(std::exchange(m_pidfd, -1));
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
    // and killed by it (see kill).
    m_pidfd = PidfdCalls::openMade(pid);
    if (m_pidfd < 0)
        m_pid = pid;
    m_killed = false;
    return true;
}

std::optional<ChildProcess::Ended> ChildProcess::waitFor(std::chrono::milliseconds bound)
{
    const auto deadline = Clock::now() + bound;
    if (m_pidfd < 0 && m_pid > 0) {
        for (;;) {
            Ended ended;
            const Look look = reapIfEnded(P_PID, id_t(m_pid), ended);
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

void ChildProcess::kill(std::chrono::milliseconds bound)
{
    if (m_pidfd < 0 && m_pid > 0) {
        // A pidfd asked again (descriptors may have come free since): through it the
        // child is killed and reaped as any other.
        const pid_t pid = std::exchange(m_pid, -1);
        m_pidfd = PidfdCalls::openMade(pid);
        if (m_pidfd < 0) {
            // Without one (a filter that lets this process open a pidfd of itself alone),
            // it is killed by its PID. That PID is this child's for as long as it is not
            // reaped, and nothing but this object reaps it: it is looked at first, and
            // signalled only where the kernel says it is there, unreaped.
            Ended ended;
            if (reapIfEnded(P_PID, id_t(pid), ended) != Look::Running)
                return;
            if (!std::exchange(m_killed, true))
                ::kill(pid, SIGKILL);
            else
                bound = {};
            if (reapWithin(P_PID, id_t(pid), bound) == Look::Running)
                m_pid = pid;
            return;
        }
    }
    if (m_pidfd < 0)
        return;
    // The kernel ends a killed child at once; a filter may answer the kill sent while
    // nothing was. Such a child is not waited for again, only reaped once it has ended.
    if (!std::exchange(m_killed, true))
        ::syscall(SYS_pidfd_send_signal, m_pidfd, SIGKILL, nullptr, 0);
    else
        bound = {};
    // A wait the kernel did not answer can never reap it.
    if (reapWithin(idtype_t(P_PIDFD), id_t(m_pidfd), bound) != Look::Running)
        ::close(std::exchange(m_pidfd, -1));
}

} // namespace Runtime
