/*
 * Drives CAMSocket against a ScriptedServer on the loopback address and checks the exact bytes it
 * sends, the ending it reports for each download, and what it leaves on disk. Holder logs each of
 * the socket's signals and marks the download ended on DownloadComplete, Error, Cancelled or
 * NoChange, so fetch can wait for that flag and return the last log entry. The CamSocket fixture
 * resets the preferences around each test and starts the server; expected() puts the server's port
 * into the request texts. Tables of cases cover the Referer, unchanged pictures, proxy settings
 * and failures, and single tests cover credentials, reading the proxy and the watchdog.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFile>
#include <QHostInfo>
#include <QStringList>

#include <memory>

#include <sys/stat.h>

#include "fixtures/scriptedserver.h"
#include "shared/camsocket.h"
#include "shared/downloadproxy.h"
#include "shared/picturecheck.h"
#include "shared/realeasyprefs.h"
#include "shared/timeouttimer.h"
#include "testcases.h"

// Lets gtest print a QString as quoted text in failure messages.
inline void PrintTo(const QString &text, std::ostream *os)
{
    *os << '"' << text.toStdString() << '"';
}

using Fixtures::Reply;
using Fixtures::ScriptedServer;
using Runtime::InternetHeaders;

namespace {

// A download's file that nothing in the file system names: gone, or one with no name
// that only its holder reaches.
bool leftNothing(const QString &file)
{
    struct stat st {};
    // stat failing means the path is gone; a link count of zero means the file is still open but
    // unlinked. Either way no name reaches it.
    return ::stat(QFile::encodeName(file).constData(), &st) != 0 || st.st_nlink == 0;
}

// Two different Last-Modified lines. A second answer carrying the same line as the kept one is
// what the socket reports as NoChange.
const QByteArray kMonday = "Last-Modified: Mon, 07 Dec 2026 10:00:00 GMT\r\n";
const QByteArray kTuesday = "Last-Modified: Tue, 08 Dec 2026 10:00:00 GMT\r\n";

// How a window holds its socket: a new temporary file for each picture, every ending
// of a download written down, and the body of a 2xx answer taken as the picture.
struct Holder {
    Holder()
    {
        QObject::connect(&socket, &CAMSocket::Connected, [this] { log << "Connected"; });
        QObject::connect(&socket, &CAMSocket::DownloadComplete,
                         [this](const QString &, int status, const InternetHeaders &, const QString &) {
                             // The body is kept only when takesPictures is set and the status is
                             // 2xx: 200 / 100 is 2, while 500 / 100 is 5. KeepAnswer runs before
                             // end() logs the ending.
                             if (takesPictures && status / 100 == 2)
                                 socket.KeepAnswer();
                             end(QStringLiteral("Download %1").arg(status));
                         });
        QObject::connect(&socket, &CAMSocket::Error, [this](int code) { end(QStringLiteral("Error %1").arg(code)); });
        QObject::connect(&socket, &CAMSocket::Cancelled, [this] { end(QStringLiteral("Cancelled")); });
        QObject::connect(&socket, &CAMSocket::NoChange, [this] { end(QStringLiteral("NoChange")); });
        // These two are only logged; they do not set ended, so fetch keeps waiting past them.
        QObject::connect(&socket, &CAMSocket::LoginFailed, [this](bool *) { log << "LoginFailed"; });
        QObject::connect(&socket, &CAMSocket::HeadersReceived, [this] { log << "HeadersReceived"; });
    }
    ~Holder() { Utilidades::DeleteTempFile(file); }

    // Fetches the address and waits for the ending of the download.
    QString fetch(const QString &url)
    {
        // Each fetch gets a fresh file, so a test can check that a failed or unchanged download
        // left nothing. Clearing ended stops the wait from returning at once on the previous
        // download's flag.
        Utilidades::DeleteTempFile(file);
        file = Utilidades::GetNewTempFile();
        ended = false;
        socket.Get(url, file);
        // A download that never ends is turned into a string that fails the caller's comparison,
        // instead of an assertion here.
        if (!Fixtures::waitUntil([this] { return ended; }))
            return QStringLiteral("<no ending>");
        return log.last();
    }
    void end(const QString &what)
    {
        log << what;
        ended = true;
    }

    CAMSocket socket;
    QString file;
    QStringList log;
    bool ended = false;
    bool takesPictures = true;
};

class CamSocket : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Resetting in both SetUp and TearDown keeps proxy settings from one test out of the next.
        REALEasyPrefs::ResetForTests();
        // The expected User-Agent lines in the request texts carry this version.
        QCoreApplication::setApplicationVersion(QStringLiteral("1.2.3"));
        ASSERT_TRUE(m_server.listenLocal());
    }
    void TearDown() override { REALEasyPrefs::ResetForTests(); }

    QByteArray expected(const char *text) const
    {
        return QByteArray(text).replace("PORT", QByteArray::number(m_server.serverPort()));
    }

    ScriptedServer m_server;
};

// ---------------------------------------------------------------------------
// What Init sends.

struct RefererCase {
    const char *name;
    QString referer;
    // The exact request bytes expected, with PORT standing for the server's port.
    const char *request;
};

void PrintTo(const RefererCase &row, std::ostream *out) { *out << row.name; }

class CamSocketReferer : public CamSocket, public ::testing::WithParamInterface<RefererCase> {};

TEST_P(CamSocketReferer, RequestIsByteExact)
{
    m_server.setDefaultReply(Reply::ok("picture"));
    Holder holder;
    holder.socket.Init(GetParam().referer);
    // The same headers on every request until the next Init.
    for (int i = 0; i < 2; ++i) {
        ASSERT_EQ(holder.fetch(m_server.url(QStringLiteral("/cam/live.jpg"))), QStringLiteral("Download 200"));
        EXPECT_EQ(m_server.requests().at(i), expected(GetParam().request));
    }
}

// The third row shows that a Referer containing a line break is dropped entirely, leaving the same
// bytes as no Referer.
const RefererCase kRefererCases[] = {
    {"NoReferer", QString(),
     "GET /cam/live.jpg HTTP/1.0\r\nHost: 127.0.0.1:PORT\r\nUser-Agent: Oculora/1.2.3\r\n"
     "Cache-Control: no-cache\r\nPragma: no-cache\r\n\r\n"},
    {"Referer", QStringLiteral("http://cams.example/index.html"),
     "GET /cam/live.jpg HTTP/1.0\r\nHost: 127.0.0.1:PORT\r\nReferer: http://cams.example/index.html\r\n"
     "User-Agent: Oculora/1.2.3\r\nCache-Control: no-cache\r\nPragma: no-cache\r\n\r\n"},
    {"RefererWithLineBreakNotSent", QStringLiteral("http://cams.example/\r\nCookie: stolen=1"),
     "GET /cam/live.jpg HTTP/1.0\r\nHost: 127.0.0.1:PORT\r\nUser-Agent: Oculora/1.2.3\r\n"
     "Cache-Control: no-cache\r\nPragma: no-cache\r\n\r\n"},
};
INSTANTIATE_TEST_SUITE_P(CAMSocket, CamSocketReferer, ::testing::ValuesIn(kRefererCases), SharedTests::CaseName());

TEST_F(CamSocket, WithoutInitSendsTheDefaultHeaders)
{
    m_server.setDefaultReply(Reply::ok("picture"));
    Holder holder;
    ASSERT_EQ(holder.fetch(m_server.url(QStringLiteral("/a.jpg"))), QStringLiteral("Download 200"));
    // Without Init the socket sends Accept and Accept-Language, and no User-Agent or no-cache
    // lines.
    EXPECT_EQ(m_server.requests().at(0),
              expected("GET /a.jpg HTTP/1.0\r\nHost: 127.0.0.1:PORT\r\nAccept: */*\r\nAccept-Language: en\r\n\r\n"));
}

