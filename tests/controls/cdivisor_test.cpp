/*
 * Tests CDivisor, a vertical bar dragged sideways to resize the controls on either side of it. The
 * Splitter fixture lays out a 1200 x 600 window with two main panes, one extra control on the left
 * and two on the right, one of those with edge locks. The bar's Open handler, run by open(), sets
 * the bounds 250 to 800 and registers every control. Each PosChanged appends the bar's x to
 * positions, so tests can count and check the reports. Tests cover deferred and live resizing,
 * clamping, SetLeftPos with SetEndPositions, the zero-width floor, the defaults open() sets and
 * the centred grip.
 */
#include <gtest/gtest.h>

#include "controls/cdivisor.h"
#include "controls/controlresources.h"
#include "controls/edgelocks.h"
#include "controlstesting.h"

using namespace ControlsTesting;

namespace {

class Splitter : public ::testing::Test
{
protected:
    void SetUp() override
    {
        window.resize(1200, 600);
        left = new QWidget(&window);
        left->setGeometry(0, 0, 300, 500);
        leftExtra = new QWidget(&window);
        leftExtra->setGeometry(0, 510, 290, 20);
        right = new QWidget(&window);
        right->setGeometry(308, 0, 692, 500);
        sliding = new QWidget(&window);
        sliding->setGeometry(320, 510, 50, 20);
        stretching = new QWidget(&window);
        stretching->setGeometry(380, 510, 600, 20);
        // The deferred test shows stretching keeps its right edge when the bar moves, while
        // sliding, with no locks, moves whole.
        EdgeLocks::set(stretching, {true, true, true, false});

        bar = new CDivisor(&window);
        bar->setGeometry(300, 0, 8, 500);
        // Records the bar's left edge at each report, so tests see how many reports there were and
        // where.
        QObject::connect(bar, &CDivisor::PosChanged, [this] { positions.append(bar->x()); });
        // Bounds and controls are set inside the Open handler because open() resets the bar's
        // settings first, as RightEdgeAndOpeningDefaults shows; anything set before open() is
        // lost.
        QObject::connect(bar, &CDivisor::Open, [this] {
            bar->SetMinPos(250);
            bar->SetMaxPos(800);
            bar->SetLeftRightControls(left, right);
            bar->AppendLeftControl(leftExtra);
            bar->AppendRightControl(sliding);
            bar->AppendRightControl(stretching);
        });
        bar->open();
    }

    // A press at x 4 of the bar, drags to the given window positions of the bar's
    // left edge, and the release.
    void dragTo(std::initializer_list<int> lefts)
    {
        press(bar, {4, 10});
        for (int l : lefts)
            drag(bar, {l - bar->x() + 4, 10});
        release(bar, {4, 10});
    }

