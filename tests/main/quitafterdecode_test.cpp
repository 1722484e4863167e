#include <gtest/gtest.h>

#include <csignal>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <tuple>

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QImageWriter>
#include <QList>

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

// Torn-off windows of the program on the camera's picture, refreshed at once after each
// picture (row 8), side by side below the browser.
void writeTearFiles(Program &program, const QByteArray &address, int windows)
{
    for (int i = 0; i < windows; ++i) {
        const QByteArray bounds = QByteArray::number(20 + (i % 4) * 300) + ',' + QByteArray::number(560 + (i / 4) * 230)
                                  + ",275,214";
        ASSERT_TRUE(program.keepTornOff(QStringLiteral("Cam %1").arg(i), address, bounds));
    }
}

// An X server with XTEST for the program, and a camera serving the picture.
struct Stage
{
    Fixtures::XServer server;
    std::unique_ptr<XDisplay> x;
    Fixtures::ScriptedServer camera;
    QByteArray address;

    // False, with why, when the test cannot run here.
    bool set(const QByteArray &picture, const char *contentType, QString *skip)
    {
        if (!Fixtures::XServer::available()) {
            *skip = QStringLiteral("Xvfb is not installed");
            return false;
        }
        if (!server.start({QStringLiteral("1280x1024x24")}))
            return false;
        x = std::make_unique<XDisplay>(server.display());
        if (!x->connected())
            return false;
        if (!x->canType()) {
            *skip = QStringLiteral("the X server has no XTEST");
            return false;
        }
        camera.setDefaultReply(Fixtures::Reply::ok(picture, QByteArray("Content-Type: ") + contentType + "\r\n"));
        if (!camera.listenLocal())
            return false;
        address = camera.url(QStringLiteral("/cam")).toUtf8();
        return true;
    }
};

class QuitAfterLargeDecodes : public ::testing::TestWithParam<std::tuple<PictureCase, QuitCase>>
{};

TEST_P(QuitAfterLargeDecodes, EndsWithStatusZero)
{
    const auto &[picture, quit] = GetParam();
    Stage stage;
    QString skip;
    const bool set = stage.set(picture.make(), picture.contentType, &skip);
    if (!skip.isEmpty())
        GTEST_SKIP() << qPrintable(skip);
    ASSERT_TRUE(set);
    Fixtures::ScriptedServer &camera = stage.camera;
    XDisplay &x = *stage.x;

    Program program;
    writeTearFiles(program, stage.address, kWindows);
    program.start(QStringLiteral("xcb"), stage.server.display());
    // Every window has had a picture or two decoded, and more are on their way.
    ASSERT_TRUE(Fixtures::waitUntil([&] { return program.launched() && camera.requestCount() >= 3 * kWindows; },
                                    90000))
        << camera.requestCount() << " requests; " << program.output().constData();
    ASSERT_TRUE(program.running()) << qPrintable(program.howItEnded()) << "; " << program.output().constData();

    ASSERT_TRUE(quit.quit(program, x)) << program.output().constData();
    EXPECT_TRUE(program.endedCleanly()) << qPrintable(program.howItEnded()) << "; " << program.output().constData();
    EXPECT_TRUE(QFileInfo::exists(program.settings(QStringLiteral("Oculora Prefs."))));
}

// A decode that takes as long as a picture far larger than the machine decodes quickly:
// the quit does not wait for it, whether its reader can stop (the program's own JPEG
// reader) or not (Qt's, for a JPEG with a comment), and still ends with status 0 and
// every file written.
struct EndlessCase
{
    const char *name;
    QByteArray (*make)();
};

const EndlessCase kEndless[] = {
    {"StoppedBetweenRows", [] { return HostilePictures::jpegWritten(cameraPicture(), false); }},
    {"NotStoppable",
     [] {
         return written(cameraPicture(), "jpeg", [](QImageWriter &writer) { writer.setText("Comment", "camera"); });
     }},
};

void PrintTo(const EndlessCase &row, std::ostream *out)
{
    *out << row.name;
}

class QuitDuringALargeDecode : public ::testing::TestWithParam<std::tuple<EndlessCase, QuitCase>>
{};

TEST_P(QuitDuringALargeDecode, DoesNotWaitForIt)
{
    const auto &[picture, quit] = GetParam();
    Stage stage;
    QString skip;
    const bool set = stage.set(picture.make(), "image/jpeg", &skip);
    if (!skip.isEmpty())
        GTEST_SKIP() << qPrintable(skip);
    ASSERT_TRUE(set);

    Program program;
    writeTearFiles(program, stage.address, 2);
    const QString started = program.home(QStringLiteral("decode-started"));
    program.setEnvironment(QStringLiteral("LD_PRELOAD"), QStringLiteral(OCULORA_SLOWJPEG));
    program.setEnvironment(QStringLiteral("SLOWJPEG_STARTED"), started);
    program.start(QStringLiteral("xcb"), stage.server.display());
    ASSERT_TRUE(Fixtures::waitUntil([&] { return program.launched() && QFileInfo::exists(started); }, 90000))
        << program.output().constData();
    ASSERT_TRUE(program.running()) << qPrintable(program.howItEnded()) << "; " << program.output().constData();

    // Written again as the program quits: the preferences always, and the torn-off
    // windows' files as the windows were hidden meanwhile (closed by a window manager's
    // close, which hides them).
    QFile::remove(program.settings(QStringLiteral("Oculora Prefs.")));
    for (int i = 0; i < 2; ++i) {
        const QByteArray title = "Cam " + QByteArray::number(i);
        const XDisplay::Window window = stage.x->window(title);
        ASSERT_NE(window.id, 0u) << i;
        stage.x->closeAsWindowManager(window.id);
        ASSERT_TRUE(Fixtures::waitUntil([&] { return stage.x->window(title).id == 0; }, 30000)) << i;
    }
    ASSERT_TRUE(quit.quit(program, *stage.x)) << program.output().constData();
    // A generous guard: the decode never ends by itself.
    EXPECT_TRUE(program.endedCleanly(20000)) << qPrintable(program.howItEnded()) << "; "
                                             << program.output().constData();
    EXPECT_GT(QFileInfo(program.settings(QStringLiteral("Oculora Prefs."))).size(), 0);
    for (int i = 0; i < 2; ++i) {
        QFile tear(program.settings(QStringLiteral("TearOff WebCams/Cam %1").arg(i)));
        ASSERT_TRUE(tear.open(QIODevice::ReadOnly)) << i;
        const QList<QByteArray> kept = tear.readAll().split('\n');
        ASSERT_GT(kept.size(), 6) << i;
        EXPECT_EQ(kept.at(1), stage.address) << i;
        EXPECT_EQ(kept.at(6), "0") << i << ": kept as shown";
    }
}

INSTANTIATE_TEST_SUITE_P(Pictures, QuitDuringALargeDecode,
                         ::testing::Combine(::testing::ValuesIn(kEndless), ::testing::Values(kQuits[0], kQuits[1])),
                         [](const auto &info) {
                             return std::string(std::get<0>(info.param).name) + "_" + std::get<1>(info.param).name;
                         });

INSTANTIATE_TEST_SUITE_P(Pictures, QuitAfterLargeDecodes,
                         ::testing::Combine(::testing::ValuesIn(kPictures), ::testing::ValuesIn(kQuits)),
                         [](const auto &info) {
                             return std::string(std::get<0>(info.param).name) + "_" + std::get<1>(info.param).name;
                         });

} // namespace