// ---------------------------------------------------------------------------
// Unchanged pictures.

struct NoChangeCase {
    const char *name;
    QByteArray first;   // extra header lines of the first answer
    QByteArray second;  // and of the second
    // Whether Init runs again between the two downloads.
    bool initBetween;
    QString secondUrl;  // PORT is the server's port
    QString expectedSecond;
    bool firstCutShort = false; // the first answer's body ends before its length
};

void PrintTo(const NoChangeCase &row, std::ostream *out) { *out << row.name; }

class CamSocketNoChange : public CamSocket, public ::testing::WithParamInterface<NoChangeCase> {};

TEST_P(CamSocketNoChange, SecondDownload)
{
    const NoChangeCase &c = GetParam();
    // "localhost" names the same server only where the hosts file says so.
    if (c.secondUrl.contains(u"localhost")
        && !QHostInfo::fromName(QStringLiteral("localhost")).addresses().contains(QHostAddress::LocalHost))
        GTEST_SKIP() << "localhost does not resolve to 127.0.0.1 here";
    // The cut-short first answer promises 5000 bytes but sends only "partial", so the first
    // download ends as Error 102.
    m_server.enqueue(c.firstCutShort
                         ? Reply::raw("HTTP/1.0 200 OK\r\n" + c.first + "Content-Length: 5000\r\n\r\npartial")
                         : Reply::ok("first picture", c.first));
    m_server.enqueue(Reply::ok("second picture", c.second));
    Holder holder;
    holder.socket.Init();
    ASSERT_EQ(holder.fetch(m_server.url(QStringLiteral("/live.jpg"))),
              c.firstCutShort ? QStringLiteral("Error 102") : QStringLiteral("Download 200"));
    if (c.initBetween)
        holder.socket.Init();
    const QString second = QString(c.secondUrl).replace(QStringLiteral("PORT"), QString::number(m_server.serverPort()));
    EXPECT_EQ(holder.fetch(second), c.expectedSecond);
    // A NoChange ending still made the second request; the comparison uses the answer's headers.
    EXPECT_EQ(m_server.requestCount(), 2);
    EXPECT_FALSE(holder.log.contains(QStringLiteral("HeadersReceived")));
    // On NoChange the socket must be idle and its temp file removed. The server's connections must
    // close, and the header values must still be the first answer's.
    if (c.expectedSecond == u"NoChange") {
        EXPECT_FALSE(holder.socket.isBusy());
        EXPECT_TRUE(leftNothing(holder.file)) << "the unused temporary file goes";
        EXPECT_TRUE(Fixtures::waitUntil([&] { return m_server.allClosed(); }));
        EXPECT_EQ(holder.socket.GetHeaderVal(QStringLiteral("last-modified")), QStringLiteral("Mon, 07 Dec 2026 10:00:00 GMT"));
    }
}

