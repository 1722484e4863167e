#include <gtest/gtest.h>

#include <filesystem>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QUrl>

#include "browser/linkfileform.h"
#include "shared/cwebcam.h"

namespace {

QByteArray contents(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

LinkFileForm sampleForm()
{
    LinkFileForm form;
    form.name = QStringLiteral("Plaza");
    form.url = QStringLiteral("http://127.0.0.1/plaza.jpg");
    form.rate = 3;
    form.info = QStringLiteral("Vue à la mer");
    form.user = QStringLiteral("guest");
    form.password = QStringLiteral("s3cret");
    return form;
}

TEST(LinkFileForm, WritesTheEightLinesInMacRomanOwnerOnly)
{
    QTemporaryDir folder;
    QString error;
    const QString path = sampleForm().write(folder.path(), &error);
    ASSERT_EQ(path, QDir(folder.path()).filePath(QStringLiteral("Plaza"))) << qPrintable(error);
    EXPECT_EQ(contents(path), QByteArray("http://127.0.0.1/plaza.jpg\n3\nUserID\nguest:s3cret\nVue \x88 la mer\n\n\n\n"));
    namespace fs = std::filesystem;
    EXPECT_EQ(fs::status(QFile::encodeName(path).toStdString()).permissions(),
              fs::perms::owner_read | fs::perms::owner_write);
}

TEST(LinkFileForm, LineBreaksInAFieldNeverShiftTheLines)
{
    LinkFileForm form = sampleForm();
    form.url = QStringLiteral("http://127.0.0.1/\r\nplaza.jpg");
    form.info = QStringLiteral("first\nsecond\rthird");
    form.email = QStringLiteral("a@b.example\n");
    form.user = QStringLiteral("gu\nest");
    form.referer = QStringLiteral("http://127.0.0.1/\n");
    const QList<QByteArray> lines = form.bytes().split('\n');
    ASSERT_EQ(lines.size(), 9);
    EXPECT_EQ(lines[0], "http://127.0.0.1/plaza.jpg");
    EXPECT_EQ(lines[3], "gu est:s3cret");
    EXPECT_EQ(lines[4], "first second third");
    EXPECT_EQ(lines[5], "a@b.example ");
    EXPECT_EQ(lines[7], "http://127.0.0.1/");
    EXPECT_EQ(lines[8], "");
}

TEST(LinkFileForm, CredentialsLine)
{
    struct Row
    {
        const char *name;
        const char *user;
        const char *password;
        const char *line;
    };
    const Row rows[] = {
        {"both empty", "", "", ""},
        {"user only", "guest", "", "guest:"},
        {"password only", "", "pw", ":pw"},
        {"both", "guest", "pw", "guest:pw"},
    };
    for (const Row &row : rows) {
        LinkFileForm form;
        form.user = QString::fromUtf8(row.user);
        form.password = QString::fromUtf8(row.password);
        EXPECT_EQ(form.lines().at(3), QString::fromUtf8(row.line)) << row.name;
        EXPECT_EQ(form.lines().at(2), u"UserID") << row.name;
    }
}

TEST(LinkFileForm, ReadingAppliesTheRateRuleAndReadsWhatIsThere)
{
    struct Row
    {
        const char *name;
        QByteArray file;
        int rate;
    };
    const Row rows[] = {
        {"a shown row", "http://h/a.jpg\n5\n", 5},
        {"immediately", "http://h/a.jpg\n8\n", 8},
        {"the separator", "http://h/a.jpg\n7\n", 0},
        {"beyond the menu", "http://h/a.jpg\n9\n", 0},
        {"negative", "http://h/a.jpg\n-2\n", 0},
        {"not a number", "http://h/a.jpg\nfast\n", 0},
        {"missing", "http://h/a.jpg", 0},
    };
    QTemporaryDir folder;
    const QString path = QDir(folder.path()).filePath(QStringLiteral("Cam"));
    for (const Row &row : rows) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(row.file);
        file.close();
        LinkFileForm form;
        ASSERT_TRUE(form.read(path)) << row.name;
        EXPECT_EQ(form.rate, row.rate) << row.name;
        EXPECT_EQ(form.url, u"http://h/a.jpg") << row.name;
        EXPECT_EQ(form.name, u"Cam") << row.name;
        EXPECT_TRUE(form.referer.isEmpty()) << row.name;
    }
}

TEST(LinkFileForm, WhatIsWrittenReadsBackAndAMissingFileIsNotRead)
{
    QTemporaryDir folder;
    LinkFileForm written = sampleForm();
    written.email = QStringLiteral("owner@example.org");
    written.icq = QStringLiteral("12345");
    written.referer = QStringLiteral("http://127.0.0.1/");
    const QString path = written.write(folder.path());
    LinkFileForm read;
    ASSERT_TRUE(read.read(path));
    EXPECT_EQ(read.lines(), written.lines());
    EXPECT_EQ(read.info, u"Vue à la mer");

    CWebCam cam;
    ASSERT_TRUE(cam.ReadFromLinkFile(path));
    EXPECT_EQ(cam.wcPass, u"guest:s3cret");
    EXPECT_EQ(cam.wcInfo, u"Vue à la mer");

    QString error;
    EXPECT_FALSE(read.read(QDir(folder.path()).filePath(QStringLiteral("gone")), &error));
    EXPECT_FALSE(error.isEmpty());
}

TEST(LinkFileForm, AWebCamOnShowProposesItsDetails)
{
    CWebCam cam(QStringLiteral("http://127.0.0.1/x.jpg"), 2, QStringLiteral("Harbour"), QStringLiteral("Boats"),
                QStringLiteral("o@example.org"), QStringLiteral("777"));
    cam.wcPass = QStringLiteral("u:p:q");
    cam.wcReferer = QStringLiteral("http://127.0.0.1/");
    LinkFileForm form;
    form.url = QStringLiteral("http://typed/");
    form.presetFrom(cam);
    EXPECT_EQ(form.name, u"Harbour");
    EXPECT_EQ(form.url, u"http://typed/");
    EXPECT_EQ(form.info, u"Boats");
    EXPECT_EQ(form.email, u"o@example.org");
    EXPECT_EQ(form.icq, u"777");
    EXPECT_EQ(form.user, u"u");
    EXPECT_EQ(form.password, u"p:q");
    EXPECT_TRUE(form.referer.isEmpty());
}

// A login written into the address goes onto the credentials line, where it opens the
// webcam without a prompt and is never shown with the address; a login in the user name
// and password fields is the one the host is answered with, and stays.
TEST(LinkFileForm, ALoginInTheAddressIsStoredOnTheCredentialsLine)
{
    struct Row
    {
        const char *name;
        const char *url;
        const char *user;
        const char *password;
        const char *urlLine;
        const char *credentialsLine;
    };
    const Row rows[] = {
        {"login", "http://alice:s3cret@h/a.jpg", "", "", "http://h/a.jpg", "alice:s3cret"},
        {"user only", "https://alice@h/a.jpg", "", "", "https://h/a.jpg", "alice:"},
        {"encoded", "http://ann:p%40ss%3Ax@h/", "", "", "http://h/", "ann:p@ss:x"},
        // The credentials line ends the user name at its first colon: such a name stays.
        {"colon in the user name", "http://ann%3Ax:p%40ss@h/", "", "", "http://ann%3Ax:p%40ss@h/", ""},
        {"no scheme", "alice:s3cret@h/a.jpg", "", "", "h/a.jpg", "alice:s3cret"},
        {"fields set", "http://alice:s3cret@h/a.jpg", "bob", "pw", "http://h/a.jpg", "bob:pw"},
        {"none", "http://h/a@b.jpg", "", "", "http://h/a@b.jpg", ""},
        // What the MacRoman line cannot keep stays in the address, whole.
        {"escape of no text", "http://ann%99:pw@h/", "", "", "http://ann%99:pw@h/", ""},
        {"control character", "http://ann%00:pw@h/", "", "", "http://ann%00:pw@h/", ""},
        {"beyond MacRoman", "http://%E4%B8%AD:pw@h/", "", "", "http://%E4%B8%AD:pw@h/", ""},
        // An address with a second login behind the first is not parted at all.
        {"two logins", "ann@http://bob@h/", "", "", "ann@http://bob@h/", ""},
        {"two logins, fields set", "ann@http://bob@h/", "carl", "pw", "ann@http://bob@h/", "carl:pw"},
    };
    for (const Row &row : rows) {
        LinkFileForm form;
        form.url = QString::fromUtf8(row.url);
        form.user = QString::fromUtf8(row.user);
        form.password = QString::fromUtf8(row.password);
        EXPECT_EQ(form.lines().at(0), QString::fromUtf8(row.urlLine)) << row.name;
        EXPECT_EQ(form.lines().at(3), QString::fromUtf8(row.credentialsLine)) << row.name;

        // Read back, or read from a file an older run wrote with the login in its address.
        QTemporaryDir folder;
        QFile file(QDir(folder.path()).filePath(QStringLiteral("Cam")));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QByteArray(row.url) + "\n0\nUserID\n" + form.credentials().toUtf8() + "\n");
        file.close();
        LinkFileForm read;
        ASSERT_TRUE(read.read(file.fileName())) << row.name;
        EXPECT_EQ(read.url, QString::fromUtf8(row.urlLine)) << row.name;
        EXPECT_EQ(read.credentials(), QString::fromUtf8(row.credentialsLine)) << row.name;
    }
}

