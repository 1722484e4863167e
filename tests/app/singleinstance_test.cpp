#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <future>
#include <vector>
#include <memory>
#include <ostream>
#include <utility>

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QFile>
#include <QDir>
#include <QFileInfo>
#include <QLocalSocket>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

#include "app/singleinstance.h"
#include "common/otheruserslistener.h"
#include "common/otheruserslock.h"

namespace {

using Ask = SingleInstance::Ask;
using Request = SingleInstance::Request;

constexpr uid_t kNobody = 65534;

sockaddr_un addressOf(const QString &path)
{
    sockaddr_un address = {};
    address.sun_family = AF_UNIX;
    const QByteArray name = QFile::encodeName(path);
    std::memcpy(address.sun_path, name.constData(), size_t(name.size()));
    return address;
}

// A request from this start's own display.
Request here(const QByteArray &startupId = {})
{
    return {qgetenv("DISPLAY"), startupId};
}

// Asks from a thread of its own while this one answers, as a later start does from its
// own process.
Ask askWhileListening(SingleInstance &later, const Request &request, int timeoutMs)
{
    std::future<Ask> asked = std::async(std::launch::async, [&] { return later.askRunning(request, timeoutMs); });
    EXPECT_TRUE(QTest::qWaitFor([&asked] { return asked.wait_for(std::chrono::seconds(0)) == std::future_status::ready; },
                                60000));
    return asked.get();
}

// A start asking from a thread of its own has its answer.
bool hasEnded(const std::future<Ask> &asked)
{
    return asked.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
}

// A caller waits at a socket this process listens on, not yet taken.
bool aCallerWaits()
{
    bool waits = false;
    DIR *fds = ::opendir("/proc/self/fd");
    while (dirent *entry = fds ? ::readdir(fds) : nullptr) {
        const int fd = std::atoi(entry->d_name);
        int listening = 0;
        socklen_t size = sizeof listening;
        struct stat status = {};
        if (entry->d_name[0] == '.' || fd == ::dirfd(fds) || ::fstat(fd, &status) != 0 || !S_ISSOCK(status.st_mode)
            || ::getsockopt(fd, SOL_SOCKET, SO_ACCEPTCONN, &listening, &size) != 0 || !listening)
            continue;
        pollfd wait {fd, POLLIN, 0};
        waits = waits || ::poll(&wait, 1, 0) > 0;
    }
    if (fds)
        ::closedir(fds);
    return waits;
}

// A home with its settings folder and its own runtime folder.
struct Home
{
    explicit Home(const QString &settings = QStringLiteral("config/Oculora"))
        : folder(dir.filePath(settings)), runtime(dir.filePath(QStringLiteral("run")))
    {
        ::mkdir(QFile::encodeName(runtime).constData(), 0700);
    }
    QTemporaryDir dir;
    QString folder;
    QString runtime;
};

// The settings folder's path, short or far longer than a local socket's 107 bytes.
class Reaches : public ::testing::TestWithParam<int>
{};

TEST_P(Reaches, ALaterStartReachesTheRunningProgramAndIsNotTheProgram)
{
    Home home(QStringLiteral("%1/Oculora").arg(QString(GetParam(), u'c')));
    SingleInstance running(home.folder, {home.runtime});
    ASSERT_TRUE(running.claim());
    QList<QByteArray> cameForward;
    ASSERT_TRUE(running.answer([&cameForward](const Request &request) { cameForward << request.startupId; }));
    EXPECT_EQ(QFile::permissions(home.folder) & 0x0077, QFile::Permissions());
    // In the settings folder, however long its path.
    EXPECT_EQ(running.listening(), QStringList{running.socketPath()});
    EXPECT_EQ(QFileInfo(running.socketPath()).path(), QFileInfo(home.folder).canonicalFilePath());

    SingleInstance later(home.folder, {home.runtime});
    EXPECT_FALSE(later.claim());
    EXPECT_EQ(askWhileListening(later, here("launcher_TIME42"), 30000), Ask::Answered);
    EXPECT_EQ(cameForward, QList<QByteArray>{"launcher_TIME42"});
    // Anything else said on the socket brings nothing forward and is hung up on.
    QLocalSocket other;
    // Through its folder's descriptor: the path may be longer than a socket's address.
    const int folder = ::open(QFile::encodeName(QFileInfo(running.socketPath()).path()).constData(),
                              O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(folder, 0);
    other.connectToServer(QStringLiteral("/proc/self/fd/%1/.socket").arg(folder));
    ASSERT_TRUE(other.waitForConnected(30000));
    other.write("hello\n");
    EXPECT_TRUE(QTest::qWaitFor([&other] { return other.state() == QLocalSocket::UnconnectedState; }, 30000));
    EXPECT_EQ(other.readAll(), QByteArray());
    EXPECT_EQ(cameForward.size(), 1);
    ::close(folder);
}

INSTANTIATE_TEST_SUITE_P(SettingsPaths, Reaches, ::testing::Values(1, 200));

// Two settings folders are two programs, with a socket each.
TEST(SingleInstance, TwoSettingsFoldersAreTwoPrograms)
{
    Home home;
    SingleInstance one(home.dir.filePath(QStringLiteral("a/Oculora")), {home.runtime});
    SingleInstance two(home.dir.filePath(QStringLiteral("b/Oculora")), {home.runtime});
    EXPECT_TRUE(one.claim());
    EXPECT_TRUE(two.claim());
    EXPECT_NE(one.socketPath(), two.socketPath());
}

// A program leaves no lock file in the runtime folders when it ends, as it would for
// every settings folder ever used; a start after it is the program, and excludes the next.
TEST(SingleInstance, AProgramThatEndsLeavesNoLockInTheRuntimeFolders)
{
    Home home;
    const auto lockFiles = [&home] {
        return QDir(home.runtime).entryList({QStringLiteral("*.lock")}, QDir::Files | QDir::Hidden);
    };
    {
        SingleInstance one(home.folder, {home.runtime});
        ASSERT_TRUE(one.claim());
        ASSERT_EQ(lockFiles().size(), 1);
    }
    EXPECT_TRUE(lockFiles().isEmpty());
    SingleInstance later(home.folder, {home.runtime});
    EXPECT_TRUE(later.claim());
    SingleInstance third(home.folder, {home.runtime});
    EXPECT_FALSE(third.claim());
}

// A request is heard from the moment the lock is taken, before the program answers:
// it waits in the kernel for the answer, not refused for want of a socket.
TEST(SingleInstance, ALaterStartIsHeardBeforeTheProgramAnswers)
{
    Home home;
    SingleInstance running(home.folder, {home.runtime});
    ASSERT_TRUE(running.claim());
    SingleInstance later(home.folder, {home.runtime});
    std::future<Ask> asked = std::async(std::launch::async, [&] { return later.askRunning(here(), 60000); });
    ASSERT_TRUE(QTest::qWaitFor(aCallerWaits, 60000));
    int cameForward = 0;
    ASSERT_TRUE(running.answer([&cameForward](const Request &) { ++cameForward; }));
    EXPECT_TRUE(QTest::qWaitFor([&asked] { return asked.wait_for(std::chrono::seconds(0)) == std::future_status::ready; },
                                60000));
    EXPECT_EQ(asked.get(), Ask::Answered);
    EXPECT_EQ(cameForward, 1);
}

// A program that takes no callers (stopped, or busy on its GUI thread) fills its queue;
// every later start still ends in its time, none waits in connect().
TEST(SingleInstance, EveryStartEndsInItsTimeWhileTheProgramTakesNoCallers)
{
    Home home;
    SingleInstance running(home.folder, {home.runtime});
    ASSERT_TRUE(running.claim());
    std::vector<std::future<Ask>> asked;
    for (int i = 0; i < 24; ++i) {
        asked.push_back(std::async(std::launch::async, [&home] {
            SingleInstance later(home.folder, {home.runtime});
            return later.askRunning(here(), 2000);
        }));
    }
    for (std::future<Ask> &each : asked) {
        ASSERT_EQ(each.wait_for(std::chrono::seconds(60)), std::future_status::ready);
        EXPECT_EQ(each.get(), Ask::NoAnswer);
    }
    // The program's own lock and socket are untouched by it all.
    SingleInstance after(home.folder, {home.runtime});
    EXPECT_FALSE(after.claim());
}

// A start from another display is told where the program runs and brings nothing forward.
TEST(SingleInstance, AStartOnAnotherDisplayIsToldWhere)
{
    const QByteArray display = qgetenv("DISPLAY");
    qputenv("DISPLAY", ":7.0");
    Home home;
    SingleInstance running(home.folder, {home.runtime});
    if (display.isNull())
        qunsetenv("DISPLAY");
    else
        qputenv("DISPLAY", display);
    ASSERT_TRUE(running.claim());
    int cameForward = 0;
    ASSERT_TRUE(running.answer([&cameForward](const Request &) { ++cameForward; }));
    SingleInstance later(home.folder, {home.runtime});
    EXPECT_EQ(askWhileListening(later, {":8", {}}, 30000), Ask::Elsewhere);
    EXPECT_EQ(later.runningDisplay(), ":7.0");
    EXPECT_EQ(cameForward, 0);
    EXPECT_EQ(askWhileListening(later, {":7", {}}, 30000), Ask::Answered);
    EXPECT_EQ(cameForward, 1);
}

TEST(SingleInstance, WhatAKilledProgramLeftIsTakenOver)
{
    Home home;
    QString socket;
    {
        SingleInstance killed(home.folder, {home.runtime});
        ASSERT_TRUE(killed.claim());
        socket = killed.socketPath();
    }
    // The lock file and a socket nobody listens on, as a kill leaves them.
    const sockaddr_un address = addressOf(socket);
    const int dead = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_EQ(::bind(dead, reinterpret_cast<const sockaddr *>(&address), sizeof address), 0);
    ::close(dead);

    SingleInstance next(home.folder, {home.runtime});
    EXPECT_TRUE(next.claim());
    int cameForward = 0;
    EXPECT_TRUE(next.answer([&cameForward](const Request &) { ++cameForward; }));
    SingleInstance later(home.folder, {home.runtime});
    EXPECT_EQ(askWhileListening(later, here(), 30000), Ask::Answered);
    EXPECT_EQ(cameForward, 1);
}

// A file of the user's where the socket goes is theirs: it stays, and the program
// listens in the runtime folder instead, where a later start finds it.
TEST(SingleInstance, AFileAtTheSocketsPlaceIsKept)
{
    Home home;
    QString socket;
    {
        SingleInstance first(home.folder, {home.runtime});
        socket = first.socketPath();
    }
    QFile file(socket);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("the user's own\n");
    file.close();
    SingleInstance running(home.folder, {home.runtime});
    EXPECT_TRUE(running.claim());
    int cameForward = 0;
    EXPECT_TRUE(running.answer([&cameForward](const Request &) { ++cameForward; }));
    ASSERT_EQ(running.listening().size(), 1);
    EXPECT_TRUE(running.listening().constFirst().startsWith(home.runtime + u'/'));
    SingleInstance later(home.folder, {home.runtime});
    EXPECT_EQ(askWhileListening(later, here(), 30000), Ask::Answered);
    EXPECT_EQ(cameForward, 1);
    running.stopListening();
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), "the user's own\n");
}

