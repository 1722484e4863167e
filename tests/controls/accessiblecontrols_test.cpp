/*
 * Checks what Qt's accessibility layer tells a screen reader of the program's own drawn controls:
 * the role and name of each, the tab strip's tabs as page tabs that can be pressed, a pop-up
 * menu's value and the name its list is read by, a named menu item without text, the keyboard's
 * reach over buttons and tabs, and a progress bar that only shows. Each test builds its controls
 * under a plain QWidget window that owns and deletes them. Interfaces come from
 * QAccessible::queryAccessibleInterface, so each test sees what a screen reader gets through Qt.
 * The table tests add each row's name to its failure messages.
 */
#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include <QAbstractItemView>
#include <QAccessible>
#include <QLabel>
#include <QMenu>
#include <QProgressBar>
#include <QSignalSpy>
#include <QTest>
#include <QWidget>

#include "controls/accessiblecontrols.h"
#include "controls/cdivisor.h"
#include "controls/cexpandtext.h"
#include "controls/cpictscroller.h"
#include "controls/curllinkbutton.h"
#include "controls/customtabpaneltabs.h"
#include "controls/labelledcombobox.h"
#include "controls/msxbutton.h"

namespace {

// What a screen reader is told of each drawn control: its role and its name.
TEST(AccessibleControls, EveryDrawnControlHasARoleAndAName)
{
    // Parent of every control made below, so they are deleted with it; the one made a window of
    // its own is the exception.
    QWidget window;
    // Each row: a name for failure messages, a maker given the parent, and the role and spoken
    // name expected.
    const struct
    {
        const char *name;
        std::function<QWidget *(QWidget *)> make;
        QAccessible::Role role;
        QString spoken;
    } rows[] = {
        {"ToolButtonByCaption",
         [](QWidget *parent) {
             auto *button = new MSXButton(parent);
             button->open();
             // The ampersand marks a mnemonic and is not spoken: "&Search" is read as "Search".
             button->setCaption(QStringLiteral("&Search"));
             return button;
         },
         QAccessible::Button, QStringLiteral("Search")},
        {"IconOnlyToolButtonByHelpTag",
         [](QWidget *parent) {
             auto *button = new MSXButton(parent);
             button->open();
             // No caption here, so the tool tip is the name a screen reader gets.
             button->setToolTip(QStringLiteral("New WebCam"));
             return button;
         },
         QAccessible::Button, QStringLiteral("New WebCam")},
        {"MenuToolButton",
         [](QWidget *parent) {
             auto *button = new MSXButton(parent);
             button->open();
             // The menu type changes the role from Button to ButtonMenu.
             button->setButtonType(MSXButton::MenuButton);
             button->setToolTip(QStringLiteral("Send a message"));
             return button;
         },
         QAccessible::ButtonMenu, QStringLiteral("Send a message")},
        {"LinkText",
         [](QWidget *parent) {
             auto *link = new CURLLinkButton(parent);
             link->SetTitle(QStringLiteral("help@example.net"));
             // The link is read by its title, not by its mailto address.
             link->SetURL(QStringLiteral("mailto:help@example.net"));
             return link;
         },
         QAccessible::Link, QStringLiteral("help@example.net")},
        {"InfoText",
         [](QWidget *parent) {
             auto *text = new CExpandText(parent);
             text->SetText(QStringLiteral("No webcam being displayed."));
             return text;
         },
         QAccessible::StaticText, QStringLiteral("No webcam being displayed.")},
        {"TabStripByItsFrontTab",
         [](QWidget *parent) {
             auto *strip = new CustomTabPanelTabs(parent);
             strip->appendTab(QStringLiteral("Oculora Cams"));
             strip->appendTab(QStringLiteral("User Cams"));
             // Brings the second tab to the front; the strip is then named "User Cams", its front
             // tab's caption.
             strip->setValue(1);
             return strip;
         },
         QAccessible::PageTabList, QStringLiteral("User Cams")},
        {"PopUpMenuByItsLabelNotItsRow",
         [](QWidget *parent) {
             auto *menu = new LabelledComboBox(parent);
             menu->addItems({QStringLiteral("Local Time"), QStringLiteral("GMT")});
             (new QLabel(QStringLiteral("&Modification Date Format:"), parent))->setBuddy(menu);
             // The buddy label names the menu, without its colon and mnemonic, rather than the row
             // it shows ("Local Time").
             return menu;
         },
         QAccessible::ComboBox, QStringLiteral("Modification Date Format")},
        {"PictureView",
         [](QWidget *parent) {
             auto *view = new CPictScroller(parent);
             view->setAccessibleName(QStringLiteral("Picture"));
             return view;
         },
         QAccessible::Graphic, QStringLiteral("Picture")},
        {"Splitter",
         [](QWidget *parent) {
             auto *divider = new CDivisor(parent);
             divider->setAccessibleName(QStringLiteral("Divider"));
             return divider;
         },
         QAccessible::Splitter, QStringLiteral("Divider")},
        {"WindowDrawingItsOwnFrame",
         [](QWidget *) {
             // No parent, so it is a top-level window; the window above does not own it, and
             // ownWindow below deletes it.
             auto *window = new CPictScroller; // a class of the program's own, made a window
             window->setWindowTitle(QStringLiteral("Harbour"));
             // Gives the window the Window role that the expected row asks for.
             AccessibleControls::setRole(window, QAccessible::Window);
             return window;
         },
         QAccessible::Window, QStringLiteral("Harbour")},
    };
    for (const auto &row : rows) {
        QWidget *control = row.make(&window);
        // Deletes only controls that are windows of their own; the others go with the window.
        std::unique_ptr<QWidget> ownWindow(control->isWindow() ? control : nullptr);
        QAccessibleInterface *described = QAccessible::queryAccessibleInterface(control);
        // An assertion in the loop ends the whole test at the first control without an interface,
        // so later rows go unchecked.
        ASSERT_NE(described, nullptr) << row.name;
        EXPECT_EQ(described->role(), row.role) << row.name;
        EXPECT_EQ(described->text(QAccessible::Name), row.spoken) << row.name;
    }
}

// The strip's tabs are page tabs of their own, the front one selected, each pressed
// from the screen reader as with the mouse.
TEST(AccessibleControls, TheTabsOfAStripArePageTabs)
{
    QWidget window;
    auto *strip = new CustomTabPanelTabs(&window);
    strip->resize(240, 22);
    strip->appendTab(QStringLiteral("Oculora Cams"));
    strip->appendTab(QStringLiteral("User Cams"));
    window.show();
    strip->setValue(0);

    QAccessibleInterface *list = QAccessible::queryAccessibleInterface(strip);
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->childCount(), 2);
    const QString captions[] = {QStringLiteral("Oculora Cams"), QStringLiteral("User Cams")};
    for (int i = 0; i < 2; ++i) {
        QAccessibleInterface *tab = list->child(i);
        ASSERT_NE(tab, nullptr) << i;
        EXPECT_EQ(tab->role(), QAccessible::PageTab) << i;
        EXPECT_EQ(tab->text(QAccessible::Name), captions[i]) << i;
        // After setValue(0), only the first tab is selected.
        EXPECT_EQ(tab->state().selected, i == 0) << i;
        // Each tab points back to the strip's interface, and its index there matches its position.
        EXPECT_EQ(tab->parent(), list) << i;
        EXPECT_EQ(list->indexOfChild(tab), i) << i;
    }
    // Pressing the second tab through its action, as a screen reader would, must bring it to the
    // front and move the selection to it.
    QAccessibleActionInterface *press = list->child(1)->actionInterface();
    ASSERT_NE(press, nullptr);
    press->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_EQ(strip->value(), 1);
    EXPECT_TRUE(list->child(1)->state().selected);
}

