#include <QGuiApplication>
#include <QPointer>
#include <QScreen>

#include <functional>
#include <memory>
#include <optional>

#include "common/answersbetween.h"
#include "common/answerfailures.h"
#include "common/downloadtrouble.h"
#include "common/storespell.h"
#include "deskfixture.h"
#include "fixtures/decodegate.h"
#include "fixtures/hostilepictures.h"
#include "desktop/deskcamrules.h"
#include "desktop/deskcams.h"
#include "shared/camsocket.h"
#include "shared/timeouttimer.h"

using Fixtures::Reply;

namespace {

const QByteArray kMonday = "Last-Modified: Mon, 07 Dec 2026 10:00:00 GMT\r\n";
const QByteArray kTuesday = "Last-Modified: Tue, 08 Dec 2026 10:00:00 GMT\r\n";

QRect screenBounds()
{
    return QGuiApplication::primaryScreen()->geometry();
}

} // namespace

class DeskWindowTest : public DeskFixture
{
protected:
    // A window on monitor 0 showing a red picture that came from the server.
    deskWindow *showingRed(int position = 3, int rate = 0)
    {
        server.enqueue(Reply::ok(red, kMonday));
        deskWindow *window = DeskCams::SetupNewDeskCam(0, position, QImage(), server.url("/cam.jpg"), rate);
        EXPECT_TRUE(Fixtures::waitUntil([window] { return !window->monitorPic.isNull(); }));
        EXPECT_TRUE(settled(window));
        return window;
    }

    const QByteArray red = jpegOf(Qt::red, {96, 72});
    const QByteArray blue = jpegOf(Qt::blue, {80, 64});
};

TEST_F(DeskWindowTest, NewAssignmentShowsOnceItsPictureArrives)
{
    server.enqueue(Reply::ok(red));
    QImage given(8, 8, QImage::Format_RGB32);
    given.fill(Qt::green);
    deskWindow *window = DeskCams::SetupNewDeskCam(0, 1, given, server.url("/cam.jpg"), 2);
    ASSERT_EQ(app.DeskCams, QList<deskWindow *>{window});
    EXPECT_FALSE(window->isVisible());
    EXPECT_EQ(readFile(info(0)), server.url("/cam.jpg").toUtf8() + "\n2\ncntr\n");

    ASSERT_TRUE(Fixtures::waitUntil([window] { return window->isVisible(); }));
    EXPECT_EQ(server.requestCount(), 1);
    EXPECT_EQ(window->monitorPic.size(), QSize(96, 72));
    EXPECT_EQ(readFile(jpg(0)), red);
    EXPECT_EQ(window->geometry(), DeskCamRules::placement(QStringLiteral("cntr"), screenBounds(), {96, 72}, {}));
    EXPECT_TRUE(window->windowFlags().testFlags(Qt::WindowStaysOnBottomHint | Qt::WindowTransparentForInput
                                                | Qt::WindowDoesNotAcceptFocus | Qt::FramelessWindowHint));
    // The refresh is counted from the end of the download.
    EXPECT_TRUE(window->updateTimer->isActive());
    EXPECT_EQ(window->updateTimer->interval(), 60000);
}

TEST_F(DeskWindowTest, SecondAssignmentReusesTheMonitorsWindowWithAFreshSocket)
{
    deskWindow *window = showingRed();
    // The same Last-Modified from the same host: an old no-change memory would drop it.
    server.enqueue(Reply::ok(blue, kMonday));
    EXPECT_EQ(DeskCams::SetupNewDeskCam(0, 0, QImage(), server.url("/other.jpg"), 8), window);
    EXPECT_EQ(app.DeskCams.size(), 1);
    EXPECT_EQ(readFile(info(0)), server.url("/other.jpg").toUtf8() + "\n8\ntile\n");
    ASSERT_TRUE(Fixtures::waitUntil([window] { return window->monitorPic.size() == QSize(80, 64); }));
    EXPECT_EQ(window->mode, QStringLiteral("tile"));
    EXPECT_EQ(window->geometry(), screenBounds());
    EXPECT_EQ(readFile(jpg(0)), blue);
    EXPECT_TRUE(server.requests().last().startsWith("GET /other.jpg HTTP/1.0"));
    EXPECT_FALSE(window->updateTimer->isActive()); // "Stopped": one download only
}

