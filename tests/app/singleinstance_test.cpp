#include <gtest/gtest.h>

#include <cstring>
#include <future>
#include <memory>
#include <ostream>

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QFile>
#include <QFileInfo>
#include <QLocalSocket>
#include <QTemporaryDir>
#include <QTest>

#include "app/singleinstance.h"
#include "common/otheruserslistener.h"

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
    SingleInstance running(home.folder, home.runtime);
    ASSERT_TRUE(running.claim());
    QList<QByteArray> cameForward;
    ASSERT_TRUE(running.answer([&cameForward](const Request &request) { cameForward << request.startupId; }));
    EXPECT_EQ(QFile::permissions(home.folder) & 0x0077, QFile::Permissions());
    EXPECT_TRUE(running.socketPath().startsWith(home.runtime));

    SingleInstance later(home.folder, home.runtime);
    EXPECT_FALSE(later.claim());
    EXPECT_EQ(askWhileListening(later, here("launcher_TIME42"), 30000), Ask::Answered);
    EXPECT_EQ(cameForward, QList<QByteArray>{"launcher_TIME42"});
    // Anything else said on the socket brings nothing forward and is hung up on.
    QLocalSocket other;
    other.connectToServer(running.socketPath());
    ASSERT_TRUE(other.waitForConnected(30000));
    other.write("hello\n");
    EXPECT_TRUE(QTest::qWaitFor([&other] { return other.state() == QLocalSocket::UnconnectedState; }, 30000));
    EXPECT_EQ(other.readAll(), QByteArray());
    EXPECT_EQ(cameForward.size(), 1);
}

INSTANTIATE_TEST_SUITE_P(SettingsPaths, Reaches, ::testing::Values(1, 200));

// Two settings folders are two programs, with a socket each.
TEST(SingleInstance, TwoSettingsFoldersAreTwoPrograms)
{
    Home home;
    SingleInstance one(home.dir.filePath(QStringLiteral("a/Oculora")), home.runtime);
    SingleInstance two(home.dir.filePath(QStringLiteral("b/Oculora")), home.runtime);
    EXPECT_TRUE(one.claim());
    EXPECT_TRUE(two.claim());
    EXPECT_NE(one.socketPath(), two.socketPath());
}

// A request is heard from the moment the lock is taken, before the program answers:
// it waits for the answer rather than for a socket.
TEST(SingleInstance, ALaterStartIsHeardBeforeTheProgramAnswers)
{
    Home home;
    SingleInstance running(home.folder, home.runtime);
    ASSERT_TRUE(running.claim());
    SingleInstance later(home.folder, home.runtime);
    std::future<Ask> asked = std::async(std::launch::async, [&] { return later.askRunning(here(), 100); });
    // Longer than the later start waits for a program that cannot be reached.
    QTest::qWait(300);
    int cameForward = 0;
    ASSERT_TRUE(running.answer([&cameForward](const Request &) { ++cameForward; }));
    EXPECT_TRUE(QTest::qWaitFor([&asked] { return asked.wait_for(std::chrono::seconds(0)) == std::future_status::ready; },
                                60000));
    EXPECT_EQ(asked.get(), Ask::Answered);
    EXPECT_EQ(cameForward, 1);
}

// A start from another display is told where the program runs and brings nothing forward.
TEST(SingleInstance, AStartOnAnotherDisplayIsToldWhere)
{
    const QByteArray display = qgetenv("DISPLAY");
    qputenv("DISPLAY", ":7.0");
    Home home;
    SingleInstance running(home.folder, home.runtime);
    if (display.isNull())
        qunsetenv("DISPLAY");
    else
        qputenv("DISPLAY", display);
    ASSERT_TRUE(running.claim());
    int cameForward = 0;
    ASSERT_TRUE(running.answer([&cameForward](const Request &) { ++cameForward; }));
    SingleInstance later(home.folder, home.runtime);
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
        SingleInstance killed(home.folder, home.runtime);
        ASSERT_TRUE(killed.claim());
        socket = killed.socketPath();
    }
    // The lock file and a socket nobody listens on, as a kill leaves them.
    const sockaddr_un address = addressOf(socket);
    const int dead = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_EQ(::bind(dead, reinterpret_cast<const sockaddr *>(&address), sizeof address), 0);
    ::close(dead);

    SingleInstance next(home.folder, home.runtime);
    EXPECT_TRUE(next.claim());
    int cameForward = 0;
    EXPECT_TRUE(next.answer([&cameForward](const Request &) { ++cameForward; }));
    SingleInstance later(home.folder, home.runtime);
    EXPECT_EQ(askWhileListening(later, here(), 30000), Ask::Answered);
    EXPECT_EQ(cameForward, 1);
}

