#include <gtest/gtest.h>

#include <csignal>
#include <optional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "fixtures/scriptedserver.h"
#include "fixtures/testpictures.h"
#include "fixtures/xserver.h"
#include "program.h"
#include "xdisplay.h"

// The program on an X screen of its own with a real window manager (openbox), which
// frames its windows, places them, hands the focus on and tells the frames' sizes as a
// desktop does; the test types and looks as a user would.
namespace {

constexpr quint32 kH = 0x68; // XK_h
constexpr quint32 kI = 0x69; // XK_i
constexpr quint32 kQ = 0x71; // XK_q
constexpr quint32 kControl = 0xffe3; // XK_Control_L

class UnderAWindowManager : public ::testing::Test
{
protected:
    // An X screen of that size with openbox managing it.
    void startDesktop(const QString &size)
    {
        if (!Fixtures::XServer::available() || !Fixtures::XServer::windowManagerAvailable())
            GTEST_SKIP() << "Xvfb or openbox is not installed";
        ASSERT_TRUE(m_server.start({size + QStringLiteral("x24")}));
        ASSERT_TRUE(m_server.startWindowManager());
        m_x = std::make_unique<XDisplay>(m_server.display());
        ASSERT_TRUE(m_x->connected());
        if (!m_x->canType())
            GTEST_SKIP() << "the X server has no XTEST";
    }
    void start(Program &program) { program.start(QStringLiteral("xcb"), m_server.display()); }

    // A file of the program's home, written before it starts.
    static void write(const Program &program, const QString &name, const QByteArray &contents)
    {
        const QString path = program.home(name);
        ASSERT_TRUE(QDir().mkpath(QFileInfo(path).path()));
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(contents);
    }
    static void writeSettings(const Program &program, const QByteArray &preferences)
    {
        write(program, QStringLiteral(".config/Oculora/Oculora Prefs."), preferences);
    }
    // A torn-off window "Quay" showing a webcam of the test's own, right of the browser.
    void writeTornOff(const Program &program)
    {
        if (!m_camera.isListening()) {
            m_camera.setDefaultReply(Fixtures::Reply::ok(jpegOf(Qt::blue, {275, 180}), "Content-Type: image/jpeg\r\n"));
            ASSERT_TRUE(m_camera.listenLocal());
        }
        write(program, QStringLiteral(".config/Oculora/TearOff WebCams/Quay"),
              "Quay\n" + m_camera.url(QStringLiteral("/cam.jpg")).toUtf8()
                  + "\n0\nUserID\n\n980,100,275,214\n1\nFloating:false\n0\n0,0\n\n\n\n\n100\n1\n0\n0\n");
    }

    XDisplay::Window browser() const { return m_x->window("Oculora Browser"); }
    XDisplay::Window tornOff() const { return m_x->window("Quay"); }
    int count(const QByteArray &title) const
    {
        int found = 0;
        for (const XDisplay::Window &window : m_x->windows())
            found += !window.popup && window.title.startsWith(title);
        return found;
    }
    // The window manager has framed the browser: it is on screen as the user sees it.
    bool browserFramed() const
    {
        const XDisplay::Window window = browser();
        return window.id != 0 && window.frame != window.geometry;
    }

