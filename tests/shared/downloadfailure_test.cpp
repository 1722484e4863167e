#include <gtest/gtest.h>

#include <chrono>

#include <QString>

#include "fixtures/localservers.h"
#include "fixtures/scriptedserver.h"
#include "shared/camsocket.h"
#include "shared/downloadfailure.h"
#include "shared/downloadfiles.h"
#include "shared/realeasyprefs.h"
#include "shared/utilidades.h"
#include "testcases.h"

using Fixtures::Reply;
using Fixtures::ScriptedServer;
using Party = DownloadFailure::Party;

namespace {

struct AnswerCase
{
    const char *name;
    const char *address;
    DownloadFailure::Answer answer;
    bool unreadablePicture;
    QString said;
};

void PrintTo(const AnswerCase &row, std::ostream *out) { *out << row.name; }

class WhatCame : public ::testing::TestWithParam<AnswerCase>
{
};

// What came in place of a picture is said as it came: the status with its reason
// phrase, where a redirect points (it is not followed), or the kind of body. Text from
// the server is shown on one line and cut short; a login in an address is never shown.
TEST_P(WhatCame, IsSaidAsItCame)
{
    const AnswerCase &row = GetParam();
    const DownloadFailure failure =
        DownloadFailure::ofAnswer(QString::fromUtf8(row.address), row.answer, row.unreadablePicture);
    EXPECT_EQ(failure.text.toStdString(), row.said.toStdString());
    EXPECT_EQ(failure.party, Party::Webcam);
    EXPECT_TRUE(failure.mayPass);
}

const QString kLongPhrase(200, u'x');

INSTANTIATE_TEST_SUITE_P(
    DownloadFailure, WhatCame,
    ::testing::Values(
        AnswerCase{"NotFound", "http://cams.example/cam.jpg", {404, "Not Found", {}, "text/html"}, false,
                   "cams.example answered 404 Not Found."},
        AnswerCase{"ServerError", "http://cams.example/cam.jpg", {500, "Internal Server Error", {}, {}}, false,
                   "cams.example answered 500 Internal Server Error."},
        AnswerCase{"NoReasonPhrase", "http://cams.example/cam.jpg", {503, {}, {}, {}}, false,
                   "cams.example answered 503."},
        AnswerCase{"RedirectWithinTheServer", "http://cams.example:8080/cam.jpg", {302, "Found", "/live/cam.jpg", {}},
                   false, "cams.example:8080 answered 302 Found, pointing to http://cams.example:8080/live/cam.jpg."},
        AnswerCase{"RedirectWithALogin", "http://cams.example/cam.jpg",
                   {301, "Moved Permanently", "https://ann:secret@other.example/cam.jpg", {}}, false,
                   "cams.example answered 301 Moved Permanently, pointing to https://other.example/cam.jpg."},
        AnswerCase{"RedirectPointingNowhere", "http://cams.example/cam.jpg", {302, "Found", {}, {}}, false,
                   "cams.example answered 302 Found."},
        AnswerCase{"OkWithAPage", "http://cams.example/cam.jpg", {200, "OK", {}, "text/html; charset=utf-8"}, false,
                   "cams.example answered with text/html, not a picture."},
        AnswerCase{"OkWithNothingSaid", "http://cams.example/cam.jpg", {200, "OK", {}, {}}, false,
                   "cams.example answered with no picture."},
        AnswerCase{"OkWithAPictureThatCannotBeRead", "http://cams.example/cam.jpg", {200, "OK", {}, "image/jpeg"},
                   true, DownloadFailure::notSendingText()},
        AnswerCase{"NotFoundWithAPictureThatCannotBeRead", "http://cams.example/cam.jpg",
                   {404, "Not Found", {}, "image/jpeg"}, true, "cams.example answered 404 Not Found."},
        AnswerCase{"PhraseWithLineBreaksAndControls", "http://cams.example/cam.jpg",
                   {404, QStringLiteral("Not\r\nFound\x01"), {}, {}}, false, "cams.example answered 404 Not Found."},
        AnswerCase{"LongPhrase", "http://cams.example/cam.jpg", {404, kLongPhrase, {}, {}}, false,
                   "cams.example answered 404 " + kLongPhrase.left(59) + u'\u2026' + u'.'},
        AnswerCase{"AddressWithALogin", "http://ann:secret@cams.example/cam.jpg", {404, "Not Found", {}, {}}, false,
                   "cams.example answered 404 Not Found."},
        AnswerCase{"ThroughAProxy", "http://cams.example/cam.jpg", {503, "Service Unavailable", {}, {}, "[::1]:3128"},
                   false, "cams.example through the proxy [::1]:3128 answered 503 Service Unavailable."}),
    SharedTests::CaseName());

// A socket's failure, read as every window reads it: whose it is, its words, whether
// fetching again may help.
struct SocketCase
{
    const char *name;
    std::function<QString(const ScriptedServer &)> given; // the address as the window has it
    std::optional<Reply> reply;
    Party party;
    bool mayPass;
    std::function<QString(const ScriptedServer &)> said; // none: the socket's own words
    bool throughAProxy = false;
};

void PrintTo(const SocketCase &row, std::ostream *out) { *out << row.name; }

class SocketFailure : public ::testing::TestWithParam<SocketCase>
{
protected:
    void SetUp() override
    {
        REALEasyPrefs::ResetForTests();
        ASSERT_TRUE(server.listenLocal());
    }
    void TearDown() override { REALEasyPrefs::ResetForTests(); }
    ScriptedServer server;
};

QString host(const ScriptedServer &server)
{
    return QStringLiteral("127.0.0.1:%1").arg(server.serverPort());
}

QString camOf(const ScriptedServer &server)
{
    return server.url(QStringLiteral("/cam.jpg"));
}

TEST_P(SocketFailure, SaysWhoseItIsAndWhetherItMayPass)
{
    const SocketCase &row = GetParam();
    if (row.reply)
        server.enqueue(*row.reply);
    if (row.throughAProxy) {
        REALEasyPrefs::SetPrefBoolean(QStringLiteral("UseProxy"), true);
        REALEasyPrefs::SetPrefString(QStringLiteral("proxyServer"), QStringLiteral("127.0.0.1"));
        REALEasyPrefs::SetPrefNumber(QStringLiteral("proxyPort"), Fixtures::freeLocalPort());
    }
    CAMSocket socket;
    socket.Init(QString());
    const QString given = row.given(server);
    const QString file = Utilidades::GetNewTempFile();
    EXPECT_FALSE(socket.Get(Utilidades::FormatURL(given), file, std::chrono::seconds(20)));
    Utilidades::DeleteTempFile(file);
    const DownloadFailure failure = DownloadFailure::ofSocket(socket, given);
    const QString said = row.said ? row.said(server) : socket.errorString();
    EXPECT_EQ(failure.text.toStdString(), said.toStdString()) << socket.errorString().toStdString();
    EXPECT_EQ(failure.party, row.party);
    EXPECT_EQ(failure.mayPass, row.mayPass);
}

INSTANTIATE_TEST_SUITE_P(
    DownloadFailure, SocketFailure,
    ::testing::Values(
        // Said as a head too long, not as a picture too large: it may be mended.
        SocketCase{"HeadTooLong", camOf, Reply::raw("HTTP/1.0 200 OK\r\nX-Filler: " + QByteArray(70 * 1024, 'x')),
                   Party::Webcam, true,
                   [](const ScriptedServer &s) {
                       return QStringLiteral("The answer from %1 has a head longer than 64.0 K.").arg(host(s));
                   }},
        SocketCase{"PictureOverTheCap", camOf,
                   Reply::raw("HTTP/1.0 200 OK\r\nContent-Length: 40000000\r\n\r\n\xff\xd8"), Party::Webcam, false,
                   [](const ScriptedServer &) { return DownloadFailure::overCapText(); }},
        // The window shows its own address: the reason alone.
        SocketCase{"Refused", [](const ScriptedServer &) { return QStringLiteral("http://127.0.0.1:%1/cam.jpg").arg(Fixtures::freeLocalPort()); },
                   std::nullopt, Party::Webcam, true,
                   [](const ScriptedServer &) { return QStringLiteral("Connection refused"); }},
        SocketCase{"CutShort", camOf, Reply::raw("HTTP/1.0 200 OK\r\nContent-Length: 5000\r\n\r\nshort"),
                   Party::Webcam, true,
                   [](const ScriptedServer &s) {
                       return QStringLiteral("The connection to %1 closed before the answer was complete.").arg(camOf(s));
                   }},
        // Words typed where an address goes are quoted as typed, and come again the same.
        SocketCase{"WordsTyped", [](const ScriptedServer &) { return QStringLiteral("hello world"); }, std::nullopt,
                   Party::Address, false,
                   [](const ScriptedServer &) { return QStringLiteral("\"hello world\" is not a web address."); }},
        SocketCase{"WordsWithALogin", [](const ScriptedServer &) { return QStringLiteral(" ann:secret@hello world "); },
                   std::nullopt, Party::Address, false,
                   [](const ScriptedServer &) { return QStringLiteral("\"hello world\" is not a web address."); }},
        // In the socket's words, which name the proxy.
        SocketCase{"ProxyDown", camOf, std::nullopt, Party::Proxy, true, nullptr, true}),
    SharedTests::CaseName());

} // namespace