// The menu's value is the row it shows.
TEST(AccessibleControls, APopUpMenuTellsItsRowAsItsValue)
{
    LabelledComboBox menu;
    menu.addItems({QStringLiteral("Local Time"), QStringLiteral("GMT")});
    menu.setCurrentIndex(1);
    QAccessibleInterface *described = QAccessible::queryAccessibleInterface(&menu);
    // Index 1 of the two rows is "GMT".
    EXPECT_EQ(described->text(QAccessible::Value), QStringLiteral("GMT"));
    EXPECT_EQ(described->text(QAccessible::Name), QStringLiteral("GMT")); // no label, no name of its own
}

// The list a pop-up menu opens is read by the menu's name, whether a screen reader
// reaches it through the menu or meets it as it pops up.
TEST(AccessibleControls, APopUpMenusListIsReadByTheMenusName)
{
    const struct
    {
        const char *name;
        std::function<void(LabelledComboBox *, QWidget *)> label;
        QString spoken;
    } rows[] = {
        {"by its label",
         [](LabelledComboBox *menu, QWidget *window) {
             (new QLabel(QStringLiteral("Find Cam in"), window))->setBuddy(menu);
         },
         QStringLiteral("Find Cam in")},
        {"by a label with a colon and a mnemonic",
         [](LabelledComboBox *menu, QWidget *window) {
             (new QLabel(QStringLiteral("&Modification Date Format:"), window))->setBuddy(menu);
         },
         QStringLiteral("Modification Date Format")},
        {"by its own name", [](LabelledComboBox *menu, QWidget *) { menu->setAccessibleName(QStringLiteral("Update")); },
         QStringLiteral("Update")},
    };
    for (const auto &row : rows) {
        // Failures carry the row's name and, below, whether the list was popped up or reached
        // through the menu.
        SCOPED_TRACE(row.name);
        for (const bool poppedUp : {false, true}) {
            SCOPED_TRACE(poppedUp ? "popped up" : "reached");
            QWidget window;
            auto *menu = new LabelledComboBox(&window);
            menu->addItems({QStringLiteral("Oculora Cams"), QStringLiteral("User Cams")});
            row.label(menu, &window);
            window.show();
            QAccessibleInterface *list = nullptr;
            if (poppedUp) {
                // The list is queried while it is shown, then hidden again before the checks.
                menu->showPopup();
                list = QAccessible::queryAccessibleInterface(menu->view());
                menu->hidePopup();
            } else {
                QAccessibleInterface *described = QAccessible::queryAccessibleInterface(menu);
                // Reached through the menu, the list is the menu interface's only child.
                ASSERT_EQ(described->childCount(), 1);
                list = described->child(0);
            }
            ASSERT_NE(list, nullptr);
            EXPECT_EQ(list->role(), QAccessible::List);
            // For example, the label "&Modification Date Format:" is read as "Modification Date
            // Format".
            EXPECT_EQ(list->text(QAccessible::Name), row.spoken);
        }
    }
}

