/*
 * Table-driven checks of the TearOffMotion geometry helpers: the resize-corner hit test, the size
 * a corner drag gives, the rectangle an expansion grows to and what it covers, and the steps of a
 * zoom. Each row has a name that SharedTests::CaseName turns into the test's name and PrintTo
 * prints, so a failure names the row instead of dumping its bytes. The expected numbers in the
 * rows are the worked results of the helpers. The Screens suite checks properties rather than
 * exact rectangles, so it holds for any screen size.
 */
#include <gtest/gtest.h>

#include "shared/tearoffmotion.h"

#include "testcases.h"

namespace M = TearOffMotion;

namespace {

struct CornerCase {
    const char *name;
    QPoint at;
    bool resize;
};

void PrintTo(const CornerCase &row, std::ostream *out) { *out << row.name; }

// A 275 by 214 window: the corner is x 256..274 and y 195..213.
const CornerCase kCorners[] = {
    {"InsideCorner", QPoint(256, 195), true},
    {"LastPixel", QPoint(274, 213), true},
    {"XAtWidthLess20", QPoint(255, 200), false},
    {"YAtHeightLess20", QPoint(260, 194), false},
    {"PastTheRightEdge", QPoint(275, 200), false},
    {"Middle", QPoint(100, 100), false},
};

class Corners : public ::testing::TestWithParam<CornerCase> {};

TEST_P(Corners, HitTest)
{
    // Every row uses the same 275 by 214 window, so each row probes one pixel on either side of
    // the corner's left, top or right edge.
    EXPECT_EQ(M::inResizeCorner(GetParam().at, QSize(275, 214)), GetParam().resize);
}

INSTANTIATE_TEST_SUITE_P(TearOffMotion, Corners, ::testing::ValuesIn(kCorners), SharedTests::CaseName());

// One corner drag: the window size when the button went down, the mouse movement since then, the
// picture's size, and whether proportions are ignored.
struct ResizeCase {
    const char *name;
    QSize atPress;
    QPoint delta;
    QSize picture;
    bool free;
    QSize expected;
};

void PrintTo(const ResizeCase &row, std::ostream *out) { *out << row.name; }

// Kept-proportion rows take the width from the drag and floor it at 60. They derive the picture
// height from the picture's proportions, keeping at least one pixel, and add 32. So 275-75 gives
// 200, and 200*240/320 = 150, plus 32 is 182. A width of 25 floors to 60, giving 45+32 = 77. A
// 2000 by 1 picture gives 0.1, kept as 1, so 33. Free rows add the delta to both sides and floor
// each at 60, and an empty picture is treated as free.
const ResizeCase kResizes[] = {
    {"KeepsProportions", QSize(275, 214), QPoint(-75, 40), QSize(320, 240), false, QSize(200, 182)},
    {"WidthFloorThenProportions", QSize(275, 214), QPoint(-250, 0), QSize(320, 240), false, QSize(60, 77)},
    {"WideHeightHasNoFloor", QSize(275, 214), QPoint(-250, 0), QSize(1000, 100), false, QSize(60, 38)},
    {"ThinPictureKeepsAPixel", QSize(275, 214), QPoint(-75, 0), QSize(2000, 1), false, QSize(200, 33)},
    {"OptionIgnoresProportions", QSize(275, 214), QPoint(25, -14), QSize(320, 240), true, QSize(300, 200)},
    {"OptionFloorsBothSides", QSize(275, 214), QPoint(-500, -500), QSize(320, 240), true, QSize(60, 60)},
    {"NoPictureIsFree", QSize(275, 214), QPoint(10, 20), QSize(), false, QSize(285, 234)},
};

class Resizes : public ::testing::TestWithParam<ResizeCase> {};

TEST_P(Resizes, CornerDrag)
{
    const ResizeCase &c = GetParam();
    EXPECT_EQ(M::resizedSize(c.atPress, c.delta, c.picture, c.free), c.expected);
}

INSTANTIATE_TEST_SUITE_P(TearOffMotion, Resizes, ::testing::ValuesIn(kResizes), SharedTests::CaseName());

// In every row bounds is the union of the window and the target. For HeightOnly that is x 300 to
// 1000 and y 244 to 756.
struct ExpandCase {
    const char *name;
    QRect window;
    QSize picture;
    std::optional<QRect> target;
    QRect bounds;
    bool noArea = false; // no screen known
};

void PrintTo(const ExpandCase &row, std::ostream *out) { *out << row.name; }

// The area passed to expansion in every row except the one with noArea, which passes an empty
// QRect.
const QRect kScreen(0, 0, 1600, 1000);

// The target is 32 taller than the picture, so 640 by 480 becomes 640 by 512, and it is clamped
// inside the area. For the window at (100,100) the centre is (237,207), giving (-83,-49), which is
// clamped to x 0 and to 20 below the area's top. The bottom-right row ends at 1600-640 = 960 and
// 1000-512 = 488. FitsAlready yields nothing because 700 by 600 already holds 640 by 512.
const ExpandCase kExpansions[] = {
    // Centre (637, 507) stays: 640 by 512 around it.
    {"CentredOnFormerCentre", QRect(500, 400, 275, 214), QSize(640, 480), QRect(317, 251, 640, 512),
     QRect(317, 251, 640, 512)},
    {"ClampedLeftAndBelowTheTopMargin", QRect(100, 100, 275, 214), QSize(640, 480), QRect(0, 20, 640, 512),
     QRect(0, 20, 640, 512)},
    {"HeightOnlyKeepsLeftAndWidth", QRect(300, 400, 700, 200), QSize(640, 480), QRect(330, 244, 640, 512),
     QRect(300, 244, 700, 512)},
    {"FitsAlready", QRect(100, 100, 700, 600), QSize(640, 480), std::nullopt, QRect()},
    {"ClampedRightAndBottom", QRect(1400, 900, 200, 100), QSize(640, 480), QRect(960, 488, 640, 512),
     QRect(960, 488, 640, 512)},
    // Larger than the area less its room: the largest size of its proportions that fits,
    // inside the area, so that the mouse can leave it.
    {"LargerThanTheAreaIsFittedInsideIt", QRect(700, 400, 200, 200), QSize(2000, 1200), QRect(27, 20, 1546, 960),
     QRect(27, 20, 1546, 960)},
    {"TallerThanTheAreaFitsItsHeight", QRect(700, 400, 200, 200), QSize(1000, 3000), QRect(645, 20, 309, 960),
     QRect(645, 20, 309, 960)},
    {"NoAreaLeavesItWhole", QRect(700, 400, 200, 200), QSize(2000, 1200), QRect(-200, -116, 2000, 1232),
     QRect(-200, -116, 2000, 1232), true},
};

class Expansions : public ::testing::TestWithParam<ExpandCase> {};

// For the larger-than-area rows, the height is limited to 1000 less 40 of room, which is 960. That
// leaves a 928-high picture: a 5:3 picture gets 928*5/3, truncated to 1546 wide and centred at x
// 27, and a 1:3 picture gets 309 wide.
TEST_P(Expansions, TargetAndBounds)
{
    const ExpandCase &c = GetParam();
    // With no area the target keeps the full 2000 by 1232 centred on the window's centre (800,
    // 500), so it spills past both origins.
    const std::optional<M::Expansion> e =
        M::expansion(c.window, c.picture, c.noArea ? QRect() : kScreen);
    ASSERT_EQ(e.has_value(), c.target.has_value());
    if (!e)
        return;
    EXPECT_EQ(e->target, *c.target);
    EXPECT_EQ(e->bounds, c.bounds);
}

INSTANTIATE_TEST_SUITE_P(TearOffMotion, Expansions, ::testing::ValuesIn(kExpansions), SharedTests::CaseName());

struct ScreenCase {
    const char *name;
    QRect area; // the free area of the screen the window is on
    QRect window;
};

void PrintTo(const ScreenCase &row, std::ostream *out) { *out << row.name; }

// A 4000 by 3000 picture over windows anywhere on screens of every size, a panel taking
// the top of one and another screen to the right of the first.
const ScreenCase kScreens[] = {
    {"At800x600", QRect(0, 0, 800, 600), QRect(260, 190, 275, 214)},
    {"At1280x1024", QRect(0, 0, 1280, 1024), QRect(500, 400, 275, 214)},
    {"InACorner", QRect(0, 0, 1280, 1024), QRect(1100, 900, 275, 214)},
    {"UnderAPanelOnASecondScreen", QRect(1280, 30, 800, 570), QRect(1300, 40, 275, 214)},
};

class Screens : public ::testing::TestWithParam<ScreenCase> {};

TEST_P(Screens, TheExpandedWindowStaysShortOfCoveringTheArea)
{
    const ScreenCase &c = GetParam();
    const std::optional<M::Expansion> e = M::expansion(c.window, QSize(4000, 3000), c.area);
    ASSERT_TRUE(e.has_value());
    EXPECT_TRUE(c.area.contains(e->target)) << e->target.x() << "," << e->target.y();
    EXPECT_TRUE(c.area.contains(e->bounds));
    EXPECT_LE(e->target.width(), c.area.width() - M::kExpansionRoom);
    EXPECT_LE(e->target.height(), c.area.height() - M::kExpansionRoom);
    // The picture keeps its proportions, one side filling the room it has.
    const QSize picture(e->target.width(), e->target.height() - M::kStrips);
    EXPECT_NEAR(double(picture.width()) / picture.height(), 4.0 / 3.0, 0.01);
    // One of the two sides reaches its limit. Which side depends on whether the area, once room
    // and strips are taken away, is wider or narrower than 4:3.
    EXPECT_TRUE(picture.width() == c.area.width() - M::kExpansionRoom
                || picture.height() == c.area.height() - M::kExpansionRoom - M::kStrips);
}

INSTANTIATE_TEST_SUITE_P(TearOffMotion, Screens, ::testing::ValuesIn(kScreens), SharedTests::CaseName());

TEST(TearOffMotion, ZoomEndsOnItsTargetAndAcceleratesAsAsked)
{
    // Halves are truncated: 100+275/2 = 237 and 100+214/2 = 207.
    const QRect from = M::centreDot(QRect(100, 100, 275, 214));
    EXPECT_EQ(from, QRect(237, 207, 1, 1));
    const QRect to(100, 100, 275, 214);
    const auto linear = M::zoomSteps(from, to, 8, M::Acceleration::None);
    const auto faster = M::zoomSteps(from, to, 8, M::Acceleration::SpeedingUp);
    const auto slower = M::zoomSteps(from, to, 8, M::Acceleration::SlowingDown);
    // Whatever the acceleration, the zoom gives exactly the 8 steps asked for, and the eighth
    // lands on the target.
    for (const auto *steps : {&linear, &faster, &slower}) {
        ASSERT_EQ(steps->size(), 8u);
        EXPECT_EQ(steps->back(), to);
    }
    // Speeding up starts with small steps, slowing down with large ones.
    EXPECT_LT(faster.front().width(), linear.front().width());
    EXPECT_GT(slower.front().width(), linear.front().width());
}

} // namespace
