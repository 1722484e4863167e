#include <algorithm>
#include <cerrno>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include <gtest/gtest.h>

#include <QDir>
#include <QEventLoop>
#include <QFileInfo>
#include <QLocale>
#include <QSemaphore>
#include <QThreadPool>
#include <QTimer>

#include "common/answersbetween.h"
#include "common/downloadtrouble.h"
#include "common/storespell.h"
#include "decodebudget.h"
#include "fixtures/decodegate.h"
#include "fixtures/hostilepictures.h"
#include "fixtures/scriptedserver.h"
#include "fixtures/testpictures.h"
#include "shared/blankpictureretry.h"
#include "shared/picturecheck.h"
#include "shared/realeasyprefs.h"
#include "shared/refreshcycle.h"
#include "shared/refusalbackoff.h"
#include "shared/utilidades.h"
#include "testcases.h"

using Fixtures::Reply;
using Fixtures::ScriptedServer;

namespace {

const QByteArray kMonday = "Last-Modified: Mon, 07 Dec 2026 10:00:00 GMT\r\n";
const QByteArray kUnauthorized = "HTTP/1.0 401 Unauthorized\r\nWWW-Authenticate: Basic realm=\"cam\"\r\n"
                                 "Content-Length: 6\r\n\r\ndenied";
// Short periods for every row, so the table can be seen without waiting minutes.
constexpr RefreshRate::Periods kTestPeriods{150, 160, 170, 180, 190, 200, 210, 0, 120};

QByteArray auth(const char *credentials)
{
    return QByteArray("Authorization: Basic ") + QByteArray(credentials).toBase64();
}

int picturesLeft()
{
    const QString probe = Utilidades::GetNewTempFile();
    const QDir folder = QFileInfo(probe).dir();
    Utilidades::DeleteTempFile(probe);
    return int(folder.entryList({QStringLiteral("picture-*")}, QDir::Files).size());
}

// A cycle against a scripted server, with what it shows written down and the two
// questions answered from queues; each question runs a nested event loop for a
// moment, as a modal dialog does, so whatever the socket and timers would do
// meanwhile does happen.
class RefreshCycleTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        REALEasyPrefs::ResetForTests();
        ASSERT_TRUE(server.listenLocal());
        cycle.setRatePeriods(kTestPeriods);
        cycle.timeout().setPeriods({2000, 2000, 2000, 2000});
        QObject::connect(&cycle, &RefreshCycle::pictureReady, [this](const QImage &picture) { pictures << picture; });
        QObject::connect(&cycle, &RefreshCycle::statusChanged, [this](const QString &s) { statuses << s; });
        cycle.setName(QStringLiteral("Harbour"));
        cycle.setCredentialsPrompt([this](const QString &message, const QString &current) -> std::optional<QString> {
            prompts << message + u'|' + current;
            timersDuringQuestion |= cycle.timeout().isActive() || cycle.updateTimer().isActive();
            socketBusyDuringQuestion |= cycle.conexion().isBusy();
            Fixtures::settle(100);
            if (answers.isEmpty())
                return std::nullopt;
            return answers.takeFirst();
        });
        cycle.setLoginFailedQuestion([this](const QString &message) {
            questions << message;
            timersDuringQuestion |= cycle.timeout().isActive() || cycle.updateTimer().isActive();
            Fixtures::settle(100);
            return retry;
        });
    }
    void TearDown() override
    {
        cycle.Stop();
        // A download stopped while its picture is decoded on a worker is deleted when the
        // worker is done with it: what matters is that none stays.
        Fixtures::waitUntil([] { return picturesLeft() == 0; }, 2000);
        EXPECT_EQ(picturesLeft(), 0) << "a temporary picture was left behind";
        REALEasyPrefs::ResetForTests();
    }

    void start(const QString &path, int rate = 0)
    {
        cycle.setUrl(server.url(path));
        cycle.Init(cycle.url());
        cycle.ChangeRate(rate);
    }
    bool waitForPictures(int count)
    {
        return Fixtures::waitUntil([&] { return pictures.size() >= count; });
    }
    // A picture of 1600 x 1200 shown brightened, read smaller for its window.
    void showBrightenedReadSmaller()
    {
        server.setDefaultReply(Reply::ok(pictureOf(QColor(100, 100, 100), {1600, 1200}, "JPG")));
        cycle.setPictureBound([] { return QSize(160, 120); });
        cycle.setAdjustments(50, 0);
        start(QStringLiteral("/cam.jpg"), RefreshRate::kStopped);
        cycle.ChangeRate(RefreshRate::kUpdateNow);
        ASSERT_TRUE(waitForPictures(1));
        ASSERT_EQ(cycle.shownSource().size, QSize(1600, 1200));
    }

    ScriptedServer server;
    RefreshCycle cycle{RefreshCycle::Behaviour{}};
    QList<QImage> pictures;
    QStringList statuses;
    QStringList prompts;
    QStringList questions;
    QList<std::optional<QString>> answers;
    bool retry = false;
    bool timersDuringQuestion = false;
    bool socketBusyDuringQuestion = false;
};

struct RateRow
{
    const char *name;
    int index;
    int period;    // of the refresh timer afterwards; 0: left as it was
    int timerMode; // afterwards, from 0
    int currRate;  // afterwards, from 0
    bool fetches;
};

void PrintTo(const RateRow &row, std::ostream *out) { *out << row.name; }

const RateRow kRateRows[] = {
    {"FifteenSeconds", 0, 150, 1, 0, true},
    {"ThirtyMinutes", 6, 210, 1, 6, true},
    {"Separator7", 7, 0, 0, 7, false},
    {"Immediately", 8, 120, 1, 8, true},
    {"Separator9", 9, 0, 0, 9, false},
    {"Stopped", 10, 0, 0, 10, false},
    {"UpdateNowKeepsTheRate", 11, 0, 0, 0, true},
    {"BeyondTheMenu", 12, 0, 0, 0, false},
    {"Negative", -1, 0, 0, 0, false},
};

class RefreshRates : public RefreshCycleTest, public ::testing::WithParamInterface<RateRow>
{
};

TEST_P(RefreshRates, ApplyTheirRow)
{
    const RateRow &row = GetParam();
    server.setDefaultReply(Reply::ok(jpegOf(Qt::red)));
    // Periods of minutes: no refresh comes while the row is looked at, however slow the
    // machine.
    RefreshRate::Periods longPeriods = kTestPeriods;
    for (int &period : longPeriods)
        period *= 1000;
    cycle.setRatePeriods(longPeriods);
    cycle.setUrl(server.url(QStringLiteral("/cam.jpg")));
    cycle.updateTimer().setInterval(999);
    QList<int> applied;
    QObject::connect(&cycle, &RefreshCycle::rateApplied, [&applied](int index) { applied << index; });
    cycle.ChangeRate(row.index);
    EXPECT_EQ(cycle.updateTimer().interval(), row.period ? row.period * 1000 : 999);
    EXPECT_EQ(cycle.timerMode(), row.timerMode);
    EXPECT_EQ(cycle.currRate(), row.currRate);
    EXPECT_EQ(applied, QList<int>{row.currRate});
    EXPECT_EQ(Fixtures::waitUntil([&] { return !pictures.isEmpty(); }, row.fetches ? 5000 : 300), row.fetches);
    // Only a running rate arms the next refresh once the picture is in.
    EXPECT_EQ(cycle.updateTimer().isActive(), row.fetches && row.timerMode == 1);
    EXPECT_FALSE(cycle.timeout().isActive());
}

INSTANTIATE_TEST_SUITE_P(Rows, RefreshRates, ::testing::ValuesIn(kRateRows), SharedTests::CaseName());

