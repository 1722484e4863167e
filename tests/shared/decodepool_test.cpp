#include <atomic>
#include <vector>

#include <gtest/gtest.h>

#include <QThread>
#include <QThreadPool>
#include <QTimer>

#include "fixtures/decodegate.h"
#include "fixtures/scriptedserver.h"
#include "shared/decodepool.h"

namespace {

TEST(DecodePool, ThreadsFollowTheCoresLeavingOneToTheGuiThread)
{
    const struct
    {
        int cores;
        int threads;
    } rows[] = {{1, 2}, {2, 2}, {3, 2}, {4, 3}, {8, 4}, {64, 4}};
    for (const auto &row : rows)
        EXPECT_EQ(DecodePool::threadsFor(row.cores), row.threads) << row.cores << " cores";
}

// A window's decodes never overlap: while one is held, a second waits, and a third takes
// the place of the second, which is never decoded.
TEST(DecodePool, AWindowDecodesOneAtATimeAndItsLatestWaits)
{
    DecodeGate gate(1);
    DecodePool decodes;
    std::atomic<int> running = 0;
    std::atomic<int> mostAtOnce = 0;
    QList<int> given;
    auto runOne = [&](int n) {
        decodes.run(
            [&, n] {
                mostAtOnce = std::max(mostAtOnce.load(), ++running);
                QThread::msleep(20);
                --running;
                return n;
            },
            [&](int result) { given << result; });
    };
    runOne(1);
    ASSERT_TRUE(Fixtures::waitUntil([&] { return gate.held() == 1; }, 30000));
    runOne(2);
    runOne(3);
    EXPECT_TRUE(decodes.isBusy());
    Fixtures::settle(100);
    EXPECT_TRUE(given.isEmpty());
    gate.release();
    ASSERT_TRUE(Fixtures::waitUntil([&] { return given.size() == 2; }, 30000));
    Fixtures::settle(100);
    EXPECT_EQ(given, (QList<int>{1, 3}));
    EXPECT_EQ(mostAtOnce.load(), 1);
    EXPECT_FALSE(decodes.isBusy());
}

// Two windows decode side by side: both are held in the pool at once.
TEST(DecodePool, WindowsDecodeSideBySide)
{
    DecodeGate gate(2);
    DecodePool first;
    DecodePool second;
    int given = 0;
    for (DecodePool *decodes : {&first, &second})
        decodes->run([] { return 0; }, [&](int) { ++given; });
    EXPECT_TRUE(Fixtures::waitUntil([&] { return gate.held() == 2; }, 30000));
    gate.release();
    EXPECT_TRUE(Fixtures::waitUntil([&] { return given == 2; }, 30000));
}

// The GUI thread is free while a decode is held, and a window that went or dropped its
// decode meanwhile is never given the result.
TEST(DecodePool, TheEventLoopGoesOnAndAGoneOrCancelledWindowHearsNothing)
{
    const struct
    {
        const char *name;
        bool cancel;
    } rows[] = {{"gone", false}, {"cancelled", true}};
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        DecodeGate gate(1);
        auto *decodes = new DecodePool;
        bool given = false;
        decodes->run([] { return 1; }, [&](int) { given = true; });
        ASSERT_TRUE(Fixtures::waitUntil([&] { return gate.held() == 1; }, 30000));
        bool fired = false;
        QTimer::singleShot(1, [&] { fired = true; });
        EXPECT_TRUE(Fixtures::waitUntil([&] { return fired; }, 30000));
        if (row.cancel)
            decodes->cancel();
        else
            delete decodes;
        gate.release();
        ASSERT_TRUE(DecodePool::shared()->waitForDone(30000));
        Fixtures::settle(50);
        EXPECT_FALSE(given);
        if (row.cancel)
            delete decodes;
    }
}

} // namespace
