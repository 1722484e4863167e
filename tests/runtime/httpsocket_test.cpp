#include <gtest/gtest.h>

#include <QDir>
#include <QPointer>
#include <QSemaphore>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>
#include <QFile>
#include <QImage>
#include <QStringList>
#include <QTemporaryDir>
#include <QCoreApplication>
#include <QEventLoop>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include <functional>
#include <memory>
#include <vector>

#include <unistd.h>

#include "fixtures/capturedmessages.h"
#include "fixtures/localservers.h"
#include "fixtures/scriptedserver.h"
#include "runtime/httpsocket.h"

// Readable failures for Qt's strings.
inline void PrintTo(const QString &text, std::ostream *os)
{
    *os << '"' << text.toStdString() << '"';
}

using Fixtures::Reply;
using Fixtures::ScriptedServer;
using Runtime::HTTPSocket;
using Runtime::InternetHeaders;

namespace {

// Everything a socket raised, in order, as short lines.
struct Events {
    explicit Events(HTTPSocket &socket)
    {
        QObject::connect(&socket, &HTTPSocket::Connected, [this] { log << "Connected"; });
        QObject::connect(&socket, &HTTPSocket::HeadersReceived, [this](const InternetHeaders &, int status) {
            log << QStringLiteral("Headers %1").arg(status);
        });
        QObject::connect(&socket, &HTTPSocket::ReceiveProgress, [this](qint64 received, qint64 total, const QByteArray &) {
            lastProgress = {received, total};
        });
        QObject::connect(&socket, &HTTPSocket::PageReceived,
                         [this](const QString &, int status, const InternetHeaders &headers, const QByteArray &content) {
                             log << QStringLiteral("Page %1").arg(status);
                             page = content;
                             lastHeaders = headers;
                             ended = true;
                         });
        QObject::connect(&socket, &HTTPSocket::DownloadComplete,
                         [this](const QString &, int status, const InternetHeaders &headers, const QString &) {
                             log << QStringLiteral("Download %1").arg(status);
                             lastHeaders = headers;
                             ended = true;
                         });
        QObject::connect(&socket, &HTTPSocket::Error, [this](int code) {
            log << QStringLiteral("Error %1").arg(code);
            ended = true;
        });
    }
    bool waitForEnd(int timeoutMs = 5000)
    {
        return Fixtures::waitUntil([this] { return ended; }, timeoutMs);
    }
    QString last() const { return log.isEmpty() ? QString() : log.last(); }

