#include <gtest/gtest.h>

#include <cstdio>
#include <utility>

#include "fixtures/scriptedserver.h"
#include "fixtures/xserver.h"
#include "xdisplay.h"

// Windows and dialogs opened near the edges of a real 1280x1024 X screen, where the
// window system and not the test decides what a frame is.
TEST(Placement, EveryWindowOpensWhollyOnAnXScreen)
{
    if (!Fixtures::XServer::available())
        GTEST_SKIP() << "Xvfb is not installed";
    Fixtures::XServer server;
    ASSERT_TRUE(server.start({QStringLiteral("1280x1024x24")}));

    // Each of its tests but the one that needs two X screens.
    const Fixtures::XServer::ClientRun run = server.runClient(QStringLiteral(OCULORA_PLACEMENT_HELPER), 90000,
                                                              {QStringLiteral("--gtest_filter=-TwoXScreens.*")});
    EXPECT_EQ(run.exitCode, 0) << run.output.constData();
    EXPECT_TRUE(run.output.contains("[  PASSED  ] 10 tests")) << run.output.constData();
}

// The same under a real window manager (openbox), which frames the windows only once
// they are on screen: the frames, title bars and all, open wholly on the screen.
TEST(Placement, EveryFramedWindowOpensWhollyOnAnXScreen)
{
    if (!Fixtures::XServer::available() || !Fixtures::XServer::windowManagerAvailable())
        GTEST_SKIP() << "Xvfb or openbox is not installed";
    Fixtures::XServer server;
    ASSERT_TRUE(server.start({QStringLiteral("1280x1024x24")}));
    ASSERT_TRUE(server.startWindowManager());

    const Fixtures::XServer::ClientRun run =
        server.runClient(QStringLiteral(OCULORA_PLACEMENT_HELPER), 90000,
                         {QStringLiteral("--gtest_filter=*EveryWindowAndDialogOpensWhollyOnItsScreen")});
    EXPECT_EQ(run.exitCode, 0) << run.output.constData();
    EXPECT_TRUE(run.output.contains("[  PASSED  ] 1 test")) << run.output.constData();
}

// Dialogs and windows opened and closed again and again under real window managers:
// openbox keeps the place a window asks for; icewm frames a modal dialog where its
// content was asked, a title bar lower. Under both, a window the user did not move keeps
// its stored place, and one the user moved, even as it opened, stores where it was left.
TEST(Placement, WindowsComeBackWhereTheyWereLeftUnderEachWindowManager)
{
    using Manager = Fixtures::XServer::WindowManager;
    for (const auto &[name, manager] : {std::pair{"openbox", Manager::Openbox}, std::pair{"icewm", Manager::Icewm}}) {
        SCOPED_TRACE(name);
        if (!Fixtures::XServer::available() || !Fixtures::XServer::windowManagerAvailable(manager)) {
            std::printf("Xvfb or %s is not installed: not tried under it\n", name);
            continue;
        }
        Fixtures::XServer server;
        ASSERT_TRUE(server.start({QStringLiteral("1280x1024x24")}));
        ASSERT_TRUE(server.startWindowManager(manager));
        if (manager == Manager::Icewm) {
            // Its task bar and tray come once it manages the screen.
            const XDisplay x(server.display());
            ASSERT_TRUE(Fixtures::waitUntil([&] { return x.hasSystemTray(); }, 30000)) << "icewm shows no tray";
        }
        const Fixtures::XServer::ClientRun run =
            server.runClient(QStringLiteral(OCULORA_PLACEMENT_HELPER), 90000,
                             {QStringLiteral("--gtest_filter=*WindowsOpenWhereTheyWereLeft:*MovedAsItOpens*")});
        EXPECT_EQ(run.exitCode, 0) << run.output.constData();
        EXPECT_TRUE(run.output.contains("[  PASSED  ] 2 tests")) << run.output.constData();
    }
}

