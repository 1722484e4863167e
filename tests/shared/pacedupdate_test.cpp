#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QStringList>

#include "fixtures/scriptedserver.h"
#include "shared/pacedupdate.h"

namespace {

class PacedUpdateTest : public ::testing::Test
{
protected:
    PacedUpdateTest() { clock.start(); }
    void show(const QString &text) { pace.post([this, text] { shown << text; }); }

    // A long period, so that a busy machine cannot let one pass unseen.
    static constexpr int period = 400;
    PacedUpdate pace{period};
    QStringList shown;
    QElapsedTimer clock;
};

TEST_F(PacedUpdateTest, RunsAtOnceThenOnlyTheLatestOncePerPeriod)
{
    show(QStringLiteral("connected"));
    EXPECT_EQ(shown, QStringList{QStringLiteral("connected")}) << "the first change runs at once";
    show(QStringLiteral("1 K"));
    show(QStringLiteral("2 K"));
    EXPECT_EQ(shown.size(), 1);
    EXPECT_TRUE(pace.holding());
    ASSERT_TRUE(Fixtures::waitUntil([&] { return shown.size() == 2; }));
    EXPECT_GE(clock.elapsed(), period - 5);
    EXPECT_EQ(shown.last(), u"2 K") << "a held change gives way to a later one";
    EXPECT_FALSE(pace.holding());

    // A held change is dropped by reset, and the next runs at once.
    show(QStringLiteral("3 K"));
    EXPECT_TRUE(pace.holding());
    pace.reset();
    show(QStringLiteral("4 K"));
    EXPECT_FALSE(pace.holding());
    // A period after the last change, the next runs at once too.
    Fixtures::settle(period + 50);
    show(QStringLiteral("5 K"));
    EXPECT_EQ(shown, QStringList({QStringLiteral("connected"), QStringLiteral("2 K"), QStringLiteral("4 K"),
                                  QStringLiteral("5 K")}));
}

TEST_F(PacedUpdateTest, AStartedPeriodHoldsWhatFollowsUntilItEnds)
{
    // A look shown by other means starts the period: what follows it waits for its end.
    pace.startPeriod();
    show(QStringLiteral("connected"));
    show(QStringLiteral("1 K"));
    EXPECT_TRUE(shown.isEmpty());
    EXPECT_TRUE(pace.holding());
    ASSERT_TRUE(Fixtures::waitUntil([&] { return !shown.isEmpty(); }));
    EXPECT_GE(clock.elapsed(), period - 5);
    EXPECT_EQ(shown, QStringList{QStringLiteral("1 K")});

    // Starting a period drops what was held.
    show(QStringLiteral("2 K"));
    EXPECT_TRUE(pace.holding());
    pace.startPeriod();
    EXPECT_FALSE(pace.holding());
    Fixtures::settle(period + 50);
    EXPECT_EQ(shown, QStringList{QStringLiteral("1 K")});
}

} // namespace
