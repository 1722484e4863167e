#include <gtest/gtest.h>

#include <csignal>
#include <functional>
#include <ostream>
#include <string>
#include <tuple>

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QImageWriter>

#include "fixtures/hostilepictures.h"
#include "fixtures/scriptedserver.h"
#include "fixtures/xserver.h"
#include "program.h"
#include "xdisplay.h"

// The program quits cleanly while torn-off windows decode large pictures, each decode
// holding tens of megabytes: by its menu's key, as the desktop ends it (SIGTERM) and as
// its terminal goes (SIGHUP).
namespace {

constexpr int kWindows = 8;
constexpr quint32 kQ = 0x0071;        // XK_q
constexpr quint32 kControl = 0xffe3;  // XK_Control_L

// A camera's picture of 4000 x 3000: smooth light with some grain, as a lens gives it.
QImage cameraPicture()
{
    QImage picture(4000, 3000, QImage::Format_RGB32);
    for (int y = 0; y < picture.height(); ++y) {
        auto *row = reinterpret_cast<QRgb *>(picture.scanLine(y));
        for (int x = 0; x < picture.width(); ++x)
            row[x] = qRgb((x / 16 + (x * y % 7)) & 255, (y / 12) & 255, ((x + y) / 28) & 255);
    }
    return picture;
}

QByteArray written(const QImage &picture, const char *format, const std::function<void(QImageWriter &)> &set = {})
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, format);
    if (set)
        set(writer);
    writer.write(picture);
    return bytes;
}

struct PictureCase
{
    const char *name;
    const char *contentType;
    QByteArray (*make)();
};

// Each holds well over 32 MiB while it is decoded for a small window.
const PictureCase kPictures[] = {
    {"LossyWebp", "image/webp",
     [] { return written(cameraPicture(), "webp", [](QImageWriter &writer) { writer.setQuality(80); }); }},
    // Progressive: the decoder keeps the coefficients of the whole picture.
    {"ProgressiveJpeg", "image/jpeg", [] { return HostilePictures::jpegWritten(cameraPicture(), true); }},
    {"PalettedBmp", "image/bmp",
     [] { return written(cameraPicture().convertToFormat(QImage::Format_Indexed8, Qt::ThresholdDither), "bmp"); }},
    {"LzwTiff", "image/tiff",
     [] { return written(cameraPicture(), "tiff", [](QImageWriter &writer) { writer.setCompression(1); }); }},
};

struct QuitCase
{
    const char *name;
    // Asks the program to quit; false when it could not be asked.
    std::function<bool(Program &, XDisplay &)> quit;
};

bool bySignal(Program &program, int number)
{
    program.signal(number);
    return true;
}

// Quit's key in the browser, clicked first so that it has the keyboard (right of its
// menus' titles on the menu bar, where a click opens nothing); pressed again until the
// program goes, as a key that came before the window took the keyboard is lost.
bool byQuitKey(Program &program, XDisplay &x)
{
    for (int attempt = 0; attempt < 10; ++attempt) {
        const XDisplay::Window browser = x.window("Oculora Browser");
        if (browser.id == 0)
            return false;
        x.click(browser.geometry.topRight() + QPoint(-30, 9));
        x.key(kQ, kControl);
        if (Fixtures::waitUntil([&] { return !program.running(); }, 6000))
            return true;
    }
    return false;
}

const QuitCase kQuits[] = {
    {"CtrlQ", byQuitKey},
    {"SIGTERM", [](Program &program, XDisplay &) { return bySignal(program, SIGTERM); }},
    {"SIGHUP", [](Program &program, XDisplay &) { return bySignal(program, SIGHUP); }},
};

void PrintTo(const PictureCase &row, std::ostream *out)
{
    *out << row.name;
}

void PrintTo(const QuitCase &row, std::ostream *out)
{
    *out << row.name;
}

class QuitAfterLargeDecodes : public ::testing::TestWithParam<std::tuple<PictureCase, QuitCase>>
{};

TEST_P(QuitAfterLargeDecodes, EndsWithStatusZero)
{
    const auto &[picture, quit] = GetParam();
    if (!Fixtures::XServer::available())
        GTEST_SKIP() << "Xvfb is not installed";
    Fixtures::XServer server;
    ASSERT_TRUE(server.start({QStringLiteral("1280x1024x24")}));
    XDisplay x(server.display());
    ASSERT_TRUE(x.connected());
    if (!x.canType())
        GTEST_SKIP() << "the X server has no XTEST";

    Fixtures::ScriptedServer camera;
    camera.setDefaultReply(
        Fixtures::Reply::ok(picture.make(), QByteArray("Content-Type: ") + picture.contentType + "\r\n"));
    ASSERT_TRUE(camera.listenLocal());
    const QByteArray address = camera.url(QStringLiteral("/cam")).toUtf8();

    Program program;
    for (int i = 0; i < kWindows; ++i) {
        // Side by side below the browser.
        const QByteArray bounds = QByteArray::number(20 + (i % 4) * 300) + ',' + QByteArray::number(560 + (i / 4) * 230)
                                  + ",275,214";
        ASSERT_TRUE(program.keepTornOff(QStringLiteral("Cam %1").arg(i), address, bounds));
    }
    program.start(QStringLiteral("xcb"), server.display());
    // Every window has had a picture or two decoded, and more are on their way.
    ASSERT_TRUE(Fixtures::waitUntil([&] { return program.launched() && camera.requestCount() >= 3 * kWindows; },
                                    90000))
        << camera.requestCount() << " requests; " << program.output().constData();
    ASSERT_TRUE(program.running()) << qPrintable(program.howItEnded()) << "; " << program.output().constData();

    ASSERT_TRUE(quit.quit(program, x)) << program.output().constData();
    EXPECT_TRUE(program.endedCleanly()) << qPrintable(program.howItEnded()) << "; " << program.output().constData();
    EXPECT_TRUE(QFileInfo::exists(program.settings(QStringLiteral("Oculora Prefs."))));
}

INSTANTIATE_TEST_SUITE_P(Pictures, QuitAfterLargeDecodes,
                         ::testing::Combine(::testing::ValuesIn(kPictures), ::testing::ValuesIn(kQuits)),
                         [](const auto &info) {
                             return std::string(std::get<0>(info.param).name) + "_" + std::get<1>(info.param).name;
                         });

} // namespace