    QWidget window;
    QWidget *left = nullptr;
    QWidget *leftExtra = nullptr;
    QWidget *right = nullptr;
    QWidget *sliding = nullptr;
    QWidget *stretching = nullptr;
    CDivisor *bar = nullptr;
    QList<int> positions;
};

TEST_F(Splitter, DeferredDragMovesControlsOnceAtRelease)
{
    press(bar, {4, 10});
    EXPECT_EQ(bar->cursor().shape(), Qt::ClosedHandCursor);
    drag(bar, {54, 10}); // +50
    EXPECT_EQ(bar->x(), 350);
    EXPECT_EQ(left->width(), 300) << "deferred: the controls wait for the release";
    // The bar is now at 350, so local -6 is 10 px to the left: 340.
    drag(bar, {-6, 10}); // -10 from the new place
    EXPECT_EQ(bar->x(), 340);
    release(bar, {4, 10});
    EXPECT_EQ(bar->cursor().shape(), Qt::OpenHandCursor);
    EXPECT_EQ(positions, (QList<int>{340}));
    // The total shift of +40 is applied once at release: left 300 becomes 340 and leftExtra 290
    // becomes 330, while right starts at 348 and narrows from 692 to 652.
    EXPECT_EQ(left->width(), 340);
    EXPECT_EQ(leftExtra->width(), 330);
    EXPECT_EQ(right->geometry(), QRect(348, 0, 652, 500));
    EXPECT_EQ(sliding->geometry(), QRect(360, 510, 50, 20)) << "without a right lock it slides";
    // sliding moves from 320 to 360 at the same width, and stretching moves from 380 to 420 and
    // narrows from 600 to 560, so its right edge stays at 980.
    EXPECT_EQ(stretching->geometry(), QRect(420, 510, 560, 20)) << "with a right lock its right edge stays";
}

TEST_F(Splitter, LiveDragFollowsEveryStepAndNotTheRelease)
{
    bar->SetLiveResize(true);
    dragTo({320, 360, 330});
    // In live mode each drag step reports, and the release adds no report of its own.
    EXPECT_EQ(positions, (QList<int>{320, 360, 330}));
    EXPECT_EQ(left->width(), 330);
    EXPECT_EQ(right->geometry(), QRect(338, 0, 662, 500));
    EXPECT_EQ(stretching->geometry(), QRect(410, 510, 570, 20));
}

TEST_F(Splitter, PressAndReleaseWithoutMovingStillReportsOnce)
{
    dragTo({});
    // A press and release with no move still reports once, at the unchanged 300.
    EXPECT_EQ(positions, (QList<int>{300}));
    EXPECT_EQ(left->width(), 300);
}

struct BoundsCase
{
    const char *name;
    int minPos;
    int maxPos;
    int dragTo;
    int expected;
};

void PrintTo(const BoundsCase &row, std::ostream *out) { *out << row.name; }

class SplitterBounds : public Splitter, public ::testing::WithParamInterface<BoundsCase>
{};

TEST_P(SplitterBounds, DragsStayWithinTheBounds)
{
    const BoundsCase &c = GetParam();
    bar->SetMinPos(c.minPos);
    bar->SetMaxPos(c.maxPos);
    dragTo({c.dragTo});
    // The upper bound is checked first and the lower only if not above it. With min 250 and max
    // 200, 100 gives 250, while 220 and 300 give 200.
    EXPECT_EQ(bar->x(), c.expected);
    // SetLeftPos keeps the same bounds.
    bar->move(300, 0);
    bar->SetLeftPos(c.dragTo);
    EXPECT_EQ(bar->x(), c.expected);
}

INSTANTIATE_TEST_SUITE_P(CDivisor, SplitterBounds,
                         ::testing::Values(BoundsCase{"pastMax", 250, 800, 950, 800},
                                           BoundsCase{"belowMin", 250, 800, 100, 250},
                                           BoundsCase{"inside", 250, 800, 600, 600},
                                           BoundsCase{"crossedLow", 250, 200, 100, 250},
                                           BoundsCase{"crossedMiddle", 250, 200, 220, 200},
                                           BoundsCase{"crossedHigh", 250, 200, 300, 200},
                                           BoundsCase{"storedFarOutside", 250, 800, 100000, 800},
                                           BoundsCase{"storedNegative", 250, 800, -5000, 250}),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(Splitter, SetLeftPosMovesOnlyTheBarUntilSetEndPositions)
{
    bar->SaveInitPositions();
    bar->SetLeftPos(100);
    // 100 is clamped to the lower bound 250; only the bar moves, the controls keep their widths.
    EXPECT_EQ(bar->x(), 250);
    EXPECT_EQ(left->width(), 300);
    bar->SetEndPositions();
    // The -50 from the saved bar position is applied to the controls now: left 300 becomes 250.
    EXPECT_EQ(left->width(), 250);
    // Without a new SaveInitPositions the same move is applied again.
    bar->SetEndPositions();
    EXPECT_EQ(left->width(), 200);
    // Two reports in all for one SetLeftPos and two SetEndPositions.
    EXPECT_EQ(positions.size(), 2);
}

TEST_F(Splitter, NoControlGetsANegativeWidth)
{
    // Raising the bound lets 1500 through unclamped, a shift of +1200 that exceeds right's 692 and
    // stretching's 600.
    bar->SetMaxPos(5000);
    bar->SaveInitPositions();
    bar->SetLeftPos(1500); // 1200 to the right: past every right-hand control's width
    bar->SetEndPositions();
    EXPECT_EQ(right->width(), 0);
    EXPECT_EQ(stretching->width(), 0);
    EXPECT_GE(left->width(), 0);
}

TEST_F(Splitter, RightEdgeAndOpeningDefaults)
{
    // The right edge is x plus width: 300 + 8.
    EXPECT_EQ(bar->GetDivRightPos(), 308);
    CDivisor fresh;
    fresh.SetMinPos(5);
    fresh.SetLiveResize(true);
    // open() resets the bounds to 0 and 1000 and live resizing to off, whatever was set before.
    fresh.open();
    EXPECT_EQ(fresh.minPos(), 0);
    EXPECT_EQ(fresh.maxPos(), 1000);
    EXPECT_FALSE(fresh.LiveResize());
    EXPECT_TRUE(fresh.divPicture().isNull()) << "no grip picture in the resources: nothing to draw";
    fresh.resize(8, 100);
    // With a null grip picture, grab() still runs the paint path, with nothing to draw.
    fresh.grab();
}

TEST(CDivisorGrip, GripIsCentredWithItsMask)
{
    // Only id 6011 gets an image; its left half is the picture and its right half the mask, so the
    // bar ends up with a 4 x 6 grip.
    ControlResources::setPictureLookup([](int id) {
        if (id != 6011)
            return QImage();
        // 4 x 6 image in red, its mask: black (opaque) but for a white top row.
        QImage pict(8, 6, QImage::Format_RGB32);
        // The black fill makes the mask opaque everywhere except where it is set white below.
        pict.fill(Qt::black);
        for (int y = 0; y < 6; ++y)
            for (int x = 0; x < 4; ++x)
                pict.setPixel(x, y, qRgb(220, 0, 0));
        // A white top row in the mask leaves the picture's top row transparent, so the window
        // shows through there.
        for (int x = 4; x < 8; ++x)
            pict.setPixel(x, 0, qRgb(255, 255, 255));
        return pict;
    });
    QWidget window;
    window.setAutoFillBackground(true);
    QPalette palette;
    palette.setColor(QPalette::Window, QColor(0, 0, 200));
    window.setPalette(palette);
    auto *bar = new CDivisor(&window);
    bar->open();
    bar->setGeometry(0, 0, 9, 21);
    // Cleared right after open(); the size check below shows the bar had already taken its
    // picture.
    ControlResources::setPictureLookup({});
    ASSERT_EQ(bar->divPicture().size(), QSize(4, 6));
    const QImage shot = render(&window);
    // x = trunc(4.5 - 2) = 2, y = trunc(10.5 - 3) = 7.
    EXPECT_EQ(rgbAt(shot, 2, 8), 0xDC0000u);
    // Red fills x 2 to 5 and y 8 to 12, the grip's last column and row included; row 7 is masked
    // out.
    EXPECT_EQ(rgbAt(shot, 5, 12), 0xDC0000u);
    EXPECT_EQ(rgbAt(shot, 2, 7), 0x0000C8u) << "the masked-out top row";
    EXPECT_EQ(rgbAt(shot, 1, 8), 0x0000C8u);
    // Columns 1 and 6 lie just outside the 4-wide grip and show the window's blue of 200.
    EXPECT_EQ(rgbAt(shot, 6, 8), 0x0000C8u);
}

} // namespace
