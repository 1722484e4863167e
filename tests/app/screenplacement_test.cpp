#include <gtest/gtest.h>

#include <ostream>

#include <QDialog>
#include <QEvent>
#include <QScreen>
#include <QTest>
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

TEST_P(PlaceOnScreen, BringsWindowsWhollyOntoAScreen)
{
    EXPECT_EQ(Utilidades::placeOnScreen(GetParam().bounds, GetParam().minimum, kScreens), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PlaceOnScreen,
    ::testing::Values(
        // Places wholly on one screen stay exactly as they are.
        PlacementCase{"OnScreenStays", {100, 100, 400, 300}, {}, {100, 100, 400, 300}},
        PlacementCase{"OnTheSecondScreenStays", {1500, 100, 400, 300}, {}, {1500, 100, 400, 300}},
        PlacementCase{"FillingTheMainScreenStays", {0, 0, 1280, 800}, {}, {0, 0, 1280, 800}},
        PlacementCase{"TouchingTheCornerStays", {880, 500, 400, 300}, {}, {880, 500, 400, 300}},
        // Partly off: wholly onto the screen that holds most of it.
        PlacementCase{"MostlyOnScreen", {1000, 550, 400, 300}, {}, {880, 500, 400, 300}},
        PlacementCase{"HangingBelowTheBottom", {300, 515, 590, 300}, {}, {300, 500, 590, 300}},
        PlacementCase{"HalfOnScreen", {880, 650, 400, 300}, {}, {880, 500, 400, 300}},
        PlacementCase{"AcrossBothScreensGoesToTheOneHoldingMost", {800, 100, 1200, 500}, {}, {1280, 100, 1024, 500}},
        // Places out of reach come onto the nearest screen by the shortest move.
        PlacementCase{"MostlyOffTheRightEdge", {2200, 100, 400, 300}, {}, {1904, 100, 400, 300}},
        PlacementCase{"FarRight", {5000, 200, 400, 300}, {}, {1904, 200, 400, 300}},
        PlacementCase{"BelowTheShorterScreen", {1600, 900, 400, 300}, {}, {1600, 468, 400, 300}},
        PlacementCase{"Negative", {-3000, -2000, 400, 300}, {}, {0, 0, 400, 300}},
        PlacementCase{"OnAMonitorThatIsGone", {-1500, 300, 400, 300}, {}, {0, 300, 400, 300}},
        PlacementCase{"TopEdgeAboveEveryScreen", {100, -20, 400, 300}, {}, {100, 0, 400, 300}},
        // Too big for the screens: shrunk to the screen that holds most of it.
        PlacementCase{"LargerThanTheScreens", {0, 0, 1902, 1406}, {}, {0, 0, 1280, 800}},
        PlacementCase{"TallerThanTheScreensOnTheSecond", {1400, 0, 600, 1000}, {}, {1400, 0, 600, 768}},
        // The minimum size holds first, and is never shrunk away.
        PlacementCase{"SmallerThanItsMinimumGrows", {100, 100, 20, 10}, {300, 200}, {100, 100, 300, 200}},
        PlacementCase{"TinyAndLostGrowsThenComesBack", {5000, 5000, 1, 1}, {400, 300}, {1904, 468, 400, 300}},
        PlacementCase{"MinimumBiggerThanTheScreen", {-5000, 0, 10, 10}, {1500, 900}, {0, 0, 1500, 900}}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(PlaceOnScreen, TheNearestScreenNotTheMainOne)
{
    // The main screen lies to the right; the window was on a monitor beyond the left one.
    const QList<QRect> screens{{1920, 0, 1280, 800}, {0, 0, 1920, 1080}};
    EXPECT_EQ(Utilidades::placeOnScreen({-5000, 100, 200, 100}, {}, screens), QRect(0, 100, 200, 100));
    EXPECT_EQ(Utilidades::placeOnScreen({9000, 100, 200, 100}, {}, screens), QRect(3000, 100, 200, 100));
}

TEST(PlaceOnScreen, AtTwiceTheScaleTheBrowserComesBackWhole)
{
    // A 1920x1080 desktop at QT_SCALE_FACTOR=2, with a place stored at scale 1.
    const QList<QRect> screens{{0, 0, 960, 540}};
    EXPECT_EQ(Utilidades::placeOnScreen({969, 412, 1902, 1406}, {400, 300}, screens), QRect(0, 0, 960, 540));
}

TEST(PlaceOnScreen, NoScreensLeaveThePlace)
{
    EXPECT_EQ(Utilidades::placeOnScreen({-9000, 5, 200, 100}, {300, 50}, {}), QRect(-9000, 5, 300, 100));
}

// A new window of a kind where others of its kind stand: moved on to a step from the one
// it would cover until its corner is less than a step from nobody's, another way at the
// screen's edges, and never off the screen.
TEST(Cascaded, ANewWindowDoesNotCoverOneOfItsKind)
{
    const QRect area(0, 0, 1280, 1024);
    const QRect at(400, 300, 397, 313);
    const QPoint step(24, 24);
    const QRect nearTheCorner(860, 690, 397, 313);
    // Kept on the screen at its bottom-left and top-right corners.
    const QRect bottomLeft(0, 711, 397, 313);
    const QRect topRight(883, 0, 397, 313);
    // As tall as the screen: only a move along it frees the other's corner.
    const QRect fullHeight(400, 0, 397, 1024);
    const struct
    {
        const char *name;
        QRect bounds;
        QList<QRect> others;
        QRect area;
        QRect expected;
    } rows[] = {
        {"NoneOtherStays", at, {}, area, at},
        {"ElsewhereStays", at, {{100, 100, 397, 313}}, area, at},
        {"AStepAwayStays", at, {at.translated(-step)}, area, at},
        {"AStepAwayOnOneSideStays", at, {at.translated(step.x(), 2)}, area, at},
        {"AnotherOfOtherSizeAtItsCornerStillCounts", at, {{400, 300, 500, 400}}, area, at.translated(step)},
        {"OnAnotherMovesOn", at, {at}, area, at.translated(step)},
        {"OnTwoCascadedMovesPastBoth", at, {at, at.translated(step)}, area, at.translated(step * 2)},
        // Framed a pixel or two apart, as window managers frame two kinds of window.
        {"APixelOrTwoFromAnotherMovesOnFromIt", at, {at.translated(1, 2)}, area, at.translated(QPoint(1, 2) + step)},
        {"APixelOrTwoAboveAnotherMovesOnFromIt", at, {at.translated(-1, -2)}, area,
         at.translated(QPoint(-1, -2) + step)},
        {"AlmostAStepFromAnotherMovesOnFromIt", at, {at.translated(-23, 23)}, area, at.translated(QPoint(-23, 23) + step)},
        {"BesideTwoCascadedAPixelApartMovesPastBoth", at, {at.translated(0, 1), at.translated(step + QPoint(2, 0))},
         area, at.translated(step * 2 + QPoint(2, 0))},
        {"OnAnotherNearTheCornerMovesBack", nearTheCorner, {nearTheCorner}, area, nearTheCorner.translated(-step)},
        {"OnTwoNearTheCornerMovesBackPastBoth", nearTheCorner, {nearTheCorner, nearTheCorner.translated(-step)}, area,
         nearTheCorner.translated(-step * 2)},
        {"APixelFromAnotherAtTheCornerMovesBack", nearTheCorner.translated(1, 1), {nearTheCorner}, area,
         nearTheCorner.translated(-step)},
        {"AtTheBottomLeftCornerMovesUpAndRight", bottomLeft, {bottomLeft}, area,
         bottomLeft.translated(step.x(), -step.y())},
        {"AtTheTopRightCornerMovesDownAndLeft", topRight, {topRight}, area, topRight.translated(-step.x(), step.y())},
        {"NoAreaNoLimit", nearTheCorner, {nearTheCorner}, {}, nearTheCorner.translated(step)},
        {"NoRoomAnyWayStaysInTheArea", at, {at}, at, at},
        {"AsTallAsTheAreaMovesAlongIt", fullHeight, {fullHeight}, area, fullHeight.translated(step.x(), 0)},
    };
    for (const auto &row : rows)
        EXPECT_EQ(Utilidades::cascaded(row.bounds, row.others, step, row.area), row.expected) << row.name;
}

// The X server's pixels in Qt's units: each screen scales from its own top-left
// corner, by its own factor.
TEST(FromScreenPixels, GivesQtsUnitsOfTheScreenHoldingThePoint)
{
    using Utilidades::ScreenScale;
    const QList<ScreenScale> single{{{0, 0, 1280, 1024}, 1}};
    const QList<ScreenScale> twice{{{0, 0, 640, 512}, 2}};
    const QList<ScreenScale> oneAndAHalf{{{0, 0, 853, 683}, 1.5}};
    // A main screen at scale 1 and, right of it, 2560x1440 pixels at scale 2.
    const QList<ScreenScale> mixed{{{0, 0, 1280, 1024}, 1}, {{1280, 0, 1280, 720}, 2}};
    const struct
    {
        const char *name;
        QList<ScreenScale> screens;
        QPoint pixels;
        QPoint expected;
    } rows[] = {
        {"AtScaleOne", single, {300, 200}, {300, 200}},
        {"AtTwice", twice, {600, 400}, {300, 200}},
        {"AtOneAndAHalf", oneAndAHalf, {450, 300}, {300, 200}},
        {"BetweenUnitsRoundsAsQtDoes", oneAndAHalf, {451, 301}, {301, 201}},
        {"OnTheUnscaledMainScreen", mixed, {600, 400}, {600, 400}},
        {"OnTheScaledSecondScreen", mixed, {1280 + 600, 400}, {1280 + 300, 200}},
        {"OnTheSecondScreenGivenFirst", {mixed[1], mixed[0]}, {1280 + 600, 400}, {1280 + 300, 200}},
        {"OffEveryScreenTakesTheFirst", twice, {-100, 50}, {-50, 25}},
        {"NoScreens", {}, {300, 200}, {300, 200}},
    };
    for (const auto &row : rows)
        EXPECT_EQ(Utilidades::fromScreenPixels(row.pixels, row.screens), row.expected) << row.name;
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
    EXPECT_TRUE(window.screen()->availableGeometry().contains(window.geometry()));

    REALEasyPrefs::SetPrefBounds(QStringLiteral("WebCamWin"), QRect(10, 20, 50, 40));
    REALEasyPrefs::GetPrefWindow(QStringLiteral("WebCamWin"), &window);
    EXPECT_EQ(window.geometry(), QRect(10, 20, 300, 200));

    window.setGeometry(30, 40, 350, 250);
    REALEasyPrefs::SetPrefWindow(QStringLiteral("WebCamWin"), &window);
    EXPECT_EQ(REALEasyPrefs::GetPrefBounds(QStringLiteral("WebCamWin"), {}), QRect(30, 40, 350, 250));
    REALEasyPrefs::ResetForTests();
}

// A place brought within reach is stored again as it was while the window stays where
// it was brought, so the next desktop with room for it shows it there again.
TEST(PrefWindow, AnUnmovedWindowKeepsTheStoredPlaceItWasBroughtFrom)
{
    REALEasyPrefs::ResetForTests();
    const QRect away(5000, 200, 400, 300);
    QWidget window;
    REALEasyPrefs::SetPrefBounds(QStringLiteral("SearchWin"), away);
    REALEasyPrefs::GetPrefWindow(QStringLiteral("SearchWin"), &window);
    ASSERT_NE(window.geometry(), away);
    REALEasyPrefs::SetPrefWindow(QStringLiteral("SearchWin"), &window);
    EXPECT_EQ(REALEasyPrefs::GetPrefBounds(QStringLiteral("SearchWin"), {}), away);

    window.move(window.pos() + QPoint(10, 10));
    REALEasyPrefs::SetPrefWindow(QStringLiteral("SearchWin"), &window);
    EXPECT_EQ(REALEasyPrefs::GetPrefBounds(QStringLiteral("SearchWin"), {}), window.geometry());
    REALEasyPrefs::ResetForTests();
}

// A dialog opens at the place it stored, over its window or away from it, even where
// that place is the one it stands at before it shows: it is not centred anew.
TEST(PrefWindow, ADialogOpensAtItsStoredPlace)
{
    REALEasyPrefs::ResetForTests();
    QWidget owner;
    owner.setGeometry(200, 150, 400, 300);
    owner.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&owner));
    const struct
    {
        const char *name;
        QPoint stored;
    } rows[] = {
        {"WhereItStandsBeforeItShows", {0, 0}},
        {"Elsewhere", {30, 40}},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        QDialog dialog(&owner);
        dialog.resize(240, 160);
        const QRect stored(row.stored, dialog.size());
        REALEasyPrefs::SetPrefBounds(QStringLiteral("NewFolderDlog"), stored);
        REALEasyPrefs::GetPrefWindow(QStringLiteral("NewFolderDlog"), &dialog);
        dialog.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
        // As near as the window system lets a frame stand at the screen's corner, far
        // from the middle of the window it belongs to.
        EXPECT_EQ(dialog.size(), stored.size());
        EXPECT_LE((dialog.pos() - stored.topLeft()).manhattanLength(), 8)
            << "it opens at " << dialog.x() << "," << dialog.y();
    }
    REALEasyPrefs::ResetForTests();
}

// A window manager that puts a window elsewhere than it was asked as it opens it.
class PlacesElsewhere final : public QObject
{
public:
    PlacesElsewhere(QWidget *window, QPoint by)
        : m_by(by)
    {
        window->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Show) {
            auto *window = static_cast<QWidget *>(watched);
            window->move(window->pos() + m_by);
        }
        return false;
    }

private:
    QPoint m_by;
};