TEST_F(RefreshCycleTest, RefreshesAtTheRateAndUpdateNowLeavesAStoppedCycleStopped)
{
    server.setDefaultReply(Reply::ok(jpegOf(Qt::red)));
    start(QStringLiteral("/cam.jpg"), RefreshRate::kImmediately);
    ASSERT_TRUE(waitForPictures(3));
    EXPECT_GE(server.requestCount(), 3);

    cycle.ChangeRate(RefreshRate::kStopped);
    const int before = server.requestCount();
    cycle.ChangeRate(RefreshRate::kUpdateNow);
    ASSERT_TRUE(Fixtures::waitUntil([&] { return server.requestCount() == before + 1 && cycle.downloadFile().isEmpty(); }));
    Fixtures::settle(300);
    EXPECT_EQ(server.requestCount(), before + 1);
    EXPECT_EQ(cycle.currRate(), RefreshRate::kStopped);
    EXPECT_FALSE(cycle.updateTimer().isActive());
}

TEST_F(RefreshCycleTest, StoredCredentialsAreSentWithoutAsking)
{
    server.enqueue(Reply::raw(kUnauthorized));
    server.enqueue(Reply::ok(jpegOf(Qt::blue)));
    cycle.setCamPass(QStringLiteral("ann:secret"));
    start(QStringLiteral("/cam.jpg"));
    ASSERT_TRUE(waitForPictures(1));
    ASSERT_EQ(server.requestCount(), 2);
    EXPECT_FALSE(server.requests().at(0).contains("Authorization"));
    EXPECT_TRUE(server.requests().at(1).contains(QByteArray(auth("ann:secret") + "\r\n")));
    EXPECT_TRUE(prompts.isEmpty());
}

// A login written into the address answers the server when the window keeps none of
// its own; a kept one goes first. Neither asks.
TEST_F(RefreshCycleTest, TheAddressLoginAnswersWhenNoneIsKept)
{
    const struct
    {
        const char *name;
        const char *camPass;
        const char *sent;
    } rows[] = {
        {"NoneKept", "", "alice:s3cret"},
        {"OneKept", "ann:secret", "ann:secret"},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        const int before = server.requestCount();
        server.enqueue(Reply::raw(kUnauthorized));
        server.enqueue(Reply::ok(jpegOf(Qt::blue)));
        cycle.setCamPass(QString::fromUtf8(row.camPass));
        pictures.clear();
        cycle.setUrl(server.url(QStringLiteral("/cam.jpg")).replace(QStringLiteral("http://"), QStringLiteral("http://alice:s3cret@")));
        cycle.Init(cycle.url());
        cycle.ChangeRate(0);
        ASSERT_TRUE(waitForPictures(1));
        ASSERT_EQ(server.requestCount(), before + 2);
        EXPECT_TRUE(server.requests().at(before + 1).contains(QByteArray(auth(row.sent) + "\r\n")));
        EXPECT_TRUE(prompts.isEmpty());
        cycle.ChangeRate(RefreshRate::kStopped);
    }
}

// The prompt comes after the refused connection is finished with, with both timers
// off; the answer goes out on a new connection at the server's next challenge and is
// kept for later downloads.
TEST_F(RefreshCycleTest, PromptedCredentialsAreAskedOutsideTheSocketAndKept)
{
    for (const Reply &reply : {Reply::raw(kUnauthorized), Reply::raw(kUnauthorized), Reply::ok(jpegOf(Qt::blue)),
                               Reply::raw(kUnauthorized), Reply::ok(jpegOf(Qt::green))})
        server.enqueue(reply);
    answers << QStringLiteral("ann:secret");
    start(QStringLiteral("/cam.jpg"), RefreshRate::kImmediately);
    ASSERT_TRUE(waitForPictures(2));
    EXPECT_EQ(prompts, QStringList({"Please enter a name and password for this webcam.|"}));
    EXPECT_FALSE(timersDuringQuestion);
    EXPECT_FALSE(socketBusyDuringQuestion);
    EXPECT_EQ(cycle.camPass(), u"ann:secret");
    ASSERT_GE(server.requestCount(), 5);
    EXPECT_TRUE(server.requests().at(2).contains(auth("ann:secret")));
    EXPECT_TRUE(server.requests().at(4).contains(auth("ann:secret")));
}

// A login the user would not give (Cancel, or OK with both fields empty) sends nothing
// and is not asked for again by the refresh, whatever its rate: the status line says
// why the window stands still, and only the user's next fetch of the webcam (Update
// Now, showing the window) asks once more.
TEST_F(RefreshCycleTest, AGivenUpLoginIsAskedForAgainOnlyAtTheUsersNextFetch)
{
    struct Row
    {
        const char *name;
        std::optional<QString> answer;
    };
    const Row rows[] = {{"Cancel", std::nullopt}, {"BothFieldsEmpty", QString()}};
    server.setDefaultReply(Reply::raw(kUnauthorized));
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        prompts.clear();
        answers = {row.answer, row.answer, row.answer};
        const int before = server.requestCount();
        auto givenUp = [&](qsizetype asked) {
            return Fixtures::waitUntil([&] {
                return prompts.size() == asked && !cycle.isAsking()
                       && cycle.statusText() == RefreshCycle::loginRefusedText();
            });
        };
        start(QStringLiteral("/cam.jpg"), RefreshRate::kImmediately);
        ASSERT_TRUE(givenUp(1)) << cycle.statusText().toStdString();
        EXPECT_FALSE(cycle.updateTimer().isActive());
        EXPECT_FALSE(cycle.timeout().isActive());
        EXPECT_TRUE(cycle.camPass().isEmpty());
        EXPECT_EQ(cycle.currRate(), RefreshRate::kImmediately) << "the user's rate is kept";
        // Three refresh periods later nothing has come back by itself.
        Fixtures::settle(3 * kTestPeriods[RefreshRate::kImmediately] + 50);
        EXPECT_EQ(prompts.size(), 1);
        EXPECT_EQ(server.requestCount(), before + 1);

        cycle.ChangeRate(RefreshRate::kUpdateNow);
        ASSERT_TRUE(givenUp(2));
        cycle.GetURLImage(cycle.url()); // the window shown again
        ASSERT_TRUE(givenUp(3));
        EXPECT_EQ(server.requestCount(), before + 3);
        for (const QByteArray &request : server.requests())
            EXPECT_FALSE(request.contains("Authorization"));
    }
}

struct RefusalCase
{
    const char *name;
    bool retry;
    std::optional<QString> newCredentials;
};

void PrintTo(const RefusalCase &row, std::ostream *out) { *out << row.name; }

class RefusedCredentials : public RefreshCycleTest, public ::testing::WithParamInterface<RefusalCase>
{
};

// Stored credentials that the server refuses: no loop of refusals. Retry asks for
// others (Cancel in the prompt keeps the old ones for one more try); otherwise the
// login is given up, and the user's rate kept.
TEST_P(RefusedCredentials, AskOnceThenRetryOrStop)
{
    for (int i = 0; i < 3; ++i)
        server.enqueue(Reply::raw(kUnauthorized));
    server.setDefaultReply(Reply::ok(jpegOf(Qt::blue)));
    cycle.setCamPass(QStringLiteral("ann:old"));
    retry = GetParam().retry;
    answers << GetParam().newCredentials;
    start(QStringLiteral("/cam.jpg"), 2);
    ASSERT_TRUE(Fixtures::waitUntil([&] { return !questions.isEmpty(); }));
    EXPECT_EQ(questions, QStringList({"\"Harbour\" webcam authentication failed."}));
    EXPECT_FALSE(timersDuringQuestion);
    const bool emptied = GetParam().newCredentials && GetParam().newCredentials->isEmpty();
    if (!GetParam().retry || emptied) {
        // Given up, and said so; nothing asks again by itself.
        ASSERT_TRUE(Fixtures::waitUntil([&] { return !cycle.isAsking(); }));
        Fixtures::settle(300);
        EXPECT_EQ(server.requestCount(), 2);
        EXPECT_EQ(cycle.statusText(), RefreshCycle::loginRefusedText());
        EXPECT_FALSE(cycle.updateTimer().isActive());
        EXPECT_FALSE(cycle.timeout().isActive());
        EXPECT_EQ(questions.size(), 1);
        EXPECT_EQ(prompts.size(), emptied ? 1 : 0);
        EXPECT_TRUE(pictures.isEmpty());
        EXPECT_TRUE(cycle.loginGivenUp());
        EXPECT_EQ(cycle.camPass().isEmpty(), emptied);
        EXPECT_EQ(cycle.currRate(), 2) << "the user's rate is kept";
        EXPECT_EQ(cycle.timerMode(), 1);
        return;
    }
    ASSERT_TRUE(waitForPictures(1));
    EXPECT_EQ(prompts, QStringList({"Please enter a name and password for \"Harbour\" webcam.|ann:old"}));
    const QString expected = GetParam().newCredentials.value_or(QStringLiteral("ann:old"));
    EXPECT_EQ(cycle.camPass(), expected);
    ASSERT_GE(server.requestCount(), 4);
    EXPECT_TRUE(server.requests().at(3).contains(auth(expected.toUtf8().constData())));
}

