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
#include <QProcess>
#include <QProcessEnvironment>

#include "underawindowmanager.h"

namespace {

constexpr quint32 kEscape = 0xff1b; // XK_Escape
constexpr quint32 kRight = 0xff53; // XK_Right
constexpr quint32 kAlt = 0xffe9; // XK_Alt_L
constexpr quint32 kG = 0x67; // XK_g
constexpr quint32 kT = 0x74; // XK_t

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
    // The browser refused to hide, and its note says why.
    bool toldWhy = false;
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
        ASSERT_NO_FATAL_FAILURE(waitForTheKeyboard()) << "before " << char(key);
        m_x->key(key, kControl);
        if (browserShown)
            ASSERT_TRUE(Fixtures::waitUntil([&] { return (browser().id != 0) == *browserShown; }, 30000))
                << "after " << char(key);
    }
    if (GetParam().toldWhy)
        answerTheNote();
    quitWithTheBrowserShown(program);
}

INSTANTIATE_TEST_SUITE_P(
    Steps, NoDeadEnd,
    ::testing::Values(
        // Hide All, then Hide Oculora Browser.
        DeadEndCase{"HideAllThenHideTheBrowser", false, {{kH, std::nullopt}, {kI, true}}, true},
        // The browser hidden while a torn-off window is on screen, then Hide All from it.
        DeadEndCase{"HideTheBrowserThenHideAll", true, {{kI, false}, {kH, true}}}),
    [](const auto &info) { return std::string(info.param.name); });

// What the user does to the windows with a torn-off window up, one step at a time: the
// browser is left on screen (mapped, not minimized) whenever nothing else that takes
// input is, and the keys still reach the program: Quit quits, with the browser recorded
// as shown.
struct WayBackStep
{
    enum Action {
        Key,
        MinimizeBrowser,
        MinimizeTornOff,
        CloseBrowser,
        CloseTornOff,
        CloseTornOffByItsCommand,
        Cancel,
        AnswerTheNote,
        ClickTheTrayIcon
    } action;
    quint32 key = 0; // with Control held
    // Whether the browser, the torn-off window and its login prompt are on screen after
    // it; unchecked when not given.
    std::optional<bool> browserShown;
    std::optional<bool> tornOffShown;
    std::optional<bool> promptShown;
};

struct WayBackCase
{
    const char *name;
    std::vector<WayBackStep> steps;
    // The browser was hidden at the last quit: the launch does not make it.
    bool browserHidden = false;
    // The torn-off window's webcam asks for a login: its prompt is up, modal.
    bool login = false;
    // The desktop's system tray: none, icewm's, one that docks no icon (the test's), or a
    // stand-in of the test's that docks every icon, started and ended by the test itself.
    enum Tray { NoTray, Icewm, DocksNothing, StandIn } tray = NoTray;
};

void PrintTo(const WayBackCase &row, std::ostream *out)
{
    *out << row.name;
}

// A desktop with that system tray: icewm's, the test's own under openbox, or none.
class UnderATray : public UnderAWindowManager
{
protected:
    void startDesktopWith(WayBackCase::Tray tray)
    {
        startDesktop(QStringLiteral("1280x1024"), tray == WayBackCase::Icewm ? Fixtures::XServer::WindowManager::Icewm
                                                                            : Fixtures::XServer::WindowManager::Openbox);
        if (HasFatalFailure() || IsSkipped())
            return;
        if (tray == WayBackCase::DocksNothing)
            ASSERT_TRUE(m_x->ownSystemTray());
    }

