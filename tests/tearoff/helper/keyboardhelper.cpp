// Run by the keyboard test on the xcb platform against an X server of its own, under a
// window manager where there is one; its keys and clicks go through the X server as a
// user's do (XTEST), so the Menu key is the platform's own. Its checks decide its exit code.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <ostream>

#include <QApplication>
#include <QGuiApplication>
#include <QLabel>
#include <QMenu>
#include <QPointer>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include "app/app.h"
#include "app/fakeappparts.h"
#include "app/menubar.h"
#include "controls/cpictscroller.h"
#include "fixtures/testpictures.h"
#include "main/xdisplay.h"
#include "shared/realeasyprefs.h"
#include "shared/tearfile.h"
#include "tearoff/tearoffwin.h"
#include "tearoff/tearoffwinfloat.h"

namespace {

constexpr quint32 kTab = 0xff09;
constexpr quint32 kSpace = 0x0020;
constexpr quint32 kMenu = 0xff67;
constexpr quint32 kF10 = 0xffc7;
constexpr quint32 kShift = 0xffe1;
constexpr quint32 kAlt = 0xffe9;

QStringList texts(const QMenu *menu)
{
    QStringList result;
    for (QAction *action : menu->actions())
        result << (action->isSeparator() ? QStringLiteral("-") : action->text());
    return result;
}

// The pop-up menus that came up, each noted with its rows and closed, as a user would
// dismiss it: a menu opened from a key runs inside that key's event.
class MenuWatch final
{
public:
    MenuWatch()
    {
        m_timer.setInterval(10);
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
            if (!menu || !menu->isVisible())
                return;
            seen.append(menu);
            rows.append(texts(menu));
            places.append(menu->geometry().topLeft());
            menu->close();
        });
        m_timer.start();
    }
    void clear()
    {
        seen.clear();
        rows.clear();
        places.clear();
    }
    // One menu came up and went.
    bool oneCame() const
    {
        return QTest::qWaitFor([this] { return !seen.isEmpty() && !QApplication::activePopupWidget(); }, 10000)
            && seen.size() == 1;
    }

    QList<QPointer<QMenu>> seen;
    QList<QStringList> rows;
    QList<QPoint> places;

private:
    QTimer m_timer;
};

struct KindCase
{
    friend void PrintTo(const KindCase &c, std::ostream *os) { *os << c.name; }
    const char *name;
    bool floating;
};

class TornOffKeyboard : public ::testing::TestWithParam<KindCase>
{
protected:
    void SetUp() override
    {
        ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("xcb"));
        ASSERT_TRUE(x.canType()) << "the X server has no XTEST";
        REALEasyPrefs::ResetForTests();
        REALEasyPrefs::InitPrefFile(QStringLiteral("Oculora Prefs."), QStringLiteral("Oculora"));
        app.registerApplication();
        app._ApplicationAddMenuHandlers();
        app.TearOffWebCams = folder.path();

        // A webcam with both contacts, refreshing stopped, with its picture in.
        TearFile::Record record;
        record.title = QStringLiteral("Pier");
        record.url = QStringLiteral("http://127.0.0.1:9/cam.jpg");
        record.rate = 10;
        record.bounds = QRect(200, 150, 320, 272);
        record.visible = true;
        record.floating = GetParam().floating;
        record.camEmail = QStringLiteral("owner@example.org");
        record.camICQ = QStringLiteral("123456");
        const QString path = folder.filePath(QStringLiteral("Pier"));
        ASSERT_TRUE(TearFile::write(path, record));
        window = GetParam().floating ? static_cast<TearOffWinBase *>(new TearOffWinFloat) : new TearOffWin;
        ASSERT_TRUE(window->OpenTearFile(path));
        window->setPicture(QImage::fromData(jpegOf(Qt::blue, {640, 480})));
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    }
    void TearDown() override
    {
        app.CloseAllWindows();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        REALEasyPrefs::ResetForTests();
    }

    QPoint middleOf(const QWidget *control) const { return control->mapToGlobal(control->rect().center()); }
    // A click on the title strip's empty part, as a user brings the window to the front.
    bool activate()
    {
        for (int attempt = 0; attempt < 5 && !window->isActiveWindow(); ++attempt) {
            x.click(window->titleText->mapToGlobal(window->titleText->rect().center()));
            if (QTest::qWaitFor([this] { return window->isActiveWindow(); }, 3000))
                break;
        }
        return window->isActiveWindow();
    }
    // The focus moved to the control, or stayed on it, once the key was taken.
    bool focusIsOn(const QWidget *control) const
    {
        return QTest::qWaitFor([control] { return QApplication::focusWidget() == control; }, 5000);
    }
    // Tab until the focus is on the control, each press taken before the next.
    bool tabTo(const QWidget *control)
    {
        for (int press = 0; press < 4 && QApplication::focusWidget() != control; ++press) {
            const QWidget *before = QApplication::focusWidget();
            x.key(kTab);
            if (!QTest::qWaitFor([before] { return QApplication::focusWidget() != before; }, 5000))
                return false;
        }
        return QApplication::focusWidget() == control;
    }
    bool aButtonHasTheFocus() const
    {
        const QWidget *focused = QApplication::focusWidget();
        return focused == window->closeBut || focused == window->mailBut || focused == window->rateMenu;
    }

    QTemporaryDir folder;
    FakeAppParts parts;
    App app{parts};
    XDisplay x{qEnvironmentVariable("DISPLAY")};
    QPointer<TearOffWinBase> window;
};

