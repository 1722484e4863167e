#include <gtest/gtest.h>

#include <QApplication>
#include <QBuffer>
#include <QPointer>
#include <QTimer>
#include <functional>
#include <optional>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QDialog>
#include <QImage>
#include <QLineEdit>
#include <QPushButton>
#include <QLocale>
#include <QRegularExpression>
#include <QTimeZone>

#include "browser/picturedownloadcycle.h"
#include "common/answersbetween.h"
#include "common/downloadtrouble.h"
#include "common/storespell.h"
#include "decodebudget.h"
#include "shared/decodepool.h"
#include "fixtures/decodegate.h"
#include "fixtures/hostilepictures.h"
#include "fixtures/scriptedserver.h"
#include "runtime/dialogseam.h"
#include "shared/blankpictureretry.h"
#include "shared/picturecheck.h"
#include "shared/realeasyprefs.h"
#include "shared/refreshcycle.h"
#include "testpictures.h"

using Fixtures::Reply;
using Fixtures::ScriptedServer;

namespace {

const QByteArray kMonday = "Last-Modified: Mon, 07 Dec 2026 10:00:00 GMT\r\n";
const QByteArray kUnauthorized = "HTTP/1.0 401 Unauthorized\r\nWWW-Authenticate: Basic realm=\"cam\"\r\n"
                                 "Content-Length: 6\r\n\r\ndenied";

QByteArray auth(const char *credentials)
{
    return QByteArray("Authorization: Basic ") + QByteArray(credentials).toBase64();
}

// The pictures left in the folder of temporary pictures.
int picturesLeft()
{
    const QString probe = Utilidades::GetNewTempFile();
    const QDir folder = QFileInfo(probe).dir();
    Utilidades::DeleteTempFile(probe);
    return int(folder.entryList({QStringLiteral("picture-*")}, QDir::Files).size());
}

// The cycle with everything it tells the window written down, and a prompt that
// answers from a queue (nullopt: the user cancelled).
class CycleTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        REALEasyPrefs::ResetForTests();
        ASSERT_TRUE(server.listenLocal());
        cycle.timeout().setPeriods({2000, 2000, 2000, 2000});
        QObject::connect(&cycle, &PictureDownloadCycle::fetching, [this](const QString &url) {
            log << QStringLiteral("fetching ") + url;
        });
        QObject::connect(&cycle, &PictureDownloadCycle::statusChanged, [this](const QString &s) { statuses << s; });
        QObject::connect(&cycle, &PictureDownloadCycle::progressChanged, [this](int maximum, int value) {
            bars << QStringLiteral("%1/%2").arg(value).arg(maximum);
        });
        QObject::connect(&cycle, &PictureDownloadCycle::idle, [this] { log << QStringLiteral("idle"); });
        QObject::connect(&cycle, &PictureDownloadCycle::pictureShown, [this](const QImage &, const QString &info) {
            log << QStringLiteral("picture");
            infos << info;
        });
        QObject::connect(&cycle, &PictureDownloadCycle::loginRefused,
                         [this] { log << QStringLiteral("loginRefused"); });
        QObject::connect(&cycle, &PictureDownloadCycle::failed, [this](const DownloadFailure &failure) {
            log << QStringLiteral("failed");
            failures << failure;
        });
        cycle.setCredentialsPrompt([this](const QString &message) -> std::optional<QString> {
            prompts << message;
            watchdogDuringPrompt = watchdogDuringPrompt || cycle.timeout().isActive();
            if (answers.isEmpty())
                return std::nullopt;
            return answers.takeFirst();
        });
    }
    void TearDown() override
    {
        cycle.Stop();
        EXPECT_EQ(picturesLeft(), 0) << "a temporary picture was left behind";
        REALEasyPrefs::ResetForTests();
    }

    CWebCamPtr camAt(const QString &path, const QString &pass = {}, const QString &referer = {})
    {
        auto cam = std::make_shared<CWebCam>(server.url(path), 0, QStringLiteral("Harbour"),
                                             QStringLiteral("The old port"), QString(), QString());
        cam->wcPass = pass;
        cam->wcReferer = referer;
        return cam;
    }
    void start(const CWebCamPtr &cam)
    {
        cycle.TakeOn(cam);
        cycle.UpdateCurrentWebCam();
    }
    ScriptedServer server;
    PictureDownloadCycle cycle;
    QStringList log;
    QStringList statuses;
    QStringList bars;
    QStringList infos;
    QList<DownloadFailure> failures;
    QStringList prompts;
    QList<std::optional<QString>> answers;
    bool watchdogDuringPrompt = false;
};

struct RefererCase
{
    const char *name;
    const char *referer; // of the record; empty: none
    bool addressIsReferer;
};

void PrintTo(const RefererCase &row, std::ostream *out) { *out << row.name; }

class CycleRequest : public CycleTest, public ::testing::WithParamInterface<RefererCase>
{
};

TEST_P(CycleRequest, SendsExactlyTheProgramsHeaders)
{
    server.setDefaultReply(Reply::ok(jpegOf(Qt::red)));
    const CWebCamPtr cam = camAt(QStringLiteral("/cam.jpg"), {}, QString::fromUtf8(GetParam().referer));
    start(cam);
    ASSERT_TRUE(Fixtures::waitUntil([this] { return log.contains(QStringLiteral("picture")); }));
    ASSERT_EQ(server.requestCount(), 1);
    const QString referer = GetParam().addressIsReferer ? server.url(QStringLiteral("/cam.jpg"))
                                                        : QString::fromUtf8(GetParam().referer);
    const QByteArray expected = "GET /cam.jpg HTTP/1.0\r\n"
                                "Host: 127.0.0.1:" + QByteArray::number(server.serverPort()) + "\r\n"
                                "Referer: " + referer.toUtf8() + "\r\n"
                                "User-Agent: Oculora/" + QCoreApplication::applicationVersion().toUtf8() + "\r\n"
                                "Cache-Control: no-cache\r\n"
                                "Pragma: no-cache\r\n\r\n";
    EXPECT_EQ(server.requests().first(), expected);
}

