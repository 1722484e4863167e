/*
 * Tests window snapping: CollectWinPositions stores the edges of other windows, and of the browser
 * window when incBrowser is on, in CollectedEdges; CorrectWinPos then moves a dragged rectangle so
 * a near edge lines up with a stored one. A drag reads only the edges from the last collection, so
 * each test collects first. The AutoSnap, SnapSpacing, incBrowser and incInvisible prefs steer
 * both steps.
 */
#include <gtest/gtest.h>

#include "shared/realeasyprefs.h"
#include "shared/winsnap.h"

namespace P = REALEasyPrefs;
using Utilidades::SnapWindow;

#include "testcases.h"

namespace {

// Each test starts from the defaults, with the browser left out unless it asks.
class Snapping : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Deleting the keys brings each pref back to its default.
        for (const char *key : {"AutoSnap", "SnapSpacing", "incBrowser", "incInvisible"})
            P::DeletePref(QLatin1String(key));
        P::SetPrefBoolean(QStringLiteral("incBrowser"), false);
        // The collected edges outlive a test, so they are cleared here too.
        Utilidades::CollectedEdges() = {};
    }
    // Resetting again on the way out keeps one test's prefs from reaching the next.
    void TearDown() override { SetUp(); }

    static QPoint drag(const QRect &w) { return Utilidades::CorrectWinPos(w); }
};

const SnapWindow kB{QRect(100, 100, 200, 150), true};   // right 300, bottom 250

struct SnapCase {
    const char *name;
    QRect dragged;
    QPoint expected;
};

void PrintTo(const SnapCase &row, std::ostream *out) { *out << row.name; }

// With the default reach, an edge within 6 pixels attracts and the window stops 3 pixels past it.
// Top 255 is 5 below B's bottom 250 and lands at 253, while 257 is 7 away and stays. Left 294 is 6
// from B's right 300 and lands at 303. The last row shows that the windows need not overlap on the
// other axis.
const SnapCase kCases[] = {
    {"TopToBottomEdgeInReach", QRect(900, 255, 50, 50), QPoint(900, 253)},
    {"TopJustOutOfReach", QRect(900, 257, 50, 50), QPoint(900, 257)},
    {"BottomToTopEdge", QRect(900, 15, 50, 80), QPoint(900, 17)},
    {"LeftToRightEdgeAtFullReach", QRect(294, 900, 50, 50), QPoint(303, 900)},
    {"RightToLeftEdgeNegativeLeft", QRect(-18, 900, 120, 50), QPoint(-23, 900)},
    {"IntoACorner", QRect(302, 253, 50, 50), QPoint(303, 253)},
    {"NoOverlapStillSnaps", QRect(5000, 255, 50, 50), QPoint(5000, 253)},
};

// Inherits Snapping so the parameterized cases get the same pref reset.
class SnapCases : public Snapping, public ::testing::WithParamInterface<SnapCase> {};

TEST_P(SnapCases, AgainstOneOtherWindow)
{
    // No browser window, only B.
    Utilidades::CollectWinPositions(std::nullopt, {kB});
    EXPECT_EQ(drag(GetParam().dragged), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Utilidades, SnapCases, ::testing::ValuesIn(kCases),
                         SharedTests::CaseName());

TEST_F(Snapping, TopEdgeWinsOverANearerBottomEdge)
{
    // w's top 255 is 5 from B's bottom 250; its bottom 355 is 1 from C's top 356.
    Utilidades::CollectWinPositions(std::nullopt, {kB, {QRect(1000, 356, 10, 10), true}});
    // Tops are tried before bottoms, so the top snaps even though the bottom is nearer.
    EXPECT_EQ(drag(QRect(900, 255, 50, 100)), QPoint(900, 253));
}

TEST_F(Snapping, FirstCollectedEdgeWinsOverANearerLaterOne)
{
    // C's bottom 254 is only 1 from the top 255, yet B's 250, collected first, still wins.
    Utilidades::CollectWinPositions(std::nullopt, {kB, {QRect(2000, 200, 10, 54), true}});
    EXPECT_EQ(drag(QRect(900, 255, 50, 50)), QPoint(900, 253));
}

TEST_F(Snapping, BrowserEdgesLieSixPixelsOutside)
{
    P::SetPrefBoolean(QStringLiteral("incBrowser"), true);
    Utilidades::CollectWinPositions(SnapWindow{QRect(20, 50, 600, 400), true}, {});
    const auto &e = Utilidades::CollectedEdges();
    // The browser's edges are pushed 6 pixels outward: top 50-6=44, right 20+600+6=626.
    EXPECT_EQ(e.tops, std::vector<int>{44});
    EXPECT_EQ(e.lefts, std::vector<int>{14});
    EXPECT_EQ(e.bots, std::vector<int>{456});
    EXPECT_EQ(e.rights, std::vector<int>{626});
    // Left 630 is 4 from 626 and lands at 629, 3 past it.
    EXPECT_EQ(drag(QRect(630, 2000, 50, 50)), QPoint(629, 2000));

    P::SetPrefBoolean(QStringLiteral("incBrowser"), false);
    Utilidades::CollectWinPositions(SnapWindow{QRect(20, 50, 600, 400), true}, {});
    EXPECT_TRUE(Utilidades::CollectedEdges().rights.empty());
}

TEST_F(Snapping, HiddenWindowsAttractOnlyWhenInvisibleOnesAreIncluded)
{
    P::SetPrefBoolean(QStringLiteral("incBrowser"), true);
    const SnapWindow hiddenBrowser{QRect(20, 50, 600, 400), false};
    const SnapWindow hiddenB{kB.bounds, false};
    Utilidades::CollectWinPositions(hiddenBrowser, {hiddenB});
    // Hidden windows, the browser included, add no edges by default.
    EXPECT_EQ(drag(QRect(900, 255, 50, 50)), QPoint(900, 255));
    EXPECT_EQ(drag(QRect(630, 2000, 50, 50)), QPoint(630, 2000));

    P::SetPrefBoolean(QStringLiteral("incInvisible"), true);
    Utilidades::CollectWinPositions(hiddenBrowser, {hiddenB});
    EXPECT_EQ(drag(QRect(900, 255, 50, 50)), QPoint(900, 253));
    EXPECT_EQ(drag(QRect(630, 2000, 50, 50)), QPoint(629, 2000));
}

TEST_F(Snapping, AutoSnapOffMovesNothingAndKeepsTheEdges)
{
    Utilidades::CollectWinPositions(std::nullopt, {kB});
    P::SetPrefBoolean(QStringLiteral("AutoSnap"), false);
    // With AutoSnap off, collecting leaves the earlier edges as they were.
    Utilidades::CollectWinPositions(std::nullopt, {});
    EXPECT_EQ(Utilidades::CollectedEdges().bots, std::vector<int>{250});
    EXPECT_EQ(drag(QRect(900, 255, 50, 50)), QPoint(900, 255));
}

TEST_F(Snapping, WiderSpacingWidensTheReach)
{
    P::SetPrefNumber(QStringLiteral("SnapSpacing"), 20);
    Utilidades::CollectWinPositions(std::nullopt, {kB});
    // The reach is twice the spacing: 290 is 40 below 250 and lands at 270, while 291 is 41 away
    // and stays.
    EXPECT_EQ(drag(QRect(900, 290, 50, 50)), QPoint(900, 270));
    EXPECT_EQ(drag(QRect(900, 291, 50, 50)), QPoint(900, 291));
}

} // namespace
