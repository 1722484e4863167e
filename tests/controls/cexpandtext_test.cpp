/*
 * Checks the CExpandText control, which shows one line of text and, while the pointer is over it
 * and the application is active, grows to show the whole wrapped text. The fixture puts the
 * control in a 400x300 window and gives it a probe that answers from the `active` flag. It also
 * installs an icon lookup that hands out solid markers, so rendered pictures can be probed by
 * colour. Tests send enter and leave events, then compare heights with oneLineHeight(), the
 * expanded state, colours and painted pixels; a paint counter checks that unchanged content is not
 * painted again.
 */
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include <QCoreApplication>
#include <QEnterEvent>

#include "controls/cexpandtext.h"
#include "controls/controlresources.h"
#include "controls/macfont.h"
#include "controlstesting.h"

using namespace ControlsTesting;

namespace {

// Long enough to wrap into at least four lines in the 200-pixel-wide control, as the first test
// requires.
const QString kLongText = QStringLiteral(
    "A harbour webcam on the north pier, looking south over the boats towards the old "
    "lighthouse; the picture is refreshed every minute from dawn to dusk and shows the "
    "weather coming in from the sea.");

QImage marker(QRgb color)
{
    // A 6x6 solid square; the tests only look for its colour at a known pixel.
    QImage image(6, 6, QImage::Format_ARGB32);
    image.fill(color);
    return image;
}

class InfoText : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Icon 147 becomes a green marker and 153 a blue one; any other id gets a null image,
        // which the control must still draw without failing.
        ControlResources::setColorIconLookup([](int id) {
            if (id == 147)
                return marker(qRgb(0, 200, 0));
            if (id == 153)
                return marker(qRgb(0, 0, 200));
            return QImage();
        });
        window.resize(400, 300);
        text = new CExpandText(&window);
        text->move(10, 10);
        // The height of 5 does not last: once text is set, the tests expect the collapsed height
        // to be exactly one line.
        text->resize(200, 5);
        // The probe reads the fixture's flag at each enter, so a test can clear `active` first and
        // have the enter ignored.
        text->setActiveProbe([this] { return active; });
        text->open();
    }

    // The lookup is process-wide, so it is emptied to keep these markers out of later tests.
    void TearDown() override { ControlResources::setColorIconLookup({}); }

    void enter() { ControlsTesting::enter(text); }
    void leave() { ControlsTesting::leave(text); }

    int line() const { return text->oneLineHeight(); }

    QWidget window;
    CExpandText *text = nullptr;
    bool active = true;
};

TEST_F(InfoText, GrowsToTheWholeWrappedTextAndShrinksBack)
{
    text->SetText(kLongText);
    EXPECT_EQ(text->height(), line());
    enter();
    EXPECT_TRUE(text->expanded());
    // The expanded height is a whole number of lines plus two pixels: with a 13-pixel line and a
    // height of 67, lines is 5, and the next check confirms that 5 * 13 + 2 leaves no remainder.
    const int lines = (text->height() - 2) / line();
    EXPECT_EQ(text->height(), lines * line() + 2);
    EXPECT_GE(lines, 4);

    const QImage shot = render(text);
    EXPECT_EQ(rgbAt(shot, 0, 0), 0u) << "frame";
    EXPECT_EQ(rgbAt(shot, text->width() - 2, text->height() - 2), 0u) << "frame's far corner";
    // Icon 153 two pixels inside the far corner.
    EXPECT_EQ(rgbAt(shot, text->width() - 3, text->height() - 3), qRgb(0, 0, 200) & 0xFFFFFF);
    // Every line carries text, the last one too.
    for (int i = 0; i < lines; ++i) {
        // Counts pixels darker than grey 100 in each line's band, from two pixels in to ten short
        // of the right edge where the icon sits; more than ten means text was drawn on that line,
        // so a last line cut off would fail.
        int dark = 0;
        for (int y = i * line() + 1; y < (i + 1) * line(); ++y)
            for (int x = 2; x < text->width() - 10; ++x)
                dark += qGray(shot.pixel(x, y)) < 100 ? 1 : 0;
        EXPECT_GT(dark, 10) << "line " << i;
    }

    leave();
    EXPECT_FALSE(text->expanded());
    EXPECT_EQ(text->height(), line());
}

TEST_F(InfoText, OneLineTextGrowsByTwoPixelsOnly)
{
    // A single line still gains two pixels on enter, but expanded() stays false and no black frame
    // is drawn; empty text behaves the same.
    text->SetText(QStringLiteral("Short"));
    enter();
    EXPECT_FALSE(text->expanded());
    EXPECT_EQ(text->height(), line() + 2);
    const QImage shot = render(text);
    EXPECT_NE(rgbAt(shot, 0, 0), 0u) << "no frame when collapsed";
    leave();
    EXPECT_EQ(text->height(), line());

    text->SetText(QString());
    enter();
    EXPECT_FALSE(text->expanded());
    EXPECT_EQ(text->height(), line() + 2);
}