// A menu item that shows no text is read by the name given to it, as a menu item of its
// menu; once it has a text, by that text, and a screen reader presses it as a click does.
TEST(AccessibleControls, AMenuItemWithoutTextIsReadByItsName)
{
    QMenu menu;
    menu.addAction(QStringLiteral("Edit/Save States"));
    // An item with empty text, named only through setMenuItemName below.
    QAction *placeholder = menu.addAction(QString());
    AccessibleControls::setMenuItemName(placeholder, QStringLiteral("Saved States"));
    QAction *plain = menu.addAction(QStringLiteral("Harbour"));
    QSignalSpy triggered(placeholder, &QAction::triggered);

    QAccessibleInterface *described = QAccessible::queryAccessibleInterface(&menu);
    ASSERT_NE(described, nullptr);
    // One child per action, in order, so child 1 is the placeholder and child 2 is "Harbour".
    ASSERT_EQ(described->childCount(), 3);
    QAccessibleInterface *item = described->child(1);
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->object(), placeholder);
    EXPECT_EQ(item->role(), QAccessible::MenuItem);
    EXPECT_EQ(item->text(QAccessible::Name), u"Saved States");
    EXPECT_EQ(item->parent(), described);
    EXPECT_EQ(described->child(2)->text(QAccessible::Name), u"Harbour");
    EXPECT_EQ(described->child(2)->object(), plain);

    // Hiding and disabling the action must show in the item's state; while disabled it offers no
    // actions.
    placeholder->setVisible(false);
    EXPECT_TRUE(item->state().invisible);
    placeholder->setVisible(true);
    placeholder->setEnabled(false);
    EXPECT_TRUE(item->state().disabled);
    EXPECT_EQ(item->actionInterface()->actionNames(), QStringList());
    placeholder->setEnabled(true);
    // Re-enabled, the press action triggers the action once, as a click does.
    item->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_EQ(triggered.count(), 1);

    placeholder->setText(QStringLiteral("Evening"));
    // Once the action has text, that text is its name instead of the one given to it.
    EXPECT_EQ(item->text(QAccessible::Name), u"Evening");
}