namespace {

// A download given up by the watchdog names who kept silent, and for how long: the
// webcam, or the webcam through the proxy that took the request and waits on it.
TEST(DownloadFailureSilence, NamesWhoKeptSilentAndForHowLong)
{
    struct Row
    {
        const char *name;
        bool throughAProxy;
        int periodMs;
        QString said; // %1 the silent server's port
    };
    const Row rows[] = {
        {"Webcam", false, 30000, QStringLiteral("No answer from 127.0.0.1:%1 for 30 s.")},
        {"WebcamAfterAShortWait", false, 1500, QStringLiteral("No answer from 127.0.0.1:%1 for 1500 ms.")},
        {"WebcamThroughTheProxy", true, 10000,
         QStringLiteral("No answer from cams.example through the proxy 127.0.0.1:%1 for 10 s.")},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        REALEasyPrefs::ResetForTests();
        ScriptedServer silent;
        ASSERT_TRUE(silent.listenLocal());
        silent.setDefaultReply(Reply::hanging());
        QString address = silent.url(QStringLiteral("/cam.jpg"));
        if (row.throughAProxy) {
            REALEasyPrefs::SetPrefBoolean(QStringLiteral("UseProxy"), true);
            REALEasyPrefs::SetPrefString(QStringLiteral("proxyServer"), QStringLiteral("127.0.0.1"));
            REALEasyPrefs::SetPrefNumber(QStringLiteral("proxyPort"), silent.serverPort());
            address = QStringLiteral("http://cams.example/cam.jpg");
        }
        CAMSocket socket;
        socket.Init(QString());
        const QString file = Utilidades::GetNewTempFile();
        socket.Get(address, file);
        ASSERT_TRUE(Fixtures::waitUntil([&] { return silent.requestCount() == 1; }));
        ASSERT_TRUE(socket.isBusy());
        const DownloadFailure failure = DownloadFailure::ofSilence(socket, address, row.periodMs);
        EXPECT_EQ(failure.text.toStdString(), row.said.arg(silent.serverPort()).toStdString());
        EXPECT_EQ(failure.party, Party::Webcam);
        EXPECT_TRUE(failure.mayPass);
        socket.Close();
        Utilidades::DeleteTempFile(file);
    }
    REALEasyPrefs::ResetForTests();
}

} // namespace

