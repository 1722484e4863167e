#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>

#include "fixtures/scriptedserver.h"

namespace {

// An X server of our own with two screens side by side as separate X screens (not
// one Xinerama screen, which Qt would see as a single monitor). Stopped with the object.
class TwoScreenServer final
{
public:
    ~TwoScreenServer() { stop(); }

    bool start(const QString &program)
    {
        for (int display = 90; display < 130; ++display) {
            if (QFileInfo::exists(QStringLiteral("/tmp/.X%1-lock").arg(display))
                || QFileInfo::exists(QStringLiteral("/tmp/.X11-unix/X%1").arg(display)))
                continue;
            m_process.start(program, {QStringLiteral(":%1").arg(display), QStringLiteral("-screen"),
                                      QStringLiteral("0"), QStringLiteral("800x600x24"), QStringLiteral("-screen"),
                                      QStringLiteral("1"), QStringLiteral("640x480x24"), QStringLiteral("-nolisten"),
                                      QStringLiteral("tcp")});
            const QString socket = QStringLiteral("/tmp/.X11-unix/X%1").arg(display);
            if (Fixtures::waitUntil([&] { return QFileInfo::exists(socket) || m_process.state() == QProcess::NotRunning; },
                                    10000)
                && m_process.state() == QProcess::Running) {
                m_display = QStringLiteral(":%1").arg(display);
                return true;
            }
            stop(); // taken meanwhile: the next number
        }
        return false;
    }
    void stop()
    {
        if (m_process.state() == QProcess::NotRunning)
            return;
        m_process.terminate();
        if (!m_process.waitForFinished(5000)) {
            m_process.kill();
            m_process.waitForFinished(5000);
        }
    }
    QString display() const { return m_display; }

private:
    QProcess m_process;
    QString m_display;
};

} // namespace

TEST(TwoScreens, SecondMonitorButtonPlacementAndDesktopWindowType)
{
    const QString xvfb = QStandardPaths::findExecutable(QStringLiteral("Xvfb"));
    if (xvfb.isEmpty())
        GTEST_SKIP() << "Xvfb is not installed";
    TwoScreenServer server;
    ASSERT_TRUE(server.start(xvfb));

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