INSTANTIATE_TEST_SUITE_P(Referers, CycleRequest,
                         ::testing::Values(RefererCase{"NoRefererSendsTheAddress", "", true},
                                           RefererCase{"OwnReferer", "http://example.org/page.html", false}),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(CycleTest, ProgressTexts)
{
    struct Row
    {
        const char *name;
        Reply reply;
        QStringList statuses;
        QStringList bars;
    };
    const QByteArray body2048(2048, 'x');
    const QByteArray body2500(2500, 'x');
    Reply lengthKnown = Reply::raw("HTTP/1.0 200 OK\r\nContent-Length: 2048\r\n\r\n" + body2048.left(512));
    lengthKnown.chunks << body2048.mid(512);
    lengthKnown.gapMs = 80;
    Reply noLength = Reply::raw("HTTP/1.0 200 OK\r\n\r\n" + QByteArray(512, 'x'));
    const Row rows[] = {
        {"KnownLength",
         lengthKnown,
         {"connected", "512 B/2.0 K (25%)", "2.0 K/2.0 K (100%)"},
         {"512/2048", "2048/2048"}},
        {"NoLength", noLength, {"connected", "512 B"}, {}},
        {"HundredsFrom2500", Reply::ok(body2500), {"connected", "2.4 K/2.4 K (100%)"}, {"25/25"}},
        {"Below2500", Reply::ok(QByteArray(2499, 'x')), {"connected", "2.4 K/2.4 K (100%)"}, {"2499/2499"}},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        statuses.clear();
        bars.clear();
        log.clear();
        server.enqueue(row.reply);
        start(camAt(QStringLiteral("/p")));
        ASSERT_TRUE(Fixtures::waitUntil([this] { return cycle.updateTimer().isActive(); }));
        EXPECT_EQ(statuses, row.statuses);
        EXPECT_EQ(bars, row.bars);
        // What came is no picture, and is said so.
        EXPECT_EQ(log, QStringList({QStringLiteral("fetching ") + server.url(QStringLiteral("/p")),
                                    QStringLiteral("idle"), QStringLiteral("failed")}));
    }
}

TEST_F(CycleTest, StoredCredentialsAreSentWithoutAsking)
{
    server.enqueue(Reply::raw(kUnauthorized));
    server.enqueue(Reply::ok(jpegOf(Qt::blue)));
    start(camAt(QStringLiteral("/cam.jpg"), QStringLiteral("ann:se:cret")));
    ASSERT_TRUE(Fixtures::waitUntil([this] { return log.contains(QStringLiteral("picture")); }));
    ASSERT_EQ(server.requestCount(), 2);
    EXPECT_FALSE(server.requests().at(0).contains("Authorization"));
    // The user name ends at the first colon; the rest, colons and all, is the password.
    EXPECT_TRUE(server.requests().at(1).contains(QByteArray(auth("ann:se:cret") + "\r\n")));
    EXPECT_TRUE(prompts.isEmpty());
}

TEST_F(CycleTest, PromptedCredentialsAreKeptInTheRecordAndTheWatchdogWaits)
{
    server.enqueue(Reply::raw(kUnauthorized));
    server.enqueue(Reply::ok(jpegOf(Qt::blue)));
    server.enqueue(Reply::raw(kUnauthorized));
    server.enqueue(Reply::ok(jpegOf(Qt::green)));
    answers << QStringLiteral("ann:secret");
    const CWebCamPtr cam = camAt(QStringLiteral("/cam.jpg"));
    start(cam);
    ASSERT_TRUE(Fixtures::waitUntil([this] { return log.contains(QStringLiteral("picture")); }));
    EXPECT_EQ(prompts, QStringList(QStringLiteral("Please enter a name and password for Harbour.")));
    EXPECT_FALSE(watchdogDuringPrompt);
    EXPECT_EQ(cam->wcPass, u"ann:secret");

    // The next refresh sends them without asking.
    log.clear();
    ASSERT_TRUE(cycle.updateTimer().isActive());
    cycle.updateTimer().stop();
    cycle.UpdateCurrentWebCam();
    ASSERT_TRUE(Fixtures::waitUntil([this] { return log.contains(QStringLiteral("picture")); }));
    EXPECT_EQ(prompts.size(), 1);
    ASSERT_EQ(server.requestCount(), 4);
    EXPECT_TRUE(server.requests().at(3).contains(auth("ann:secret")));
}

TEST_F(CycleTest, RefusedCredentialsAreAskedForOnceAndCancelStopsRefreshing)
{
    server.setDefaultReply(Reply::raw(kUnauthorized));
    const CWebCamPtr cam = camAt(QStringLiteral("/cam.jpg"), QStringLiteral("ann:wrong"));
    start(cam);
    ASSERT_TRUE(Fixtures::waitUntil([this] { return log.contains(QStringLiteral("loginRefused")); }));
    Fixtures::settle(200);
    EXPECT_EQ(prompts.size(), 1);
    EXPECT_FALSE(watchdogDuringPrompt);
    EXPECT_EQ(server.requestCount(), 2);
    EXPECT_FALSE(log.contains(QStringLiteral("failed"))) << "the webcam is not at fault";
    EXPECT_EQ(cycle.currCam(), cam);
    EXPECT_EQ(cam->wcPass, u"ann:wrong");
    EXPECT_FALSE(cycle.updateTimer().isActive());
    EXPECT_FALSE(cycle.timeout().isActive());
}

// A login the user would not give (Cancel, or OK with both fields empty) is not asked
// for again by any refresh: the webcam stays on show with the refusal said, nothing is
// armed, and only viewing it again (View, or choosing it anew) asks once more.
TEST_F(CycleTest, AGivenUpLoginIsAskedForAgainOnlyWhenTheWebCamIsViewedAgain)
{
    struct Row
    {
        const char *name;
        std::optional<QString> answer;
    };
    const Row rows[] = {{"Cancel", std::nullopt}, {"BothFieldsEmpty", QString()}};
    server.setDefaultReply(Reply::raw(kUnauthorized));
    constexpr int kPeriod = 40;
    cycle.updateTimer().setInterval(kPeriod);
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        log.clear();
        prompts.clear();
        answers = {row.answer, row.answer, row.answer};
        const int before = server.requestCount();
        const CWebCamPtr cam = camAt(QStringLiteral("/cam.jpg"));
        start(cam);
        ASSERT_TRUE(Fixtures::waitUntil([this] { return log.contains(QStringLiteral("loginRefused")); }));
        EXPECT_EQ(prompts.size(), 1);
        EXPECT_FALSE(cycle.updateTimer().isActive());
        EXPECT_FALSE(cycle.timeout().isActive());
        EXPECT_EQ(cycle.currCam(), cam);
        EXPECT_TRUE(cam->wcPass.isEmpty());
        EXPECT_EQ(log.last(), u"loginRefused");
        EXPECT_FALSE(log.contains(QStringLiteral("failed")));
        // Three refresh periods later nothing has come back by itself.
        Fixtures::settle(3 * kPeriod + 50);
        EXPECT_EQ(prompts.size(), 1);
        EXPECT_EQ(server.requestCount(), before + 1);

        // View with its address.
        cycle.UpdateCurrentWebCam();
        ASSERT_TRUE(Fixtures::waitUntil([this] { return log.count(QStringLiteral("loginRefused")) == 2; }));
        EXPECT_EQ(prompts.size(), 2);
        // Chosen again in the library.
        start(cam);
        ASSERT_TRUE(Fixtures::waitUntil([this] { return log.count(QStringLiteral("loginRefused")) == 3; }));
        EXPECT_EQ(prompts.size(), 3);
        EXPECT_EQ(server.requestCount(), before + 3);
        EXPECT_FALSE(cycle.updateTimer().isActive());
    }
}

