/*
 * Tests CColorSelector, a colour swatch that opens a picker on a click or a key and keeps the
 * colour the picker returns. A picker is a callback that receives the colour by reference with a
 * prompt and returns whether the colour was accepted. ColorSelectorTest installs one that counts
 * calls, records the colour and prompt it was shown, and writes answer back only when accept is
 * true. The release table shows that only points at least one pixel in from the left and top, and
 * at least two in from the right and bottom, open the picker. A static default picker serves
 * swatches that have none of their own.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QMouseEvent>
#include <QTest>

#include "controls/ccolorselector.h"
#include "testhelpers.h"

namespace {

void click(QWidget *w, QPoint pos)
{
    // The events go through sendEvent, so they are handled before it returns, with no event loop
    // and no shown window.
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(pos), QPointF(w->mapToGlobal(pos)), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(w, &press);
    // The release carries NoButton as the buttons still held, as a real release does.
    QMouseEvent release(QEvent::MouseButtonRelease, QPointF(pos), QPointF(w->mapToGlobal(pos)), Qt::LeftButton,
                        Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(w, &release);
}

// A swatch 40 x 20 whose picker is scripted: it records its calls and answers as told.
class ColorSelectorTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        swatch.resize(40, 20);
        // The callback captures this, so each call updates the fixture's fields for the test to
        // read.
        swatch.setColorPicker([this](QColor &c, const QString &prompt) {
            ++pickerCalls;
            shownColor = c;
            lastPrompt = prompt;
            // On cancel c is left as it was, and returning false tells the swatch to keep its
            // colour.
            if (accept)
                c = answer;
            return accept;
        });
    }

    CColorSelector swatch;
    int pickerCalls = 0;
    QColor shownColor;
    QString lastPrompt;
    bool accept = true;
    // The colour an accepting picker writes back; tests compare the swatch against it.
    QColor answer = QColor(10, 20, 30);
};

TEST_F(ColorSelectorTest, StartsBlack)
{
    EXPECT_EQ(swatch.GetItsColor(), QColor(0, 0, 0));
}

struct ReleaseCase
{
    friend void PrintTo(const ReleaseCase &c, std::ostream *os) { *os << c.name; }
    const char *name;
    QPoint at;
    bool opensPicker;
};

class ColorSelectorRelease : public ColorSelectorTest, public ::testing::WithParamInterface<ReleaseCase>
{
};

TEST_P(ColorSelectorRelease, OnlyReleasesWellInsideOpenThePicker)
{
    click(&swatch, GetParam().at);
    // For the 40 x 20 swatch, x from 1 to 37 and y from 1 to 17 open the picker: 0, 38 and 39
    // across, and 0 and 18 down, do not.
    EXPECT_EQ(pickerCalls, GetParam().opensPicker ? 1 : 0);
}

INSTANTIATE_TEST_SUITE_P(Table, ColorSelectorRelease,
                         ::testing::Values(ReleaseCase{"Inside", {20, 10}, true},
                                           ReleaseCase{"NearTopLeft", {1, 1}, true},
                                           ReleaseCase{"FirstColumn", {0, 10}, false},
                                           ReleaseCase{"FirstRow", {20, 0}, false},
                                           ReleaseCase{"ThirdColumnFromRight", {37, 10}, true},
                                           ReleaseCase{"SecondColumnFromRight", {38, 10}, false},
                                           ReleaseCase{"LastColumn", {39, 10}, false},
                                           ReleaseCase{"ThirdRowFromBottom", {20, 17}, true},
                                           ReleaseCase{"SecondRowFromBottom", {20, 18}, false}),
                         [](const ::testing::TestParamInfo<ReleaseCase> &info) { return std::string(info.param.name); });

struct KeyCase
{
    friend void PrintTo(const KeyCase &c, std::ostream *os) { *os << c.name; }
    const char *name;
    Qt::Key key;
    Qt::KeyboardModifiers modifiers;
    bool opensPicker;
};

// This does not use ColorSelectorTest because focus and key handling need a real window that is
// shown and active.
class ColorSelectorKey : public ::testing::TestWithParam<KeyCase>
{
};

// The swatch takes the focus in the Tab order, shows it with a focus frame, and Space
// or Return opens the picker as a click does.
TEST_P(ColorSelectorKey, SpaceOrReturnOpensThePicker)
{
    QWidget window;
    // The checkbox is created first, so Tab from it moves focus to the swatch, showing the swatch
    // is in the Tab chain.
    auto *before = new QCheckBox(QStringLiteral("Back Color"), &window);
    auto *swatch = new CColorSelector(&window);
    swatch->setGeometry(120, 0, 40, 20);
    swatch->SetItsColor(QColor(200, 100, 50));
    int pickerCalls = 0;
    swatch->setColorPicker([&pickerCalls](QColor &c, const QString &) {
        ++pickerCalls;
        c = QColor(10, 20, 30);
        return true;
    });
    window.show();
    window.activateWindow();
    // Key and focus events need an active window; ASSERT ends the test if the platform never
    // activates it.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    before->setFocus(Qt::OtherFocusReason);
    // Grabbed before the swatch has focus, as the baseline for the focus frame check.
    const QImage unfocused = swatch->grab().toImage();

    QTest::keyClick(before, Qt::Key_Tab);
    ASSERT_TRUE(swatch->hasFocus());
    // Any difference from the unfocused image counts as a focus frame.
    EXPECT_NE(swatch->grab().toImage(), unfocused) << "no focus frame";

    QTest::keyClick(swatch, GetParam().key, GetParam().modifiers);
    EXPECT_EQ(pickerCalls, GetParam().opensPicker ? 1 : 0);
    // A key that does not open the picker must also leave the colour set before.
    EXPECT_EQ(swatch->GetItsColor(), GetParam().opensPicker ? QColor(10, 20, 30) : QColor(200, 100, 50));
}

INSTANTIATE_TEST_SUITE_P(Table, ColorSelectorKey,
                         ::testing::Values(KeyCase{"Space", Qt::Key_Space, Qt::NoModifier, true},
                                           KeyCase{"Return", Qt::Key_Return, Qt::NoModifier, true},
                                           KeyCase{"Enter", Qt::Key_Enter, Qt::KeypadModifier, true},
                                           KeyCase{"Letter", Qt::Key_A, Qt::NoModifier, false},
                                           KeyCase{"ControlReturn", Qt::Key_Return, Qt::ControlModifier, false}),
                         [](const ::testing::TestParamInfo<KeyCase> &info) { return std::string(info.param.name); });

TEST_F(ColorSelectorTest, AcceptedColourIsShownAndKept)
{
    swatch.SetItsColor(QColor(200, 100, 50));
    click(&swatch, {20, 10});
    // The picker is called with the swatch's current colour as its starting value.
    EXPECT_EQ(shownColor, QColor(200, 100, 50)) << "the picker starts at the shown colour";
    EXPECT_EQ(lastPrompt, QStringLiteral("Background color for torn off cams."));
    EXPECT_EQ(swatch.GetItsColor(), answer);
    // The swatch repaints at once: its centre shows the accepted colour.
    EXPECT_EQ(swatch.grab().toImage().pixelColor(20, 10), answer);
}

TEST_F(ColorSelectorTest, CancelLeavesTheColour)
{
    swatch.SetItsColor(QColor(200, 100, 50));
    accept = false;
    click(&swatch, {20, 10});
    EXPECT_EQ(pickerCalls, 1);
    EXPECT_EQ(swatch.GetItsColor(), QColor(200, 100, 50));
}

TEST_F(ColorSelectorTest, DefaultPickerServesSwatchesWithoutTheirOwn)
{
    // other has no picker of its own, so its click falls to the static default.
    CColorSelector other;
    other.resize(40, 20);
    int calls = 0;
    CColorSelector::setDefaultColorPicker([&](QColor &, const QString &) {
        ++calls;
        return false;
    });
    click(&other, {20, 10});
    // The default is cleared right after the click, since the lambda captures a local that dies
    // with this test.
    CColorSelector::setDefaultColorPicker({});
    EXPECT_EQ(calls, 1);
}

TEST_F(ColorSelectorTest, WhiteSwatchHasABlackFrame)
{
    swatch.SetItsColor(QColor(255, 255, 255));
    const QImage image = swatch.grab().toImage();
    saveSnapshot(QStringLiteral("colorselector_white"), image);
    // A white swatch is drawn with a black ring on its outermost pixels; the checks below show the
    // pixels just inside are white.
    for (const QPoint p : {QPoint(0, 0), QPoint(39, 0), QPoint(0, 19), QPoint(39, 19), QPoint(20, 0), QPoint(39, 10)})
        EXPECT_EQ(image.pixelColor(p), QColor(0, 0, 0)) << p.x() << "," << p.y();
    for (const QPoint p : {QPoint(1, 1), QPoint(38, 18), QPoint(20, 10)})
        EXPECT_EQ(image.pixelColor(p), QColor(255, 255, 255)) << p.x() << "," << p.y();
}

} // namespace