// A user who set a proxy expects the desktop webcam to use it too, from its next
// download on, though its socket was prepared when it was assigned.
TEST_F(DeskWindowTest, TheNextDownloadGoesThroughTheProxySetMeanwhile)
{
    Fixtures::ScriptedServer proxy;
    ASSERT_TRUE(proxy.listenLocal());
    proxy.setDefaultReply(Reply::ok(blue));
    deskWindow *window = showingRed();
    ASSERT_EQ(server.requestCount(), 1);
    REALEasyPrefs::SetPrefBoolean(QStringLiteral("UseProxy"), true);
    REALEasyPrefs::SetPrefString(QStringLiteral("proxyServer"), QStringLiteral("127.0.0.1"));
    REALEasyPrefs::SetPrefNumber(QStringLiteral("proxyPort"), proxy.serverPort());
    window->updateTimer->stop();
    window->GetURLImage();
    ASSERT_TRUE(Fixtures::waitUntil([window] { return window->monitorPic.size() == QSize(80, 64); }));
    ASSERT_EQ(proxy.requestCount(), 1);
    const QByteArray requestLine = "GET " + server.url("/cam.jpg").toLatin1() + " HTTP/1.0\r\n";
    EXPECT_TRUE(proxy.requests().at(0).startsWith(requestLine)) << proxy.requests().at(0).constData();
    EXPECT_EQ(server.requestCount(), 1);
}

// A server that takes the request and never answers: once the watchdog's period has
// passed on its clock with nothing come, the download is given up and the picture asked
// for again at the next period; before that it is asked for once.
TEST_F(DeskWindowTest, ADownloadThatNeverEndsIsGivenUpAndFetchedAgain)
{
    deskWindow *window = DeskCams::SetupNewDeskCam(0, 3, QImage(), server.url("/cam.jpg"), 0);
    ASSERT_TRUE(Fixtures::waitUntil([this] { return server.requestCount() == 1; }));
    qint64 now = 0;
    window->timeout->setClock([&now] { return now; });
    window->timeout->setPeriods({100, 100, 100, 100});
    window->updateTimer->stop();
    window->updateTimer->setInterval(20);
    window->GetURLImage();
    ASSERT_TRUE(Fixtures::waitUntil([this] { return server.requestCount() == 2; }));
    // Its timer wakes it meanwhile; on its clock no time has passed.
    Fixtures::settle(300);
    EXPECT_EQ(server.requestCount(), 2);
    EXPECT_TRUE(window->timeout->isActive());
    now = 100;
    EXPECT_TRUE(Fixtures::waitUntil([this] { return server.requestCount() == 3; }));
    EXPECT_TRUE(server.requests().last().startsWith("GET /cam.jpg HTTP/1.0"));
}

// What came in place of a picture, or a webcam silent until the watchdog gave it up, is
// kept for Desktop Cams to say until the next picture; the last picture stays meanwhile.
TEST_F(DeskWindowTest, WhatCameInPlaceOfAPictureIsKeptUntilTheNextPicture)
{
    const QString host = QStringLiteral("127.0.0.1:%1").arg(server.serverPort());
    for (const AnswerFailure &row : answerFailures()) {
        SCOPED_TRACE(row.name);
        deskWindow *window = showingRed();
        EXPECT_EQ(window->failureText(), QString());
        QStringList said;
        QObject::connect(window, &deskWindow::failureChanged, window, [&said](const QString &text) { said << text; });
        window->timeout->setPeriods({kSilenceMs, kSilenceMs, kSilenceMs, kSilenceMs});
        window->updateTimer->stop();
        server.enqueue(row.reply);
        window->GetURLImage();
        ASSERT_TRUE(Fixtures::waitUntil([&] { return window->failureText() == row.said(host); }))
            << window->failureText().toStdString();
        EXPECT_TRUE(window->updateTimer->isActive());
        EXPECT_EQ(window->monitorPic.size(), QSize(96, 72));

        server.enqueue(Reply::ok(blue));
        window->updateTimer->stop();
        window->GetURLImage();
        ASSERT_TRUE(Fixtures::waitUntil([&] { return window->monitorPic.size() == QSize(80, 64); }));
        EXPECT_EQ(window->failureText(), QString());
        EXPECT_EQ(said, QStringList({row.said(host), QString()}));
        window->Remove();
        Fixtures::settle(0);
    }
}