INSTANTIATE_TEST_SUITE_P(Answers, RefusedCredentials,
                         ::testing::Values(RefusalCase{"RetryWithNew", true, QStringLiteral("ann:new")},
                                           RefusalCase{"RetryCancelled", true, std::nullopt},
                                           RefusalCase{"RetryWithBothFieldsEmpty", true, QString()},
                                           RefusalCase{"Cancel", false, std::nullopt}),
                         SharedTests::CaseName());

// Cancel at "authentication failed" gives the login up and keeps the user's rate: the
// user's next fetch (Update Now here, with the login the server now takes) shows the
// picture, and the refresh goes on at the rate as before.
TEST_F(RefreshCycleTest, ALoginGivenUpAtTheRefusalRefreshesAtItsRateOnceGiven)
{
    server.enqueue(Reply::raw(kUnauthorized));
    server.enqueue(Reply::raw(kUnauthorized));
    server.setDefaultReply(Reply::ok(jpegOf(Qt::blue)));
    cycle.setCamPass(QStringLiteral("ann:old"));
    retry = false;
    start(QStringLiteral("/cam.jpg"), 0);
    ASSERT_TRUE(Fixtures::waitUntil([&] {
        return questions.size() == 1 && !cycle.isAsking() && cycle.statusText() == RefreshCycle::loginRefusedText();
    }));
    EXPECT_EQ(cycle.currRate(), 0);
    EXPECT_TRUE(cycle.loginGivenUp());
    Fixtures::settle(3 * kTestPeriods[0]);
    EXPECT_EQ(server.requestCount(), 2);

    cycle.ChangeRate(RefreshRate::kUpdateNow);
    EXPECT_FALSE(cycle.loginGivenUp());
    ASSERT_TRUE(waitForPictures(3)) << "refreshed at the rate after the login was given";
    EXPECT_EQ(cycle.currRate(), 0);
    EXPECT_EQ(cycle.updateTimer().interval(), kTestPeriods[0]);
    EXPECT_EQ(questions.size(), 1);
}

// A cycle stopped while its question is open (the window closed) does nothing after.
TEST_F(RefreshCycleTest, StoppedWhileAskingStaysStopped)
{
    server.setDefaultReply(Reply::raw(kUnauthorized));
    cycle.setCredentialsPrompt([this](const QString &, const QString &) -> std::optional<QString> {
        server.close();
        cycle.Stop();
        return QStringLiteral("ann:secret");
    });
    start(QStringLiteral("/cam.jpg"), RefreshRate::kImmediately);
    ASSERT_TRUE(Fixtures::waitUntil([&] { return cycle.camPass().isEmpty() && server.requestCount() == 1 && !server.isListening(); }));
    Fixtures::settle(300);
    EXPECT_EQ(server.requestCount(), 1);
    EXPECT_FALSE(cycle.updateTimer().isActive());
    EXPECT_FALSE(cycle.timeout().isActive());
}

// An unchanged picture arms the refresh at the rate instead of waiting on the watchdog.
TEST_F(RefreshCycleTest, NoChangeArmsTheRefresh)
{
    server.setDefaultReply(Reply::ok(jpegOf(Qt::red), kMonday));
    cycle.timeout().setPeriods({60000, 60000, 60000, 60000});
    start(QStringLiteral("/cam.jpg"), RefreshRate::kImmediately);
    ASSERT_TRUE(Fixtures::waitUntil([&] { return server.requestCount() >= 4; }));
    EXPECT_EQ(pictures.size(), 1);
}

// Every download renews the watchdog on its data, so a later one that stalls after
// its first bytes is restarted too.
TEST_F(RefreshCycleTest, ALaterStallIsRestarted)
{
    cycle.timeout().setPeriods({300, 300, 300, 300});
    server.enqueue(Reply::ok(jpegOf(Qt::red)));
    Reply stall = Reply::raw("HTTP/1.0 200 OK\r\nContent-Length: 5000\r\n\r\nabc");
    stall.closeAfter = false;
    server.enqueue(stall);
    server.setDefaultReply(Reply::ok(jpegOf(Qt::green)));
    start(QStringLiteral("/cam.jpg"), RefreshRate::kImmediately);
    ASSERT_TRUE(waitForPictures(2));
    EXPECT_GE(server.requestCount(), 3);
    EXPECT_EQ(QColor(pictures.at(1).pixel(10, 10)).green() > 200, true);
}

// A camera that only sends white: a few immediate retries, then the rate.
TEST_F(RefreshCycleTest, WhitePicturesAreRetriedAFewTimesThenAtTheRate)
{
    server.setDefaultReply(Reply::ok(jpegOf(Qt::white)));
    cycle.setRatePeriods({60000, 60000, 60000, 60000, 60000, 60000, 60000, 0, 60000});
    start(QStringLiteral("/cam.jpg"), RefreshRate::kImmediately);
    ASSERT_TRUE(Fixtures::waitUntil([&] { return cycle.updateTimer().isActive(); }));
    Fixtures::settle(200);
    EXPECT_EQ(server.requestCount(), 1 + BlankPictureRetry::kImmediateRetries);
    EXPECT_TRUE(pictures.isEmpty());
}

TEST_F(RefreshCycleTest, NotAPictureKeepsTheOldOneAndGoesOnAtTheRate)
{
    server.enqueue(Reply::ok(jpegOf(Qt::red)));
    server.setDefaultReply(Reply::ok("<html>oops</html>"));
    start(QStringLiteral("/cam.jpg"), RefreshRate::kImmediately);
    ASSERT_TRUE(Fixtures::waitUntil([&] { return server.requestCount() >= 3; }));
    EXPECT_EQ(pictures.size(), 1);
}

// Red, then an answer that gives no picture, then blue with red's date: the window keeps
// red, as it does when nothing came between; only a picture's answer is kept.
TEST_F(RefreshCycleTest, AnAnswerWithoutAPictureBetweenTwoOfOneDateChangesNothing)
{
    for (const AnswerBetween &row : answersBetween()) {
        SCOPED_TRACE(row.name);
        RefreshCycle window{RefreshCycle::Behaviour{}};
        QList<QImage> shown;
        QObject::connect(&window, &RefreshCycle::pictureReady, [&shown](const QImage &picture) { shown << picture; });
        server.enqueue(Reply::ok(jpegOf(Qt::red), kMonday));
        window.setUrl(server.url(QStringLiteral("/cam.jpg")));
        window.Init(window.url());
        window.ChangeRate(RefreshRate::kStopped);
        window.ChangeRate(RefreshRate::kUpdateNow);
        ASSERT_TRUE(Fixtures::waitUntil([&] { return shown.size() == 1; }));
        const int before = server.requestCount();
        if (row.reply) {
            server.enqueue(*row.reply);
            window.ChangeRate(RefreshRate::kUpdateNow);
            ASSERT_TRUE(Fixtures::waitUntil([&] {
                return server.requestCount() > before && server.allClosed() && !window.conexion().isBusy();
            }));
        }
        server.enqueue(Reply::ok(jpegOf(Qt::blue), kMonday));
        bool unchanged = false;
        QObject::connect(&window.conexion(), &CAMSocket::NoChange, [&unchanged] { unchanged = true; });
        window.ChangeRate(RefreshRate::kUpdateNow);
        ASSERT_TRUE(Fixtures::waitUntil([&] { return unchanged || shown.size() > 1; }));
        EXPECT_TRUE(unchanged);
        ASSERT_EQ(shown.size(), 1);
        EXPECT_GT(QColor(shown.at(0).pixel(10, 10)).red(), 200);
        window.Stop();
    }
}