TEST_F(CycleTest, RefusedCredentialsReplacedByTheUserAreTriedAtOnce)
{
    server.enqueue(Reply::raw(kUnauthorized));
    server.enqueue(Reply::raw(kUnauthorized));
    server.enqueue(Reply::raw(kUnauthorized));
    server.enqueue(Reply::ok(jpegOf(Qt::blue)));
    answers << QStringLiteral("ann:right");
    const CWebCamPtr cam = camAt(QStringLiteral("/cam.jpg"), QStringLiteral("ann:wrong"));
    start(cam);
    ASSERT_TRUE(Fixtures::waitUntil([this] { return log.contains(QStringLiteral("picture")); }));
    EXPECT_EQ(prompts.size(), 1);
    EXPECT_EQ(cam->wcPass, u"ann:right");
    ASSERT_EQ(server.requestCount(), 4);
    EXPECT_TRUE(server.requests().at(3).contains(auth("ann:right")));
}

// Every download ends with the picture or with its failure told, in place of its
// progress, and the refresh goes on: a picture that cannot be stored (a full disk, no
// descriptor left for its file) is no reason to give the webcam up. Where the temporary
// folder fails, downloads go to the system's own, never anywhere else.
// The browser prepares its socket as it takes a webcam on; a proxy set in Preferences
// meanwhile holds from the next refresh of the same webcam.
TEST_F(CycleTest, TheNextRefreshGoesThroughTheProxySetMeanwhile)
{
    ScriptedServer proxy;
    ASSERT_TRUE(proxy.listenLocal());
    proxy.setDefaultReply(Reply::ok(jpegOf(Qt::blue)));
    server.setDefaultReply(Reply::ok(jpegOf(Qt::green)));
    start(camAt(QStringLiteral("/cam.jpg")));
    ASSERT_TRUE(Fixtures::waitUntil([this] { return log.contains(QStringLiteral("picture")); }));
    REALEasyPrefs::SetPrefBoolean(QStringLiteral("UseProxy"), true);
    REALEasyPrefs::SetPrefString(QStringLiteral("proxyServer"), QStringLiteral("127.0.0.1"));
    REALEasyPrefs::SetPrefNumber(QStringLiteral("proxyPort"), proxy.serverPort());
    log.clear();
    cycle.UpdateCurrentWebCam();
    ASSERT_TRUE(Fixtures::waitUntil([this] { return log.contains(QStringLiteral("picture")); }));
    ASSERT_EQ(proxy.requestCount(), 1);
    const QByteArray requestLine = "GET " + server.url(QStringLiteral("/cam.jpg")).toLatin1() + " HTTP/1.0\r\n";
    EXPECT_TRUE(proxy.requests().at(0).startsWith(requestLine)) << proxy.requests().at(0).constData();
    EXPECT_EQ(server.requestCount(), 1);
}

// Each download ends with its picture, or says what came instead or why it could not be
// kept, and the refresh goes on at the rate.
TEST_F(CycleTest, EachDownloadEndsWithThePictureOrItsFailure)
{
    struct Row
    {
        const char *name;
        std::optional<Reply> reply; // none: no request is sent
        QString said;               // empty: the picture; "store": it could not be stored
        std::function<std::unique_ptr<DownloadTrouble>()> trouble = {};
    };
    const QByteArray large = jpegOf(Qt::red) + QByteArray(3 * 1024 * 1024, '\0');
    const QString host = QStringLiteral("127.0.0.1:%1").arg(server.serverPort());
    const Row rows[] = {
        {"NotFoundWithHtml",
         Reply::raw("HTTP/1.0 404 Not Found\r\nContent-Type: text/html\r\n\r\n<html><body>Not here</body></html>"),
         host + QStringLiteral(" answered 404 Not Found.")},
        {"OkWithText", Reply::ok("no picture today", "Content-Type: text/plain; charset=utf-8\r\n"),
         host + QStringLiteral(" answered with text/plain, not a picture.")},
        // A picture that cannot be read (refused by a bound, or damaged) is a failure.
        {"OkWithARefusedPicture", Reply::ok(HostilePictures::headerOnlyJpeg()), DownloadFailure::notSendingText()},
        {"DiskFull", Reply::ok(large), QStringLiteral("store"), &DownloadTrouble::fullDisk},
        {"NoDescriptorLeft", std::nullopt, QStringLiteral("store"), &DownloadTrouble::noDescriptorLeft},
        {"TemporaryFolderMissing", Reply::ok(jpegOf(Qt::green)), QString(), &DownloadTrouble::missingTemporaryFolder},
        {"TemporaryFolderReadOnly", Reply::ok(jpegOf(Qt::green)), QString(),
         &DownloadTrouble::readOnlyTemporaryFolder},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        log.clear();
        failures.clear();
        const std::unique_ptr<DownloadTrouble> trouble = row.trouble ? row.trouble() : nullptr;
        QString wentTo;
        const QMetaObject::Connection where = QObject::connect(
            &cycle.Conexion(), &CAMSocket::Connected, [&] { wentTo = downloadLocation(cycle.downloadFile()); });
        if (row.reply)
            server.enqueue(*row.reply);
        const CWebCamPtr cam = camAt(QStringLiteral("/cam.jpg"));
        start(cam);
        ASSERT_TRUE(Fixtures::waitUntil([this] { return cycle.updateTimer().isActive(); }, 30000))
            << log.join(u',').toStdString();
        QObject::disconnect(where);
        EXPECT_EQ(log.contains(QStringLiteral("picture")), row.said.isEmpty()) << log.join(u',').toStdString();
        EXPECT_EQ(failures.size(), row.said.isEmpty() ? 0 : 1) << log.join(u',').toStdString();
        const QString said = row.said == u"store"
                                 ? DownloadFailure::cannotStoreText(qt_error_string(trouble->systemError()))
                                 : row.said;
        if (!failures.isEmpty()) {
            EXPECT_EQ(failures.first().text.toStdString(), said.toStdString());
            EXPECT_TRUE(failures.first().mayPass);
        }
        // The idle look follows the last fetch: no progress stays up.
        EXPECT_GT(log.lastIndexOf(QStringLiteral("idle")), log.lastIndexOf(QRegularExpression(QStringLiteral("^fetching"))))
            << log.join(u',').toStdString();
        EXPECT_EQ(cycle.currCam(), cam);
        if (trouble && !trouble->temporaryFolder().isEmpty()) {
            EXPECT_TRUE(wentTo.startsWith(trouble->temporaryFolder() + u'/') || wentTo.startsWith(u"/tmp/"))
                << wentTo.toStdString();
        }
    }
}