TEST_F(DeskWindowTest, EveryOutcomeKeepsTheRefreshAndTheLastGoodPicture)
{
    const struct {
        const char *name;
        std::optional<Reply> reply; // none: no request is sent
        std::function<std::unique_ptr<DownloadTrouble>()> trouble = {};
    } rows[] = {
        {"unchanged picture", Reply::ok(blue, kMonday)},
        {"connection lost in the body", Reply::raw("HTTP/1.0 200 OK\r\nContent-Length: 5000\r\n\r\npartial")},
        {"garbage instead of HTTP", Reply::raw("\x01\x02garbage\r\n\r\n")},
        {"error page", Reply::ok("<html>Not Found</html>", {}, 404)},
        {"empty body", Reply::ok({})},
        {"over the size a picture may be", Reply::raw("HTTP/1.0 200 OK\r\nContent-Length: 40000000\r\n\r\n")},
        {"a full disk", Reply::ok(blue + QByteArray(3 * 1024 * 1024, '\0')), &DownloadTrouble::fullDisk},
        {"no descriptor for its file", std::nullopt, &DownloadTrouble::noDescriptorLeft},
    };
    for (const auto &row : rows) {
        deskWindow *window = showingRed();
        const int before = server.requestCount();
        std::unique_ptr<DownloadTrouble> trouble = row.trouble ? row.trouble() : nullptr;
        if (row.reply)
            server.enqueue(*row.reply);
        window->updateTimer->stop();
        window->GetURLImage();
        if (row.reply) {
            ASSERT_TRUE(Fixtures::waitUntil([&] { return server.requestCount() == before + 1; })) << row.name;
        }
        ASSERT_TRUE(Fixtures::waitUntil([window] { return window->updateTimer->isActive(); })) << row.name;
        trouble.reset();
        EXPECT_EQ(window->updateTimer->interval(), 15000) << row.name;
        EXPECT_EQ(window->monitorPic.size(), QSize(96, 72)) << row.name;
        EXPECT_EQ(readFile(jpg(0)), red) << row.name;
        EXPECT_TRUE(window->isVisible()) << row.name;
        window->Remove();
        Fixtures::settle(0);
    }
}

// Red, then an answer that gives no picture, then blue with red's date: red stays, as it
// does when nothing came between. The picture kept for the next launch is not written
// again and the window keeps its size: only a picture's answer is kept.
TEST_F(DeskWindowTest, AnAnswerWithoutAPictureBetweenTwoOfOneDateChangesNothing)
{
    for (const AnswerBetween &row : answersBetween()) {
        SCOPED_TRACE(row.name);
        deskWindow *window = showingRed();
        const QRect placed = window->geometry();
        ASSERT_TRUE(QFile::remove(jpg(0)));
        if (row.reply) {
            server.enqueue(*row.reply);
            window->updateTimer->stop();
            window->GetURLImage();
            ASSERT_TRUE(Fixtures::waitUntil([window] { return window->updateTimer->isActive(); }));
        }
        server.enqueue(Reply::ok(blue, kMonday));
        bool unchanged = false;
        const QMetaObject::Connection noted =
            QObject::connect(window->conexion, &CAMSocket::NoChange, window, [&unchanged] { unchanged = true; });
        window->updateTimer->stop();
        window->GetURLImage();
        ASSERT_TRUE(Fixtures::waitUntil([window] { return window->updateTimer->isActive(); }));
        QObject::disconnect(noted);
        EXPECT_TRUE(unchanged);
        EXPECT_EQ(window->monitorPic.size(), QSize(96, 72));
        EXPECT_EQ(window->geometry(), placed);
        EXPECT_FALSE(QFile::exists(jpg(0))) << "the kept picture is not written again";
        window->Remove();
        Fixtures::settle(0);
    }
}