// A settings folder that is a link to a folder of the user's (as dotfile managers make
// them) is that folder: its lock and socket are there, whichever way a start names it.
TEST(SingleInstance, ALinkToTheUsersFolderIsThatFolder)
{
    Home home;
    const QString real = home.dir.filePath(QStringLiteral("dotfiles/Oculora"));
    ASSERT_TRUE(QDir().mkpath(real));
    ASSERT_TRUE(QDir().mkpath(QFileInfo(home.folder).path()));
    ASSERT_TRUE(QFile::link(real, home.folder));
    SingleInstance running(home.folder, {home.runtime});
    EXPECT_EQ(running.othersFolder(), QString());
    ASSERT_TRUE(running.claim());
    EXPECT_TRUE(QFileInfo::exists(real + QStringLiteral("/.lock")));
    int cameForward = 0;
    ASSERT_TRUE(running.answer([&cameForward](const Request &) { ++cameForward; }));
    EXPECT_EQ(running.listening(), QStringList{QFileInfo(real).canonicalFilePath() + QStringLiteral("/.socket")});
    for (const QString &named : {home.folder, real}) {
        SingleInstance later(named, {});
        EXPECT_FALSE(later.claim()) << qPrintable(named);
        EXPECT_EQ(askWhileListening(later, here(), 30000), Ask::Answered) << qPrintable(named);
    }
    EXPECT_EQ(cameForward, 2);
}

