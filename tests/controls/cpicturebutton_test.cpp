/*
 * Checks CPictureButton by sending it synthetic mouse, enter and leave events, grabbing it to an
 * image and comparing chosen pixels with a palette of distinct colours. Each test connects to the
 * Open signal to hand the button its picture, caption and alignments, then calls open() before any
 * event or render. The expected positions assume the picture is placed after Open's handlers have
 * run. Table-driven suites cover picture placement, the bevel look in each pointer state, release
 * handling through the MouseUp callback and sticky mode, and caption alignment, and snapshots are
 * saved beside the assertions.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QEnterEvent>
#include <QFontMetrics>
#include <QImage>
#include <QMouseEvent>

#include "controls/cpicturebutton.h"
#include "testhelpers.h"

namespace {

// Every palette role gets its own colour so a pixel check tells which role painted it; kTinge goes
// into the Mid role.
const QColor kBack(230, 230, 230);
const QColor kText(0, 0, 0);
const QColor kLight(255, 255, 255);
const QColor kDark(90, 90, 90);
const QColor kTinge(170, 170, 170);
const QColor kBlue(0, 0, 200);

// Builds a one-colour RGB32 picture; with whiteCorner the top-left pixel is pure white, which the
// button is expected to leave unpainted when ImageTransparent is set, so the background shows
// there.
QImage solidPicture(int w, int h, const QColor &color, bool whiteCorner = false)
{
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(color);
    if (whiteCorner)
        image.setPixel(0, 0, qRgb(255, 255, 255));
    return image;
}

void sendMouse(QWidget *w, QEvent::Type type, QPoint pos, Qt::MouseButtons buttons)
{
    // A move reports NoButton as its own button while buttons still says the left one is held,
    // which is how Qt describes a drag.
    const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
    QMouseEvent event(type, QPointF(pos), QPointF(w->mapToGlobal(pos)), button, buttons, Qt::NoModifier);
    QApplication::sendEvent(w, &event);
}
void press(QWidget *w, QPoint pos) { sendMouse(w, QEvent::MouseButtonPress, pos, Qt::LeftButton); }
void drag(QWidget *w, QPoint pos) { sendMouse(w, QEvent::MouseMove, pos, Qt::LeftButton); }
// After a release nothing is held any more, so buttons is NoButton.
void release(QWidget *w, QPoint pos) { sendMouse(w, QEvent::MouseButtonRelease, pos, Qt::NoButton); }
void enter(QWidget *w)
{
    // The entry point (5, 5) lies inside any button size these tests use.
    QEnterEvent event(QPointF(5, 5), QPointF(5, 5), QPointF(w->mapToGlobal(QPoint(5, 5))));
    QApplication::sendEvent(w, &event);
}
void leave(QWidget *w)
{
    QEvent event(QEvent::Leave);
    QApplication::sendEvent(w, &event);
}

// A button 40 x 30 with a 16 x 16 blue picture, in a palette of known colours.
class PictureButtonTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        QPalette palette;
        palette.setColor(QPalette::Window, kBack);
        palette.setColor(QPalette::WindowText, kText);
        palette.setColor(QPalette::Light, kLight);
        palette.setColor(QPalette::Dark, kDark);
        palette.setColor(QPalette::Mid, kTinge);
        button.setPalette(palette);
        button.resize(40, 30);
        // The picture is given only inside Open, so open() already sees it when it places the
        // picture.
        QObject::connect(&button, &CPictureButton::Open, [this] {
            button.Image = solidPicture(16, 16, kBlue, true);
            button.ImageTransparent = true;
        });
    }

    // grab() paints the widget off screen at its current size, so no window has to be shown.
    QImage render() { return button.grab().toImage(); }
    QColor at(const QImage &image, int x, int y) { return image.pixelColor(x, y); }

    CPictureButton button;
};

TEST_F(PictureButtonTest, OpenSetsDefaultsAndCentresThePicture)
{
    button.open();
    EXPECT_EQ(button.TextFont, QStringLiteral("Geneva"));
    EXPECT_EQ(button.TextSize, 9);
    EXPECT_EQ(button.BackColor, kBack);
    EXPECT_EQ(button.TxtColor, kText);
    // Centred with integer division: (40 - 16) / 2 = 12 and (30 - 16) / 2 = 7.
    EXPECT_EQ(button.PictX, 12);
    EXPECT_EQ(button.PictY, 7);
}

struct PlacementCase
{
    friend void PrintTo(const PlacementCase &c, std::ostream *os) { *os << c.name; }
    const char *name;
    // Widget width and height, then picture width and height.
    int w, h, iw, ih;
    bool caption;
    int imageAlignment;
    int pictX;
    int pictY; // with a caption: the value before the caption's height is taken off
};

class PictureButtonPlacement : public ::testing::TestWithParam<PlacementCase>
{
};

TEST_P(PictureButtonPlacement, PicturePlacedAtOpen)
{
    const PlacementCase &c = GetParam();
    CPictureButton button;
    button.resize(c.w, c.h);
    // Seeded with odd values so a case that does not place the picture keeps them, as
    // OtherAlignmentLeavesPlace expects -5 and -6.
    button.PictX = -5;
    button.PictY = -6;
    QObject::connect(&button, &CPictureButton::Open, [&] {
        button.Image = solidPicture(c.iw, c.ih, kBlue);
        button.ImageAlignment = c.imageAlignment;
        if (c.caption)
            button.Text = QStringLiteral("Faster");
    });
    button.open();
    saveSnapshot(QStringLiteral("picturebutton_place_") + QString::fromLatin1(c.name), button.grab().toImage());
    EXPECT_EQ(button.PictX, c.pictX);
    // With a caption the picture's top is (H / 2 - (IH + TH) / 2) + 2, TH the widget's default text height.
    const int th = QFontMetrics(button.font()).height();
    // The caption height depends on the font, so it is measured here; if th were 16,
    // PictureAndCaption would give 50 / 2 - (16 + 16) / 2 + 2 = 11.
    EXPECT_EQ(button.PictY, c.caption && c.imageAlignment == 0 ? (c.h / 2 - (c.ih + th) / 2) + 2 : c.pictY);
}

// OddSizesTruncate rounds down: (41 - 15) / 2 = 13 and (31 - 15) / 2 = 8. AtLeftEdge puts the
// picture at x 2 and centres it vertically, (24 - 12) / 2 = 6.
INSTANTIATE_TEST_SUITE_P(
    Table, PictureButtonPlacement,
    ::testing::Values(PlacementCase{"PictureOnlyCentred", 40, 30, 16, 16, false, 0, 12, 7},
                      PlacementCase{"OddSizesTruncate", 41, 31, 15, 15, false, 0, 13, 8},
                      PlacementCase{"PictureAndCaption", 60, 50, 16, 16, true, 0, 22, 0},
                      PlacementCase{"AtLeftEdge", 80, 24, 16, 12, true, 1, 2, 6},
                      PlacementCase{"OtherAlignmentLeavesPlace", 40, 30, 16, 16, false, 4, -5, -6}),
    [](const ::testing::TestParamInfo<PlacementCase> &info) { return std::string(info.param.name); });

TEST_F(PictureButtonTest, NormalLookIsFlatWithWhiteLeftOut)
{
    button.open();
    const QImage image = render();
    saveSnapshot(QStringLiteral("picturebutton_normal"), image);
    EXPECT_EQ(at(image, 0, 0), kBack) << "no bevel at rest";
    EXPECT_EQ(at(image, 39, 29), kBack);
    // The picture covers columns 12 to 27 and rows 7 to 22, so (12, 7) is its white corner and
    // (28, 23) lies just past it.
    EXPECT_EQ(at(image, 12, 7), kBack) << "the picture's white pixel is left out";
    EXPECT_EQ(at(image, 13, 7), kBlue);
    EXPECT_EQ(at(image, 27, 22), kBlue);
    EXPECT_EQ(at(image, 28, 23), kBack);
}

struct LookCase
{
    friend void PrintTo(const LookCase &c, std::ostream *os) { *os << c.name; }
    const char *name;
    std::function<void(QWidget *)> events;
    // left and right are taken halfway down the outer columns and show which way the bevel faces.
    QColor left, right, topRightCorner, bottomLeftCorner;
    QColor atPicture;     // at (PictX, PictY) + (2, 2): the picture, at rest or moved
    QColor pastPicture;   // at (PictX + IW, PictY + IH): the picture only when moved down and right
};

class PictureButtonLook : public PictureButtonTest, public ::testing::WithParamInterface<LookCase>
{
};

TEST_P(PictureButtonLook, BevelsAndPictureShowTheLook)
{
    const LookCase &c = GetParam();
    button.open();
    // The events run after open(), so the picture is already placed.
    c.events(&button);
    const QImage image = render();
    saveSnapshot(QStringLiteral("picturebutton_") + QString::fromLatin1(c.name), image);
    EXPECT_EQ(at(image, 0, 15), c.left);
    EXPECT_EQ(at(image, 39, 15), c.right);
    EXPECT_EQ(at(image, 39, 0), c.topRightCorner);
    EXPECT_EQ(at(image, 0, 29), c.bottomLeftCorner);
    // (14, 9) is inside the picture both at rest and moved; (28, 23) is blue only when the picture
    // has shifted one pixel right and down.
    EXPECT_EQ(at(image, 14, 9), c.atPicture);
    EXPECT_EQ(at(image, 28, 23), c.pastPicture);
}

// Only the held pointer inside the button sinks the bevel (dark left, light right) and moves the
// picture. Dragging out restores the raised hover look, dragging back in sinks it again, and
// leaving goes flat. The two sampled corners stay dark whichever way the bevel faces.
INSTANTIATE_TEST_SUITE_P(
    Table, PictureButtonLook,
    ::testing::Values(
        LookCase{"Hover", [](QWidget *w) { enter(w); }, kLight, kDark, kDark, kDark, kBlue, kBack},
        LookCase{"Pressed", [](QWidget *w) { enter(w); press(w, {10, 10}); }, kDark, kLight, kDark, kDark, kBlue, kBlue},
        LookCase{"DraggedOut", [](QWidget *w) { press(w, {10, 10}); drag(w, {50, 10}); }, kLight, kDark, kDark, kDark,
                 kBlue, kBack},
        LookCase{"DraggedBackIn",
                 [](QWidget *w) {
                     press(w, {10, 10});
                     drag(w, {50, 10});
                     drag(w, {10, 10});
                 },
                 kDark, kLight, kDark, kDark, kBlue, kBlue},
        LookCase{"ReleasedInside", [](QWidget *w) { press(w, {10, 10}); release(w, {10, 10}); }, kLight, kDark, kDark,
                 kDark, kBlue, kBack},
        LookCase{"Left", [](QWidget *w) { enter(w); leave(w); }, kBack, kBack, kBack, kBack, kBlue, kBack}),
    [](const ::testing::TestParamInfo<LookCase> &info) { return std::string(info.param.name); });

TEST_F(PictureButtonTest, PressedPictureMovesDownAndRight)
{
    button.open();
    press(&button, {10, 10});
    const QImage image = render();
    // The picture moves one pixel right and down, so its white corner is now at (13, 8).
    EXPECT_EQ(at(image, 13, 7), kBack) << "the rest position is cleared";
    EXPECT_EQ(at(image, 13, 8), kBack) << "the moved picture's white pixel is left out";
    EXPECT_EQ(at(image, 14, 8), kBlue);
}

struct ReleaseCase
{
    friend void PrintTo(const ReleaseCase &c, std::ostream *os) { *os << c.name; }
    const char *name;
    bool sticky;
    // What the MouseUp callback returns.
    bool answer;
    QPoint releaseAt;
    // Press-and-release pairs to send, followed by the expected MouseUp count and final Down
    // state.
    int clicks;
    int mouseUps;
    bool down;
};

class PictureButtonRelease : public PictureButtonTest, public ::testing::WithParamInterface<ReleaseCase>
{
};

TEST_P(PictureButtonRelease, ReleaseInsideRaisesMouseUp)
{
    const ReleaseCase &c = GetParam();
    button.open();
    button.Sticky = c.sticky;
    int mouseUps = 0;
    button.MouseUp = [&](int, int) {
        ++mouseUps;
        return c.answer;
    };
    for (int i = 0; i < c.clicks; ++i) {
        press(&button, {10, 10});
        release(&button, c.releaseAt);
    }
    EXPECT_EQ(mouseUps, c.mouseUps);
    EXPECT_EQ(button.Down, c.down);
}

// The inside test leaves out column 0 and row 0 but includes column 39 of the 40-pixel width, so a
// release at x 0, y 0 or x 40 raises no MouseUp. Without Sticky, one click answered true leaves
// Down set. With Sticky, each true answer flips Down, so three clicks end down and two end up,
// while false answers never change it.
INSTANTIATE_TEST_SUITE_P(
    Table, PictureButtonRelease,
    ::testing::Values(ReleaseCase{"Inside", false, false, {20, 15}, 1, 1, false},
                      ReleaseCase{"FirstColumnIsOutside", false, true, {0, 15}, 1, 0, false},
                      ReleaseCase{"FirstRowIsOutside", false, true, {20, 0}, 1, 0, false},
                      ReleaseCase{"LastColumnInside", false, true, {39, 15}, 1, 1, true},
                      ReleaseCase{"RightEdgeOutside", false, true, {40, 15}, 1, 0, false},
                      ReleaseCase{"AnswerFalseNeverToggles", true, false, {20, 15}, 3, 3, false},
                      ReleaseCase{"StickyTogglesEachClick", true, true, {20, 15}, 3, 3, true},
                      ReleaseCase{"StickyTwiceIsUp", true, true, {20, 15}, 2, 2, false}),
    [](const ::testing::TestParamInfo<ReleaseCase> &info) { return std::string(info.param.name); });

TEST_F(PictureButtonTest, StuckDownShowsTingeAndSunkenBevel)
{
    button.open();
    button.Sticky = true;
    // Forces the stuck state directly, with no mouse events.
    button.StickedDown(true);
    const QImage image = render();
    saveSnapshot(QStringLiteral("picturebutton_stuck"), image);
    // A stuck button fills its inside with the Mid colour instead of the background.
    EXPECT_EQ(at(image, 5, 5), kTinge);
    EXPECT_EQ(at(image, 0, 15), kDark);
    EXPECT_EQ(at(image, 39, 15), kLight);
    EXPECT_EQ(at(image, 14, 8), kBlue);
    button.StickedDown(false);
    // Releasing the stuck state brings the background back.
    EXPECT_EQ(at(render(), 5, 5), kBack);
}

TEST_F(PictureButtonTest, DisabledLookIsFadedAndIgnoresThePointer)
{
    QObject::connect(&button, &CPictureButton::Open, [this] {
        button.Text = QStringLiteral("HHH");
        button.TextAlignment = 1;
    });
    button.resize(120, 60);
    button.open();
    // open() resets TextSize to 9, so the larger size is set afterwards, which gives the grey-ink
    // count below plenty of caption pixels.
    button.TextSize = 24;
    button.Disable();
    const QImage before = render();
    saveSnapshot(QStringLiteral("picturebutton_disabled"), before);
    // Blue moved halfway towards white: 255 / 2 is about 127 and (200 + 255) / 2 is about 227,
    // with one unit allowed for rounding.
    const QColor faded(127, 127, 227);
    const QColor picturePixel = at(before, button.PictX + 5, button.PictY + 5);
    EXPECT_LE(std::abs(picturePixel.red() - faded.red()), 1);
    EXPECT_LE(std::abs(picturePixel.blue() - faded.blue()), 1);
    EXPECT_EQ(at(before, button.PictX, button.PictY), kBack) << "white stays left out";
    EXPECT_GT(countPixels(before, [](const QColor &c) { return c == QColor(100, 100, 100); }), 10) << "the caption is drawn in grey 100";
    int entered = 0;
    QObject::connect(&button, &CPictureButton::MouseEnter, [&] { ++entered; });
    enter(&button);
    // While disabled, entering neither repaints the button nor emits MouseEnter.
    EXPECT_EQ(render(), before);
    EXPECT_EQ(entered, 0);
    button.Enable();
    EXPECT_EQ(at(render(), button.PictX + 5, button.PictY + 5), kBlue);
}

struct CaptionCase
{
    friend void PrintTo(const CaptionCase &c, std::ostream *os) { *os << c.name; }
    const char *name;
    int textAlignment;
    int imageAlignment;
    bool withPicture;
    int firstColumnMin, firstColumnMax; // where the caption's ink starts
};

class PictureButtonCaption : public ::testing::TestWithParam<CaptionCase>
{
};

TEST_P(PictureButtonCaption, CaptionIsPlacedByItsAlignment)
{
    const CaptionCase &c = GetParam();
    CPictureButton button;
    QPalette palette;
    palette.setColor(QPalette::Window, Qt::white);
    palette.setColor(QPalette::WindowText, Qt::black);
    button.setPalette(palette);
    button.resize(200, 40);
    QObject::connect(&button, &CPictureButton::Open, [&] {
        button.Text = QStringLiteral("HHH");
        button.TextAlignment = c.textAlignment;
        button.ImageAlignment = c.imageAlignment;
        if (c.withPicture)
            button.Image = solidPicture(20, 20, Qt::white);
    });
    button.open();
    const QImage image = button.grab().toImage();
    int first = -1;
    int lowest = -1;
    // Columns are scanned left to right, so first is the leftmost column holding ink and lowest is
    // the deepest dark row.
    for (int x = 0; x < image.width(); ++x)
        for (int y = 0; y < image.height(); ++y)
            if (qGray(image.pixel(x, y)) < 128) {
                if (first < 0)
                    first = x;
                lowest = std::max(lowest, y);
            }
    if (c.firstColumnMin < 0) {
        EXPECT_EQ(first, -1) << "no caption is drawn";
        return;
    }
    EXPECT_GE(first, c.firstColumnMin);
    EXPECT_LE(first, c.firstColumnMax);
    if (c.imageAlignment == 0) {
        // In a 40-pixel-high button that is row 40 - 4 - 1 = 35.
        EXPECT_EQ(lowest, 40 - 4 - 1) << "the baseline lies 4 pixels above the bottom";
    }
}

// Left ink starts just inside the edge, LeftBesidePicture starts past the 20-pixel picture, Right
// and Centred get wider ranges because glyph widths vary, and alignment 3 draws no caption at all.
INSTANTIATE_TEST_SUITE_P(Table, PictureButtonCaption,
                         ::testing::Values(CaptionCase{"Left", 1, 0, false, 3, 5},
                                           CaptionCase{"LeftBesidePicture", 1, 1, true, 25, 27},
                                           CaptionCase{"Right", 2, 0, false, 150, 196},
                                           CaptionCase{"Centred", 0, 0, false, 60, 100},
                                           CaptionCase{"NoneForOtherAlignment", 3, 0, false, -1, -1}),
                         [](const ::testing::TestParamInfo<CaptionCase> &info) { return std::string(info.param.name); });

} // namespace