// Different path on the same host is still unchanged. The same port reached through "localhost",
// an Init between, or a missing Last-Modified on either answer all give a full download.
const NoChangeCase kNoChangeCases[] = {
    {"SameLastModified", kMonday, kMonday, false, QStringLiteral("http://127.0.0.1:PORT/live.jpg"), "NoChange"},
    {"OtherPictureSameHost", kMonday, kMonday, false, QStringLiteral("http://127.0.0.1:PORT/other.jpg"), "NoChange"},
    {"DifferentLastModified", kMonday, kTuesday, false, QStringLiteral("http://127.0.0.1:PORT/live.jpg"),
     "Download 200"},
    {"NoLastModified", {}, {}, false, QStringLiteral("http://127.0.0.1:PORT/live.jpg"), "Download 200"},
    {"SecondHasNone", kMonday, {}, false, QStringLiteral("http://127.0.0.1:PORT/live.jpg"), "Download 200"},
    {"InitBetween", kMonday, kMonday, true, QStringLiteral("http://127.0.0.1:PORT/live.jpg"), "Download 200"},
    {"OtherHost", kMonday, kMonday, false, QStringLiteral("http://localhost:PORT/live.jpg"), "Download 200"},
    // The picture that failed is not the one on show.
    {"FirstCutShort", kMonday, kMonday, false, QStringLiteral("http://127.0.0.1:PORT/live.jpg"), "Download 200", true},
};
INSTANTIATE_TEST_SUITE_P(CAMSocket, CamSocketNoChange, ::testing::ValuesIn(kNoChangeCases), SharedTests::CaseName());

// Monday then Tuesday downloads both, since the date differs. The third and fourth Tuesdays are
// unchanged against the kept Tuesday answer.
TEST_F(CamSocket, RemembersTheLatestLastModified)
{
    m_server.enqueue(Reply::ok("1", kMonday));
    m_server.enqueue(Reply::ok("2", kTuesday));
    m_server.enqueue(Reply::ok("3", kTuesday));
    m_server.enqueue(Reply::ok("4", kTuesday));
    Holder holder;
    holder.socket.Init();
    const QString url = m_server.url(QStringLiteral("/live.jpg"));
    EXPECT_EQ(holder.fetch(url), QStringLiteral("Download 200"));
    EXPECT_EQ(holder.fetch(url), QStringLiteral("Download 200"));
    EXPECT_EQ(holder.fetch(url), QStringLiteral("NoChange"));
    // A holder re-arms its refresh on NoChange; the next fetch is compared again.
    EXPECT_EQ(holder.fetch(url), QStringLiteral("NoChange"));
    // A NoChange ending leaves the last download's done state and headers in place.
    EXPECT_TRUE(holder.socket.fileDone());
    EXPECT_TRUE(holder.socket.GotHeaders());
}

