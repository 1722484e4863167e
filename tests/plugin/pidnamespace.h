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
#include <functional>
#include <string>
#include <vector>

#include <sched.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

extern char **environ;

namespace PidNamespace {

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
    if (::unshare(CLONE_NEWPID) != 0) {
        std::perror("a private PID namespace");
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
inline bool runsInPrivatePidNamespace()
{
    static constexpr char kOutside[] = "OCULORA_TEST_PID_NAMESPACE_OUTSIDE";
    if (const char *outside = std::getenv(kOutside)) {
        EXPECT_NE(current(), std::string(outside)) << "the test is not in a PID namespace of its own";
        return true;
    }
    const ::testing::TestInfo *test = ::testing::UnitTest::GetInstance()->current_test_info();
    std::array<char, PATH_MAX> program{};
    const ssize_t length = ::readlink("/proc/self/exe", program.data(), program.size() - 1);
    if (length <= 0) {
        ADD_FAILURE() << "this test's program cannot be found";
        return false;
    }
    // Everything the run needs is made before the fork: between it and the exec only
    // system calls run, whatever this process's other threads hold.
    std::vector<std::string> texts{program.data(),
                                   std::string("--gtest_filter=") + test->test_suite_name() + "." + test->name()};
    for (char **e = environ; *e; ++e)
        texts.emplace_back(*e);
    texts.push_back(std::string(kOutside) + "=" + current());
    std::vector<char *> argv{texts[0].data(), texts[1].data(), nullptr};
    std::vector<char *> envp;
    for (size_t i = 2; i < texts.size(); ++i)
        envp.push_back(texts[i].data());
    envp.push_back(nullptr);
    const std::function<int()> run = [&] {
        ::execve(argv[0], argv.data(), envp.data());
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
