#include <gtest/gtest.h>

#include <ostream>

#include <QScreen>
#include <QWidget>

#include "app/prefwindow.h"
#include "app/screenplacement.h"
#include "shared/realeasyprefs.h"

namespace {

struct PlacementCase
{
    const char *name;
    QRect bounds;
    QSize minimum;
    QRect expected;
};

void PrintTo(const PlacementCase &row, std::ostream *out)
{
    *out << row.name;
}

class PlaceOnScreen : public ::testing::TestWithParam<PlacementCase>
{};

// A main screen of 1280x800 and a second one to its right.
const QList<QRect> kScreens{{0, 0, 1280, 800}, {1280, 0, 1024, 768}};

TEST_P(PlaceOnScreen, BringsLostWindowsBack)
{
    EXPECT_EQ(Utilidades::placeOnScreen(GetParam().bounds, GetParam().minimum, kScreens), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PlaceOnScreen,
    ::testing::Values(
        PlacementCase{"OnScreenStays", {100, 100, 400, 300}, {}, {100, 100, 400, 300}},
        PlacementCase{"HalfOffTheEdgeStays", {1100, 700, 400, 300}, {}, {1100, 700, 400, 300}},
        PlacementCase{"OnTheSecondScreenStays", {1500, 100, 400, 300}, {}, {1500, 100, 400, 300}},
        PlacementCase{"OneSharedPixelCounts", {-399, -299, 400, 300}, {}, {-399, -299, 400, 300}},
        PlacementCase{"OnADetachedScreenIsCentred", {3000, 200, 400, 300}, {}, {440, 250, 400, 300}},
        PlacementCase{"AboveEveryScreenIsCentred", {100, -900, 400, 300}, {}, {440, 250, 400, 300}},
        PlacementCase{"SmallerThanItsMinimumGrows", {100, 100, 20, 10}, {300, 200}, {100, 100, 300, 200}},
        PlacementCase{"TinyAndLostGrowsThenCentres", {5000, 5000, 1, 1}, {400, 300}, {440, 250, 400, 300}}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(PlaceOnScreen, CentresOnTheMainScreenWhereverItLies)
{
    const QList<QRect> screens{{1920, 0, 1280, 800}, {0, 0, 1920, 1080}};
    EXPECT_EQ(Utilidades::placeOnScreen({-5000, 0, 200, 100}, {}, screens), QRect(2460, 350, 200, 100));
}

TEST(PrefWindow, StoredBoundsOffEveryScreenComeBackAndTooSmallOnesGrow)
{
    REALEasyPrefs::ResetForTests();
    QWidget window;
    window.setMinimumSize(300, 200);
    window.resize(400, 300);

    REALEasyPrefs::SetPrefBounds(QStringLiteral("WebCamWin"), QRect(-9000, -9000, 500, 400));
    REALEasyPrefs::GetPrefWindow(QStringLiteral("WebCamWin"), &window);
    EXPECT_EQ(window.size(), QSize(500, 400));
    EXPECT_TRUE(window.screen()->availableGeometry().intersects(window.geometry()));

    REALEasyPrefs::SetPrefBounds(QStringLiteral("WebCamWin"), QRect(10, 20, 50, 40));
    REALEasyPrefs::GetPrefWindow(QStringLiteral("WebCamWin"), &window);
    EXPECT_EQ(window.geometry(), QRect(10, 20, 300, 200));

    window.setGeometry(30, 40, 350, 250);
    REALEasyPrefs::SetPrefWindow(QStringLiteral("WebCamWin"), &window);
    EXPECT_EQ(REALEasyPrefs::GetPrefBounds(QStringLiteral("WebCamWin"), {}), QRect(30, 40, 350, 250));
    REALEasyPrefs::ResetForTests();
}

} // namespace