// Only an answer whose picture the window took is what later answers are unchanged
// against: an error page, a body that is no picture or a failed download between two
// answers of the same date leaves the picture on show as the one kept.
TEST_F(CamSocket, OnlyAPicturesAnswerIsKept)
{
    // Of another date, or they would be unchanged themselves.
    const QByteArray cutShort = "HTTP/1.0 200 OK\r\n" + kTuesday + "Content-Length: 5000\r\n\r\npartial";
    const struct
    {
        const char *name;
        Reply between;
        QString endsBetween;
        // Set false for the no-picture row, so the window does not keep its body.
        bool takenBetween = true; // whether the window takes a 2xx body between as its picture
        // How the third download, carrying the first one's date again, ends.
        QString endsAfter = QStringLiteral("NoChange");
    } rows[] = {
        {"an error page", Reply::ok("<html>500</html>", {}, 500), QStringLiteral("Download 500")},
        {"an error page of another date", Reply::ok("<html>500</html>", kTuesday, 500), QStringLiteral("Download 500")},
        {"a body that is no picture", Reply::ok("<html>sorry</html>"), QStringLiteral("Download 200"), false},
        {"a download cut short", Reply::raw(cutShort), QStringLiteral("Error 102")},
        {"not HTTP", Reply::raw("garbage"), QStringLiteral("Error 102")},
        {"a picture of another date", Reply::ok("blue", kTuesday), QStringLiteral("Download 200"), true,
         QStringLiteral("Download 200")},
        // Refused as over the size a picture may be: nothing is unchanged against the last.
        {"over the size a picture may be", Reply::raw("HTTP/1.0 200 OK\r\n" + kTuesday + "Content-Length: 40000000\r\n\r\n"),
         QStringLiteral("Error 102"), true, QStringLiteral("Download 200")},
    };
    const QString url = m_server.url(QStringLiteral("/live.jpg"));
    // A new Holder and Init for each row, so no kept answer carries over from the previous row.
    for (const auto &row : rows) {
        Holder holder;
        holder.socket.Init();
        m_server.enqueue(Reply::ok("red", kMonday));
        m_server.enqueue(row.between);
        m_server.enqueue(Reply::ok("red again", kMonday));
        EXPECT_EQ(holder.fetch(url), QStringLiteral("Download 200")) << row.name;
        // takesPictures is switched only for the middle answer; the third must be kept as usual.
        holder.takesPictures = row.takenBetween;
        EXPECT_EQ(holder.fetch(url), row.endsBetween) << row.name;
        holder.takesPictures = true;
        EXPECT_EQ(holder.fetch(url), row.endsAfter) << row.name;
    }
}

// A picture the window never took (dropped before it was read, or not read as one) is
// not what a later answer is unchanged against.
TEST_F(CamSocket, APictureNotTakenIsNotKept)
{
    const QString url = m_server.url(QStringLiteral("/live.jpg"));
    m_server.setDefaultReply(Reply::ok("red", kMonday));
    Holder holder;
    holder.socket.Init();
    holder.takesPictures = false;
    // With takesPictures off neither answer is kept, so the second identical answer still
    // downloads in full.
    EXPECT_EQ(holder.fetch(url), QStringLiteral("Download 200"));
    EXPECT_EQ(holder.fetch(url), QStringLiteral("Download 200"));
    // Forgotten after its download ended, before it was read: not kept either.
    holder.socket.ForgetAnswer();
    // After ForgetAnswer, a later KeepAnswer for that same answer does not keep it, so the third
    // download is full too.
    holder.socket.KeepAnswer();
    EXPECT_EQ(holder.fetch(url), QStringLiteral("Download 200"));
    // KeepAnswer called after the third download ended still keeps that answer, so the fourth is
    // unchanged.
    holder.socket.KeepAnswer();
    EXPECT_EQ(holder.fetch(url), QStringLiteral("NoChange"));
}

TEST_F(CamSocket, ThroughAProxyEveryWebcamIsTheProxysHost)
{
    REALEasyPrefs::SetPrefBoolean(QStringLiteral("UseProxy"), true);
    REALEasyPrefs::SetPrefString(QStringLiteral("proxyServer"), QStringLiteral("127.0.0.1"));
    REALEasyPrefs::SetPrefNumber(QStringLiteral("proxyPort"), m_server.serverPort());
    m_server.setDefaultReply(Reply::ok("picture", kMonday));
    Holder holder;
    holder.socket.Init();
    EXPECT_EQ(holder.fetch(QStringLiteral("http://cam-one.example/a.jpg")), QStringLiteral("Download 200"));
    // Through a proxy the two cameras count as one host, so the second camera's answer with the
    // same date is unchanged until the next Init.
    EXPECT_EQ(holder.fetch(QStringLiteral("http://cam-two.example/b.jpg")), QStringLiteral("NoChange"));
    holder.socket.Init();
    EXPECT_EQ(holder.fetch(QStringLiteral("http://cam-two.example/b.jpg")), QStringLiteral("Download 200"));
    ASSERT_EQ(m_server.requestCount(), 3);
    // Through the proxy the request line carries the whole address, and Host names the camera
    // rather than the proxy.
    EXPECT_TRUE(m_server.requests().at(1).startsWith("GET http://cam-two.example/b.jpg HTTP/1.0\r\n"
                                                     "Host: cam-two.example\r\n"));
}

