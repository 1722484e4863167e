#include <gtest/gtest.h>

#include <QStandardPaths>

#include "fixtures/xserver.h"

// Another program pastes a camera-sized copy on a real X server (the helper's own checks).
TEST(ClipboardPaste, ALargeCopyPastedIntoAnotherProgramLeavesTheWindowsRefreshing)
{
    if (!Fixtures::XServer::available() || QStandardPaths::findExecutable(QStringLiteral("xclip")).isEmpty())
        GTEST_SKIP() << "Xvfb or xclip is not installed";
    Fixtures::XServer server;
    ASSERT_TRUE(server.start());
    const Fixtures::XServer::ClientRun run = server.runClient(QStringLiteral(OCULORA_CLIPBOARD_HELPER), 300000);
    EXPECT_EQ(run.exitCode, 0) << run.output.constData();
}