namespace {

// An answer a proxy relays is said as the webcam's, reached through the proxy: both named.
TEST(DownloadFailureAnswer, RelayedByAProxyNamesTheWebcamAndTheProxy)
{
    REALEasyPrefs::ResetForTests();
    ScriptedServer proxy;
    ASSERT_TRUE(proxy.listenLocal());
    proxy.enqueue(Reply::raw("HTTP/1.0 404 Not Found\r\nContent-Length: 4\r\n\r\nnone"));
    REALEasyPrefs::SetPrefBoolean(QStringLiteral("UseProxy"), true);
    REALEasyPrefs::SetPrefString(QStringLiteral("proxyServer"), QStringLiteral("127.0.0.1"));
    REALEasyPrefs::SetPrefNumber(QStringLiteral("proxyPort"), proxy.serverPort());
    CAMSocket socket;
    socket.Init(QString());
    Runtime::InternetHeaders headers;
    QObject::connect(&socket, &CAMSocket::DownloadComplete,
                     [&headers](const QString &, int, const Runtime::InternetHeaders &got, const QString &) {
                         headers = got;
                     });
    const QString address = QStringLiteral("http://cams.example/cam.jpg");
    const QString file = Utilidades::GetNewTempFile();
    EXPECT_TRUE(socket.Get(address, file, std::chrono::seconds(20)));
    Utilidades::DeleteTempFile(file);
    const DownloadFailure failure = DownloadFailure::ofAnswer(address, DownloadFailure::answerOf(socket, headers));
    EXPECT_EQ(failure.text.toStdString(),
              QStringLiteral("cams.example through the proxy 127.0.0.1:%1 answered 404 Not Found.")
                  .arg(proxy.serverPort())
                  .toStdString());
    EXPECT_EQ(failure.party, Party::Webcam);
    REALEasyPrefs::ResetForTests();
}

// A webcam the proxy could not reach is named by its host, as the window's own address
// stands beside the words: the one line keeps room for the proxy's name.
TEST(DownloadFailureAnswer, AWebcamTheProxyCannotReachIsNamedByItsHostBesideTheProxy)
{
    REALEasyPrefs::ResetForTests();
    ScriptedServer proxy;
    ASSERT_TRUE(proxy.listenLocal());
    proxy.enqueue(Reply::raw("HTTP/1.0 502 Bad Gateway\r\nContent-Length: 4\r\n\r\nnone"));
    REALEasyPrefs::SetPrefBoolean(QStringLiteral("UseProxy"), true);
    REALEasyPrefs::SetPrefString(QStringLiteral("proxyServer"), QStringLiteral("127.0.0.1"));
    REALEasyPrefs::SetPrefNumber(QStringLiteral("proxyPort"), proxy.serverPort());
    CAMSocket socket;
    socket.Init(QString());
    const QString address = QStringLiteral("http://cams.example:8080/live/cam.jpg");
    const QString file = Utilidades::GetNewTempFile();
    EXPECT_FALSE(socket.Get(address, file, std::chrono::seconds(20)));
    Utilidades::DeleteTempFile(file);
    const DownloadFailure failure = DownloadFailure::ofSocket(socket, address);
    EXPECT_EQ(failure.text.toStdString(),
              QStringLiteral("cams.example:8080 could not be reached through the proxy 127.0.0.1:%1 (status 502).")
                  .arg(proxy.serverPort())
                  .toStdString());
    EXPECT_EQ(failure.party, Party::Webcam);
    EXPECT_TRUE(failure.mayPass);
    REALEasyPrefs::ResetForTests();
}

} // namespace