// On a large screen scaled as its user or desktop scales it, a window the user moved,
// closed and opened again comes back where it was left, and every window still opens
// wholly on the screen. The screens are 1280x1024 in Qt's units. icewm tells Qt a place
// of a modal dialog that is not where it stands, so the X server's own word is asked
// for, in its pixels.
TEST(Placement, WindowsComeBackWhereTheyWereLeftOnAScaledScreen)
{
    using Manager = Fixtures::XServer::WindowManager;
    const struct
    {
        const char *name;
        Manager manager;
        const char *screen;
        const char *scale;
    } rows[] = {
        {"Twice", Manager::Openbox, "2560x2048x24", "QT_SCALE_FACTOR=2"},
        {"OneAndAHalf", Manager::Openbox, "1920x1536x24", "QT_SCALE_FACTOR=1.5"},
        {"TwiceForTheScreen", Manager::Openbox, "2560x2048x24", "QT_SCREEN_SCALE_FACTORS=2"},
        {"TwiceUnderIcewm", Manager::Icewm, "2560x2048x24", "QT_SCALE_FACTOR=2"},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        if (!Fixtures::XServer::available() || !Fixtures::XServer::windowManagerAvailable(row.manager)) {
            std::printf("Xvfb or the window manager is not installed: %s not tried\n", row.name);
            continue;
        }
        Fixtures::XServer server;
        ASSERT_TRUE(server.start({QLatin1String(row.screen)}));
        ASSERT_TRUE(server.startWindowManager(row.manager));
        if (row.manager == Manager::Icewm) {
            const XDisplay x(server.display());
            ASSERT_TRUE(Fixtures::waitUntil([&] { return x.hasSystemTray(); }, 30000)) << "icewm shows no tray";
        }
        const Fixtures::XServer::ClientRun run = server.runClient(
            QStringLiteral(OCULORA_PLACEMENT_HELPER), 90000,
            {QStringLiteral("--gtest_filter=*EveryWindowAndDialogOpensWhollyOnItsScreen:*WindowsOpenWhereTheyWereLeft:"
                            "*MovedAsItOpens*")},
            {QLatin1String(row.scale)});
        EXPECT_EQ(run.exitCode, 0) << run.output.constData();
        EXPECT_TRUE(run.output.contains("[  PASSED  ] 3 tests")) << run.output.constData();
    }
}

// Dialogs with no place of their own, and windows with one, under a real window manager
// at the scales a desktop uses: each dialog opens centred over the window it belongs to,
// each window at the place it stored, and a new search window a title bar's height away
// from every other, near the screen's edges too, whole on the screen.
TEST(Placement, DialogsOpenOverTheirWindowAndWindowsWhereTheyWereStored)
{
    using Manager = Fixtures::XServer::WindowManager;
    const struct
    {
        const char *name;
        Manager manager;
        const char *screen;
        const char *scale;
    } rows[] = {
        {"Openbox", Manager::Openbox, "1280x1024x24", "QT_SCALE_FACTOR=1"},
        {"OpenboxOneAndAQuarter", Manager::Openbox, "1600x1280x24", "QT_SCALE_FACTOR=1.25"},
        {"OpenboxOneAndAHalf", Manager::Openbox, "1920x1536x24", "QT_SCALE_FACTOR=1.5"},
        {"OpenboxTwice", Manager::Openbox, "2560x2048x24", "QT_SCALE_FACTOR=2"},
        {"Metacity", Manager::Metacity, "1280x1024x24", "QT_SCALE_FACTOR=1"},
        {"MetacityOneAndAQuarter", Manager::Metacity, "1600x1280x24", "QT_SCALE_FACTOR=1.25"},
        {"MetacityOneAndAHalf", Manager::Metacity, "1920x1536x24", "QT_SCALE_FACTOR=1.5"},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        if (!Fixtures::XServer::available() || !Fixtures::XServer::windowManagerAvailable(row.manager)) {
            std::printf("Xvfb or the window manager is not installed: %s not tried\n", row.name);
            continue;
        }
        Fixtures::XServer server;
        ASSERT_TRUE(server.start({QLatin1String(row.screen)}));
        ASSERT_TRUE(server.startWindowManager(row.manager));
        const XDisplay x(server.display());
        ASSERT_TRUE(Fixtures::waitUntil([&] { return x.windowManagerRuns(); }, 30000));
        const Fixtures::XServer::ClientRun run = server.runClient(
            QStringLiteral(OCULORA_PLACEMENT_HELPER), 90000,
            {QStringLiteral("--gtest_filter=*ADialogWithNoPlaceOfItsOwnOpensOverItsWindow:"
                            "*EveryWindowThatStoresItsPlaceOpensThere:*TheBrowsersWindowsOpenCentredOverIt:"
                            "*ANewSearchNeverCoversAnotherOne:*AWindowSizedAsItShowsNeverCoversAnotherOfItsKind")},
            {QLatin1String(row.scale)});
        EXPECT_EQ(run.exitCode, 0) << run.output.constData();
        EXPECT_TRUE(run.output.contains("[  PASSED  ] 5 tests")) << run.output.constData();
    }
}

// Two X screens: what the X server tells of a window of one is counted on that one alone.
TEST(Placement, APlaceOnOneOfTwoXScreensIsCountedOnItsOwn)
{
    if (!Fixtures::XServer::available())
        GTEST_SKIP() << "Xvfb is not installed";
    Fixtures::XServer server;
    ASSERT_TRUE(server.start({QStringLiteral("1280x1024x24"), QStringLiteral("2560x2048x24")}));
    const Fixtures::XServer::ClientRun run =
        server.runClient(QStringLiteral(OCULORA_PLACEMENT_HELPER), 90000,
                         {QStringLiteral("--gtest_filter=TwoXScreens.*")});
    EXPECT_EQ(run.exitCode, 0) << run.output.constData();
    EXPECT_TRUE(run.output.contains("[  PASSED  ] 1 test")) << run.output.constData();
}
