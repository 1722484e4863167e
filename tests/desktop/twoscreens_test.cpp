#include <gtest/gtest.h>

#include <QProcess>

#include "fixtures/xserver.h"

TEST(TwoScreens, SecondMonitorButtonPlacementAndDesktopWindowType)
{
    if (!Fixtures::XServer::available())
        GTEST_SKIP() << "Xvfb is not installed";
    // Two screens side by side as separate X screens (not one Xinerama screen, which Qt
    // would see as a single monitor).
    Fixtures::XServer server;
    ASSERT_TRUE(server.start({QStringLiteral("800x600x24"), QStringLiteral("640x480x24")}));

    QProcess helper;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("DISPLAY"), server.display());
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    environment.remove(QStringLiteral("XAUTHORITY"));
    environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
    helper.setProcessEnvironment(environment);
    helper.setProcessChannelMode(QProcess::MergedChannels);
    helper.start(QStringLiteral(OCULORA_SCREENS_HELPER), QStringList());
    ASSERT_TRUE(helper.waitForFinished(60000));
    const QByteArray output = helper.readAll();
    EXPECT_EQ(helper.exitStatus(), QProcess::NormalExit) << output.constData();
    EXPECT_EQ(helper.exitCode(), 0) << output.constData();
    EXPECT_TRUE(output.contains("[  PASSED  ] 1 test")) << output.constData();
}
