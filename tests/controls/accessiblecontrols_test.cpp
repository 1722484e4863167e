#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include <QAccessible>
#include <QWidget>

#include "controls/cexpandtext.h"
#include "controls/curllinkbutton.h"
#include "controls/customtabpaneltabs.h"
#include "controls/msxbutton.h"

namespace {

// What a screen reader is told of each drawn control: its role and its name.
TEST(AccessibleControls, EveryDrawnControlHasARoleAndAName)
{
    QWidget window;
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
             button->setCaption(QStringLiteral("&Search"));
             return button;
         },
         QAccessible::Button, QStringLiteral("Search")},
        {"IconOnlyToolButtonByHelpTag",
         [](QWidget *parent) {
             auto *button = new MSXButton(parent);
             button->open();
             button->setToolTip(QStringLiteral("New WebCam"));
             return button;
         },
         QAccessible::Button, QStringLiteral("New WebCam")},
        {"MenuToolButton",
         [](QWidget *parent) {
             auto *button = new MSXButton(parent);
             button->open();
             button->setButtonType(MSXButton::MenuButton);
             button->setToolTip(QStringLiteral("Send a message"));
             return button;
         },
         QAccessible::ButtonMenu, QStringLiteral("Send a message")},
        {"LinkText",
         [](QWidget *parent) {
             auto *link = new CURLLinkButton(parent);
             link->SetTitle(QStringLiteral("help@example.net"));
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
             strip->setValue(1);
             return strip;
         },
         QAccessible::PageTabList, QStringLiteral("User Cams")},
    };
    for (const auto &row : rows) {
        QWidget *control = row.make(&window);
        QAccessibleInterface *described = QAccessible::queryAccessibleInterface(control);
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
        EXPECT_EQ(tab->state().selected, i == 0) << i;
        EXPECT_EQ(tab->parent(), list) << i;
        EXPECT_EQ(list->indexOfChild(tab), i) << i;
    }
    QAccessibleActionInterface *press = list->child(1)->actionInterface();
    ASSERT_NE(press, nullptr);
    press->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_EQ(strip->value(), 1);
    EXPECT_TRUE(list->child(1)->state().selected);
}

} // namespace