    QStringList log;
    QByteArray page;
    InternetHeaders lastHeaders;
    std::pair<qint64, qint64> lastProgress {-1, -1};
    bool ended = false;
};

QByteArray withPort(const char *text, quint16 port)
{
    return QByteArray(text).replace("PORT", QByteArray::number(port));
}

// Puts the contents a file has before a download; "<none>" leaves no file.
bool placeFile(const QString &path, const QByteArray &before)
{
    if (before == "<none>")
        return !QFile::exists(path) || QFile::remove(path);
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(before) == before.size();
}

QByteArray fileContents(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

// ---------------------------------------------------------------------------
// The request on the wire.

struct RequestCase {
    const char *name;
    std::function<void(HTTPSocket &, quint16 port)> setUp;
    const char *url;      // PORT is the server's port
    bool head;
    const char *expected; // PORT is the server's port
};

void PrintTo(const RequestCase &row, std::ostream *out) { *out << row.name; }

class RequestShape : public ::testing::TestWithParam<RequestCase> {};

TEST_P(RequestShape, IsByteExact)
{
    const RequestCase &c = GetParam();
    ScriptedServer server;
    ASSERT_TRUE(server.listenLocal());
    server.setDefaultReply(Reply::ok("x"));
    HTTPSocket socket;
    Events events(socket);
    if (c.setUp)
        c.setUp(socket, server.serverPort());
    const QString url = QString::fromUtf8(withPort(c.url, server.serverPort()));
    if (c.head)
        socket.Head(url);
    else
        socket.Get(url);
    ASSERT_TRUE(events.waitForEnd());
    ASSERT_EQ(server.requestCount(), 1) << events.log.join(u'|').toStdString();
    EXPECT_EQ(server.requests().at(0), withPort(c.expected, server.serverPort()));
}

void useProxy(HTTPSocket &socket, quint16 port)
{
    socket.httpProxyAddress = QStringLiteral("127.0.0.1");
    socket.httpProxyPort = port;
}

void camHeaders(HTTPSocket &socket, quint16)
{
    socket.ClearRequestHeaders();
    socket.SetRequestHeader(QStringLiteral("Referer:"), QStringLiteral("http://cams.example/page.html"));
    socket.SetRequestHeader(QStringLiteral("User-Agent:"), QStringLiteral("Oculora/1.0"));
    socket.SetRequestHeader(QStringLiteral("Pragma"), QStringLiteral("no-cache"));
}

// The referer alone among the headers.
bool onlyReferer(HTTPSocket &socket, const QString &referer)
{
    socket.ClearRequestHeaders();
    return socket.SetRequestHeader(QStringLiteral("Referer:"), referer);
}

const RequestCase kRequestCases[] = {
    {"DefaultHeaders", nullptr, "http://127.0.0.1:PORT/cam/pic.jpg?size=2", false,
     "GET /cam/pic.jpg?size=2 HTTP/1.0\r\nHost: 127.0.0.1:PORT\r\nAccept: */*\r\nAccept-Language: en\r\n\r\n"},
    {"EmptyPathIsSlash", nullptr, "http://127.0.0.1:PORT", false,
     "GET / HTTP/1.0\r\nHost: 127.0.0.1:PORT\r\nAccept: */*\r\nAccept-Language: en\r\n\r\n"},
    {"HeadersSetByTheProgramOnly", camHeaders, "http://127.0.0.1:PORT/a.jpg", false,
     "GET /a.jpg HTTP/1.0\r\nHost: 127.0.0.1:PORT\r\nReferer: http://cams.example/page.html\r\n"
     "User-Agent: Oculora/1.0\r\nPragma: no-cache\r\n\r\n"},
    {"NoHeadersAtAll", [](HTTPSocket &s, quint16) { s.ClearRequestHeaders(); }, "http://127.0.0.1:PORT/a.jpg", false,
     "GET /a.jpg HTTP/1.0\r\nHost: 127.0.0.1:PORT\r\n\r\n"},
    {"SettingAgainReplacesInPlace",
     [](HTTPSocket &s, quint16) { s.SetRequestHeader(QStringLiteral("accept"), QStringLiteral("image/*")); },
     "http://127.0.0.1:PORT/a.jpg", false,
     "GET /a.jpg HTTP/1.0\r\nHost: 127.0.0.1:PORT\r\naccept: image/*\r\nAccept-Language: en\r\n\r\n"},
    {"WholeAddressThroughProxy", useProxy, "http://cams.example:8080/live/pic.jpg?t=1#frag", false,
     "GET http://cams.example:8080/live/pic.jpg?t=1 HTTP/1.0\r\nHost: cams.example:8080\r\n"
     "Accept: */*\r\nAccept-Language: en\r\n\r\n"},
    {"ProxyWithEmptyPath", useProxy, "http://cams.example", false,
     "GET http://cams.example/ HTTP/1.0\r\nHost: cams.example\r\nAccept: */*\r\nAccept-Language: en\r\n\r\n"},
    {"BlanksArePercentEncoded", nullptr, "http://127.0.0.1:PORT/my cam/pic 1.jpg", false,
     "GET /my%20cam/pic%201.jpg HTTP/1.0\r\nHost: 127.0.0.1:PORT\r\nAccept: */*\r\nAccept-Language: en\r\n\r\n"},
    {"NonAsciiPathEncoded", nullptr, "http://127.0.0.1:PORT/caf\xc3\xa9/pic.jpg", false,
     "GET /caf%C3%A9/pic.jpg HTTP/1.0\r\nHost: 127.0.0.1:PORT\r\nAccept: */*\r\nAccept-Language: en\r\n\r\n"},
    {"UserInfoNeverSent", nullptr, "http://user:secret@127.0.0.1:PORT/a.jpg", false,
     "GET /a.jpg HTTP/1.0\r\nHost: 127.0.0.1:PORT\r\nAccept: */*\r\nAccept-Language: en\r\n\r\n"},
    {"LoginInTheRefererNeverSent",
     [](HTTPSocket &s, quint16) {
         s.ClearRequestHeaders();
         s.SetRequestHeader(QStringLiteral("Referer:"), QStringLiteral("http://bob:pw@cams.example/page.html"));
     },
     "http://user:secret@127.0.0.1:PORT/a.jpg", false,
     "GET /a.jpg HTTP/1.0\r\nHost: 127.0.0.1:PORT\r\nReferer: http://cams.example/page.html\r\n\r\n"},
    // A referer goes as the request line sends an address.
    {"RefererWithoutSchemeIsHttp", [](HTTPSocket &s, quint16) { onlyReferer(s, "127.0.0.1:8080/c.jpg"); },
     "http://127.0.0.1:PORT/a.jpg", false,
     "GET /a.jpg HTTP/1.0\r\nHost: 127.0.0.1:PORT\r\nReferer: http://127.0.0.1:8080/c.jpg\r\n\r\n"},
    {"RefererEncoded",
     [](HTTPSocket &s, quint16) {
         onlyReferer(s, QString::fromUtf8("https://b\u00fccher.example/caf\u00e9 cam.html?q=\u65e5\u672c#top"));
     },
     "http://127.0.0.1:PORT/a.jpg", false,
     "GET /a.jpg HTTP/1.0\r\nHost: 127.0.0.1:PORT\r\n"
     "Referer: https://xn--bcher-kva.example/caf%C3%A9%20cam.html?q=%E6%97%A5%E6%9C%AC\r\n\r\n"},
    {"RefererLoginWithoutSchemeNeverSent", [](HTTPSocket &s, quint16) { onlyReferer(s, "bob:p@ss@cams.example"); },
     "http://127.0.0.1:PORT/a.jpg", false,
     "GET /a.jpg HTTP/1.0\r\nHost: 127.0.0.1:PORT\r\nReferer: http://cams.example/\r\n\r\n"},
    {"RefererThatIsNoAddressNotSent",
     [](HTTPSocket &s, quint16) {
         EXPECT_FALSE(onlyReferer(s, "http://"));
         EXPECT_FALSE(onlyReferer(s, "   "));
     },
     "http://127.0.0.1:PORT/a.jpg", false, "GET /a.jpg HTTP/1.0\r\nHost: 127.0.0.1:PORT\r\n\r\n"},
    {"UserInfoNeverSentToAProxy", useProxy, "http://user:secret@cams.example:8080/a.jpg", false,
     "GET http://cams.example:8080/a.jpg HTTP/1.0\r\nHost: cams.example:8080\r\n"
     "Accept: */*\r\nAccept-Language: en\r\n\r\n"},
    {"Head", nullptr, "http://127.0.0.1:PORT/a.jpg", true,
     "HEAD /a.jpg HTTP/1.0\r\nHost: 127.0.0.1:PORT\r\nAccept: */*\r\nAccept-Language: en\r\n\r\n"},
    {"HeaderWithLineBreakRefused",
     [](HTTPSocket &s, quint16) {
         EXPECT_FALSE(s.SetRequestHeader(QStringLiteral("Referer:"), QStringLiteral("http://a/\r\nX-Evil: 1")));
         EXPECT_FALSE(s.SetRequestHeader(QStringLiteral("Bad Name"), QStringLiteral("v")));
         EXPECT_FALSE(s.SetRequestHeader(QStringLiteral("Referer"), QString::fromLatin1("a\0b", 3)));
     },
     "http://127.0.0.1:PORT/a.jpg", false,
     "GET /a.jpg HTTP/1.0\r\nHost: 127.0.0.1:PORT\r\nAccept: */*\r\nAccept-Language: en\r\n\r\n"},
};
INSTANTIATE_TEST_SUITE_P(HTTPSocket, RequestShape, ::testing::ValuesIn(kRequestCases),
                         [](const auto &info) { return std::string(info.param.name); });

struct RefusedCase {
    const char *name;
    QString url;
    const char *says = ""; // what the message tells of it
};

void PrintTo(const RefusedCase &row, std::ostream *out) { *out << row.name; }

class RefusedAddress : public ::testing::TestWithParam<RefusedCase> {};

TEST_P(RefusedAddress, NeverReachesTheWire)
{
    ScriptedServer server;
    ASSERT_TRUE(server.listenLocal());
    HTTPSocket socket;
    Events events(socket);
    socket.Get(QString(GetParam().url).replace(QStringLiteral("PORT"), QString::number(server.serverPort())));
    EXPECT_TRUE(events.log.isEmpty()) << "events come from the event loop";
    ASSERT_TRUE(events.waitForEnd());
    EXPECT_EQ(events.log, QStringList {QStringLiteral("Error 110")});
    EXPECT_FALSE(socket.errorString().isEmpty());
    EXPECT_TRUE(socket.errorString().contains(QLatin1String(GetParam().says))) << socket.errorString().toStdString();
    Fixtures::settle(50);
    EXPECT_EQ(server.connectionCount(), 0);
}

const RefusedCase kRefusedCases[] = {
    {"Ftp", QStringLiteral("ftp://127.0.0.1:PORT/pic.jpg"), "Only http and https"},
    // Typed where an address goes, made an address as the windows make one.
    {"Words", QStringLiteral("http://cam at harbour/"), "http://cam at harbour/ is not a web address."},
    {"File", QStringLiteral("file:///etc/passwd")},
    {"NoScheme", QStringLiteral("127.0.0.1:PORT/pic.jpg")},
    {"Empty", QString()},
    {"NoHost", QStringLiteral("http:///pic.jpg")},
    {"CrLfInPath", QStringLiteral("http://127.0.0.1:PORT/a.jpg HTTP/1.0\r\nX-Evil: 1\r\n")},
    {"LfInHost", QStringLiteral("http://127.0.0.1:PORT\n/a.jpg")},
    {"Nul", QStringLiteral("http://127.0.0.1:PORT/a").append(QChar(0)).append(u"b.jpg")},
    {"BadPort", QStringLiteral("http://127.0.0.1:99999/a.jpgPORT")},
};
INSTANTIATE_TEST_SUITE_P(HTTPSocket, RefusedAddress, ::testing::ValuesIn(kRefusedCases),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(HTTPSocket, PostSendsItsBodyExactlyAndRefusesWhatCannotGo)
{
    ScriptedServer server;
    ASSERT_TRUE(server.listenLocal());
    server.setDefaultReply(Reply::ok("done"));
    HTTPSocket socket;
    Events events(socket);
    const QByteArray form = "a=1&b=%26+c\r\n";
    socket.Post(server.url(QStringLiteral("/form?x=1")), form, QStringLiteral("application/x-www-form-urlencoded"));
    ASSERT_TRUE(events.waitForEnd());
    ASSERT_EQ(server.requestCount(), 1);
    EXPECT_EQ(server.requests().at(0),
              withPort("POST /form?x=1 HTTP/1.0\r\nHost: 127.0.0.1:PORT\r\nAccept: */*\r\nAccept-Language: en\r\n"
                       "Content-Type: application/x-www-form-urlencoded\r\nContent-Length: 13\r\n\r\n",
                       server.serverPort()));
    EXPECT_EQ(server.bodies().at(0), form);
    EXPECT_EQ(events.page, "done");

    const std::tuple<const char *, QByteArray, QString, QString> refused[] = {
        {"TypeWithLineBreak", "a=1", "text/plain\r\nX-Evil: 1", "Error 110"},
        {"NoType", "a=1", "", "Error 110"},
        {"BodyOverTheCap", QByteArray(HTTPSocket::kPostBodyLimit + 1, 'a'), "text/plain", "Error 108"},
    };
    for (const auto &[name, body, type, outcome] : refused) {
        HTTPSocket refusing;
        Events again(refusing);
        refusing.Post(server.url(QStringLiteral("/form")), body, type);
        ASSERT_TRUE(again.waitForEnd()) << name;
        EXPECT_EQ(again.log, QStringList{outcome}) << name;
    }
    Fixtures::settle(50);
    EXPECT_EQ(server.connectionCount(), 1);
}

TEST(HTTPSocket, MessagesNeverShowAPassword)
{
    const quint16 port = Fixtures::freeLocalPort();
    HTTPSocket socket;
    Events events(socket);
    socket.Get(QStringLiteral("http://user:hunter2@127.0.0.1:%1/pic.jpg").arg(port));
    ASSERT_TRUE(events.waitForEnd());
    EXPECT_FALSE(socket.errorString().contains(QStringLiteral("hunter2"))) << socket.errorString().toStdString();
    EXPECT_TRUE(socket.errorString().contains(QStringLiteral("127.0.0.1")));
    events.ended = false;
    socket.Get(QStringLiteral("ftp://user:hunter2@127.0.0.1/pic.jpg"));
    ASSERT_TRUE(events.waitForEnd());
    EXPECT_FALSE(socket.errorString().contains(QStringLiteral("hunter2"))) << socket.errorString().toStdString();
}

// ---------------------------------------------------------------------------
// Reading the answer.

struct AnswerCase {
    const char *name;
    std::function<Reply()> reply;
    QStringList expectedEvents;
    QByteArray expectedPage;
    qint64 maxBody = HTTPSocket::kPictureBodyLimit;
};

void PrintTo(const AnswerCase &row, std::ostream *out) { *out << row.name; }

class Answer : public ::testing::TestWithParam<AnswerCase> {};

TEST_P(Answer, EndsAsExpected)
{
    const AnswerCase &c = GetParam();
    ScriptedServer server;
    ASSERT_TRUE(server.listenLocal());
    server.enqueue(c.reply());
    HTTPSocket socket;
    socket.setMaxBodySize(c.maxBody);
    Events events(socket);
    socket.Get(server.url(QStringLiteral("/pic.jpg")));
    ASSERT_TRUE(events.waitForEnd(10000)) << events.log.join(u'|').toStdString();
    EXPECT_EQ(events.log, c.expectedEvents);
    EXPECT_EQ(events.page, c.expectedPage);
    EXPECT_FALSE(socket.isBusy());
    // The socket lets go of the connection at the end, whatever the end.
    EXPECT_TRUE(Fixtures::waitUntil([&] { return server.allClosed(); }));
}

QStringList ok200 {"Connected", "Headers 200", "Page 200"};

const AnswerCase kAnswerCases[] = {
    {"ContentLength", [] { return Reply::ok("abcdef"); }, ok200, "abcdef"},
    {"BytesAfterContentLengthIgnored",
     [] { return Reply::raw("HTTP/1.0 200 OK\r\nContent-Length: 3\r\n\r\nabcdef"); }, ok200, "abc"},
    {"BodyEndsAtClose", [] { return Reply::raw("HTTP/1.0 200 OK\r\nContent-Type: image/jpeg\r\n\r\nabcdef"); },
     ok200, "abcdef"},
    {"EmptyBodyAtClose", [] { return Reply::raw("HTTP/1.0 200 OK\r\n\r\n"); }, ok200, ""},
    {"LfLineEnds", [] { return Reply::raw("HTTP/1.0 200 OK\nContent-Length: 2\n\nab"); }, ok200, "ab"},
    {"Http11Status", [] { return Reply::raw("HTTP/1.1 200\r\nContent-Length: 2\r\n\r\nab"); }, ok200, "ab"},
    {"InterimContinue",
     [] { return Reply::raw("HTTP/1.1 100 Continue\r\n\r\nHTTP/1.0 200 OK\r\nContent-Length: 2\r\n\r\nab"); },
     ok200, "ab"},
    {"ErrorStatusStillDownloads", [] { return Reply::ok("gone", {}, 404); },
     {"Connected", "Headers 404", "Page 404"}, "gone"},
    {"NoBodyFor304WithoutClose",
     [] {
         Reply r = Reply::raw("HTTP/1.0 304 Not Modified\r\nContent-Length: 10\r\n\r\n");
         r.closeAfter = false;
         return r;
     },
     {"Connected", "Headers 304", "Page 304"}, ""},
    {"HeadersInOneByteWrites",
     [] {
         Reply r;
         for (char c : QByteArray("HTTP/1.0 200 OK\r\nLast-Modified: Tue, 01 Dec 2026 10:00:00 GMT\r\n"
                                  "Content-Length: 4\r\n\r\nwxyz"))
             r.chunks << QByteArray(1, c);
         r.gapMs = 1;
         return r;
     },
     ok200, "wxyz"},
    {"ContentLengthLongerThanBody",
     [] { return Reply::raw("HTTP/1.0 200 OK\r\nContent-Length: 1000\r\n\r\nonly a part"); },
     {"Connected", "Headers 200", "Error 102"}, ""},
    {"ClosedDuringHeaders", [] { return Reply::raw("HTTP/1.0 200 OK\r\nContent-Le"); },
     {"Connected", "Error 102"}, ""},
    {"ClosedWithoutAnswer", [] { return Reply::raw(""); }, {"Connected", "Error 102"}, ""},
    {"GarbageStatusLine", [] { return Reply::raw("SSH-2.0-OpenSSH_9.2\r\n\r\n"); }, {"Connected", "Error 101"}, ""},
    {"GarbageThatNeverEnds",
     [] {
         Reply r;
         r.endlessChunk = QByteArray(4096, 'z');
         return r;
     },
     {"Connected", "Error 101"}, ""},
    {"BadStatusCode", [] { return Reply::raw("HTTP/1.0 2x0 OK\r\n\r\nabc"); }, {"Connected", "Error 101"}, ""},
    {"ChunkedAnswer",
     [] { return Reply::raw("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n2\r\nab\r\n0\r\n\r\n"); },
     {"Connected", "Error 101"}, ""},
    {"HeadersOverTheCap",
     [] {
         Reply r = Reply::raw("HTTP/1.0 200 OK\r\n");
         r.endlessChunk = "X-Filler: " + QByteArray(1000, 'f') + "\r\n";
         return r;
     },
     {"Connected", "Error 108"}, ""},
    {"EndlessBodyHitsTheCap",
     [] {
         Reply r = Reply::raw("HTTP/1.0 200 OK\r\n\r\n");
         r.endlessChunk = QByteArray(64 * 1024, 'b');
         return r;
     },
     {"Connected", "Headers 200", "Error 108"}, "", HTTPSocket::kListBodyLimit},
    {"AnnouncedLengthOverTheCap",
     [] {
         Reply r = Reply::raw("HTTP/1.0 200 OK\r\nContent-Length: 1048577\r\n\r\n");
         r.closeAfter = false;
         return r;
     },
     {"Connected", "Headers 200", "Error 108"}, "", HTTPSocket::kListBodyLimit},
    {"ExactlyAtTheCap", [] { return Reply::ok(QByteArray(1024, 'c')); }, ok200, QByteArray(1024, 'c'), 1024},
};
INSTANTIATE_TEST_SUITE_P(HTTPSocket, Answer, ::testing::ValuesIn(kAnswerCases),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(HTTPSocket, FoldedAndRepeatedHeadersAreRead)
{
    ScriptedServer server;
    ASSERT_TRUE(server.listenLocal());
    server.enqueue(Reply::raw("HTTP/1.0 200 OK\r\nX-Long: first\r\n  second\r\nlast-modified:  Tue, 01 Dec 2026 "
                              "10:00:00 GMT \r\nNo colon line\r\nX-Long: other\r\n\r\n"));
    HTTPSocket socket;
    Events events(socket);
    socket.Get(server.url());
    ASSERT_TRUE(events.waitForEnd());
    EXPECT_EQ(events.lastHeaders.Value(QStringLiteral("x-long")), QStringLiteral("first second"));
    EXPECT_EQ(events.lastHeaders.Value(QStringLiteral("Last-Modified")),
              QStringLiteral("Tue, 01 Dec 2026 10:00:00 GMT"));
    EXPECT_EQ(events.lastHeaders.Count(), 3);
    EXPECT_TRUE(events.lastHeaders.Value(QStringLiteral("Content-Length")).isEmpty());
}

TEST(HTTPSocket, ProgressCountsTheBodyAgainstTheAnnouncedLength)
{
    ScriptedServer server;
    ASSERT_TRUE(server.listenLocal());
    Reply reply = Reply::ok(QByteArray(300000, 'p'));
    server.enqueue(reply);
    server.enqueue(Reply::raw("HTTP/1.0 200 OK\r\n\r\n12345"));
    HTTPSocket socket;
    Events events(socket);
    socket.Get(server.url());
    ASSERT_TRUE(events.waitForEnd());
    EXPECT_EQ(events.lastProgress, std::make_pair(qint64(300000), qint64(300000)));
    events.ended = false;
    socket.Get(server.url());
    ASSERT_TRUE(events.waitForEnd());
    EXPECT_EQ(events.lastProgress, std::make_pair(qint64(5), qint64(0)));
}

TEST(HTTPSocket, RefusedConnectionIsLostConnection)
{
    const quint16 port = Fixtures::freeLocalPort();
    HTTPSocket socket;
    Events events(socket);
    socket.Get(QStringLiteral("http://127.0.0.1:%1/pic.jpg").arg(port));
    ASSERT_TRUE(events.waitForEnd());
    EXPECT_EQ(events.log, QStringList {QStringLiteral("Error 102")});
}

// An address tried again and again (a window's refresh) writes its failure once, until
// what happens there changes: another failure, or an answer in between.
TEST(HTTPSocket, AFailureIsWrittenOnceForAnAddressUntilItChanges)
{
    const quint16 port = Fixtures::freeLocalPort();
    const QString address = QStringLiteral("http://127.0.0.1:%1/pic.jpg").arg(port);
    const QString failed = QStringLiteral("HTTP request failed");
    Fixtures::CapturedMessages messages;
    HTTPSocket socket;
    Events events(socket);
    const auto fetch = [&] {
        events.log.clear();
        events.ended = false;
        socket.Get(address);
        return events.waitForEnd();
    };
    for (int i = 0; i < 5; ++i)
        ASSERT_TRUE(fetch());
    EXPECT_EQ(messages.holding(failed).size(), 1) << messages.lines().join(u'\n').toStdString();

    // The server is there now, and gone again.
    Fixtures::ScriptedServer server;
    ASSERT_TRUE(server.listenLocal(port));
    server.enqueue(Reply::ok("answer"));
    ASSERT_TRUE(fetch());
    EXPECT_EQ(events.last(), u"Page 200");
    server.close();
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(fetch());
    EXPECT_EQ(messages.holding(failed).size(), 2) << messages.lines().join(u'\n').toStdString();
}

// ---------------------------------------------------------------------------
// Downloads into a file.

struct FileCase {
    const char *name;
    QByteArray before;     // "<none>": no file before
    std::function<Reply()> reply;
    QString expectedEnd;
    QByteArray after;      // "<missing>": no file after
};

void PrintTo(const FileCase &row, std::ostream *out) { *out << row.name; }

class FileDownload : public ::testing::TestWithParam<FileCase> {};

TEST_P(FileDownload, ReplacesTheFileOnlyWhenComplete)
{
    const FileCase &c = GetParam();
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("pic"));
    ASSERT_TRUE(placeFile(path, c.before));
    ScriptedServer server;
    ASSERT_TRUE(server.listenLocal());
    server.enqueue(c.reply());
    HTTPSocket socket;
    Events events(socket);
    socket.Get(server.url(), path);
    ASSERT_TRUE(events.waitForEnd());
    EXPECT_EQ(events.last(), c.expectedEnd);
    EXPECT_EQ(fileContents(path), c.after);
    // Nothing is left behind beside it.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(), c.after == "<missing>" ? 0 : 1);
}

Reply cutShort()
{
    return Reply::raw("HTTP/1.0 200 OK\r\nContent-Length: 100\r\n\r\nJFIF part");
}

// A body that trickles in, far more pieces than the file thread is handed at once.
QByteArray trickledBody()
{
    QByteArray body;
    for (int i = 0; i < 150; ++i)
        body += "piece" + QByteArray::number(i) + ';';
    return body;
}

Reply trickled()
{
    const QByteArray body = trickledBody();
    Reply reply;
    reply.chunks = {"HTTP/1.0 200 OK\r\nContent-Length: " + QByteArray::number(body.size()) + "\r\n\r\n"};
    for (qsizetype at = 0; at < body.size(); at += 7)
        reply.chunks << body.mid(at, 7);
    reply.gapMs = 1;
    return reply;
}

const FileCase kFileCases[] = {
    {"NewFile", "<none>", [] { return Reply::ok("picture"); }, "Download 200", "picture"},
    {"PlaceholderFilled", "", [] { return Reply::ok("picture"); }, "Download 200", "picture"},
    {"OldFileReplaced", "old picture", [] { return Reply::ok("new"); }, "Download 200", "new"},
    {"CutShortLeavesNoFile", "<none>", cutShort, "Error 102", "<missing>"},
    {"CutShortRemovesPlaceholder", "", cutShort, "Error 102", "<missing>"},
    {"CutShortKeepsOldPicture", "old picture", cutShort, "Error 102", "old picture"},
    {"ErrorPageIsDownloaded", "", [] { return Reply::ok("<html>no</html>", {}, 500); }, "Download 500",
     "<html>no</html>"},
    {"TrickledBodyIsWholeAndInOrder", "", trickled, "Download 200", trickledBody()},
    {"TrickledBodyReplacesOldFile", "old picture", trickled, "Download 200", trickledBody()},
};
INSTANTIATE_TEST_SUITE_P(HTTPSocket, FileDownload, ::testing::ValuesIn(kFileCases),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(HTTPSocket, AbandonedDownloadRemovesItsPlaceholder)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("pic"));
    QFile(path).open(QIODevice::WriteOnly);
    ScriptedServer server;
    ASSERT_TRUE(server.listenLocal());
    Reply slow = Reply::raw("HTTP/1.0 200 OK\r\nContent-Length: 100\r\n\r\nfirst part");
    slow.closeAfter = false;
    server.enqueue(slow);
    HTTPSocket socket;
    Events events(socket);
    socket.Get(server.url(), path);
    ASSERT_TRUE(Fixtures::waitUntil([&] { return events.lastProgress.first == 10; }));
    socket.Disconnect();
    EXPECT_FALSE(QFile::exists(path));
    EXPECT_TRUE(Fixtures::waitUntil([&] { return server.allClosed(); }));
    Fixtures::settle(50);
    EXPECT_EQ(events.log, QStringList({"Connected", "Headers 200"}));
}

// The body is written into its file off the socket's thread: the download completes
// only once the file holds all of it and is closed, and one stopped while its file is
// still being written ends as any stopped download does.
TEST(HTTPSocket, ALargeBodyIsWholeInItsFileWhenTheDownloadCompletes)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("pic"));
    QByteArray body;
    for (int i = 0; body.size() < 3 * 1024 * 1024; ++i)
        body += QByteArray::number(i) + ' ';
    QList<QByteArray> pieces;
    for (qsizetype at = 0; at < body.size(); at += 100000)
        pieces << body.mid(at, 100000);
    ScriptedServer server;
    ASSERT_TRUE(server.listenLocal());
    Reply reply;
    reply.chunks = {"HTTP/1.0 200 OK\r\nContent-Length: " + QByteArray::number(body.size()) + "\r\n\r\n"};
    reply.chunks += pieces;
    for (const QByteArray &before : {QByteArray("<none>"), QByteArray("old picture")}) {
        SCOPED_TRACE(before.toStdString());
        ASSERT_TRUE(placeFile(path, before));
        server.enqueue(reply);
        HTTPSocket socket;
        Events events(socket);
        QByteArray atCompletion;
        QObject::connect(&socket, &HTTPSocket::DownloadComplete, [&] { atCompletion = fileContents(path); });
        socket.Get(server.url(), path);
        ASSERT_TRUE(events.waitForEnd());
        EXPECT_EQ(events.last(), QStringLiteral("Download 200"));
        EXPECT_TRUE(atCompletion == body) << atCompletion.size() << " of " << body.size() << " bytes";
        EXPECT_FALSE(socket.isBusy());
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"pic"});
    }
}

