#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <functional>
#include <ostream>
#include <string>
#include <tuple>

#include <QColor>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "fixtures/scriptedserver.h"
#include "fixtures/testpictures.h"
#include "fixtures/xserver.h"
#include "program.h"
#include "xdisplay.h"

// The program quits as the desktop ends it (SIGTERM) or as its terminal goes (SIGHUP)
// while a menu is up: each menu of the browser's menu bar, and each tool button's menu of
// the browser and of a torn-off window, opened for real with the pointer and the keys.
namespace {

constexpr quint32 kRight = 0xff53;  // XK_Right
constexpr quint32 kUp = 0xff52;     // XK_Up
constexpr quint32 kReturn = 0xff0d; // XK_Return

// The program's windows on the display, and the test's hands on them.
class Screen final
{
public:
    explicit Screen(const QString &display) : m_x(display) {}

    XDisplay &x() { return m_x; }
    XDisplay::Window browser() const { return m_x.window("Oculora Browser"); }
    XDisplay::Window tornOff() const { return m_x.window("Quay"); }

    // Does what opens a menu until one is up at the point where it was asked for; the
    // first tries may come before the window is ready for them (a picture still on its
    // way). action does it and says where.
    bool openBy(const std::function<QPoint()> &action)
    {
        for (int attempt = 0; attempt < 10; ++attempt) {
            const QPoint at = action();
            if (Fixtures::waitUntil([&] { return menuAt(at); }, 3000))
                return true;
        }
        return false;
    }

    // Whether a menu is up with its top edge near the point (a menu that would not fit
    // the screen sideways is moved in).
    bool menuAt(QPoint at) const
    {
        const QList<XDisplay::Window> up = m_x.popups();
        return std::any_of(up.cbegin(), up.cend(), [at](const XDisplay::Window &menu) {
            const QRect edge = menu.geometry.adjusted(-48, -48, 48, 0);
            return edge.contains(at) && at.y() < menu.geometry.top() + 48;
        });
    }

    // The menu of the browser's menu bar, counted from File (0): File opens with a click
    // on its title, the others in turn with the right arrow.
    bool openMenuBar(int menu)
    {
        if (!openBy([&] {
                // Where the window is now: it may still be being placed.
                const QPoint title = browser().geometry.topLeft() + QPoint(18, 9);
                m_x.click(title);
                return title;
            }))
            return false;
        // Off the menu bar, which would take the menu back to the title under the pointer.
        m_x.moveTo(browser().geometry.bottomRight() + QPoint(10, 10));
        for (int step = 0; step < menu; ++step) {
            // One menu is up, then the next in its place.
            xcb_window_t shown = 0;
            if (!Fixtures::waitUntil([&] { return (shown = onlyMenu()) != 0; }, 20000))
                return false;
            // A key that came before the menu took the keyboard is lost: pressed again.
            bool moved = false;
            for (int press = 0; press < 4 && !moved; ++press) {
                m_x.key(kRight);
                moved = Fixtures::waitUntil(
                    [&] {
                        const xcb_window_t now = onlyMenu();
                        return now != 0 && now != shown;
                    },
                    5000);
            }
            if (!moved)
                return false;
        }
        return true;
    }

    // The one menu up, or none (0) while there is none or more than one.
    xcb_window_t onlyMenu() const
    {
        const QList<XDisplay::Window> up = m_x.popups();
        return up.size() == 1 ? up.constFirst().id : 0;
    }