// A program that stops listening as it quits is not asked: a later start waits for its
// lock, bounded, and is the program once it has ended.
TEST(SingleInstance, AQuittingProgramIsWaitedForNotAsked)
{
    Home home;
    auto quitting = std::make_unique<SingleInstance>(home.folder, QStringList{home.runtime});
    ASSERT_TRUE(quitting->claim());
    int cameForward = 0;
    ASSERT_TRUE(quitting->answer([&cameForward](const Request &) { ++cameForward; }));
    quitting->stopListening();
    SingleInstance later(home.folder, {home.runtime});
    EXPECT_EQ(later.askRunning(here(), 100), Ask::NoAnswer);

    std::atomic<int> lockTries = 0;
    later.setBeforeLocking([&lockTries] { ++lockTries; });
    std::future<Ask> asked = std::async(std::launch::async, [&later] { return later.askRunning(here(), 60000); });
    // It found the lock held and tries it again.
    EXPECT_TRUE(QTest::qWaitFor([&] { return lockTries >= 2 || hasEnded(asked); }, 60000));
    quitting.reset();
    EXPECT_EQ(asked.get(), Ask::Claimed);
    EXPECT_EQ(cameForward, 0);
    SingleInstance third(home.folder, {home.runtime});
    EXPECT_FALSE(third.claim());
}

// A program whose quit has begun answers that it quits, bringing forward what the quit
// asks once: a later start waits for it past its own time while it answers so, and is
// the program once it has ended.
TEST(SingleInstance, AQuittingProgramIsWaitedForWhileItSaysSo)
{
    Home home;
    auto quitting = std::make_unique<SingleInstance>(home.folder, QStringList{home.runtime});
    ASSERT_TRUE(quitting->claim());
    int cameForward = 0;
    ASSERT_TRUE(quitting->answer([&cameForward](const Request &) { ++cameForward; }));
    quitting->setQuitting();
    SingleInstance later(home.folder, {home.runtime});
    std::atomic<qint64> now = 0;
    later.setClock([&now] { return now.load(); });
    // Its time stands while this thread answers, however long that takes; the clock moves
    // only by hand.
    constexpr int kTimeMs = 60000;
    std::future<Ask> asked = std::async(std::launch::async, [&later] { return later.askRunning(here(), kTimeMs); });
    // A test that stops early lets the start's time run out, so that it ends.
    const auto letItEnd = qScopeGuard([&now] { now += 3600000; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return later.heardQuitting() == 1 || hasEnded(asked); }, 60000));
    // Four times the start's own time, in steps past its asking again and short of its
    // time, each once it has heard again that the program quits: it waits on.
    for (int heard = 2; heard <= 13; ++heard) {
        now += kTimeMs / 3;
        ASSERT_TRUE(QTest::qWaitFor([&] { return later.heardQuitting() == heard || hasEnded(asked); }, 60000));
        ASSERT_FALSE(hasEnded(asked)) << "ended at " << now.load() << " ms";
    }
    EXPECT_EQ(cameForward, 1);
    quitting.reset();
    EXPECT_EQ(asked.get(), Ask::Claimed);
    EXPECT_EQ(cameForward, 1);
    SingleInstance third(home.folder, {home.runtime});
    EXPECT_FALSE(third.claim());
}