// A picture the socket can keep whole, whether or not its start comes in one piece
// with the headers and the rest later, is written and closed at once on the socket's thread: it does not
// wait for the file thread, which may be busy with another download's large body.
TEST(HTTPSocket, APictureKeptWholeDoesNotWaitForTheFileThread)
{
    const QByteArray body = trickledBody();
    const QByteArray head = "HTTP/1.0 200 OK\r\nContent-Length: " + QByteArray::number(body.size()) + "\r\n\r\n";
    Reply withHeaders = Reply::raw(head + body.left(100));
    withHeaders.chunks << body.mid(100);
    withHeaders.gapMs = 20;
    Reply afterHeaders = Reply::raw(head);
    afterHeaders.chunks << body;
    afterHeaders.gapMs = 20;
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("pic"));
    for (const auto &[name, reply] : {std::pair{"start with the headers", withHeaders},
                                      std::pair{"body after the headers", afterHeaders}}) {
        SCOPED_TRACE(name);
        QSemaphore held;
        QSemaphore release;
        (void)QtConcurrent::run(HTTPSocket::fileThread(), [&] {
            held.release();
            release.acquire();
        });
        held.acquire();
        ScriptedServer server;
        ASSERT_TRUE(server.listenLocal());
        server.enqueue(reply);
        HTTPSocket socket;
        Events events(socket);
        socket.Get(server.url(), path);
        const bool ended = events.waitForEnd();
        release.release();
        HTTPSocket::fileThread()->waitForDone();
        ASSERT_TRUE(ended);
        EXPECT_EQ(events.last(), QStringLiteral("Download 200"));
        EXPECT_EQ(fileContents(path), body);
    }
}

