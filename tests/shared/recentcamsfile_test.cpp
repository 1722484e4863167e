#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include "shared/recentcamsfile.h"
#include "testcases.h"

namespace {

QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

CWebCamPtr cam(const QString &name, const QString &url)
{
    return std::make_shared<CWebCam>(url, 2, name, QString(), QString(), QString());
}

class RecentCamsFileTest : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(m_dir.isValid()); }
    QString path() const { return m_dir.filePath(QStringLiteral("recent.txt")); }
    void writeFile(const QByteArray &data)
    {
        QFile file(path());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(data);
    }
    QTemporaryDir m_dir;
};

TEST_F(RecentCamsFileTest, WrittenInItsLayoutAndReadBack)
{
    const CWebCamPtr first = cam(QStringLiteral("Café"), QStringLiteral("http://a.test/cam.jpg"));
    first->wcUserID = QStringLiteral("ann");
    first->wcPass = QStringLiteral("ann:sécret");
    first->wcInfo = QStringLiteral("info");
    first->wcEmail = QStringLiteral("a@a.test");
    first->wcICQ = QStringLiteral("12345");
    first->wcReferer = QStringLiteral("http://a.test/");
    first->wcLinkFile = QStringLiteral("/somewhere/Café");
    first->wcTearFile = QStringLiteral("/somewhere/tear");
    ASSERT_TRUE(RecentCamsFile::write(path(), {first, cam(QStringLiteral("B"), QStringLiteral("http://b.test/"))}));

    EXPECT_EQ(readAll(path()), QByteArray("2\n"
                                          "Caf\x8e\nhttp://a.test/cam.jpg\n2\nann\nann:s\x8e" "cret\ninfo\na@a.test\n"
                                          "12345\nhttp://a.test/\n"
                                          "B\nhttp://b.test/\n2\n\n\n\n\n\n\n"));
    EXPECT_EQ(QFileInfo(path()).permissions() & 0x7077, QFile::ReadOwner | QFile::WriteOwner);
    EXPECT_TRUE(QDir(m_dir.path()).entryList(QDir::Files | QDir::Hidden) == QStringList{QStringLiteral("recent.txt")});

    const QList<CWebCamPtr> back = RecentCamsFile::read(path());
    ASSERT_EQ(back.size(), 2);
    EXPECT_EQ(back[0]->wcName, u"Café");
    EXPECT_EQ(back[0]->wcPass, u"ann:sécret");
    EXPECT_EQ(back[0]->wcRate, 2);
    EXPECT_EQ(back[0]->wcReferer, u"http://a.test/");
    EXPECT_TRUE(back[0]->wcLinkFile.isEmpty());
    EXPECT_TRUE(back[0]->wcTearFile.isEmpty());
}

// A webcam named after a link file in Cyrillic, or holding a login or info MacRoman has
// no code for, comes back from the list exactly: such a list is UTF-8 behind its mark.
TEST_F(RecentCamsFileTest, FieldsOutsideMacRomanComeBackExactly)
{
    struct Row
    {
        const char *name;
        QString CWebCam::*field;
        QString value;
    };
    const Row rows[] = {
        {"CyrillicName", &CWebCam::wcName, QString::fromUtf8("Москва")},
        {"CjkAddress", &CWebCam::wcURL, QString::fromUtf8("http://127.0.0.1/cam.jpg?v=日本")},
        {"GreekUser", &CWebCam::wcUserID, QString::fromUtf8("αβγ")},
        {"CyrillicPassword", &CWebCam::wcPass, QString::fromUtf8("bob:пароль")},
        {"CheckMarkInfo", &CWebCam::wcInfo, QString::fromUtf8("✓ 日本")},
        {"EmojiEmail", &CWebCam::wcEmail, QString::fromUtf8("😀@example.org")},
        {"FullWidthIcq", &CWebCam::wcICQ, QString::fromUtf8("１２")},
        {"CjkReferer", &CWebCam::wcReferer, QString::fromUtf8("http://127.0.0.1/日")},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        const CWebCamPtr first = cam(QStringLiteral("A"), QStringLiteral("http://127.0.0.1/a.jpg"));
        (*first).*row.field = row.value;
        ASSERT_TRUE(RecentCamsFile::write(path(), {first, cam(QStringLiteral("B"), QStringLiteral("http://b.test/"))}));
        const QList<CWebCamPtr> back = RecentCamsFile::read(path());
        ASSERT_EQ(back.size(), 2);
        EXPECT_EQ((*back[0]).*row.field, row.value);
        EXPECT_EQ(back[1]->wcName, u"B");
    }
}

