#include <gtest/gtest.h>

#include <csignal>
#include <ostream>

#include <QImage>

#include "fixtures/camerapictures.h"
#include "fixtures/scriptedserver.h"
#include "fixtures/xserver.h"
#include "program.h"
#include "xdisplay.h"

// Pictures of a camera's size in the formats whose Qt readers allocate their pictures
// themselves: the program shows them, as the decode budget has room for them.
namespace {

const QRgb kColour = qRgb(200, 40, 160);

struct CameraSizedCase
{
    const char *name;
    const char *contentType;
    QByteArray (*make)();
};

void PrintTo(const CameraSizedCase &row, std::ostream *out)
{
    *out << row.name;
}

const CameraSizedCase kCases[] = {
    {"LossyWebp8000By6000", "image/webp", [] { return CameraPictures::cameraWebp({8000, 6000}, kColour); }},
    {"GifScreen8000By6000", "image/gif", [] { return CameraPictures::cameraGif({8000, 6000}, kColour, 800'000); }},
    {"AnimatedWebp8000Square", "image/webp",
     [] { return CameraPictures::cameraAnimatedWebp({8000, 8000}, kColour, 1'100'000); }},
};

// The share of the area's pixels in the colour (give or take what a lossy coding moves).
double shareInColour(const QImage &area, QRgb colour)
{
    if (area.isNull())
        return 0;
    qint64 near = 0;
    for (int y = 0; y < area.height(); ++y) {
        for (int x = 0; x < area.width(); ++x) {
            const QRgb pixel = area.pixel(x, y);
            near += qAbs(qRed(pixel) - qRed(colour)) < 24 && qAbs(qGreen(pixel) - qGreen(colour)) < 24
                    && qAbs(qBlue(pixel) - qBlue(colour)) < 24;
        }
    }
    return double(near) / (qint64(area.width()) * area.height());
}

class CameraSizedPicture : public ::testing::TestWithParam<CameraSizedCase> {};

TEST_P(CameraSizedPicture, IsShownInATornOffWindow)
{
    const CameraSizedCase &c = GetParam();
    if (!Fixtures::XServer::available())
        GTEST_SKIP() << "Xvfb is not installed";
    Fixtures::XServer server;
    ASSERT_TRUE(server.start({QStringLiteral("1280x1024x24")}));
    XDisplay x(server.display());
    ASSERT_TRUE(x.connected());

    const QByteArray picture = c.make();
    // As many bytes as the picture's pixels justify: the budget lets it take what it needs.
    ASSERT_GE(picture.size(), 8000LL * 6000 / 64);
    Fixtures::ScriptedServer camera;
    camera.setDefaultReply(Fixtures::Reply::ok(picture, QByteArray("Content-Type: ") + c.contentType + "\r\n"));
    ASSERT_TRUE(camera.listenLocal());

    Program program;
    ASSERT_TRUE(program.keepTornOff(QStringLiteral("Camera"), camera.url(QStringLiteral("/cam")).toUtf8(),
                                    "860,700,400,300")); // clear of the browser
    program.start(QStringLiteral("xcb"), server.display());
    ASSERT_TRUE(program.started());
    double share = 0;
    const bool shown = Fixtures::waitUntil(
        [&] {
            share = shareInColour(x.grab(x.window("Camera").geometry), kColour);
            return share > 0.25 || !program.running();
        },
        120000);
    EXPECT_TRUE(shown && share > 0.25) << "in its colour: " << share << "; " << camera.requestCount()
                                       << " requests; " << program.output().constData();
    ASSERT_TRUE(program.running()) << qPrintable(program.howItEnded());
    program.signal(SIGTERM);
    EXPECT_TRUE(program.endedCleanly()) << qPrintable(program.howItEnded());
}

INSTANTIATE_TEST_SUITE_P(Pictures, CameraSizedPicture, ::testing::ValuesIn(kCases),
                         [](const auto &info) { return std::string(info.param.name); });

} // namespace
