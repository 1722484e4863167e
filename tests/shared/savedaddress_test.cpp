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

    // The requests the server sees for the address, fetched as the windows fetch a webcam.
    QList<QByteArray> asked(const QString &address)
    {
        const qsizetype before = m_server.requests().size();
        Runtime::HTTPSocket socket;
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

    TearFile::Record record;
    record.url = address;
    const QString tear = m_dir.filePath(QStringLiteral("Tear"));
    ASSERT_TRUE(TearFile::write(tear, record));
    EXPECT_EQ(asked(TearFile::read(tear).value_or(TearFile::Record{}).url), reference) << "tear file";

    const QString recent = m_dir.filePath(QStringLiteral("recent.txt"));
    ASSERT_TRUE(RecentCamsFile::write(recent, {cam.GetACopy()}));
    const QList<CWebCamPtr> recents = RecentCamsFile::read(recent);
    ASSERT_EQ(recents.size(), 1);
    EXPECT_EQ(asked(recents.first()->wcURL), reference) << "recent list";
}

INSTANTIATE_TEST_SUITE_P(Typed, SavedAddress, ::testing::ValuesIn(kTyped), SharedTests::CaseName());

// A link file written before addresses were kept so (a raw blank, a lone "%" beside the
// %XX of non-ASCII characters, MacRoman letters) asks for what it always asked for.
TEST(SavedAddress, OldLinkFilesAskForWhatTheyAlwaysDid)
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
    };
    QTemporaryDir dir;
    ScriptedServer server;
    ASSERT_TRUE(server.listenLocal());
    server.setDefaultReply(Reply::ok("picture"));
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        const QString path = dir.filePath(QStringLiteral("Old Cam"));
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(QByteArray(row.line).replace("PORT", QByteArray::number(server.serverPort())) + "\n2\nUserID\n");
        file.close();
        CWebCam cam;
        ASSERT_TRUE(cam.ReadFromLinkFile(path));
        Runtime::HTTPSocket socket;
        const qsizetype before = server.requests().size();
        socket.Get(Utilidades::FormatURL(cam.wcURL), dir.filePath(QStringLiteral("picture")), std::chrono::minutes(1));
        ASSERT_EQ(server.requests().size(), before + 1);
        EXPECT_TRUE(server.requests().at(before).startsWith(row.request)) << server.requests().at(before).constData();
    }
}

} // namespace
