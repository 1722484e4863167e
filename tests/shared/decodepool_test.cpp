#include <atomic>
#include <memory>
#include <optional>
#include <vector>

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QThread>
#include <QThreadPool>
#include <QTimer>

#include "fixtures/decodegate.h"
#include "fixtures/scriptedserver.h"
#include "shared/decodepool.h"
#include "testcases.h"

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

// A large decode holds its turn in the line of large decodes for as long as it runs,
// also when its window drops it or goes meanwhile, and gives it up as soon as it has
// run: the next in the line is told before the window hears that the decode is done.
struct TurnRow
{
    const char *name;
    enum { Kept, Cancelled, Gone } window;
};

void PrintTo(const TurnRow &row, std::ostream *out) { *out << row.name; }

const TurnRow kTurnRows[] = {
    {"HandedOn", TurnRow::Kept},
    {"CancelledMeanwhile", TurnRow::Cancelled},
    {"GoneMeanwhile", TurnRow::Gone},
};

class TurnOfARunningDecode : public ::testing::TestWithParam<TurnRow>
{
};

TEST_P(TurnOfARunningDecode, IsHeldWhileItRunsAndGivenUpOnceItHasRun)
{
    const TurnRow &row = GetParam();
    PictureBytes::DecodeBudget &budget = PictureBytes::DecodeBudget::process();
    // What earlier tests' decodes held is given back.
    ASSERT_TRUE(Fixtures::waitUntil([&] { return budget.reserved() == 0 && budget.waitingTurns() == 0; }, 30000));
    const qint64 large = budget.limits().smallBytes + 1;
    // Another large decode runs: the window's is turned away and waits in the line.
    std::optional<PictureBytes::DecodeBudget::Reservation> other = budget.reserve(large, true);
    ASSERT_TRUE(other);
    auto decodes = std::make_unique<DecodePool>();
    // Shared with the pool's thread, which may outlive a test that failed.
    const auto runs = std::make_shared<std::atomic<int>>(0);
    bool given = false;
    bool nextToldWhenGiven = false;
    std::atomic<bool> nextTold = false;
    decodes->run(
        [&budget, runs, large] {
            ++*runs;
            return budget.reserve(large).has_value();
        },
        [&](bool) {
            given = true;
            nextToldWhenGiven = nextTold;
        });
    ASSERT_TRUE(Fixtures::waitUntil([&] { return decodes->isWaitingForTurn(); }, 30000));
    ASSERT_EQ(budget.waitingTurns(), 1);

    // The next in the line, told on whichever thread gives the way up; what the window's
    // pool has heard by then is noted from the event loop, in the order it was told.
    std::optional<bool> busyWhenTold;
    std::unique_ptr<PictureBytes::DecodeBudget::Turn> next = budget.takeTurn([&] {
        nextTold = true;
        if (row.window == TurnRow::Cancelled) {
            QMetaObject::invokeMethod(
                QCoreApplication::instance(), [&] { busyWhenTold = decodes->isBusy(); }, Qt::QueuedConnection);
        }
    });

    // The window's decode takes its turn and is held running.
    DecodeGate gate(1);
    other.reset();
    ASSERT_TRUE(Fixtures::waitUntil([&] { return gate.held() == 1; }, 30000));
    EXPECT_FALSE(decodes->isWaitingForTurn());
    if (row.window == TurnRow::Cancelled)
        decodes->cancel();
    if (row.window == TurnRow::Gone)
        decodes.reset();
    QCoreApplication::sendPostedEvents();
    EXPECT_FALSE(nextTold) << "the turn went before its decode had run";
    EXPECT_EQ(budget.waitingTurns(), 2);

    gate.release();
    ASSERT_TRUE(Fixtures::waitUntil([&] { return nextTold.load(); }, 30000));
    EXPECT_EQ(runs->load(), 2);
    switch (row.window) {
    case TurnRow::Kept:
        ASSERT_TRUE(Fixtures::waitUntil([&] { return given; }, 30000));
        EXPECT_TRUE(nextToldWhenGiven);
        break;
    case TurnRow::Cancelled:
        ASSERT_TRUE(Fixtures::waitUntil([&] { return busyWhenTold.has_value(); }, 30000));
        EXPECT_TRUE(*busyWhenTold) << "the turn was given up only after the window heard its decode was done";
        ASSERT_TRUE(Fixtures::waitUntil([&] { return !decodes->isBusy(); }, 30000));
        break;
    case TurnRow::Gone:
        break;
    }
    EXPECT_EQ(budget.waitingTurns(), 1);
    next.reset();
    ASSERT_TRUE(DecodePool::shared()->waitForDone(30000));
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(given, row.window == TurnRow::Kept);
}

INSTANTIATE_TEST_SUITE_P(Windows, TurnOfARunningDecode, ::testing::ValuesIn(kTurnRows), SharedTests::CaseName());

} // namespace
