#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QFile>
#include <QTemporaryDir>

#include "common/answeringfilter.h"
#include "common/coveredproc.h"
#include "common/descriptorpressure.h"
#include "common/heldondescriptor0.h"
#include "common/pidscript.h"
#include "common/syscallfilter.h"
#include "plugin/pidnamespace.h"
#include "runtime/childprocess.h"

namespace {

using namespace std::chrono_literals;
using Runtime::ChildProcess;

// Whether the test's own child of that PID is there and not reaped yet (running, or
// ended and waiting to be reaped).
bool notReaped(pid_t pid)
{
    siginfo_t info{};
    return pid > 0 && ::waitid(P_PID, id_t(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0;
}

// Ends the test's own child of that PID, where something left it, and reaps it.
void endAndReap(pid_t pid)
{
    if (!notReaped(pid))
        return;
    ::kill(pid, SIGKILL);
    siginfo_t info{};
    ::waitid(P_PID, id_t(pid), &info, WEXITED);
}

// What became of a child started, waited for and killed on a thread of its own (behind a
// filter that only that thread has): the thread's last step is over once done is set.
struct ThreadRun
{
    bool filtered = false;
    bool started = false;
    std::optional<ChildProcess::Ended> ended;
    std::chrono::steady_clock::duration killTook{};
    bool runningAfterTheKill = false;
    std::mutex lock;
    std::condition_variable changed;
    bool done = false;

    // Waits (within a minute) for the thread: false when it still runs, held up in a step.
    bool waitUntilDone()
    {
        std::unique_lock held(lock);
        return changed.wait_for(held, 1min, [this] { return done; });
    }
};

// Where no pidfd of the child can be had after its spawn (a filter that lets this process
// open a pidfd of itself alone, refusing the call or answering a number of its own), the
// child is waited for by its PID, within each wait's bound: one that ends in it is reaped
// with its end; one that outlives it holds nothing up, and is killed by its PID (its own,
// as it is not reaped yet) and reaped, well within the kill's bound. No descriptor is
// closed or left open, descriptor 0 least of all.
TEST(ChildProcess, ANoPidfdAfterTheSpawnWaitsNoLongerThanTheBound)
{
    if (!PidNamespace::runsInPrivatePidNamespace())
        return;
    const pid_t self = ::getpid();
    const struct
    {
        const char *name;
        SyscallFilter::Refusal refused;
        const char *script;
        std::chrono::milliseconds bound;
        std::optional<int> exitStatus; // nothing: it outlives the bound
    } cases[] = {
        {"pidfd_open refused, the child outliving the bound",
         {__NR_pidfd_open, EPERM, -1, 0, 0, {0, uint32_t(self)}},
         "exec sleep 600",
         300ms,
         std::nullopt},
        {"pidfd_open answered 0, the child outliving the bound",
         {__NR_pidfd_open, 0, -1, 0, 0, {0, uint32_t(self)}},
         "exec sleep 600",
         300ms,
         std::nullopt},
        {"pidfd_open refused, the child ending within the bound",
         {__NR_pidfd_open, EPERM, -1, 0, 0, {0, uint32_t(self)}},
         "exit 3",
         60s,
         3},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const HeldOnDescriptor0 zero;
        ASSERT_TRUE(zero.placed());
        const PidScript script;
        ASSERT_NO_FATAL_FAILURE(script.write(c.script));
        const std::vector<int> descriptorsBefore = CoveredProc::openDescriptors();
        ThreadRun run;
        std::thread thread([&] {
            run.filtered = SyscallFilter::refuse({c.refused});
            if (run.filtered) {
                ChildProcess child;
                run.started = child.start(script.path);
                script.waitUntilRunning();
                run.ended = child.waitFor(c.bound);
                if (!run.ended) {
                    const auto killing = std::chrono::steady_clock::now();
                    child.kill();
                    run.killTook = std::chrono::steady_clock::now() - killing;
                    run.runningAfterTheKill = child.running();
                }
            }
            const std::lock_guard held(run.lock);
            run.done = true;
            run.changed.notify_all();
        });
        const bool done = run.waitUntilDone();
        // A start or wait held up by the child is let go by its end.
        if (!done)
            endAndReap(script.pid());
        thread.join();
        if (!run.filtered)
            GTEST_SKIP() << "no seccomp filter can be put in front of a process here";
        EXPECT_TRUE(done) << "the start, the wait or the kill waited on the child with no bound";
        EXPECT_TRUE(run.started);
        ASSERT_NE(script.pid(), 0) << "the child never ran";
        if (c.exitStatus) {
            ASSERT_TRUE(run.ended.has_value());
            EXPECT_TRUE(run.ended->exited);
            EXPECT_EQ(run.ended->status, *c.exitStatus);
            EXPECT_FALSE(notReaped(script.pid())) << "the child was not reaped";
        } else {
            EXPECT_FALSE(run.ended.has_value());
            // Killed and reaped by the kill, which did not wait its bound (20 s) out.
            EXPECT_FALSE(run.runningAfterTheKill);
            EXPECT_FALSE(notReaped(script.pid())) << "the child was left running";
            EXPECT_LT(run.killTook, 10s);
            endAndReap(script.pid());
        }
        EXPECT_TRUE(zero.stillThere());
        EXPECT_EQ(CoveredProc::openDescriptors(), descriptorsBefore);
    }
}

// Where /proc cannot be read (no fdinfo tells what a descriptor is), a child is started
// and followed through its pidfd as anywhere else: it is reaped with its end, or killed
// once it outlives its bound; the pidfds taken for the question and for the child are
// closed, and nothing else is.
TEST(ChildProcess, WhereProcCannotBeReadAChildIsFollowedAsElsewhere)
{
    if (!CoveredProc::runsWithProcCovered())
        return;
    const struct
    {
        const char *name;
        const char *script;
        std::chrono::milliseconds bound;
        std::optional<int> exitStatus; // nothing: it outlives the bound, and is killed
        bool manyDescriptors = false;  // 600 held, every number from 3 up
    } cases[] = {
        {"it ends", "exit 3", 60s, 3},
        {"it outlives its bound", "exec sleep 600", 300ms, std::nullopt},
        {"it ends, beside 600 descriptors held", "exit 3", 60s, 3, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const PidScript script;
        ASSERT_NO_FATAL_FAILURE(script.write(c.script));
        std::optional<ManyDescriptorsHeld> held;
        if (c.manyDescriptors) {
            held.emplace();
            ASSERT_TRUE(held->held()) << "600 descriptors cannot be held here";
        }
        const std::vector<int> descriptorsBefore = CoveredProc::openDescriptors();
        for (int round = 0; round < 3; ++round) {
            SCOPED_TRACE(round);
            QFile::remove(script.started);
            {
                ChildProcess child;
                ASSERT_TRUE(child.start(script.path));
                EXPECT_TRUE(child.running());
                script.waitUntilRunning();
                const auto ended = child.waitFor(c.bound);
                EXPECT_EQ(ended.has_value(), c.exitStatus.has_value());
                if (ended && c.exitStatus) {
                    EXPECT_TRUE(ended->exited);
                    EXPECT_EQ(ended->status, *c.exitStatus);
                }
                if (!ended)
                    child.kill();
                EXPECT_FALSE(child.running());
            }
            const pid_t pid = script.pid();
            EXPECT_NE(pid, 0) << "the child never ran";
            EXPECT_FALSE(notReaped(pid)) << "the child was left behind";
            endAndReap(pid);
            EXPECT_EQ(CoveredProc::openDescriptors(), descriptorsBefore);
        }
    }
}

// pidfd_open of this process answered by a sandbox's supervisor in the kernel's place,
// twice differently: a number that was open before the call is the supervisor's, whatever
// a second call would answer, so the child, which could not be followed, is not started,
// and neither that descriptor (descriptor 0, a pidfd the program holds) nor any other is
// closed or left open. The kernel's own answer starts and follows the child as anywhere.
TEST(ChildProcess, APidfdOpenAnsweredInTheKernelsPlaceClosesNothingOfTheProgramsOwn)
{
    const PidScript script;
    ASSERT_NO_FATAL_FAILURE(script.write("exit 3"));
    bool started = false;
    std::optional<ChildProcess::Ended> ended;
    AnsweringFilter::forEachPidfdOpenAnswer(
        [&] {
            QFile::remove(script.started);
            ChildProcess child;
            started = child.start(script.path);
            ended = started ? child.waitFor(1min) : std::nullopt;
        },
        [&](const AnsweringFilter::PidfdOpenAnswers &row) {
            EXPECT_EQ(started, row.kernels);
            EXPECT_EQ(QFile::exists(script.started), row.kernels);
            if (row.kernels) {
                ASSERT_TRUE(ended.has_value());
                EXPECT_TRUE(ended->exited);
                EXPECT_EQ(ended->status, 3);
            }
        });
}

// The pidfd of this process taken to ask whether children can be followed is closed only
// while it still holds the description the call made: a pidfd of this process that
// another thread put over its number meanwhile (the same inode) is left open, and the
// child starts all the same.
TEST(ChildProcess, APidfdOfThisProcessPutOverTheQuestionsIsLeftOpen)
{
    const PidScript script;
    ASSERT_NO_FATAL_FAILURE(script.write("exit 3"));
    AnsweringFilter::Supervisor supervisor(__NR_waitid, P_PIDFD, {AnsweringFilter::kernelsAfterPuttingAPidfdOverTheCalls()});
    bool put = false, started = false;
    std::optional<ChildProcess::Ended> ended;
    std::thread([&] {
        put = supervisor.put();
        if (!put)
            return;
        ChildProcess child;
        started = child.start(script.path);
        ended = started ? child.waitFor(1min) : std::nullopt;
    }).join();
    if (!put)
        GTEST_SKIP() << "no seccomp supervisor can answer in the kernel's place here";
    ASSERT_GE(supervisor.putOver(), 0) << "no wait through a pidfd was asked";
    EXPECT_TRUE(supervisor.putOverStillThere()) << "the pidfd put over the question's was closed";
    EXPECT_TRUE(started);
    ASSERT_TRUE(ended.has_value());
    EXPECT_EQ(ended->status, 3);
}

// A program holding many descriptors (every number from 3 up), or one whose other thread
// opens and closes pidfds of this process meanwhile (the kernel gives the number just
// closed to the next pidfd made, whose inode is the same): the pidfds the kernel makes
// for the question and for the child are taken as the kernel's, so every child starts and
// is followed to its end, and none is left open.
TEST(ChildProcess, AChildIsFollowedBesideManyDescriptorsAndPidfdsOfThisProcess)
{
    const PidScript script;
    ASSERT_NO_FATAL_FAILURE(script.write("exit 3"));
    DescriptorPressure::besideEach([&](int children) {
        int started = 0, endedWithTheirStatus = 0;
        for (int i = 0; i < children; ++i) {
            ChildProcess child;
            if (!child.start(script.path))
                continue;
            ++started;
            const auto ended = child.waitFor(1min);
            endedWithTheirStatus += ended && ended->exited && ended->status == 3;
        }
        EXPECT_EQ(started, children);
        EXPECT_EQ(endedWithTheirStatus, children);
    });
}

} // namespace
