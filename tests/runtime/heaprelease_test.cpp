#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <vector>

#include <QSemaphore>
#include <QThread>
#include <QTimer>

#include "fixtures/scriptedserver.h"
#include "runtime/heaprelease.h"

using Runtime::HeapRelease;

namespace {

// What a run of connections opening (+) and closing (-) gives back, and when.
struct Step
{
    qint64 atMs;
    int delta; // +1 a connection opened, -1 one closed
    int count = 1;
    qint64 freeMb = -1; // what the heap has free from this step on; -1 as it was
};

int releasesOf(const std::vector<Step> &steps)
{
    qint64 now = 0;
    int open = 0;
    qint64 free = 0;
    int releases = 0;
    HeapRelease release([&] { return now; }, [&] { ++releases; }, [&] { return free; });
    for (const Step &step : steps) {
        now = step.atMs;
        if (step.freeMb >= 0)
            free = step.freeMb * 1024 * 1024;
        for (int i = 0; i < step.count; ++i) {
            open += step.delta;
            step.delta > 0 ? release.opened(open) : release.closed(open);
        }
    }
    return releases;
}

} // namespace

TEST(HeapRelease, GivesBackOnceABurstIsOverNoMoreOftenThanItsIntervalAndOnlyWhenMoreIsFree)
{
    const int burst = HeapRelease::kBurst;
    const qint64 interval = HeapRelease::kMinIntervalMs;
    const qint64 grown = HeapRelease::kMinGrowthBytes / (1024 * 1024);
    static_assert(HeapRelease::kMinGrowthBytes % (1024 * 1024) == 0);
    const struct
    {
        const char *name;
        std::vector<Step> steps;
        int releases;
    } cases[] = {
        {"a few at a time never", {{0, +1, burst - 1}, {10, -1, burst - 1}, {20, +1, burst - 1}, {30, -1, burst - 1}}, 0},
        {"a burst, once over", {{0, +1, burst}, {10, -1, burst}}, 1},
        {"a burst still going", {{0, +1, 40}, {10, -1, 29}}, 0},
        {"over at a quarter open", {{0, +1, 40}, {10, -1, 30}}, 1},
        {"a second burst within the interval", {{0, +1, 40}, {10, -1, 40}, {20, +1, 40}, {30, -1, 40}}, 1},
        {"a second burst after it that left more free",
         {{0, +1, 40, 10}, {10, -1, 40}, {interval + 10, +1, 40, 10 + grown}, {interval + 20, -1, 40}},
         2},
        {"a second burst after it that left as much free",
         {{0, +1, 40, 10}, {10, -1, 40}, {interval + 10, +1, 40, 10 + grown - 1}, {interval + 20, -1, 40}},
         1},
        {"bursts whose memory is taken again look no more often than the interval",
         {{0, +1, 40, 10}, {10, -1, 40}, {interval + 10, +1, 40}, {interval + 20, -1, 40},
          {interval + 30, +1, 40, 10 + grown}, {interval + 40, -1, 40}, {2 * interval + 20, +1, 40},
          {2 * interval + 30, -1, 40}},
         2},
        {"a lull after a release is no burst", {{0, +1, 40}, {10, -1, 40}, {interval + 10, +1, 3}, {interval + 20, -1, 3}},
         1},
    };
    for (const auto &c : cases)
        EXPECT_EQ(releasesOf(c.steps), c.releases) << c.name;
}

// Giving back walks the whole heap: it runs on a thread of its own while the event loop
// goes on.
TEST(HeapRelease, GivesBackOnAThreadOfItsOwnWhileTheEventLoopRuns)
{
    // Shared with the release, which may still be leaving when the test ends.
    struct State
    {
        QSemaphore held;
        std::atomic<bool> started = false;
        std::atomic<bool> done = false;
        std::atomic<bool> onGuiThread = true;
    };
    const auto state = std::make_shared<State>();
    const QThread *gui = QThread::currentThread();
    HeapRelease::releaseLater([state, gui] {
        state->onGuiThread = QThread::currentThread() == gui;
        state->started = true;
        state->held.acquire();
        state->done = true;
    });
    ASSERT_TRUE(Fixtures::waitUntil([&] { return state->started.load(); }, 30000));
    // The release is held; a timer of the event loop still fires.
    bool fired = false;
    QTimer::singleShot(1, [&] { fired = true; });
    const bool answered = Fixtures::waitUntil([&] { return fired; }, 30000);
    state->held.release();
    EXPECT_TRUE(answered);
    EXPECT_FALSE(state->onGuiThread.load());
    EXPECT_TRUE(Fixtures::waitUntil([&] { return state->done.load(); }, 30000));
}