// A window prepares its socket once and keeps it: every download still takes the proxy
// the preferences name as it starts, so a change holds from the next one.
TEST_F(CamSocket, EachDownloadGoesThroughTheProxyThePreferencesNameAsItStarts)
{
    ScriptedServer first, second;
    ASSERT_TRUE(first.listenLocal());
    ASSERT_TRUE(second.listenLocal());
    // All three servers answer the same way, so only the request count shows which one a download
    // reached.
    for (ScriptedServer *server : {&m_server, &first, &second})
        server->setDefaultReply(Reply::ok("picture"));
    const QString camera = m_server.url(QStringLiteral("/live.jpg"));
    const QByteArray whole = "GET " + camera.toLatin1() + " HTTP/1.0\r\n";
    const QByteArray direct = "GET /live.jpg HTTP/1.0\r\n";
    const struct
    {
        const char *name;
        bool useProxy;
        QString server;
        ScriptedServer *proxy; // whose port is stored
        ScriptedServer *reached;
        // The start the last request must have: the whole address through a proxy, or only the
        // path when going direct.
        QByteArray requestLine;
    } rows[] = {
        {"off", false, QStringLiteral("127.0.0.1"), &first, &m_server, direct},
        {"turned on", true, QStringLiteral("127.0.0.1"), &first, &first, whole},
        {"another port", true, QStringLiteral("127.0.0.1"), &second, &second, whole},
        {"blanks around the server", true, QStringLiteral(" 127.0.0.1 "), &first, &first, whole},
        {"turned off", false, QStringLiteral("127.0.0.1"), &second, &m_server, direct},
    };
    Holder holder;
    holder.socket.Init();
    // Preferences change between fetches with no new Init, so each download must read them as it
    // starts.
    for (const auto &row : rows) {
        REALEasyPrefs::SetPrefBoolean(QStringLiteral("UseProxy"), row.useProxy);
        REALEasyPrefs::SetPrefString(QStringLiteral("proxyServer"), row.server);
        REALEasyPrefs::SetPrefNumber(QStringLiteral("proxyPort"), row.proxy->serverPort());
        const int before = row.reached->requestCount();
        EXPECT_EQ(holder.fetch(camera), QStringLiteral("Download 200")) << row.name;
        ASSERT_EQ(row.reached->requestCount(), before + 1) << row.name;
        EXPECT_TRUE(row.reached->requests().last().startsWith(row.requestLine))
            << row.name << ": " << row.reached->requests().last().constData();
    }
    // Each fetch reached exactly one of the three servers.
    EXPECT_EQ(m_server.requestCount() + first.requestCount() + second.requestCount(), int(std::size(rows)));
}

// "Use Proxy Server" on with no server named, or one typed with a login: every download
// fails, saying so as the proxy's failure, and none goes around the proxy.
TEST_F(CamSocket, AProxyThatCannotBeUsedFailsEveryDownloadAndNoneGoesAroundIt)
{
    ScriptedServer proxy;
    ASSERT_TRUE(proxy.listenLocal());
    m_server.setDefaultReply(Reply::ok("picture"));
    proxy.setDefaultReply(Reply::ok("picture"));
    const QString port = QString::number(proxy.serverPort());
    const struct
    {
        const char *name;
        QString server;
        const char *said;
    } rows[] = {
        {"no server", QString(), "No proxy server is named in Preferences"},
        {"blanks alone", QStringLiteral(" \t "), "No proxy server is named in Preferences"},
        {"a line break alone", QStringLiteral("\r\n"), "No proxy server is named in Preferences"},
        {"a login", QStringLiteral("me:secret@127.0.0.1:") + port, "typed with a login"},
        {"a user name", QStringLiteral("me@127.0.0.1"), "typed with a login"},
    };
    // Each row fails once with an unusable server name, then, on the same holder, succeeds through
    // the proxy once a server is set.
    for (const auto &row : rows) {
        REALEasyPrefs::SetPrefBoolean(QStringLiteral("UseProxy"), true);
        REALEasyPrefs::SetPrefString(QStringLiteral("proxyServer"), row.server);
        REALEasyPrefs::SetPrefNumber(QStringLiteral("proxyPort"), proxy.serverPort());
        Holder holder;
        holder.socket.Init();
        EXPECT_EQ(holder.fetch(m_server.url(QStringLiteral("/live.jpg"))), QStringLiteral("Error 102")) << row.name;
        EXPECT_TRUE(holder.socket.proxyFailed()) << row.name;
        EXPECT_EQ(holder.socket.lastErrorCode(), CAMSocket::NoProxyServer) << row.name;
        EXPECT_TRUE(holder.socket.errorString().contains(QLatin1String(row.said)))
            << row.name << ": " << holder.socket.errorString().toStdString();
        // The password typed in the server name never appears in the error text.
        EXPECT_FALSE(holder.socket.errorString().contains(u"secret")) << row.name;
        // No Connected signal means no connection was made around the proxy.
        EXPECT_FALSE(holder.log.contains(QStringLiteral("Connected"))) << row.name;
        // The server set in Preferences holds from the next download.
        REALEasyPrefs::SetPrefString(QStringLiteral("proxyServer"), QStringLiteral("127.0.0.1"));
        EXPECT_EQ(holder.fetch(m_server.url(QStringLiteral("/live.jpg"))), QStringLiteral("Download 200")) << row.name;
    }
    // The camera server is never reached directly; the proxy gets one request per row, from the
    // second fetch.
    EXPECT_EQ(m_server.requestCount(), 0);
    EXPECT_EQ(proxy.requestCount(), int(std::size(rows)));
}

