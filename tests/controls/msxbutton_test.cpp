/*
 * Drives MSXButton through a fixture that swaps its outside dependencies for test versions:
 * synthetic sliced background pictures, a manual tick clock, a mouse-held probe and a popup
 * function that picks a menu item by path. Tests set the button up inside the handler of its Open
 * signal, then send presses, drags, releases and enter and leave events. They check the Action
 * signals raised, the state() value and pixels of composeLook. Parameterised suites cover the
 * caption's x and where the icon is placed. TearDown clears the process-wide picture lookup and
 * popup hooks so that one test's stubs do not reach the next.
 */
#include <gtest/gtest.h>

#include <functional>

#include <QAction>
#include <QPointer>
#include <QEnterEvent>
#include <QMenu>

#include "controls/hcmenu.h"
#include "controls/macfont.h"
#include "controls/tickclock.h"
#include <QTest>

#include "controls/appearancemodule.h"
#include "controls/controlresources.h"
#include "controls/msxbutton.h"
#include "controlstesting.h"
#include "fixtures/paintedarea.h"
#include "fixtures/scriptedserver.h"

using namespace ControlsTesting;

namespace {

// Background pictures in the slice layout: columns 0-3 left cap, 4 unused, 5-6
// middle, 7-9 the rest of the right cap (which starts at column 6).
enum Slice { LeftCap = 0, Unused = 1, Middle = 2, RightCap = 3 };

// The red channel encodes the slice (40, 90, 140, 190), the green the id's last digit and the blue
// stays 90, so a sampled pixel tells which picture and slice it came from; sliceColor(6001,
// Middle) is qRgb(140, 80, 90).
QRgb sliceColor(int id, Slice slice)
{
    return qRgb(40 + 50 * slice, 20 + (id % 10) * 60, 90);
}

QImage slicedBackground(int id)
{
    QImage image(10, 28, QImage::Format_RGB32);
    for (int x = 0; x < 10; ++x) {
        // Column 6 is coloured as Middle although the layout counts it as the first right-cap
        // column, which is why the look tests expect the Middle colour at "rightCapColumn6".
        const Slice slice = x < 4 ? LeftCap : x == 4 ? Unused : x < 7 ? Middle : RightCap;
        for (int y = 0; y < 28; ++y)
            image.setPixel(x, y, sliceColor(id, slice));
    }
    return image;
}

const QRgb kIconColor = qRgb(0, 160, 0);

QImage icon(int w, int h, QRgb color = kIconColor)
{
    QImage image(w, h, QImage::Format_ARGB32);
    image.fill(color);
    return image;
}

QRgb at(const QImage &image, int x, int y)
{
    return image.pixel(x, y);
}

bool transparentAt(const QImage &image, int x, int y)
{
    return qAlpha(image.pixel(x, y)) == 0;
}

// Time moves only when a test adds to ticks or something calls waitUntil, and waitUntil never goes
// back, so hold timings are exact.
class FakeClock final : public TickClock
{
public:
    qint64 now = 1000;
    qint64 ticks() const override { return now; }
    void waitUntil(qint64 tick) override { now = std::max(now, tick); }
};

// The action of the visible item at a path like "More/Beta".
QAction *actionAt(QMenu *menu, const QString &path)
{
    const QStringList parts = path.split(QLatin1Char('/'));
    for (int i = 0; menu && i < parts.size(); ++i) {
        const QList<QAction *> actions = menu->actions();
        for (QAction *a : actions) {
            if (a->text() == parts[i]) {
                if (i == parts.size() - 1)
                    return a;
                menu = a->menu();
                break;
            }
        }
    }
    return nullptr;
}

class Button : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Only ids 5000-5002 and 6000-6002 give a picture; any other id yields a null image.
        ControlResources::setPictureLookup([](int id) {
            return (id >= 6000 && id <= 6002) || (id >= 5000 && id <= 5002) ? slicedBackground(id) : QImage();
        });
        button = new MSXButton(&window);
        button->resize(27, 27);
        button->setTickClock(&clock);
        // The button asks this probe whether a mouse button is held, which matters when the
        // pointer enters during a press.
        button->setMouseButtonProbe([this] { return mouseHeld; });
        // Each popup is counted and its position recorded; an empty choice returns nullptr, which
        // stands for dismissing the menu.
        HCMenu::setPopupFunction([this](const HCMenu::PopupRequest &request) -> QAction * {
            ++popups;
            popupAt = request.position;
            return choice.isEmpty() ? nullptr : actionAt(request.menu, choice);
        });
        // Value() is read at the moment of the Action, so a test can tell whether a toggle flips
        // before or after the signal.
        QObject::connect(button, &MSXButton::Action, [this](const QString &text, int index) {
            actions.append({text, index});
            valueSeen.append(button->Value());
        });
        // MouseDown and Action append to one list, which keeps the order the two signals fired in.
        QObject::connect(button, &MSXButton::MouseDown, [this](int, int) { events.append(QStringLiteral("MouseDown")); });
        QObject::connect(button, &MSXButton::Action, [this](const QString &, int) { events.append(QStringLiteral("Action")); });
    }

    void TearDown() override
    {
        ControlResources::setPictureLookup({});
        HCMenu::setPopupFunction({});
    }

    // The setup goes in the Open handler because open() resets the type and other settings; values
    // set before it would be lost.
    void openAs(int type)
    {
        QObject::connect(button, &MSXButton::Open, [this, type] {
            button->setButtonType(type);
            button->setIcon(icon(16, 16));
            button->menu()->AddItem(QStringLiteral("Item"));
        });
        button->open();
    }

    void click(QPoint downAt, QPoint upAt)
    {
        press(button, downAt);
        release(button, upAt);
    }

    void enter() { ControlsTesting::enter(button); }
    void leave() { ControlsTesting::leave(button); }

    QWidget window;
    MSXButton *button = nullptr;
    FakeClock clock;
    // A reference to the clock, so tests advance time with ticks += n.
    qint64 &ticks = clock.now;
    bool mouseHeld = false;
    int popups = 0;
    QPoint popupAt;
    QString choice; // the item the "user" picks; empty dismisses the menu
    QList<QPair<QString, int>> actions;
    QList<bool> valueSeen;
    QStringList events;
};