// A settings folder where no lock file can be made or opened still holds one program:
// read-only without its lock file (as the user makes it, also open to all), the lock
// file's name taken by a folder (also for two starts that share no runtime folder, and
// in a folder open to all), a link to a folder that is not there (an unmounted drive), a
// folder inside a file, a home that is not there. Also when the folder can hold a lock
// file by the later start: the link's folder made, the folder made writable, the folder
// in the lock file's place gone.
struct NoLockFileCase
{
    const char *name;
    enum State { ReadOnly, ReadOnlyForAll, LockIsAFolder, LockIsAFolderForAll, LinkToMissing, InAFile, NoHome } state;
    // The runtime folders of the later start: the first's, one of the first's and one of
    // its own, or only one of its own.
    enum Runtimes { Same, OneShared, NoneShared } runtimes = Same;
    enum Meanwhile { Stays, FolderMade, MadeWritable, LockFolderGoes } meanwhile = Stays;
};

void PrintTo(const NoLockFileCase &row, std::ostream *out)
{
    *out << row.name;
}

class NoLockFile : public ::testing::TestWithParam<NoLockFileCase>
{};

TEST_P(NoLockFile, AStartFindsTheOneProgram)
{
    const NoLockFileCase &row = GetParam();
    Home home;
    QString folder = home.folder;
    const QByteArray path = QFile::encodeName(home.folder);
    switch (row.state) {
    case NoLockFileCase::ReadOnly:
    case NoLockFileCase::ReadOnlyForAll:
        ASSERT_TRUE(QDir().mkpath(home.folder));
        ASSERT_EQ(::chmod(path.constData(), row.state == NoLockFileCase::ReadOnly ? 0500 : 0555), 0);
        break;
    case NoLockFileCase::LockIsAFolder:
    case NoLockFileCase::LockIsAFolderForAll:
        // The folder as the program makes it: the user's alone; or open to all to read.
        ASSERT_TRUE(QDir().mkpath(home.folder + QStringLiteral("/.lock")));
        ASSERT_EQ(::chmod(path.constData(), row.state == NoLockFileCase::LockIsAFolder ? 0700 : 0755), 0);
        break;
    case NoLockFileCase::LinkToMissing:
        ASSERT_TRUE(QDir().mkpath(QFileInfo(home.folder).path()));
        ASSERT_TRUE(QFile::link(home.dir.filePath(QStringLiteral("unmounted/Oculora")), home.folder));
        break;
    case NoLockFileCase::InAFile: {
        QFile file(QFileInfo(home.folder).path());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        break;
    }
    case NoLockFileCase::NoHome:
        // Below a folder of the system's, where no one makes anything.
        folder = QStringLiteral("/proc/oculora-no-home/.config/Oculora");
        break;
    }
    const auto writable = qScopeGuard([&] { ::chmod(path.constData(), 0700); });
    SingleInstance running(folder, {home.runtime});
    EXPECT_EQ(running.othersFolder(), QString());
    ASSERT_TRUE(running.claim());
    int cameForward = 0;
    ASSERT_TRUE(running.answer([&cameForward](const Request &) { ++cameForward; }));
    switch (row.meanwhile) {
    case NoLockFileCase::Stays:
        break;
    case NoLockFileCase::FolderMade:
        ASSERT_EQ(::mkdir(QFile::encodeName(home.dir.filePath(QStringLiteral("unmounted"))).constData(), 0700), 0);
        ASSERT_EQ(::mkdir(QFile::encodeName(home.dir.filePath(QStringLiteral("unmounted/Oculora"))).constData(), 0700),
                  0);
        break;
    case NoLockFileCase::MadeWritable:
        ASSERT_EQ(::chmod(path.constData(), 0755), 0);
        break;
    case NoLockFileCase::LockFolderGoes:
        ASSERT_EQ(::rmdir(QFile::encodeName(home.folder + QStringLiteral("/.lock")).constData()), 0);
        break;
    }
    const QString otherRuntime = home.dir.filePath(QStringLiteral("run2"));
    ASSERT_EQ(::mkdir(QFile::encodeName(otherRuntime).constData(), 0700), 0);
    const QStringList laterRuntimes = row.runtimes == NoLockFileCase::Same        ? QStringList{home.runtime}
                                      : row.runtimes == NoLockFileCase::OneShared ? QStringList{otherRuntime, home.runtime}
                                                                                  : QStringList{otherRuntime};
    SingleInstance later(folder, laterRuntimes);
    EXPECT_FALSE(later.claim());
    EXPECT_EQ(askWhileListening(later, here(), 30000), Ask::Answered);
    EXPECT_EQ(cameForward, 1);
    // Nothing was made where the folder is not.
    if (row.state == NoLockFileCase::LinkToMissing && row.meanwhile == NoLockFileCase::Stays)
        EXPECT_FALSE(QFileInfo::exists(home.dir.filePath(QStringLiteral("unmounted"))));
}

INSTANTIATE_TEST_SUITE_P(
    States, NoLockFile,
    ::testing::Values(NoLockFileCase{"ReadOnlyWithoutItsLockFile", NoLockFileCase::ReadOnly},
                      NoLockFileCase{"ItsLockFileIsAFolder", NoLockFileCase::LockIsAFolder},
                      NoLockFileCase{"ItsLockFileIsAFolderAndTheStartsShareNoRuntimeFolder",
                                     NoLockFileCase::LockIsAFolder, NoLockFileCase::NoneShared},
                      NoLockFileCase{"ALinkToAFolderThatIsNotThere", NoLockFileCase::LinkToMissing},
                      NoLockFileCase{"ALinkToAFolderThatIsMadeMeanwhile", NoLockFileCase::LinkToMissing,
                                     NoLockFileCase::Same, NoLockFileCase::FolderMade},
                      NoLockFileCase{"ALinkToAFolderThatIsMadeMeanwhileAndTheStartsShareOneRuntimeFolder",
                                     NoLockFileCase::LinkToMissing, NoLockFileCase::OneShared,
                                     NoLockFileCase::FolderMade},
                      NoLockFileCase{"ReadOnlyForAllMadeWritableMeanwhile", NoLockFileCase::ReadOnlyForAll,
                                     NoLockFileCase::Same, NoLockFileCase::MadeWritable},
                      NoLockFileCase{"ItsLockFileIsAFolderOpenToAllThatGoesMeanwhile",
                                     NoLockFileCase::LockIsAFolderForAll, NoLockFileCase::OneShared,
                                     NoLockFileCase::LockFolderGoes},
                      NoLockFileCase{"InAFile", NoLockFileCase::InAFile},
                      NoLockFileCase{"TheHomeIsNotThere", NoLockFileCase::NoHome}),
    [](const auto &info) { return std::string(info.param.name); });

