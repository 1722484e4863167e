/*
 * Tests two background controls, GradientCanvas and CPattern, by rendering each inside a
 * plain-coloured window and checking pixels. BackgroundTest owns the window, fills it with kGround
 * and grabs it as an image, so any pixel still equal to kGround was not painted by the control.
 * GradientPixel samples one pixel per table row across directions and sizes, and checks it against
 * a grey that blends from 200 to 255. PatternTest installs a provider that answers only id 701 and
 * removes it again in TearDown. The pattern id is normally chosen by a handler on CPattern's Open
 * signal, which open() emits only after setting patternID to 0.
 */
#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

#include "controls/cpattern.h"
#include "controls/gradientcanvas.h"
#include "testhelpers.h"

namespace {

// Red 10 differs from green 120, so no gradient grey can match this colour, and the blue of 10
// differs from every pattern pixel's 200; a pixel equal to it was left unpainted.
const QColor kGround(10, 120, 10);

// A window of a plain colour that holds the control under test.
class BackgroundTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        window.resize(400, 120);
        QPalette palette;
        palette.setColor(QPalette::Window, kGround);
        window.setPalette(palette);
        // Filling from the palette makes kGround the colour of every pixel the control leaves
        // alone.
        window.setAutoFillBackground(true);
    }
    // grab() renders the widget and its children off-screen, so the window never has to be shown.
    QImage render() { return window.grab().toImage(); }

    QWidget window;
};

struct GradientCase
{
    friend void PrintTo(const GradientCase &c, std::ostream *os) { *os << c.name; }
    const char *name;
    // 1 blends across the width and 2 down the height; the table shows 0 and 3 paint nothing.
    int direction;
    QSize size;
    QPoint at;
    int component; // -1: the ground shows
};

class GradientPixel : public BackgroundTest, public ::testing::WithParamInterface<GradientCase>
{
};

TEST_P(GradientPixel, BlendsFromGreyToWhite)
{
    const GradientCase &c = GetParam();
    GradientCanvas canvas(&window);
    canvas.setGeometry(QRect(QPoint(0, 0), c.size));
    canvas.GradientDirection = c.direction;
    const QImage image = render();
    // A negative component stands for "expect the ground"; otherwise the pixel must be the grey
    // with all three channels at that value.
    const QColor expected = c.component < 0 ? kGround : QColor(c.component, c.component, c.component);
    EXPECT_EQ(image.pixelColor(c.at), expected);
}

// The grey is 200 + 55 * i / n truncated, for column or row i of n. At width 352: column 0 gives
// 200, column 176 gives 227.5, so 227, column 351 gives 254.8, so 254, and 255 is never reached.
// Column 100 gives 215 on every row, top and bottom alike.
INSTANTIATE_TEST_SUITE_P(Table, GradientPixel,
                         ::testing::Values(GradientCase{"LeftEdge", 1, {352, 27}, {0, 13}, 200},
                                           GradientCase{"Middle", 1, {352, 27}, {176, 13}, 227},
                                           GradientCase{"LastColumn", 1, {352, 27}, {351, 13}, 254},
                                           GradientCase{"TopRowCovered", 1, {352, 27}, {100, 0}, 215},
                                           GradientCase{"BottomRowCovered", 1, {352, 27}, {100, 26}, 215},
                                           GradientCase{"TallAreaCoveredToTheBottom", 1, {10, 110}, {5, 109}, 227},
                                           GradientCase{"TopEdge", 2, {352, 100}, {10, 0}, 200},
                                           GradientCase{"VerticalMiddle", 2, {352, 100}, {10, 50}, 227},
                                           GradientCase{"LastRow", 2, {352, 100}, {351, 99}, 254},
                                           GradientCase{"DirectionZeroPaintsNothing", 0, {352, 27}, {10, 10}, -1},
                                           GradientCase{"DirectionThreePaintsNothing", 3, {352, 27}, {10, 10}, -1},
                                           GradientCase{"ZeroWidthPaintsNothing", 1, {0, 27}, {0, 10}, -1}),
                         [](const ::testing::TestParamInfo<GradientCase> &info) { return std::string(info.param.name); });

