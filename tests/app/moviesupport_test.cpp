#include <gtest/gtest.h>

#include <cerrno>
#include <condition_variable>
#include <csignal>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QScopeGuard>
#include <QTemporaryDir>

#include "app/lazylibraries.h"
#include "app/moviesupport.h"
#include "common/heldondescriptor0.h"
#include "common/ownchildren.h"
#include "common/pidscript.h"
#include "common/syscallfilter.h"
#include "plugin/pidnamespace.h"
#include "freshprocess.h"

namespace {

bool ffmpegLoaded()
{
    void *handle = ::dlopen(LazyLibraries::kAvCodec, RTLD_LAZY | RTLD_NOLOAD);
    if (handle)
        ::dlclose(handle);
    return handle != nullptr;
}

void remember(const QByteArray &record)
{
    ASSERT_TRUE(QDir().mkpath(QFileInfo(MovieSupport::rememberedFile()).path()));
    QFile file(MovieSupport::rememberedFile());
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(record);
}

QByteArray remembered()
{
    QFile file(MovieSupport::rememberedFile());
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// What this process has open.
QStringList openDescriptors()
{
    return QDir(QStringLiteral("/proc/self/fd")).entryList(QDir::System | QDir::NoDotAndDotDot);
}

// Start-up asks through the remembered answer, so that FFmpeg's hundred libraries are
// opened by the first recording, not by every start.
TEST(MovieSupport, ARememberedYesForTheseLibrariesOpensNothing)
{
    if (ranInAFreshProcess(ffmpegLoaded(), "MovieSupport.ARememberedYesForTheseLibrariesOpensNothing"))
        return;
    ASSERT_FALSE(MovieSupport::librariesIdentity().isEmpty());
    remember(MovieSupport::librariesIdentity());
    EXPECT_TRUE(MovieSupport::canWriteMoviesRemembered());
    EXPECT_FALSE(ffmpegLoaded());
}

// No record, or one made with other libraries: FFmpeg itself is asked and a yes is
// recorded for the libraries there are now.
TEST(MovieSupport, WithoutARecordForTheseLibrariesFFmpegIsAskedAndAYesRecorded)
{
    for (const QByteArray &record : {QByteArray(), QByteArray("/usr/lib/libavcodec.so.1 1 1\n")}) {
        if (!record.isEmpty())
            remember(record);
        EXPECT_EQ(MovieSupport::canWriteMoviesRemembered(), MovieSupport::canWriteMovies());
        EXPECT_TRUE(ffmpegLoaded());
        if (MovieSupport::canWriteMovies()) {
            EXPECT_EQ(remembered(), MovieSupport::librariesIdentity());
        }
        QFile::remove(MovieSupport::rememberedFile());
    }
}

// Without a remembered yes, as at a first start, the start-up check has FFmpeg asked by
// a program of its own: this process never maps FFmpeg's libraries for the question,
// and a yes is remembered for the next start.
TEST(MovieSupport, TheStartupCheckAsksFFmpegInAProcessOfItsOwn)
{
    if (ranInAFreshProcess(ffmpegLoaded(), "MovieSupport.TheStartupCheckAsksFFmpegInAProcessOfItsOwn"))
        return;
    QFile::remove(MovieSupport::rememberedFile());
    // A copy of its own: none of the build's answer beside it.
    QTemporaryDir folder;
    const QString program = folder.filePath(QStringLiteral("oculora-moviecheck"));
    ASSERT_TRUE(QFile::copy(QStringLiteral(OCULORA_MOVIECHECK), program));
    MovieSupport::StartupCheck check(program);
    const bool answer = check.answer();
    EXPECT_FALSE(ffmpegLoaded());
    EXPECT_EQ(answer, MovieSupport::canWriteMovies());
    EXPECT_EQ(remembered(), answer ? MovieSupport::librariesIdentity() : QByteArray());
}

// The install keeps its check program's yes beside it when it is built or installed,
// in the form the program remembers a user's: a new user's first start takes it and
// starts nothing.
TEST(MovieSupport, TheInstallsKeptYesAnswersEveryUser)
{
    if (!MovieSupport::canWriteMovies())
        GTEST_SKIP() << "this FFmpeg cannot write the program's movies: there is no yes to keep";
    QTemporaryDir folder;
    const QString program = folder.filePath(QStringLiteral("oculora-moviecheck"));
    ASSERT_TRUE(QFile::copy(QStringLiteral(OCULORA_MOVIECHECK), program));
    const QString kept = MovieSupport::installsAnswerFile(program);
    for (const QByteArray &before : {QByteArray(), QByteArray("/usr/lib/libavcodec.so.1 1 1\n")}) {
        if (!before.isEmpty()) {
            QFile stale(kept);
            ASSERT_TRUE(stale.open(QIODevice::WriteOnly));
            stale.write(before);
        }
        EXPECT_EQ(QProcess::execute(program, {QStringLiteral("--keep"), kept}), 0);
        QFile file(kept);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        EXPECT_EQ(file.readAll(), MovieSupport::librariesIdentity());
    }
    EXPECT_EQ(QDir(folder.path()).entryList(QDir::Files).size(), 2) << "a temporary file was left";

    // The check program is replaced by one that would say no: it is never asked.
    QFile::remove(program);
    QFile script(program);
    ASSERT_TRUE(script.open(QIODevice::WriteOnly));
    script.write("#!/bin/sh\nexit 1\n");
    script.close();
    ASSERT_EQ(::chmod(QFile::encodeName(program).constData(), 0700), 0);
    QFile::remove(MovieSupport::rememberedFile());
    MovieSupport::StartupCheck check(program, std::chrono::seconds(60));
    EXPECT_TRUE(check.answer());
    EXPECT_TRUE(remembered().isEmpty()) << "the install's yes was copied to the user";
}

// What the start-up check answers for each way its program can end. One that cannot
// tell, or is not there, leaves the question to this process.
TEST(MovieSupport, TheStartupCheckAnswersForEveryEndOfItsProgram)
{
    enum class Answer { Yes, No, AskedHere };
    const struct
    {
        const char *name;
        const char *script; // nullptr: no program there
        bool rememberedYes;
        const char *keptBesideIt; // the install's answer; nullptr: none
        Answer expected;
        // How long it is waited for: long enough for any that ends to be seen ending on a
        // busy machine, short for the one that never does.
        std::chrono::milliseconds bound = std::chrono::seconds(60);
    } cases[] = {
        {"it says no", "exit 1", false, nullptr, Answer::No},
        {"it crashes loading FFmpeg", "ulimit -c 0; kill -SEGV $$", false, nullptr, Answer::No},
        {"it ends with another status", "exit 3", false, nullptr, Answer::AskedHere},
        {"it never ends", "exec sleep 600", false, nullptr, Answer::AskedHere, std::chrono::milliseconds(300)},
        {"it is not there", nullptr, false, nullptr, Answer::AskedHere},
        {"a yes is remembered", "exit 1", true, nullptr, Answer::Yes},
        {"the install kept a yes", "exit 1", false, "", Answer::Yes},
        {"the install kept a yes for other libraries", "exit 1", false, "/usr/lib/libavcodec.so.1 1 1\n",
         Answer::No},
    };
    const bool here = MovieSupport::canWriteMovies();
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const PidScript program;
        if (c.script) {
            ASSERT_NO_FATAL_FAILURE(program.write(c.script));
        }
        QFile::remove(MovieSupport::rememberedFile());
        if (c.rememberedYes)
            remember(MovieSupport::librariesIdentity());
        if (c.keptBesideIt) {
            QFile kept(MovieSupport::installsAnswerFile(program.path));
            ASSERT_TRUE(kept.open(QIODevice::WriteOnly));
            kept.write(*c.keptBesideIt ? QByteArray(c.keptBesideIt) : MovieSupport::librariesIdentity());
        }
        bool answer = false;
        {
            MovieSupport::StartupCheck check(program.path, c.bound);
            answer = check.answer();
        }
        switch (c.expected) {
        case Answer::Yes:
            EXPECT_TRUE(answer);
            EXPECT_FALSE(QFile::exists(program.started)) << "the program was started";
            break;
        case Answer::No:
            EXPECT_FALSE(answer);
            EXPECT_TRUE(remembered().isEmpty()) << "a no is never remembered";
            break;
        case Answer::AskedHere:
            EXPECT_EQ(answer, here);
            break;
        }
        // Whatever it did, the program has ended and is reaped.
        QFile pid(program.started);
        if (pid.open(QIODevice::ReadOnly)) {
            const QByteArray number = pid.readAll().trimmed();
            EXPECT_FALSE(QFileInfo::exists(QStringLiteral("/proc/") + QString::fromLatin1(number)));
        }
    }
}

// Where a child could not be killed or reaped through its pidfd (a kernel without
// pidfd_send_signal or the wait through a pidfd, or a sandbox's filter that refuses
// either, whatever errno it answers, or the wait only in the form the check waits in, or
// a signal answered 0 and never sent), the check's program is never started, as one that
// hung could not be ended, nor one that ended be reaped: the question is asked here
// instead, and nothing is left behind. A pidfd_open answered with a number (0) is no
// pidfd, even where descriptor 0 is a pidfd of this process that the program holds:
// nothing waits on or closes the descriptor of the program's that has that number.
TEST(MovieSupport, TheStartupCheckStartsNoProgramItCouldNotKill)
{
    const struct
    {
        const char *name;
        SyscallFilter::Refusal refused;
        HeldOnDescriptor0::What onDescriptor0 = HeldOnDescriptor0::Pipe;
    } cases[] = {
        {"signal missing from the kernel", {__NR_pidfd_send_signal, ENOSYS}},
        {"signal refused by a sandbox", {__NR_pidfd_send_signal, EPERM}},
        {"signal answered as for no pidfd", {__NR_pidfd_send_signal, EBADF}},
        {"signal answered 0 unsent", {__NR_pidfd_send_signal, 0}},
        {"wait answered as for no pidfd", {__NR_waitid, EBADF, P_PIDFD}},
        {"wait answered as for no child", {__NR_waitid, ECHILD, P_PIDFD}},
        {"only the wait in the check's form refused", {__NR_waitid, EPERM, P_PIDFD, WEXITED | WNOHANG}},
        {"pidfd_open answered 0", {__NR_pidfd_open, 0}},
        {"pidfd_open of this process answered 0", {__NR_pidfd_open, 0, ::getpid()}},
        {"pidfd_open of this process answered with a pidfd of it the program holds",
         {__NR_pidfd_open, 0, ::getpid()},
         HeldOnDescriptor0::PidfdOfThisProcess},
    };
    const bool here = MovieSupport::canWriteMovies();
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const HeldOnDescriptor0 zero(c.onDescriptor0);
        ASSERT_TRUE(zero.placed());
        const PidScript program;
        ASSERT_NO_FATAL_FAILURE(program.write("exit 1"));
        QFile::remove(MovieSupport::rememberedFile());
        const QStringList descriptorsBefore = openDescriptors(), childrenBefore = ownChildren();
        // Checked on a thread of its own behind the filter: the rest of the test is not.
        bool filtered = false, answer = false;
        std::thread([&] {
            filtered = SyscallFilter::refuse({c.refused});
            if (filtered)
                answer = MovieSupport::StartupCheck(program.path, std::chrono::seconds(60)).answer();
        }).join();
        if (!filtered)
            GTEST_SKIP() << "no seccomp filter can be put in front of a process here";
        EXPECT_FALSE(QFile::exists(program.started)) << "the program was started";
        EXPECT_EQ(answer, here);
        EXPECT_TRUE(zero.stillThere());
        EXPECT_EQ(openDescriptors(), descriptorsBefore);
        EXPECT_EQ(ownChildren(), childrenBefore);
    }
}