// Runs the function as another user in a child process, in that folder; its exit status.
template<typename Function>
int asNobody(const QByteArray &folder, Function function)
{
    const pid_t child = ::fork();
    if (child == 0) {
        if (::chdir(folder.constData()) != 0 || ::setresgid(kNobody, kNobody, kNobody) != 0 || ::setresuid(kNobody, kNobody, kNobody) != 0)
            ::_exit(2);
        ::_exit(function());
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Another user that reaches the socket is not answered and brings nothing forward.
TEST(SingleInstance, AnotherUserIsNotAnswered)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "another user is made by root";
    Home home;
    SingleInstance running(home.folder, {home.runtime});
    ASSERT_TRUE(running.claim());
    int cameForward = 0;
    ASSERT_TRUE(running.answer([&cameForward](const Request &) { ++cameForward; }));
    // Let them reach it, as a mistaken mode would.
    ASSERT_EQ(::chmod(QFile::encodeName(home.folder).constData(), 0711), 0);
    ASSERT_EQ(::chmod(QFile::encodeName(running.socketPath()).constData(), 0777), 0);
    // Reached from inside the settings folder: the folders above may be closed to them.
    const QByteArray runtime = QFile::encodeName(home.folder);
    const sockaddr_un address = addressOf(QFileInfo(running.socketPath()).fileName());
    std::future<int> asked = std::async(std::launch::async, [&address, &runtime] {
        return asNobody(runtime, [&address] {
            const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
            if (::connect(fd, reinterpret_cast<const sockaddr *>(&address), sizeof address) != 0)
                return 3;
            const char request[] = "show\t\t\n";
            if (::write(fd, request, sizeof request - 1) != ssize_t(sizeof request - 1))
                return 4;
            char answer[16];
            return ::read(fd, answer, sizeof answer) > 0 ? 5 : 0;
        });
    });
    EXPECT_TRUE(QTest::qWaitFor([&asked] { return asked.wait_for(std::chrono::seconds(0)) == std::future_status::ready; },
                                60000));
    EXPECT_EQ(asked.get(), 0);
    EXPECT_EQ(cameForward, 0);
}

// A socket of another user's where the program's should be is neither told anything nor
// believed: the start waits for the lock as for a program that cannot be reached.
TEST(SingleInstance, AnotherUsersSocketIsNotBelieved)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "another user is made by root";
    Home home;
    SingleInstance running(home.folder, {home.runtime});
    ASSERT_TRUE(running.claim());
    running.stopListening();
    OtherUsersListener listener(running.socketPath(), kNobody);
    ASSERT_EQ(listener.told(true), "L");

    SingleInstance later(home.folder, {home.runtime});
    EXPECT_EQ(later.askRunning(here(), 300), Ask::NoAnswer);
    EXPECT_EQ(listener.told(false), "");
}

// A lock file of the user's that others may open (left so by the user or another
// program), its lock held by another user: the start is the program all the same, its
// lock file now the user's alone, and a later start finds it. In the settings folder and
// in a runtime folder, which every start locks too. Also the settings folder's own lock,
// taken by another user who opened the folder before it was made the user's alone.
struct OthersLockCase
{
    const char *name;
    enum Where { Settings, Runtime, TheSettingsFolder } where;
    mode_t file;
    mode_t folder;
    // The file and its folder are in the other user's group.
    bool theirGroup = false;
    // The folder's mode once they hold the lock; 0: as it was.
    mode_t folderThen = 0;
};

void PrintTo(const OthersLockCase &row, std::ostream *out)
{
    *out << row.name;
}

class OthersLock : public ::testing::TestWithParam<OthersLockCase>
{};