// From the keyboard: Tab reaches the tool-bar buttons and the tab strip, a click does not
// take the focus from the page's list, the space bar presses a button, and the arrows,
// Home and End bring the neighbouring, first or last enabled tab to the front.
TEST(AccessibleControls, TheKeyboardReachesTheDrawnControls)
{
    QWidget window;
    auto *button = new MSXButton(&window);
    button->open();
    button->resize(27, 27);
    auto *strip = new CustomTabPanelTabs(&window);
    strip->resize(400, 22);
    for (const char *caption : {"One", "Two", "Three", "Four"})
        strip->appendTab(QString::fromLatin1(caption));
    // The third tab is disabled, so the arrow rows below must step over it.
    strip->setEnabled(2, false);
    window.show();
    // TabFocus lets Tab reach both controls while a mouse click gives them no focus.
    EXPECT_EQ(button->focusPolicy(), Qt::TabFocus);
    EXPECT_EQ(strip->focusPolicy(), Qt::TabFocus);

    QSignalSpy pressed(button, &MSXButton::Action);
    QTest::keyClick(button, Qt::Key_Space);
    EXPECT_EQ(pressed.count(), 1);
    QTest::keyClick(button, Qt::Key_Return);
    // Return must not press the button, so the count stays at one.
    EXPECT_EQ(pressed.count(), 1); // Return stays the window's, which views the address

    const struct
    {
        const char *name;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        int from;
        int to;
    } rows[] = {
        {"RightToTheNext", Qt::Key_Right, Qt::NoModifier, 0, 1},
        {"RightOverADisabledTab", Qt::Key_Right, Qt::NoModifier, 1, 3},
        {"RightPastTheLast", Qt::Key_Right, Qt::NoModifier, 3, 3},
        {"LeftOverADisabledTab", Qt::Key_Left, Qt::NoModifier, 3, 1},
        {"DownAsRight", Qt::Key_Down, Qt::NoModifier, 0, 1},
        {"UpAsLeft", Qt::Key_Up, Qt::NoModifier, 1, 0},
        {"HomeToTheFirst", Qt::Key_Home, Qt::NoModifier, 3, 0},
        {"EndToTheLast", Qt::Key_End, Qt::NoModifier, 0, 3},
        {"CtrlArrowIsTheWindows", Qt::Key_Right, Qt::ControlModifier, 0, 0},
    };
    for (const auto &row : rows) {
        // Each row starts from its own front tab, so rows do not depend on the one before.
        strip->setValue(row.from);
        QTest::keyClick(strip, row.key, row.modifiers);
        // For example, Right from tab 1 skips the disabled tab 2 and lands on 3; Right from 3
        // stays at 3; Ctrl+Right leaves tab 0 in front.
        EXPECT_EQ(strip->value(), row.to) << row.name;
    }
}

// A progress bar only shows: it offers a screen reader no value to set (Qt's bridge
// would make Increase and Decrease of one, which change nothing) and tells its progress
// as its description and value text; also when Qt described it before, as it does once it is named.
TEST(AccessibleControls, AProgressBarOnlyShows)
{
    QWidget window;
    auto *bar = new QProgressBar(&window);
    bar->setRange(0, 200);
    bar->setAccessibleName(QStringLiteral("Checking Progress"));
    // Asked for an interface before setReadOnlyProgress, so Qt has described the bar already and
    // the call must still change what is told.
    QAccessible::queryAccessibleInterface(bar);
    AccessibleControls::setReadOnlyProgress(bar);
    // In the range 0 to 200, a value of 50 is a quarter: 50 / 200 = 25%.
    bar->setValue(50);
    QAccessibleInterface *told = QAccessible::queryAccessibleInterface(bar);
    ASSERT_NE(told, nullptr);
    EXPECT_EQ(told->role(), QAccessible::ProgressBar);
    EXPECT_EQ(told->text(QAccessible::Name), u"Checking Progress");
    EXPECT_EQ(told->text(QAccessible::Description), u"25%");
    EXPECT_EQ(told->text(QAccessible::Value), u"25%");
    // No value interface, so a screen reader has no value to set.
    EXPECT_EQ(told->valueInterface(), nullptr);
    // Either no action interface at all or one that offers no actions.
    EXPECT_TRUE(told->actionInterface() == nullptr || told->actionInterface()->actionNames().isEmpty());
    // The state is marked read-only.
    EXPECT_TRUE(told->state().readOnly);
}

} // namespace
