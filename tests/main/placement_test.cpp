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

    const Fixtures::XServer::ClientRun run = server.runClient(QStringLiteral(OCULORA_PLACEMENT_HELPER), 90000);
    EXPECT_EQ(run.exitCode, 0) << run.output.constData();
    EXPECT_TRUE(run.output.contains("[  PASSED  ] 5 tests")) << run.output.constData();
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
// its stored place, and one the user moved stores where it was left.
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
                             {QStringLiteral("--gtest_filter=*WindowsOpenWhereTheyWereLeft")});
        EXPECT_EQ(run.exitCode, 0) << run.output.constData();
        EXPECT_TRUE(run.output.contains("[  PASSED  ] 1 test")) << run.output.constData();
    }
}