// A refused picture is the webcam's answer: the same again is unchanged and stays refused,
// and a picture of the date of the one on show, coming after it, is taken.
TEST_F(DeskWindowTest, APictureOfTheDateOnShowComingAfterARefusedOneIsTaken)
{
    const QByteArray refused = HostilePictures::jpegDeclaring({16384, 16384}, 586'000, true);
    deskWindow *window = showingRed();
    int unchanged = 0;
    QObject::connect(window->conexion, &CAMSocket::NoChange, window, [&unchanged] { ++unchanged; });
    const struct
    {
        const char *name;
        Reply reply;
        int unchanged;
        bool refused;
    } steps[] = {
        {"a refused picture", Reply::ok(refused, kTuesday), 0, true},
        {"the same again", Reply::ok(refused, kTuesday), 1, true},
        {"a picture of the date of the one on show", Reply::ok(blue, kMonday), 1, false},
    };
    for (const auto &step : steps) {
        SCOPED_TRACE(step.name);
        server.enqueue(step.reply);
        window->updateTimer->stop();
        window->GetURLImage();
        ASSERT_TRUE(Fixtures::waitUntil([window] { return window->updateTimer->isActive(); }));
        EXPECT_EQ(unchanged, step.unchanged);
        EXPECT_EQ(window->backOff().isRefused(window->url), step.refused);
    }
    EXPECT_EQ(window->monitorPic.size(), QSize(80, 64));
    EXPECT_EQ(readFile(jpg(0)), blue);
}

// The same refused answer, whether a picture refused, one over the size a picture may
// be, or an unchanged answer to a refused picture, is fetched a few times in a minute at
// a rate of a second, not sixty. What is no fault of the camera is not held against it:
// a picture that cannot be stored comes within a minute of the space, however long the
// disk was full, and one without a descriptor for its file as soon as one is free.
TEST_F(DeskWindowTest, ARefusedAnswerIsFetchedLessOftenAndOneNotStoredComesWithTheRoom)
{
    const QByteArray refused = HostilePictures::jpegDeclaring({16384, 16384}, 586'000, true);
    const QByteArray overTheCap = "HTTP/1.0 200 OK\r\nContent-Length: 40000000\r\n\r\n";
    const QByteArray large = blue + QByteArray(3 * 1024 * 1024, '\0');
    constexpr int kSecondsInAMinute = 60;
    const struct
    {
        const char *name;
        Reply reply;
        TroubleSpell trouble = {};
        int most = 0; // seconds after the trouble ends by which the picture comes
    } rows[] = {
        {"the same refused picture", Reply::ok(refused)},
        {"the same refused picture with its date", Reply::ok(refused, kTuesday)},
        {"over the size a picture may be", Reply::raw(overTheCap)},
        // Full for minutes, then room again.
        {"a picture that cannot be stored", Reply::ok(large, kTuesday), TroubleSpell::fullDiskForMinutes(),
         kSecondsInAMinute},
        {"no descriptor for its file", Reply::ok(large), {&DownloadTrouble::noDescriptorLeft, 40}, 2},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        deskWindow *window = showingRed();
        qint64 now = 0;
        window->backOff().setClock([&now] { return now; });
        window->updateTimer->stop();
        window->updateTimer->setInterval(20);
        server.setDefaultReply(row.reply);
        const int requests = server.requestCount();
        std::unique_ptr<DownloadTrouble> trouble = row.trouble.make ? row.trouble.make() : nullptr;
        int seconds = 0;
        int pictureAt = -1;
        int fetchedWhileTrouble = -1;
        const auto shown = [&] {
            if (pictureAt < 0 && window->monitorPic.size() == QSize(80, 64))
                pictureAt = seconds;
            return pictureAt >= 0;
        };
        // Each firing of the refresh is a second on the window's clock: a window at that
        // rate.
        const QMetaObject::Connection tick = QObject::connect(window->updateTimer, &QTimer::timeout, window, [&] {
            now += row.trouble.clockPerSecond ? row.trouble.clockPerSecond : window->updateTimer->interval();
            ++seconds;
            shown();
            if (seconds == row.trouble.ends) {
                fetchedWhileTrouble = server.requestCount() - requests;
                trouble.reset();
            }
        });
        window->GetURLImage();
        const int until = row.trouble.ends ? row.trouble.ends + row.most + 1 : kSecondsInAMinute;
        EXPECT_TRUE(Fixtures::waitUntil([&] { return seconds >= until || shown(); }, 120000)) << seconds;
        QObject::disconnect(tick);
        window->updateTimer->stop();
        trouble.reset();
        const int fetched = server.requestCount() - requests;
        if (row.trouble.make) {
            EXPECT_GE(pictureAt, row.trouble.ends);
            EXPECT_LE(pictureAt, row.trouble.ends + row.most);
            EXPECT_LE(fetchedWhileTrouble, row.trouble.fetchedMost);
        } else {
            // At seconds 0, 1, 3, 7, 15 and 31.
            EXPECT_GE(fetched, 5);
            EXPECT_LE(fetched, 7);
            EXPECT_EQ(window->monitorPic.size(), QSize(96, 72));
        }
        ASSERT_TRUE(settled(window));
        window->Remove();
        Fixtures::settle(0);
    }
}

TEST_F(DeskWindowTest, AddressesThatAreNoWebAddressStartNothingAndEmptyNothing)
{
    writeFile(jpg(0), red);
    for (const char *address : {"", "ftp://127.0.0.1/cam.jpg", "file:///etc/hostname"}) {
        deskWindow *window = DeskCams::SetupNewDeskCam(0, 3, QImage(), QLatin1String(address), 0);
        window->updateTimer->stop();
        window->updateTimer->setInterval(1);
        window->updateTimer->start();
        Fixtures::settle(30);
        EXPECT_FALSE(window->conexion->isBusy()) << address;
        EXPECT_EQ(readFile(jpg(0)), red) << address;
        EXPECT_EQ(window->url, QLatin1String(address));
    }
    EXPECT_EQ(server.connectionCount(), 0);
}

TEST_F(DeskWindowTest, StoppedDownloadsOnceAndOtherRowsChangeNothing)
{
    deskWindow *window = showingRed(3, 8);
    EXPECT_FALSE(window->updateTimer->isActive());
    const int requests = server.requestCount();
    for (int row : {7, -1, 9, 10}) {
        window->SetRate(row);
        EXPECT_EQ(window->rate, 8) << row;
        EXPECT_FALSE(window->updateTimer->isActive()) << row;
        EXPECT_GE(window->updateTimer->interval(), 15000) << row;
    }
    Fixtures::settle(30);
    EXPECT_EQ(server.requestCount(), requests);

    server.enqueue(Reply::ok(blue));
    window->SetRate(1);
    EXPECT_TRUE(window->updateTimer->isActive());
    EXPECT_EQ(window->updateTimer->interval(), 30000);
    ASSERT_TRUE(Fixtures::waitUntil([&] { return window->monitorPic.size() == QSize(80, 64); }));
    EXPECT_TRUE(window->updateTimer->isActive());
}

// A rate chosen while a download is under way, its answer begun: the window ends with
// that picture, which the answer fetched again brings, not with the one it showed.
TEST_F(DeskWindowTest, ARateChosenDuringADownloadEndsWithItsPicture)
{
    deskWindow *window = showingRed();
    Reply slow = Reply::ok(blue, kTuesday);
    slow.heldFrom = 1;
    server.enqueue(slow);
    server.enqueue(Reply::ok(blue, kTuesday));
    const int requests = server.requestCount();
    window->updateTimer->stop();
    window->GetURLImage();
    ASSERT_TRUE(Fixtures::waitUntil([&] {
        return server.heldCount() == 1
               && window->conexion->GetHeaderVal(QStringLiteral("Last-Modified")).startsWith(u"Tue");
    }));
    window->SetRate(1);
    ASSERT_TRUE(Fixtures::waitUntil([&] { return server.requestCount() == requests + 2; }));
    server.release();
    EXPECT_TRUE(Fixtures::waitUntil([window] { return window->monitorPic.size() == QSize(80, 64); }));
}

TEST_F(DeskWindowTest, RestoreShowsTheKeptPictureAtOnceThenRefreshes)
{
    const struct {
        const char *name;
        QByteArray settings;
        bool covers; // the whole screen, else the initial size in its middle
        int period;
    } rows[] = {
        {"CR-ended, fill", "URL\r5\rfill\r", true, 900000},
        {"address only", "URL", false, 15000},
        {"rate of no row", "URL\n7\nfill\n", true, 15000},
    };
    for (const auto &row : rows) {
        QByteArray settings = row.settings;
        writeFile(info(0), settings.replace("URL", server.url("/cam.jpg").toUtf8()));
        writeFile(jpg(0), red);
        DeskCams::RestoreMonitors();
        ASSERT_EQ(app.DeskCams.size(), 1) << row.name;
        deskWindow *window = app.DeskCams.first();
        // Read off the GUI thread, and shown once read.
        ASSERT_TRUE(Fixtures::waitUntil([window] { return window->isVisible(); })) << row.name;
        EXPECT_EQ(window->monitorPic.size(), QSize(96, 72)) << row.name;
        QRect expected = screenBounds();
        if (!row.covers) {
            expected = QRect(QPoint(), deskWindow::kInitialSize);
            expected.moveCenter(screenBounds().center());
        }
        EXPECT_EQ(window->geometry(), expected) << row.name;
        EXPECT_TRUE(window->conexion->isBusy()) << row.name;
        EXPECT_EQ(window->updateTimer->interval(), row.period) << row.name;
        delete window;
    }
}

TEST_F(DeskWindowTest, BadFilesLoseNothingAndShowNothingUntilAPictureComes)
{
    // A kept picture file that is none, then a server that sends garbage.
    writeFile(info(0), server.url("/cam.jpg").toUtf8() + "\n0\nfill\n");
    writeFile(jpg(0), "not a picture");
    server.enqueue(Reply::ok("<html>busy</html>"));
    DeskCams::RestoreMonitors();
    ASSERT_EQ(app.DeskCams.size(), 1);
    deskWindow *window = app.DeskCams.first();
    ASSERT_TRUE(Fixtures::waitUntil([window] { return window->isVisible(); }));
    EXPECT_TRUE(window->monitorPic.isNull());
    ASSERT_TRUE(settled(window));
    EXPECT_EQ(readFile(jpg(0)), QByteArray("not a picture"));
    EXPECT_TRUE(window->updateTimer->isActive());
    server.enqueue(Reply::ok(red));
    window->GetURLImage();
    ASSERT_TRUE(Fixtures::waitUntil([window] { return !window->monitorPic.isNull(); }));
    EXPECT_EQ(window->geometry(), screenBounds());
    delete window;

    // Settings that cannot be read are skipped; garbled ones request nothing.
    QDir(folder.path()).mkdir(QStringLiteral("mon1.inf"));
    writeFile(info(2), QByteArray("\xff\xfe\x00garble\x01", 10));
    DeskCams::RestoreMonitors();
    Fixtures::settle(30);
    ASSERT_EQ(app.DeskCams.size(), 2);
    for (deskWindow *restored : app.DeskCams)
        EXPECT_NE(restored->monitor, 1);
    EXPECT_EQ(readFile(info(2)), QByteArray("\xff\xfe\x00garble\x01", 10));
}

TEST_F(DeskWindowTest, MonitorWithoutItsScreenStaysHiddenAndSendsNothing)
{
    const int missing = int(QGuiApplication::screens().size());
    writeFile(info(missing), server.url("/cam.jpg").toUtf8() + "\n0\nfill\n");
    writeFile(jpg(missing), red);
    deskWindow window;
    ASSERT_TRUE(window.OpenMonitorFile(info(missing), missing));
    Fixtures::settle(30);
    EXPECT_FALSE(window.isVisible());
    EXPECT_EQ(server.connectionCount(), 0);
    EXPECT_EQ(readFile(jpg(missing)), red);
    EXPECT_TRUE(QFile::exists(info(missing)));
}

TEST_F(DeskWindowTest, ChangePositionActsNowAndTheFileKeepsTheAssignment)
{
    deskWindow *window = showingRed(3);
    window->ChangePosition(QStringLiteral("cntr"));
    EXPECT_EQ(window->geometry().size(), QSize(96, 72));
    window->ChangePosition(QStringLiteral("tile"));
    EXPECT_EQ(window->geometry(), screenBounds());
    EXPECT_TRUE(readFile(info(0)).endsWith("\nfill\n"));
}

TEST_F(DeskWindowTest, RemoveDeletesBothFilesAndLeavesTheList)
{
    deskWindow *window = showingRed();
    QPointer<deskWindow> watch(window);
    window->Remove();
    EXPECT_TRUE(app.DeskCams.isEmpty());
    EXPECT_FALSE(QFile::exists(info(0)));
    EXPECT_FALSE(QFile::exists(jpg(0)));
    EXPECT_TRUE(QDir(folder.path()).exists());
    ASSERT_TRUE(Fixtures::waitUntil([&] { return watch.isNull(); }));
}

TEST_F(DeskWindowTest, FailedSettingsWriteTellsTheUser)
{
    writeFile(folder.filePath(QStringLiteral("plain")), "x");
    app.monitorsFolder = folder.filePath(QStringLiteral("plain/monitors"));
    DeskCams::SetupNewDeskCam(0, 3, QImage(), server.url("/cam.jpg"), 0);
    EXPECT_EQ(dialogs.seen(), QStringList{QStringLiteral("DeskCamWriteError")});
}

TEST_F(DeskWindowTest, TheEndOfAnAbandonedDownloadChangesNothing)
{
    deskWindow *window = showingRed();
    window->GetURLImage(); // the server now never answers
    const QString stale = folder.filePath(QStringLiteral("stale.jpg"));
    writeFile(stale, blue);
    Q_EMIT window->conexion->DownloadComplete(server.url("/cam.jpg"), 200, {}, stale);
    EXPECT_EQ(window->monitorPic.size(), QSize(96, 72));
    EXPECT_EQ(readFile(jpg(0)), red);
    EXPECT_FALSE(window->updateTimer->isActive());
    EXPECT_TRUE(window->conexion->isBusy());
}

// The picture is read off the GUI thread: while it is held, the event loop goes on, and
// the window shows it once it is read.
TEST_F(DeskWindowTest, APictureSlowToDecodeLeavesTheEventLoopFree)
{
    DecodeGate gate(1);
    server.enqueue(Reply::ok(red, kMonday));
    deskWindow *window = DeskCams::SetupNewDeskCam(0, 3, QImage(), server.url("/cam.jpg"), 0);
    ASSERT_TRUE(Fixtures::waitUntil([&] { return gate.held() == 1; }, 30000));
    bool fired = false;
    QTimer::singleShot(1, [&] { fired = true; });
    EXPECT_TRUE(Fixtures::waitUntil([&] { return fired; }, 30000));
    EXPECT_TRUE(window->monitorPic.isNull());
    EXPECT_FALSE(window->isVisible());
    gate.release();
    ASSERT_TRUE(Fixtures::waitUntil([window] { return !window->monitorPic.isNull(); }, 30000));
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(readFile(jpg(0)), red);
}

// A desktop window at every rate of its menu (it has no second) on a disk that fills and
// frees: see StoreSpell.
class DeskWindowOnAFullDisk : public DeskFixture, public ::testing::WithParamInterface<StoreSpell::Rate>
{};

TEST_P(DeskWindowOnAFullDisk, FetchesAPictureNotStoredWithinAMinuteAndAtOnceWithRoom)
{
    // Without an address it fetches nothing until it is given one.
    deskWindow *window = DeskCams::SetupNewDeskCam(0, 3, QImage(), QString(), DeskCamRules::kStoppedRate);
    ASSERT_TRUE(window);
    StoreSpell::Loop loop;
    loop.start = [&](int row) { window->UpdateInfo(3, QImage(), server.url("/cam.jpg"), row); };
    loop.stopRefreshing = [window] { window->SetRate(DeskCamRules::kStoppedRate); };
    loop.refreshTimer = window->updateTimer;
    loop.backOff = &window->backOff();
    loop.pictures = [window] { return window->monitorPic.isNull() ? 0 : 1; };
    loop.fetching = [window] { return window->conexion->isBusy(); };
    StoreSpell::run(GetParam(), loop, server, jpegOf(Qt::blue));
    EXPECT_TRUE(settled(window));
}

INSTANTIATE_TEST_SUITE_P(Rates, DeskWindowOnAFullDisk, ::testing::ValuesIn(StoreSpell::kRates),
                         [](const auto &info) { return std::string(info.param.name); });
