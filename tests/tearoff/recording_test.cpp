#include <gtest/gtest.h>

#include <QAction>
#include <QCoreApplication>
#include <QFile>
#include <QLabel>
#include <QMenu>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolButton>

#include "app/app.h"
#include "app/fakeappparts.h"
#include "app/pictures.h"
#include "fixtures/scriptedserver.h"
#include "fixtures/testpictures.h"
#include "runtime/dialogseam.h"
#include "shared/realeasyprefs.h"
#include "tearoff/tearoffwin.h"
#include "tearoff/tearoffwinfloat.h"
#include "tearoff_tools/moviewriter.h"
#include "tearoff_tools/movsettingsdlog.h"

extern "C" {
#include <libavformat/avformat.h>
}

namespace {

// Frames in a movie, read back as a player would; -1 when it cannot be opened.
int framesIn(const QString &path, QSize *size = nullptr)
{
    AVFormatContext *format = nullptr;
    if (avformat_open_input(&format, QFile::encodeName(path).constData(), nullptr, nullptr) < 0)
        return -1;
    int frames = -1;
    if (avformat_find_stream_info(format, nullptr) >= 0 && format->nb_streams == 1) {
        if (size)
            *size = QSize(format->streams[0]->codecpar->width, format->streams[0]->codecpar->height);
        frames = 0;
        AVPacket *packet = av_packet_alloc();
        while (av_read_frame(format, packet) >= 0) {
            ++frames;
            av_packet_unref(packet);
        }
        av_packet_free(&packet);
    }
    avformat_close_input(&format);
    return frames;
}

QImage picture(QRgb colour, QSize size = {64, 48})
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(colour);
    return image;
}

// The user of the movie settings dialog: chooses the given file and presses Start, or
// cancels; notes the recording row's text while the dialog is up.
class Recorder final : public Runtime::DialogScript
{
public:
    Recorder() : m_scope(this) {}
    QString file;
    bool start = true;
    QString rowWhileAsking;
    int beeps = 0;
    TearOffWinBase *window = nullptr;

    int answerModal(QDialog &dialog) override
    {
        auto *settings = qobject_cast<movSettingsDlog *>(&dialog);
        if (!settings) {
            dialog.accept();
            return QDialog::Accepted;
        }
        if (window)
            rowWhileAsking = window->closeMenu()->findChild<QAction *>(QStringLiteral("closeRow8"))->text();
        if (!start) {
            settings->cancelBut_Action();
            return dialog.result();
        }
        settings->FileBut_Action();
        settings->startBut_Action();
        return dialog.result();
    }
    QString answerFileChooser(const QString &, const QString &, bool) override { return file; }
    void beeped() override { ++beeps; }

private:
    Runtime::ScopedDialogScript m_scope;
};

class Recording : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (MovieWriter::availableCodecs().isEmpty())
            GTEST_SKIP() << "no movie encoder";
        REALEasyPrefs::ResetForTests();
        app.registerApplication();
        app.TearOffWebCams = folder.path();
        recorder.file = folder.filePath(QStringLiteral("cam.mov"));
    }
    void TearDown() override
    {
        app.CloseAllWindows();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        REALEasyPrefs::ResetForTests();
    }
    TearOffWinBase *window(bool floating = false)
    {
        TearOffWinBase *w = floating ? static_cast<TearOffWinBase *>(new TearOffWinFloat) : new TearOffWin;
        recorder.window = w;
        return w;
    }
    static QString row(TearOffWinBase *w)
    {
        return w->closeMenu()->findChild<QAction *>(QStringLiteral("closeRow8"))->text();
    }

    QTemporaryDir folder;
    FakeAppParts parts;
    App app{parts};
    Recorder recorder;
};

TEST_F(Recording, WithoutAPictureItBeepsAndDoesNotRecord)
{
    TearOffWinBase *w = window();
    w->SetRecording(true);
    EXPECT_EQ(recorder.beeps, 1);
    EXPECT_FALSE(w->recording);
    EXPECT_EQ(row(w), QStringLiteral("Start Recording\u2026"));
    EXPECT_FALSE(QFile::exists(recorder.file));
}

