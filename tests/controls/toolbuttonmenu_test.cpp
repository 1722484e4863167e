/*
 * Checks that a quit requested while a tool button's menu is open closes the menu, as cancelled,
 * before anything else runs. A zero-delay timer fires inside the menu's nested loop and records
 * whether the menu, the nested loop and the pressed button are all up. It then asks the dialog
 * seam to end modal loops, passing a continuation. The expected order shows that the press call
 * blocks until that loop ends, and that the continuation runs only after the press has returned.
 */
#include <gtest/gtest.h>

#include <QMenu>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include "controls/toolbuttonmenu.h"
#include "runtime/dialogseam.h"

namespace {

// A tool button's menu waits for the choice in a loop the dialog seam knows: a quit ends
// it first, as cancelled, and goes on only once the press has returned; the menu may be
// made at the press.
TEST(ToolButtonMenu, AQuitEndsTheMenuBeforeItGoesOn)
{
    const struct
    {
        const char *name;
        bool madeAtThePress;
        bool byKey;
    } rows[] = {
        {"the button's menu, pressed with the mouse", false, false},
        {"made at the press", true, false},
        {"opened with Space", false, true},
    };
    for (const auto &row : rows) {
        QWidget window;
        auto *button = new QToolButton(&window);
        button->setPopupMode(QToolButton::InstantPopup);
        auto *menu = new QMenu(button);
        bool triggered = false;
        QObject::connect(menu->addAction(QStringLiteral("Quay")), &QAction::triggered, [&] { triggered = true; });
        if (row.madeAtThePress) {
            // The factory attaches the menu only when the button is pressed, so this row covers a
            // menu that does not exist before the press.
            ToolButtonMenu::openThroughSeam(button, [button, menu] {
                button->setMenu(menu);
                return menu;
            });
        } else {
            button->setMenu(menu);
            ToolButtonMenu::openThroughSeam(button);
        }
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window)) << row.name;

        QStringList steps;
        bool wasUp = false;
        QTimer::singleShot(0, button, [&] {
            wasUp = menu->isVisible() && Runtime::DialogSeam::isInNestedLoop() && button->isDown();
            steps << QStringLiteral("quit");
            Runtime::DialogSeam::endModalLoops([&] { steps << QStringLiteral("the quit goes on"); });
        });
        if (row.byKey) {
            button->setFocus();
            QTest::keyClick(button, Qt::Key_Space);
        } else {
            QTest::mousePress(button, Qt::LeftButton);
        }
        steps << QStringLiteral("the press returned");
        EXPECT_TRUE(QTest::qWaitFor([&] { return steps.size() == 3; }, 5000)) << row.name;

        EXPECT_TRUE(wasUp) << row.name;
        EXPECT_EQ(steps.join(u", "), u"quit, the press returned, the quit goes on") << row.name;
        EXPECT_FALSE(menu->isVisible()) << row.name;
        EXPECT_FALSE(button->isDown()) << row.name;
        // The menu closed without a choice, so Quay's action never fired.
        EXPECT_FALSE(triggered) << row.name;
    }
}

} // namespace
