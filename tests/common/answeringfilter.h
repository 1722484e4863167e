#pragma once

// A seccomp filter whose supervisor answers one system call in the kernel's place, each
// time as the test says (a number of its own, or the kernel's own call), as a sandbox's
// supervisor may: for the tests of what the program and the plug-in keep and close when
// pidfd_open is answered twice differently.

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <thread>
#include <utility>
#include <vector>

#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "common/coveredproc.h"
#include "common/heldondescriptor0.h"

namespace AnsweringFilter {

// One answer: the number the call returns, or the kernel's own call. Before the kernel's,
// the supervisor (a thread of the same process) may do what another thread of a host
// does meanwhile: open descriptors, taking the lowest free numbers, or close one that was
// open before the call, whose number the kernel then gives.
struct Answer
{
    bool kernels = false;
    long number = 0;
    int openedMeanwhile = 0;
    bool closedMeanwhile = false;
    // What was closed meanwhile: a pidfd of this process, whose inode the call's shares.
    bool closedAPidfd = false;
    // A pidfd of this process put meanwhile over the descriptor the call names (its
    // second argument: the wait's pidfd), as a host thread that takes descriptors over.
    bool pidfdPutOverTheCalls = false;
};
inline Answer number(long n)
{
    return {false, n};
}
inline Answer kernels()
{
    return {true, 0};
}
inline Answer kernelsAfterOpening(int descriptors)
{
    return {true, 0, descriptors, false};
}
inline Answer kernelsOnANumberClosedMeanwhile()
{
    return {true, 0, 0, true};
}
inline Answer kernelsOnTheNumberOfAPidfdClosedMeanwhile()
{
    return {true, 0, 0, true, true};
}
inline Answer kernelsAfterPuttingAPidfdOverTheCalls()
{
    return {true, 0, 0, false, false, true};
}

// Hands every call of that number whose first argument is firstArgument, made by the
// thread that put() it or by what that thread starts, to a thread of its own, which
// answers each in turn with the next of answers, and with the kernel's own call once
// they are used up. The filter stays in front of that thread: put it from a thread that
// ends before the object does.
class Supervisor
{
public:
    Supervisor(uint32_t call, uint32_t firstArgument, std::vector<Answer> answers)
        : m_call(call), m_firstArgument(firstArgument), m_answers(std::move(answers))
    {
    }
    ~Supervisor()
    {
        if (m_thread.joinable()) {
            const uint64_t one = 1;
            (void)!::write(m_stop, &one, sizeof one);
            m_thread.join();
        }
        for (const int fd : {m_listener, m_stop, m_toClose, m_putOver})
            if (fd >= 0)
                ::close(fd);
        for (const int fd : m_opened)
            ::close(fd);
    }
    Supervisor(const Supervisor &) = delete;
    Supervisor &operator=(const Supervisor &) = delete;

    // Puts the filter in front of the calling thread; false where it cannot be had
    // (another architecture, no seccomp, a kernel without a supervisor's answers).
    bool put()
    {
#if defined(__x86_64__)
        constexpr uint32_t kArch = AUDIT_ARCH_X86_64;
#elif defined(__aarch64__)
        constexpr uint32_t kArch = AUDIT_ARCH_AARCH64;
#else
        return false;
#endif
        sock_filter filter[] = {
            BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, arch)),
            BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, kArch, 0, 5),
            BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
            BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, m_call, 0, 3),
            // The argument's low word, where a little-endian machine keeps it.
            BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, args[0])),
            BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, m_firstArgument, 0, 1),
            BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_USER_NOTIF),
            BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
        };
        const sock_fprog program{static_cast<unsigned short>(sizeof filter / sizeof filter[0]), filter};
        m_stop = ::eventfd(0, EFD_CLOEXEC);
        if (m_stop < 0 || ::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0)
            return false;
        // Open before the call, to be closed while it is made.
        for (const Answer &a : m_answers)
            if (a.closedMeanwhile && m_toClose < 0)
                m_toClose = a.closedAPidfd ? int(::syscall(SYS_pidfd_open, ::getpid(), 0))
                                           : ::open("/dev/null", O_RDONLY | O_CLOEXEC);
        m_listener = int(::syscall(SYS_seccomp, SECCOMP_SET_MODE_FILTER, SECCOMP_FILTER_FLAG_NEW_LISTENER, &program));
        if (m_listener < 0)
            return false;
        m_thread = std::thread([this] { answerAll(); });
        return true;
    }

    // The descriptors the filter holds for the test, to be left out of its counts.
    std::vector<int> ownDescriptors() const { return {m_listener, m_stop}; }
    // The pidfd it put over a call's descriptor, -1 before it did; and whether that is
    // still open, a pidfd of this process (nothing closed it).
    int putOver() const { return m_putOver; }
    bool putOverStillThere() const
    {
        return m_putOver >= 0 && ::syscall(SYS_pidfd_send_signal, m_putOver, 0, nullptr, 0) == 0;
    }

