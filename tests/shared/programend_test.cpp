#include <atomic>

#include <gtest/gtest.h>

#include <QPointer>
#include <QThreadPool>

#include "decodebudget.h"
#include "fixtures/scriptedserver.h"
#include "runtime/applicationpool.h"
#include "shared/programend.h"

namespace {

using PictureBytes::DecodeBudget;

// The program ends in the one safe order: a decode on an application pool that waits for
// room in the budget gives up once the budget is closed, the pools end with it, and only
// then does the application go, when nothing of the pools' work runs or can start.
TEST(ProgramEnd, EndsTheDecodesAndThePoolsBeforeTheApplication)
{
    DecodeBudget budget(100, 600'000, {});
    std::optional<DecodeBudget::Reservation> held = budget.reserve(80);
    ASSERT_TRUE(held);
    QPointer<QThreadPool> made;
    QThreadPool *pool = Runtime::applicationPool(made, QStringLiteral("ProgramEndTest"), 1);
    ASSERT_TRUE(pool);
    std::atomic<bool> started = false;
    std::atomic<bool> ended = false;
    pool->start([&] {
        started = true;
        (void)budget.reserve(50);
        ended = true;
    });
    ASSERT_TRUE(Fixtures::waitUntil([&] { return started.load(); }, 30000));

    bool endedFirst = false;
    bool poolsEnded = false;
    // Long enough that a pool ended before the budget is closed is seen waiting.
    const bool allEnded = ProgramEnd::end(budget, [&] {
        endedFirst = ended;
        QPointer<QThreadPool> another;
        poolsEnded = Runtime::applicationPool(another, QStringLiteral("ProgramEndLate"), 1) == nullptr;
    }, 5000);
    Runtime::reopenApplicationPools();
    EXPECT_TRUE(allEnded);
    EXPECT_TRUE(endedFirst);
    EXPECT_TRUE(poolsEnded);
    EXPECT_TRUE(budget.isClosed());
}

} // namespace