using Click = QPair<QString, int>;

// A plain release inside raises one Action with empty text and index -2. Column 0, row 0 and
// column 27 all count as outside, so only x 1-26 with y from 1 take the release.
TEST_F(Button, PushButtonRaisesOneActionPerReleaseInside)
{
    openAs(MSXButton::PushButton);
    click({10, 10}, {12, 12});
    EXPECT_EQ(actions, (QList<Click>{{QString(), -2}}));
    EXPECT_EQ(button->state(), 0);
    EXPECT_FALSE(button->inDown());

    click({10, 10}, {40, 12}); // outside
    click({10, 10}, {0, 12});  // the left-most column counts as outside
    click({10, 10}, {12, 0});  // and so does the top row
    click({10, 10}, {27, 12}); // and the column past the right edge
    EXPECT_EQ(actions.size(), 1);
    EXPECT_FALSE(button->Value());
    EXPECT_EQ(button->state(), 0);
}

TEST_F(Button, ToggleButtonFlipsAfterTheAction)
{
    openAs(MSXButton::ToggleButton);
    click({10, 10}, {12, 12});
    EXPECT_TRUE(button->Value());
    click({10, 10}, {12, 12});
    EXPECT_FALSE(button->Value());
    // Each Action saw the value before the click, false then true, so the flip happens after the
    // signal.
    EXPECT_EQ(valueSeen, (QList<bool>{false, true}));
    click({10, 10}, {50, 50});
    EXPECT_FALSE(button->Value());
    EXPECT_EQ(actions.size(), 2);
}

// At x 18 the distance from the right edge is 9, which falls in the arrow zone, so the press opens
// the menu at once at global (-1, height + 5). At x 17 the distance is 10 and the press belongs to
// the button, so a hold of exactly 30 ticks does not open the menu.
TEST_F(Button, MenuArrowZoneOpensTheMenuAtOnce)
{
    openAs(MSXButton::PushButtonWithMenu);
    press(button, {18, 10}); // Width - x = 9
    EXPECT_EQ(popups, 1);
    EXPECT_EQ(popupAt, button->mapToGlobal(QPoint(-1, 27 + 5)));
    release(button, {18, 10});
    EXPECT_TRUE(actions.isEmpty());

    press(button, {17, 10}); // Width - x = 10: the button itself
    EXPECT_EQ(popups, 1);
    ticks += 30;
    drag(button, {16, 10});
    EXPECT_EQ(popups, 1) << "30 ticks are not more than 30";
    release(button, {16, 10});
    EXPECT_EQ(actions, (QList<Click>{{QString(), -2}}));
}