// ---------------------------------------------------------------------------
// The proxy from the preferences.

struct ProxyCase {
    const char *name;
    bool useProxy;
    QString server;
    qint32 port; // kNoPort: not stored
    QString expectedAddress;
    int expectedPort;
};

void PrintTo(const ProxyCase &row, std::ostream *out) { *out << row.name; }

constexpr qint32 kNoPort = -1000;

class CamSocketProxy : public CamSocket, public ::testing::WithParamInterface<ProxyCase> {};

TEST_P(CamSocketProxy, InitAppliesTheCurrentSetting)
{
    const ProxyCase &c = GetParam();
    CAMSocket socket;
    // A proxy set by an earlier Init goes when the preferences no longer name one.
    REALEasyPrefs::SetPrefBoolean(QStringLiteral("UseProxy"), true);
    REALEasyPrefs::SetPrefString(QStringLiteral("proxyServer"), QStringLiteral("old-proxy.example"));
    REALEasyPrefs::SetPrefNumber(QStringLiteral("proxyPort"), 3128);
    socket.Init();
    ASSERT_EQ(socket.httpProxyAddress, QStringLiteral("old-proxy.example"));

    REALEasyPrefs::ResetForTests();
    REALEasyPrefs::SetPrefBoolean(QStringLiteral("UseProxy"), c.useProxy);
    REALEasyPrefs::SetPrefString(QStringLiteral("proxyServer"), c.server);
    if (c.port != kNoPort)
        REALEasyPrefs::SetPrefNumber(QStringLiteral("proxyPort"), c.port);
    // Rows with no proxy expect an empty address and port 0. A stored port of 0, or no stored
    // port, gives 80.
    socket.Init(QStringLiteral("http://cams.example/"));
    EXPECT_EQ(socket.httpProxyAddress, c.expectedAddress);
    EXPECT_EQ(socket.httpProxyPort, c.expectedPort);
}

const ProxyCase kProxyCases[] = {
    {"TurnedOff", false, QStringLiteral("proxy.example"), 8080, QString(), 0},
    {"NoServer", true, QString(), 8080, QString(), 0},
    {"ServerAndPort", true, QStringLiteral("proxy.example"), 8080, QStringLiteral("proxy.example"), 8080},
    {"PortZeroIs80", true, QStringLiteral("proxy.example"), 0, QStringLiteral("proxy.example"), 80},
    {"NoPortIs80", true, QStringLiteral("proxy.example"), kNoPort, QStringLiteral("proxy.example"), 80},
};
INSTANTIATE_TEST_SUITE_P(CAMSocket, CamSocketProxy, ::testing::ValuesIn(kProxyCases), SharedTests::CaseName());

// A download reads the proxy's switch, server and port as one: OK in Preferences storing
// a new proxy right after the download began to read it leaves the download with the
// old proxy whole, never the old server with the new port.
TEST(DownloadProxy, ADownloadReadsTheProxyAsOne)
{
    REALEasyPrefs::ResetForTests();
    DownloadProxy::store({true, QStringLiteral("old.example"), 1111});
    bool stored = false;
    // The hook runs on each preference read. On the first read naming proxyServer it stores a new
    // proxy, in the middle of fromPreferences.
    REALEasyPrefs::setAccessHookForTests([&](const QStringList &names) {
        if (stored || !names.contains(QStringLiteral("proxyServer")))
            return;
        stored = true;
        DownloadProxy::store({true, QStringLiteral("new.example"), 2222});
    });
    const Runtime::HTTPProxy proxy = DownloadProxy::fromPreferences();
    // The hook is removed before the checks, so later reads are not intercepted.
    REALEasyPrefs::setAccessHookForTests({});
    ASSERT_TRUE(stored);
    EXPECT_EQ(QStringLiteral("%1:%2").arg(proxy.address).arg(proxy.port), QStringLiteral("old.example:1111"));
    // Only the next read sees the new proxy.
    EXPECT_EQ(DownloadProxy::fromPreferences().address, QStringLiteral("new.example"));
    REALEasyPrefs::ResetForTests();
}