// Tab goes from the window to its buttons along the title strip and then to the status
// strip, and round; Shift+Tab goes back. The button with the focus shows it.
TEST_P(TornOffKeyboard, TabReachesEachButtonAndTheFocusShows)
{
    ASSERT_TRUE(activate());
    EXPECT_FALSE(aButtonHasTheFocus()) << "activated by a click, no button has the focus";
    const QImage unfocused = window->closeBut->grab().toImage();

    const QList<QWidget *> order{window->closeBut, window->mailBut, window->rateMenu, window->closeBut};
    for (QWidget *next : order) {
        x.key(kTab);
        EXPECT_TRUE(focusIsOn(next)) << qPrintable(next->objectName());
    }
    x.key(kTab, kShift);
    EXPECT_TRUE(focusIsOn(window->rateMenu));

    x.key(kTab);
    ASSERT_TRUE(focusIsOn(window->closeBut));
    const QImage focused = window->closeBut->grab().toImage();
    EXPECT_NE(focused, unfocused);
    EXPECT_EQ(focused.pixelColor(0, 0), window->closeBut->palette().color(QPalette::Highlight));
}

// Space opens the menu of the button that has the focus, as a click does; a click opens
// it as before and takes the focus nowhere.
TEST_P(TornOffKeyboard, SpaceOrAClickOpensTheButtonsMenuAndAClickTakesNoFocus)
{
    ASSERT_TRUE(activate());
    const struct
    {
        const char *name;
        QToolButton *button;
        std::function<QMenu *()> menu;
    } rows[] = {
        {"close", window->closeBut, [this] { return window->closeMenu(); }},
        {"contact", window->mailBut, [this] { return window->mailMenu; }},
        {"rate", window->rateMenu, [this] { return window->ratePopup(); }},
    };
    MenuWatch menus;
    for (const auto &row : rows) {
        menus.clear();
        x.click(middleOf(row.button));
        ASSERT_TRUE(menus.oneCame()) << row.name;
        EXPECT_EQ(menus.seen.constFirst().data(), row.menu()) << row.name;
        EXPECT_FALSE(aButtonHasTheFocus()) << row.name << ": the click took the focus";
    }
    for (const auto &row : rows) {
        ASSERT_TRUE(tabTo(row.button)) << row.name;
        menus.clear();
        x.key(kSpace);
        ASSERT_TRUE(menus.oneCame()) << row.name;
        EXPECT_EQ(menus.seen.constFirst().data(), row.menu()) << row.name;
        EXPECT_EQ(menus.rows.constFirst(), texts(row.menu())) << row.name;
        EXPECT_TRUE(focusIsOn(row.button)) << row.name;
    }
    // What each menu holds, as Space showed it.
    EXPECT_EQ(texts(window->closeMenu()).first(3), (QStringList{"Hide", "Close", "Edit…"}));
    EXPECT_EQ(texts(window->mailMenu), (QStringList{"email: owner@example.org", "ICQ: 123456"}));
    EXPECT_EQ(texts(window->ratePopup()).constFirst(), u"15 Seconds");
}

// The Menu key and Shift+F10 open the window's contextual menu, whether the window or one
// of its buttons has the focus: the menu the secondary button opens on the picture.
TEST_P(TornOffKeyboard, TheMenuKeyAndShiftF10OpenThePicturesMenu)
{
    ASSERT_TRUE(activate());
    const QStringList pictureMenu{"Copy Picture", "Export Picture…"};
    const struct
    {
        const char *name;
        std::function<void()> ask;
        bool onAButton;
    } rows[] = {
        {"SecondaryButton", [this] { x.click(middleOf(window->imagen), 3); }, false},
        {"MenuKey", [this] { x.key(kMenu); }, false},
        {"ShiftF10", [this] { x.key(kF10, kShift); }, false},
        {"MenuKeyOnAButton", [this] { x.key(kMenu); }, true},
        {"ShiftF10OnAButton", [this] { x.key(kF10, kShift); }, true},
    };
    MenuWatch menus;
    for (const auto &row : rows) {
        if (row.onAButton && QApplication::focusWidget() != window->rateMenu) {
            x.key(kTab, kShift);
            ASSERT_TRUE(focusIsOn(window->rateMenu)) << row.name;
        }
        menus.clear();
        row.ask();
        ASSERT_TRUE(menus.oneCame()) << row.name;
        EXPECT_EQ(menus.seen.constFirst().data(), window->WinContextMenu) << row.name;
        EXPECT_EQ(menus.rows.constFirst(), pictureMenu) << row.name;
    }
}

// Alt and a title's marked letter opens that menu of the menu bar, which the window does
// not show, at the window's top left corner; the window keeps the keyboard.
TEST_P(TornOffKeyboard, AltAndATitlesLetterOpensThatMenuAtTheWindowsCorner)
{
    ASSERT_TRUE(activate());
    MenuWatch menus;
    for (QMenu *menu : Menu()->menus()) {
        const QKeySequence key = QKeySequence::mnemonic(menu->title());
        ASSERT_FALSE(key.isEmpty()) << qPrintable(menu->title());
        // The key symbol of the lower-case letter is its character code.
        const auto letter = quint32(QChar(key[0].key()).toLower().unicode());
        menus.clear();
        x.key(letter, kAlt);
        ASSERT_TRUE(menus.oneCame()) << qPrintable(menu->title());
        EXPECT_EQ(menus.seen.constFirst().data(), menu) << qPrintable(menu->title());
        EXPECT_EQ(menus.places.constFirst(), window->mapToGlobal(QPoint(0, 0))) << qPrintable(menu->title());
        EXPECT_TRUE(window->isActiveWindow()) << qPrintable(menu->title());
    }
}

INSTANTIATE_TEST_SUITE_P(Kinds, TornOffKeyboard,
                         ::testing::Values(KindCase{"Normal", false}, KindCase{"Floating", true}),
                         [](const auto &info) { return std::string(info.param.name); });

} // namespace