    // The stand-in tray comes, as a panel starting at a login would: once it holds the
    // system-tray selection. It may press the hide itself as it docks the icon.
    void startStandInTray(bool hideAsItDocks = false)
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("DISPLAY"), m_server.display());
        environment.remove(QStringLiteral("XAUTHORITY"));
        m_standIn.setProcessEnvironment(environment);
        m_standIn.setProcessChannelMode(QProcess::ForwardedChannels);
        m_standIn.start(QStringLiteral(OCULORA_STANDIN_TRAY),
                        hideAsItDocks ? QStringList{QStringLiteral("hide as it docks")} : QStringList());
        ASSERT_TRUE(m_standIn.waitForStarted(30000)) << qPrintable(m_standIn.errorString());
        ASSERT_TRUE(Fixtures::waitUntil([&] { return m_x->hasSystemTray(); }, 30000)) << "the stand-in tray has not come";
    }
    // It gives back the icons it holds and runs on, as a tray that hides them.
    void standInTrayLetsGo()
    {
        m_standIn.write("let go\n");
        ASSERT_TRUE(m_standIn.waitForBytesWritten(30000));
    }
    // It goes, as a panel that ends: its windows go with it.
    void endStandInTray()
    {
        m_standIn.terminate();
        ASSERT_TRUE(m_standIn.waitForFinished(30000));
        ASSERT_TRUE(Fixtures::waitUntil([&] { return !m_x->hasSystemTray(); }, 30000));
    }
    void TearDown() override
    {
        if (m_standIn.state() != QProcess::NotRunning) {
            m_standIn.kill();
            m_standIn.waitForFinished(30000);
        }
    }

    QProcess m_standIn;
};

class NoWayLost : public UnderATray, public ::testing::WithParamInterface<WayBackCase>
{};

TEST_P(NoWayLost, TheBrowserComesBackWhenTheLastWayBackLeavesTheScreen)
{
    const WayBackCase &row = GetParam();
    startDesktopWith(row.tray);
    if (HasFatalFailure() || IsSkipped())
        return;
    Program program;
    if (row.login) {
        m_camera.setDefaultReply(Fixtures::Reply::ok("login", "WWW-Authenticate: Basic realm=\"cams\"\r\n", 401));
        ASSERT_TRUE(m_camera.listenLocal());
    }
    if (row.browserHidden) {
        writeSettings(program, "OculWin\nfalse\n");
        writeTornOff(program);
        start(program);
        ASSERT_TRUE(Fixtures::waitUntil([&] { return tornOff().id != 0 && program.launched(); }, 60000))
            << program.output().constData();
    } else {
        startWithATornOff(program);
        if (HasFatalFailure())
            return;
    }
    const auto prompt = [&] { return m_x->window("Authentication"); };
    // The icon shows in its slot of the tray, where the user sees it.
    if (row.tray == WayBackCase::Icewm)
        ASSERT_TRUE(Fixtures::waitUntil([&] { return !m_x->trayIcons().isEmpty(); }, 30000))
            << "no icon shows in the tray";
    if (row.login)
        ASSERT_TRUE(Fixtures::waitUntil([&] { return prompt().id != 0; }, 30000));
    int number = 0;
    for (const WayBackStep &step : row.steps) {
        SCOPED_TRACE(++number);
        switch (step.action) {
        case WayBackStep::Key:
            ASSERT_NO_FATAL_FAILURE(waitForTheKeyboard());
            m_x->key(step.key, kControl);
            break;
        case WayBackStep::MinimizeBrowser:
            m_x->minimize(browser().id);
            break;
        case WayBackStep::MinimizeTornOff:
            m_x->minimize(tornOff().id);
            break;
        case WayBackStep::CloseBrowser:
            m_x->closeByWindowManager(browser().id);
            break;
        case WayBackStep::CloseTornOff:
            m_x->closeByWindowManager(tornOff().id);
            break;
        case WayBackStep::CloseTornOffByItsCommand:
            // Its × menu's Close, then the question's Close (Cancel is the default).
            m_x->click(tornOff().geometry.topLeft() + QPoint(8, 7));
            ASSERT_TRUE(Fixtures::waitUntil([&] { return !m_x->popups().isEmpty(); }, 30000));
            m_x->key(kDown);
            m_x->key(kDown);
            m_x->key(kReturn);
            // The question has no title of its own.
            ASSERT_TRUE(Fixtures::waitUntil([&] { return count("") > count("Quay"); }, 30000));
            m_x->key(kTab, kShift);
            m_x->key(kSpace);
            break;
        case WayBackStep::Cancel:
            // The webcam stops asking, so that the next refresh brings no new prompt in
            // place of the one cancelled.
            m_camera.setDefaultReply(Fixtures::Reply::ok(jpegOf(Qt::blue, {275, 180}), "Content-Type: image/jpeg\r\n"));
            // Into the prompt first, until it has the keyboard: a window the window
            // manager has just brought back may not have the focus yet, and a key that
            // comes before the window manager has handled the click goes elsewhere.
            ASSERT_TRUE(Fixtures::waitUntil(
                [&] {
                    if (m_x->focus() == prompt().id)
                        return true;
                    m_x->click(prompt().geometry.topLeft() + QPoint(12, 12));
                    return Fixtures::waitUntil([&] { return m_x->focus() == prompt().id; }, 2000);
                },
                30000));
            m_x->key(kEscape);
            // The keyboard goes back to a window of the program on screen (the browser,
            // or the torn-off window if it came back with its prompt): the user types on
            // without a click.
            ASSERT_TRUE(Fixtures::waitUntil(
                [&] {
                    const xcb_window_t focus = m_x->focus();
                    return prompt().id == 0 && focus != 0 && (focus == browser().id || focus == tornOff().id);
                },
                30000))
                << "the keyboard is with " << m_x->focus();
            break;
        case WayBackStep::AnswerTheNote:
            answerTheNote();
            break;
        case WayBackStep::ClickTheTrayIcon:
            ASSERT_FALSE(m_x->trayIcons().isEmpty());
            m_x->click(m_x->trayIcons().constFirst().center());
            break;
        }
        if (step.browserShown)
            ASSERT_TRUE(Fixtures::waitUntil([&] { return (browser().id != 0) == *step.browserShown; }, 30000))
                << "the browser is " << (*step.browserShown ? "not " : "") << "on screen";
        if (step.tornOffShown)
            ASSERT_TRUE(Fixtures::waitUntil([&] { return (tornOff().id != 0) == *step.tornOffShown; }, 30000))
                << "the torn-off window is " << (*step.tornOffShown ? "not " : "") << "on screen";
        if (step.promptShown)
            ASSERT_TRUE(Fixtures::waitUntil([&] { return (prompt().id != 0) == *step.promptShown; }, 30000))
                << "the login prompt is " << (*step.promptShown ? "not " : "") << "on screen";
    }
    ASSERT_TRUE(Fixtures::waitUntil([&] { return browserFramed(); }, 30000));
    quitWithTheBrowserShown(program);
}