    // The webcam of the recent list is shown in the browser, chosen in the Go menu.
    bool showRecentWebcam()
    {
        if (!openMenuBar(4))
            return false;
        // The last row, whichever row the keys have reached: the webcam.
        m_x.key(kUp);
        m_x.key(kReturn);
        return Fixtures::waitUntil([this] { return m_x.popups().isEmpty(); }, 10000);
    }

private:
    XDisplay m_x;
};

struct MenuCase
{
    const char *name;
    std::function<bool(Screen &)> open;
};

bool clickBrowser(Screen &screen, QPoint fromTopLeft, int fromBottom = -1)
{
    return screen.openBy([&] {
        const QRect window = screen.browser().geometry;
        const int y = fromBottom < 0 ? window.top() + fromTopLeft.y() : window.bottom() - fromBottom;
        const QPoint at(window.left() + fromTopLeft.x(), y);
        screen.x().click(at);
        return at;
    });
}

// A point of the torn-off window: x from its left (or, negative, from its right), y from
// its top (or, negative, from its bottom).
bool clickTornOff(Screen &screen, QPoint at, int button = 1)
{
    return screen.openBy([&] {
        const QRect window = screen.tornOff().geometry;
        const int x = at.x() >= 0 ? window.left() + at.x() : window.right() + 1 + at.x();
        const int y = at.y() >= 0 ? window.top() + at.y() : window.bottom() + 1 + at.y();
        screen.x().click(QPoint(x, y), button);
        return QPoint(x, y);
    });
}

MenuCase menuBar(const char *name, int index)
{
    return {name, [index](Screen &screen) { return screen.openMenuBar(index); }};
}

const MenuCase kMenus[] = {
    menuBar("File", 0),
    menuBar("Edit", 1),
    menuBar("NewCams", 2),
    menuBar("TopCams", 3),
    menuBar("Go", 4),
    menuBar("Windows", 5),
    menuBar("Links", 6),
    // The browser's tool buttons: the site links left of the address (once a webcam is
    // shown) and the refresh rate under the picture.
    {"BrowserLinks",
     [](Screen &screen) { return screen.showRecentWebcam() && clickBrowser(screen, QPoint(273, 36)); }},
    {"BrowserRate", [](Screen &screen) { return clickBrowser(screen, QPoint(300, 0), 8); }},
    // The torn-off window's: close and contact in the title strip, the rate in the status
    // strip, and the picture's own menu.
    {"TornOffClose", [](Screen &screen) { return clickTornOff(screen, QPoint(8, 7)); }},
    {"TornOffRate", [](Screen &screen) { return clickTornOff(screen, QPoint(10, -8)); }},
    {"TornOffContact", [](Screen &screen) { return clickTornOff(screen, QPoint(-30, 9)); }},
    {"TornOffPicture", [](Screen &screen) { return clickTornOff(screen, QPoint(137, 107), 3); }},
};

struct SignalCase
{
    const char *name;
    int number;
};

void PrintTo(const MenuCase &row, std::ostream *out)
{
    *out << row.name;
}

void PrintTo(const SignalCase &row, std::ostream *out)
{
    *out << row.name;
}

const SignalCase kSignals[] = {{"SIGTERM", SIGTERM}, {"SIGHUP", SIGHUP}};

class QuitWithAMenuUp : public ::testing::TestWithParam<std::tuple<MenuCase, SignalCase>>
{};

TEST_P(QuitWithAMenuUp, EndsWithStatusZeroAndItsFilesWritten)
{
    const auto &[menu, signal] = GetParam();
    if (!Fixtures::XServer::available())
        GTEST_SKIP() << "Xvfb is not installed";
    Fixtures::XServer server;
    ASSERT_TRUE(server.start({QStringLiteral("1280x1024x24")}));
    Screen screen(server.display());
    ASSERT_TRUE(screen.x().connected());
    if (!screen.x().canType())
        GTEST_SKIP() << "the X server has no XTEST";

    Fixtures::ScriptedServer camera;
    camera.setDefaultReply(Fixtures::Reply::ok(jpegOf(Qt::blue, {275, 180}), "Content-Type: image/jpeg\r\n"));
    ASSERT_TRUE(camera.listenLocal());
    const QByteArray address = camera.url(QStringLiteral("/cam.jpg")).toUtf8();

    Program program;
    const QString tearFile = program.settings(QStringLiteral("TearOff WebCams/Quay"));
    ASSERT_TRUE(QDir().mkpath(QFileInfo(tearFile).path()));
    {
        // One recent webcam, and one torn-off window with a contact, right of the browser.
        QFile recent(program.settings(QStringLiteral("recent.txt")));
        ASSERT_TRUE(recent.open(QIODevice::WriteOnly));
        recent.write("1\nHarbour\n" + address + "\n0\n\n\n\n\n\n\n");
        QFile tear(tearFile);
        ASSERT_TRUE(tear.open(QIODevice::WriteOnly));
        tear.write("Quay\n" + address
                   + "\n0\nUserID\n\n980,100,275,214\n1\nFloating:false\n0\n0,0\n\nowner@example.org\n\n\n100\n1\n0\n0\n");
    }
    program.start(QStringLiteral("xcb"), server.display());
    ASSERT_TRUE(Fixtures::waitUntil(
        [&] { return screen.browser().id != 0 && screen.tornOff().id != 0 && program.launched(); }, 60000))
        << program.output().constData();

    ASSERT_TRUE(menu.open(screen)) << "no menu came up; " << program.output().constData();
    ASSERT_TRUE(program.running());
    program.signal(signal.number);
    EXPECT_TRUE(program.endedCleanly()) << qPrintable(program.howItEnded()) << "; " << program.output().constData();
    QFile prefs(program.settings(QStringLiteral("Oculora Prefs.")));
    ASSERT_TRUE(prefs.open(QIODevice::ReadOnly));
    EXPECT_TRUE(prefs.readAll().contains("OculWin"));
    EXPECT_TRUE(QFileInfo::exists(tearFile));
}

INSTANTIATE_TEST_SUITE_P(Menus, QuitWithAMenuUp, ::testing::Combine(::testing::ValuesIn(kMenus), ::testing::ValuesIn(kSignals)),
                         [](const auto &info) {
                             return std::string(std::get<0>(info.param).name) + "_" + std::get<1>(info.param).name;
                         });

} // namespace