// Many downloads at once each read smaller slices at a pass of the event loop, straight
// into their body: every page and every file is the body, byte for byte, and the pieces
// ReceiveProgress shows, copied as they come, make it up.
TEST(HTTPSocket, ManyDownloadsAtOnceEachGetTheirWholeBody)
{
    QByteArray body;
    for (int i = 0; body.size() < 300000; ++i)
        body += QByteArray::number(i * 7919) + ',';
    ScriptedServer server;
    ASSERT_TRUE(server.listenLocal());
    server.setDefaultReply(Reply::ok(body));
    QTemporaryDir dir;
    constexpr int kPages = 20;
    constexpr int kFiles = 10;
    struct Download {
        std::unique_ptr<HTTPSocket> socket;
        std::unique_ptr<Events> events;
        QByteArray shown;
        QString file;
    };
    std::vector<Download> downloads(kPages + kFiles);
    for (int i = 0; i < int(downloads.size()); ++i) {
        Download &d = downloads[size_t(i)];
        d.socket = std::make_unique<HTTPSocket>();
        d.events = std::make_unique<Events>(*d.socket);
        QObject::connect(d.socket.get(), &HTTPSocket::ReceiveProgress,
                         [&d](qint64, qint64, const QByteArray &newData) { d.shown.append(newData.constData(), newData.size()); });
        if (i < kPages) {
            d.socket->Get(server.url());
        } else {
            d.file = dir.filePath(QStringLiteral("pic%1").arg(i));
            d.socket->Get(server.url(), d.file);
        }
    }
    for (Download &d : downloads) {
        ASSERT_TRUE(d.events->waitForEnd(20000));
        if (d.file.isEmpty()) {
            EXPECT_EQ(d.events->last(), QStringLiteral("Page 200"));
            EXPECT_TRUE(d.events->page == body) << d.events->page.size() << " of " << body.size() << " bytes";
        } else {
            EXPECT_EQ(d.events->last(), QStringLiteral("Download 200"));
            EXPECT_TRUE(fileContents(d.file) == body) << d.file.toStdString();
        }
        EXPECT_TRUE(d.shown == body) << d.shown.size() << " of " << body.size() << " bytes shown";
    }
}

TEST(HTTPSocket, StoppedWhileItsFileIsWrittenEndsWithoutASignal)
{
    struct Case {
        const char *name;
        QByteArray before; // "<none>": no file before
        QByteArray after;  // "<missing>": no file after
        bool deleted;      // the socket is deleted rather than disconnected
    };
    for (const Case &c : {Case{"NewFile", "<none>", "<missing>", false}, Case{"EmptyTarget", "", "<missing>", false},
                          Case{"OldFile", "old picture", "old picture", false},
                          Case{"SocketDeleted", "", "<missing>", true}}) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("pic"));
        ASSERT_TRUE(placeFile(path, c.before));
        ScriptedServer server;
        ASSERT_TRUE(server.listenLocal());
        server.enqueue(Reply::ok(QByteArray(200000, 'x')));
        QPointer<HTTPSocket> socket = new HTTPSocket;
        Events events(*socket);
        bool busyWhenStopped = false;
        bool stopped = false;
        // Queued from the last piece: it runs after the body is all in and its file is
        // being finished, before the download can complete.
        QObject::connect(socket, &HTTPSocket::ReceiveProgress, [&](qint64 received, qint64 total, const QByteArray &) {
            if (received == total)
                QMetaObject::invokeMethod(
                    socket,
                    [&] {
                        busyWhenStopped = socket->isBusy();
                        if (c.deleted)
                            delete socket;
                        else
                            socket->Disconnect();
                        stopped = true;
                    },
                    Qt::QueuedConnection);
        });
        socket->Get(server.url(), path);
        ASSERT_TRUE(Fixtures::waitUntil([&] { return stopped; }));
        EXPECT_TRUE(busyWhenStopped);
        EXPECT_EQ(fileContents(path), c.after);
        Fixtures::settle(100);
        EXPECT_EQ(events.log, QStringList({"Connected", "Headers 200"}));
        EXPECT_EQ(fileContents(path), c.after);
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(), c.after == "<missing>" ? 0 : 1);
        delete socket;
    }
}

TEST(HTTPSocket, DeletedFromItsDownloadCompleteHandler)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("pic"));
    ScriptedServer server;
    ASSERT_TRUE(server.listenLocal());
    server.enqueue(Reply::ok("picture"));
    QPointer<HTTPSocket> socket = new HTTPSocket;
    QObject::connect(socket, &HTTPSocket::DownloadComplete, [&] { delete socket; });
    socket->Get(server.url(), path);
    EXPECT_TRUE(Fixtures::waitUntil([&] { return socket.isNull(); }));
    Fixtures::settle(50);
    EXPECT_EQ(fileContents(path), QByteArray("picture"));
}

