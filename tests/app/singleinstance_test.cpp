#include <gtest/gtest.h>

#include <future>
#include <memory>

#include <QFile>
#include <QLocalSocket>
#include <QTemporaryDir>
#include <QTest>

#include "app/singleinstance.h"

namespace {

using Ask = SingleInstance::Ask;

// Asks from a thread of its own while this one answers, as a later start does from its
// own process.
Ask askWhileListening(SingleInstance &later, int timeoutMs)
{
    std::future<Ask> asked = std::async(std::launch::async, [&later, timeoutMs] { return later.askRunning(timeoutMs); });
    EXPECT_TRUE(QTest::qWaitFor([&asked] { return asked.wait_for(std::chrono::seconds(0)) == std::future_status::ready; },
                                60000));
    return asked.get();
}

TEST(SingleInstance, ALaterStartReachesTheRunningProgramAndIsNotTheProgram)
{
    QTemporaryDir home;
    const QString folder = home.filePath(QStringLiteral("config/Oculora"));
    SingleInstance running(folder);
    ASSERT_TRUE(running.claim());
    int cameForward = 0;
    ASSERT_TRUE(running.listen([&cameForward] { ++cameForward; }));
    EXPECT_EQ(QFile::permissions(folder) & 0x0077, QFile::Permissions());

    SingleInstance later(folder);
    EXPECT_FALSE(later.claim());
    EXPECT_EQ(askWhileListening(later, 30000), Ask::Answered);
    EXPECT_EQ(cameForward, 1);
    // Anything else said on the socket brings nothing forward and is hung up on.
    QLocalSocket other;
    other.connectToServer(running.socketPath());
    ASSERT_TRUE(other.waitForConnected(30000));
    other.write("hello\n");
    EXPECT_TRUE(QTest::qWaitFor([&other] { return other.state() == QLocalSocket::UnconnectedState; }, 30000));
    EXPECT_EQ(other.readAll(), QByteArray());
    EXPECT_EQ(cameForward, 1);
}

TEST(SingleInstance, WhatAKilledProgramLeftIsTakenOver)
{
    QTemporaryDir home;
    {
        // The lock file and a socket nobody listens on, as a kill leaves them.
        SingleInstance killed(home.path());
        ASSERT_TRUE(killed.claim());
        ASSERT_TRUE(killed.listen([] {}));
        ASSERT_TRUE(QFile::exists(killed.socketPath()));
    }
    QFile dead(home.filePath(QStringLiteral(".socket")));
    if (!dead.exists()) {
        // Qt tidied up its socket: one left by a killed program, a plain file there, stands in.
        ASSERT_TRUE(dead.open(QIODevice::WriteOnly));
        dead.close();
    }

    SingleInstance next(home.path());
    EXPECT_TRUE(next.claim());
    int cameForward = 0;
    EXPECT_TRUE(next.listen([&cameForward] { ++cameForward; }));
    SingleInstance later(home.path());
    EXPECT_EQ(askWhileListening(later, 30000), Ask::Answered);
    EXPECT_EQ(cameForward, 1);
}

TEST(SingleInstance, ALaterStartTakesTheLockWhenTheProgramEndsBeforeItListens)
{
    QTemporaryDir home;
    auto starting = std::make_unique<SingleInstance>(home.path());
    ASSERT_TRUE(starting->claim());
    SingleInstance later(home.path());
    // Held and never answered: no answer within the time given.
    EXPECT_EQ(later.askRunning(100), Ask::NoAnswer);

    std::future<Ask> asked = std::async(std::launch::async, [&later] { return later.askRunning(60000); });
    starting.reset();
    EXPECT_EQ(asked.get(), Ask::Claimed);
    SingleInstance third(home.path());
    EXPECT_FALSE(third.claim());
}

} // namespace