// The first frame is the picture on show; each new picture adds one; unchanged or failed
// downloads add none; a hidden window goes on; Stop finishes a playable movie.
TEST_F(Recording, EachNewPictureBecomesAFrameUntilStop)
{
    TearOffWinBase *w = window();
    w->setPicture(picture(qRgb(200, 0, 0)));
    w->SetRecording(true);
    EXPECT_EQ(recorder.rowWhileAsking, QStringLiteral("Stop Recording"));
    ASSERT_TRUE(w->recording);
    ASSERT_NE(w->movie(), nullptr);
    EXPECT_FALSE(w->recLed->isHidden());
    EXPECT_TRUE(w->recLedTimer->isActive());
    EXPECT_EQ(row(w), QStringLiteral("Stop Recording"));

    Q_EMIT w->cycle().pictureReady(picture(qRgb(0, 200, 0)));
    w->HideMe();
    Q_EMIT w->cycle().pictureReady(picture(qRgb(0, 0, 200), {128, 96})); // another size: scaled in
    w->SetRecording(false);
    EXPECT_FALSE(w->recording);
    EXPECT_EQ(w->movie(), nullptr);
    EXPECT_TRUE(w->recLed->isHidden());
    EXPECT_EQ(row(w), QStringLiteral("Start Recording\u2026"));

    QSize size;
    EXPECT_EQ(framesIn(recorder.file, &size), 3);
    EXPECT_EQ(size, QSize(64, 48));
}

// A window that records goes on fetching while hidden; a proxy set meanwhile holds from
// its next download on.
TEST_F(Recording, AHiddenRecordingWindowFetchesThroughTheProxySetMeanwhile)
{
    Fixtures::ScriptedServer camera, proxy;
    ASSERT_TRUE(camera.listenLocal());
    ASSERT_TRUE(proxy.listenLocal());
    for (Fixtures::ScriptedServer *server : {&camera, &proxy})
        server->setDefaultReply(Fixtures::Reply::ok(jpegOf(Qt::red, {64, 48})));
    TearOffWinBase *w = window();
    const QString address = camera.url(QStringLiteral("/cam.jpg"));
    w->ViewWebCam(std::make_shared<CWebCam>(address, 0, QStringLiteral("Pier"), QString(), QString(), QString()), {}, 2);
    ASSERT_TRUE(Fixtures::waitUntil([&] { return !w->picture().isNull(); }));
    w->SetRecording(true);
    ASSERT_TRUE(w->recording);
    w->HideMe();
    ASSERT_EQ(camera.requestCount(), 1);

    REALEasyPrefs::SetPrefBoolean(QStringLiteral("UseProxy"), true);
    REALEasyPrefs::SetPrefString(QStringLiteral("proxyServer"), QStringLiteral("127.0.0.1"));
    REALEasyPrefs::SetPrefNumber(QStringLiteral("proxyPort"), proxy.serverPort());
    w->cycle().updateTimer().start(1);
    ASSERT_TRUE(Fixtures::waitUntil([&] { return proxy.requestCount() > 0; }));
    const QByteArray requestLine = "GET " + address.toLatin1() + " HTTP/1.0\r\n";
    EXPECT_TRUE(proxy.requests().at(0).startsWith(requestLine)) << proxy.requests().at(0).constData();
    EXPECT_EQ(camera.requestCount(), 1);
    w->SetRecording(false);
}

TEST_F(Recording, CancelLeavesNoFileAndNoRecording)
{
    recorder.start = false;
    TearOffWinBase *w = window();
    w->setPicture(picture(qRgb(1, 2, 3)));
    w->SetRecording(true);
    EXPECT_FALSE(w->recording);
    EXPECT_EQ(row(w), QStringLiteral("Start Recording\u2026"));
    EXPECT_FALSE(QFile::exists(recorder.file));
}

// Closing the window ends the recording with a finished movie.
TEST_F(Recording, ClosingFinishesTheMovie)
{
    TearOffWinBase *w = window(true);
    w->setPicture(picture(qRgb(5, 5, 5)));
    w->SetRecording(true);
    ASSERT_TRUE(w->recording);
    Q_EMIT w->cycle().pictureReady(picture(qRgb(9, 9, 9)));
    w->closeWindow();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(framesIn(recorder.file), 2);
}

// A conversion carries the recording on into the same file, the new window's light on.
TEST_F(Recording, TheNewKindTakesTheRecordingOver)
{
    TearOffWinBase *normal = window();
    normal->setPicture(picture(qRgb(50, 50, 50)));
    normal->SetRecording(true);
    ASSERT_TRUE(normal->recording);

    TearOffWinBase *floating = window(true);
    floating->takeRecordingFrom(*normal);
    EXPECT_FALSE(normal->recording);
    EXPECT_TRUE(floating->recording);
    EXPECT_TRUE(floating->recLedTimer->isActive());
    EXPECT_EQ(row(floating), QStringLiteral("Stop Recording"));
    normal->closeWindow(); // closing the old window leaves the movie alone
    Q_EMIT floating->cycle().pictureReady(picture(qRgb(60, 60, 60)));
    floating->closeWindow();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(framesIn(recorder.file), 2);
}