// ---------------------------------------------------------------------------
// Failures.

struct FailureCase {
    const char *name;
    std::function<Reply()> reply; // null: nothing listens
    QString url;                  // empty: the server's
    QString expectedEnd;
};

void PrintTo(const FailureCase &row, std::ostream *out) { *out << row.name; }

class CamSocketFailure : public CamSocket, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(CamSocketFailure, EndsWithoutAPicture)
{
    const FailureCase &c = GetParam();
    QString url = c.url.isEmpty() ? m_server.url(QStringLiteral("/live.jpg")) : c.url;
    // With no reply the server is closed, so the connection is refused.
    if (c.reply)
        m_server.enqueue(c.reply());
    else
        m_server.close();
    Holder holder;
    holder.socket.Init();
    EXPECT_EQ(holder.fetch(url), c.expectedEnd);
    EXPECT_FALSE(holder.log.contains(QStringLiteral("Download 200")));
    // A failed download must not report a finished file.
    EXPECT_FALSE(holder.socket.fileDone());
    EXPECT_TRUE(leftNothing(holder.file)) << "a failed download leaves no file behind";
}

// CutShort promises 5000 bytes and sends a few. ClosedBeforeAnswer sends nothing. Garbage has no
// status line. Endless has no Content-Length, and its endlessChunk is 256 * 1024 = 262144 bytes.
const FailureCase kFailureCases[] = {
    {"CutShort", [] { return Reply::raw("HTTP/1.0 200 OK\r\nContent-Length: 5000\r\n\r\n\xff\xd8\xff\xe0 part"); },
     QString(), "Error 102"},
    {"ClosedBeforeAnswer", [] { return Reply::raw(""); }, QString(), "Error 102"},
    {"Refused", nullptr, QString(), "Error 102"},
    {"Garbage", [] { return Reply::raw("<html>hello</html>\r\n\r\n"); }, QString(), "Error 102"},
    {"Endless",
     [] {
         Reply r = Reply::raw("HTTP/1.0 200 OK\r\n\r\n");
         r.endlessChunk = QByteArray(256 * 1024, 'x');
         return r;
     },
     QString(), "Error 102"},
    {"NotHttp", nullptr, QStringLiteral("ftp://127.0.0.1/live.jpg"), "Cancelled"},
};
INSTANTIATE_TEST_SUITE_P(CAMSocket, CamSocketFailure, ::testing::ValuesIn(kFailureCases), SharedTests::CaseName());

// Every failure to reach the server or to get a usable answer from it shows as a
// webcam not sending; only what no retry can mend is a quiet cancel.
TEST(CAMSocketErrors, ConnectionFailuresAreReportedAsError102)
{
    using S = Runtime::HTTPSocket;
    const std::pair<int, bool> rows[] = {
        {S::LostConnection, true},   {S::NameResolutionError, true}, {S::ProtocolError, true},
        {S::TooLarge, true},         {S::SecureConnectionFailed, true}, {S::ProxyRefused, true},
        {S::UnreachableThroughProxy, true}, {S::NoProxyServer, true},
        {S::FileError, false},       {S::UnsupportedAddress, false},  {S::TimedOut, false},
    };
    // Streaming code prints the failing error number next to the result.
    for (const auto &[code, failure] : rows)
        EXPECT_EQ(CAMSocket::isConnectionFailure(code), failure) << code;
}

TEST_F(CamSocket, HeaderValuesOnlyFromTheLastResponseSinceInit)
{
    m_server.enqueue(Reply::ok("picture", kMonday));
    Holder holder;
    holder.socket.Init();
    // Before any download, header lookups are empty and GotHeaders is false.
    EXPECT_TRUE(holder.socket.GetHeaderVal(QStringLiteral("Last-Modified")).isEmpty());
    EXPECT_FALSE(holder.socket.GotHeaders());
    ASSERT_EQ(holder.fetch(m_server.url()), QStringLiteral("Download 200"));
    // Lookup ignores case: the same value comes back for "LAST-MODIFIED" and "Last-Modified".
    EXPECT_EQ(holder.socket.GetHeaderVal(QStringLiteral("LAST-MODIFIED")), QStringLiteral("Mon, 07 Dec 2026 10:00:00 GMT"));
    // Init drops the previous answer's headers and done state.
    holder.socket.Init();
    EXPECT_TRUE(holder.socket.GetHeaderVal(QStringLiteral("Last-Modified")).isEmpty());
    EXPECT_FALSE(holder.socket.fileDone());
}

// ---------------------------------------------------------------------------
// Credentials.