// ---------------------------------------------------------------------------
// Credentials.

TEST(HTTPSocket, CredentialsAreSentOnceOnTheRepeat)
{
    ScriptedServer server;
    ASSERT_TRUE(server.listenLocal());
    server.enqueue(Reply::raw("HTTP/1.0 401 Unauthorized\r\nWWW-Authenticate: Basic realm=\"cam\"\r\n\r\ndenied"));
    server.enqueue(Reply::ok("picture"));
    HTTPSocket socket;
    Events events(socket);
    int asked = 0;
    QObject::connect(&socket, &HTTPSocket::AuthenticationRequired,
                     [&](const InternetHeaders &headers, Runtime::HTTPCredentials *credentials) {
                         ++asked;
                         EXPECT_EQ(headers.Value(QStringLiteral("WWW-Authenticate")), QStringLiteral("Basic realm=\"cam\""));
                         credentials->name = QStringLiteral("user");
                         credentials->password = QStringLiteral("pa:ss");
                         credentials->accepted = true;
                     });
    socket.Get(server.url(QStringLiteral("/private.jpg")));
    ASSERT_TRUE(events.waitForEnd());
    EXPECT_EQ(asked, 1);
    // The refused answer is not reported; the holder hears of the repeat only.
    EXPECT_EQ(events.log, QStringList({"Connected", "Connected", "Headers 200", "Page 200"}));
    ASSERT_EQ(server.requestCount(), 2);
    EXPECT_FALSE(server.requests().at(0).contains("Authorization"));
    EXPECT_TRUE(server.requests().at(1).endsWith("Authorization: Basic dXNlcjpwYTpzcw==\r\n\r\n"));

    // The next request starts without credentials.
    events.ended = false;
    server.enqueue(Reply::ok("again"));
    socket.Get(server.url(QStringLiteral("/private.jpg")));
    ASSERT_TRUE(events.waitForEnd());
    EXPECT_FALSE(server.requests().at(2).contains("Authorization"));
}

// A login written into the address answers that host's 401 for every holder, unless
// the holder has a login of its own or withdraws it.
TEST(HTTPSocket, LoginInTheAddressAnswersTheRefusal)
{
    struct Row
    {
        const char *name;
        const char *url; // PORT is the server's port
        std::function<void(Runtime::HTTPCredentials *)> holder; // none: no handler at all
        QByteArray sent; // the login of the second request; empty: no second request
    };
    const Row rows[] = {
        {"NoHandler", "http://alice:s3cret@127.0.0.1:PORT/cam.jpg", nullptr, "alice:s3cret"},
        {"HolderWithoutALogin", "http://alice:s3cret@127.0.0.1:PORT/cam.jpg", [](Runtime::HTTPCredentials *) {},
         "alice:s3cret"},
        {"EncodedLogin", "http://al%40ice:s3%3Acret@127.0.0.1:PORT/cam.jpg", nullptr, "al@ice:s3:cret"},
        {"UnencodedAtInPassword", "http://bob:p@ss@127.0.0.1:PORT/cam.jpg", nullptr, "bob:p@ss"},
        {"UnencodedAtsInNameAndPassword", "http://b@b:p@s@s@127.0.0.1:PORT/cam.jpg", nullptr, "b@b:p@s@s"},
        {"UnencodedAtBesideALonePercent", "http://bob:p@ss%@127.0.0.1:PORT/cam.jpg", nullptr, "bob:p@ss%"},
        {"UnencodedAtBesideEscapes", "http://b%41b@x%:p%41@ss@127.0.0.1:PORT/cam.jpg", nullptr, "b%41b@x%:pA@ss"},
        {"NameAlone", "http://alice@127.0.0.1:PORT/cam.jpg", nullptr, "alice:"},
        {"HolderWithItsOwnLogin", "http://alice:s3cret@127.0.0.1:PORT/cam.jpg",
         [](Runtime::HTTPCredentials *credentials) {
             credentials->name = QStringLiteral("bob");
             credentials->password = QStringLiteral("pw");
         },
         "bob:pw"},
        {"HolderWithdrawsIt", "http://alice:s3cret@127.0.0.1:PORT/cam.jpg",
         [](Runtime::HTTPCredentials *credentials) { credentials->accepted = false; }, ""},
        {"NoLoginInTheAddress", "http://127.0.0.1:PORT/cam.jpg", nullptr, ""},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        ScriptedServer server;
        ASSERT_TRUE(server.listenLocal());
        server.setResponder([](const QByteArray &request) {
            return request.contains("\r\nAuthorization: ") ? Reply::ok("picture")
                                                            : Reply::ok("denied", "WWW-Authenticate: Basic\r\n", 401);
        });
        HTTPSocket socket;
        Events events(socket);
        if (row.holder) {
            QObject::connect(&socket, &HTTPSocket::AuthenticationRequired,
                             [&row](const InternetHeaders &, Runtime::HTTPCredentials *credentials) {
                                 row.holder(credentials);
                             });
        }
        socket.Get(QString::fromUtf8(withPort(row.url, server.serverPort())));
        ASSERT_TRUE(events.waitForEnd());
        Fixtures::settle(20);
        if (row.sent.isEmpty()) {
            EXPECT_EQ(server.requestCount(), 1);
            EXPECT_EQ(events.last(), QStringLiteral("Page 401"));
            continue;
        }
        ASSERT_EQ(server.requestCount(), 2);
        EXPECT_EQ(events.last(), QStringLiteral("Page 200"));
        EXPECT_FALSE(server.requests().at(0).contains("Authorization"));
        EXPECT_TRUE(server.requests().at(1).startsWith("GET /cam.jpg HTTP/1.0\r\nHost: 127.0.0.1:"))
            << server.requests().at(1).constData();
        EXPECT_TRUE(server.requests().at(1).endsWith(QByteArray("\r\nAuthorization: Basic " + row.sent.toBase64() + "\r\n\r\n")))
            << server.requests().at(1).constData();
    }
}

TEST(HTTPSocket, RefusedCredentialsEndAfterTwoRequests)
{
    ScriptedServer server;
    ASSERT_TRUE(server.listenLocal());
    server.setDefaultReply(Reply::ok("denied", "WWW-Authenticate: Basic realm=\"cam\"\r\n", 401));
    HTTPSocket socket;
    Events events(socket);
    int asked = 0;
    QObject::connect(&socket, &HTTPSocket::AuthenticationRequired,
                     [&](const InternetHeaders &, Runtime::HTTPCredentials *credentials) {
                         ++asked;
                         credentials->name = QStringLiteral("user");
                         credentials->accepted = true;
                     });
    socket.Get(server.url());
    ASSERT_TRUE(events.waitForEnd());
    Fixtures::settle(100);
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(server.requestCount(), 2);
    EXPECT_EQ(events.log.last(), QStringLiteral("Page 401"));
    // The refusal's connection was closed before anyone was asked: no body.
    EXPECT_TRUE(events.page.isEmpty());
}

TEST(HTTPSocket, DeclinedCredentialsCompleteTheRefusal)
{
    ScriptedServer server;
    ASSERT_TRUE(server.listenLocal());
    server.setDefaultReply(Reply::ok("denied", {}, 401));
    HTTPSocket socket;
    Events events(socket);
    socket.Get(server.url());
    ASSERT_TRUE(events.waitForEnd());
    EXPECT_EQ(events.log, QStringList({"Connected", "Headers 401", "Page 401"}));
    EXPECT_EQ(server.requestCount(), 1);
}

// A holder answers AuthenticationRequired with a modal prompt, which runs an event
// loop of its own. Meanwhile the server closes, or sends more and closes: none of it
// may reach the holder, and the answer goes on a new connection.
TEST(HTTPSocket, AskingForCredentialsRunsOutsideTheSocketsSignal)
{
    struct Row
    {
        const char *name;
        Reply refusal;
        bool accept;
        QStringList log;
    };
    Reply chatty = Reply::raw("HTTP/1.0 401 Unauthorized\r\nWWW-Authenticate: Basic realm=\"cam\"\r\n\r\n");
    chatty.chunks << "more refusal text" << "and more";
    chatty.gapMs = 30;
    const Row rows[] = {
        {"ClosesThenOk", Reply::raw("HTTP/1.0 401 Unauthorized\r\n\r\n"), true,
         {"Connected", "Connected", "Headers 200", "Page 200"}},
        {"SendsMoreThenOk", chatty, true, {"Connected", "Connected", "Headers 200", "Page 200"}},
        {"ClosesThenCancel", Reply::raw("HTTP/1.0 401 Unauthorized\r\n\r\n"), false,
         {"Connected", "Headers 401", "Page 401"}},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        ScriptedServer server;
        ASSERT_TRUE(server.listenLocal());
        server.enqueue(row.refusal);
        server.enqueue(Reply::ok("picture"));
        HTTPSocket socket;
        Events events(socket);
        bool connectionOpenWhileAsked = false;
        QObject::connect(&socket, &HTTPSocket::AuthenticationRequired,
                         [&](const InternetHeaders &, Runtime::HTTPCredentials *credentials) {
                             // The refusal's connection is finished with before anyone is asked.
                             for (const QTcpSocket *connection : socket.findChildren<QTcpSocket *>())
                                 connectionOpenWhileAsked = connectionOpenWhileAsked
                                     || connection->state() != QAbstractSocket::UnconnectedState;
                             QEventLoop modal;
                             QTimer::singleShot(300, &modal, &QEventLoop::quit);
                             modal.exec();
                             EXPECT_TRUE(server.allClosed());
                             credentials->name = QStringLiteral("ann");
                             credentials->password = QStringLiteral("secret");
                             credentials->accepted = row.accept;
                         });
        socket.Get(server.url(QStringLiteral("/cam.jpg")));
        ASSERT_TRUE(events.waitForEnd());
        Fixtures::settle(50);
        EXPECT_FALSE(connectionOpenWhileAsked);
        EXPECT_EQ(events.log, row.log);
        EXPECT_EQ(server.requestCount(), row.accept ? 2 : 1);
        if (row.accept) {
            EXPECT_TRUE(server.requests().at(1).contains("Authorization: Basic YW5uOnNlY3JldA==\r\n"));
        }
    }
}

