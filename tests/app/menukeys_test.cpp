#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QStyleFactory>
#include <QTest>

#include "controls/extensioniconstyle.h"
#include "menufixture.h"

// The Windows menu's items that name what Alt (and Ctrl) make of them, driven with key
// and mouse events on the real menus: the keys held are what the keyboard service says
// (as the X server would) and what the key events say, together.
namespace {

enum class Opening { Mouse, MouseWithAlt, MouseWithAltAndCtrl, AltAndLetter };
enum class Step { PressAlt, ReleaseAlt };
enum class Choice { Return, Click };

struct KeyRow
{
    const char *name;
    bool state; // a state of the Set State submenu, else Hide All
    Opening opening;
    std::vector<Step> steps; // while the menu (and the submenu) is open
    Choice choice;
    const char *label; // Hide All's, or the submenu's item's, as chosen
};

// The keys pressed from the field, as the row says: the window and its field have the
// keyboard before them.
struct BeforeRow
{
    const char *name;
    std::function<bool()> keys; // false: a menu did not come or go as asked
};

class MenuKeys : public MenuFixture
{
protected:
    void SetUp() override
    {
        MenuFixture::SetUp();
        QFile state(QDir(m_app->statesFolder).filePath(QStringLiteral("Morning")));
        ASSERT_TRUE(state.open(QIODevice::WriteOnly));
        state.close();
        m_app->SetupStatesMenu();
        Runtime::Keyboard::setModifiersForTests(Qt::NoModifier);

        Menu()->attachTo(m_window.menuBar());
        // The program's own style, as its browser's bar has it.
        m_window.menuBar()->setStyle(&m_style);
        m_field = new QLineEdit;
        m_window.setCentralWidget(m_field);
        m_window.resize(400, 300);
        m_window.show();
        m_window.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&m_window));
        m_field->setFocus();
    }
    void TearDown() override
    {
        if (QWidget *popup = QApplication::activePopupWidget())
            popup->close();
        MenuFixture::TearDown();
    }

    // Where a key goes: the open menu, as the keyboard is grabbed by it, else the field.
    QWidget *keyTarget() const
    {
        QWidget *popup = QApplication::activePopupWidget();
        return popup ? popup : m_field;
    }
    void key(Qt::Key code, bool press, const QString &text = {})
    {
        QTest::simulateEvent(keyTarget(), press, code, m_held, text, false);
    }
    void modifier(Qt::Key code, Qt::KeyboardModifier flag, bool press)
    {
        m_held.setFlag(flag, press);
        Runtime::Keyboard::setModifiersForTests(m_held);
        key(code, press);
    }
    void tap(Qt::Key code)
    {
        key(code, true);
        key(code, false);
    }

    static QMenu *windowsMenu() { return Menu()->menus().at(5); }
    static QMenu *statesMenu() { return item("WindowsRestoreState")->menu(); }

    // A key as the X server sends it: to the open menu, which has the keyboard, else to
    // the window, which hands it to the control that has the focus.
    void typed(Qt::Key code, bool press, const QString &text = {}) { typedWith(code, press, m_held, text); }
    void typedWith(Qt::Key code, bool press, Qt::KeyboardModifiers held, const QString &text)
    {
        QWidget *popup = QApplication::activePopupWidget();
        QTest::simulateEvent((popup ? popup : &m_window)->windowHandle(), press, code, held, text, false);
    }
    // The X server tells the keys held before a modifier's own press or release.
    void typedModifier(Qt::Key code, Qt::KeyboardModifier flag, bool press)
    {
        const Qt::KeyboardModifiers before = m_held;
        m_held.setFlag(flag, press);
        Runtime::Keyboard::setModifiersForTests(m_held);
        typedWith(code, press, before, {});
    }
    void typedTap(Qt::Key code, const QString &text = {})
    {
        typed(code, true, text);
        typed(code, false, text);
    }

    // Opens the Windows menu as the row says; the keys held then stay held. False when
    // it did not open.
    bool open(Opening opening)
    {
        // The window has the keyboard back from the last menu (offscreen leaves it with
        // the closed menu's window).
        m_window.activateWindow();
        QApplication::setActiveWindow(&m_window);
        if (!QTest::qWaitForWindowActive(&m_window))
            return false;
        m_field->setFocus();
        if (opening == Opening::MouseWithAltAndCtrl)
            modifier(Qt::Key_Control, Qt::ControlModifier, true);
        if (opening != Opening::Mouse)
            modifier(Qt::Key_Alt, Qt::AltModifier, true);
        if (opening == Opening::AltAndLetter) {
            // W goes down with Alt held and comes up in the menu; Alt stays down.
            key(Qt::Key_W, true, QStringLiteral("w"));
        } else {
            QMenuBar *bar = m_window.menuBar();
            QTest::mouseClick(bar, Qt::LeftButton, m_held, bar->actionGeometry(windowsMenu()->menuAction()).center());
        }
        if (!QTest::qWaitFor([] { return QApplication::activePopupWidget() == windowsMenu(); }, 5000))
            return false;
        if (opening == Opening::AltAndLetter)
            key(Qt::Key_W, false, QStringLiteral("w"));
        return true;
    }
    // Down to that item of the open menu, as the user does with the arrow keys.
    bool moveTo(QMenu *menu, QAction *target)
    {
        for (int tries = 0; tries < 20 && menu->activeAction() != target; ++tries)
            tap(Qt::Key_Down);
        return menu->activeAction() == target;
    }
    void choose(Choice choice, QMenu *menu, QAction *target)
    {
        if (choice == Choice::Return)
            tap(Qt::Key_Return);
        else
            QTest::mouseClick(menu, Qt::LeftButton, m_held, menu->actionGeometry(target).center());
        // The choice runs from the event loop once the menu has its answer.
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
    }
    static bool popupIs(const QWidget *menu)
    {
        return QTest::qWaitFor([menu] { return QApplication::activePopupWidget() == menu; }, 5000);
    }
    // Alt and the letter, pressed and released, as the X server sends them.
    void altAnd(Qt::Key letter, const char *text)
    {
        typedModifier(Qt::Key_Alt, Qt::AltModifier, true);
        typed(letter, true, QLatin1String(text));
        typed(letter, false, QLatin1String(text));
        typedModifier(Qt::Key_Alt, Qt::AltModifier, false);
    }
    // Each row's keys from the window active and its field empty and focused (and what
    // prepare puts there), then the checks of then; no menu or key is left for the next.
    void fromTheField(const std::vector<BeforeRow> &rows, const std::function<void()> &prepare,
                      const std::function<void()> &then)
    {
        for (const BeforeRow &row : rows) {
            SCOPED_TRACE(row.name);
            [&] {
                m_window.activateWindow();
                QApplication::setActiveWindow(&m_window);
                ASSERT_TRUE(QTest::qWaitForWindowActive(&m_window));
                m_field->clear();
                m_field->setFocus();
                if (prepare)
                    prepare();
                ASSERT_TRUE(row.keys());
                then();
            }();
            if (QWidget *popup = QApplication::activePopupWidget())
                popup->close();
            releaseAll();
        }
    }
    void releaseAll()
    {
        if (m_held.testFlag(Qt::AltModifier))
            modifier(Qt::Key_Alt, Qt::AltModifier, false);
        if (m_held.testFlag(Qt::ControlModifier))
            modifier(Qt::Key_Control, Qt::ControlModifier, false);
    }

    // Opens the menu, moves to the item, presses and releases keys and chooses, as the
    // row says.
    void run(const KeyRow &row);

    ExtensionIconStyle m_style{QStyleFactory::create(QStringLiteral("fusion"))};
    QMainWindow m_window;
    QLineEdit *m_field = nullptr;
    Qt::KeyboardModifiers m_held;
};


