#include <gtest/gtest.h>

#include <chrono>

#include <QFile>
#include <QTemporaryDir>

#include "fixtures/scriptedserver.h"
#include "runtime/httpsocket.h"
#include "shared/cwebcam.h"
#include "shared/recentcamsfile.h"
#include "shared/tearfile.h"
#include "shared/utilidades.h"
#include "testcases.h"

using Fixtures::Reply;
using Fixtures::ScriptedServer;

// An address typed, kept in a file and read back asks the server for the very picture
// the typed address asks for, whatever blanks, "%" and characters beyond ASCII it holds.
namespace {

struct TypedCase
{
    const char *name;
    const char *address; // PORT is the server's port
};

void PrintTo(const TypedCase &row, std::ostream *out) { *out << row.name; }

const TypedCase kTyped[] = {
    {"NonAscii", "http://127.0.0.1:PORT/cam/камера/東京/📷/live.jpg"},
    {"Blank", "http://127.0.0.1:PORT/cam/a b/live.jpg"},
    {"LonePercent", "http://127.0.0.1:PORT/cam/100%.jpg"},
    {"PercentAtTheEnd", "http://127.0.0.1:PORT/cam/a.cgi?zoom=100%"},
    {"ShortEscape", "http://127.0.0.1:PORT/cam/a%4.jpg"},
    {"Escapes", "http://127.0.0.1:PORT/cam/%D0%BA%41/a%20b.jpg?n=%E6%97%A5"},
    {"EscapesBesideALonePercent", "http://127.0.0.1:PORT/cam/%D0%BA/100%.jpg"},
    {"Everything", "http://127.0.0.1:PORT/cam/камера/東京/📷/a b/100%.jpg"},
    {"LonePercentInTheQueryAlone", "http://127.0.0.1:PORT/cam/%41%20b.jpg?w=100%&n=%41"},
    {"WithoutScheme", "127.0.0.1:PORT/cam/a b/100%.jpg"},
    {"BlanksAfter", "http://127.0.0.1:PORT/cam/a b.jpg  "},
    {"LoginWithAtAndLonePercent", "http://bob:p@ss%@127.0.0.1:PORT/cam/100%.jpg"},
    {"LoginWithEscapes", "http://b%C3%B6b:p%40ss@127.0.0.1:PORT/cam/a b.jpg"},
};

class SavedAddress : public ::testing::TestWithParam<TypedCase>
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        ASSERT_TRUE(m_server.listenLocal());
        // A login in the address is sent, as typed, when the server asks for one.
        m_server.setResponder([](const QByteArray &request) {
            return request.contains("\r\nAuthorization: ") ? Reply::ok("picture")
                                                            : Reply::ok("denied", "WWW-Authenticate: Basic\r\n", 401);
        });
    }

    QString typed() const
    {
        return QString::fromUtf8(GetParam().address).replace(QLatin1String("PORT"),
                                                             QString::number(m_server.serverPort()));
    }

    // The requests the server sees for the address, fetched as the windows fetch a webcam,
    // with the referer a torn-off window sends.
    QList<QByteArray> asked(const QString &address, const QString &referer = {})
    {
        const qsizetype before = m_server.requests().size();
        Runtime::HTTPSocket socket;
        if (!referer.isEmpty())
            EXPECT_TRUE(socket.SetRequestHeader(QStringLiteral("Referer:"), referer));
        socket.Get(Utilidades::FormatURL(address), m_dir.filePath(QStringLiteral("picture")), std::chrono::minutes(1));
        return m_server.requests().mid(before);
    }

    QTemporaryDir m_dir;
    ScriptedServer m_server;
};

TEST_P(SavedAddress, AsksForTheTypedPicture)
{
    const QString address = typed();
    const QList<QByteArray> reference = asked(address);
    ASSERT_FALSE(reference.isEmpty());

    CWebCam cam(address, 2);
    cam.wcLinkFile = m_dir.filePath(QStringLiteral("Cam"));
    ASSERT_TRUE(cam.WriteToItsLinkFile());
    CWebCam linked;
    ASSERT_TRUE(linked.ReadFromLinkFile(cam.wcLinkFile));
    EXPECT_EQ(asked(linked.wcURL), reference) << "link file";
    // Kept in printable ASCII without a blank, and as it would be written again.
    for (const QChar c : linked.wcURL)
        EXPECT_TRUE(c > u' ' && c < QChar(0x7f)) << qPrintable(linked.wcURL);
    EXPECT_EQ(Utilidades::asciiAddress(linked.wcURL), linked.wcURL);

    // A torn-off window's referer is its address when the webcam has none: the line
    // keeps it as the address line does.
    TearFile::Record record;
    record.url = address;
    record.camReferer = address;
    const QString tear = m_dir.filePath(QStringLiteral("Tear"));
    ASSERT_TRUE(TearFile::write(tear, record));
    const TearFile::Record torn = TearFile::read(tear).value_or(TearFile::Record{});
    EXPECT_EQ(asked(torn.url), reference) << "tear file";
    EXPECT_EQ(asked(torn.url, torn.camReferer), asked(address, address)) << "tear file's referer";
    EXPECT_EQ(TearFile::toLines(record).at(13), linked.wcURL);

    const QString recent = m_dir.filePath(QStringLiteral("recent.txt"));
    ASSERT_TRUE(RecentCamsFile::write(recent, {cam.GetACopy()}));
    const QList<CWebCamPtr> recents = RecentCamsFile::read(recent);
    ASSERT_EQ(recents.size(), 1);
    EXPECT_EQ(asked(recents.first()->wcURL), reference) << "recent list";
}