INSTANTIATE_TEST_SUITE_P(
    Steps, NoWayLost,
    ::testing::Values(
        // Hide Oculora Browser, then the torn-off window minimized.
        WayBackCase{"HideTheBrowserThenMinimizeTheTornOff",
                    {{WayBackStep::Key, kI, false, true}, {WayBackStep::MinimizeTornOff, 0, true, false}}},
        // The browser closed by the window manager (it hides), then the torn-off window minimized.
        WayBackCase{"CloseTheBrowserThenMinimizeTheTornOff",
                    {{WayBackStep::CloseBrowser, 0, false, true}, {WayBackStep::MinimizeTornOff, 0, true, false}}},
        // The browser closed, then the torn-off window closed by the window manager (it hides).
        WayBackCase{"CloseTheBrowserThenCloseTheTornOff",
                    {{WayBackStep::CloseBrowser, 0, false, true}, {WayBackStep::CloseTornOff, 0, true, false}}},
        // The browser closed, then the torn-off window closed for good by its own Close.
        WayBackCase{"CloseTheBrowserThenTheTornOffByItsCommand",
                    {{WayBackStep::CloseBrowser, 0, false, true},
                     {WayBackStep::CloseTornOffByItsCommand, 0, true, false}}},
        // With the only torn-off window minimized, Hide Oculora Browser is refused, and
        // the note says why.
        WayBackCase{"MinimizeTheTornOffThenHideTheBrowser",
                    {{WayBackStep::MinimizeTornOff, 0, true, false},
                     {WayBackStep::Key, kI, true, false},
                     {WayBackStep::AnswerTheNote, 0, true, false}}},
        // The browser minimized, then Show Oculora Browser from the torn-off window.
        WayBackCase{"MinimizeTheBrowserThenShowIt",
                    {{WayBackStep::MinimizeBrowser, 0, false, true}, {WayBackStep::Key, kI, true, true}}},
        // The browser hidden since the launch, never made, then the torn-off window minimized.
        WayBackCase{"LaunchWithTheBrowserHiddenThenMinimizeTheTornOff",
                    {{WayBackStep::MinimizeTornOff, 0, true, false}},
                    true},
        // The torn-off window minimized while its login prompt is up: the window manager
        // minimizes the prompt with it, and the prompt comes back, not the browser alone,
        // which it would keep from taking any input.
        WayBackCase{"MinimizeTheTornOffWhileItAsksForALogin",
                    {{WayBackStep::MinimizeTornOff, 0, true, std::nullopt, true},
                     {WayBackStep::Cancel, 0, true, std::nullopt, false}},
                    false,
                    true},
        // Under icewm the icon in its tray is a way back: the browser stays hidden once the
        // torn-off window is minimized, and a click on the icon brings it.
        WayBackCase{"HideTheBrowserThenMinimizeTheTornOffThenClickTheIcewmTrayIcon",
                    {{WayBackStep::Key, kI, false, true},
                     {WayBackStep::MinimizeTornOff, 0, false, false},
                     {WayBackStep::ClickTheTrayIcon, 0, true, false}},
                    false,
                    false,
                    WayBackCase::Icewm},
        // A tray that docks nothing shows no icon: it is no way back.
        WayBackCase{"HideTheBrowserThenMinimizeTheTornOffWithATrayThatDocksNothing",
                    {{WayBackStep::Key, kI, false, true}, {WayBackStep::MinimizeTornOff, 0, true, false}},
                    false,
                    false,
                    WayBackCase::DocksNothing}),
    [](const auto &info) { return std::string(info.param.name); });