// The same picture refused again and again for the memory it would take: over a minute
// at a rate of a second it is fetched a few times, not sixty, and nothing takes the
// refusal's place meanwhile; so too where the camera answers that its picture is
// unchanged. A picture that cannot be stored is no fault of the camera: however long
// the disk was full, it comes within a minute of the space.
TEST_F(CycleTest, ARefusedPictureIsFetchedLessOftenEachTimeItComesAgain)
{
    const QByteArray refused = HostilePictures::jpegDeclaring({16384, 16384}, 586'000, true);
    const QByteArray large = jpegOf(Qt::red) + QByteArray(3 * 1024 * 1024, '\0');
    const struct
    {
        const char *name;
        QByteArray picture;
        QByteArray headers = {};
        TroubleSpell trouble = {};
    } rows[] = {
        {"TheSamePicture", refused},
        {"TheSamePictureWithItsDate", refused, kMonday},
        // Full for minutes, then room again.
        {"APictureThatCannotBeStored", large, kMonday, TroubleSpell::fullDiskForMinutes()},
    };
    constexpr int kSecondsInAMinute = 60;
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        log.clear();
        qint64 now = 0;
        cycle.backOff().setClock([&now] { return now; });
        cycle.backOff().reset();
        std::unique_ptr<DownloadTrouble> trouble = row.trouble.make ? row.trouble.make() : nullptr;
        const int requests = server.requestCount();
        server.setDefaultReply(Reply::ok(row.picture, row.headers));
        int refusals = 0;
        const QMetaObject::Connection refusal =
            QObject::connect(&cycle, &PictureDownloadCycle::failed, [&refusals](const DownloadFailure &failure) {
                refusals += failure.text == DownloadFailure::tooLargeText();
            });
        // Each firing of the refresh is a second on the cycle's clock: a window at that
        // rate.
        cycle.updateTimer().setInterval(20);
        int seconds = 0;
        int pictureAt = -1;
        int fetchedWhileTrouble = -1;
        const QMetaObject::Connection tick = QObject::connect(&cycle.updateTimer(), &QTimer::timeout, [&] {
            now += row.trouble.clockPerSecond ? row.trouble.clockPerSecond : cycle.updateTimer().interval();
            ++seconds;
            if (seconds == row.trouble.ends) {
                fetchedWhileTrouble = server.requestCount() - requests;
                trouble.reset();
            }
        });
        const QMetaObject::Connection shown = QObject::connect(&cycle, &PictureDownloadCycle::pictureShown, [&] {
            pictureAt = pictureAt < 0 ? seconds : pictureAt;
        });
        start(camAt(QStringLiteral("/huge.jpg")));
        const int until = row.trouble.ends ? row.trouble.ends + kSecondsInAMinute + 1 : kSecondsInAMinute;
        EXPECT_TRUE(Fixtures::waitUntil([&] { return seconds >= until || pictureAt >= 0; }, 120000)) << seconds;
        cycle.Stop();
        QObject::disconnect(refusal);
        QObject::disconnect(tick);
        QObject::disconnect(shown);
        const int fetched = server.requestCount() - requests;
        if (row.trouble.make) {
            EXPECT_GE(pictureAt, row.trouble.ends) << log.join(u',').toStdString();
            EXPECT_LE(pictureAt, row.trouble.ends + kSecondsInAMinute) << log.join(u',').toStdString();
            EXPECT_LE(fetchedWhileTrouble, row.trouble.fetchedMost);
            continue;
        }
        EXPECT_GE(fetched, 5);
        EXPECT_LE(fetched, 7);
        // An unchanged answer is not read again.
        EXPECT_EQ(refusals, row.headers.isEmpty() ? fetched : 1);
        EXPECT_FALSE(log.contains(QStringLiteral("picture")));
        EXPECT_EQ(log.count(QStringLiteral("failed")), refusals) << "only the refusal is said";
    }
}

TEST_F(CycleTest, AnUnchangedPictureKeepsTheRefreshGoingAlsoWithoutTimeOut)
{
    for (const bool doTimeOut : {true, false}) {
        SCOPED_TRACE(doTimeOut ? "DoTimeOut" : "NoTimeOut");
        REALEasyPrefs::SetPrefBoolean(QStringLiteral("DoTimeOut"), doTimeOut);
        log.clear();
        server.enqueue(Reply::ok(jpegOf(Qt::red), kMonday));
        server.enqueue(Reply::ok(jpegOf(Qt::green), kMonday));
        start(camAt(QStringLiteral("/cam.jpg")));
        ASSERT_TRUE(Fixtures::waitUntil([this] { return cycle.updateTimer().isActive(); }));
        ASSERT_EQ(log.count(QStringLiteral("picture")), 1);

        log.clear();
        cycle.UpdateCurrentWebCam();
        ASSERT_TRUE(Fixtures::waitUntil([this] { return cycle.updateTimer().isActive(); }));
        EXPECT_FALSE(log.contains(QStringLiteral("picture")));
        EXPECT_FALSE(log.contains(QStringLiteral("failed")));
        EXPECT_EQ(log.last(), u"idle");
        EXPECT_TRUE(cycle.downloadFile().isEmpty());
        EXPECT_FALSE(cycle.timeout().isActive());
    }
}