INSTANTIATE_TEST_SUITE_P(Typed, SavedAddress, ::testing::ValuesIn(kTyped), SharedTests::CaseName());

// A link file or a tear file written before addresses were kept so (a raw blank, a lone
// "%" beside the %XX of non-ASCII characters, MacRoman letters, a login) asks for what it
// always asked for, and a tear file's referer line sends what it always sent.
TEST(SavedAddress, OldFilesAskForWhatTheyAlwaysDid)
{
    const struct
    {
        const char *name;
        QByteArray line; // PORT is the server's port
        QByteArray request;
    } rows[] = {
        {"escapes beside a lone percent", "http://127.0.0.1:PORT/cam/%D0%BA/a b/100%.jpg",
         "GET /cam/%25D0%25BA/a%20b/100%25.jpg HTTP/1.0\r\n"},
        {"blank and MacRoman letter", "http://127.0.0.1:PORT/caf\x8e b.jpg", "GET /caf%C3%A9%20b.jpg HTTP/1.0\r\n"},
        {"escapes alone", "http://127.0.0.1:PORT/%D0%BA%20b.jpg", "GET /%D0%BA%20b.jpg HTTP/1.0\r\n"},
        {"login with an at and a lone percent", "http://bob:p@ss%@127.0.0.1:PORT/cam/a b/100%.jpg",
         "GET /cam/a%20b/100%25.jpg HTTP/1.0\r\n"},
    };
    QTemporaryDir dir;
    ScriptedServer server;
    ASSERT_TRUE(server.listenLocal());
    server.setDefaultReply(Reply::ok("picture"));
    const QByteArray port = QByteArray::number(server.serverPort());
    const auto fetched = [&](const QString &address, const QString &referer) {
        Runtime::HTTPSocket socket;
        if (!referer.isEmpty())
            EXPECT_TRUE(socket.SetRequestHeader(QStringLiteral("Referer:"), referer));
        const qsizetype before = server.requests().size();
        socket.Get(Utilidades::FormatURL(address), dir.filePath(QStringLiteral("picture")), std::chrono::minutes(1));
        return server.requests().size() == before + 1 ? server.requests().at(before) : QByteArray();
    };
    const auto written = [&](const QString &path, const QByteArray &data) {
        QFile file(path);
        return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(data) == data.size();
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        const QByteArray line = QByteArray(row.line).replace("PORT", port);
        const QString path = dir.filePath(QStringLiteral("Old Cam"));
        ASSERT_TRUE(written(path, line + "\n2\nUserID\n"));
        CWebCam cam;
        ASSERT_TRUE(cam.ReadFromLinkFile(path));
        const QByteArray request = fetched(cam.wcURL, {});
        EXPECT_TRUE(request.startsWith(row.request)) << request.constData();

        const QString tear = dir.filePath(QStringLiteral("Old Tear"));
        ASSERT_TRUE(written(tear, "Old Cam\n" + line + "\n2\nUserID\n\n120,44,275,214\n1\nFloating:false\n0\n0,0\n\n\n\n"
                                      + line + "\n100\n1\n0\n0\n"));
        const TearFile::Record torn = TearFile::read(tear).value_or(TearFile::Record{});
        const QByteArray target = row.request.sliced(4, row.request.indexOf(" HTTP/") - 4);
        const QByteArray tornRequest = fetched(torn.url, torn.camReferer);
        EXPECT_TRUE(tornRequest.startsWith(row.request)) << tornRequest.constData();
        EXPECT_TRUE(tornRequest.contains(QByteArray("\r\nReferer: http://127.0.0.1:" + port + target + "\r\n")))
            << tornRequest.constData();
    }
}

} // namespace