// A browser hidden at the last quit, with nothing else of the program to show: it stays
// hidden where the desktop's tray shows the program's icon, the way back to it (a tray
// takes the icon only once the program's event loop runs, or comes a little after the
// program, as a panel at a login), and the quit keeps it so; with no tray, or one that
// docks nothing, it shows. A tray that comes later still takes the icon, and one that
// goes while its icon is the only way back leaves the browser on screen.
struct HiddenAtLaunchCase
{
    const char *name;
    WayBackCase::Tray tray;
    // The browser shows at the launch, or once the tray's time to take the icon is over.
    bool shown;
    // When the stand-in tray comes: before the program, just after the program has made
    // its icon (within the tray's time to take it), or once the browser has shown (long
    // after that time).
    enum Comes { BeforeTheProgram, OnceTheIconIsMade, AfterTheBrowserShows } comes = BeforeTheProgram;
    // What the stand-in tray does once its icon is the only way back: nothing (where the
    // browser was shown, the user clicks the icon), end (then come again), or let the icon go.
    enum Then { Stays, Ends, LetsTheIconGo } then = Stays;
    // The hide is asked the moment the tray docks the icon, before the program has heard
    // that its icon is mapped (by the stand-in tray itself, right after it docks the icon).
    bool hideAsItDocks = false;
};

void PrintTo(const HiddenAtLaunchCase &row, std::ostream *out)
{
    *out << row.name;
}

class HiddenAtLaunch : public UnderATray, public ::testing::WithParamInterface<HiddenAtLaunchCase>
{};