TEST_F(InfoText, NothingHappensWhileAnotherApplicationIsActive)
{
    text->SetText(kLongText);
    // The probe now answers false, so the enter event changes nothing and the height stays one
    // line.
    active = false;
    enter();
    EXPECT_FALSE(text->expanded());
    EXPECT_EQ(text->height(), line());
}

TEST_F(InfoText, TextChangeWhileExpandedKeepsTheHeight)
{
    text->SetText(kLongText);
    enter();
    const int h = text->height();
    // Shorter text set while expanded keeps the expanded height instead of refitting it.
    text->SetText(QStringLiteral("Short"));
    EXPECT_EQ(text->height(), h);
    EXPECT_TRUE(text->expanded());
}

TEST_F(InfoText, ErrorsAreRedUntilTheNextText)
{
    // Error text is drawn red; the next plain SetText turns the colour back to black.
    text->SetTextAsError(QStringLiteral("Timed out"));
    EXPECT_EQ(text->tColor(), QColor(255, 0, 0));
    text->SetText(QStringLiteral("Harbour"));
    EXPECT_EQ(text->tColor(), QColor(0, 0, 0));
}

TEST_F(InfoText, MarkerShowsOnlyForTextWiderThanTheLine)
{
    const QString s = QStringLiteral("Lighthouse");
    // Measures the text in the font the control is expected to draw with; the control wraps at 15
    // pixels less than its width, so at w + 15 the text just fits and no green marker shows in the
    // bottom-right pixel.
    QFont font = MacFont::font(QStringLiteral("Geneva"), 10);
    const int w = QFontMetrics(font).horizontalAdvance(s);
    text->SetText(s);
    text->resize(w + 15, text->height()); // exactly the wrap width
    QImage shot = render(text);
    EXPECT_NE(rgbAt(shot, text->width() - 1, text->height() - 1), qRgb(0, 200, 0) & 0xFFFFFF);
    // One pixel narrower, the text no longer fits on the line and the green marker appears in the
    // far corner.
    text->resize(w + 14, text->height());
    shot = render(text);
    EXPECT_EQ(rgbAt(shot, text->width() - 1, text->height() - 1), qRgb(0, 200, 0) & 0xFFFFFF);
}

TEST_F(InfoText, MissingMarkersAndTinyWidthsDrawWithoutFailing)
{
    // With no lookup at all and a 3-pixel width, expanding, collapsing and rendering must still
    // complete.
    ControlResources::setColorIconLookup({});
    text->resize(3, text->height()); // a wrap width below 1
    text->SetText(kLongText);
    enter();
    EXPECT_TRUE(text->expanded());
    render(text);
    leave();
    render(text);
}


// Counts the paints a widget gets.
class PaintCount final : public QObject
{
public:
    explicit PaintCount(QWidget *widget) { widget->installEventFilter(this); }
    bool eventFilter(QObject *, QEvent *event) override
    {
        // Returning false lets every event, paints included, still reach the widget.
        paints += event->type() == QEvent::Paint ? 1 : 0;
        return false;
    }
    int paints = 0;
};

// What is shown already is not painted again; any change of text, colour or slant is.
TEST_F(InfoText, IsPaintedAgainOnlyWhenWhatItShowsChanges)
{
    struct Case {
        const char *what;
        std::function<void(CExpandText *)> change;
        bool painted;
    };
    const std::vector<Case> cases{
        {"the same text", [](CExpandText *t) { t->SetText(QStringLiteral("Harbour")); }, false},
        {"the same slant", [](CExpandText *t) { t->setItalic(false); }, false},
        {"another text", [](CExpandText *t) { t->SetText(QStringLiteral("Pier")); }, true},
        {"the same text as an error", [](CExpandText *t) { t->SetTextAsError(QStringLiteral("Harbour")); }, true},
        {"the same text in italics", [](CExpandText *t) { t->setItalic(true); }, true},
    };
    // The window is shown so that changes produce real paint events.
    text->resize(200, 40);
    window.show();
    for (const Case &c : cases) {
        // Each case starts from upright "Harbour" and processes events first, so the paints caused
        // by this reset are done before the counter exists and only the change itself is counted.
        text->setItalic(false);
        text->SetText(QStringLiteral("Harbour"));
        QCoreApplication::processEvents();
        // A new counter per case starts from zero, and destroying it at the end of the iteration
        // takes it off the widget.
        PaintCount count(text);
        c.change(text);
        QCoreApplication::processEvents();
        EXPECT_EQ(count.paints > 0, c.painted) << c.what;
    }
}

} // namespace