// The action each label names.
QString actionOf(const QString &label)
{
    if (label == u"Hide All")
        return QStringLiteral("hideAll");
    if (label == u"Show All")
        return QStringLiteral("showAll");
    if (label == u"Set State")
        return QStringLiteral("setState Morning");
    if (label == u"Append State")
        return QStringLiteral("appendState Morning");
    if (label == u"Hide State")
        return QStringLiteral("hideState Morning");
    return QStringLiteral("no such label: ") + label;
}

// Over Alt held as the menu opens (with the mouse, or by its letter) and Alt held as
// the item is chosen (with Return or a click): the label shown is what the choice does.
// A menu opened with Alt and its letter shows the plain items until Alt is pressed again;
// Alt pressed in the menu, or in the Set State submenu, names the other items and closes
// nothing.
TEST_F(MenuKeys, TheItemChosenDoesWhatItsLabelSays)
{
    using S = Step;
    const KeyRow rows[] = {
        {"HideAllOpenedWithTheMouse", false, Opening::Mouse, {}, Choice::Return, "Hide All"},
        {"HideAllAltHeldForTheClick", false, Opening::Mouse, {S::PressAlt}, Choice::Click, "Show All"},
        {"HideAllAltHeldForReturn", false, Opening::Mouse, {S::PressAlt}, Choice::Return, "Show All"},
        {"HideAllAltPressedAndReleased", false, Opening::Mouse, {S::PressAlt, S::ReleaseAlt}, Choice::Click,
         "Hide All"},
        {"HideAllOpenedWithAltHeld", false, Opening::MouseWithAlt, {}, Choice::Click, "Show All"},
        {"HideAllOpenedWithAltReleasedBeforeTheClick", false, Opening::MouseWithAlt, {S::ReleaseAlt},
         Choice::Click, "Hide All"},
        {"HideAllAltWReturnAltStillDown", false, Opening::AltAndLetter, {}, Choice::Return, "Hide All"},
        {"HideAllAltWClickAltStillDown", false, Opening::AltAndLetter, {}, Choice::Click, "Hide All"},
        {"HideAllAltWAltUpReturn", false, Opening::AltAndLetter, {S::ReleaseAlt}, Choice::Return, "Hide All"},
        {"HideAllAltWAltPressedAgain", false, Opening::AltAndLetter, {S::ReleaseAlt, S::PressAlt}, Choice::Return,
         "Show All"},
        {"StateOpenedWithTheMouse", true, Opening::Mouse, {}, Choice::Return, "Set State"},
        {"StateAltPressedInTheSubmenu", true, Opening::Mouse, {S::PressAlt}, Choice::Return, "Append State"},
        {"StateAltPressedInTheSubmenuClick", true, Opening::Mouse, {S::PressAlt}, Choice::Click, "Append State"},
        {"StateOpenedWithAltHeld", true, Opening::MouseWithAlt, {}, Choice::Click, "Append State"},
        {"StateOpenedWithAltReleasedInTheSubmenu", true, Opening::MouseWithAlt, {S::ReleaseAlt}, Choice::Click,
         "Set State"},
        {"StateOpenedWithAltAndCtrlHeld", true, Opening::MouseWithAltAndCtrl, {}, Choice::Return, "Hide State"},
        {"StateAltWReturnAltStillDown", true, Opening::AltAndLetter, {}, Choice::Return, "Set State"},
        {"StateAltWAltUpReturn", true, Opening::AltAndLetter, {S::ReleaseAlt}, Choice::Return, "Set State"},
        {"StateAltWAltPressedAgainInTheSubmenu", true, Opening::AltAndLetter, {S::ReleaseAlt, S::PressAlt},
         Choice::Return, "Append State"},
    };
    for (const KeyRow &row : rows) {
        SCOPED_TRACE(row.name);
        m_parts.log.clear();
        // A failed row stops there; the next starts from no menu and no key held.
        [&] { run(row); }();
        if (QWidget *popup = QApplication::activePopupWidget())
            popup->close();
        releaseAll();
    }
}