// Against a server: only a new picture that passes the check adds a frame; an answer
// with the same Last-Modified, a failed download and a white picture add none, nor does
// the picture on show when it comes again after an error page or a failed download.
TEST_F(Recording, OnlyNewPicturesBecomeFrames)
{
    Fixtures::ScriptedServer server;
    ASSERT_TRUE(server.listenLocal());
    const QByteArray sameDate = "Last-Modified: Mon, 01 Jan 2024 10:00:00 GMT\r\n";
    server.enqueue(Fixtures::Reply::ok(jpegOf(Qt::green), sameDate));
    TearOffWinBase *w = window();
    int shown = 0;
    QObject::connect(&w->cycle(), &RefreshCycle::pictureReady, [&] { ++shown; });
    const auto cam = std::make_shared<CWebCam>(server.url(QStringLiteral("/cam.jpg")), 0, QStringLiteral("Pier"),
                                               QString(), QString(), QString());
    w->ViewWebCam(cam, picture(qRgb(200, 0, 0)), RefreshRate::kStopped);
    ASSERT_TRUE(Fixtures::waitUntil([&] { return shown == 1; }));
    w->SetRecording(true);
    ASSERT_TRUE(w->recording);

    struct Step {
        const char *name;
        QList<Fixtures::Reply> replies; // a white picture is fetched again at once
        int newPictures;
    };
    const QByteArray white = jpegOf(Qt::white);
    const Step steps[] = {
        {"unchanged", {Fixtures::Reply::ok(jpegOf(Qt::green), sameDate)}, 0},
        {"an error page", {Fixtures::Reply::ok("<html>Internal Server Error</html>", {}, 500)}, 0},
        {"unchanged after it", {Fixtures::Reply::ok(jpegOf(Qt::green), sameDate)}, 0},
        {"failed", {Fixtures::Reply::raw("garbage, not HTTP")}, 0},
        {"unchanged after a failure", {Fixtures::Reply::ok(jpegOf(Qt::green), sameDate)}, 0},
        {"white",
         {Fixtures::Reply::ok(white), Fixtures::Reply::ok(white), Fixtures::Reply::ok(white)},
         0},
        {"new", {Fixtures::Reply::ok(jpegOf(Qt::blue), "Last-Modified: Mon, 01 Jan 2024 10:01:00 GMT\r\n")}, 1},
    };
    for (const Step &step : steps) {
        SCOPED_TRACE(step.name);
        const int before = shown;
        const int requests = server.requestCount() + int(step.replies.size());
        for (const Fixtures::Reply &reply : step.replies)
            server.enqueue(reply);
        w->cycle().GetURLImage(w->cycle().url());
        // A new picture is shown once read off the GUI thread, after its download.
        ASSERT_TRUE(Fixtures::waitUntil([&] {
            return server.requestCount() == requests && server.allClosed() && shown - before >= step.newPictures;
        }));
        Fixtures::settle(100);
        EXPECT_EQ(server.requestCount(), requests);
        EXPECT_EQ(shown - before, step.newPictures);
    }
    w->SetRecording(false);
    // The picture on show at the start, then the one new picture.
    EXPECT_EQ(framesIn(recorder.file), 2);
}

// The light sits left of the mail button, or at the window's width minus 28 when the
// mail button is hidden; it follows the right edge when the window is resized.
TEST_F(Recording, TheLightsPlace)
{
    struct Case {
        const char *name;
        bool mailShown;
        int fromRight;
    };
    const Case cases[] = {{"mail button hidden", false, 28}, {"mail button shown", true, 47}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TearOffWinBase *w = window();
        w->show();
        w->mailBut->setVisible(c.mailShown);
        w->setPicture(picture(qRgb(20, 30, 40)));
        w->SetRecording(true);
        ASSERT_TRUE(w->recording);
        const auto left = [w] { return w->recLed->mapTo(w, QPoint(0, 0)).x(); };
        EXPECT_EQ(left(), w->width() - c.fromRight);
        w->resize(w->width() + 60, w->height() + 20);
        EXPECT_EQ(left(), w->width() - c.fromRight);
        EXPECT_EQ(w->recLed->mapTo(w, QPoint(0, 0)).y(), 5);
        w->closeWindow();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

// The normal kind's light alternates its off and on pictures; the floating one flashes.
TEST_F(Recording, TheLightBlinks)
{
    TearOffWinBase *normal = window();
    normal->recLedTimer_Action();
    const qint64 first = normal->recLed->pixmap().cacheKey();
    normal->recLedTimer_Action();
    const qint64 second = normal->recLed->pixmap().cacheKey();
    normal->recLedTimer_Action();
    EXPECT_NE(first, second);
    EXPECT_EQ(normal->recLed->pixmap().cacheKey(), first);

    Pictures::registerColorIcons();
    TearOffWinBase *floating = window(true);
    floating->recLedTimer_Action();
    EXPECT_FALSE(floating->recLed->pixmap().isNull());
    floating->recLedTimer_Action();
    EXPECT_TRUE(floating->recLed->pixmap().isNull());
}

} // namespace