TEST(HTTPSocket, DisconnectWhileAskingForCredentialsEndsQuietly)
{
    ScriptedServer server;
    ASSERT_TRUE(server.listenLocal());
    server.setDefaultReply(Reply::raw("HTTP/1.0 401 Unauthorized\r\n\r\n"));
    auto socket = std::make_unique<HTTPSocket>();
    Events events(*socket);
    QObject::connect(socket.get(), &HTTPSocket::AuthenticationRequired,
                     [&](const InternetHeaders &, Runtime::HTTPCredentials *credentials) {
                         socket.reset(); // the window that held it went while the prompt was up
                         credentials->accepted = true;
                     });
    const QString path = QDir(QDir::tempPath()).filePath(QStringLiteral("asked-%1").arg(QCoreApplication::applicationPid()));
    socket->Get(server.url(), path);
    EXPECT_TRUE(Fixtures::waitUntil([&] { return !socket; }));
    Fixtures::settle(100);
    EXPECT_EQ(events.log, QStringList({"Connected"}));
    EXPECT_EQ(server.requestCount(), 1);
    EXPECT_FALSE(QFile::exists(path));
}

// ---------------------------------------------------------------------------
// Handlers that change the socket under its feet.

TEST(HTTPSocket, DisconnectFromAHandlerEndsTheRequestQuietly)
{
    ScriptedServer server;
    ASSERT_TRUE(server.listenLocal());
    server.enqueue(Reply::ok("body"));
    HTTPSocket socket;
    Events events(socket);
    QObject::connect(&socket, &HTTPSocket::HeadersReceived, [&] { socket.Disconnect(); });
    socket.Get(server.url());
    EXPECT_TRUE(Fixtures::waitUntil([&] { return server.allClosed() && server.connectionCount() == 1; }));
    Fixtures::settle(50);
    EXPECT_EQ(events.log, QStringList({"Connected", "Headers 200"}));
}

TEST(HTTPSocket, NextRequestFromTheCompletionHandler)
{
    ScriptedServer server;
    ASSERT_TRUE(server.listenLocal());
    server.enqueue(Reply::ok("one"));
    server.enqueue(Reply::ok("two"));
    HTTPSocket socket;
    QStringList pages;
    QObject::connect(&socket, &HTTPSocket::PageReceived,
                     [&](const QString &, int, const InternetHeaders &, const QByteArray &content) {
                         pages << QString::fromLatin1(content);
                         if (pages.size() == 1)
                             socket.Get(server.url(QStringLiteral("/2")));
                     });
    socket.Get(server.url(QStringLiteral("/1")));
    ASSERT_TRUE(Fixtures::waitUntil([&] { return pages.size() == 2; }));
    EXPECT_EQ(pages, QStringList({"one", "two"}));
}

TEST(HTTPSocket, DeletedFromAHandler)
{
    ScriptedServer server;
    ASSERT_TRUE(server.listenLocal());
    server.enqueue(Reply::ok("body"));
    auto *socket = new HTTPSocket;
    bool progressed = false;
    QObject::connect(socket, &HTTPSocket::HeadersReceived, [&] { socket->deleteLater(); });
    QObject::connect(socket, &HTTPSocket::ReceiveProgress, [&] { progressed = true; });
    QPointer<HTTPSocket> guard(socket);
    socket->Get(server.url());
    EXPECT_TRUE(Fixtures::waitUntil([&] { return guard.isNull(); }));
    EXPECT_TRUE(Fixtures::waitUntil([&] { return server.allClosed(); }));
}

// ---------------------------------------------------------------------------
// The waiting forms used off the GUI thread.

// The clock a wait is measured on: it stands where the test puts it. While the server
// holds an answer, only a timer of the wait asks it (data would ask too, but none
// comes), so the answer goes at its second question: the wait has had to sit out a
// period of the machine's time that is none of the clock's.
struct HeldAnswerClock
{
    explicit HeldAnswerClock(ScriptedServer &held) : server(held) {}
    HTTPSocket::WaitClock clock()
    {
        return [this] {
            if (server.heldCount() > 0 && ++wokenWhileHeld == 2)
                server.release();
            return now;
        };
    }
    ScriptedServer &server;
    qint64 now = 0;
    int wokenWhileHeld = 0;
};

TEST(HTTPSocket, WaitingGetTimesOutOnSilence)
{
    ScriptedServer server;
    ASSERT_TRUE(server.listenLocal());
    // The waits are measured on the test's clock: it stands still while the server
    // answers, however slowly, and moves a minute on as the server takes the request it
    // never answers.
    HeldAnswerClock time(server);
    int served = 0;
    server.setResponder([&](const QByteArray &) {
        if (served++ == 0) {
            time.now += 60 * 1000;
            return Reply::hanging();
        }
        Reply reply = Reply::ok(served == 2 ? "picture" : "", "Last-Modified: Tue, 01 Dec 2026 10:00:00 GMT\r\n");
        // The picture waits until the silence timer has woken the wait twice.
        if (served == 2)
            reply.heldFrom = 0;
        return reply;
    });
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("pic"));
    HTTPSocket socket;
    socket.setWaitClock(time.clock());
    EXPECT_FALSE(socket.Get(server.url(), path, std::chrono::milliseconds(150)));
    EXPECT_EQ(socket.lastErrorCode(), HTTPSocket::TimedOut);
    EXPECT_FALSE(QFile::exists(path));

    EXPECT_TRUE(socket.Get(server.url(), path, std::chrono::milliseconds(150))) << socket.errorString().toStdString();
    EXPECT_EQ(time.wokenWhileHeld, 2);
    EXPECT_EQ(fileContents(path), "picture");

    const auto headers = socket.GetHeaders(server.url(), std::chrono::milliseconds(150));
    ASSERT_TRUE(headers.has_value());
    EXPECT_EQ(headers->Value(QStringLiteral("last-modified")), QStringLiteral("Tue, 01 Dec 2026 10:00:00 GMT"));
    EXPECT_TRUE(server.requests().last().startsWith("HEAD / HTTP/1.0\r\n"));

    EXPECT_FALSE(socket.GetHeaders(QStringLiteral("gopher://127.0.0.1/"), std::chrono::seconds(5)).has_value());
}

// The overall limit of a wait is measured on the wait's clock too: a pause of the
// machine's longer than the limit is none of the clock's, and a body that streams on
// past the limit on the clock is given up.
TEST(HTTPSocket, WaitingGetKeepsToItsOverallLimitOnItsClock)
{
    ScriptedServer server;
    ASSERT_TRUE(server.listenLocal());
    HeldAnswerClock time(server);
    int served = 0;
    server.setResponder([&](const QByteArray &) {
        if (served++ == 0) {
            // The picture waits until the limit's timer has woken the wait twice.
            Reply held = Reply::ok("picture");
            held.heldFrom = 0;
            return held;
        }
        Reply stream = Reply::raw("HTTP/1.0 200 OK\r\n\r\n");
        stream.endlessChunk = QByteArray(4096, 'x');
        time.now += 3600 * 1000;
        return stream;
    });
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("pic"));
    HTTPSocket socket;
    socket.setWaitLimit(std::chrono::milliseconds(150));
    // The silence is far off: while the answer is held, only the limit's timer asks.
    socket.setWaitClock(time.clock());
    EXPECT_TRUE(socket.Get(server.url(), path, std::chrono::minutes(10))) << socket.errorString().toStdString();
    EXPECT_EQ(time.wokenWhileHeld, 2);
    EXPECT_EQ(fileContents(path), "picture");

    EXPECT_FALSE(socket.Get(server.url(), path, std::chrono::minutes(10)));
    EXPECT_EQ(socket.lastErrorCode(), HTTPSocket::TimedOut);
    EXPECT_EQ(fileContents(path), "picture");
}

// ---------------------------------------------------------------------------
// Real servers.

TEST(HTTPSocket, FetchesAPictureFromPythonHttpServer)
{
    QTemporaryDir root;
    QImage picture(320, 240, QImage::Format_RGB32);
    picture.fill(QColor(40, 90, 160));
    ASSERT_TRUE(QDir(root.path()).mkpath(QStringLiteral("cam dir")));
    ASSERT_TRUE(picture.save(root.filePath(QStringLiteral("cam dir/live.jpg")), "JPEG"));
    Fixtures::PythonHttpServer server;
    QString error;
    ASSERT_TRUE(server.start(root.path(), &error)) << error.toStdString();

    QTemporaryDir target;
    const QString path = target.filePath(QStringLiteral("pic"));
    HTTPSocket socket;
    Events events(socket);
    socket.Get(server.url(QStringLiteral("/cam dir/live.jpg")), path);
    ASSERT_TRUE(events.waitForEnd());
    EXPECT_EQ(events.log, QStringList({"Connected", "Headers 200", "Download 200"}));
    EXPECT_EQ(fileContents(path), fileContents(root.filePath(QStringLiteral("cam dir/live.jpg"))));
    EXPECT_FALSE(events.lastHeaders.Value(QStringLiteral("Last-Modified")).isEmpty());
    const QImage read(path);
    EXPECT_EQ(read.size(), QSize(320, 240));

    events.ended = false;
    socket.Head(server.url(QStringLiteral("/cam dir/live.jpg")));
    ASSERT_TRUE(events.waitForEnd());
    EXPECT_EQ(events.last(), QStringLiteral("Page 200"));
    EXPECT_TRUE(events.page.isEmpty());

    events.ended = false;
    socket.Get(server.url(QStringLiteral("/missing.jpg")));
    ASSERT_TRUE(events.waitForEnd());
    EXPECT_EQ(events.last(), QStringLiteral("Page 404"));
}

