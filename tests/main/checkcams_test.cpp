#include <gtest/gtest.h>

#include <csignal>

#include "fixtures/scriptedserver.h"
#include "fixtures/testpictures.h"
#include "fixtures/xserver.h"
#include "installed.h"
#include "program.h"
#include "xdisplay.h"

// Check Cams run in the real program over a library whose webcam asks for a login that
// its link file keeps: the webcam is reached with it, as in the browser, so a user who
// trusts the list does not delete a working webcam.
namespace {

TEST(CheckCams, AWebcamThatAsksForItsLoginIsReachedWithIt)
{
    if (!Fixtures::XServer::available())
        GTEST_SKIP() << "Xvfb is not installed";
    Fixtures::XServer display;
    ASSERT_TRUE(display.start());
    XDisplay x(display.display());
    if (!x.canType())
        GTEST_SKIP() << "the X server has no XTEST";
    Fixtures::ScriptedServer camera;
    ASSERT_TRUE(camera.listenLocal());
    const QByteArray login = "\r\nAuthorization: Basic " + QByteArray("anna:s3cret").toBase64() + "\r\n";
    camera.setResponder([login](const QByteArray &request) {
        if (request.contains(login))
            return Fixtures::Reply::ok(jpegOf(Qt::blue));
        return Fixtures::Reply::ok("<html>login</html>", "WWW-Authenticate: Basic realm=\"cams\"\r\n", 401);
    });
    // The standard library, which the checker checks unless told otherwise: this webcam
    // alone.
    Installed installed;
    installed.addCam(QStringLiteral("Guarded"), camera.url(QStringLiteral("/cam.jpg")).toUtf8() + "\n0\n\nanna:s3cret\n");

    Program program;
    program.setProgram(installed.program());
    program.start(QStringLiteral("xcb"), display.display());
    ASSERT_TRUE(Fixtures::waitUntil([&] { return program.launched() && !x.window("Oculora Browser").geometry.isEmpty(); },
                                    30000))
        << program.output().constData();
    // Edit ▸ Check Cams…, the second item from the bottom of the menu.
    bool opened = false;
    for (int attempt = 0; attempt < 10 && !opened; ++attempt) {
        x.click(x.window("Oculora Browser").geometry.topLeft() + QPoint(56, 9));
        if (!Fixtures::waitUntil([&] { return x.popups().size() == 1; }, 3000))
            continue;
        const QRect menu = x.popups().constFirst().geometry;
        x.click(QPoint(menu.left() + 60, menu.bottom() - 33));
        opened = Fixtures::waitUntil([&] { return !x.window("Check Cams").geometry.isEmpty(); }, 5000);
    }
    ASSERT_TRUE(opened) << program.output().constData();
    // Check.
    ASSERT_TRUE(Fixtures::waitUntil(
        [&] {
            if (camera.requestCount() == 0)
                x.click(x.window("Check Cams").geometry.topLeft() + QPoint(538, 48));
            return camera.requestCount() >= 2;
        },
        30000))
        << program.output().constData();
    EXPECT_FALSE(camera.requests().at(0).contains("Authorization")) << camera.requests().at(0).constData();
    EXPECT_TRUE(camera.requests().at(1).contains(login.mid(2))) << camera.requests().at(1).constData();
    program.signal(SIGTERM);
    EXPECT_TRUE(program.endedCleanly()) << program.output().constData();
}

} // namespace