// A refused picture is the webcam's answer: the same again is unchanged and stays refused,
// and the picture that was on show, coming again after it, is shown again and taken.
TEST_F(RefreshCycleTest, ThePictureOnShowComingBackAfterARefusedOneIsTakenAgain)
{
    const QByteArray tuesday = "Last-Modified: Tue, 08 Dec 2026 10:00:00 GMT\r\n";
    const QByteArray refused = HostilePictures::jpegDeclaring({16384, 16384}, 586'000, true);
    int unchanged = 0;
    QObject::connect(&cycle.conexion(), &CAMSocket::NoChange, [&unchanged] { ++unchanged; });
    server.enqueue(Reply::ok(jpegOf(Qt::red), kMonday));
    start(QStringLiteral("/cam.jpg"), RefreshRate::kStopped);
    cycle.ChangeRate(RefreshRate::kUpdateNow);
    ASSERT_TRUE(waitForPictures(1));
    const struct
    {
        const char *name;
        Reply reply;
        int unchanged;
        int pictures;
        bool refused;
    } steps[] = {
        {"a refused picture", Reply::ok(refused, tuesday), 0, 1, true},
        {"the same again", Reply::ok(refused, tuesday), 1, 1, true},
        {"the picture that was on show", Reply::ok(jpegOf(Qt::red), kMonday), 1, 2, false},
    };
    for (const auto &step : steps) {
        SCOPED_TRACE(step.name);
        server.enqueue(step.reply);
        const int requests = server.requestCount() + 1;
        cycle.ChangeRate(RefreshRate::kUpdateNow);
        ASSERT_TRUE(Fixtures::waitUntil([&] {
            return server.requestCount() == requests && server.allClosed()
                && (unchanged == step.unchanged && pictures.size() == step.pictures
                    && cycle.backOff().isRefused(cycle.url()) == step.refused);
        })) << unchanged << " unchanged, " << pictures.size() << " pictures";
    }
}

// A proxy that fails is named, in the socket's words, where the status shows: the webcam
// is not said to send no pictures. The cycle goes on at its rate, and shows the picture
// once the proxy gives it.
TEST_F(RefreshCycleTest, AFailingProxyIsNamedNotTheWebcam)
{
    REALEasyPrefs::SetPrefBoolean(QStringLiteral("UseProxy"), true);
    REALEasyPrefs::SetPrefString(QStringLiteral("proxyServer"), QStringLiteral("127.0.0.1"));
    REALEasyPrefs::SetPrefNumber(QStringLiteral("proxyPort"), server.serverPort());
    server.enqueue(Reply::ok("<html>login</html>", "Proxy-Authenticate: Basic realm=\"p\"\r\n", 407));
    server.setDefaultReply(Reply::ok(jpegOf(Qt::red)));
    start(QStringLiteral("/cam.jpg"), RefreshRate::kImmediately);
    ASSERT_TRUE(waitForPictures(1));
    const QString named = QStringLiteral("The proxy 127.0.0.1:%1 answered with status 407.").arg(server.serverPort());
    EXPECT_TRUE(statuses.contains(named)) << statuses.join(u'|').toStdString();
    EXPECT_FALSE(statuses.contains(DownloadFailure::notSendingText())) << statuses.join(u'|').toStdString();
}

// A webcam the proxy cannot reach is said to be so, naming both, where the status shows;
// the cycle goes on at its rate.
TEST_F(RefreshCycleTest, AWebcamTheProxyCannotReachIsSaidNamingBoth)
{
    REALEasyPrefs::SetPrefBoolean(QStringLiteral("UseProxy"), true);
    REALEasyPrefs::SetPrefString(QStringLiteral("proxyServer"), QStringLiteral("127.0.0.1"));
    REALEasyPrefs::SetPrefNumber(QStringLiteral("proxyPort"), server.serverPort());
    server.enqueue(Reply::ok("<html>Bad Gateway</html>", {}, 502));
    server.setDefaultReply(Reply::ok(jpegOf(Qt::red)));
    start(QStringLiteral("/cam.jpg"), RefreshRate::kImmediately);
    ASSERT_TRUE(waitForPictures(1));
    const QString said = QStringLiteral("127.0.0.1:%1 could not be reached through the proxy 127.0.0.1:%1 (status 502).")
                             .arg(server.serverPort());
    EXPECT_TRUE(statuses.contains(said)) << statuses.join(u'|').toStdString();
    EXPECT_FALSE(statuses.contains(DownloadFailure::notSendingText())) << statuses.join(u'|').toStdString();
}

TEST_F(RefreshCycleTest, BrightnessAndContrastAreApplied)
{
    server.setDefaultReply(Reply::ok(jpegOf(QColor(100, 100, 100))));
    const PictureBytes::DecodeBudget &budget = PictureBytes::DecodeBudget::process();
    const qint64 before = budget.held();
    cycle.setAdjustments(50, 0);
    start(QStringLiteral("/cam.jpg"), RefreshRate::kStopped);
    cycle.ChangeRate(RefreshRate::kUpdateNow);
    ASSERT_TRUE(waitForPictures(1));
    // The picture as it came, kept for the next adjustment, and the copy shown adjusted
    // both hold their bytes of the budget.
    EXPECT_EQ(budget.held() - before, 2 * pictures.at(0).sizeInBytes());
    cycle.setAdjustments(0, 0);
    cycle.ChangeRate(RefreshRate::kUpdateNow);
    ASSERT_TRUE(waitForPictures(2));
    EXPECT_GT(qGray(pictures.at(0).pixel(5, 5)), qGray(pictures.at(1).pixel(5, 5)) + 20);
}

// The larger view of a picture read smaller makes it again whole with the adjustments:
// the whole picture and its adjusted copy are both counted while the copy is made, and
// what is kept holds its bytes.
TEST_F(RefreshCycleTest, TheWholeAdjustedPictureCountsItsCopy)
{
    ASSERT_NO_FATAL_FAILURE(showBrightenedReadSmaller());
    PictureBytes::DecodeBudget &budget = PictureBytes::DecodeBudget::process();
    const qint64 before = budget.held();
    budget.resetPeak();
    PictureBytes::DecodeBudget::KeepScope keep;
    const QImage whole = keep.hold(cycle.shownSource().read(QSize()));
    ASSERT_EQ(whole.size(), QSize(1600, 1200));
    EXPECT_NEAR(qGray(whole.pixel(5, 5)), qGray(pictures.at(0).pixel(5, 5)), 3);
    EXPECT_GE(budget.peak(), 2 * whole.sizeInBytes());
    EXPECT_EQ(budget.held() - before, whole.sizeInBytes());
}

// With room for the whole picture's read but not for its adjusted copy beside it, no copy
// is made, and what the read took is given back.
TEST_F(RefreshCycleTest, TheWholeAdjustedPictureIsNotMadeWithoutRoomForItsCopy)
{
    ASSERT_NO_FATAL_FAILURE(showBrightenedReadSmaller());
    PictureBytes::DecodeBudget &budget = PictureBytes::DecodeBudget::process();
    // What earlier tests' decodes held is given back.
    ASSERT_TRUE(Fixtures::waitUntil([&] { return budget.reserved() == 0 && budget.waitingTurns() == 0; }, 30000));
    // What the read alone reserves, read whole without the adjustments.
    cycle.setAdjustments(0, 0);
    budget.resetPeak();
    const qint64 wholeBytes = cycle.shownSource().read(QSize()).sizeInBytes();
    const qint64 readBytes = budget.peak();
    cycle.setAdjustments(50, 0);
    ASSERT_LT(readBytes, 2 * wholeBytes) << "the read alone would leave no room to tell the copy's";

    // Others hold all but room for the read: a large decode its share beside the pictures
    // held, which leaves the small ones their room, and small ones the rest of that.
    const PictureBytes::DecodeBudget::Limits limits = budget.limits();
    const qint64 room = (readBytes + 2 * wholeBytes) / 2;
    ASSERT_GT(limits.smallRoom, room);
    std::vector<PictureBytes::DecodeBudget::Reservation> others;
    std::optional<PictureBytes::DecodeBudget::Reservation> large
        = budget.reserve(limits.total - limits.smallRoom - budget.held());
    ASSERT_TRUE(large);
    others.push_back(std::move(*large));
    for (qint64 left = limits.smallRoom - room; left > 0;) {
        const qint64 bytes = std::min(left, limits.smallBytes);
        std::optional<PictureBytes::DecodeBudget::Reservation> small = budget.reserve(bytes);
        ASSERT_TRUE(small) << left;
        others.push_back(std::move(*small));
        left -= bytes;
    }
    const qint64 reservedByOthers = budget.reserved();
    const qint64 heldBefore = budget.held();

    PictureBytes::DecodeBudget::KeepScope keep;
    EXPECT_TRUE(keep.hold(cycle.shownSource().read(QSize())).isNull());
    EXPECT_EQ(budget.reserved(), reservedByOthers);
    EXPECT_EQ(budget.held(), heldBefore);
}

struct DateRow
{
    const char *name;
    int dateFormat;
    QByteArray header;
    bool showLastModif;
    std::function<QString()> expected;
};

void PrintTo(const DateRow &row, std::ostream *out) { *out << row.name; }

class DateTexts : public RefreshCycleTest, public ::testing::WithParamInterface<DateRow>
{
};

TEST_P(DateTexts, FollowTheDateFormat)
{
    REALEasyPrefs::SetPrefNumber(QStringLiteral("DateFormat"), GetParam().dateFormat);
    server.setDefaultReply(Reply::ok(jpegOf(Qt::red), GetParam().header));
    cycle.setShowLastModif(GetParam().showLastModif);
    start(QStringLiteral("/cam.jpg"), RefreshRate::kStopped);
    cycle.ChangeRate(RefreshRate::kUpdateNow);
    ASSERT_TRUE(waitForPictures(1));
    Fixtures::settle(20);
    EXPECT_EQ(cycle.statusText(), GetParam().expected());
}

const DateRow kDateRows[] = {
    {"LocalTime", 0, kMonday, true,
     [] {
         return QString(QStringLiteral(" Last Modified: ")
                        + Utilidades::LocalDateText(QStringLiteral("Mon, 07 Dec 2026 10:00:00 GMT")));
     }},
    {"AsSent", 1, kMonday, true, [] { return QStringLiteral("Mon, 07 Dec 2026 10:00:00 GMT"); }},
    {"OtherFormatShowsNothing", 2, kMonday, true, [] { return QString(); }},
    {"NoHeader", 0, {}, true, [] { return QStringLiteral("Last Modified Date not available"); }},
    {"Off", 0, kMonday, false, [] { return QString(); }},
};

INSTANTIATE_TEST_SUITE_P(Formats, DateTexts, ::testing::ValuesIn(kDateRows), SharedTests::CaseName());

TEST_F(RefreshCycleTest, StoppedShowsTheHeaderAsSent)
{
    REALEasyPrefs::SetPrefNumber(QStringLiteral("DateFormat"), 0);
    server.setDefaultReply(Reply::ok(jpegOf(Qt::red), kMonday));
    cycle.setShowLastModif(true);
    start(QStringLiteral("/cam.jpg"), 0);
    ASSERT_TRUE(waitForPictures(1));
    cycle.ChangeRate(RefreshRate::kStopped);
    EXPECT_EQ(cycle.statusText(), u"Mon, 07 Dec 2026 10:00:00 GMT");
}

// A hidden window that does not record, or one without an address, fetches nothing,
// whatever its timers do.
TEST_F(RefreshCycleTest, AWindowThatMayNotFetchFetchesNothing)
{
    server.setDefaultReply(Reply::ok(jpegOf(Qt::red)));
    bool may = false;
    cycle.setMayFetch([&may] { return may; });
    start(QStringLiteral("/cam.jpg"), RefreshRate::kImmediately);
    cycle.updateTimer().start(10);
    cycle.timeout().start(10);
    Fixtures::settle(200);
    EXPECT_EQ(server.requestCount(), 0);

    may = true;
    cycle.setUrl(QString());
    cycle.ChangeRate(RefreshRate::kImmediately);
    cycle.updateTimer().start(10);
    Fixtures::settle(200);
    EXPECT_EQ(server.requestCount(), 0);
}

TEST_F(RefreshCycleTest, SuspendDropsTheDownloadAndTheTimers)
{
    Reply hang;
    hang.hang = true;
    server.setDefaultReply(hang);
    start(QStringLiteral("/cam.jpg"), 0);
    ASSERT_TRUE(Fixtures::waitUntil([&] { return server.requestCount() == 1; }));
    cycle.Suspend();
    EXPECT_FALSE(cycle.conexion().isBusy());
    EXPECT_FALSE(cycle.updateTimer().isActive());
    EXPECT_FALSE(cycle.timeout().isActive());
    EXPECT_TRUE(cycle.downloadFile().isEmpty());
}

const SharedTests::TextCase kProgress[] = {
    {"NoLength", "512,0", "512 B"},
    {"LengthOne", "2048,1", "2.0 K"},
    {"Known", "12800,40960", "12.5 K/40.0 K (31%)"},
};

class ProgressTexts : public ::testing::TestWithParam<SharedTests::TextCase>
{
};

TEST_P(ProgressTexts, ShowSizeAndShare)
{
    const QStringList numbers = GetParam().input.split(u',');
    EXPECT_EQ(Utilidades::ProgressText(numbers.at(0).toLongLong(), numbers.at(1).toLongLong()), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Sizes, ProgressTexts, ::testing::ValuesIn(kProgress), SharedTests::CaseName());

struct PictureKind
{
    const char *name;
    QByteArray picture;
};

// A webcam's usual picture, which reads in a few milliseconds, and one that takes long.
std::vector<PictureKind> pictureKinds()
{
    return {{"UsualJpeg", jpegOf(Qt::red, {640, 480})}, {"LargePng", pictureOf(Qt::red, {2000, 2000}, "PNG")}};
}

// Every picture is read on the reader's thread: a download dropped before it is read (the
// window hidden) shows nothing, and arms no refresh, whether it reads quickly or not.
TEST_F(RefreshCycleTest, ADownloadDroppedBeforeItsPictureIsReadShowsNothing)
{
    for (const PictureKind &c : pictureKinds()) {
        SCOPED_TRACE(c.name);
        server.setDefaultReply(Reply::ok(c.picture));
        bool dropped = false;
        // Connected after the cycle's own handler, which starts the read.
        const QMetaObject::Connection drop =
            QObject::connect(&cycle.conexion(), &CAMSocket::DownloadComplete, [&] {
                cycle.Suspend();
                dropped = true;
            });
        start(QStringLiteral("/cam"), RefreshRate::kUpdateNow);
        ASSERT_TRUE(Fixtures::waitUntil([&] { return dropped; }));
        Fixtures::settle(200);
        QObject::disconnect(drop);
        EXPECT_TRUE(pictures.isEmpty());
        EXPECT_FALSE(cycle.updateTimer().isActive());
    }
}

// A window closed while its picture waits to be read or is read is never reached by the
// result.
TEST_F(RefreshCycleTest, ACycleDeletedWhileItsPictureDecodesIsNeverReached)
{
    for (const PictureKind &c : pictureKinds()) {
        SCOPED_TRACE(c.name);
        server.setDefaultReply(Reply::ok(c.picture));
        for (int i = 0; i < 5; ++i) {
            auto *other = new RefreshCycle(RefreshCycle::Behaviour{});
            bool shown = false;
            // The decode is held until the cycle is gone.
            DecodeGate gate(1);
            QObject::connect(other, &RefreshCycle::pictureReady, [&shown] { shown = true; });
            other->setUrl(server.url(QStringLiteral("/cam")));
            other->Init(other->url());
            other->ChangeRate(0);
            const bool started = Fixtures::waitUntil([&] { return gate.held() == 1; }, 30000);
            delete other;
            gate.release();
            ASSERT_TRUE(started);
            ASSERT_TRUE(DecodePool::shared()->waitForDone(30000));
            Fixtures::settle(50);
            EXPECT_FALSE(shown);
        }
    }
}

// A picture slow to decode holds up its own window only: another window's picture comes
// while it is held, and the GUI thread goes on.
TEST_F(RefreshCycleTest, APictureSlowToDecodeHoldsUpItsOwnWindowOnly)
{
    server.setDefaultReply(Reply::ok(jpegOf(Qt::red)));
    DecodeGate gate(1);
    start(QStringLiteral("/slow.jpg"), RefreshRate::kUpdateNow);
    ASSERT_TRUE(Fixtures::waitUntil([&] { return gate.held() == 1; }, 30000));

    RefreshCycle other{RefreshCycle::Behaviour{}};
    bool otherShown = false;
    QObject::connect(&other, &RefreshCycle::pictureReady, [&otherShown] { otherShown = true; });
    other.setUrl(server.url(QStringLiteral("/fast.jpg")));
    other.Init(other.url());
    other.ChangeRate(RefreshRate::kUpdateNow);
    EXPECT_TRUE(Fixtures::waitUntil([&] { return otherShown; }, 30000));
    EXPECT_TRUE(pictures.isEmpty());

    gate.release();
    EXPECT_TRUE(waitForPictures(1));
    other.Stop();
}

// A download that gives no picture where one should have been (a body cut short, a
// picture refused or damaged, one over the size a picture may be, one that cannot be
// stored) says so in the status line in place of its progress; a body that is no picture
// at all says what came. The picture on show stays. Nothing is written outside the
// temporary folder: where that one fails, downloads go to the system's own.
TEST_F(RefreshCycleTest, ADownloadThatShouldHaveBeenAPictureSaysItFailed)
{
    const QByteArray cutShort = "HTTP/1.0 200 OK\r\nContent-Length: 54161\r\n\r\n" + QByteArray(20000, 'x');
    const QByteArray overTheCap = "HTTP/1.0 200 OK\r\nContent-Length: 40000000\r\n\r\n\xff\xd8\xff\xe0";
    const QByteArray large = jpegOf(Qt::red) + QByteArray(3 * 1024 * 1024, '\0');
    // Said as the socket says it, as the browser does.
    const QString closedEarly =
        QStringLiteral("The connection to http://127.0.0.1:%1/cam.jpg closed before the answer was complete.")
            .arg(server.serverPort());
    const struct
    {
        const char *name;
        std::optional<Reply> reply; // none: no request is sent
        QString status;
        std::function<std::unique_ptr<DownloadTrouble>()> trouble = {};
        bool shown = false; // the picture is shown
    } rows[] = {
        {"BodyCutShort", Reply::raw(cutShort), closedEarly},
        {"ClosedBeforeTheAnswer", Reply::raw({}), closedEarly},
        {"JpegDeclaringMoreThanItHolds", Reply::ok(HostilePictures::headerOnlyJpeg()), DownloadFailure::notSendingText()},
        {"GifOnAHugeScreen", Reply::ok(HostilePictures::hugeScreenGif(20000, 20000)), DownloadFailure::notSendingText()},
        // Its decoder would keep 768 MB: the webcam is not at fault.
        {"PictureTooLargeForTheMemory", Reply::ok(HostilePictures::jpegDeclaring({16384, 16384}, 586'000, true)),
         DownloadFailure::tooLargeText()},
        {"ErrorPage", Reply::ok("<html>busy</html>"),
         QStringLiteral("127.0.0.1:%1 answered with no picture.").arg(server.serverPort())},
        {"OverTheCap", Reply::raw(overTheCap), DownloadFailure::overCapText()},
        // A head over its limit is said as one, not as a picture over the size of one.
        {"HeadTooLong", Reply::raw("HTTP/1.0 200 OK\r\nX-Filler: " + QByteArray(70 * 1024, 'x')),
         QStringLiteral("The answer from 127.0.0.1:%1 has a head longer than 64.0 K.").arg(server.serverPort())},
        {"DiskFull", Reply::ok(large), QStringLiteral("store"), &DownloadTrouble::fullDisk},
        {"NoDescriptorLeft", std::nullopt, QStringLiteral("store"), &DownloadTrouble::noDescriptorLeft},
        {"TemporaryFolderMissing", Reply::ok(jpegOf(Qt::green)), QString(), &DownloadTrouble::missingTemporaryFolder,
         true},
        {"TemporaryFolderReadOnly", Reply::ok(jpegOf(Qt::green)), QString(), &DownloadTrouble::readOnlyTemporaryFolder,
         true},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        pictures.clear();
        server.enqueue(Reply::ok(jpegOf(Qt::red)));
        start(QStringLiteral("/cam.jpg"), RefreshRate::kUpdateNow);
        ASSERT_TRUE(waitForPictures(1));
        statuses.clear();
        const std::unique_ptr<DownloadTrouble> trouble = row.trouble ? row.trouble() : nullptr;
        const QString status = row.status == u"store"
                                   ? DownloadFailure::cannotStoreText(qt_error_string(trouble->systemError()))
                                   : row.status;
        QString wentTo;
        const QMetaObject::Connection where = QObject::connect(
            &cycle.conexion(), &CAMSocket::Connected, [&] { wentTo = downloadLocation(cycle.downloadFile()); });
        if (row.reply)
            server.enqueue(*row.reply);
        const int requests = server.requestCount();
        cycle.ChangeRate(RefreshRate::kUpdateNow);
        if (row.reply) {
            ASSERT_TRUE(Fixtures::waitUntil([&] { return server.requestCount() > requests; }));
        }
        if (!status.isEmpty()) {
            ASSERT_TRUE(Fixtures::waitUntil([&] { return statuses.contains(status); }, 30000))
                << statuses.join(u'|').toStdString();
        }
        if (row.shown) {
            ASSERT_TRUE(waitForPictures(2));
        }
        ASSERT_TRUE(Fixtures::waitUntil([&] { return !cycle.conexion().isBusy(); }));
        Fixtures::settle(200);
        QObject::disconnect(where);
        EXPECT_EQ(cycle.statusText(), status) << statuses.join(u'|').toStdString();
        EXPECT_EQ(pictures.size(), row.shown ? 2 : 1);
        EXPECT_FALSE(cycle.timeout().isActive());
        if (trouble && !trouble->temporaryFolder().isEmpty()) {
            EXPECT_TRUE(wentTo.startsWith(trouble->temporaryFolder() + u'/') || wentTo.startsWith(u"/tmp/"))
                << wentTo.toStdString();
        }
    }
}

// How long a refresh waits after what it was answered: twice as long for each time the
// same refused answer comes again, up to ten minutes; a picture that could not be
// stored at least every minute, and at once when the folder has room again; a file that
// could not be opened for want of descriptors, at the rate.
TEST(RefusalBackOff, WaitsTwiceAsLongEachTimeUpToItsLimit)
{
    using Room = Utilidades::FolderRoom;
    constexpr qint64 kSecond = 1000;
    constexpr qint64 kMinute = 60 * kSecond;
    constexpr qint64 kGigabyte = 1024 * 1024 * 1024;
    constexpr qint64 kFiles = 100000;
    const QString address = QStringLiteral("http://127.0.0.1/cam.jpg");
    Room room; // where downloads go, as it is now
    const auto times = [](int count, const std::function<void()> &what) {
        for (int i = 0; i < count; ++i)
            what();
    };
    const struct
    {
        const char *name;
        std::function<void(RefusalBackOff &, const QString &)> happened;
        qint64 waits; // before the next fetch, at a second's rate
        Room roomThen = {}; // where downloads go, once it has happened; none: as it was
        qint64 period = kSecond;
    } rows[] = {
        {"TheFirstRefusalWaitsThePeriod", [](RefusalBackOff &b, const QString &a) { b.refused(a, "x"); }, 0},
        {"EachRepeatTwiceAsLong", [&](RefusalBackOff &b, const QString &a) { times(4, [&] { b.refused(a, "x"); }); },
         8 * kSecond},
        {"AnUnchangedAnswerIsARepeat",
         [&](RefusalBackOff &b, const QString &a) {
             b.refused(a, "x");
             times(2, [&] { b.refusedAgain(a); });
         },
         4 * kSecond},
        {"UpToTenMinutes", [&](RefusalBackOff &b, const QString &a) { times(30, [&] { b.refused(a, "x"); }); },
         10 * kMinute},
        {"AWindowSlowerThanTenMinutesWaitsItsPeriod",
         [&](RefusalBackOff &b, const QString &a) { times(3, [&] { b.refused(a, "x"); }); }, 30 * kMinute, {},
         30 * kMinute},
        {"AnotherAnswer",
         [&](RefusalBackOff &b, const QString &a) {
             times(5, [&] { b.refused(a, "x"); });
             b.refused(a, "y");
         },
         0},
        {"NoDescriptorLeft", [&](RefusalBackOff &b, const QString &a) { times(5, [&] { b.notStored(a, EMFILE); }); },
         0},
        {"NoDescriptorLeftInTheSystem",
         [&](RefusalBackOff &b, const QString &a) { times(5, [&] { b.notStored(a, ENFILE); }); }, 0},
        {"DiskFull", [&](RefusalBackOff &b, const QString &a) { times(30, [&] { b.notStored(a, ENOSPC); }); },
         kMinute},
        {"DiskFullThenRoom", [&](RefusalBackOff &b, const QString &a) { times(30, [&] { b.notStored(a, ENOSPC); }); },
         0, {RefusalBackOff::kRoomAgainBytes, kFiles}},
        // However slow the window, a minute at most, and at once with room again.
        {"DiskFullInAWindowOfFiveMinutes",
         [&](RefusalBackOff &b, const QString &a) { times(3, [&] { b.notStored(a, ENOSPC); }); }, kMinute, {},
         5 * kMinute},
        {"DiskFullInAWindowOfThirtyMinutesThenRoom",
         [&](RefusalBackOff &b, const QString &a) { times(3, [&] { b.notStored(a, ENOSPC); }); }, 0,
         {RefusalBackOff::kRoomAgainBytes, kFiles}, 30 * kMinute},
        {"DiskFullAndAFewBytesBack",
         [&](RefusalBackOff &b, const QString &a) { times(30, [&] { b.notStored(a, ENOSPC); }); }, kMinute,
         {64 * 1024, kFiles}},
        {"NoFileLeftThenFiles",
         [&](RefusalBackOff &b, const QString &a) {
             room = {kGigabyte, 0};
             times(30, [&] { b.notStored(a, ENOSPC); });
         },
         0, {kGigabyte, RefusalBackOff::kRoomAgainFiles}},
        // Bytes that other programs write and delete meanwhile tell nothing of files.
        {"NoFileLeftAndBytesComeAndGo",
         [&](RefusalBackOff &b, const QString &a) {
             room = {kGigabyte, 0};
             times(30, [&] { b.notStored(a, ENOSPC); });
         },
         kMinute, {2 * kGigabyte, 0}},
        // Room on the disk does not lift a limit of the process.
        {"FileLargerThanTheProcessMayWrite",
         [&](RefusalBackOff &b, const QString &a) { times(30, [&] { b.notStored(a, EFBIG); }); }, kMinute,
         {kGigabyte, kFiles}},
        {"DiskFullThenAnUnchangedAnswer",
         [&](RefusalBackOff &b, const QString &a) {
             times(5, [&] { b.notStored(a, ENOSPC); });
             b.refusedAgain(a);
         },
         0},
        {"DiskFullThenARefusedPicture",
         [&](RefusalBackOff &b, const QString &a) {
             times(5, [&] { b.notStored(a, ENOSPC); });
             times(30, [&] { b.refused(a, "x"); });
         },
         10 * kMinute, {kGigabyte, kFiles}},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        qint64 now = 0;
        room = {1000, kFiles};
        RefusalBackOff backOff;
        backOff.setClock([&now] { return now; });
        backOff.setRoom([&room] { return room; });
        row.happened(backOff, address);
        room = row.roomThen.bytes < 0 ? room : row.roomThen;
        EXPECT_TRUE(backOff.mayRefresh(QStringLiteral("http://127.0.0.1/other.jpg"), row.period));
        // A refresh that comes a little early is no period late.
        if (row.waits > 0) {
            now = row.waits - row.period / 2 - 1;
            EXPECT_FALSE(backOff.mayRefresh(address, row.period));
            now = row.waits - row.period / 20;
            EXPECT_TRUE(backOff.mayRefresh(address, row.period));
        }
        now = row.waits;
        EXPECT_TRUE(backOff.mayRefresh(address, row.period));
    }
}

// A picture refused for the memory it would take comes back the same at every refresh of
// a camera that does not change it: over a minute at a rate of a second it is fetched a few
// times, each time after twice the wait, and the refusal stays said all the while; so
// too where the camera answers that its picture is unchanged. A camera whose every
// picture is new is fetched at its rate: the next may be one that fits. A picture that
// cannot be stored is no fault of the camera: however long the disk was full, it comes
// within a minute of the space.
TEST_F(RefreshCycleTest, ARefusedPictureIsFetchedLessOftenEachTimeItComesAgain)
{
    const QByteArray refused = HostilePictures::jpegDeclaring({16384, 16384}, 586'000, true);
    const QByteArray large = jpegOf(Qt::red) + QByteArray(3 * 1024 * 1024, '\0');
    const struct
    {
        const char *name;
        QByteArray picture;
        bool samePicture;
        int fewest;
        int most;
        QByteArray headers = {};
        TroubleSpell trouble = {};
    } rows[] = {
        // At seconds 0, 1, 3, 7, 15 and 31.
        {"TheSamePicture", refused, true, 5, 7},
        {"TheSamePictureWithItsDate", refused, true, 5, 7, kMonday},
        {"ANewPictureEachTime", refused, false, 60, 62},
        // Full for minutes, then room again.
        {"APictureThatCannotBeStored", large, true, 0, 0, kMonday, TroubleSpell::fullDiskForMinutes()},
    };
    constexpr int kSecondsInAMinute = 60;
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        qint64 now = 0;
        pictures.clear();
        cycle.backOff().setClock([&now] { return now; });
        cycle.backOff().reset();
        std::unique_ptr<DownloadTrouble> trouble = row.trouble.make ? row.trouble.make() : nullptr;
        // Each firing of the refresh is a second on the cycle's clock: a window at that
        // rate.
        cycle.setRatePeriods({20, 20, 20, 20, 20, 20, 20, 0, 20});
        int seconds = 0;
        int served = 0;
        int pictureAt = -1;
        int fetchedWhileTrouble = -1;
        QStringList shownAtEachSecond;
        const QMetaObject::Connection tick = QObject::connect(&cycle.updateTimer(), &QTimer::timeout, [&] {
            now += row.trouble.clockPerSecond ? row.trouble.clockPerSecond : cycle.updateTimer().interval();
            ++seconds;
            shownAtEachSecond << cycle.statusText();
            if (seconds == row.trouble.ends) {
                fetchedWhileTrouble = served;
                trouble.reset();
            }
        });
        const QMetaObject::Connection shown =
            QObject::connect(&cycle, &RefreshCycle::pictureReady, [&] { pictureAt = pictureAt < 0 ? seconds : pictureAt; });
        server.setResponder([&](const QByteArray &) {
            ++served;
            return Reply::ok(row.samePicture ? row.picture : row.picture + QByteArray::number(served), row.headers);
        });
        start(QStringLiteral("/huge.jpg"), 0);
        const int until = row.trouble.ends ? row.trouble.ends + kSecondsInAMinute + 1 : kSecondsInAMinute;
        EXPECT_TRUE(Fixtures::waitUntil([&] { return seconds >= until || pictureAt >= 0; }, 120000)) << seconds;
        cycle.ChangeRate(RefreshRate::kStopped);
        QObject::disconnect(tick);
        QObject::disconnect(shown);
        server.setResponder({});
        const int fetched = served;
        if (row.trouble.make) {
            EXPECT_GE(pictureAt, row.trouble.ends) << shownAtEachSecond.join(u'|').toStdString();
            EXPECT_LE(pictureAt, row.trouble.ends + kSecondsInAMinute) << shownAtEachSecond.join(u'|').toStdString();
            EXPECT_LE(fetchedWhileTrouble, row.trouble.fetchedMost);
            continue;
        }
        EXPECT_GE(fetched, row.fewest);
        EXPECT_LE(fetched, row.most);
        if (row.samePicture) {
            // Said at every second it was not fetched again.
            EXPECT_GE(shownAtEachSecond.count(DownloadFailure::tooLargeText()), seconds - fetched)
                << shownAtEachSecond.join(u'|').toStdString();
        }
    }
}

// Large pictures that must wait while another large decode holds the budget are no bad
// pictures: each window says it waits for its turn, keeps the picture it downloaded (it
// is not downloaded again meanwhile) and shows it in the order the windows asked, once
// the other is done. A good webcam beside them refreshes at its rate all the while.
struct TurnRow
{
    const char *name;
    int windows;
    int rate; // row of the rate menu
};

void PrintTo(const TurnRow &row, std::ostream *out) { *out << row.name; }

const TurnRow kTurnRows[] = {
    {"OneImmediately", 1, RefreshRate::kImmediately},
    {"FourImmediately", 4, RefreshRate::kImmediately},
    {"SixAtTheFirstRate", 6, 0},
};

class LargePicturesTakeTurns : public ::testing::TestWithParam<TurnRow>
{};

TEST_P(LargePicturesTakeTurns, InTheOrderTheyAskedWithoutDownloadingAgain)
{
    const TurnRow &row = GetParam();
    REALEasyPrefs::ResetForTests();
    PictureBytes::DecodeBudget &budget = PictureBytes::DecodeBudget::process();
    // What earlier tests' decodes held is given back.
    ASSERT_TRUE(Fixtures::waitUntil([&] { return budget.reserved() == 0 && budget.waitingTurns() == 0; }, 60000));
    std::optional<PictureBytes::DecodeBudget::Reservation> other
        = PictureBytes::DecodeBudget::process().reserve(PictureBytes::kDecodeBudgetBytes - 1024 * 1024, true);
    ASSERT_TRUE(other);
    // Progressive, so that its decoder keeps the coefficients of all of it: 36 MB.
    QImage large(4000, 3000, QImage::Format_RGB32);
    large.fill(qRgb(30, 120, 200));
    const QByteArray largeJpeg = HostilePictures::jpegWritten(large, true);

    std::vector<std::unique_ptr<ScriptedServer>> servers;
    std::vector<std::unique_ptr<RefreshCycle>> windows;
    std::vector<QStringList> statuses(size_t(row.windows));
    QList<int> shown;
    QStringList statusWhenShown;
    for (int i = 0; i < row.windows; ++i) {
        servers.push_back(std::make_unique<ScriptedServer>());
        ASSERT_TRUE(servers.back()->listenLocal());
        servers.back()->setDefaultReply(Reply::ok(largeJpeg));
        windows.push_back(std::make_unique<RefreshCycle>(RefreshCycle::Behaviour{}));
        RefreshCycle &window = *windows.back();
        window.setRatePeriods(kTestPeriods);
        window.setPictureBound([] { return QSize(275, 154); });
        QObject::connect(&window, &RefreshCycle::pictureReady, [&shown, &statusWhenShown, &window, i] {
            shown << i;
            statusWhenShown << window.statusText();
        });
        QObject::connect(&window, &RefreshCycle::statusChanged,
                         [&statuses, i](const QString &text) { statuses[size_t(i)] << text; });
        window.setUrl(servers.back()->url(QStringLiteral("/large.jpg")));
        window.Init(window.url());
        window.ChangeRate(row.rate);
        // One after the other: the order they ask in is known.
        ASSERT_TRUE(Fixtures::waitUntil([&] { return window.statusText() == DecodePool::waitingText(); }, 60000))
            << i << ": " << statuses[size_t(i)].join(u'|').toStdString();
    }

    ScriptedServer goodServer;
    ASSERT_TRUE(goodServer.listenLocal());
    goodServer.setDefaultReply(Reply::ok(jpegOf(Qt::darkGreen, {640, 480})));
    RefreshCycle good{RefreshCycle::Behaviour{}};
    good.setRatePeriods(kTestPeriods);
    int goodPictures = 0;
    QStringList goodStatuses;
    QObject::connect(&good, &RefreshCycle::pictureReady, [&goodPictures] { ++goodPictures; });
    QObject::connect(&good, &RefreshCycle::statusChanged, [&goodStatuses](const QString &s) { goodStatuses << s; });
    good.setUrl(goodServer.url(QStringLiteral("/good.jpg")));
    good.Init(good.url());
    good.ChangeRate(RefreshRate::kImmediately);

    // Many refreshes of the others' rates go by meanwhile.
    EXPECT_TRUE(Fixtures::waitUntil([&] { return goodPictures >= 8; }, 60000));
    EXPECT_TRUE(shown.isEmpty());
    for (int i = 0; i < row.windows; ++i) {
        EXPECT_EQ(servers[size_t(i)]->requestCount(), 1) << i;
        EXPECT_EQ(windows[size_t(i)]->statusText(), DecodePool::waitingText()) << i;
    }
    EXPECT_FALSE(goodStatuses.contains(DownloadFailure::notSendingText())) << goodStatuses.join(u'|').toStdString();

    other.reset();
    EXPECT_TRUE(Fixtures::waitUntil([&] { return shown.size() >= row.windows; }, 120000)) << shown.size();
    QList<int> asked;
    for (int i = 0; i < row.windows; ++i) {
        asked << i;
        EXPECT_FALSE(statuses[size_t(i)].contains(DownloadFailure::notSendingText())) << i;
        EXPECT_NE(statusWhenShown.value(i), DecodePool::waitingText()) << i;
    }
    EXPECT_EQ(shown.mid(0, row.windows), asked);
    good.Stop();
    for (auto &window : windows)
        window->Stop();
    windows.clear();
    Fixtures::waitUntil([&] { return picturesLeft() == 0 && budget.reserved() == 0; }, 30000);
    REALEasyPrefs::ResetForTests();
}

INSTANTIATE_TEST_SUITE_P(RefreshCycle, LargePicturesTakeTurns, ::testing::ValuesIn(kTurnRows),
                         SharedTests::CaseName());

} // namespace

// A torn-off window at every rate on a disk that fills and frees: see StoreSpell.
class RefreshCycleOnAFullDisk : public RefreshCycleTest, public ::testing::WithParamInterface<StoreSpell::Rate>
{};

TEST_P(RefreshCycleOnAFullDisk, FetchesAPictureNotStoredWithinAMinuteAndAtOnceWithRoom)
{
    cycle.setRatePeriods(RefreshRate::kPeriods);
    StoreSpell::Loop loop;
    loop.start = [this](int row) { start(QStringLiteral("/cam.jpg"), row); };
    loop.stopRefreshing = [this] { cycle.ChangeRate(RefreshRate::kStopped); };
    loop.refreshTimer = &cycle.updateTimer();
    loop.backOff = &cycle.backOff();
    loop.pictures = [this] { return int(pictures.size()); };
    loop.fetching = [this] { return cycle.conexion().isBusy(); };
    StoreSpell::run(GetParam(), loop, server, jpegOf(Qt::red));
}

INSTANTIATE_TEST_SUITE_P(Rates, RefreshCycleOnAFullDisk, ::testing::ValuesIn(StoreSpell::kRates),
                         [](const auto &info) { return std::string(info.param.name); });
INSTANTIATE_TEST_SUITE_P(Immediately, RefreshCycleOnAFullDisk, ::testing::Values(StoreSpell::kImmediately),
                         [](const auto &info) { return std::string(info.param.name); });