// A file of the user's where the socket goes is theirs: it stays, and the program runs
// on without a socket.
TEST(SingleInstance, AFileAtTheSocketsPlaceIsKept)
{
    Home home;
    QString socket;
    {
        SingleInstance first(home.folder, home.runtime);
        socket = first.socketPath();
    }
    QFile file(socket);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("the user's own\n");
    file.close();
    SingleInstance running(home.folder, home.runtime);
    EXPECT_TRUE(running.claim());
    EXPECT_FALSE(running.answer([](const Request &) {}));
    running.stopListening();
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), "the user's own\n");
}

// A program that stops listening as it quits is not asked: a later start waits for its
// lock, bounded, and is the program once it has ended.
TEST(SingleInstance, AQuittingProgramIsWaitedForNotAsked)
{
    Home home;
    auto quitting = std::make_unique<SingleInstance>(home.folder, home.runtime);
    ASSERT_TRUE(quitting->claim());
    int cameForward = 0;
    ASSERT_TRUE(quitting->answer([&cameForward](const Request &) { ++cameForward; }));
    quitting->stopListening();
    SingleInstance later(home.folder, home.runtime);
    EXPECT_EQ(later.askRunning(here(), 100), Ask::NoAnswer);

    std::future<Ask> asked = std::async(std::launch::async, [&later] { return later.askRunning(here(), 60000); });
    QTest::qWait(100);
    quitting.reset();
    EXPECT_EQ(asked.get(), Ask::Claimed);
    EXPECT_EQ(cameForward, 0);
    SingleInstance third(home.folder, home.runtime);
    EXPECT_FALSE(third.claim());
}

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
    SingleInstance running(home.folder, home.runtime);
    ASSERT_TRUE(running.claim());
    int cameForward = 0;
    ASSERT_TRUE(running.answer([&cameForward](const Request &) { ++cameForward; }));
    // Let them reach it, as a mistaken mode would.
    ASSERT_EQ(::chmod(QFile::encodeName(home.runtime).constData(), 0711), 0);
    ASSERT_EQ(::chmod(QFile::encodeName(running.socketPath()).constData(), 0777), 0);
    // Reached from inside the runtime folder: the folders above may be closed to them.
    const QByteArray runtime = QFile::encodeName(home.runtime);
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
    SingleInstance running(home.folder, home.runtime);
    ASSERT_TRUE(running.claim());
    running.stopListening();
    OtherUsersListener listener(running.socketPath(), kNobody);
    ASSERT_EQ(listener.told(true), "L");

    SingleInstance later(home.folder, home.runtime);
    EXPECT_EQ(later.askRunning(here(), 300), Ask::NoAnswer);
    EXPECT_EQ(listener.told(false), "");
}

// The runtime folder: the desktop's when it is the user's alone, else the program's own
// in the temporary folder, made owner-only; none when that one is not the user's alone.
struct RuntimeCase
{
    const char *name;
    // The desktop's folder: none, fine, a link to a fine one, group-writable, another user's.
    enum Desktop { None, Fine, Link, Writable, Others } desktop;
    // The program's own, there before: not, fine, a link, group-writable, another user's.
    Desktop own;
    // Which one is used; empty for none.
    enum Used { TheDesktops, TheOwn, Neither } used;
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
    const QString temporary = dir.filePath(QStringLiteral("tmp"));
    ASSERT_EQ(::mkdir(QFile::encodeName(temporary).constData(), 01777), 0);
    const QString own = temporary + QStringLiteral("/oculora-runtime-%1").arg(::geteuid());
    ASSERT_TRUE(make(desktop, row.desktop, fine));
    ASSERT_TRUE(make(own, row.own, fine));

