#include <gtest/gtest.h>

#include "fixtures/xserver.h"

TEST(TwoScreens, SecondMonitorButtonPlacementAndDesktopWindowType)
{
    if (!Fixtures::XServer::available())
        GTEST_SKIP() << "Xvfb is not installed";
    // Two screens side by side as separate X screens (not one Xinerama screen, which Qt
    // would see as a single monitor).
    Fixtures::XServer server;
    ASSERT_TRUE(server.start({QStringLiteral("800x600x24"), QStringLiteral("640x480x24")}));

    const Fixtures::XServer::ClientRun run = server.runClient(QStringLiteral(OCULORA_SCREENS_HELPER), 60000);
    EXPECT_EQ(run.exitCode, 0) << run.output.constData();
    EXPECT_TRUE(run.output.contains("[  PASSED  ] 1 test")) << run.output.constData();
}