TEST_P(OthersLock, IsNotTrusted)
{
    const OthersLockCase &row = GetParam();
    if (::geteuid() != 0)
        GTEST_SKIP() << "another user is made by root";
    Home home;
    const QString folder = row.where == OthersLockCase::Runtime ? home.runtime : home.folder;
    QStringList files;
    {
        SingleInstance earlier(home.folder, {home.runtime});
        ASSERT_TRUE(earlier.claim());
        files = QDir(folder).entryList({QStringLiteral("*.lock")}, QDir::Files | QDir::Hidden);
    }
    ASSERT_EQ(files.size(), 1) << qPrintable(files.join(u' '));
    const QByteArray file = QFile::encodeName(QDir(folder).filePath(files.constFirst()));
    const bool itself = row.where == OthersLockCase::TheSettingsFolder;
    // As a run leaves it: a program that ends removes its runtime folders' lock file, one
    // killed leaves it.
    const int left = ::open(file.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_GE(left, 0);
    ::close(left);
    ASSERT_EQ(::chmod(QFile::encodeName(folder).constData(), row.folder), 0);
    ASSERT_EQ(::chmod(file.constData(), row.file), 0);
    if (row.theirGroup) {
        ASSERT_EQ(::chown(QFile::encodeName(folder).constData(), ::geteuid(), kNobody), 0);
        ASSERT_EQ(::chown(file.constData(), ::geteuid(), kNobody), 0);
    }
    struct stat before = {};
    ASSERT_EQ(::stat(file.constData(), &before), 0);
    // They open the folder from the one above it.
    if (itself) {
        ASSERT_EQ(::chmod(QFile::encodeName(QFileInfo(folder).path()).constData(), 0755), 0);
    }
    OtherUsersLock theirs(itself ? folder : QFile::decodeName(file), kNobody);
    ASSERT_TRUE(theirs.held());
    if (row.folderThen != 0) {
        ASSERT_EQ(::chmod(QFile::encodeName(folder).constData(), row.folderThen), 0);
    }

    SingleInstance running(home.folder, {home.runtime});
    ASSERT_TRUE(running.claim());
    struct stat after = {};
    ASSERT_EQ(::stat(file.constData(), &after), 0);
    if (!itself) {
        EXPECT_NE(after.st_ino, before.st_ino);
    }
    EXPECT_EQ(after.st_mode & 07777, 0600u);
    EXPECT_EQ(after.st_uid, ::geteuid());
    // Nothing else is left beside it.
    EXPECT_EQ(QDir(folder).entryList({QStringLiteral("*.lock*")}, QDir::Files | QDir::Hidden), files);
    int cameForward = 0;
    ASSERT_TRUE(running.answer([&cameForward](const Request &) { ++cameForward; }));
    SingleInstance later(home.folder, {home.runtime});
    EXPECT_FALSE(later.claim());
    EXPECT_EQ(askWhileListening(later, here(), 30000), Ask::Answered);
    EXPECT_EQ(cameForward, 1);
}

INSTANTIATE_TEST_SUITE_P(
    HeldByAnotherUser, OthersLock,
    ::testing::Values(OthersLockCase{"TheSettingsFoldersReadableByAll", OthersLockCase::Settings, 0644, 0755},
                      OthersLockCase{"TheSettingsFoldersReadableByTheirGroup", OthersLockCase::Settings, 0640, 0750,
                                     true},
                      OthersLockCase{"TheSettingsFoldersWritableByAll", OthersLockCase::Settings, 0602, 0711},
                      OthersLockCase{"ARuntimeFoldersReadableByAll", OthersLockCase::Runtime, 0644, 0755},
                      OthersLockCase{"TheSettingsFolderItselfOpenedWhileReadableByAll",
                                     OthersLockCase::TheSettingsFolder, 0600, 0755, false, 0700}),
    [](const auto &info) { return std::string(info.param.name); });

// A start that does not run leaves no lock file in the runtime folders, and takes
// none of the running program's away: in one of its own that the program does not use
// (taken before the one they share), and when they share none.
struct NotRunningCase
{
    const char *name;
    enum Runtimes { OwnAndShared, OwnOnly } runtimes;
    // The running program answers; else it is silent.
    bool answers;
};

void PrintTo(const NotRunningCase &row, std::ostream *out)
{
    *out << row.name;
}

class AStartThatDoesNotRun : public ::testing::TestWithParam<NotRunningCase>
{};

TEST_P(AStartThatDoesNotRun, LeavesNoLockFile)
{
    const NotRunningCase &row = GetParam();
    Home home;
    const QString own = home.dir.filePath(QStringLiteral("own"));
    ASSERT_EQ(::mkdir(QFile::encodeName(own).constData(), 0700), 0);
    const auto lockFiles = [](const QString &folder) {
        return QDir(folder).entryList({QStringLiteral("*.lock*")}, QDir::Files | QDir::Hidden);
    };
    SingleInstance running(home.folder, {home.runtime});
    ASSERT_TRUE(running.claim());
    const QStringList runnings = lockFiles(home.runtime);
    ASSERT_EQ(runnings.size(), 1);
    if (row.answers) {
        ASSERT_TRUE(running.answer([](const Request &) {}));
    }
    {
        SingleInstance later(home.folder, row.runtimes == NotRunningCase::OwnAndShared
                                              ? QStringList{own, home.runtime}
                                              : QStringList{own});
        EXPECT_FALSE(later.claim());
        EXPECT_EQ(lockFiles(own), QStringList());
        if (row.answers)
            EXPECT_EQ(askWhileListening(later, here(), 30000), Ask::Answered);
        else
            EXPECT_EQ(later.askRunning(here(), 100), Ask::NoAnswer);
        EXPECT_EQ(lockFiles(own), QStringList());
    }
    EXPECT_EQ(lockFiles(own), QStringList());
    EXPECT_EQ(lockFiles(home.runtime), runnings);
    SingleInstance third(home.folder, {home.runtime});
    EXPECT_FALSE(third.claim());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, AStartThatDoesNotRun,
    ::testing::Values(NotRunningCase{"BringsTheProgramForward", NotRunningCase::OwnAndShared, true},
                      NotRunningCase{"FindsItSilent", NotRunningCase::OwnAndShared, false},
                      NotRunningCase{"SharesNoRuntimeFolderWithIt", NotRunningCase::OwnOnly, true}),
    [](const auto &info) { return std::string(info.param.name); });

// A runtime folder's lock file that loses its name between a start's opening it and
// locking it (its program ended and removed it, another start may have made a new one)
// locks nothing: the start locks the one named so now. Only the runtime folders' locks
// count here: the settings folder is a link to a folder that is not there.
struct LosesItsNameCase
{
    const char *name;
    bool anotherStarts;
};

void PrintTo(const LosesItsNameCase &row, std::ostream *out)
{
    *out << row.name;
}

class ALockFileThatLosesItsName : public ::testing::TestWithParam<LosesItsNameCase>
{};

TEST_P(ALockFileThatLosesItsName, LocksNothing)
{
    const LosesItsNameCase &row = GetParam();
    Home home;
    ASSERT_TRUE(QDir().mkpath(QFileInfo(home.folder).path()));
    ASSERT_TRUE(QFile::link(home.dir.filePath(QStringLiteral("unmounted/Oculora")), home.folder));
    auto running = std::make_unique<SingleInstance>(home.folder, QStringList{home.runtime});
    ASSERT_TRUE(running->claim());
    std::unique_ptr<SingleInstance> another;
    SingleInstance start(home.folder, {home.runtime});
    bool ended = false;
    start.setBeforeLocking([&] {
        if (std::exchange(ended, true))
            return;
        running.reset();
        if (row.anotherStarts) {
            another = std::make_unique<SingleInstance>(home.folder, QStringList{home.runtime});
            EXPECT_TRUE(another->claim());
        }
    });
    EXPECT_EQ(start.claim(), !row.anotherStarts);
    EXPECT_TRUE(ended);
    SingleInstance later(home.folder, {home.runtime});
    EXPECT_FALSE(later.claim());
}

INSTANTIATE_TEST_SUITE_P(Meanwhile, ALockFileThatLosesItsName,
                         ::testing::Values(LosesItsNameCase{"ItsProgramEnds", false},
                                           LosesItsNameCase{"ItsProgramEndsAndAnotherStarts", true}),
                         [](const auto &info) { return std::string(info.param.name); });

// The runtime folders, for a settings folder that cannot hold the socket: the desktop's
// and the user's when each is the user's alone, and the program's own in the temporary
// folder, made owner-only, unless it is not the user's alone.
struct RuntimeCase
{
    const char *name;
    // The desktop's folder: none, fine, a link to a fine one, group-writable, another user's.
    enum Desktop { None, Fine, Link, Writable, Others } desktop;
    // The program's own, there before: not, fine, a link, group-writable, another user's.
    Desktop own;
    // Which are used, in this order.
    enum Used { TheDesktops = 1, TheUsers = 2, TheOwn = 4 };
    int used;
    // The user's runtime folder (/run/user/<uid>).
    Desktop users = None;
};

void PrintTo(const RuntimeCase &row, std::ostream *out)
{
    *out << row.name;
}

class RuntimeFolder : public ::testing::TestWithParam<RuntimeCase>
{};

// Makes a folder of that kind at the path.
bool make(const QString &path, RuntimeCase::Desktop kind, const QString &fine)
{
    const QByteArray name = QFile::encodeName(path);
    switch (kind) {
    case RuntimeCase::None:
        return true;
    case RuntimeCase::Fine:
        return ::mkdir(name.constData(), 0700) == 0;
    case RuntimeCase::Link:
        return ::symlink(QFile::encodeName(fine).constData(), name.constData()) == 0;
    case RuntimeCase::Writable:
        return ::mkdir(name.constData(), 0700) == 0 && ::chmod(name.constData(), 0770) == 0;
    case RuntimeCase::Others:
        return ::mkdir(name.constData(), 0700) == 0 && ::chown(name.constData(), kNobody, kNobody) == 0;
    }
    return false;
}

TEST_P(RuntimeFolder, IsTheUsersAlone)
{
    const RuntimeCase &row = GetParam();
    if ((row.desktop == RuntimeCase::Others || row.own == RuntimeCase::Others) && ::geteuid() != 0)
        GTEST_SKIP() << "another user's folder is made by root";
    QTemporaryDir dir;
    const QString fine = dir.filePath(QStringLiteral("fine"));
    ASSERT_EQ(::mkdir(QFile::encodeName(fine).constData(), 0700), 0);
    const QString desktop = dir.filePath(QStringLiteral("desktop"));
    const QString users = dir.filePath(QStringLiteral("users"));
    const QString temporary = dir.filePath(QStringLiteral("tmp"));
    ASSERT_EQ(::mkdir(QFile::encodeName(temporary).constData(), 01777), 0);
    const QString own = temporary + QStringLiteral("/oculora-runtime-%1").arg(::geteuid());
    ASSERT_TRUE(make(desktop, row.desktop, fine));
    ASSERT_TRUE(make(users, row.users, fine));
    ASSERT_TRUE(make(own, row.own, fine));

    const QStringList found = SingleInstance::runtimeFolders(
        row.desktop == RuntimeCase::None ? QByteArray() : QFile::encodeName(desktop), users, temporary);
    QStringList expected;
    if (row.used & RuntimeCase::TheDesktops)
        expected << desktop;
    if (row.used & RuntimeCase::TheUsers)
        expected << users;
    if (row.used & RuntimeCase::TheOwn) {
        expected << own;
        struct stat status = {};
        ASSERT_EQ(::lstat(QFile::encodeName(own).constData(), &status), 0);
        EXPECT_TRUE(S_ISDIR(status.st_mode));
        EXPECT_EQ(status.st_mode & 0777, 0700u);
    }
    EXPECT_EQ(found, expected);
    if (!found.isEmpty())
        return;
    // With none, and a settings folder that cannot hold a socket, the program runs and
    // says that it listens nowhere.
    const QString settings = dir.filePath(QStringLiteral("config/Oculora"));
    ASSERT_TRUE(QDir().mkpath(settings + QStringLiteral("/.socket/the user's")));
    SingleInstance alone(settings, found);
    EXPECT_TRUE(alone.claim());
    EXPECT_EQ(alone.listening(), QStringList());
    EXPECT_FALSE(alone.answer([](const Request &) {}));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RuntimeFolder,
    ::testing::Values(
        RuntimeCase{"TheDesktops", RuntimeCase::Fine, RuntimeCase::None, RuntimeCase::TheDesktops | RuntimeCase::TheOwn},
        RuntimeCase{"TheDesktopsAndTheUsers", RuntimeCase::Fine, RuntimeCase::None,
                    RuntimeCase::TheDesktops | RuntimeCase::TheUsers | RuntimeCase::TheOwn, RuntimeCase::Fine},
        RuntimeCase{"NoneMadeOwn", RuntimeCase::None, RuntimeCase::None, RuntimeCase::TheOwn},
        RuntimeCase{"NoneOwnThere", RuntimeCase::None, RuntimeCase::Fine, RuntimeCase::TheOwn},
        RuntimeCase{"DesktopsALink", RuntimeCase::Link, RuntimeCase::None, RuntimeCase::TheOwn},
        RuntimeCase{"DesktopsWritable", RuntimeCase::Writable, RuntimeCase::None, RuntimeCase::TheOwn},
        RuntimeCase{"DesktopsOthers", RuntimeCase::Others, RuntimeCase::None, RuntimeCase::TheOwn},
        RuntimeCase{"UsersALink", RuntimeCase::None, RuntimeCase::None, RuntimeCase::TheOwn, RuntimeCase::Link},
        RuntimeCase{"OwnALink", RuntimeCase::None, RuntimeCase::Link, 0},
        RuntimeCase{"OwnWritable", RuntimeCase::None, RuntimeCase::Writable, 0},
        RuntimeCase{"OwnOthers", RuntimeCase::None, RuntimeCase::Others, 0}),
    [](const auto &info) { return std::string(info.param.name); });

// The user's settings folder that others may write in is made the user's alone, and its
// lock holds; another user's folder is not the user's, and no start runs in it.
TEST(SingleInstance, ASettingsFolderIsTheUsersAloneOrHoldsNoLock)
{
    Home home;
    SingleInstance running(home.folder, {home.runtime});
    ASSERT_TRUE(running.claim());
    ASSERT_EQ(::chmod(QFile::encodeName(home.folder).constData(), 0777), 0);
    SingleInstance later(home.folder, {home.runtime});
    EXPECT_EQ(later.othersFolder(), QString());
    EXPECT_FALSE(later.claim());
    EXPECT_EQ(QFile::permissions(home.folder) & 0x0077, QFile::ReadGroup | QFile::ExeGroup | QFile::ReadOther
                                                             | QFile::ExeOther);
    if (::geteuid() != 0)
        GTEST_SKIP() << "another user's folder is made by root";
    ASSERT_EQ(::chown(QFile::encodeName(home.folder).constData(), kNobody, kNobody), 0);
    SingleInstance elsewhere(home.folder, {home.runtime});
    EXPECT_FALSE(elsewhere.othersFolder().isEmpty());
}

// A settings folder of another user's (as root started with a user's HOME finds it),
// reached through a link, or missing in a folder of theirs, is not this user's either:
// nothing is made or taken there.
class OthersFolder : public ::testing::TestWithParam<const char *>
{};

TEST_P(OthersFolder, IsNotTheUsers)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "another user's folder is made by root";
    const QString row = QLatin1String(GetParam());
    Home home;
    const QString theirs = home.dir.filePath(QStringLiteral("theirs"));
    ASSERT_TRUE(QDir().mkpath(theirs + QStringLiteral("/Oculora")));
    for (const QString &path : QStringList{theirs, theirs + QStringLiteral("/Oculora")})
        ASSERT_EQ(::chown(QFile::encodeName(path).constData(), kNobody, kNobody), 0);
    QString folder = theirs + QStringLiteral("/Oculora");
    if (row == u"Missing") {
        ASSERT_TRUE(QDir(folder).removeRecursively());
    } else {
        ASSERT_TRUE(QDir().mkpath(QFileInfo(home.folder).path()));
        ASSERT_TRUE(QFile::link(folder, home.folder));
        folder = home.folder;
    }
    SingleInstance start(folder, {home.runtime});
    EXPECT_FALSE(start.othersFolder().isEmpty());
    EXPECT_EQ(QDir(theirs).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              row == u"Missing" ? QStringList() : QStringList{QStringLiteral("Oculora")});
    if (row != u"Missing")
        EXPECT_EQ(QDir(theirs + QStringLiteral("/Oculora")).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                  QStringList());
}

INSTANTIATE_TEST_SUITE_P(Cases, OthersFolder, ::testing::Values("Linked", "Missing"));

TEST(SingleInstance, DisplaysAreTheSameWithoutTheirScreen)
{
    EXPECT_TRUE(SingleInstance::sameDisplay(":0", ":0.0"));
    EXPECT_TRUE(SingleInstance::sameDisplay("host:1.2", "host:1"));
    EXPECT_TRUE(SingleInstance::sameDisplay("", ""));
    EXPECT_FALSE(SingleInstance::sameDisplay(":0", ":1"));
    EXPECT_FALSE(SingleInstance::sameDisplay(":1", ":10"));
}

} // namespace
