#include <atomic>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "browser/testpictures.h"
#include "fixtures/scriptedserver.h"
#include "runtime/atomicfile.h"
#include "shared/realeasyprefs.h"
#include "tools/webcamcheck.h"

namespace {

using namespace std::chrono_literals;

const QDateTime kNow(QDate(2026, 6, 15), QTime(12, 0, 0), Qt::UTC);

// The clock the checks measure their waits on. It stands still, so that a server that
// answers is never given up on, however slowly a busy machine lets it answer; it moves an
// hour on as a server takes a request whose answer will never be over (anHourOf).
std::atomic<qint64> g_clock{0};

Fixtures::Reply anHourOf(const Fixtures::Reply &reply)
{
    g_clock += 3600 * 1000;
    return reply;
}

// Short waits, so that a server that hangs costs the test little.
WebCamCheck::Timeouts quick()
{
    WebCamCheck::Timeouts timeouts;
    timeouts.getSilence = 300ms;
    timeouts.getLimit = 1500ms;
    timeouts.headSilence = 300ms;
    timeouts.clock = [] { return g_clock.load(); };
    return timeouts;
}

Fixtures::Reply picture(const QByteArray &extraHeaders = {})
{
    return Fixtures::Reply::ok(jpegOf(Qt::darkGreen), extraHeaders);
}

struct ServerCase
{
    const char *name;
    std::function<void(Fixtures::ScriptedServer &)> script;
    double ageLimit;
    const char *reason;
    int requests; // what the server saw: the GET, and the HEAD with an age limit
};

void PrintTo(const ServerCase &row, std::ostream *out) { *out << row.name; }

class CheckAgainstServer : public ::testing::TestWithParam<ServerCase>
{
};

TEST_P(CheckAgainstServer, GivesTheReasonAndLeavesNoDownloadBehind)
{
    Fixtures::ScriptedServer server;
    ASSERT_TRUE(server.listenLocal());
    GetParam().script(server);
    QTemporaryDir temporary;
    const QString reason =
        WebCamCheck::test(server.url(QStringLiteral("/cam.jpg")), GetParam().ageLimit, kNow, temporary.path(), quick())
            .reason;
    EXPECT_EQ(reason, QString::fromUtf8(GetParam().reason));
    EXPECT_EQ(server.requestCount(), GetParam().requests);
    if (GetParam().requests == 2) {
        EXPECT_TRUE(server.requests().at(1).startsWith("HEAD /cam.jpg HTTP/1.0\r\n"));
    }
    EXPECT_TRUE(QDir(temporary.path()).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot));
}

const QByteArray kOld = "Last-Modified: Sat, 15 Nov 2025 12:00:00 GMT\r\n"; // 212 days before
const QByteArray kRecent = "Last-Modified: Mon, 15 Jun 2026 11:00:00 GMT\r\n";

INSTANTIATE_TEST_SUITE_P(
    Cases, CheckAgainstServer,
    ::testing::Values(
        ServerCase{"a_picture_passes", [](auto &s) { s.setDefaultReply(picture()); }, 0, "", 1},
        // A pause of the machine's longer than the silence is no silence of the clock's.
        ServerCase{"a_slow_answer_passes",
                   [](auto &s) {
                       Fixtures::Reply slow = picture();
                       slow.gapMs = 1000;
                       s.setDefaultReply(slow);
                   },
                   0, "", 1},
        // The server is there and keeps its picture for those it knows: no dead webcam.
        ServerCase{"a_login_it_is_not_given",
                   [](auto &s) {
                       s.setDefaultReply(
                           Fixtures::Reply::ok("<html>login</html>", "WWW-Authenticate: Basic realm=\"c\"\r\n", 401));
                   },
                   0, "Needs a Login", 1},
        ServerCase{"an_error_page_is_no_picture",
                   [](auto &s) { s.setDefaultReply(Fixtures::Reply::ok("<html>Not Found</html>", {}, 404)); }, 0,
                   "No Picture", 1},
        ServerCase{"a_server_that_hangs",
                   [](auto &s) { s.setResponder([](const QByteArray &) { return anHourOf(Fixtures::Reply::hanging()); }); },
                   0, "Unavailable (May be Temporarily)", 1},
        ServerCase{"a_body_that_never_ends",
                   [](auto &s) {
                       s.setResponder([](const QByteArray &) {
                           Fixtures::Reply stream = Fixtures::Reply::raw("HTTP/1.0 200 OK\r\n\r\n");
                           stream.endlessChunk = QByteArray(4096, 'x');
                           stream.gapMs = 5;
                           return anHourOf(stream);
                       });
                   },
                   0, "Unavailable (May be Temporarily)", 1},
        ServerCase{"garbage_instead_of_http",
                   [](auto &s) { s.setDefaultReply(Fixtures::Reply::raw("\x01\x02 nonsense\r\n\r\n")); }, 0,
                   "Unavailable (May be Temporarily)", 1},
        ServerCase{"a_body_cut_short",
                   [](auto &s) {
                       s.setDefaultReply(Fixtures::Reply::raw("HTTP/1.0 200 OK\r\nContent-Length: 5000\r\n\r\nabc"));
                   },
                   0, "Unavailable (May be Temporarily)", 1},
        // The age limit alone brings the HEAD request.
        ServerCase{"old_without_an_age_limit_passes", [](auto &s) { s.setDefaultReply(picture(kOld)); }, 0, "", 1},
        ServerCase{"old_beyond_the_limit",
                   [](auto &s) { s.setDefaultReply(picture(kOld)); }, 30 * 86400.0, "Outdated 7 Months, 2 Days", 2},
        ServerCase{"recent_within_the_limit", [](auto &s) { s.setDefaultReply(picture(kRecent)); }, 7 * 86400.0, "",
                   2},
        ServerCase{"no_last_modified_passes", [](auto &s) { s.setDefaultReply(picture()); }, 7 * 86400.0, "", 2},
        ServerCase{"a_head_that_hangs_passes",
                   [](auto &s) {
                       s.setResponder([](const QByteArray &request) {
                           return request.startsWith("HEAD ") ? anHourOf(Fixtures::Reply::hanging()) : picture(kOld);
                       });
                   },
                   7 * 86400.0, "", 2},
        ServerCase{"a_date_that_does_not_read_passes",
                   [](auto &s) { s.setDefaultReply(picture("Last-Modified: 15/11/2025 12:00\r\n")); }, 7 * 86400.0, "",
                   2}),
    [](const ::testing::TestParamInfo<ServerCase> &info) { return std::string(info.param.name); });