private:
    void answerAll()
    {
        size_t next = 0;
        for (;;) {
            pollfd waited[] = {{m_listener, POLLIN, 0}, {m_stop, POLLIN, 0}};
            if (::poll(waited, 2, -1) < 0) {
                if (errno == EINTR)
                    continue;
                return;
            }
            // Stopped, or no thread or process left behind the filter to answer.
            if (waited[1].revents || (waited[0].revents & (POLLHUP | POLLERR | POLLNVAL)))
                return;
            if (!(waited[0].revents & POLLIN))
                continue;
            seccomp_notif asked{};
            if (::ioctl(m_listener, SECCOMP_IOCTL_NOTIF_RECV, &asked) != 0)
                continue;
            seccomp_notif_resp answer{};
            answer.id = asked.id;
            const Answer given = next < m_answers.size() ? m_answers[next++] : kernels();
            // Held until the supervisor goes, after the call: the kernel's number lies past them.
            for (int i = 0; i < given.openedMeanwhile; ++i)
                m_opened.push_back(::open("/dev/null", O_RDONLY | O_CLOEXEC));
            if (given.closedMeanwhile && m_toClose >= 0)
                ::close(std::exchange(m_toClose, -1));
            if (given.pidfdPutOverTheCalls && m_putOver < 0) {
                const int own = int(::syscall(SYS_pidfd_open, ::getpid(), 0));
                if (own >= 0 && ::dup3(own, int(asked.data.args[1]), O_CLOEXEC) >= 0)
                    m_putOver = int(asked.data.args[1]);
                if (own >= 0)
                    ::close(own);
            }
            if (given.kernels)
                answer.flags = SECCOMP_USER_NOTIF_FLAG_CONTINUE;
            else
                answer.val = given.number;
            ::ioctl(m_listener, SECCOMP_IOCTL_NOTIF_SEND, &answer);
        }
    }

    uint32_t m_call;
    uint32_t m_firstArgument;
    std::vector<Answer> m_answers;
    int m_listener = -1;
    int m_stop = -1;
    int m_toClose = -1;
    int m_putOver = -1;
    std::vector<int> m_opened;
    std::thread m_thread;
};

// Runs work on a thread of its own, behind a supervisor that answers calls of that number
// whose first argument is firstArgument as answers say; the rest of the test is not
// behind it. False where no supervisor can be had here (work did not run).
inline bool runBehind(uint32_t call, uint32_t firstArgument, std::vector<Answer> answers,
                      const std::function<void()> &work)
{
    Supervisor supervisor(call, firstArgument, std::move(answers));
    bool put = false;
    std::thread([&] {
        put = supervisor.put();
        if (put)
            work();
    }).join();
    return put;
}

// The ways a sandbox's supervisor may answer pidfd_open of this process, twice
// differently, for a table of cases: held is a pidfd of this process that it holds.
// Only the kernel's own answer is a pidfd the call made.
struct PidfdOpenAnswers
{
    const char *name;
    std::vector<Answer> answers;
    bool kernels;
};
inline std::vector<PidfdOpenAnswers> pidfdOpenAnswers(int held)
{
    return {
        {"0, then a pidfd of this process it holds", {number(0), number(held)}, false},
        {"0, then a fresh pidfd (the kernel's call)", {number(0), kernels()}, false},
        {"a pidfd of this process it holds, every time", {number(held), number(held)}, false},
        {"the kernel's own", {kernels(), kernels()}, true},
        // Host threads at work meanwhile: the kernel's number is past the lowest free ones,
        // or one that was another file before the call.
        {"the kernel's own, past descriptors opened meanwhile", {kernelsAfterOpening(8), kernels()}, true},
        {"the kernel's own, on a number closed meanwhile", {kernelsOnANumberClosedMeanwhile(), kernels()}, true},
        // Every pidfd of this process has the same inode: the number's file before the call
        // looks like the call's own.
        {"the kernel's own, on the number of a pidfd of this process closed meanwhile",
         {kernelsOnTheNumberOfAPidfdClosedMeanwhile(), kernels()},
         true},
    };
}

// For each way of pidfdOpenAnswers, runs work behind a supervisor answering pidfd_open
// of this process so, with a pipe on descriptor 0 and a pidfd of this process held, then
// checked(row) on the test's thread: whatever work did, neither is closed or replaced,
// and nothing is left open. Skips the test where no supervisor can be had.
inline void forEachPidfdOpenAnswer(const std::function<void()> &work,
                                   const std::function<void(const PidfdOpenAnswers &)> &checked)
{
    const HeldPidfd held;
    ASSERT_GE(held.fd(), 0);
    for (const PidfdOpenAnswers &row : pidfdOpenAnswers(held.fd())) {
        SCOPED_TRACE(row.name);
        const HeldOnDescriptor0 zero;
        ASSERT_TRUE(zero.placed());
        const std::vector<int> descriptorsBefore = CoveredProc::openDescriptors();
        if (!runBehind(__NR_pidfd_open, uint32_t(::getpid()), row.answers, work))
            GTEST_SKIP() << "no seccomp supervisor can answer in the kernel's place here";
        checked(row);
        EXPECT_TRUE(zero.stillThere()) << "descriptor 0 was closed or replaced";
        EXPECT_TRUE(held.stillThere()) << "the pidfd of its own this process holds was closed";
        EXPECT_EQ(CoveredProc::openDescriptors(), descriptorsBefore);
    }
}

} // namespace AnsweringFilter
