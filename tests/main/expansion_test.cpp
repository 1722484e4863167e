#include <gtest/gtest.h>

#include "fixtures/xserver.h"

// A torn-off window expanded over its picture on real X screens of two sizes.
TEST(Expansion, TheExpandedWindowStaysOnItsScreenAtEverySize)
{
    if (!Fixtures::XServer::available())
        GTEST_SKIP() << "Xvfb is not installed";
    for (const char *screen : {"800x600x24", "1280x1024x24"}) {
        SCOPED_TRACE(screen);
        Fixtures::XServer server;
        ASSERT_TRUE(server.start({QLatin1String(screen)}));
        const Fixtures::XServer::ClientRun run =
            server.runClient(QStringLiteral(OCULORA_EXPANSION_HELPER), 90000);
        EXPECT_EQ(run.exitCode, 0) << run.output.constData();
        EXPECT_TRUE(run.output.contains("[  PASSED  ] 1 test")) << run.output.constData();
    }
}