// The download waits in a file named as the program's temporary files are, so that one a
// killed run leaves is known for the program's and removed, and nothing else is.
TEST(WebCamCheck, TheDownloadWaitsInAFileMarkedAsTheProgramsOwn)
{
    QTemporaryDir temporary;
    Fixtures::ScriptedServer server;
    ASSERT_TRUE(server.listenLocal());
    QStringList waiting;
    server.setResponder([&](const QByteArray &) {
        waiting = QDir(temporary.path()).entryList(QDir::Files | QDir::Hidden | QDir::System);
        return picture();
    });
    EXPECT_EQ(WebCamCheck::test(server.url(QStringLiteral("/cam.jpg")), 0, kNow, temporary.path(), quick()).reason,
              QString());
    ASSERT_EQ(waiting.size(), 1);
    EXPECT_TRUE(Runtime::isLeftoverName(QFile::encodeName(waiting.constFirst()))) << waiting.constFirst().toStdString();
    EXPECT_TRUE(waiting.constFirst().startsWith(QLatin1String(".check."))) << waiting.constFirst().toStdString();
}

// Only http and https addresses that name a server are requested; anything else is said
// to be no web address, with no connection made.
TEST(WebCamCheck, OnlyHttpAndHttpsAreRequested)
{
    struct Case
    {
        const char *address;
        const char *request;
    };
    const Case cases[] = {
        {"http://127.0.0.1/cam.jpg", "http://127.0.0.1/cam.jpg"},
        {"HTTPS://example.test/cam.jpg", "HTTPS://example.test/cam.jpg"},
        {"127.0.0.1/cam.jpg", "http://127.0.0.1/cam.jpg"},
        {"localhost:8080/cam.jpg", "http://localhost:8080/cam.jpg"},
        {"ftp://127.0.0.1/cam.jpg", ""},
        {"file:///etc/passwd", ""},
        {"mailto:someone@example.test", ""},
        {"gopher://127.0.0.1/", ""},
        // Nothing, or what names no server.
        {"", ""},
        {" \t ", ""},
        {"http://", ""},
        {"https:///cam.jpg", ""},
        {"\xc3\xb6\x01\xe2\x82\xac /\x7f", ""},
    };
    for (const Case &c : cases)
        EXPECT_EQ(WebCamCheck::requestAddress(QString::fromUtf8(c.address)), QString::fromUtf8(c.request)) << c.address;

    Fixtures::ScriptedServer server;
    ASSERT_TRUE(server.listenLocal());
    server.setDefaultReply(picture());
    QString ftp = server.url(QStringLiteral("/cam.jpg"));
    ftp.replace(QStringLiteral("http://"), QStringLiteral("ftp://"));
    for (const QString &address : {ftp, QString(), QStringLiteral("http://")})
        EXPECT_EQ(WebCamCheck::test(address, 0, kNow, {}, quick()).reason, u"No Web Address") << qPrintable(address);
    EXPECT_EQ(server.connectionCount(), 0);
}