TEST_F(CamSocket, RefusedCredentialsRaiseLoginFailedOnce)
{
    // Every request gets a 401, so the credentials given are always refused.
    m_server.setDefaultReply(Reply::ok("no", "WWW-Authenticate: Basic realm=\"cam\"\r\n", 401));
    Holder holder;
    int asked = 0;
    QObject::connect(&holder.socket, &CAMSocket::AuthenticationRequired,
                     [&](const InternetHeaders &, Runtime::HTTPCredentials *credentials) {
                         ++asked;
                         credentials->name = QStringLiteral("user");
                         credentials->password = QStringLiteral("wrong");
                         credentials->accepted = true;
                     });
    // The listener asks for new credentials; the counts below show the socket still does not send
    // a third request in the same download.
    QObject::connect(&holder.socket, &CAMSocket::LoginFailed, [](bool *newCredentials) { *newCredentials = true; });
    holder.socket.Init();
    EXPECT_EQ(holder.fetch(m_server.url()), QStringLiteral("Download 401"));
    // Gives any further retry time to arrive before the counts are checked.
    Fixtures::settle(100);
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(m_server.requestCount(), 2) << "no loop of refusals";
    EXPECT_EQ(holder.log.count(QStringLiteral("LoginFailed")), 1);

    // The next refresh asks again, once.
    EXPECT_EQ(holder.fetch(m_server.url()), QStringLiteral("Download 401"));
    EXPECT_EQ(asked, 2);
    EXPECT_EQ(m_server.requestCount(), 4);
}

TEST_F(CamSocket, CredentialsGoOnlyToTheHostThatAsked)
{
    ScriptedServer other;
    ASSERT_TRUE(other.listenLocal());
    other.enqueue(Reply::ok("public picture"));
    m_server.enqueue(Reply::ok("no", "WWW-Authenticate: Basic realm=\"cam\"\r\n", 401));
    m_server.enqueue(Reply::ok("private picture"));
    Holder holder;
    QObject::connect(&holder.socket, &CAMSocket::AuthenticationRequired,
                     [&](const InternetHeaders &, Runtime::HTTPCredentials *credentials) {
                         credentials->name = QStringLiteral("user");
                         credentials->password = QStringLiteral("secret");
                         credentials->accepted = true;
                     });
    holder.socket.Init();
    // The first request gets a 401, and the second, with credentials, gets the picture.
    EXPECT_EQ(holder.fetch(m_server.url()), QStringLiteral("Download 200"));
    EXPECT_TRUE(m_server.requests().at(1).contains("Authorization: Basic dXNlcjpzZWNyZXQ=\r\n"));
    EXPECT_EQ(holder.fetch(other.url()), QStringLiteral("Download 200"));
    ASSERT_EQ(other.requestCount(), 1);
    // A different host never receives the credentials given to the first.
    EXPECT_FALSE(other.requests().at(0).contains("Authorization"));
}

// ---------------------------------------------------------------------------
// The watchdog.

TEST_F(CamSocket, SilentServerTripsTheWatchdog)
{
    // The answer promises 100000 bytes, sends a few, and keeps the connection open, so only the
    // watchdog can end the download.
    Reply hang = Reply::raw("HTTP/1.0 200 OK\r\nContent-Length: 100000\r\n\r\nfirst bytes");
    hang.closeAfter = false;
    m_server.enqueue(hang);
    Holder holder;
    TimeOutTimer timeout;
    timeout.setPeriods({150, 150, 150, 150});
    bool timedOut = false;
    // As the windows wire it: every piece of data restarts it, its firing abandons the download.
    QObject::connect(&holder.socket, &CAMSocket::ReceiveProgress, [&] { timeout.Start(); });
    QObject::connect(&timeout, &QTimer::timeout, [&] {
        timedOut = true;
        // Close ends the download without any of the ending signals, so the test sets ended
        // itself.
        holder.socket.Close();
        holder.ended = true;
    });
    // The silence is measured on a clock of the test's, which moves on while it waits:
    // the watchdog, not a stretched wait, ends the download.
    qint64 now = 0;
    timeout.setClock([&now] { return now; });
    holder.socket.Init();
    holder.file = Utilidades::GetNewTempFile();
    holder.socket.Get(m_server.url(), holder.file);
    timeout.Start();
    ASSERT_TRUE(Fixtures::waitUntil([&] {
        // Each poll moves the test's clock by 10, so the 150 period passes after about 15 polls,
        // however fast real time runs.
        now += 10;
        return holder.ended;
    }));
    EXPECT_TRUE(timedOut);
    // Only Connected is logged: closing on timeout raised no Download, Error, Cancelled or
    // NoChange.
    EXPECT_EQ(holder.log, QStringList {QStringLiteral("Connected")});
    EXPECT_TRUE(leftNothing(holder.file));
    EXPECT_TRUE(Fixtures::waitUntil([&] { return m_server.allClosed(); }));
}

} // namespace