void MenuKeys::run(const KeyRow &row)
{
    ASSERT_TRUE(open(row.opening));
    QMenu *menu = windowsMenu();
    QAction *target = item("WindowsHideAll");
    MenuItem *labelled = item("WindowsHideAll");
    if (row.state) {
        ASSERT_TRUE(moveTo(menu, item("WindowsRestoreState")));
        tap(Qt::Key_Right);
        ASSERT_TRUE(QTest::qWaitFor([] { return QApplication::activePopupWidget() == statesMenu(); }, 5000));
        menu = statesMenu();
        target = item("StateMenu", 1);
        labelled = item("WindowsRestoreState");
    }
    ASSERT_TRUE(moveTo(menu, target));
    for (const Step step : row.steps) {
        modifier(Qt::Key_Alt, Qt::AltModifier, step == Step::PressAlt);
        // Alt only names the other items: the menu stays open.
        ASSERT_EQ(QApplication::activePopupWidget(), menu);
    }
    const QString shown = labelled->Text();
    EXPECT_EQ(shown, QLatin1String(row.label));
    choose(row.choice, menu, target);
    EXPECT_EQ(m_parts.log, QStringList{actionOf(shown)});
    EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
}

// Counts the presses of one key that reach a control.
class KeySpy final : public QObject
{
public:
    KeySpy(QObject *control, Qt::Key key) : m_key(key) { control->installEventFilter(this); }
    int presses = 0;

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent *>(event)->key() == m_key)
            ++presses;
        return false;
    }