// Where a window manager put a window as it opened it is its doing, not the user's: the
// stored place stays, opening after opening. A move after that is the user's, and stored.
TEST(PrefWindow, AWindowPlacedElsewhereAsItOpensKeepsItsStoredPlace)
{
    REALEasyPrefs::ResetForTests();
    const QString key = QStringLiteral("NewFolderDlog");
    const QRect stored(200, 150, 400, 300);
    REALEasyPrefs::SetPrefBounds(key, stored);
    for (int opening = 0; opening < 2; ++opening) {
        QWidget window;
        REALEasyPrefs::GetPrefWindow(key, &window);
        const PlacesElsewhere manager(&window, {0, 19});
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        ASSERT_EQ(window.geometry(), stored.translated(0, 19));
        REALEasyPrefs::SetPrefWindow(key, &window);
        EXPECT_EQ(REALEasyPrefs::GetPrefBounds(key, {}), stored) << "opening " << opening;
    }

    QWidget window;
    REALEasyPrefs::GetPrefWindow(key, &window);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    window.move(window.pos() + QPoint(30, 20));
    REALEasyPrefs::SetPrefWindow(key, &window);
    EXPECT_EQ(REALEasyPrefs::GetPrefBounds(key, {}), stored.translated(30, 20));
    REALEasyPrefs::ResetForTests();
}

