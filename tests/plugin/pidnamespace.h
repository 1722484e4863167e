#pragma once

// Private PID namespaces for the tests that run the plug-in's scanning sessions: the
// library signals and reaps its sessions' processes, and nothing it (or a test) signals
// may reach a process outside.

#include <array>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sched.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "common/rerunalone.h"

namespace PidNamespace {

namespace Detail {

// Writes a short text to a file of /proc with system calls alone: it runs between a fork
// and an exec or exit. A file the kernel does not have is no failure.
inline int writeProcFile(const char *path, const char *text)
{
    const int fd = ::open(path, O_WRONLY | O_CLOEXEC);
    if (fd < 0)
        return errno == ENOENT ? 0 : errno;
    const size_t length = std::strlen(text);
    const int written = int(::write(fd, text, length)) == int(length) ? 0 : (errno ? errno : EIO);
    ::close(fd);
    return written;
}

// "<id> <id> 1\n": the one id a user namespace maps, to itself.
inline void identityMap(unsigned long id, char (&line)[64])
{
    char digits[24];
    int n = 0;
    do {
        digits[n++] = char('0' + id % 10);
        id /= 10;
    } while (id > 0);
    int at = 0;
    for (int copy = 0; copy < 2; ++copy) {
        for (int i = n - 1; i >= 0; --i)
            line[at++] = digits[i];
        line[at++] = ' ';
    }
    line[at++] = '1';
    line[at++] = '\n';
    line[at] = '\0';
}

} // namespace Detail

// Makes the next process this one forks the first of a new PID namespace. Root makes
// one as it is; a user without root's rights makes it in a user namespace of its own,
// where it stays the same user with the same group (and no right over its groups), so
// that what runs there has no more rights than outside. Only system calls run: it may
// be called between a fork and an exec. Answers 0, or why it failed (an errno).
inline int enterPrivatePidNamespace()
{
    if (::unshare(CLONE_NEWPID) == 0)
        return 0;
    const uid_t user = ::geteuid();
    const gid_t group = ::getegid();
    if (::unshare(CLONE_NEWUSER | CLONE_NEWPID) != 0)
        return errno;
    char line[64];
    Detail::identityMap(user, line);
    if (const int failed = Detail::writeProcFile("/proc/self/uid_map", line))
        return failed;
    if (const int failed = Detail::writeProcFile("/proc/self/setgroups", "deny"))
        return failed;
    Detail::identityMap(group, line);
    return Detail::writeProcFile("/proc/self/gid_map", line);
}

// Empty where a private PID namespace can be made; else why not, for a test to skip
// with. Tried once, in a process of its own.
inline const std::string &unavailable()
{
    static const std::string why = [] {
        const pid_t child = ::fork();
        if (child < 0)
            return std::string("no process to try a private PID namespace in");
        if (child == 0)
            ::_exit(enterPrivatePidNamespace());
        int status = 0;
        pid_t ended;
        while ((ended = ::waitpid(child, &status, 0)) < 0 && errno == EINTR) {
        }
        if (ended == child && WIFEXITED(status) && WEXITSTATUS(status) == 0)
            return std::string();
        const int failed = ended == child && WIFEXITED(status) ? WEXITSTATUS(status) : 0;
        return std::string("no private PID namespace can be made here, neither as this user nor in a user "
                           "namespace of its own: ")
               + (failed ? std::strerror(failed) : "the try ended abnormally");
    }();
    return why;
}

// Runs a host in a private PID namespace, so that nothing it (or the plug-in) signals
// can reach a process outside it. This process stays outside and ends with the host's
// status; the namespace's first process reaps whatever ends there (a session its host
// left behind too) until nothing is left, and when it is ended from outside (the test
// gave up on the host), the kernel ends everything in the namespace with it.
inline int inPrivatePidNamespace(const std::function<int()> &host)
{
    auto wait = [](pid_t pid, int *status) {
        pid_t ended;
        while ((ended = pid_t(::syscall(SYS_wait4, pid, status, 0, nullptr))) < 0 && errno == EINTR) {
        }
        return ended;
    };
    auto statusOf = [](int status) { return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status); };
    if (const int failed = enterPrivatePidNamespace()) {
        std::fprintf(stderr, "a private PID namespace: %s\n", std::strerror(failed));
        return 125;
    }
    const pid_t first = ::fork();
    if (first < 0)
        return 125;
    if (first > 0) {
        int status = 0;
        return wait(first, &status) == first ? statusOf(status) : 125;
    }
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    const pid_t hostPid = ::fork();
    if (hostPid < 0)
        ::_exit(125);
    if (hostPid == 0)
        std::exit(host());
    int hostStatus = 125;
    for (int status = 0;;) {
        const pid_t ended = wait(-1, &status);
        if (ended < 0)
            break;
        if (ended == hostPid)
            hostStatus = statusOf(status);
    }
    ::_exit(hostStatus);
}

// The PID namespace this process is in, as /proc names it.
inline std::string current()
{
    std::array<char, 128> link{};
    const ssize_t length = ::readlink("/proc/self/ns/pid", link.data(), link.size() - 1);
    return length > 0 ? std::string(link.data(), size_t(length)) : std::string();
}

// For a test that runs scanning sessions in the test process itself: the first call
// runs this test again, alone, in a new process in a private PID namespace, waits for
// it (its output is this test's, a failure there fails this test) and answers false;
// the test then returns. In that run it answers true, and the test goes on there.
// Where no such namespace can be made, the test is skipped (and it answers false).
inline bool runsInPrivatePidNamespace()
{
    static constexpr char kOutside[] = "OCULORA_TEST_PID_NAMESPACE_OUTSIDE";
    if (const char *outside = std::getenv(kOutside)) {
        EXPECT_NE(current(), std::string(outside)) << "the test is not in a PID namespace of its own";
        return true;
    }
    if (!unavailable().empty()) {
        [] { GTEST_SKIP() << unavailable(); }();
        return false;
    }
    RerunAlone::Command command(std::string(kOutside) + "=" + current());
    if (!command.valid())
        return false;
    const std::function<int()> run = [&] {
        command.exec();
        ::_exit(127);
        return 127;
    };
    const pid_t outer = ::fork();
    if (outer < 0) {
        ADD_FAILURE() << "no process for the test's run";
        return false;
    }
    if (outer == 0) {
        // A test process that is ended takes the run, and its namespace, with it.
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        ::_exit(inPrivatePidNamespace(run));
    }
    int status = 0;
    pid_t ended;
    while ((ended = ::waitpid(outer, &status, 0)) < 0 && errno == EINTR) {
    }
    EXPECT_EQ(ended, outer);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
        << "the run in a private PID namespace ended with status " << status;
    return false;
}

} // namespace PidNamespace