TEST_P(HiddenAtLaunch, TheBrowserStaysHiddenWhereTheTrayHoldsTheIcon)
{
    const HiddenAtLaunchCase &row = GetParam();
    startDesktopWith(row.tray);
    if (HasFatalFailure() || IsSkipped())
        return;
    const bool standIn = row.tray == WayBackCase::StandIn;
    const auto iconDocked = [&] { return !m_x->trayIcons().isEmpty(); };
    Program program;
    QByteArray settings = "OculWin\nfalse\n";
    // The maker's server, the test's own: it hears the program's first request, which
    // comes once the launch is over, and leaves it unanswered.
    Fixtures::ScriptedServer server;
    if (standIn && row.comes == HiddenAtLaunchCase::OnceTheIconIsMade) {
        server.setDefaultReply(Fixtures::Reply::hanging());
        ASSERT_TRUE(server.listenLocal());
        settings += "ServerAddress\n" + server.url(QString()).toUtf8() + "\n";
    }
    writeSettings(program, settings);
    if (standIn && row.comes == HiddenAtLaunchCase::BeforeTheProgram) {
        ASSERT_NO_FATAL_FAILURE(startStandInTray());
    }
    start(program);
    if (standIn && row.comes == HiddenAtLaunchCase::OnceTheIconIsMade) {
        // As a panel at a login that comes just after the program: the launch that leaves
        // the browser hidden makes the icon before the program's first request, and no
        // tray is there yet to take it.
        ASSERT_TRUE(Fixtures::waitUntil([&] { return server.connectionCount() > 0; }, 60000))
            << program.output().constData();
        ASSERT_NO_FATAL_FAILURE(startStandInTray());
    }
    // The icon is the only way back to the hidden browser: a click on it brings the
    // browser, and so does the icon's leaving the screen, with its tray or without.
    const auto theIconIsTheWayBack = [&] {
        ASSERT_EQ(browser().id, 0u);
        switch (row.then) {
        case HiddenAtLaunchCase::Stays:
            m_x->click(m_x->trayIcons().constFirst().center());
            break;
        case HiddenAtLaunchCase::Ends:
            ASSERT_NO_FATAL_FAILURE(endStandInTray());
            break;
        case HiddenAtLaunchCase::LetsTheIconGo:
            ASSERT_NO_FATAL_FAILURE(standInTrayLetsGo());
            break;
        }
        ASSERT_TRUE(Fixtures::waitUntil([&] { return browserFramed(); }, 30000))
            << "no window of the program is on screen; " << program.output().constData();
        if (row.then == HiddenAtLaunchCase::Ends) {
            // A tray that comes again takes the icon again, and nothing else changes.
            ASSERT_NO_FATAL_FAILURE(startStandInTray());
            ASSERT_TRUE(Fixtures::waitUntil(iconDocked, 30000)) << "no icon docks in the tray that came again";
            EXPECT_TRUE(browserFramed()) << "the browser left as the icon docked again";
        }
    };
    if (row.shown) {
        ASSERT_TRUE(Fixtures::waitUntil([&] { return browserFramed() && program.launched(); }, 60000))
            << program.output().constData();
        if (standIn && row.comes == HiddenAtLaunchCase::AfterTheBrowserShows) {
            // The hide is typed into the browser, by the test or by the tray as it docks.
            ASSERT_NO_FATAL_FAILURE(waitForTheKeyboard());
            ASSERT_FALSE(iconDocked()) << "an icon shows before a tray came";
            ASSERT_NO_FATAL_FAILURE(startStandInTray(row.hideAsItDocks));
            ASSERT_TRUE(Fixtures::waitUntil(iconDocked, 30000)) << "no icon docks in the tray that came late";
            // From now on the icon is a way back: the browser hides.
            if (!row.hideAsItDocks) {
                EXPECT_TRUE(browserFramed()) << "the browser left as the icon docked";
                m_x->key(kI, kControl);
            }
            ASSERT_TRUE(Fixtures::waitUntil([&] { return browser().id == 0; }, 30000))
                << "the browser stays; on screen: " << onScreen().constData() << program.output().constData();
            ASSERT_NO_FATAL_FAILURE(theIconIsTheWayBack());
        }
        quitWithTheBrowserShown(program);
        return;
    }
    ASSERT_TRUE(Fixtures::waitUntil([&] { return iconDocked() && program.launched(); }, 60000))
        << program.output().constData();
    if (row.then != HiddenAtLaunchCase::Stays) {
        ASSERT_NO_FATAL_FAILURE(theIconIsTheWayBack());
        quitWithTheBrowserShown(program);
        return;
    }
    // Still hidden once the tray's time to take the icon is long over.
    EXPECT_FALSE(Fixtures::waitUntil([&] { return browser().id != 0; }, 8000));
    program.signal(SIGTERM);
    EXPECT_TRUE(program.endedCleanly()) << program.output().constData();
    QFile prefs(program.settings(QStringLiteral("Oculora Prefs.")));
    ASSERT_TRUE(prefs.open(QIODevice::ReadOnly));
    EXPECT_TRUE(prefs.readAll().contains("OculWin\nfalse"));
}

