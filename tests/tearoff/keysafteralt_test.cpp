#include <gtest/gtest.h>

#include <functional>

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QStyleFactory>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeWidget>

#include "browser/explorerwin.h"
#include "controls/extensioniconstyle.h"
#include "runtime/keyboard.h"
#include "tools/checkcamswin.h"
#include "tools/searchwin.h"
#include "tornofffixture.h"

// The keys typed after a lone Alt, or after a menu opened with Alt and its letter and
// closed with Escape, reach the control that had them before, in every window the menus
// open from: the browser, under its bar, and a torn-off window, the search and the
// checker, at their corner.
namespace {

class KeysAfterAlt : public TornOff
{
protected:
    void SetUp() override
    {
        TornOff::SetUp();
        setLibraries(standard.path(), user.path());
        Runtime::Keyboard::setModifiersForTests(Qt::NoModifier);
    }
    void TearDown() override
    {
        if (QWidget *popup = QApplication::activePopupWidget())
            popup->close();
        for (SearchWin *window : SearchWin::windows())
            delete window;
        if (CheckCamsWin::exists())
            delete CheckCamsWin::instance();
        if (ExplorerWin::exists())
            delete ExplorerWin::instance();
        Runtime::Keyboard::setModifiersForTests(std::nullopt);
        TornOff::TearDown();
    }

    // A key as the X server sends it: to the open menu, which has the keyboard, else to
    // the active window, which hands it to the control that has the focus.
    void typed(Qt::Key code, bool press, const QString &text = {}) { typedWith(code, press, m_held, text); }
    void typedWith(Qt::Key code, bool press, Qt::KeyboardModifiers held, const QString &text)
    {
        QWidget *to = QApplication::activePopupWidget();
        if (!to)
            to = QApplication::activeWindow();
        ASSERT_NE(to, nullptr);
        QTest::simulateEvent(to->windowHandle(), press, code, held, text, false);
    }
    // The X server tells the keys held before Alt's own press or release.
    void alt(bool press)
    {
        const Qt::KeyboardModifiers before = m_held;
        m_held.setFlag(Qt::AltModifier, press);
        Runtime::Keyboard::setModifiersForTests(m_held);
        typedWith(Qt::Key_Alt, press, before, {});
    }
    void tap(Qt::Key code, const QString &text = {})
    {
        typed(code, true, text);
        typed(code, false, text);
    }
    static bool popupIs(const QWidget *menu)
    {
        return QTest::qWaitFor([menu] { return QApplication::activePopupWidget() == menu; }, 5000);
    }

    QTemporaryDir standard;
    QTemporaryDir user;
    // The program's own style, as the browser's bar has it.
    ExtensionIconStyle style{QStyleFactory::create(QStringLiteral("fusion"))};
    Qt::KeyboardModifiers m_held;
};

// Counts the presses that reach a control.
class KeySpy final : public QObject
{
public:
    explicit KeySpy(QObject *control) { control->installEventFilter(this); }
    QList<int> keys;

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::KeyPress)
            keys << static_cast<QKeyEvent *>(event)->key();
        return false;
    }
};

TEST_F(KeysAfterAlt, TheNextKeysReachTheControlThatHadThem)
{
    const struct
    {
        const char *name;
        // Shows the window and gives the keyboard to the control it returns.
        std::function<QWidget *()> open;
    } windows[] = {
        {"Browser",
         [this] {
             ExplorerWin *browser = ExplorerWin::instance();
             browser->menuBar()->setStyle(&style);
             browser->show();
             return browser->urlText;
         }},
        {"TornOff",
         [this] {
             QImage picture(64, 48, QImage::Format_RGB32);
             picture.fill(Qt::blue);
             TearOffWinBase *window = tearOff(cam(QStringLiteral("Quay")), picture, 10);
             return static_cast<QWidget *>(window);
         }},
        {"Search",
         [] {
             SearchWin *window = SearchWin::NewSearch();
             return window->textField;
         }},
        {"Check",
         [] {
             CheckCamsWin *window = CheckCamsWin::instance();
             window->Show();
             return window->failedList;
         }},
    };
    QMenu *edit = Menu()->menus().at(1);
    const struct
    {
        const char *name;
        std::function<bool()> keys; // false: the menu did not come or go
    } befores[] = {
        {"LoneAlt",
         [this] {
             alt(true);
             alt(false);
             return true;
         }},
        {"AltEThenEscape",
         [&] {
             alt(true);
             tap(Qt::Key_E, QStringLiteral("e"));
             alt(false);
             const bool came = popupIs(edit);
             tap(Qt::Key_Escape);
             return came && popupIs(nullptr);
         }},
    };
    for (const auto &window : windows) {
        for (const auto &before : befores) {
            SCOPED_TRACE(std::string(window.name) + ' ' + before.name);
            [&] {
                QWidget *control = window.open();
                QWidget *shown = control->window();
                ASSERT_TRUE(QTest::qWaitForWindowExposed(shown));
                shown->activateWindow();
                QApplication::setActiveWindow(shown);
                ASSERT_TRUE(QTest::qWaitForWindowActive(shown));
                control->setFocus();
                auto *field = qobject_cast<QLineEdit *>(control);
                if (field)
                    field->clear();
                ASSERT_TRUE(before.keys());

                KeySpy spy(control);
                for (const char *letter : {"g", "e", "w"})
                    tap(Qt::Key(QChar(QLatin1Char(*letter)).toUpper().unicode()), QLatin1String(letter));
                tap(Qt::Key_Down);
                EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
                EXPECT_EQ(QApplication::focusWidget(), control);
                EXPECT_EQ(spy.keys, (QList<int>{Qt::Key_G, Qt::Key_E, Qt::Key_W, Qt::Key_Down}));
                if (field) {
                    EXPECT_EQ(field->text(), u"gew");
                }
            }();
            if (QWidget *popup = QApplication::activePopupWidget())
                popup->close();
            if (m_held.testFlag(Qt::AltModifier))
                alt(false);
        }
    }
}

} // namespace