// Red, then an answer that gives no picture, then blue with red's date: red stays, as it
// does when nothing came between; only a picture's answer is kept.
TEST_F(CycleTest, AnAnswerWithoutAPictureBetweenTwoOfOneDateChangesNothing)
{
    for (const AnswerBetween &row : answersBetween()) {
        // A failed download ends the browser's refresh of the webcam.
        if (row.failsTheDownload)
            continue;
        SCOPED_TRACE(row.name);
        log.clear();
        server.enqueue(Reply::ok(jpegOf(Qt::red), kMonday));
        start(camAt(QStringLiteral("/cam.jpg")));
        ASSERT_TRUE(Fixtures::waitUntil([this] { return cycle.updateTimer().isActive(); }));
        ASSERT_EQ(log.count(QStringLiteral("picture")), 1);
        if (row.reply) {
            server.enqueue(*row.reply);
            cycle.updateTimer().stop();
            cycle.UpdateCurrentWebCam();
            ASSERT_TRUE(Fixtures::waitUntil([this] { return cycle.updateTimer().isActive(); }));
        }
        server.enqueue(Reply::ok(jpegOf(Qt::blue), kMonday));
        bool unchanged = false;
        const QMetaObject::Connection noted =
            QObject::connect(&cycle.Conexion(), &CAMSocket::NoChange, [&unchanged] { unchanged = true; });
        cycle.updateTimer().stop();
        cycle.UpdateCurrentWebCam();
        ASSERT_TRUE(Fixtures::waitUntil([this] { return cycle.updateTimer().isActive(); }));
        QObject::disconnect(noted);
        EXPECT_TRUE(unchanged);
        EXPECT_EQ(log.count(QStringLiteral("picture")), 1);
        cycle.Stop();
    }
}

TEST_F(CycleTest, BlankPicturesAreRetriedAFewTimesThenLeftToTheRefresh)
{
    server.setDefaultReply(Reply::ok(jpegOf(Qt::white)));
    start(camAt(QStringLiteral("/cam.jpg")));
    ASSERT_TRUE(Fixtures::waitUntil([this] { return cycle.updateTimer().isActive(); }));
    Fixtures::settle(100);
    EXPECT_EQ(server.requestCount(), 1 + BlankPictureRetry::kImmediateRetries);
    EXPECT_FALSE(log.contains(QStringLiteral("picture")));
}

TEST_F(CycleTest, TheWatchdogRefetchesASilentServerAndStopLeavesNoFile)
{
    cycle.timeout().setPeriods({100, 100, 100, 100});
    server.setDefaultReply(Reply::hanging());
    start(camAt(QStringLiteral("/cam.jpg")));
    ASSERT_TRUE(Fixtures::waitUntil([this] { return server.requestCount() >= 3; }));
    EXPECT_FALSE(cycle.downloadFile().isEmpty());
    cycle.Stop();
    EXPECT_TRUE(cycle.downloadFile().isEmpty());
    const int requests = server.requestCount();
    Fixtures::settle(300);
    EXPECT_EQ(server.requestCount(), requests);
}

// A lost connection or a garbled answer may pass: said, and the webcam is fetched again
// at the rate. One over the size a picture may be would come so again: said, and the
// webcam is forgotten.
TEST_F(CycleTest, ALostConnectionOrAGarbledAnswerIsSaidAndFetchedAgainUnlessItCannotPass)
{
    struct Row
    {
        const char *name;
        Reply reply;
        bool mayPass;
    };
    const Row rows[] = {
        {"CutShort", Reply::raw("HTTP/1.0 200 OK\r\nContent-Length: 5000\r\n\r\nonly a little"), true},
        {"NotHttp", Reply::raw("SSH-2.0-OpenSSH\r\n\r\n"), true},
        {"HeadTooLong", Reply::raw("HTTP/1.0 200 OK\r\nX-Filler: " + QByteArray(70 * 1024, 'x')), true},
        {"OverTheCap", Reply::raw("HTTP/1.0 200 OK\r\nContent-Length: 40000000\r\n\r\n\xff\xd8"), false},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        log.clear();
        failures.clear();
        server.enqueue(row.reply);
        const CWebCamPtr cam = camAt(QStringLiteral("/cam.jpg"));
        start(cam);
        ASSERT_TRUE(Fixtures::waitUntil([this] { return !failures.isEmpty(); }));
        EXPECT_EQ(failures.first().mayPass, row.mayPass);
        EXPECT_EQ(cycle.currCam(), row.mayPass ? cam : nullptr);
        EXPECT_EQ(cycle.updateTimer().isActive(), row.mayPass);
        EXPECT_FALSE(cycle.timeout().isActive());
        EXPECT_TRUE(cycle.downloadFile().isEmpty());
        cycle.Stop();
    }
}

TEST_F(CycleTest, ImmediatelyWaitsASecondAndTheSeparatorKeepsThePeriod)
{
    cycle.setRate(3);
    EXPECT_EQ(cycle.refreshPeriod(), 120000);
    cycle.setRate(7);
    EXPECT_EQ(cycle.refreshPeriod(), 120000);
    cycle.setRate(PictureDownloadCycle::kImmediatelyRow);
    EXPECT_EQ(cycle.refreshPeriod(), 1000);
}

