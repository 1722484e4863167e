#include <gtest/gtest.h>

#include "fixtures/xserver.h"

// Torn-off windows of both kinds worked from the keyboard on a real X server, where the
// Menu key is the platform's: the helper's own checks.
TEST(TornOffKeyboard, TabSpaceTheMenuKeyAndShiftF10OnARealDisplay)
{
    if (!Fixtures::XServer::available())
        GTEST_SKIP() << "Xvfb is not installed";
    Fixtures::XServer server;
    ASSERT_TRUE(server.start());
    // Activated by a click as a desktop does it, where a window manager is installed.
    if (Fixtures::XServer::windowManagerAvailable()) {
        ASSERT_TRUE(server.startWindowManager());
    }
    const Fixtures::XServer::ClientRun run = server.runClient(QStringLiteral(OCULORA_KEYBOARD_HELPER), 120000);
    EXPECT_EQ(run.exitCode, 0) << run.output.constData();
    // Every check ran: none was skipped, and some passed.
    EXPECT_TRUE(run.output.contains("[  PASSED  ]") && !run.output.contains("[  PASSED  ] 0 tests")
                && !run.output.contains("[  SKIPPED ]"))
        << run.output.constData();
}