private:
    Qt::Key m_key;
};

// A lone Alt, or Escape from a menu of the bar however it was opened, leaves the keyboard
// with the field: the letters typed next land in it (titles' letters too, which open no
// menu), the arrows move in it and Alt+Return reaches it.
TEST_F(MenuKeys, TheKeysAfterALoneAltOrAClosedMenuReachTheField)
{
    QMenu *edit = Menu()->menus().at(1);
    const std::vector<BeforeRow> rows = {
        {"LoneAlt",
         [this] {
             typedModifier(Qt::Key_Alt, Qt::AltModifier, true);
             typedModifier(Qt::Key_Alt, Qt::AltModifier, false);
             return true;
         }},
        {"AltEThenEscape",
         [&] {
             altAnd(Qt::Key_E, "e");
             const bool came = popupIs(edit);
             typedTap(Qt::Key_Escape);
             return came && popupIs(nullptr);
         }},
        {"AltEThenRightThenEscape",
         [&] {
             altAnd(Qt::Key_E, "e");
             const bool came = popupIs(edit);
             typedTap(Qt::Key_Right);
             const bool moved = popupIs(Menu()->menus().at(2));
             typedTap(Qt::Key_Escape);
             return came && moved && popupIs(nullptr);
         }},
        {"SetStateThenEscapeTwice",
         [&] {
             altAnd(Qt::Key_W, "w");
             const bool came = popupIs(windowsMenu()) && moveTo(windowsMenu(), item("WindowsRestoreState"));
             typedTap(Qt::Key_Right);
             const bool sub = popupIs(statesMenu());
             typedTap(Qt::Key_Escape);
             const bool back = popupIs(windowsMenu());
             typedTap(Qt::Key_Escape);
             return came && sub && back && popupIs(nullptr);
         }},
        {"TitleClickedThenEscape",
         [&] {
             QMenuBar *bar = m_window.menuBar();
             QTest::mouseClick(bar, Qt::LeftButton, {}, bar->actionGeometry(edit->menuAction()).center());
             const bool came = popupIs(edit);
             typedTap(Qt::Key_Escape);
             return came && popupIs(nullptr);
         }},
    };
    fromTheField(rows, {}, [this] {
        KeySpy returns(m_field, Qt::Key_Return);
        for (const char *letter : {"g", "e", "w"})
            typedTap(Qt::Key(QChar(QLatin1Char(*letter)).toUpper().unicode()), QLatin1String(letter));
        typedTap(Qt::Key_Left);
        typedModifier(Qt::Key_Alt, Qt::AltModifier, true);
        typedTap(Qt::Key_Return, QStringLiteral("\r"));
        typedModifier(Qt::Key_Alt, Qt::AltModifier, false);

        EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
        EXPECT_EQ(m_window.focusWidget(), m_field);
        EXPECT_EQ(m_field->text(), u"gew");
        EXPECT_EQ(m_field->cursorPosition(), 2);
        EXPECT_EQ(returns.presses, 1);
    });
}