// The browser's picture, large, beside another large decode waits for its turn and says
// so where the browser gives its status, then is shown: it is no failure.
TEST_F(CycleTest, ALargePictureBesideAnotherWaitsForItsTurnAndSaysSo)
{
    PictureBytes::DecodeBudget &budget = PictureBytes::DecodeBudget::process();
    ASSERT_TRUE(Fixtures::waitUntil([&] { return budget.reserved() == 0 && budget.waitingTurns() == 0; }, 30000));
    std::optional<PictureBytes::DecodeBudget::Reservation> other
        = budget.reserve(PictureBytes::kDecodeBudgetBytes - 1024 * 1024, true);
    ASSERT_TRUE(other);
    QImage large(4000, 3000, QImage::Format_RGB32);
    large.fill(qRgb(30, 120, 200));
    server.setDefaultReply(Reply::ok(HostilePictures::jpegWritten(large, true)));
    start(camAt(QStringLiteral("/large.jpg")));
    ASSERT_TRUE(Fixtures::waitUntil([&] { return statuses.contains(DecodePool::waitingText()); }, 60000))
        << statuses.join(u'|').toStdString() << " / " << log.join(u'|').toStdString();
    EXPECT_FALSE(log.contains(QStringLiteral("picture")));
    EXPECT_FALSE(log.contains(QStringLiteral("failed")));
    other.reset();
    ASSERT_TRUE(Fixtures::waitUntil([&] { return log.contains(QStringLiteral("picture")); }, 60000));
    EXPECT_FALSE(log.contains(QStringLiteral("failed")));
    EXPECT_EQ(server.requestCount(), 1);
    EXPECT_NE(statuses.constLast(), DecodePool::waitingText());
}

struct InfoCase
{
    const char *name;
    const char *camName;
    const char *info;
    const char *lastModified;
    int dateFormat;
    QString expected;
};

void PrintTo(const InfoCase &row, std::ostream *out) { *out << row.name; }

class PictureInfo : public ::testing::TestWithParam<InfoCase>
{
};

TEST_P(PictureInfo, NameInfoAndDate)
{
    const InfoCase &c = GetParam();
    CWebCam cam;
    cam.wcName = QString::fromUtf8(c.camName);
    cam.wcInfo = QString::fromUtf8(c.info);
    EXPECT_EQ(PictureDownloadCycle::pictureInfo(&cam, QString::fromUtf8(c.lastModified), c.dateFormat), c.expected);
}

const char *const kDate = "Mon, 07 Dec 2026 10:00:00 GMT";

QString localDate()
{
    const QDateTime local = QDateTime(QDate(2026, 12, 7), QTime(10, 0), QTimeZone::utc()).toLocalTime();
    return QLocale().toString(local.date(), QLocale::LongFormat) + u' '
           + QLocale().toString(local.time(), QLocale::LongFormat);
}

INSTANTIATE_TEST_SUITE_P(
    Texts, PictureInfo,
    ::testing::Values(InfoCase{"AllAsSent", "Harbour", "Old port", kDate, 1,
                               QStringLiteral("Harbour: Old port -  Last Modified: ") + QString::fromUtf8(kDate)},
                      InfoCase{"AllLocal", "Harbour", "Old port", kDate, 0,
                               QStringLiteral("Harbour: Old port -  Last Modified: ") + localDate()},
                      InfoCase{"OnlyDate", "", "", kDate, 1,
                               QStringLiteral(" Last Modified: ") + QString::fromUtf8(kDate)},
                      InfoCase{"InfoWithoutName", "", "Old port", "", 0, QStringLiteral("Old port")},
                      InfoCase{"NoDate", "Harbour", "", "", 0, QStringLiteral("Harbour")},
                      InfoCase{"OtherFormat", "Harbour", "", kDate, 2, QStringLiteral("Harbour - ")},
                      InfoCase{"Nothing", "", "", "", 0, QString()}),
    [](const auto &info) { return std::string(info.param.name); });

} // namespace

namespace {

// Answers the program's own password prompt: fills in the fields and presses OK, or
// presses Cancel when there is no name.
class PasswordAnswer final : public Runtime::DialogScript
{
public:
    PasswordAnswer(QString name, QString password)
        : m_name(std::move(name))
        , m_password(std::move(password))
    {
    }
    int answerModal(QDialog &dialog) override
    {
        ++shown;
        if (m_name.isEmpty()) {
            dialog.findChild<QPushButton *>(QStringLiteral("PushButton2"))->click();
        } else {
            dialog.findChild<QLineEdit *>(QStringLiteral("EditField1"))->setText(m_name);
            dialog.findChild<QLineEdit *>(QStringLiteral("EditField2"))->setText(m_password);
            dialog.findChild<QPushButton *>(QStringLiteral("PushButton1"))->click();
        }
        return dialog.result();
    }
    int shown = 0;

private:
    QString m_name;
    QString m_password;
};

TEST(CyclePrompt, TheProgramsPromptAnswersOrCancels)
{
    struct Row
    {
        const char *name;
        const char *user;
        bool picture;
        const char *pass;
    };
    const Row rows[] = {{"Ok", "ann", true, "ann:secret"}, {"Cancel", "", false, ""}};
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        PasswordAnswer answer(QString::fromUtf8(row.user), QStringLiteral("secret"));
        Runtime::ScopedDialogScript scope(&answer);
        ScriptedServer server;
        ASSERT_TRUE(server.listenLocal());
        server.enqueue(Reply::raw(kUnauthorized));
        server.enqueue(Reply::ok(jpegOf(Qt::blue)));
        PictureDownloadCycle cycle;
        bool shown = false;
        bool refused = false;
        QObject::connect(&cycle, &PictureDownloadCycle::pictureShown, [&] { shown = true; });
        QObject::connect(&cycle, &PictureDownloadCycle::loginRefused, [&] { refused = true; });
        auto cam = std::make_shared<CWebCam>(server.url(QStringLiteral("/cam.jpg")));
        cycle.TakeOn(cam);
        cycle.UpdateCurrentWebCam();
        ASSERT_TRUE(Fixtures::waitUntil([&] { return cycle.updateTimer().isActive() || refused; }));
        EXPECT_EQ(answer.shown, 1);
        EXPECT_EQ(shown, row.picture);
        EXPECT_EQ(refused, !row.picture);
        EXPECT_EQ(cycle.updateTimer().isActive(), row.picture);
        EXPECT_EQ(cam->wcPass, QString::fromUtf8(row.pass));
        cycle.Stop();
    }
}