    const QString found =
        SingleInstance::runtimeFolder(row.desktop == RuntimeCase::None ? QByteArray() : QFile::encodeName(desktop),
                                      temporary);
    switch (row.used) {
    case RuntimeCase::TheDesktops:
        EXPECT_EQ(found, desktop);
        break;
    case RuntimeCase::TheOwn: {
        EXPECT_EQ(found, own);
        struct stat status = {};
        ASSERT_EQ(::lstat(QFile::encodeName(own).constData(), &status), 0);
        EXPECT_TRUE(S_ISDIR(status.st_mode));
        EXPECT_EQ(status.st_mode & 0777, 0700u);
        break;
    }
    case RuntimeCase::Neither:
        EXPECT_EQ(found, QString());
        // Nothing is made or changed then: the start runs without a socket.
        SingleInstance alone(dir.filePath(QStringLiteral("config/Oculora")), found);
        EXPECT_EQ(alone.socketPath(), QString());
        EXPECT_TRUE(alone.claim());
        break;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RuntimeFolder,
    ::testing::Values(RuntimeCase{"TheDesktops", RuntimeCase::Fine, RuntimeCase::None, RuntimeCase::TheDesktops},
                      RuntimeCase{"NoneMadeOwn", RuntimeCase::None, RuntimeCase::None, RuntimeCase::TheOwn},
                      RuntimeCase{"NoneOwnThere", RuntimeCase::None, RuntimeCase::Fine, RuntimeCase::TheOwn},
                      RuntimeCase{"DesktopsALink", RuntimeCase::Link, RuntimeCase::None, RuntimeCase::TheOwn},
                      RuntimeCase{"DesktopsWritable", RuntimeCase::Writable, RuntimeCase::None, RuntimeCase::TheOwn},
                      RuntimeCase{"DesktopsOthers", RuntimeCase::Others, RuntimeCase::None, RuntimeCase::TheOwn},
                      RuntimeCase{"OwnALink", RuntimeCase::None, RuntimeCase::Link, RuntimeCase::Neither},
                      RuntimeCase{"OwnWritable", RuntimeCase::None, RuntimeCase::Writable, RuntimeCase::Neither},
                      RuntimeCase{"OwnOthers", RuntimeCase::None, RuntimeCase::Others, RuntimeCase::Neither}),
    [](const auto &info) { return std::string(info.param.name); });

// The user's settings folder that others may write in is made the user's alone, and its
// lock holds; another user's folder holds no lock worth waiting for: the start runs alone.
TEST(SingleInstance, ASettingsFolderIsTheUsersAloneOrHoldsNoLock)
{
    Home home;
    SingleInstance running(home.folder, home.runtime);
    ASSERT_TRUE(running.claim());
    ASSERT_EQ(::chmod(QFile::encodeName(home.folder).constData(), 0777), 0);
    SingleInstance later(home.folder, home.runtime);
    EXPECT_FALSE(later.claim());
    EXPECT_EQ(QFile::permissions(home.folder) & 0x0077, QFile::ReadGroup | QFile::ExeGroup | QFile::ReadOther
                                                             | QFile::ExeOther);
    if (::geteuid() != 0)
        return;
    ASSERT_EQ(::chown(QFile::encodeName(home.folder).constData(), kNobody, kNobody), 0);
    SingleInstance elsewhere(home.folder, home.runtime);
    EXPECT_TRUE(elsewhere.claim());
}

TEST(SingleInstance, DisplaysAreTheSameWithoutTheirScreen)
{
    EXPECT_TRUE(SingleInstance::sameDisplay(":0", ":0.0"));
    EXPECT_TRUE(SingleInstance::sameDisplay("host:1.2", "host:1"));
    EXPECT_TRUE(SingleInstance::sameDisplay("", ""));
    EXPECT_FALSE(SingleInstance::sameDisplay(":0", ":1"));
    EXPECT_FALSE(SingleInstance::sameDisplay(":1", ":10"));
}

} // namespace