// A window is placed by its frame, the title bar and borders a window manager draws
// around it, not by its content alone: the content goes where the frame fits.
struct FrameCase
{
    const char *name;
    // The content's place and the frame, against the screen's available area.
    QRect (*content)(const QRect &area);
    QMargins frame;
    QRect (*expected)(const QRect &area);
};

void PrintTo(const FrameCase &row, std::ostream *out)
{
    *out << row.name;
}

class PlaceWindow : public ::testing::TestWithParam<FrameCase>
{};

TEST_P(PlaceWindow, TheFrameFitsTheScreen)
{
    QWidget window;
    window.setMinimumSize(100, 100);
    const QRect area = window.screen()->availableGeometry();
    window.setGeometry(GetParam().content(area));
    Utilidades::placeWindow(&window, GetParam().frame);
    EXPECT_EQ(window.geometry(), GetParam().expected(area));
    EXPECT_TRUE(area.contains(window.geometry().marginsAdded(GetParam().frame)));
}

constexpr QMargins kTitled{4, 24, 4, 4};

INSTANTIATE_TEST_SUITE_P(
    Frames, PlaceWindow,
    ::testing::Values(
        FrameCase{"TheTitleBarAboveTheTop", [](const QRect &a) { return QRect(a.left() + 100, a.top(), 400, 300); },
                  kTitled, [](const QRect &a) { return QRect(a.left() + 100, a.top() + 24, 400, 300); }},
        FrameCase{"TheBorderPastTheRight",
                  [](const QRect &a) { return QRect(a.right() + 1 - 400, a.top() + 100, 400, 300); }, kTitled,
                  [](const QRect &a) { return QRect(a.right() + 1 - 404, a.top() + 100, 400, 300); }},
        FrameCase{"TallerWithItsFrameThanTheScreen",
                  [](const QRect &a) { return QRect(a.left() + 50, a.top(), 400, a.height()); }, kTitled,
                  [](const QRect &a) { return QRect(a.left() + 50, a.top() + 24, 400, a.height() - 28); }},
        FrameCase{"WhollyOnWithItsFrame", [](const QRect &a) { return QRect(a.left() + 10, a.top() + 30, 400, 300); },
                  kTitled, [](const QRect &a) { return QRect(a.left() + 10, a.top() + 30, 400, 300); }},
        FrameCase{"WithoutAFrame", [](const QRect &a) { return QRect(a.left() + 100, a.top(), 400, 300); },
                  QMargins(), [](const QRect &a) { return QRect(a.left() + 100, a.top(), 400, 300); }}),
    [](const auto &info) { return std::string(info.param.name); });

} // namespace