// The program's own prompt, run for real: its modal loop turns while the server,
// an ordinary HTTP/1.0 server, has already closed after its refusal (or sends more
// first). The prompt is answered from a timer once it is up.
class RealPromptAnswer final : public QObject
{
public:
    RealPromptAnswer(QString name, std::function<void()> whenUp)
        : m_name(std::move(name))
        , m_whenUp(std::move(whenUp))
    {
        m_poll.setInterval(20);
        QObject::connect(&m_poll, &QTimer::timeout, this, [this] { answerWhenUp(); });
        m_poll.start();
    }
    int shown = 0;

private:
    void answerWhenUp()
    {
        auto *prompt = qobject_cast<QDialog *>(QApplication::activeModalWidget());
        if (!prompt || prompt->objectName() != u"winPassword" || prompt == m_answered)
            return;
        if (m_waited++ < 10) // let the server close meanwhile
            return;
        m_waited = 0;
        m_answered = prompt;
        ++shown;
        if (m_whenUp)
            m_whenUp();
        if (m_name.isEmpty()) {
            prompt->findChild<QPushButton *>(QStringLiteral("PushButton2"))->click();
            return;
        }
        prompt->findChild<QLineEdit *>(QStringLiteral("EditField1"))->setText(m_name);
        prompt->findChild<QLineEdit *>(QStringLiteral("EditField2"))->setText(QStringLiteral("secret"));
        prompt->findChild<QPushButton *>(QStringLiteral("PushButton1"))->click();
    }
    QString m_name;
    std::function<void()> m_whenUp;
    QTimer m_poll;
    QPointer<QDialog> m_answered;
    int m_waited = 0;
};

TEST(CyclePrompt, TheRealPromptAgainstAServerThatClosesAfterItsRefusal)
{
    ASSERT_EQ(Runtime::DialogSeam::script(), nullptr);
    Reply chatty = Reply::raw("HTTP/1.0 401 Unauthorized\r\nWWW-Authenticate: Basic realm=\"cam\"\r\n\r\n");
    chatty.chunks << "<html>go away</html>" << "more";
    chatty.gapMs = 40;
    struct Row
    {
        const char *name;
        const char *stored; // the record's credentials before
        Reply refusal;
        const char *user;   // typed at the prompt; empty: Cancel
        const char *event;  // what the window hears at the end
        const char *pass;   // the record's credentials after
        bool refreshing;
    };
    const Row rows[] = {
        {"AskedThenOk", "", Reply::raw(kUnauthorized), "ann", "picture", "ann:secret", true},
        {"AskedWhileTheServerSendsMoreThenOk", "", chatty, "ann", "picture", "ann:secret", true},
        {"AskedThenCancel", "", Reply::raw(kUnauthorized), "", "loginRefused", "", false},
        {"WrongStoredThenOk", "ann:wrong", Reply::raw(kUnauthorized), "ann", "picture", "ann:secret", true},
        {"WrongStoredThenCancel", "ann:wrong", Reply::raw(kUnauthorized), "", "loginRefused", "ann:wrong", false},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        ScriptedServer server;
        ASSERT_TRUE(server.listenLocal());
        server.enqueue(row.refusal);
        if (*row.stored) {
            server.enqueue(Reply::raw(kUnauthorized)); // the stored credentials are refused
            server.enqueue(Reply::raw(kUnauthorized)); // the new fetch asks again
        }
        server.enqueue(Reply::ok(jpegOf(Qt::blue)));
        PictureDownloadCycle cycle;
        QStringList log;
        for (const auto &[signal, text] :
             {std::pair{&PictureDownloadCycle::idle, "idle"},
              std::pair{&PictureDownloadCycle::loginRefused, "loginRefused"}})
            QObject::connect(&cycle, signal, [&log, text = QString::fromUtf8(text)] { log << text; });
        QObject::connect(&cycle, &PictureDownloadCycle::failed, [&] { log << QStringLiteral("failed"); });
        QObject::connect(&cycle, &PictureDownloadCycle::pictureShown, [&] { log << QStringLiteral("picture"); });
        QStringList heardWhileUp;
        RealPromptAnswer answer(QString::fromUtf8(row.user), [&] { heardWhileUp = log; });
        auto cam = std::make_shared<CWebCam>(server.url(QStringLiteral("/cam.jpg")));
        cam->wcPass = QString::fromUtf8(row.stored);
        cycle.TakeOn(cam);
        cycle.UpdateCurrentWebCam();
        ASSERT_TRUE(Fixtures::waitUntil([&] { return log.contains(QString::fromUtf8(row.event)); }, 10000))
            << log.join(u',').toStdString();
        Fixtures::settle(100);
        EXPECT_EQ(answer.shown, 1);
        EXPECT_TRUE(heardWhileUp.isEmpty()) << "the window heard while the prompt was up: "
                                            << heardWhileUp.join(u',').toStdString();
        EXPECT_FALSE(log.contains(QStringLiteral("failed")));
        EXPECT_EQ(cam->wcPass, QString::fromUtf8(row.pass));
        EXPECT_EQ(cycle.updateTimer().isActive(), row.refreshing);
        if (QString::fromUtf8(row.event) == u"picture") {
            EXPECT_TRUE(server.requests().last().contains(auth("ann:secret")));
        }
        cycle.Stop();
    }
}

// The browser hidden while its real prompt is up (its window closed by the window
// manager, the tray's menu): the login typed is kept with the webcam, nothing is
// fetched or watched while it is hidden, and shown again it fetches with that login.
TEST(CyclePrompt, HiddenWhileTheRealPromptIsUpFetchesWithTheLoginOnceShown)
{
    ASSERT_EQ(Runtime::DialogSeam::script(), nullptr);
    ScriptedServer server;
    ASSERT_TRUE(server.listenLocal());
    server.setResponder([](const QByteArray &request) {
        return request.contains(auth("ann:secret")) ? Reply::ok(jpegOf(Qt::blue)) : Reply::raw(kUnauthorized);
    });
    PictureDownloadCycle cycle;
    int pictures = 0;
    QObject::connect(&cycle, &PictureDownloadCycle::pictureShown, [&] { ++pictures; });
    RealPromptAnswer answer(QStringLiteral("ann"), [&] { cycle.Suspend(); });
    auto cam = std::make_shared<CWebCam>(server.url(QStringLiteral("/cam.jpg")));
    cycle.TakeOn(cam);
    cycle.UpdateCurrentWebCam();
    ASSERT_TRUE(Fixtures::waitUntil([&] { return answer.shown == 1 && cam->wcPass == u"ann:secret"; }, 10000));
    Fixtures::settle(200);
    EXPECT_EQ(server.requestCount(), 1);
    EXPECT_EQ(pictures, 0);
    EXPECT_FALSE(cycle.timeout().isActive());
    EXPECT_FALSE(cycle.updateTimer().isActive());
    EXPECT_TRUE(cycle.suspended());

    cycle.Resume();
    ASSERT_TRUE(Fixtures::waitUntil([&] { return pictures == 1; }, 10000));
    EXPECT_TRUE(server.requests().constLast().contains(auth("ann:secret")));
    EXPECT_EQ(answer.shown, 1);
    cycle.Stop();
}