TEST_F(BackgroundTest, GradientOpensWithItsDefaults)
{
    GradientCanvas canvas(&window);
    EXPECT_EQ(canvas.GradientDirection, 1);
    EXPECT_EQ(canvas.startColor, QColor(255, 255, 255));
    EXPECT_EQ(canvas.endColor, QColor(200, 200, 200));
    canvas.setGeometry(0, 0, 352, 27);
    // The default strip is only handed to saveSnapshot; nothing is asserted about it.
    saveSnapshot(QStringLiteral("gradient"), render().copy(0, 0, 352, 27));
}

TEST_F(BackgroundTest, GradientBlendsOwnColours)
{
    GradientCanvas canvas(&window);
    canvas.endColor = QColor(255, 0, 100);
    canvas.startColor = QColor(0, 255, 100);
    // lineColor(i, n) runs from endColor at 0 to startColor at n, truncating: at 25 of 100, red is
    // 255 - 63.75, so 191, and green is 63.75, so 63.
    EXPECT_EQ(canvas.lineColor(0, 100), QColor(255, 0, 100));
    EXPECT_EQ(canvas.lineColor(25, 100), QColor(191, 63, 100));
    EXPECT_EQ(canvas.lineColor(100, 100), QColor(0, 255, 100));
}

// An 8 x 8 pattern whose every pixel tells its place: red = column * 20, green = row * 20.
QPixmap testPattern()
{
    // RGB32 makes every pixel opaque, so a grab can match the exact QColor built from the same
    // numbers.
    QImage image(8, 8, QImage::Format_RGB32);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x)
            image.setPixel(x, y, qRgb(x * 20, y * 20, 200));
    return QPixmap::fromImage(image);
}

class PatternTest : public BackgroundTest
{
protected:
    void SetUp() override
    {
        BackgroundTest::SetUp();
        // Every id but 701 gets a null pixmap, which PatternNothing shows paints nothing.
        CPattern::setPatternProvider([](int id) { return id == 701 ? testPattern() : QPixmap(); });
    }
    // The provider is static on CPattern, so it is cleared here to keep it from reaching later
    // tests.
    void TearDown() override { CPattern::setPatternProvider({}); }
};

TEST_F(PatternTest, FillsItsRectangleTiledFromTheWindowCorner)
{
    CPattern pattern(&window);
    // The id is set inside the Open handler because open() zeroes patternID before emitting Open;
    // setting it before open() would be lost.
    QObject::connect(&pattern, &CPattern::Open, [&] { pattern.patternID = 701; });
    pattern.setGeometry(10, 20, 100, 30);
    pattern.open();
    const QImage image = render();
    saveSnapshot(QStringLiteral("pattern"), image);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const bool inside = x >= 10 && x < 110 && y >= 20 && y < 50;
            // Tiling is anchored at the window's corner, not the control's: pixel (10, 20) takes
            // pattern cell (2, 4), so (40, 80, 200), not the pattern's first pixel.
            const QColor expected = inside ? QColor((x % 8) * 20, (y % 8) * 20, 200) : kGround;
            // ASSERT stops at the first wrong pixel, so a broken render gives one message instead
            // of thousands.
            ASSERT_EQ(image.pixelColor(x, y), expected) << x << "," << y;
        }
}

struct NothingCase
{
    friend void PrintTo(const NothingCase &c, std::ostream *os) { *os << c.name; }
    const char *name;
    int patternID;
};

class PatternNothing : public PatternTest, public ::testing::WithParamInterface<NothingCase>
{
};

TEST_P(PatternNothing, ShowsWhatLiesBehind)
{
    CPattern pattern(&window);
    pattern.setGeometry(10, 20, 100, 30);
    pattern.open();
    // Here the id is set directly after open() rather than from the Open handler.
    pattern.patternID = GetParam().patternID;
    const QImage image = render();
    EXPECT_EQ(countPixels(image, [](const QColor &c) { return c != kGround; }), 0);
}

INSTANTIATE_TEST_SUITE_P(Table, PatternNothing,
                         ::testing::Values(NothingCase{"PatternZero", 0}, NothingCase{"UnknownPattern", 702}),
                         [](const ::testing::TestParamInfo<NothingCase> &info) { return std::string(info.param.name); });

TEST_F(PatternTest, OpenClearsThePatternBeforeTheWindowChoosesIt)
{
    CPattern pattern(&window);
    pattern.patternID = 5;
    // Starting at -1 makes a handler that never ran fail the check as well.
    int seen = -1;
    QObject::connect(&pattern, &CPattern::Open, [&] { seen = pattern.patternID; });
    pattern.open();
    EXPECT_EQ(seen, 0);
}

} // namespace
