#pragma once

// The test that runs now, run again alone in a new process of this program that is
// given first what this one cannot have (a namespace of its own, a file system mounted
// there), for the tests that need it.

#include <array>
#include <cerrno>
#include <climits>
#include <functional>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

extern char **environ;

namespace RerunAlone {

// What runs this test again, alone, with marker ("NAME=value") added to the environment.
// Made before any fork: between the fork and the exec only system calls run, whatever
// this process's other threads hold.
class Command
{
public:
    explicit Command(const std::string &marker)
    {
        const ::testing::TestInfo *test = ::testing::UnitTest::GetInstance()->current_test_info();
        std::array<char, PATH_MAX> program{};
        const ssize_t length = ::readlink("/proc/self/exe", program.data(), program.size() - 1);
        if (length <= 0) {
            ADD_FAILURE() << "this test's program cannot be found";
            return;
        }
        m_texts = {program.data(), std::string("--gtest_filter=") + test->test_suite_name() + "." + test->name()};
        for (char **e = environ; *e; ++e)
            m_texts.emplace_back(*e);
        m_texts.push_back(marker);
        m_argv = {m_texts[0].data(), m_texts[1].data(), nullptr};
        for (size_t i = 2; i < m_texts.size(); ++i)
            m_envp.push_back(m_texts[i].data());
        m_envp.push_back(nullptr);
    }
    bool valid() const { return !m_argv.empty(); }
    // The test's program, by its path.
    const char *program() const { return m_argv[0]; }
    // Has exec() run the program open on fd (as fexecve does: the program is told it was
    // started as /dev/fd/<fd>) rather than by its path.
    void startThrough(int fd) { m_through = fd; }
    // Runs it in place of this process; returns only when it could not.
    void exec()
    {
        if (m_through >= 0)
            ::syscall(SYS_execveat, m_through, "", m_argv.data(), m_envp.data(), AT_EMPTY_PATH);
        else
            ::execve(m_argv[0], m_argv.data(), m_envp.data());
    }

private:
    std::vector<std::string> m_texts;
    std::vector<char *> m_argv, m_envp;
    int m_through = -1;
};

// Runs the command in a child, once prepare() has run there (system calls only: it
// answers 0, or why the run cannot be had, an errno), and waits for it: its output is
// this test's, and a failure there (an end other than status 0) fails this one, with
// what it was called. Answers 0 once it ran; prepare's errno where it could not (the test
// skips with it); -1 where nothing could be tried (a failure is added).
inline int run(Command &command, const std::function<int()> &prepare, const char *what)
{
    if (!command.valid())
        return -1;
    int pipe[2];
    if (::pipe2(pipe, O_CLOEXEC) != 0) {
        ADD_FAILURE() << "no pipe to hear the run's start through";
        return -1;
    }
    const pid_t child = ::fork();
    if (child < 0) {
        ADD_FAILURE() << "no process for the test's run";
        ::close(pipe[0]);
        ::close(pipe[1]);
        return -1;
    }
    if (child == 0) {
        ::close(pipe[0]);
        int failed = prepare();
        if (!failed) {
            // A test process that is ended takes the run with it.
            ::prctl(PR_SET_PDEATHSIG, SIGKILL);
            command.exec();
            failed = errno;
        }
        // Why it could not run, for the test to skip with.
        (void)!::write(pipe[1], &failed, sizeof failed);
        ::_exit(127);
    }
    ::close(pipe[1]);
    int failed = 0;
    const bool notRun = ::read(pipe[0], &failed, sizeof failed) == ssize_t(sizeof failed);
    ::close(pipe[0]);
    int status = 0;
    pid_t ended;
    while ((ended = ::waitpid(child, &status, 0)) < 0 && errno == EINTR) {
    }
    if (notRun)
        return failed ? failed : EIO;
    EXPECT_EQ(ended, child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << what << " ended with status " << status;
    return 0;
}

} // namespace RerunAlone