// Once more than 30 ticks have passed, the next drag opens the menu once, later drags do not open
// it again, and the release then raises no Action.
TEST_F(Button, HoldingTheMenuButtonOpensTheMenuOnTheNextDrag)
{
    openAs(MSXButton::PushButtonWithMenu);
    press(button, {5, 5});
    ticks += 31;
    drag(button, {6, 6});
    EXPECT_EQ(popups, 1);
    drag(button, {7, 7});
    EXPECT_EQ(popups, 1);
    release(button, {7, 7});
    EXPECT_TRUE(actions.isEmpty());
}

// Pressed at 1000, out at 1020 (the hold restarts), back in at 1040: 20 ticks since leaving, so no
// popup. At 1051 it is 31 ticks, more than 30, so the menu opens.
TEST_F(Button, TheHoldCountsFromLeavingTheButton)
{
    openAs(MSXButton::PushButtonWithMenu);
    press(button, {5, 5});
    ticks += 20;
    drag(button, {40, 5}); // out: the hold restarts
    EXPECT_EQ(button->state(), 1);
    ticks += 20;
    drag(button, {5, 5}); // back in: pressed again, hold not restarted
    EXPECT_EQ(button->state(), 2);
    drag(button, {6, 5});
    EXPECT_EQ(popups, 0);
    ticks += 11;
    drag(button, {7, 5});
    EXPECT_EQ(popups, 1);
}

// A MenuButton pops up on each press and raises no Action, even on a release inside.
TEST_F(Button, MenuButtonOpensOnEveryPressAndNeverClicks)
{
    openAs(MSXButton::MenuButton);
    click({5, 5}, {6, 6});
    click({5, 5}, {6, 6});
    EXPECT_EQ(popups, 2);
    EXPECT_TRUE(actions.isEmpty());
}

// A submenu item reports its index within its own submenu (Beta is 1), Help reports -1, and a
// dismissed menu raises nothing.
TEST_F(Button, MenuChoicesComeAsActions)
{
    openAs(MSXButton::MenuButton);
    HCMenu *menu = button->menu();
    menu->RemoveAllItems();
    menu->AddItem(QStringLiteral("First"));
    menu->AddItem(QStringLiteral("More"));
    auto sub = std::make_shared<HCMenu>();
    sub->AddItem(QStringLiteral("Alpha"));
    sub->AddItem(QStringLiteral("Beta"));
    menu->Items[1]->Hierarchical = true;
    menu->Items[1]->HierMenu = sub;
    menu->UseHelp = true;

    choice = QStringLiteral("More/Beta");
    click({5, 5}, {6, 6});
    choice = QStringLiteral("Help");
    click({5, 5}, {6, 6});
    choice = QStringLiteral("First");
    click({5, 5}, {6, 6});
    choice.clear(); // closed without a choice
    click({5, 5}, {6, 6});
    EXPECT_EQ(actions, (QList<Click>{{QStringLiteral("Beta"), 1}, {QStringLiteral("Help"), -1},
                                     {QStringLiteral("First"), 0}}));
    // Chosen inside the press: the choice comes before the press's MouseDown.
    EXPECT_EQ(events.mid(0, 2), (QStringList{QStringLiteral("Action"), QStringLiteral("MouseDown")}));
    EXPECT_EQ(menu->FontSize, AppearanceModule::ThemeSmallSystemFontSize);
}