class Tls : public ::testing::Test
{
protected:
    void SetUp() override
    {
        QString error;
        if (!Fixtures::makeTestCertificate(m_dir.path(), &m_certificate, &m_key, &error))
            GTEST_SKIP() << "no openssl: " << error.toStdString();
        m_server.useTls(m_certificate, m_key);
        ASSERT_TRUE(m_server.listenLocal());
    }

    QTemporaryDir m_dir;
    QSslCertificate m_certificate;
    QSslKey m_key;
    ScriptedServer m_server;
};

TEST_F(Tls, FetchesOverHttpsTrustingOnlyTheTestCertificate)
{
    m_server.enqueue(Reply::ok("secure picture"));
    HTTPSocket socket;
    socket.addCaCertificates({m_certificate});
    Events events(socket);
    socket.Get(m_server.url(QStringLiteral("/pic.jpg")));
    ASSERT_TRUE(events.waitForEnd(10000));
    EXPECT_EQ(events.log, QStringList({"Connected", "Headers 200", "Page 200"}));
    EXPECT_EQ(events.page, "secure picture");
    ASSERT_EQ(m_server.requestCount(), 1);
    EXPECT_TRUE(m_server.requests().at(0).startsWith(
        withPort("GET /pic.jpg HTTP/1.0\r\nHost: 127.0.0.1:PORT\r\n", m_server.serverPort())));
}

TEST_F(Tls, UntrustedCertificateIsRefused)
{
    m_server.enqueue(Reply::ok("secure picture"));
    HTTPSocket socket;
    Events events(socket);
    socket.Get(m_server.url(QStringLiteral("/pic.jpg")));
    ASSERT_TRUE(events.waitForEnd(10000));
    EXPECT_EQ(events.log, QStringList {QStringLiteral("Error 111")});
    EXPECT_EQ(m_server.requestCount(), 0);
}

TEST_F(Tls, HttpsThroughAProxyGoesThroughATunnel)
{
    ScriptedServer proxy;
    proxy.setCertificate(m_certificate, m_key);
    ASSERT_TRUE(proxy.listenLocal());
    Reply tunnel = Reply::raw("HTTP/1.0 200 Connection established\r\n\r\n");
    tunnel.startTls = true;
    proxy.enqueue(tunnel);
    proxy.enqueue(Reply::ok("tunnelled picture"));
    HTTPSocket socket;
    socket.addCaCertificates({m_certificate});
    socket.httpProxyAddress = QStringLiteral("127.0.0.1");
    socket.httpProxyPort = proxy.serverPort();
    Events events(socket);
    // The certificate names 127.0.0.1, so that is the host the tunnel leads to.
    socket.Get(QStringLiteral("https://127.0.0.1:8443/cam/pic.jpg"));
    ASSERT_TRUE(events.waitForEnd(10000));
    EXPECT_EQ(events.log, QStringList({"Connected", "Headers 200", "Page 200"}));
    EXPECT_EQ(events.page, "tunnelled picture");
    ASSERT_EQ(proxy.requestCount(), 2);
    EXPECT_EQ(proxy.requests().at(0), "CONNECT 127.0.0.1:8443 HTTP/1.0\r\nHost: 127.0.0.1:8443\r\n\r\n");
    // Inside the tunnel the request names the path alone, end to end encrypted.
    EXPECT_TRUE(proxy.requests().at(1).startsWith("GET /cam/pic.jpg HTTP/1.0\r\nHost: 127.0.0.1:8443\r\n"));
}

TEST(HTTPSocket, HttpsThroughAProxyAsksForATunnel)
{
    const struct
    {
        const char *name;
        const char *url;
        QByteArray connect;
    } rows[] = {
        {"a host name", "https://cams.example/pic.jpg",
         "CONNECT cams.example:443 HTTP/1.0\r\nHost: cams.example:443\r\n\r\n"},
        // Its colons are not the port's.
        {"an IPv6 literal", "https://[::1]:8443/pic.jpg", "CONNECT [::1]:8443 HTTP/1.0\r\nHost: [::1]:8443\r\n\r\n"},
    };
    for (const auto &row : rows) {
        ScriptedServer proxy;
        ASSERT_TRUE(proxy.listenLocal());
        proxy.enqueue(Reply::raw("HTTP/1.0 403 Forbidden\r\n\r\n"));
        HTTPSocket socket;
        socket.httpProxyAddress = QStringLiteral("127.0.0.1");
        socket.httpProxyPort = proxy.serverPort();
        Events events(socket);
        socket.Get(QLatin1String(row.url));
        ASSERT_TRUE(events.waitForEnd()) << row.name;
        EXPECT_EQ(events.log, QStringList {QStringLiteral("Error 114")}) << row.name;
        ASSERT_EQ(proxy.requestCount(), 1) << row.name;
        EXPECT_EQ(proxy.requests().at(0), row.connect) << row.name;
        EXPECT_EQ(socket.Address(), QStringLiteral("127.0.0.1")) << row.name;
        // The refused tunnel is the address's failure, reached through the proxy.
        EXPECT_FALSE(socket.proxyFailed()) << row.name;
    }
}

