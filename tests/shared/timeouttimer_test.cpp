#include <gtest/gtest.h>

#include <QEventLoop>
#include <QTimer>

#include "fixtures/scriptedserver.h"
#include "shared/realeasyprefs.h"
#include "shared/timeouttimer.h"

namespace {

class TimeOut : public ::testing::Test
{
protected:
    void SetUp() override { REALEasyPrefs::ResetForTests(); }
    void TearDown() override { REALEasyPrefs::ResetForTests(); }
};

constexpr qint32 kNotStored = -1000;

struct PeriodCase {
    const char *name;
    bool storeDoTimeOut;
    bool doTimeOut;
    qint32 row; // kNotStored: not stored
    bool active;
    int interval;
};

void PrintTo(const PeriodCase &row, std::ostream *out) { *out << row.name; }

class TimeOutPeriod : public TimeOut, public ::testing::WithParamInterface<PeriodCase> {};

TEST_P(TimeOutPeriod, FollowsThePreferences)
{
    const PeriodCase &c = GetParam();
    if (c.storeDoTimeOut)
        REALEasyPrefs::SetPrefBoolean(QStringLiteral("DoTimeOut"), c.doTimeOut);
    if (c.row != kNotStored)
        REALEasyPrefs::SetPrefNumber(QStringLiteral("TimeOut"), c.row);
    TimeOutTimer timer(1000);
    timer.Start(); // armed before, so that a start with time-outs off is seen to switch it off
    timer.Start();
    EXPECT_EQ(timer.isActive(), c.active);
    EXPECT_EQ(timer.interval(), c.interval);
    EXPECT_TRUE(timer.isSingleShot());
}

const PeriodCase kPeriodCases[] = {
    {"NothingStored", false, false, kNotStored, true, 30000},
    {"Row0", false, false, 0, true, 10000},
    {"Row2", true, true, 2, true, 60000},
    {"Row3", false, false, 3, true, 120000},
    {"UnknownRowKeepsThePeriod", false, false, 7, true, 1000},
    {"NegativeRowKeepsThePeriod", false, false, -5, true, 1000},
    {"Off", true, false, 2, false, 1000},
};
INSTANTIATE_TEST_SUITE_P(TimeOutTimer, TimeOutPeriod, ::testing::ValuesIn(kPeriodCases),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(TimeOut, UnknownRowKeepsTheLastPeriodSet)
{
    TimeOutTimer timer(1000);
    REALEasyPrefs::SetPrefNumber(QStringLiteral("TimeOut"), 0);
    timer.Start();
    REALEasyPrefs::SetPrefNumber(QStringLiteral("TimeOut"), 7);
    timer.Start();
    EXPECT_EQ(timer.interval(), 10000);
    timer.Stop();
    EXPECT_FALSE(timer.isActive());
    timer.Stop(); // stopping a stopped timer does nothing
    EXPECT_FALSE(timer.isActive());
}

TEST_F(TimeOut, ProgressKeepsItFromFiringAndSilenceTripsIt)
{
    REALEasyPrefs::SetPrefNumber(QStringLiteral("TimeOut"), 0);
    TimeOutTimer timer;
    timer.setPeriods({100, 200, 300, 400});
    // The silence is measured on this clock; the timer itself only wakes the watchdog,
    // a period of real time after each start, to look at it.
    qint64 now = 0;
    int looks = 0;
    timer.setClock([&] {
        ++looks;
        return now;
    });
    int fired = 0;
    QObject::connect(&timer, &QTimer::timeout, [&] { ++fired; });
    const auto aLook = [&] {
        const int before = looks;
        return Fixtures::waitUntil([&] { return looks > before; });
    };
    timer.Start();
    // "Progress" every 30 ms for 150 ms: past the first period, never a silence of one.
    for (int i = 0; i < 5; ++i) {
        now += 30;
        timer.Start();
        ASSERT_TRUE(aLook());
        EXPECT_EQ(fired, 0) << "at " << now;
    }
    now += 99;
    ASSERT_TRUE(aLook());
    EXPECT_EQ(fired, 0);
    EXPECT_TRUE(timer.isActive());
    now += 1;
    ASSERT_TRUE(Fixtures::waitUntil([&] { return fired == 1; }));
    EXPECT_FALSE(timer.isActive()) << "it fires once";
}

} // namespace
