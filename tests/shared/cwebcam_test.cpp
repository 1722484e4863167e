#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QUrl>

#include <sys/stat.h>

#include "testcases.h"
#include "runtime/textcodec.h"
#include "shared/cwebcam.h"

namespace {

QByteArray contents(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

void putFile(const QString &path, const QByteArray &data)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(data);
}

struct LinkFileCase
{
    const char *name;
    QByteArray file;
    // URL, rate, user, pass, info, e-mail, ICQ, referer as read.
    QString url;
    qint32 rate;
    QString user, pass, info, email, icq, referer;
    // The file as written back.
    QByteArray written;
};

void PrintTo(const LinkFileCase &row, std::ostream *out) { *out << row.name; }

const QString kCafe = QString::fromUtf8("Caf\u00e9 \u00fcber Z\u00fcrich");

const LinkFileCase kLinkFiles[] = {
    {"LfLines", "http://cam.example/a.jpg\n4\nUserID\nbob:secret\nInfo\nbob@example.org\n12345\nhttp://ref.example/\n",
     "http://cam.example/a.jpg", 4, "UserID", "bob:secret", "Info", "bob@example.org", "12345", "http://ref.example/",
     "http://cam.example/a.jpg\n4\nUserID\nbob:secret\nInfo\nbob@example.org\n12345\nhttp://ref.example/\n"},
    {"CrLines", "http://a/b\r2\r\r\rInfo\r\r\r", "http://a/b", 2, "", "", "Info", "", "", "",
     "http://a/b\n2\n\n\nInfo\n\n\n\n"},
    {"CrLfLines", "http://a/b\r\n3\r\nUserID\r\nu:p\r\n", "http://a/b", 3, "UserID", "u:p", "", "", "", "",
     "http://a/b\n3\nUserID\nu:p\n\n\n\n\n"},
    {"Empty", "", "", 0, "", "", "", "", "", "", "\n0\n\n\n\n\n\n\n"},
    {"ThreeLines", "http://a/\n1\nUserID", "http://a/", 1, "UserID", "", "", "", "", "", "http://a/\n1\nUserID\n\n\n\n\n\n"},
    {"NinthLineIsDropped", "u\n0\n3\n4\n5\n6\n7\n8\nninth\ntenth\n", "u", 0, "3", "4", "5", "6", "7", "8",
     "u\n0\n3\n4\n5\n6\n7\n8\n"},
    {"RateWithZerosAndText", "u\n0042xyz\n", "u", 42, "", "", "", "", "", "", "u\n42\n\n\n\n\n\n\n"},
    {"RateStartingWithALetter", "u\nx4\n", "u", 0, "", "", "", "", "", "", "u\n0\n\n\n\n\n\n\n"},
    {"MacRomanInfo", "u\n1\n\n\nCaf\x8e \x9f""ber Z\x9f""rich\n", "u", 1, "", "", kCafe, "", "", "",
     "u\n1\n\n\nCaf\x8e \x9f""ber Z\x9f""rich\n\n\n\n"},
};

class LinkFiles : public ::testing::TestWithParam<LinkFileCase>
{
};

TEST_P(LinkFiles, ReadAndWriteBack)
{
    const LinkFileCase &c = GetParam();
    QTemporaryDir dir;
    const QString path = dir.filePath("My Cam");
    putFile(path, c.file);

    CWebCam cam;
    cam.wcTearFile = "/keep/this";
    ASSERT_TRUE(cam.ReadFromLinkFile(path));
    EXPECT_EQ(cam.wcName, "My Cam");
    EXPECT_EQ(cam.wcLinkFile, path);
    EXPECT_EQ(cam.wcTearFile, "/keep/this");
    EXPECT_EQ(cam.wcURL, c.url);
    EXPECT_EQ(cam.wcRate, c.rate);
    EXPECT_EQ(cam.wcUserID, c.user);
    EXPECT_EQ(cam.wcPass, c.pass);
    EXPECT_EQ(cam.wcInfo, c.info);
    EXPECT_EQ(cam.wcEmail, c.email);
    EXPECT_EQ(cam.wcICQ, c.icq);
    EXPECT_EQ(cam.wcReferer, c.referer);

    ASSERT_TRUE(cam.WriteToItsLinkFile());
    EXPECT_EQ(contents(path), c.written);
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

INSTANTIATE_TEST_SUITE_P(CWebCam, LinkFiles, ::testing::ValuesIn(kLinkFiles), SharedTests::CaseName());

TEST(CWebCam, UnreadableFileKeepsTheFieldsButPointsAtTheFile)
{
    QTemporaryDir dir;
    CWebCam cam("http://cam.example/old.jpg", 3);
    cam.wcPass = "u:p";
    for (const QString &path : {dir.filePath("absent"), dir.path()}) {
        EXPECT_FALSE(cam.ReadFromLinkFile(path)) << path.toStdString();
        EXPECT_EQ(cam.wcLinkFile, path);
        EXPECT_EQ(cam.wcName, "cam.example/old.jpg");
        EXPECT_EQ(cam.wcURL, "http://cam.example/old.jpg");
        EXPECT_EQ(cam.wcRate, 3);
        EXPECT_EQ(cam.wcPass, "u:p");
    }
}

TEST(CWebCam, OversizedFileIsNotRead)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("Huge");
    putFile(path, "http://a/\n1\n" + QByteArray(CWebCam::maxLinkFileSize, 'x'));
    CWebCam cam;
    EXPECT_FALSE(cam.ReadFromLinkFile(path));
    EXPECT_TRUE(cam.wcURL.isEmpty());
}

TEST(CWebCam, LineBreakInAFieldDoesNotShiftTheLinesAfterIt)
{
    QTemporaryDir dir;
    CWebCam cam("http://a/b.jpg", 2);
    cam.wcInfo = "two\r\nlines";
    cam.wcPass = "u:p";
    cam.wcLinkFile = dir.filePath("Cam");
    ASSERT_TRUE(cam.WriteToItsLinkFile());
    CWebCam back;
    ASSERT_TRUE(back.ReadFromLinkFile(cam.wcLinkFile));
    EXPECT_EQ(back.wcInfo, "two  lines");
    EXPECT_EQ(back.wcEmail, "");
    EXPECT_EQ(back.wcPass, "u:p");
}

TEST(CWebCam, WritingNeedsALinkFile)
{
    CWebCam cam("http://a/b.jpg");
    EXPECT_FALSE(cam.WriteToItsLinkFile());
    QTemporaryDir dir;
    cam.wcLinkFile = dir.filePath("no such folder/Cam");
    EXPECT_FALSE(cam.WriteToItsLinkFile());
}

// Every field keeps what is typed into it, or the file is not written: an address
// outside ASCII is written as its %XX (every server reads it alike, and it stays readable
// as MacRoman), text MacRoman has no code for is refused. Never a "?" in its place.
struct FieldCase
{
    const char *name;
    QString CWebCam::*field;
    QString value;
    QByteArray line; // the field's line as written; empty: nothing written
    int lineIndex;
};

void PrintTo(const FieldCase &row, std::ostream *out) { *out << row.name; }

const FieldCase kFields[] = {
    {"CyrillicPassword", &CWebCam::wcPass, QString::fromUtf8("bob:пароль"), "", 3},
    {"AccentedPassword", &CWebCam::wcPass, QString::fromUtf8("bob:café"), "bob:caf\x8e", 3},
    {"AddressWithCjkQuery", &CWebCam::wcURL, QString::fromUtf8("http://127.0.0.1/cam.jpg?v=日本"),
     "http://127.0.0.1/cam.jpg?v=%E6%97%A5%E6%9C%AC", 0},
    {"AddressWithAccentAndEmoji", &CWebCam::wcURL, QString::fromUtf8("https://127.0.0.1/é/😀.jpg"),
     "https://127.0.0.1/%C3%A9/%F0%9F%98%80.jpg", 0},
    {"AddressAlreadyEncodedStaysSo", &CWebCam::wcURL, QStringLiteral("http://127.0.0.1/a%20b.jpg?q=%E6"),
     "http://127.0.0.1/a%20b.jpg?q=%E6", 0},
    {"LoginOfTheAddressInCyrillic", &CWebCam::wcURL, QString::fromUtf8("http://bob:пар@127.0.0.1/c.jpg"),
     "http://bob:%D0%BF%D0%B0%D1%80@127.0.0.1/c.jpg", 0},
    {"RefererWithCjk", &CWebCam::wcReferer, QString::fromUtf8("http://127.0.0.1/日"), "http://127.0.0.1/%E6%97%A5",
     7},
    {"InfoWithCheckMarkAndCjk", &CWebCam::wcInfo, QString::fromUtf8("✓ 日本"), "", 4},
    {"InfoWithEmoji", &CWebCam::wcInfo, QString::fromUtf8("sea 🌊"), "", 4},
    {"InfoInMacRoman", &CWebCam::wcInfo, QString::fromUtf8("Zürich · œuvre"), "Z\x9f""rich \xe1 \xcf""uvre", 4},
    {"EmailInCyrillic", &CWebCam::wcEmail, QString::fromUtf8("почта@example.org"), "", 5},
    {"IcqWithFullWidthDigits", &CWebCam::wcICQ, QString::fromUtf8("１２３"), "", 6},
    {"UserLineInGreek", &CWebCam::wcUserID, QString::fromUtf8("αβγ"), "", 2},
};

class LinkFileFields : public ::testing::TestWithParam<FieldCase>
{
};

TEST_P(LinkFileFields, KeptExactlyOrNotWritten)
{
    const FieldCase &c = GetParam();
    QTemporaryDir dir;
    CWebCam cam("http://127.0.0.1/cam.jpg", 2);
    cam.wcPass = QStringLiteral("u:p");
    cam.*c.field = c.value;
    cam.wcLinkFile = dir.filePath("Cam");
    putFile(cam.wcLinkFile, "old file\n");
    if (c.line.isEmpty()) {
        EXPECT_FALSE(cam.WriteToItsLinkFile());
        EXPECT_EQ(contents(cam.wcLinkFile), "old file\n");
        return;
    }
    ASSERT_TRUE(cam.WriteToItsLinkFile());
    EXPECT_EQ(contents(cam.wcLinkFile).split('\n').value(c.lineIndex), c.line);
    CWebCam back;
    ASSERT_TRUE(back.ReadFromLinkFile(cam.wcLinkFile));
    // Text comes back as it was; an address as the same address, in its ASCII form.
    EXPECT_EQ(back.*c.field, Runtime::fromMacRoman(c.line));
    if (c.field == &CWebCam::wcURL || c.field == &CWebCam::wcReferer)
        EXPECT_EQ(QUrl(back.*c.field), QUrl(c.value));
    else
        EXPECT_EQ(back.*c.field, c.value);
}

INSTANTIATE_TEST_SUITE_P(CWebCam, LinkFileFields, ::testing::ValuesIn(kFields), SharedTests::CaseName());

const SharedTests::TextCase kNames[] = {
    {"Short", "http://", ""},
    {"ShortWithoutScheme", "abc", "abc"},
    {"ThirtyOneKept", "http://" + QString(31, u'a'), QString(31, u'a')},
    {"ThirtyTwoCut", "http://" + QString(31, u'a') + "b", QString(31, u'a') + "..."},
    {"AnySevenDropped", "HTTPS:/host/pic.jpg", "host/pic.jpg"},
    {"HttpsSchemeDropped", "https://127.0.0.1:38472/cam.jpg", "127.0.0.1:38472/cam.jpg"},
    {"UpperCaseHttpsDropped", "HTTPS://cam.example/a.jpg", "cam.example/a.jpg"},
    {"HttpsLoginLeftOut", "https://bob:p@ss@127.0.0.1/cam.jpg", "127.0.0.1/cam.jpg"},
    {"HttpsThirtyTwoCut", "https://" + QString(31, u'a') + "b", QString(31, u'a') + "..."},
    // The last character goes whole: never half of an emoji, nor a letter without its accent.
    {"EmojiLastGoesWhole", "http://" + QString(30, u'a') + u"\U0001F600\U0001F600",
     QString(30, u'a') + u"\U0001F600..."},
    {"AccentedLastGoesWhole", "http://" + QString(31, u'a') + u"e\u0301", QString(31, u'a') + "..."},
    // Longer, it keeps its first 31 characters, as the torn-off title shows them.
    {"FortyCut", "http://" + QString(31, u'a') + QString(9, u'b'), QString(31, u'a') + "..."},
    {"EmojisCut", "http://" + QString(30, u'a') + u"\U0001F600\U0001F601\U0001F602",
     QString(30, u'a') + u"\U0001F600..."},
    {"LoginLeftOut", "http://alice:s3cret@127.0.0.1:8080/cam.jpg", "127.0.0.1:8080/cam.jpg"},
    // Typed without a scheme, an address is requested as http and named whole.
    {"AddressAndPortWithoutScheme", "127.0.0.1:8080/cam.jpg", "127.0.0.1:8080/cam.jpg"},
    {"HostWithoutScheme", "www.example.com/cam.jpg", "www.example.com/cam.jpg"},
    {"HostAndPortWithoutScheme", "localhost:8080/cam.jpg", "localhost:8080/cam.jpg"},
    {"LoginLeftOutWithoutScheme", "alice:s3cret@cam.example/a.jpg", "cam.example/a.jpg"},
};

class Names : public ::testing::TestWithParam<SharedTests::TextCase>
{
};

TEST_P(Names, SetNameFromTheAddress)
{
    CWebCam cam(GetParam().input);
    EXPECT_EQ(cam.wcName, GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(CWebCam, Names, ::testing::ValuesIn(kNames), SharedTests::CaseName());

TEST(CWebCam, ServerListConstructorRestoresCommasInTheInfo)
{
    // 0xFC is the list's comma; 0x9F is a real "ü" and stays.
    CWebCam cam("http://a/b.jpg", 5, "Harbour", Runtime::fromMacRoman("Sea\xfc sky\xfc M\x9fnster"), "o@example.org",
                "42");
    EXPECT_EQ(cam.wcName, "Harbour");
    EXPECT_EQ(cam.wcRate, 5);
    EXPECT_EQ(cam.wcInfo, QString::fromUtf8("Sea, sky, Münster"));
    EXPECT_EQ(cam.wcEmail, "o@example.org");
    EXPECT_EQ(cam.wcICQ, "42");
    EXPECT_TRUE(cam.wcUserID.isEmpty());
    EXPECT_TRUE(cam.wcPass.isEmpty());
    EXPECT_TRUE(cam.wcReferer.isEmpty());
}

TEST(CWebCam, CopyHasEveryFieldAndIsIndependent)
{
    CWebCam cam("http://a/b.jpg", 5, "N", "I", "E", "Q");
    cam.wcUserID = "UserID";
    cam.wcPass = "u:p";
    cam.wcReferer = "http://r/";
    cam.wcLinkFile = "/l";
    cam.wcTearFile = "/t";
    CWebCamPtr copy = cam.GetACopy();
    EXPECT_EQ(copy->wcName, "N");
    EXPECT_EQ(copy->wcURL, "http://a/b.jpg");
    EXPECT_EQ(copy->wcRate, 5);
    EXPECT_EQ(copy->wcUserID, "UserID");
    EXPECT_EQ(copy->wcPass, "u:p");
    EXPECT_EQ(copy->wcInfo, "I");
    EXPECT_EQ(copy->wcEmail, "E");
    EXPECT_EQ(copy->wcICQ, "Q");
    EXPECT_EQ(copy->wcLinkFile, "/l");
    EXPECT_EQ(copy->wcTearFile, "/t");
    EXPECT_EQ(copy->wcReferer, "http://r/");
    copy->wcPass = "changed";
    EXPECT_EQ(cam.wcPass, "u:p");
}

} // namespace