// open() puts type, pattern and vertical centring back to their defaults and sets the theme fonts.
// The derived icon copies are still empty when Open fires, and after open the up background is
// 6000 and the arrow icon is 6 by 4.
TEST_F(Button, OpeningResetsWhatWasSetBefore)
{
    button->setButtonType(MSXButton::ToggleButton);
    button->setPatternID(7);
    button->setAutoCenterV(false);
    QString fontAtOpen;
    bool copiesAtOpen = true;
    QObject::connect(button, &MSXButton::Open, [&] {
        fontAtOpen = button->textFont();
        copiesAtOpen = !button->iconDown().isNull();
    });
    button->open();
    EXPECT_EQ(button->ButtonType(), 0);
    EXPECT_EQ(button->patternID(), 0);
    EXPECT_TRUE(button->autoCenterV());
    EXPECT_EQ(fontAtOpen, AppearanceModule::ThemeSmallSystemFont);
    EXPECT_EQ(button->textSize(), AppearanceModule::ThemeSmallEmphasizedSystemFontSize);
    EXPECT_FALSE(copiesAtOpen);
    EXPECT_EQ(button->upBackground(), 6000);
    EXPECT_EQ(button->arrowIcon().size(), QSize(6, 4));
}

// While disabled, entering neither signals nor changes state. Enabling a button that is already
// enabled still resets the hover state to 0.
TEST_F(Button, DisabledButtonIgnoresTheMouseUntilEnabled)
{
    openAs(MSXButton::PushButton);
    int entered = 0;
    QObject::connect(button, &MSXButton::MouseEnter, [&] { ++entered; });
    button->enable(false);
    enter();
    EXPECT_EQ(entered, 0);
    EXPECT_EQ(button->state(), 0);
    button->enable(true);
    enter();
    EXPECT_EQ(entered, 1);
    EXPECT_EQ(button->state(), 1);
    button->enable(true);
    EXPECT_EQ(button->state(), 0);
}

// Switching a button to the state it is in repaints nothing; a real change, or a hover
// look that enabling clears, repaints it once.
TEST_F(Button, EnablingRepaintsOnlyWhatChanges)
{
    openAs(MSXButton::PushButton);
    button->move(100, 100); // away from the pointer, which would give it the hover look
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    Fixtures::settle();
    ASSERT_EQ(button->state(), 0);
    // The painted region is collected during the change and the event processing after it; any
    // painted area counts as a repaint.
    const auto paintsAfter = [this](const std::function<void()> &change) {
        Fixtures::PaintedArea painted(button);
        change();
        QCoreApplication::processEvents();
        return !painted.area.isEmpty();
    };
    EXPECT_FALSE(paintsAfter([this] { button->enable(true); }));
    EXPECT_TRUE(paintsAfter([this] { button->enable(false); }));
    EXPECT_FALSE(paintsAfter([this] { button->enable(false); }));
    EXPECT_TRUE(paintsAfter([this] { button->enable(true); }));
    enter();
    ASSERT_EQ(button->state(), 1);
    // The button is already enabled, yet this repaints, because enabling clears the hover state 1.
    EXPECT_TRUE(paintsAfter([this] { button->enable(true); }));
    EXPECT_EQ(button->state(), 0);
}

// Leaving during a press shows state 1; entering while the probe reports a held button shows 2,
// the pressed look.
TEST_F(Button, EnteringDuringAPressShowsItPressed)
{
    openAs(MSXButton::PushButton);
    press(button, {5, 5});
    leave();
    EXPECT_EQ(button->state(), 1);
    mouseHeld = true;
    enter();
    EXPECT_EQ(button->state(), 2);
    release(button, {5, 5});
    mouseHeld = false;
    leave();
    EXPECT_EQ(button->state(), 0);
}

// setValue is ignored on a push button. A resting toggle that is on uses background 6002.
TEST_F(Button, SetValueOnlyTouchesToggleButtons)
{
    openAs(MSXButton::PushButton);
    button->setValue(true);
    EXPECT_FALSE(button->Value());
    button->setButtonType(MSXButton::ToggleButton);
    button->setValue(true);
    EXPECT_TRUE(button->Value());
    const QImage look = button->composeLook();
    EXPECT_EQ(at(look, 1, 1), sliceColor(6002, LeftCap)) << "a resting toggle that is on shows its background";
}