// What the user types is saved as typed or refused with a word before anything is
// written: the addresses in their ASCII form (the same address to every server), other
// text only when MacRoman, the file's character set, has it.
TEST(LinkFileForm, EveryFieldIsKeptExactlyOrRefused)
{
    using Field = LinkFileForm::Field;
    struct Row
    {
        const char *name;
        QString LinkFileForm::*field;
        QString value;
        Field refused;      // Field::None: kept
        const char *shown;  // what the message shows of the value; empty: nothing
        QByteArray line;    // the field's line in the file, when kept
        int lineIndex;
    };
    const Row rows[] = {
        {"cyrillic password", &LinkFileForm::password, QString::fromUtf8("пароль"), Field::Password, "", "", 3},
        {"cyrillic user", &LinkFileForm::user, QString::fromUtf8("иван"), Field::User, "иван", "", 3},
        {"check mark and CJK info", &LinkFileForm::info, QString::fromUtf8("✓ 日本 ✓"), Field::Info, "✓日本", "", 4},
        {"emoji info", &LinkFileForm::info, QString::fromUtf8("🌊"), Field::Info, "🌊", "", 4},
        {"greek e-mail", &LinkFileForm::email, QString::fromUtf8("α@example.org"), Field::Email, "α", "", 5},
        {"full-width ICQ", &LinkFileForm::icq, QString::fromUtf8("１２"), Field::ICQ, "１２", "", 6},
        {"colon in the user", &LinkFileForm::user, QStringLiteral("us:er"), Field::User,
         "A user name can't contain the character \":\".", "", 3},
        {"accented password", &LinkFileForm::password, QString::fromUtf8("café"), Field::None, "", "guest:caf\x8e", 3},
        {"accented info", &LinkFileForm::info, QString::fromUtf8("Zürich"), Field::None, "", "Z\x9f""rich", 4},
        {"CJK address", &LinkFileForm::url, QString::fromUtf8("http://127.0.0.1/cam.jpg?v=日本"), Field::None, "",
         "http://127.0.0.1/cam.jpg?v=%E6%97%A5%E6%9C%AC", 0},
        {"cyrillic login in the address", &LinkFileForm::url, QString::fromUtf8("http://bob:пароль@127.0.0.1/c.jpg"),
         Field::None, "", "http://bob:%D0%BF%D0%B0%D1%80%D0%BE%D0%BB%D1%8C@127.0.0.1/c.jpg", 0},
        {"blank and lone percent beside escapes", &LinkFileForm::url,
         QString::fromUtf8("http://127.0.0.1/камера/%D0%BA/a b/100%.jpg"), Field::None, "",
         "http://127.0.0.1/%D0%BA%D0%B0%D0%BC%D0%B5%D1%80%D0%B0/%25D0%25BA/a%20b/100%25.jpg", 0},
        {"emoji referer", &LinkFileForm::referer, QString::fromUtf8("http://127.0.0.1/😀"), Field::None, "",
         "http://127.0.0.1/%F0%9F%98%80", 7},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        LinkFileForm form = sampleForm();
        form.*row.field = row.value;
        // A login typed into the address is the webcam's only one.
        if (row.field == &LinkFileForm::url)
            form.user = form.password = QString();
        QString message;
        EXPECT_EQ(form.unkeptField(&message), row.refused);
        if (row.refused != Field::None) {
            EXPECT_FALSE(message.isEmpty());
            if (*row.shown)
                EXPECT_TRUE(message.contains(QString::fromUtf8(row.shown))) << message.toStdString();
            // A password is never shown, not a single character of it.
            if (row.refused == Field::Password)
                EXPECT_FALSE(message.contains(QString::fromUtf8("п"))) << message.toStdString();
            continue;
        }
        EXPECT_TRUE(message.isEmpty());
        QTemporaryDir folder;
        const QString path = form.write(folder.path());
        ASSERT_FALSE(path.isEmpty());
        EXPECT_EQ(contents(path).split('\n').value(row.lineIndex), row.line);
        // Read back by the program's two readers: the same text, the same address.
        LinkFileForm read;
        ASSERT_TRUE(read.read(path));
        CWebCam cam;
        ASSERT_TRUE(cam.ReadFromLinkFile(path));
        if (row.field == &LinkFileForm::url) {
            EXPECT_EQ(QUrl(cam.wcURL), QUrl(row.value));
            EXPECT_EQ(read.lines(), form.lines());
        } else if (row.field == &LinkFileForm::referer) {
            EXPECT_EQ(QUrl(cam.wcReferer), QUrl(row.value));
        } else {
            EXPECT_EQ(read.*row.field, row.value);
        }
    }
}

// The webcam on show proposes the login its address was answered with, for its own
// address only.
TEST(LinkFileForm, TheWebCamOnShowProposesTheLoginOfItsAddress)
{
    CWebCam cam(QStringLiteral("http://alice:s3cret@127.0.0.1:8080/x.jpg"));
    for (const char *address : {"http://127.0.0.1:8080/x.jpg", "HTTP://127.0.0.1:8080/X.JPG", "127.0.0.1:8080/x.jpg",
                                "http://127.0.0.1:8080/other.jpg", "http://evil.example/x.jpg"}) {
        LinkFileForm form;
        form.url = QString::fromUtf8(address);
        form.presetFrom(cam);
        const bool same = !QByteArray(address).contains("other") && !QByteArray(address).contains("evil");
        EXPECT_EQ(form.credentials(), same ? QStringLiteral("alice:s3cret") : QString()) << address;
    }
    cam.wcPass = QStringLiteral("bob:pw");
    LinkFileForm form;
    form.url = QStringLiteral("http://127.0.0.1:8080/x.jpg");
    form.presetFrom(cam);
    EXPECT_EQ(form.credentials(), u"bob:pw");
}

} // namespace