INSTANTIATE_TEST_SUITE_P(
    Trays, HiddenAtLaunch,
    ::testing::Values(
        HiddenAtLaunchCase{"IcewmsTray", WayBackCase::Icewm, false},
        HiddenAtLaunchCase{"NoTray", WayBackCase::NoTray, true},
        HiddenAtLaunchCase{"ATrayThatDocksNothing", WayBackCase::DocksNothing, true},
        HiddenAtLaunchCase{"ATrayPresentAtStart", WayBackCase::StandIn, false},
        HiddenAtLaunchCase{"ATrayThatComesOnceTheIconIsMade", WayBackCase::StandIn, false,
                           HiddenAtLaunchCase::OnceTheIconIsMade},
        // As one that comes 30 s late: the browser has shown by then.
        HiddenAtLaunchCase{"ATrayThatComesAfterTheBrowserShows", WayBackCase::StandIn, true,
                           HiddenAtLaunchCase::AfterTheBrowserShows},
        HiddenAtLaunchCase{"ATrayThatEndsWhileTheBrowserIsHidden", WayBackCase::StandIn, false,
                           HiddenAtLaunchCase::BeforeTheProgram, HiddenAtLaunchCase::Ends},
        HiddenAtLaunchCase{"ATrayThatComesAfterTheBrowserShowsThenLetsTheIconGo", WayBackCase::StandIn, true,
                           HiddenAtLaunchCase::AfterTheBrowserShows, HiddenAtLaunchCase::LetsTheIconGo},
        HiddenAtLaunchCase{"AHideAskedAsTheTrayDocksTheIcon", WayBackCase::StandIn, true,
                           HiddenAtLaunchCase::AfterTheBrowserShows, HiddenAtLaunchCase::LetsTheIconGo, true}),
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

// Windows ▸ Hide Oculora Browser twice (Ctrl+I, then Ctrl+I from the torn-off window),
// three times over, puts the browser back exactly where it was, frame and all: where the
// window manager placed it at its first start, or where the user moved it. Metacity tells
// of a window it takes off the screen at its frame's corner, a title bar higher than it
// stood; that is no move of the user's, and the quit stores where the user left it.
struct HiddenAndShownCase
{
    const char *name;
    Fixtures::XServer::WindowManager manager;
    // Where the user moves the browser first, if at all.
    std::optional<QPoint> movedTo;
};

void PrintTo(const HiddenAndShownCase &row, std::ostream *out)
{
    *out << row.name;
}

class HiddenAndShown : public UnderAWindowManager, public ::testing::WithParamInterface<HiddenAndShownCase>
{};

TEST_P(HiddenAndShown, TheBrowserComesBackExactlyWhereItWas)
{
    const HiddenAndShownCase &row = GetParam();
    startDesktop(QStringLiteral("1280x1024"), row.manager);
    if (HasFatalFailure() || IsSkipped())
        return;
    Program program;
    startWithATornOff(program);
    if (HasFatalFailure())
        return;
    if (row.movedTo) {
        const QRect launched = browser().frame;
        m_x->moveByWindowManager(browser().id, *row.movedTo);
        ASSERT_TRUE(Fixtures::waitUntil([&] { return browserFramed() && browser().frame != launched; }, 30000))
            << "the browser stays at " << launched.x() << "," << launched.y();
    }
    // Where the user sees it now: the first round finds it there, each later one where
    // the one before left it.
    const QRect before = browser().frame;
    const QRect content = browser().geometry;
    for (int round = 1; round <= 3; ++round) {
        SCOPED_TRACE(round);
        ASSERT_NO_FATAL_FAILURE(waitForTheKeyboard());
        m_x->key(kI, kControl);
        ASSERT_TRUE(Fixtures::waitUntil([&] { return browser().id == 0; }, 30000));
        // Shown again from the torn-off window, once it has the keyboard.
        ASSERT_TRUE(Fixtures::waitUntil([&] { return tornOff().id != 0; }, 30000));
        ASSERT_NO_FATAL_FAILURE(waitForTheKeyboard());
        m_x->key(kI, kControl);
        ASSERT_TRUE(Fixtures::waitUntil([&] { return browserFramed(); }, 30000));
        EXPECT_TRUE(Fixtures::waitUntil([&] { return browser().frame == before; }, 10000))
            << browser().frame.x() << "," << browser().frame.y() << " for " << before.x() << "," << before.y();
    }
    quitWithTheBrowserShown(program);
    QFile prefs(program.settings(QStringLiteral("Oculora Prefs.")));
    ASSERT_TRUE(prefs.open(QIODevice::ReadOnly));
    const QByteArray stored = "WebCamWin\n" + QByteArray::number(content.x()) + ',' + QByteArray::number(content.y())
                              + ',';
    EXPECT_TRUE(prefs.readAll().contains(stored)) << "not stored: " << stored.constData();
}

INSTANTIATE_TEST_SUITE_P(
    WindowManagers, HiddenAndShown,
    ::testing::Values(HiddenAndShownCase{"Openbox", Fixtures::XServer::WindowManager::Openbox, std::nullopt},
                      HiddenAndShownCase{"MovedUnderMetacity", Fixtures::XServer::WindowManager::Metacity,
                                         QPoint(301, 301)}),
    [](const auto &info) { return std::string(info.param.name); });

// The browser hidden with Windows ▸ Hide Oculora Browser (Ctrl+I) while it shows a webcam
// of the Go menu, and shown again from the torn-off window, comes back with that webcam
// and fetches it at once. Torn off (Ctrl+T), the webcam takes its picture with it: the
// browser shows none under the words that no webcam is displayed.
TEST_F(UnderAWindowManager, TheBrowserComesBackWithTheWebcamItShowed)
{
    startDesktop(QStringLiteral("1280x1024"));
    if (HasFatalFailure() || IsSkipped())
        return;
    Program program;
    writeTornOff(program);
    // The Go menu's webcam is green, the torn-off window's blue.
    m_camera.setResponder([](const QByteArray &request) {
        const QColor colour = request.startsWith("GET /harbour.jpg ") ? QColor(Qt::green) : QColor(Qt::blue);
        return Fixtures::Reply::ok(jpegOf(colour, {275, 180}), "Content-Type: image/jpeg\r\n");
    });
    write(program, QStringLiteral(".config/Oculora/recent.txt"),
          "1\nHarbour\n" + m_camera.url(QStringLiteral("/harbour.jpg")).toUtf8() + "\n3\n\n\n\n\n\n\n");
    start(program);
    ASSERT_TRUE(Fixtures::waitUntil([&] { return browserFramed() && tornOff().id != 0 && program.launched(); },
                                    60000))
        << program.output().constData();
    const auto harbourRequests = [&] {
        const QList<QByteArray> requests = m_camera.requests();
        return std::count_if(requests.cbegin(), requests.cend(),
                             [](const QByteArray &request) { return request.startsWith("GET /harbour.jpg "); });
    };
    // Green pixels the browser shows outside the windows over it.
    const auto greenInTheBrowser = [&](const QList<QByteArray> &over = {}) {
        const XDisplay::Window shown = browser();
        const QImage seen = m_x->grab(shown.geometry);
        QList<QRect> covered;
        for (const QByteArray &title : over)
            covered << m_x->window(title).frame;
        int green = 0;
        for (int y = 0; y < seen.height(); y += 2) {
            for (int x = 0; x < seen.width(); x += 2) {
                const QPoint at = shown.geometry.topLeft() + QPoint(x, y);
                if (std::any_of(covered.cbegin(), covered.cend(), [&](const QRect &r) { return r.contains(at); }))
                    continue;
                const QColor c = seen.pixelColor(x, y);
                green += c.green() > 200 && c.red() < 60 && c.blue() < 60;
            }
        }
        return green;
    };

    // Go ▸ Harbour.
    m_x->activate(browser().id);
    ASSERT_NO_FATAL_FAILURE(waitForTheKeyboard({"Oculora Browser"}));
    m_x->key(kG, kAlt);
    ASSERT_TRUE(Fixtures::waitUntil([&] { return !m_x->popups().isEmpty(); }, 30000)) << onScreen().constData();
    m_x->key(kDown);
    m_x->key(kReturn);
    ASSERT_TRUE(Fixtures::waitUntil(
        [&] { return m_x->window("Oculora Browser: Harbour").id != 0 && greenInTheBrowser() > 100; }, 30000))
        << onScreen().constData();

    ASSERT_NO_FATAL_FAILURE(waitForTheKeyboard({"Oculora Browser"}));
    m_x->key(kI, kControl);
    ASSERT_TRUE(Fixtures::waitUntil([&] { return browser().id == 0; }, 30000));
    const qsizetype fetched = harbourRequests();
    ASSERT_NO_FATAL_FAILURE(waitForTheKeyboard({"Quay"}));
    m_x->key(kI, kControl);
    EXPECT_TRUE(Fixtures::waitUntil([&] { return harbourRequests() > fetched; }, 30000))
        << "the webcam on show is fetched again as the browser comes back";
    ASSERT_TRUE(Fixtures::waitUntil([&] { return browserFramed(); }, 30000));
    EXPECT_NE(m_x->window("Oculora Browser: Harbour").id, 0u) << onScreen().constData();
    ASSERT_TRUE(Fixtures::waitUntil([&] { return greenInTheBrowser() > 100; }, 30000));

    ASSERT_NO_FATAL_FAILURE(waitForTheKeyboard({"Oculora Browser"}));
    m_x->key(kT, kControl);
    ASSERT_TRUE(Fixtures::waitUntil([&] { return m_x->window("Harbour").id != 0; }, 30000)) << onScreen().constData();
    EXPECT_TRUE(Fixtures::waitUntil(
        [&] { return browser().title == "Oculora Browser" && greenInTheBrowser({"Harbour"}) == 0; }, 30000))
        << "the browser still shows the picture torn off; " << onScreen().constData();
    m_x->activate(browser().id);
    quitWithTheBrowserShown(program);
}

// Preferences opened from the browser's menus while a torn-off window is on screen is a
// dialog of the browser: Escape closes it and the keyboard is the browser's again, where
// the window manager shows the active window, not the torn-off window's, which had it last
// before the browser.
TEST_F(UnderAWindowManager, PreferencesAreTheBrowsersDialogAndEscapeGivesItTheKeyboardBack)
{
    startDesktop(QStringLiteral("1280x1024"));
    Program program;
    startWithATornOff(program);
    if (HasFatalFailure())
        return;
    m_x->activate(tornOff().id);
    ASSERT_TRUE(Fixtures::waitUntil([&] { return m_x->focus() == tornOff().id; }, 30000));
    // Edit ▸ Preferences…, its last item: the File menu opened with the pointer, then the
    // next menu with the arrow key.
    // The one menu up, the X server's word each time it is asked.
    QRect menu;
    const auto menuUp = [&] {
        const QList<XDisplay::Window> popups = m_x->popups();
        menu = popups.size() == 1 ? popups.constFirst().geometry : QRect();
        return !menu.isNull();
    };
    m_x->click(browser().geometry.topLeft() + QPoint(15, 10));
    ASSERT_TRUE(Fixtures::waitUntil(menuUp, 30000)) << onScreen().constData();
    const QRect fileMenu = menu;
    m_x->key(kRight);
    ASSERT_TRUE(Fixtures::waitUntil([&] { return menuUp() && menu.left() > fileMenu.left(); }, 30000));
    const QRect editMenu = menu;
    m_x->click(QPoint(editMenu.left() + editMenu.width() / 3, editMenu.bottom() - 10));
    const auto preferences = [&] { return m_x->window("Oculora Preferences"); };
    ASSERT_TRUE(Fixtures::waitUntil([&] { return preferences().id != 0 && m_x->focus() == preferences().id; }, 30000))
        << onScreen().constData();
    EXPECT_EQ(m_x->transientFor(preferences().id), browser().id);

    m_x->key(kEscape);
    EXPECT_TRUE(Fixtures::waitUntil(
        [&] {
            return preferences().id == 0 && m_x->focus() == browser().id && m_x->activeWindow() == browser().id;
        },
        30000))
        << "the keyboard is with " << m_x->focus() << ", the window manager shows " << m_x->activeWindow()
        << " active; the browser is " << browser().id << ", the torn-off window " << tornOff().id;
    quitWithTheBrowserShown(program);
}

} // namespace