// setIcon rebuilds both derived icons at the new icon's size.
TEST_F(Button, DerivedIconsFollowTheIcon)
{
    openAs(MSXButton::PushButton);
    const QImage firstDown = button->iconDown();
    button->setIcon(icon(20, 20, qRgb(0, 0, 200)));
    EXPECT_EQ(button->iconDown().size(), QSize(20, 20));
    EXPECT_EQ(button->iconDisabled().size(), QSize(20, 20));
    EXPECT_NE(button->iconDown().pixel(3, 3), firstDown.pixel(3, 3));
    // Pressed: the icon under black at 120/255.
    const QRgb down = button->iconDown().pixel(3, 3);
    EXPECT_NEAR(qBlue(down), 200 * 135 / 255, 2);
    // The disabled icon is lightened toward white by 105/255: red 0 becomes about 105, and blue
    // 200 becomes about 200 + 55 × 105 / 255 ≈ 222.
    const QRgb disabled = button->iconDisabled().pixel(3, 3);
    EXPECT_NEAR(qRed(disabled), 105, 2);
    EXPECT_NEAR(qBlue(disabled), 200 + (255 - 200) * 105 / 255, 2);
}

// With no icon, the pressed look shows the middle slice of 6001 at the centre, while the disabled
// look, which has no background, is transparent there.
TEST_F(Button, MissingIconDrawsNothing)
{
    openAs(MSXButton::PushButton);
    button->setIcon(QImage());
    press(button, {5, 5});
    const QImage pressed = button->composeLook();
    EXPECT_EQ(at(pressed, 13, 13), sliceColor(6001, Middle));
    button->enable(false);
    const QImage disabled = button->composeLook();
    EXPECT_TRUE(transparentAt(disabled, 13, 13));
}

struct LayoutCase
{
    const char *name;
    int iconWidth; // 0: no icon
    int captionX;
};

void PrintTo(const LayoutCase &row, std::ostream *out) { *out << row.name; }

class CaptionX : public ::testing::TestWithParam<LayoutCase>
{};

// Going by the table: with no icon the caption starts at 3, icons up to 20 wide put it at 26,
// icons 21-32 wide put it at 40, and wider icons put it at width + 8 (33 gives 41, 48 gives 56).
TEST_P(CaptionX, DependsOnTheIconWidth)
{
    MSXButton button;
    if (GetParam().iconWidth > 0)
        button.setIcon(icon(GetParam().iconWidth, 16));
    EXPECT_EQ(button.getX(), GetParam().captionX);
}

INSTANTIATE_TEST_SUITE_P(MSXButton, CaptionX,
                         ::testing::Values(LayoutCase{"noIcon", 0, 3}, LayoutCase{"w16", 16, 26},
                                           LayoutCase{"w20", 20, 26}, LayoutCase{"w21", 21, 40},
                                           LayoutCase{"w32", 32, 40}, LayoutCase{"w33", 33, 41},
                                           LayoutCase{"w48", 48, 56}),
                         [](const auto &info) { return std::string(info.param.name); });

// Without auto-centring the baseline is a fixed 15; with it, the baseline is (height − h) / 2 +
// 0.75h + 1, truncated. The icon is centred and truncated: (27 − 20) / 2 gives 3 and (27 − 16) / 2
// gives 5. The needed width is 26 for an icon alone, and a blank caption adds nothing. The menu
// type adds 10, a caption adds its advance plus 7 (17 with a menu), and with no icon the width is
// the advance + 6.
TEST(MSXButtonLayout, BaselineIconPlaceAndNeededWidth)
{
    MSXButton button;
    button.open();
    button.resize(27, 27);
    button.setAutoCenterV(false);
    EXPECT_EQ(button.getY(), 15);
    button.setAutoCenterV(true);
    const double h = QFontMetricsF(MacFont::font(button.textFont(), button.textSize())).height();
    EXPECT_EQ(button.getY(), int((27 - h) / 2 + 0.75 * h + 1));

    button.setIcon(icon(20, 20));
    EXPECT_EQ(button.getPictX(), 3);
    button.setIcon(icon(16, 16));
    EXPECT_EQ(button.getPictX(), 5);
    EXPECT_EQ(button.getSWidth(), 26);
    button.setCaption(QStringLiteral(" "));
    EXPECT_EQ(button.getSWidth(), 26);
    button.setButtonType(MSXButton::PushButtonWithMenu);
    EXPECT_EQ(button.getSWidth(), 36);

    button.setCaption(QStringLiteral("Caption"));
    const int w = QFontMetrics(MacFont::font(button.textFont(), button.textSize()))
                      .horizontalAdvance(QStringLiteral("Caption"));
    EXPECT_EQ(button.getSWidth(), w + 26 + 17);
    button.setButtonType(MSXButton::PushButton);
    EXPECT_EQ(button.getSWidth(), w + 26 + 7);
    button.setIcon(QImage());
    EXPECT_EQ(button.getSWidth(), w + 3 + 3);
}