// The Edit menu acts on the field the keys were in, however it was reached: by its
// letter, from the File menu with Right, or by the pointer passing over its title from
// another open menu. Moving along the bar gives the bar the keyboard until its menus
// close; the edit items still act on the field.
TEST_F(MenuKeys, TheEditMenuReachedFromAnotherTitleStillActsOnTheField)
{
    QMenu *file = Menu()->menus().at(0);
    QMenu *edit = Menu()->menus().at(1);
    // The pointer goes over the title: the open menu has grabbed the pointer and hands
    // the move on to the bar.
    const auto overTitle = [this](QMenu *open, QMenu *title) {
        QMenuBar *bar = m_window.menuBar();
        const QPoint at = bar->mapToGlobal(bar->actionGeometry(title->menuAction()).center());
        QMouseEvent move(QEvent::MouseMove, QPointF(open->mapFromGlobal(at)), QPointF(at), Qt::NoButton,
                         Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(open, &move);
    };
    const std::vector<BeforeRow> rows = {
        {"AltE", [&] {
             altAnd(Qt::Key_E, "e");
             return popupIs(edit);
         }},
        {"AltFThenRight", [&] {
             altAnd(Qt::Key_F, "f");
             const bool came = popupIs(file);
             typedTap(Qt::Key_Right);
             return came && popupIs(edit);
         }},
        {"AltGThenLeftThrice", [&] {
             altAnd(Qt::Key_G, "g");
             const bool came = popupIs(Menu()->menus().at(4));
             typedTap(Qt::Key_Left);
             typedTap(Qt::Key_Left);
             typedTap(Qt::Key_Left);
             return came && popupIs(edit);
         }},
        {"FileClickedThenPointerOverEdit", [&] {
             QMenuBar *bar = m_window.menuBar();
             QTest::mouseClick(bar, Qt::LeftButton, {}, bar->actionGeometry(file->menuAction()).center());
             const bool came = popupIs(file);
             overTitle(file, edit);
             return came && popupIs(edit);
         }},
        {"AltFThenPointerOverEdit", [&] {
             altAnd(Qt::Key_F, "f");
             const bool came = popupIs(file);
             overTitle(file, edit);
             return came && popupIs(edit);
         }},
    };
    fromTheField(
        rows,
        [this] {
            QTest::keyClicks(m_field, QStringLiteral("harbour"));
            QGuiApplication::clipboard()->setText(QStringLiteral("pier"));
        },
        [&] {
            for (const char *name : {"EditUndo", "EditPaste", "EditSelectAll"})
                EXPECT_TRUE(item(name)->isEnabled()) << name;
            // Nothing is selected: there is nothing to cut or copy.
            for (const char *name : {"EditCut", "EditCopy", "EditClear"})
                EXPECT_FALSE(item(name)->isEnabled()) << name;

            // Chosen from there, Select All selects the field's text.
            ASSERT_TRUE(edit->isVisible());
            QTest::mouseClick(edit, Qt::LeftButton, {}, edit->actionGeometry(item("EditSelectAll")).center());
            EXPECT_TRUE(QTest::qWaitFor([this] { return m_field->selectedText() == u"harbour"; }, 5000));
            EXPECT_TRUE(popupIs(nullptr));
            EXPECT_EQ(m_window.focusWidget(), m_field);
        });
}

// Ctrl+H, the item's key, hides, whatever the menus last showed.
TEST_F(MenuKeys, TheHideAllKeyHides)
{
    ASSERT_TRUE(open(Opening::MouseWithAlt));
    ASSERT_EQ(item("WindowsHideAll")->Text(), u"Show All");
    tap(Qt::Key_Escape);
    releaseAll();
    m_parts.log.clear();
    QTest::keyClick(m_field, Qt::Key_H, Qt::ControlModifier);
    QCoreApplication::processEvents();
    EXPECT_EQ(m_parts.log, QStringList{QStringLiteral("hideAll")});
    EXPECT_EQ(item("WindowsHideAll")->Text(), u"Hide All");
}

} // namespace