// Where the proxy fails itself, the failure is the proxy's: the socket says so, and its
// message names the proxy, never the address it was asked for (which it never reached).
// That is a proxy that cannot be reached, asks for its own login, or closes or speaks no
// HTTP before the head of its answer. Once it took the request, what it relays is the
// address's: its 502, 503 or 504, a tunnel it answers with anything but 2xx or 407, and
// its silence while it waits on the address; the message names both. A proxy's other
// answers are the address's answers.
TEST(HTTPSocket, AFailureOfTheProxyNamesTheProxy)
{
    ScriptedServer proxy;
    ASSERT_TRUE(proxy.listenLocal());
    const quint16 closedPort = Fixtures::freeLocalPort();
    const QString camera = QStringLiteral("http://cams.example/cam1.jpg");
    const QString secureCamera = QStringLiteral("https://cams.example/cam1.jpg");
    // The clock of the waits stands still but for a request never answered, when it
    // moves a minute on.
    qint64 now = 0;
    const auto status = [](int code) {
        return [code] { return Reply::ok("<html>" + QByteArray::number(code) + "</html>", {}, code); };
    };
    const auto notReached = [](const char *address, int code) {
        return QStringLiteral("%1 could not be reached through the proxy 127.0.0.1:PORT (status %2).")
            .arg(QLatin1String(address))
            .arg(code);
    };
    const struct
    {
        const char *name;
        QString proxyHost; // empty: no proxy, the request goes to the proxy server as a camera
        quint16 port;
        std::function<Reply()> reply;
        int code; // 0: completed
        bool proxyFailed;
        QString message; // what the message begins with, PORT the port
        QString address = {}; // empty: the camera's http address
    } rows[] = {
        {"refused", QStringLiteral("127.0.0.1"), closedPort, nullptr, HTTPSocket::LostConnection, true,
         QStringLiteral("The proxy 127.0.0.1:PORT could not be reached: ")},
        {"not found", QStringLiteral("no such proxy"), 3128, nullptr, HTTPSocket::NameResolutionError, true,
         QStringLiteral("The proxy no such proxy:PORT could not be reached: ")},
        {"closed without an answer", QStringLiteral("127.0.0.1"), proxy.serverPort(), [] { return Reply::raw(""); },
         HTTPSocket::LostConnection, true, QStringLiteral("The proxy 127.0.0.1:PORT closed the connection")},
        {"no HTTP", QStringLiteral("127.0.0.1"), proxy.serverPort(),
         [] { return Reply::raw("SSH-2.0-OpenSSH\r\n\r\n"); }, HTTPSocket::ProtocolError, true,
         QStringLiteral("The proxy 127.0.0.1:PORT did not answer with HTTP.")},
        {"407 answer", QStringLiteral("127.0.0.1"), proxy.serverPort(),
         [] { return Reply::ok("<html>login</html>", "Proxy-Authenticate: Basic realm=\"p\"\r\n", 407); },
         HTTPSocket::ProxyRefused, true, QStringLiteral("The proxy 127.0.0.1:PORT answered with status 407.")},
        // The proxy took the request, and waits on the camera's server as long as it is silent.
        {"silent", QStringLiteral("127.0.0.1"), proxy.serverPort(),
         [&now] {
             now += 60 * 1000;
             return Reply::hanging();
         },
         HTTPSocket::TimedOut, false,
         QStringLiteral("No answer from http://cams.example/cam1.jpg through the proxy 127.0.0.1:PORT within 150 ms")},
        {"502 answer", QStringLiteral("127.0.0.1"), proxy.serverPort(), status(502),
         HTTPSocket::UnreachableThroughProxy, false, notReached("http://cams.example/cam1.jpg", 502)},
        {"503 answer", QStringLiteral("127.0.0.1"), proxy.serverPort(), status(503),
         HTTPSocket::UnreachableThroughProxy, false, notReached("http://cams.example/cam1.jpg", 503)},
        {"504 answer", QStringLiteral("127.0.0.1"), proxy.serverPort(), status(504),
         HTTPSocket::UnreachableThroughProxy, false, notReached("http://cams.example/cam1.jpg", 504)},
        // The proxy passed on what the camera's server answered.
        {"404 passed on", QStringLiteral("127.0.0.1"), proxy.serverPort(), status(404), 0, false, QString()},
        {"500 passed on", QStringLiteral("127.0.0.1"), proxy.serverPort(), status(500), 0, false, QString()},
        {"403 passed on", QStringLiteral("127.0.0.1"), proxy.serverPort(), status(403), 0, false, QString()},
        {"a body cut short", QStringLiteral("127.0.0.1"), proxy.serverPort(),
         [] { return Reply::raw("HTTP/1.0 200 OK\r\nContent-Length: 5000\r\n\r\nabc"); },
         HTTPSocket::LostConnection, false,
         QStringLiteral("The connection to http://cams.example/cam1.jpg through the proxy 127.0.0.1:PORT closed")},
        // A tunnel for https: its refusals but a login of the proxy's own are the address's.
        {"tunnel: 503", QStringLiteral("127.0.0.1"), proxy.serverPort(), status(503),
         HTTPSocket::UnreachableThroughProxy, false, notReached("https://cams.example/cam1.jpg", 503), secureCamera},
        {"tunnel: 500", QStringLiteral("127.0.0.1"), proxy.serverPort(), status(500),
         HTTPSocket::UnreachableThroughProxy, false, notReached("https://cams.example/cam1.jpg", 500), secureCamera},
        {"tunnel: 403", QStringLiteral("127.0.0.1"), proxy.serverPort(), status(403),
         HTTPSocket::UnreachableThroughProxy, false, notReached("https://cams.example/cam1.jpg", 403), secureCamera},
        {"tunnel: silent", QStringLiteral("127.0.0.1"), proxy.serverPort(),
         [&now] {
             now += 60 * 1000;
             return Reply::hanging();
         },
         HTTPSocket::TimedOut, false,
         QStringLiteral("No answer from https://cams.example/cam1.jpg through the proxy 127.0.0.1:PORT within 150 ms"),
         secureCamera},
        {"tunnel: 407", QStringLiteral("127.0.0.1"), proxy.serverPort(),
         [] { return Reply::ok("<html>login</html>", "Proxy-Authenticate: Basic realm=\"p\"\r\n", 407); },
         HTTPSocket::ProxyRefused, true, QStringLiteral("The proxy 127.0.0.1:PORT answered with status 407."),
         secureCamera},
        {"tunnel: no HTTP", QStringLiteral("127.0.0.1"), proxy.serverPort(),
         [] { return Reply::raw("SSH-2.0-OpenSSH\r\n\r\n"); }, HTTPSocket::ProtocolError, true,
         QStringLiteral("The proxy 127.0.0.1:PORT did not answer with HTTP."), secureCamera},
        {"tunnel: closed without an answer", QStringLiteral("127.0.0.1"), proxy.serverPort(),
         [] { return Reply::raw(""); }, HTTPSocket::LostConnection, true,
         QStringLiteral("The proxy 127.0.0.1:PORT closed the connection"), secureCamera},
        // Without a proxy a 502 is the server's answer, and a refusal the server's.
        {"502 without a proxy", QString(), proxy.serverPort(), status(502), 0, false, QString()},
        {"refused without a proxy", QString(), closedPort, nullptr, HTTPSocket::LostConnection, false,
         QStringLiteral("http://127.0.0.1:PORT/cam1.jpg: ")},
    };
    QTemporaryDir dir;
    for (const auto &row : rows) {
        if (row.reply)
            proxy.setResponder([&row](const QByteArray &) { return row.reply(); });
        HTTPSocket socket;
        socket.setWaitClock([&now] { return now; });
        socket.httpProxyAddress = row.proxyHost;
        socket.httpProxyPort = row.port;
        const QString address = row.proxyHost.isEmpty()   ? QStringLiteral("http://127.0.0.1:%1/cam1.jpg").arg(row.port)
                                : row.address.isEmpty() ? camera
                                                        : row.address;
        const bool completed = socket.Get(address, dir.filePath(QStringLiteral("pic")), std::chrono::milliseconds(150));
        EXPECT_EQ(completed, row.code == 0) << row.name;
        EXPECT_EQ(socket.lastErrorCode(), row.code) << row.name;
        EXPECT_EQ(socket.proxyFailed(), row.proxyFailed) << row.name;
        const QString message = QString(row.message).replace(QStringLiteral("PORT"), QString::number(row.port));
        EXPECT_TRUE(socket.errorString().startsWith(message)) << row.name << ": " << socket.errorString().toStdString();
        if (row.proxyFailed) {
            EXPECT_FALSE(socket.errorString().contains(QStringLiteral("cams.example")))
                << row.name << ": " << socket.errorString().toStdString();
        }
    }
}

// A proxy that takes the connection and does not read the request, or closes while it is
// still being written, has failed itself: it is not waiting on the address, which it was
// never asked for.
TEST(HTTPSocket, AProxyThatDoesNotTakeTheRequestHasFailedItself)
{
    // It accepts connections and never reads from them; it may close them at once.
    class Deaf final : public QTcpServer
    {
    public:
        bool closes = false;
        bool accepted = false;
        std::vector<qintptr> held;
        ~Deaf() override
        {
            for (const qintptr handle : held)
                ::close(int(handle));
        }

    protected:
        void incomingConnection(qintptr handle) override
        {
            accepted = true;
            if (closes)
                ::close(int(handle));
            else
                held.push_back(handle);
        }
    };
    const struct
    {
        const char *name;
        bool closes;
        int code;
        const char *message; // PORT is the proxy's port
    } rows[] = {
        {"never reads", false, HTTPSocket::TimedOut, "No answer from the proxy 127.0.0.1:PORT within 150 ms"},
        {"closes", true, HTTPSocket::LostConnection, "The proxy 127.0.0.1:PORT"},
    };
    QTemporaryDir dir;
    for (const auto &row : rows) {
        Deaf deaf;
        deaf.closes = row.closes;
        ASSERT_TRUE(deaf.listen(QHostAddress::LocalHost)) << row.name;
        // Once a proxy that keeps the connection has it, each look at the clock finds a
        // minute more gone; for one that closes it the clock stands still.
        qint64 now = 0;
        HTTPSocket socket;
        socket.setWaitClock([&] { return deaf.accepted && !deaf.closes ? now += 60 * 1000 : now; });
        socket.httpProxyAddress = QStringLiteral("127.0.0.1");
        socket.httpProxyPort = deaf.serverPort();
        // More than the connection's buffers hold, so the request cannot all be sent.
        ASSERT_TRUE(socket.SetRequestHeader(QStringLiteral("X-Filler"), QString(16 * 1024 * 1024, u'x')));
        EXPECT_FALSE(socket.Get(QStringLiteral("http://cams.example/cam1.jpg"), dir.filePath(QStringLiteral("pic")),
                                std::chrono::milliseconds(150)))
            << row.name;
        EXPECT_EQ(socket.lastErrorCode(), row.code) << row.name;
        EXPECT_TRUE(socket.proxyFailed()) << row.name;
        EXPECT_TRUE(socket.errorString().startsWith(
            QString::fromLatin1(row.message).replace(QStringLiteral("PORT"), QString::number(deaf.serverPort()))))
            << row.name << ": " << socket.errorString().toStdString();
    }
}

// A socket kept for a window's whole life follows its proxy source from the next
// request on: each one goes where the source says as it starts, set by hand or not.
TEST(HTTPSocket, EachRequestGoesThroughTheProxyItsSourceNamesAsItStarts)
{
    ScriptedServer camera, first, second;
    for (ScriptedServer *server : {&camera, &first, &second}) {
        ASSERT_TRUE(server->listenLocal());
        server->setDefaultReply(Reply::ok("picture"));
    }
    const QByteArray whole = "GET " + camera.url(QStringLiteral("/cam.jpg")).toLatin1() + " HTTP/1.0\r\n";
    const struct
    {
        const char *name;
        ScriptedServer *proxy; // none: direct
        ScriptedServer *reached;
        QByteArray requestLine;
    } rows[] = {
        {"direct", nullptr, &camera, "GET /cam.jpg HTTP/1.0\r\n"},
        {"a proxy", &first, &first, whole},
        {"another proxy", &second, &second, whole},
        {"direct again", nullptr, &camera, "GET /cam.jpg HTTP/1.0\r\n"},
    };
    HTTPSocket socket;
    // What a holder set by hand gives way to the source.
    socket.httpProxyAddress = QStringLiteral("127.0.0.1");
    socket.httpProxyPort = 1;
    Runtime::HTTPProxy proxy;
    socket.setProxySource([&proxy] { return proxy; });
    Events events(socket);
    for (const auto &row : rows) {
        proxy = row.proxy ? Runtime::HTTPProxy{QStringLiteral("127.0.0.1"), row.proxy->serverPort()} : Runtime::HTTPProxy{};
        const int before = row.reached->requestCount();
        events.ended = false;
        socket.Get(camera.url(QStringLiteral("/cam.jpg")));
        ASSERT_TRUE(events.waitForEnd()) << row.name;
        EXPECT_EQ(events.last(), QStringLiteral("Page 200")) << row.name;
        ASSERT_EQ(row.reached->requestCount(), before + 1) << row.name;
        EXPECT_TRUE(row.reached->requests().last().startsWith(row.requestLine))
            << row.name << ": " << row.reached->requests().last().constData();
    }
    EXPECT_EQ(camera.requestCount() + first.requestCount() + second.requestCount(), 4);
}

} // namespace
