#include <gtest/gtest.h>

#include "fixtures/xserver.h"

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
    EXPECT_TRUE(run.output.contains("[  PASSED  ] 3 tests")) << run.output.constData();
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