TEST(WebCamCheck, AgesCountInUtcAndTheLimitItselfPasses)
{
    struct Case
    {
        const char *lastModified;
        double limit;
        const char *reason;
    };
    const Case cases[] = {
        // 30 days exactly against "1 Month" passes; a second more fails.
        {"Sat, 16 May 2026 12:00:00 GMT", 2592000, ""},
        {"Sat, 16 May 2026 11:59:59 GMT", 2592000, "Outdated 1 Months, "},
        // 365 days and 2 hours against "1 Year".
        {"Sun, 15 Jun 2025 10:00:00 GMT", 31536000, "Outdated 1 Years, "},
        {"Sunday, 15-Jun-25 10:00:00 GMT", 31536000, "Outdated 1 Years, "},
        {"Sun Jun 15 10:00:00 2025", 31536000, "Outdated 1 Years, "},
        // 400 and 45 days.
        {"Tue, 11 May 2025 12:00:00 GMT", 604800, "Outdated 1 Years, 1 Months, 5 Days"},
        {"Thu, 01 May 2026 12:00:00 GMT", 604800, "Outdated 1 Months, 15 Days"},
        // Dates that do not read count as none.
        {"", 604800, ""},
        {"sun, 15 jun 2025 10:00:00 gmt", 604800, ""},
        {"Sun, 15 Jun 2025 10:00:00 +0200", 604800, ""},
        {"Sun, 31 Feb 2025 10:00:00 GMT", 604800, ""},
        {"yesterday", 604800, ""},
        // A date in the future is no age.
        {"Fri, 15 Jun 2029 10:00:00 GMT", 604800, ""},
    };
    for (const Case &c : cases)
        EXPECT_EQ(WebCamCheck::outdatedReason(QString::fromUtf8(c.lastModified), kNow, c.limit),
                  QString::fromUtf8(c.reason))
            << c.lastModified;
}

// Where the proxy set in the preferences is the only way out, the webcams are reached
// through it, as the browser reaches them: a direct request would fail them all.
TEST(WebCamCheck, TheRequestsGoThroughTheProxyOfThePreferences)
{
    Fixtures::ScriptedServer proxy;
    ASSERT_TRUE(proxy.listenLocal());
    proxy.setDefaultReply(picture(kRecent));
    // Nothing listens there: only the proxy reaches it.
    const QString camera = QStringLiteral("http://127.0.0.1:1/live/cam.jpg?size=1");
    struct Row
    {
        const char *name;
        bool useProxy;
        QString server;
        const char *reason;
        int requests; // what the proxy saw
        const char *proxyFailure = ""; // a word of it: the run stops, the webcam neither passed nor failed
    };
    const Row rows[] = {
        {"through the proxy", true, QStringLiteral("127.0.0.1"), "", 2},
        {"the proxy off", false, QStringLiteral("127.0.0.1"), "Unavailable (May be Temporarily)", 0},
        {"no proxy server named", true, QString(), "", 0, "No proxy server is named in Preferences"},
    };
    for (const Row &row : rows) {
        REALEasyPrefs::ResetForTests();
        REALEasyPrefs::SetPrefBoolean(QStringLiteral("UseProxy"), row.useProxy);
        REALEasyPrefs::SetPrefString(QStringLiteral("proxyServer"), row.server);
        REALEasyPrefs::SetPrefNumber(QStringLiteral("proxyPort"), proxy.serverPort());
        const int before = proxy.requestCount();
        QTemporaryDir temporary;
        const WebCamCheck::Result result = WebCamCheck::test(camera, 30 * 86400.0, kNow, temporary.path(), quick());
        EXPECT_EQ(result.reason, QLatin1String(row.reason)) << row.name;
        EXPECT_EQ(result.proxyFailure.isEmpty(), !*row.proxyFailure) << row.name;
        EXPECT_TRUE(result.proxyFailure.contains(QLatin1String(row.proxyFailure)))
            << row.name << ": " << result.proxyFailure.toStdString();
        EXPECT_EQ(proxy.requestCount() - before, row.requests) << row.name;
    }
    REALEasyPrefs::ResetForTests();
    ASSERT_EQ(proxy.requestCount(), 2);
    const QByteArray get = "GET " + camera.toLatin1() + " HTTP/1.0\r\nHost: 127.0.0.1:1\r\n";
    EXPECT_TRUE(proxy.requests().at(0).startsWith(get)) << proxy.requests().at(0).constData();
    const QByteArray head = "HEAD " + camera.toLatin1() + " HTTP/1.0\r\n";
    EXPECT_TRUE(proxy.requests().at(1).startsWith(head)) << proxy.requests().at(1).constData();
}

TEST(WebCamCheck, AgeMenuRows)
{
    const double expected[] = {0, 0, 604800, 2592000, 7776000, 15552000, 31536000, 0};
    for (int row = 0; row < 8; ++row)
        EXPECT_EQ(WebCamCheck::ageLimitOfRow(row), expected[row]) << row;
}

} // namespace