struct IconPlaceCase
{
    const char *name;
    int size;
    int expected;
    int ratio; // pixels of the icon a point: 2 for a theme's icon on a scaled screen
};

void PrintTo(const IconPlaceCase &row, std::ostream *out) { *out << row.name; }

class IconPlace : public ::testing::TestWithParam<IconPlaceCase>
{};

// An icon of 32 pixels at ratio 2 still covers 16 points, so columns e to e + 15 are icon and e −
// 1 and e + 16 are clear; for size 27, e = (27 − 16) / 2 = 5.
TEST_P(IconPlace, IconIsCentredOnTheButton)
{
    MSXButton button;
    button.open();
    button.resize(GetParam().size, GetParam().size);
    QImage picture = icon(16 * GetParam().ratio, 16 * GetParam().ratio);
    picture.setDevicePixelRatio(GetParam().ratio);
    button.setIcon(picture);
    const QImage look = button.composeLook();
    const int e = GetParam().expected;
    EXPECT_EQ(at(look, e, e), kIconColor | 0xFF000000);
    EXPECT_EQ(at(look, e + 15, e + 15), kIconColor | 0xFF000000);
    EXPECT_TRUE(transparentAt(look, e - 1, e - 1));
    EXPECT_TRUE(transparentAt(look, e + 16, e + 16));
}

INSTANTIATE_TEST_SUITE_P(MSXButton, IconPlace,
                         ::testing::Values(IconPlaceCase{"button27", 27, 5, 1}, IconPlaceCase{"button22", 22, 3, 1},
                                           IconPlaceCase{"button27DoubleDensity", 27, 5, 2},
                                           IconPlaceCase{"button22DoubleDensity", 22, 3, 2}),
                         [](const auto &info) { return std::string(info.param.name); });

struct SliceCase
{
    const char *name;
    int x;
    int y;
    int background; // 0: transparent
    Slice slice;
};

// Picture 6000 is stretched over 27 columns: left cap 0-3, the middle slice over 4-22, and picture
// columns 6-9 on 23-26, so column 23 carries the Middle colour.
TEST_F(Button, HoverLookStretchesTheBackgroundToTheWidth)
{
    openAs(MSXButton::PushButton);
    button->setIcon(QImage());
    enter();
    const QImage look = button->composeLook();
    const SliceCase cases[] = {
        {"leftCapStart", 0, 0, 6000, LeftCap}, {"leftCapEnd", 3, 20, 6000, LeftCap},
        {"middleStart", 4, 20, 6000, Middle},  {"middleEnd", 22, 26, 6000, Middle},
        {"rightCapColumn6", 23, 3, 6000, Middle}, {"rightCap", 24, 3, 6000, RightCap},
        {"rightCapEnd", 26, 26, 6000, RightCap},
    };
    for (const SliceCase &c : cases)
        EXPECT_EQ(at(look, c.x, c.y), sliceColor(c.background, c.slice) | 0xFF000000) << c.name;
}

TEST_F(Button, PressedMenuButtonHasTwoSegmentsAndAnArrow)
{
    // When pressed, a button with a menu draws two capped segments from 6001: the main one over
    // 0-16 and the arrow one over 18-26, with column 17 left clear between them.
    openAs(MSXButton::PushButtonWithMenu);
    button->setIcon(QImage());
    press(button, {5, 5});
    const QImage look = button->composeLook();
    const SliceCase cases[] = {
        {"leftCap", 3, 2, 6001, LeftCap},
        {"middle", 12, 2, 6001, Middle},
        {"rightCapColumn6", 13, 2, 6001, Middle},
        {"rightCap", 16, 2, 6001, RightCap},
        {"arrowLeftCap", 18, 2, 6001, LeftCap},
        {"arrowLeftCapEnd", 21, 2, 6001, LeftCap},
        {"arrowMiddle", 22, 2, 6001, Middle},
        {"arrowRightCap", 24, 2, 6001, RightCap},
        {"arrowRightCapEnd", 26, 20, 6001, RightCap},
    };
    for (const SliceCase &c : cases)
        EXPECT_EQ(at(look, c.x, c.y), sliceColor(c.background, c.slice) | 0xFF000000) << c.name;
    EXPECT_TRUE(transparentAt(look, 17, 2)) << "the gap between the segments";
    EXPECT_EQ(at(look, 22, 10), 0xFF000000u) << "the arrow's tip column is solid black";
    // Its soft tip: the background under black at (255 - 149) / 255.
    EXPECT_NEAR(qRed(at(look, 22, 13)), qRed(sliceColor(6001, Middle)) * 149 / 255, 1);
    EXPECT_EQ(at(look, 25, 10), sliceColor(6001, RightCap) | 0xFF000000) << "the arrow's last column is clear";
}