    Fixtures::XServer m_server;
    std::unique_ptr<XDisplay> m_x;
    Fixtures::ScriptedServer m_camera;
};

// A second start brings the running program's browser forward and ends with status 0;
// a program killed leaves nothing that keeps the next start from being the program.
TEST_F(UnderAWindowManager, ASecondStartBringsTheRunningBrowserForwardAndEnds)
{
    startDesktop(QStringLiteral("1280x1024"));
    Program first;
    // The browser hidden at the last quit, a torn-off window on screen.
    writeSettings(first, "OculWin\nfalse\n");
    writeTornOff(first);
    start(first);
    ASSERT_TRUE(Fixtures::waitUntil([&] { return tornOff().id != 0 && first.launched(); }, 60000))
        << first.output().constData();
    ASSERT_EQ(browser().id, 0u);

    Program second(first.home());
    start(second);
    EXPECT_TRUE(second.endedCleanly()) << qPrintable(second.howItEnded()) << "; " << second.output().constData();
    EXPECT_TRUE(Fixtures::waitUntil([&] { return browser().id != 0; }, 30000));
    EXPECT_EQ(count("Oculora Browser"), 1);
    EXPECT_EQ(count("Quay"), 1);

    first.signal(SIGKILL);
    ASSERT_TRUE(Fixtures::waitUntil([&] { return !first.running() && tornOff().id == 0; }, 30000));
    Program third(first.home());
    start(third);
    ASSERT_TRUE(Fixtures::waitUntil([&] { return tornOff().id != 0; }, 60000)) << third.output().constData();
    Program fourth(first.home());
    start(fourth);
    EXPECT_TRUE(fourth.endedCleanly()) << qPrintable(fourth.howItEnded()) << "; " << fourth.output().constData();
    EXPECT_TRUE(Fixtures::waitUntil([&] { return browser().id != 0; }, 30000));
    EXPECT_TRUE(third.running());
    third.signal(SIGTERM);
    EXPECT_TRUE(third.endedCleanly()) << third.output().constData();
}

// What the user does, one step at a time, until the program is left with no window
// that could bring the hidden browser back but a desktop webcam, which takes no input.
struct DeadEndCase
{
    const char *name;
    bool tornOff;
    // The keys in order (Control held), each with the browser's state it waits for
    // after it, if any.
    std::vector<std::pair<quint32, std::optional<bool>>> steps;
};

void PrintTo(const DeadEndCase &row, std::ostream *out)
{
    *out << row.name;
}

class NoDeadEnd : public UnderAWindowManager, public ::testing::WithParamInterface<DeadEndCase>
{};

// The browser stays, or comes back, and the keys still reach the program: Quit quits,
// with the browser recorded as shown.
TEST_P(NoDeadEnd, TheBrowserStaysWhenADesktopWebcamIsAllThatIsLeft)
{
    startDesktop(QStringLiteral("1280x1024"));
    Program program;
    write(program, QStringLiteral(".config/Oculora/monitors/mon0.inf"), "\n8\nfill\n");
    write(program, QStringLiteral(".config/Oculora/monitors/mon0.jpg"), jpegOf(Qt::blue, {100, 80}));
    if (GetParam().tornOff)
        writeTornOff(program);
    start(program);
    const auto desktopWebcamShown = [&] {
        for (const XDisplay::Window &window : m_x->windows()) {
            if (!window.popup && window.geometry == QRect(0, 0, 1280, 1024))
                return true;
        }
        return false;
    };
    ASSERT_TRUE(Fixtures::waitUntil(
        [&] {
            return browserFramed() && desktopWebcamShown() && (!GetParam().tornOff || tornOff().id != 0)
                && program.launched();
        },
        60000))
        << program.output().constData();

    for (const auto &[key, browserShown] : GetParam().steps) {
        m_x->key(key, kControl);
        if (browserShown)
            ASSERT_TRUE(Fixtures::waitUntil([&] { return (browser().id != 0) == *browserShown; }, 30000))
                << "after " << char(key);
    }
    m_x->key(kQ, kControl);
    EXPECT_TRUE(program.endedCleanly()) << qPrintable(program.howItEnded()) << "; " << program.output().constData();
    QFile prefs(program.settings(QStringLiteral("Oculora Prefs.")));
    ASSERT_TRUE(prefs.open(QIODevice::ReadOnly));
    EXPECT_TRUE(prefs.readAll().contains("OculWin\ntrue"));
}

INSTANTIATE_TEST_SUITE_P(
    Steps, NoDeadEnd,
    ::testing::Values(
        // Hide All, then Hide Oculora Browser.
        DeadEndCase{"HideAllThenHideTheBrowser", false, {{kH, std::nullopt}, {kI, std::nullopt}}},
        // The browser hidden while a torn-off window is on screen, then Hide All from it.
        DeadEndCase{"HideTheBrowserThenHideAll", true, {{kI, false}, {kH, true}}}),
    [](const auto &info) { return std::string(info.param.name); });

// On a small screen the browser's frame, title bar and all, opens wholly on it.
TEST_F(UnderAWindowManager, TheBrowserOpensWithItsFrameWhollyOnASmallScreen)
{
    startDesktop(QStringLiteral("800x600"));
    Program program;
    start(program);
    ASSERT_TRUE(Fixtures::waitUntil([&] { return browserFramed() && program.launched(); }, 60000))
        << program.output().constData();
    EXPECT_TRUE(Fixtures::waitUntil([&] { return QRect(0, 0, 800, 600).contains(browser().frame); }, 10000))
        << browser().frame.x() << "," << browser().frame.y() << " " << browser().frame.width() << "x"
        << browser().frame.height();
}

// Windows ▸ Hide Oculora Browser twice, twice over, puts the browser back exactly where
// it was, frame and all: where the window manager placed it at its first start.
TEST_F(UnderAWindowManager, TheBrowserHiddenAndShownComesBackExactlyWhereItWas)
{
    startDesktop(QStringLiteral("1280x1024"));
    Program program;
    writeTornOff(program);
    start(program);
    ASSERT_TRUE(Fixtures::waitUntil([&] { return browserFramed() && tornOff().id != 0 && program.launched(); },
                                    60000))
        << program.output().constData();
    // Round 0 finds the browser where the launch left it; each later one where the one
    // before left it.
    QRect before;
    for (int round = 0; round <= 2; ++round) {
        SCOPED_TRACE(round);
        if (round == 1)
            before = browser().frame;
        m_x->key(kI, kControl);
        ASSERT_TRUE(Fixtures::waitUntil([&] { return browser().id == 0; }, 30000));
        // The torn-off window has the focus now.
        ASSERT_TRUE(Fixtures::waitUntil([&] { return tornOff().id != 0; }, 30000));
        m_x->key(kI, kControl);
        ASSERT_TRUE(Fixtures::waitUntil([&] { return browserFramed(); }, 30000));
        ASSERT_TRUE(QRect(0, 0, 1280, 1024).contains(browser().frame));
        if (round > 0)
            EXPECT_TRUE(Fixtures::waitUntil([&] { return browser().frame == before; }, 10000))
                << browser().frame.x() << "," << browser().frame.y() << " for " << before.x() << "," << before.y();
    }
    program.signal(SIGTERM);
    EXPECT_TRUE(program.endedCleanly()) << program.output().constData();
}

} // namespace