// The picture is decoded off the GUI thread; a webcam dropped or taken over before the
// decode ends never gets the stale picture, and its file still goes.
// Whether the picture is read at once (a webcam's usual JPEG) or on a worker (any other).
TEST_F(CycleTest, APictureDecodedAfterTheWebCamWasDroppedIsNeverShown)
{
    const QList<std::function<void()>> drops = {[this] { cycle.Stop(); },
                                                [this] { cycle.TakeOn(camAt(QStringLiteral("/other.jpg"))); },
                                                [this] { cycle.UpdateCurrentWebCam(); }};
    for (qsizetype k = 0; k < drops.size() * 2; ++k) {
        const qsizetype i = k % drops.size();
        server.setDefaultReply(Reply::ok(k < drops.size() ? jpegOf(Qt::red) : pictureOf(Qt::red, {64, 48}, "PNG")));
        SCOPED_TRACE(k);
        log.clear();
        bool dropped = false;
        const QMetaObject::Connection once = QObject::connect(&cycle, &PictureDownloadCycle::idle, [&] {
            if (!dropped) {
                dropped = true;
                drops[i]();
            }
        });
        start(camAt(QStringLiteral("/cam.jpg")));
        // A new fetch after the drop shows its own picture; the dropped one shows none.
        const int shown = i == 2 ? 1 : 0;
        ASSERT_TRUE(Fixtures::waitUntil([&] { return dropped && log.count(QStringLiteral("picture")) >= shown; }))
            << qPrintable(log.join(u','));
        Fixtures::settle(300);
        QObject::disconnect(once);
        EXPECT_EQ(log.count(QStringLiteral("picture")), shown) << qPrintable(log.join(u','));
        cycle.Stop();
        Fixtures::settle(100);
        EXPECT_EQ(picturesLeft(), 0);
    }
}

// However a second fetch of the webcam comes while the first is under way (its answer
// begun, or its picture being read), the webcam ends with its picture: the same answer
// once more is news to a browser that never showed the first.
TEST_F(CycleTest, ASecondFetchWhileOneIsUnderWayEndsWithThePicture)
{
    for (const bool holdRead : {false, true}) {
        SCOPED_TRACE(holdRead ? "while the first picture is read" : "after the first answer's headers");
        log.clear();
        Reply first = Reply::ok(jpegOf(Qt::red), kMonday);
        first.heldFrom = holdRead ? -1 : 1;
        server.enqueue(first);
        server.setDefaultReply(Reply::ok(jpegOf(Qt::red), kMonday));
        std::optional<DecodeGate> gate;
        if (holdRead)
            gate.emplace(1);
        const int requests = server.requestCount();
        start(camAt(QStringLiteral("/cam.jpg")));
        ASSERT_TRUE(Fixtures::waitUntil([&] {
            return holdRead ? gate->held() == 1 : server.heldCount() == 1 && cycle.Conexion().GotHeaders();
        }));
        cycle.UpdateCurrentWebCam();
        ASSERT_TRUE(Fixtures::waitUntil([&] { return server.requestCount() == requests + 2; }));
        server.release();
        if (gate)
            gate->release();
        EXPECT_TRUE(Fixtures::waitUntil([&] { return log.contains(QStringLiteral("picture")); }))
            << qPrintable(log.join(u','));
        cycle.Stop();
    }
}

// A browser closed while its picture decodes on a worker is never reached by the result.
TEST_F(CycleTest, ACycleDeletedWhileItsPictureDecodesIsNeverReached)
{
    server.setDefaultReply(Reply::ok(pictureOf(Qt::red, {2000, 2000}, "PNG")));
    for (int i = 0; i < 5; ++i) {
        auto *other = new PictureDownloadCycle;
        bool decoding = false;
        bool shown = false;
        QObject::connect(other, &PictureDownloadCycle::idle, [&decoding] { decoding = true; });
        QObject::connect(other, &PictureDownloadCycle::pictureShown, [&shown] { shown = true; });
        other->TakeOn(camAt(QStringLiteral("/cam.png")));
        other->UpdateCurrentWebCam();
        ASSERT_TRUE(Fixtures::waitUntil([&] { return decoding; }));
        delete other;
        Fixtures::settle(200);
        EXPECT_FALSE(shown);
    }
}

// The browser at every rate on a disk that fills and frees: see StoreSpell. Its
// refreshing stops with the webcam on show.
class CycleOnAFullDisk : public CycleTest, public ::testing::WithParamInterface<StoreSpell::Rate>
{};

TEST_P(CycleOnAFullDisk, FetchesAPictureNotStoredWithinAMinuteAndAtOnceWithRoom)
{
    StoreSpell::Loop loop;
    loop.start = [this](int row) {
        cycle.setRate(row);
        start(camAt(QStringLiteral("/cam.jpg")));
    };
    loop.stopRefreshing = [this] { cycle.Stop(); };
    loop.refreshTimer = &cycle.updateTimer();
    loop.backOff = &cycle.backOff();
    loop.pictures = [this] { return int(log.count(QStringLiteral("picture"))); };
    loop.fetching = [this] { return cycle.Conexion().isBusy(); };
    StoreSpell::run(GetParam(), loop, server, jpegOf(Qt::red));
}

INSTANTIATE_TEST_SUITE_P(Rates, CycleOnAFullDisk, ::testing::ValuesIn(StoreSpell::kRates),
                         [](const auto &info) { return std::string(info.param.name); });
INSTANTIATE_TEST_SUITE_P(Immediately, CycleOnAFullDisk, ::testing::Values(StoreSpell::kImmediately),
                         [](const auto &info) { return std::string(info.param.name); });

} // namespace