// Disabled drops the background: the arrow turns grey with red 150, and the icon is lightened.
TEST_F(Button, DisabledLookHasNoBackgroundAndAGreyArrow)
{
    openAs(MSXButton::PushButtonWithMenu);
    enter();
    button->enable(false);
    const QImage look = button->composeLook();
    EXPECT_TRUE(transparentAt(look, 1, 1));
    const QRgb arrow = at(look, 22, 10);
    EXPECT_EQ(qRed(arrow), 150);
    const QRgb lightened = at(look, 8, 8);
    EXPECT_GT(qRed(lightened), 90);
    EXPECT_GT(qGreen(lightened), 160);
}

// A toggle that is on shows 6002 and the normal icon under hover, and 6001 with the darkened icon
// while pressed.
TEST_F(Button, PressedToggleShowsDownBackgroundAndDarkIcon)
{
    openAs(MSXButton::ToggleButton);
    button->setValue(true);
    enter();
    EXPECT_EQ(at(button->composeLook(), 1, 1), sliceColor(6002, LeftCap) | 0xFF000000);
    EXPECT_EQ(at(button->composeLook(), 8, 8), kIconColor | 0xFF000000);
    press(button, {5, 5});
    const QImage pressed = button->composeLook();
    EXPECT_EQ(at(pressed, 1, 1), sliceColor(6001, LeftCap) | 0xFF000000);
    EXPECT_LT(qGreen(at(pressed, 8, 8)), 100);
}

// The 8-pixel tile is red only in column 0. With the button at window x 13, shot column 3 is
// window x 16 and 16 mod 8 = 0, so it is red, as is column 11 (window x 24).
TEST_F(Button, WhitePixelsShowTheLayerBehindAndPatternsLineUpWithTheWindow)
{
    ControlResources::setPatternLookup([](int id) {
        if (id != 128)
            return QImage();
        QImage tile(8, 8, QImage::Format_RGB32);
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 8; ++x)
                tile.setPixel(x, y, x == 0 ? qRgb(255, 0, 0) : qRgb(0, 0, 255));
        return tile;
    });
    QObject::connect(button, &MSXButton::Open, [this] {
        button->setIcon(icon(16, 16, qRgb(255, 255, 255)));
        button->setPatternID(128);
    });
    button->open();
    button->move(13, 0);
    const QImage shot = render(button);
    // The white icon lets the pattern through; window x 16 is pattern column 0.
    EXPECT_EQ(rgbAt(shot, 3, 8), 0xFF0000u);
    EXPECT_EQ(rgbAt(shot, 4, 8), 0x0000FFu);
    EXPECT_EQ(rgbAt(shot, 11, 8), 0xFF0000u);
    ControlResources::setPatternLookup({});
}

} // namespace

namespace {

// The 16-pixel icon covers columns 5-20, so column 21, between it and the caption, stays clear.
TEST(MSXButtonLayout, IconStandsLeftOfACaption)
{
    MSXButton button;
    button.open();
    button.resize(80, 27);
    button.setIcon(icon(16, 16));
    button.setCaption(QStringLiteral("Refresh"));
    const QImage look = button.composeLook();
    // getPictX is 5 for a 16-pixel icon; the caption starts at 26.
    EXPECT_EQ(at(look, 5, 5), kIconColor | 0xFF000000);
    EXPECT_TRUE(transparentAt(look, 4, 5));
    EXPECT_TRUE(transparentAt(look, 21, 5));
}

} // namespace