// A wait a filter put in front of the thread after the program started answers without
// the kernel (0, with nothing written), or the poll for its end (at once, with nothing
// ready, however long the bound): that is no end of the program's, which is asked about
// here instead, without waiting the bound out. The program would have said it cannot tell.
TEST(MovieSupport, AWaitTheKernelDidNotAnswerIsNoEndOfTheProgram)
{
    const bool here = MovieSupport::canWriteMovies();
    if (!here)
        GTEST_SKIP() << "this FFmpeg cannot write the program's movies: the answer asked here is no too";
    std::vector<SyscallFilter::Refusal> pollsAnswered = {{__NR_ppoll, 0}};
#ifdef __NR_poll
    pollsAnswered.push_back({__NR_poll, 0});
#endif
    const struct
    {
        const char *name;
        std::vector<SyscallFilter::Refusal> answered;
        const char *script;
        bool leftAZombie; // that nothing behind the filter could reap
    } cases[] = {
        {"the wait answered 0 with nothing written", {{__NR_waitid, 0, P_PIDFD}}, "exit 3", true},
        // Only a kill ends it: an unanswered poll taken for a wait would wait the bound out.
        {"the poll answered at once with nothing ready", pollsAnswered, "exec sleep 600", false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const PidScript program;
        ASSERT_NO_FATAL_FAILURE(program.write(c.script));
        QFile::remove(MovieSupport::rememberedFile());
        const QStringList childrenBefore = ownChildren();
        bool filtered = false, answer = false;
        std::thread([&] {
            MovieSupport::StartupCheck check(program.path, std::chrono::hours(1));
            filtered = SyscallFilter::refuse(c.answered);
            if (filtered)
                answer = check.answer();
        }).join();
        if (!filtered)
            GTEST_SKIP() << "no seccomp filter can be put in front of a process here";
        EXPECT_EQ(answer, here);
        if (c.leftAZombie) {
            // The test's to reap.
            QFile started(program.started);
            ASSERT_TRUE(started.open(QIODevice::ReadOnly));
            siginfo_t info{};
            EXPECT_EQ(::waitid(P_PID, id_t(started.readAll().trimmed().toInt()), &info, WEXITED), 0);
        }
        EXPECT_EQ(ownChildren(), childrenBefore);
    }
}

// A check that hangs holds the start no longer than its bound, and its end after the kill
// no longer than that again (never the kill's own bound of 20 s), whatever a filter does:
// - one that answers its kill as sent while nothing was (pidfd_send_signal of SIGKILL
//   answered 0; signal 0, which the start asks, is the kernel's): the check, which
//   nothing here may signal by its PID as its pidfd is had, is left running;
// - one that refuses pidfd_open for every process but the program's own: the check, whose
//   pidfd cannot be had, is killed by its PID (its own, as it is not reaped yet) and
//   reaped, so that it never outlives the program.
// The question is asked here instead.
TEST(MovieSupport, AHungCheckHoldsTheStartOnlyWithinItsBound)
{
    if (!PidNamespace::runsInPrivatePidNamespace())
        return;
    const bool here = MovieSupport::canWriteMovies();
    const uint32_t self = uint32_t(::getpid());
    const struct
    {
        const char *name;
        SyscallFilter::Refusal refused;
        bool killed; // by the start
    } cases[] = {
        {"its kill answered unsent", {__NR_pidfd_send_signal, 0, -1, 0, 0, {}, SIGKILL}, false},
        {"its pidfd refused", {__NR_pidfd_open, EPERM, -1, 0, 0, {0, self}}, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const PidScript program;
        ASSERT_NO_FATAL_FAILURE(program.write("exec sleep 600"));
        QFile::remove(MovieSupport::rememberedFile());
        const QStringList descriptorsBefore = openDescriptors();
        std::mutex lock;
        std::condition_variable changed;
        bool filtered = false, answer = false, done = false;
        std::chrono::steady_clock::duration took{};
        std::thread thread([&] {
            filtered = SyscallFilter::refuse({c.refused});
            if (filtered) {
                MovieSupport::StartupCheck check(program.path, std::chrono::milliseconds(300));
                program.waitUntilRunning();
                const auto asked = std::chrono::steady_clock::now();
                answer = check.answer();
                took = std::chrono::steady_clock::now() - asked;
            }
            const std::lock_guard held(lock);
            done = true;
            changed.notify_all();
        });
        bool answered;
        {
            std::unique_lock held(lock);
            answered = changed.wait_for(held, std::chrono::minutes(1), [&] { return done; });
        }
        // Whether the check is still there for the test to end (and reap), once the start
        // is over: a start held up by it is let go by its end.
        const pid_t check = program.pid();
        siginfo_t info{};
        const bool left = check > 0 && ::waitid(P_PID, id_t(check), &info, WEXITED | WNOHANG | WNOWAIT) == 0;
        if (check > 0 && (left || !answered))
            ::kill(check, SIGKILL);
        thread.join();
        if (!filtered)
            GTEST_SKIP() << "no seccomp filter can be put in front of a process here";
        EXPECT_TRUE(answered) << "the start waited on the hung check with no bound";
        // Its bound and the kill's of 0.3 s each, and the question asked here with FFmpeg
        // loaded already: far less than the kill's own bound of 20 s, however busy the
        // machine.
        EXPECT_LT(took, std::chrono::seconds(10));
        EXPECT_EQ(answer, here);
        ASSERT_GT(check, 0) << "the check never ran";
        if (c.killed) {
            EXPECT_FALSE(left) << "the hung check was left running";
        } else {
            EXPECT_TRUE(left);
            EXPECT_EQ(::waitid(P_PID, id_t(check), &info, WEXITED), 0);
            EXPECT_EQ(info.si_code, CLD_KILLED) << "the check ended by itself, not by the test";
        }
        EXPECT_EQ(openDescriptors(), descriptorsBefore);
    }
}

// A yes kept in the working folder is not the install's: a check program given by no
// absolute path has no folder of its own, so nothing there answers, and the question is
// asked here (its yes remembered for the user, as the install's never is).
TEST(MovieSupport, AYesKeptInTheWorkingFolderIsNotTheInstalls)
{
    const bool here = MovieSupport::canWriteMovies();
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    QFile kept(folder.filePath(QStringLiteral("movie support")));
    ASSERT_TRUE(kept.open(QIODevice::WriteOnly));
    kept.write(MovieSupport::librariesIdentity());
    kept.close();
    const QString before = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(folder.path()));
    const auto back = qScopeGuard([&] { QDir::setCurrent(before); });
    for (const QString &program : {QStringLiteral("oculora-moviecheck"), QStringLiteral("./oculora-moviecheck")}) {
        SCOPED_TRACE(program.toStdString());
        EXPECT_TRUE(MovieSupport::installsAnswerFile(program).isEmpty());
        QFile::remove(MovieSupport::rememberedFile());
        MovieSupport::StartupCheck check(program);
        EXPECT_EQ(check.answer(), here);
        EXPECT_EQ(remembered(), here ? MovieSupport::librariesIdentity() : QByteArray());
    }
}

} // namespace