// Older runs named a webcam after its whole address: the name loses the login, the
// address keeps it.
TEST_F(RecentCamsFileTest, ANameReadsWithoutTheLoginOfItsAddress)
{
    writeFile("2\n"
              "alice:s3cret@cam.test:8080/a.jpg\nhttp://alice:s3cret@cam.test:8080/a.jpg\n0\n\n\n\n\n\n\n"
              "alice\nhttp://alice:s3cret@cam.test/b.jpg\n0\n\n\n\n\n\n\n");
    const QList<CWebCamPtr> back = RecentCamsFile::read(path());
    ASSERT_EQ(back.size(), 2);
    EXPECT_EQ(back[0]->wcName, u"cam.test:8080/a.jpg");
    EXPECT_EQ(back[0]->wcURL, u"http://alice:s3cret@cam.test:8080/a.jpg");
    EXPECT_EQ(back[1]->wcName, u"alice");
}

TEST_F(RecentCamsFileTest, NoRecordsLeavesNoFile)
{
    writeFile("1\nA\nhttp://a/\n1\n\n\n\n\n\n\n");
    ASSERT_TRUE(RecentCamsFile::write(path(), {}));
    EXPECT_FALSE(QFile::exists(path()));
    EXPECT_TRUE(RecentCamsFile::write(path(), {}));
    EXPECT_TRUE(RecentCamsFile::read(path()).isEmpty());
}

TEST_F(RecentCamsFileTest, AValueHoldingALineBreakCannotShiftTheLinesAfterIt)
{
    const CWebCamPtr odd = cam(QStringLiteral("Two\nLines"), QStringLiteral("http://odd.test/"));
    odd->wcInfo = QStringLiteral("first\r\nsecond");
    ASSERT_TRUE(RecentCamsFile::write(path(), {odd, cam(QStringLiteral("Plain"), QStringLiteral("http://p.test/"))}));
    const QList<CWebCamPtr> back = RecentCamsFile::read(path());
    ASSERT_EQ(back.size(), 2);
    EXPECT_EQ(back[0]->wcName, u"Two Lines");
    EXPECT_EQ(back[0]->wcInfo.simplified(), u"first second");
    EXPECT_EQ(back[1]->wcURL, u"http://p.test/");
}

TEST_F(RecentCamsFileTest, AFailedWriteIsReportedAndLeavesWhatWasThere)
{
    ASSERT_TRUE(QDir().mkpath(path() + QStringLiteral("/kept")));
    QString error;
    EXPECT_FALSE(RecentCamsFile::write(path(), {cam(QStringLiteral("A"), QStringLiteral("http://a.test/"))}, &error));
    EXPECT_FALSE(error.isEmpty());
    error.clear();
    EXPECT_FALSE(RecentCamsFile::write(path(), {}, &error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_TRUE(QFileInfo(path() + QStringLiteral("/kept")).isDir());
}

TEST_F(RecentCamsFileTest, AFileTooLargeIsNotRead)
{
    writeFile("1\nA\nhttp://a/\n" + QByteArray(2 * 1024 * 1024, 'x'));
    QString error;
    EXPECT_TRUE(RecentCamsFile::read(path(), &error).isEmpty());
    EXPECT_FALSE(error.isEmpty());
}

struct FileCase {
    const char *name;
    QByteArray contents;
    QStringList names; // of the records read
};

void PrintTo(const FileCase &row, std::ostream *out) { *out << row.name; }

QByteArray records(int count)
{
    QByteArray out;
    for (int k = 1; k <= count; ++k)
        out += "cam " + QByteArray::number(k) + "\rhttp://cam" + QByteArray::number(k) + ".test/\r1\r\r\r\r\r\r\r";
    return out;
}

QStringList names(int count)
{
    QStringList out;
    for (int k = 1; k <= count; ++k)
        out << QStringLiteral("cam %1").arg(k);
    return out;
}

class RecentCamsFileRead : public RecentCamsFileTest, public ::testing::WithParamInterface<FileCase>
{
};

TEST_P(RecentCamsFileRead, TheCountLineIsNotTrusted)
{
    writeFile(GetParam().contents);
    QStringList read;
    for (const CWebCamPtr &cam : RecentCamsFile::read(path()))
        read << cam->wcName;
    EXPECT_EQ(read, GetParam().names);
}

INSTANTIATE_TEST_SUITE_P(
    Files, RecentCamsFileRead,
    ::testing::Values(FileCase{"CrLineEnds", "2\r" + records(2), names(2)},
                      FileCase{"CountPastTheEnd", "1000000\n" + records(2).replace('\r', '\n'), names(2)},
                      FileCase{"CountBeyondTheLimit", "40\r" + records(40), names(29)},
                      FileCase{"CountHuge", "99999999999999999999\r" + records(3), names(3)},
                      FileCase{"NegativeCount", "-3\r" + records(2), {}},
                      FileCase{"NoNumber", "many\r" + records(2), {}},
                      FileCase{"Empty", "", {}},
                      FileCase{"CutInsideARecord", "2\r" + records(1) + "cam 2\rhttp://cam2", names(2)}),
    SharedTests::CaseName());

} // namespace
