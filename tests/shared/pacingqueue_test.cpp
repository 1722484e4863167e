#include <gtest/gtest.h>

#include <chrono>
#include <memory>

#include <QElapsedTimer>
#include <QObject>

#include "fixtures/scriptedserver.h"
#include "shared/pacingqueue.h"

using namespace std::chrono_literals;

namespace {

void busyFor(std::chrono::milliseconds length)
{
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < length.count()) {
    }
}

} // namespace

TEST(PacingQueue, ALoneJobRunsAtOnce)
{
    PacingQueue queue({1, 0us, 50ms});
    QObject owner;
    bool ran = false;
    EXPECT_TRUE(queue.run(&owner, [&] { ran = true; }));
    EXPECT_TRUE(ran);
    EXPECT_EQ(queue.waitingCount(), 0);
}

// Many owners at once: every one is served, in the order they came, a few a turn and
// the turns apart.
TEST(PacingQueue, EveryOwnerIsServedInOrderAFewATurn)
{
    PacingQueue queue({2, 0us, 20ms});
    std::vector<std::unique_ptr<QObject>> owners;
    QList<int> order;
    QList<qint64> at;
    QElapsedTimer clock;
    clock.start();
    for (int i = 0; i < 7; ++i) {
        owners.push_back(std::make_unique<QObject>());
        queue.run(owners.back().get(), [&, i] {
            order << i;
            at << clock.elapsed();
        });
    }
    EXPECT_EQ(order, (QList<int>{0, 1}));
    EXPECT_EQ(queue.waitingCount(), 5);
    EXPECT_TRUE(queue.isWaiting(owners[2].get()));
    ASSERT_TRUE(Fixtures::waitUntil([&] { return order.size() == 7; }));
    EXPECT_EQ(order, (QList<int>{0, 1, 2, 3, 4, 5, 6}));
    // Two a turn: the third, fifth and seventh each open a turn of their own, each a
    // spacing after the one before began. Measured from before the first turn, which
    // began after the clock: a job's own moment can come late on a loaded machine, never
    // early, so only lower bounds hold whatever the machine does.
    EXPECT_GE(at[2], 19);
    EXPECT_GE(at[4], 39);
    EXPECT_GE(at[6], 59);
    // Once the queue has drained, a newcomer waits only for the turn under way.
    Fixtures::settle(60);
    bool ran = false;
    EXPECT_TRUE(queue.run(owners[0].get(), [&] { ran = true; }));
    EXPECT_TRUE(ran);
}

// A turn ends when its jobs have used the time it allows; the next turn takes the rest.
TEST(PacingQueue, ATurnEndsOnceItsTimeIsUsed)
{
    // The first job is quick and the second alone outlasts the turn, so what fits does
    // not hang on how long a loaded machine stretches a busy wait.
    PacingQueue queue({0, 20000us, 0ms});
    QObject owner;
    QList<int> ran;
    for (int i = 0; i < 3; ++i)
        queue.run(&owner, [&, i] {
            if (i == 1)
                busyFor(25ms);
            ran << i;
        });
    EXPECT_EQ(ran, (QList<int>{0, 1}));
    ASSERT_TRUE(Fixtures::waitUntil([&] { return ran.size() == 3; }));
    // Nothing runs twice.
    Fixtures::settle(20);
    EXPECT_EQ(ran, (QList<int>{0, 1, 2}));
}

// An owner that goes, or drops its jobs, while they wait: they never run, the others do.
TEST(PacingQueue, JobsOfAGoneOrDroppingOwnerAreDropped)
{
    PacingQueue queue({1, 0us, 5ms});
    QObject first;
    auto closed = std::make_unique<QObject>();
    QObject dropping;
    QObject last;
    QStringList ran;
    queue.run(&first, [&] { ran << QStringLiteral("first"); });
    queue.run(closed.get(), [&] { ran << QStringLiteral("closed"); });
    queue.run(&dropping, [&] { ran << QStringLiteral("dropping"); });
    queue.run(&last, [&] { ran << QStringLiteral("last"); });
    closed.reset();
    queue.drop(&dropping);
    EXPECT_FALSE(queue.isWaiting(&dropping));
    ASSERT_TRUE(Fixtures::waitUntil([&] { return ran.size() == 2; }));
    Fixtures::settle(30);
    EXPECT_EQ(ran, (QStringList{QStringLiteral("first"), QStringLiteral("last")}));
    EXPECT_EQ(queue.waitingCount(), 0);
}

// A job may queue more work, and the queue may be gone with work waiting.
TEST(PacingQueue, AJobMayQueueMoreAndTheQueueMayGoWithWorkWaiting)
{
    QObject owner;
    QList<int> ran;
    {
        PacingQueue queue({1, 0us, 0ms});
        queue.run(&owner, [&] {
            ran << 0;
            queue.run(&owner, [&] { ran << 1; });
        });
        EXPECT_EQ(ran, (QList<int>{0}));
        ASSERT_TRUE(Fixtures::waitUntil([&] { return ran.size() == 2; }));
        // The turn that ran the second job ends at the event loop's next go, which
        // waitUntil may return before.
        Fixtures::settle(20);
        queue.run(&owner, [&] { ran << 2; });
        queue.run(&owner, [&] { ran << 3; });
    }
    Fixtures::settle(20);
    EXPECT_EQ(ran.size(), 3);
}
