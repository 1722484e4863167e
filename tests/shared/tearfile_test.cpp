#include <gtest/gtest.h>

#include <functional>
#include <random>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <sys/stat.h>

#include "testcases.h"
#include "runtime/textcodec.h"
#include "shared/tearfile.h"
#include "common/droppedrights.h"

namespace {

using TearFile::Record;

void putFile(const QString &path, const QByteArray &data)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(data);
}

QByteArray contents(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

Record harbour()
{
    Record r;
    r.title = QStringLiteral("Harbour");
    r.url = QStringLiteral("http://127.0.0.1/harbour.jpg");
    r.rate = 2;
    r.bounds = QRect(120, 44, 275, 214);
    r.camInfo = QStringLiteral("The old port");
    return r;
}

// The file of a visible normal window, written exactly as the lines say.
TEST(TearFile, WritesTheEighteenLinesOwnerOnly)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Harbour"));
    ASSERT_TRUE(TearFile::write(path, harbour()));
    EXPECT_EQ(contents(path), QByteArray("Harbour\nhttp://127.0.0.1/harbour.jpg\n2\nUserID\n\n120,44,275,214\n1\n"
                                         "Floating:false\n0\n0,0\nThe old port\n\n\n\n100\n1\n0\n0\n"));
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

// Whatever a field holds comes back exactly: a file MacRoman cannot hold is written as
// UTF-8 behind a byte-order mark, and only then; the address goes as its %XX anyway.
TEST(TearFile, EveryFieldKeepsCharactersOutsideMacRoman)
{
    struct Row
    {
        const char *name;
        QString Record::*field;
        QString value;
    };
    const Row rows[] = {
        {"CyrillicTitle", &Record::title, QString::fromUtf8("Москва")},
        {"CyrillicPassword", &Record::camPass, QString::fromUtf8("bob:пароль")},
        {"CheckMarkAndCjkInfo", &Record::camInfo, QString::fromUtf8("✓ 日本")},
        {"EmojiEmail", &Record::camEmail, QString::fromUtf8("😀@example.org")},
        {"FullWidthIcq", &Record::camICQ, QString::fromUtf8("１２３")},
        {"TitleLikeTheMark", &Record::title, Runtime::fromMacRoman("\xEF\xBB\xBFHarbour")},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("cam"));
        Record record = harbour();
        record.*row.field = row.value;
        ASSERT_TRUE(TearFile::write(path, record));
        EXPECT_TRUE(contents(path).startsWith("\xEF\xBB\xBF"));
        const std::optional<Record> back = TearFile::read(path);
        ASSERT_TRUE(back);
        EXPECT_EQ(*back, record);
    }
    // An address, and the referer, are written in ASCII whatever else the file holds.
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("cam"));
    Record record = harbour();
    record.url = QString::fromUtf8("http://127.0.0.1/cam.jpg?v=日本");
    record.camReferer = QString::fromUtf8("http://127.0.0.1/日本");
    ASSERT_TRUE(TearFile::write(path, record));
    EXPECT_EQ(contents(path).split('\n').value(1), "http://127.0.0.1/cam.jpg?v=%E6%97%A5%E6%9C%AC");
    EXPECT_EQ(contents(path).split('\n').value(13), "http://127.0.0.1/%E6%97%A5%E6%9C%AC");
    EXPECT_FALSE(contents(path).startsWith("\xEF\xBB\xBF"));
}

struct RoundTrip
{
    const char *name;
    Record record;
};

void PrintTo(const RoundTrip &row, std::ostream *out) { *out << row.name; }

Record everythingSet(bool floating)
{
    Record r;
    r.title = QString::fromUtf8("Caf\u00e9 Z\u00fcrich");
    r.url = QStringLiteral("http://127.0.0.1:8080/cam.jpg");
    r.rate = 8;
    r.camPass = QStringLiteral("bob:s\u00e9cret");
    r.bounds = QRect(-40, -7, 320, 272);
    r.visible = false;
    r.floating = floating;
    r.showLastModif = true;
    r.camInfo = QString::fromUtf8("\u00c5ngstr\u00f6m \u2122");
    r.camEmail = QStringLiteral("owner@example.org");
    r.camICQ = QStringLiteral("123456");
    r.camReferer = QStringLiteral("http://127.0.0.1/page.html");
    r.camTransparency = 35;
    r.camRmveTrans = false;
    r.camBrightness = -100;
    r.camContrast = 57;
    return r;
}

const RoundTrip kRoundTrips[] = {
    {"Normal", everythingSet(false)},
    {"Floating", everythingSet(true)},
    {"Defaults", [] { Record r; r.bounds = QRect(0, 0, 100, 100); return r; }()},
};

class TearFileRoundTrip : public ::testing::TestWithParam<RoundTrip>
{
};

TEST_P(TearFileRoundTrip, ReadsBackWhatItWrote)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("cam"));
    ASSERT_TRUE(TearFile::write(path, GetParam().record));
    const std::optional<Record> back = TearFile::read(path);
    ASSERT_TRUE(back);
    EXPECT_EQ(*back, GetParam().record);
    EXPECT_EQ(contents(path).count('\n'), TearFile::kLineCount);
}

INSTANTIATE_TEST_SUITE_P(Kinds, TearFileRoundTrip, ::testing::ValuesIn(kRoundTrips), SharedTests::CaseName());

// What a reader makes of short, odd or damaged files.
struct ReadCase
{
    const char *name;
    QByteArray file;
    std::function<void(Record &)> expect; // changes from the empty file's record
};

void PrintTo(const ReadCase &row, std::ostream *out) { *out << row.name; }

const ReadCase kReads[] = {
    {"EmptyFile", "", [](Record &) {}},
    {"EndsAfterLine14", "T\nhttp://a/\n3\nUserID\n\n1,2,300,200\n1\nFloating:false\n1\n0,0\ni\ne\n9\nr\n",
     [](Record &r) {
         r.title = "T"; r.url = "http://a/"; r.rate = 3; r.bounds = QRect(1, 2, 300, 200); r.showLastModif = true;
         r.camInfo = "i"; r.camEmail = "e"; r.camICQ = "9"; r.camReferer = "r";
     }},
    {"SmallWindowGrowsToTheMinimum", "\n\n\n\n\n10,20,50,50\n", [](Record &r) { r.bounds = QRect(10, 20, 100, 100); }},
    {"HugeBoundsAreHeld", "\n\n\n\n\n99999999,-99999999,99999999,5\n",
     [](Record &r) { r.bounds = QRect(32000, -32000, 32000, 100); }},
    {"AnyVisibilityButOneHides", "\n\n\n\n\n\nyes\n", [](Record &r) { r.visible = false; }},
    {"ZeroHides", "\n\n\n\n\n\n0\n", [](Record &r) { r.visible = false; }},
    {"KindFromLine8InAnyCase", "\n\n\n\n\n\n\nFLOATING:TRUE\n", [](Record &r) { r.floating = true; }},
    {"KindNotFromOtherLines", "Floating:true\n\n\n\n\n\n\nFloating:false\n\n\nFloating:true\n",
     [](Record &r) { r.title = "Floating:true"; r.camInfo = "Floating:true"; }},
    {"OpacityHeldSoTheWindowStaysVisible", "\n\n\n\n\n\n\n\n\n\n\n\n\n\n0\n", [](Record &r) { r.camTransparency = 10; }},
    {"OpacityAboveFull", "\n\n\n\n\n\n\n\n\n\n\n\n\n\n250\n", [](Record &r) { r.camTransparency = 100; }},
    {"OnlyOneKeepsOpaqueOnHover", "\n\n\n\n\n\n\n\n\n\n\n\n\n\n50\n0\n",
     [](Record &r) { r.camTransparency = 50; r.camRmveTrans = false; }},
    {"AdjustmentsHeld", "\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n-500\n500\n",
     [](Record &r) { r.camBrightness = -100; r.camContrast = 100; }},
    {"NegativeRateKept", "\n\n-3\n", [](Record &r) { r.rate = -3; }},
    {"CrLfAndLeadingNumbers", "A\r\nu\r\n5 min\r\nUserID\r\np\r\n 7,x,120\r\n",
     [](Record &r) { r.title = "A"; r.url = "u"; r.rate = 5; r.camPass = "p"; r.bounds = QRect(7, 0, 120, 100); }},
};

class TearFileReads : public ::testing::TestWithParam<ReadCase>
{
};

TEST_P(TearFileReads, FillsDefaultsAndHoldsValues)
{
    Record expected;
    expected.bounds = QRect(0, 0, 100, 100);
    GetParam().expect(expected);
    EXPECT_EQ(TearFile::parse(GetParam().file), expected);
}

INSTANTIATE_TEST_SUITE_P(Files, TearFileReads, ::testing::ValuesIn(kReads), SharedTests::CaseName());

// Whatever the bytes, the values stay where a window can use them.
TEST(TearFile, BinaryFilesReadWithinBounds)
{
    std::mt19937 random(15);
    for (int round = 0; round < 200; ++round) {
        QByteArray data(int(random() % 600), Qt::Uninitialized);
        for (char &c : data)
            c = char(random() % 7 == 0 ? '\n' : random() % 256);
        const Record r = TearFile::parse(data);
        EXPECT_GE(r.bounds.width(), 100);
        EXPECT_GE(r.bounds.height(), 100);
        EXPECT_LE(std::abs(r.bounds.left()), TearFile::kMaxExtent);
        EXPECT_GE(r.camTransparency, TearFile::kMinOpacity);
        EXPECT_LE(r.camTransparency, TearFile::kMaxOpacity);
        EXPECT_LE(std::abs(r.camBrightness), 100);
        EXPECT_LE(std::abs(r.camContrast), 100);
    }
}

TEST(TearFile, OddAddressesAndLineBreaksStayOnTheirLines)
{
    Record r = harbour();
    r.url = QString::fromUtf8("http://127.0.0.1/k\u00f6ln cam.jpg");
    r.title = QStringLiteral("Two\r\nLines");
    r.camInfo = QStringLiteral("a\nb");
    const QStringList lines = TearFile::toLines(r);
    ASSERT_EQ(lines.size(), TearFile::kLineCount);
    EXPECT_EQ(lines.at(1), u"http://127.0.0.1/k%C3%B6ln%20cam.jpg");

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("x"));
    ASSERT_TRUE(TearFile::write(path, r));
    const Record back = *TearFile::read(path);
    EXPECT_EQ(back.title, u"Two  Lines");
    EXPECT_EQ(back.camInfo, u"a b");
    EXPECT_EQ(back.camEmail, r.camEmail);
    EXPECT_EQ(back.camTransparency, 100);
}

TEST(TearFile, UnreadableFilesAreNotRead)
{
    QTemporaryDir dir;
    EXPECT_FALSE(TearFile::read(dir.filePath(QStringLiteral("missing"))));
    const QString huge = dir.filePath(QStringLiteral("huge"));
    putFile(huge, QByteArray(TearFile::kMaxFileSize + 1, 'x'));
    QString error;
    EXPECT_FALSE(TearFile::read(huge, &error));
    EXPECT_FALSE(error.isEmpty());
}

TEST(TearFile, AnUnwritableFolderFailsAndSaysWhy)
{
    QTemporaryDir dir;
    const QString folder = dir.filePath(QStringLiteral("locked"));
    ASSERT_TRUE(QDir().mkpath(folder));
    QFile::setPermissions(folder, QFile::ReadOwner | QFile::ExeOwner);
    DroppedFileRights rights;
    ASSERT_TRUE(rights.effective());
    QString error;
    EXPECT_FALSE(TearFile::write(QDir(folder).filePath(QStringLiteral("cam")), harbour(), &error));
    rights.restore();
    EXPECT_FALSE(error.isEmpty());
    EXPECT_TRUE(QDir(folder).isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System));
}

TEST(TearFile, TearFilesArePlainVisibleFilesInFolderOrder)
{
    QTemporaryDir dir;
    for (const char *name : {"beta", "Alpha", ".hidden", "gamma"})
        putFile(dir.filePath(QLatin1String(name)), "x\n");
    QDir(dir.path()).mkdir(QStringLiteral("folder"));
    QFile::link(dir.filePath(QStringLiteral("beta")), dir.filePath(QStringLiteral("link")));
    QStringList names;
    for (const QString &path : TearFile::tearFiles(dir.path()))
        names << QFileInfo(path).fileName();
    EXPECT_EQ(names, QStringList({"Alpha", "beta", "gamma"}));
    EXPECT_TRUE(TearFile::tearFiles(QString()).isEmpty());
}

const SharedTests::TextCase kNames[] = {
    {"Plain", "Harbour", "Harbour"},
    {"FirstThirtyTwo", "0123456789012345678901234567890123456789", "01234567890123456789012345678901"},
    {"ColonsGoAfterTheCut", "Cam: Main Street", "Cam Main Street"},
    {"ColonBeyond32DoesNotMatter", "0123456789012345678901234567890123:x", "01234567890123456789012345678901"},
    {"SlashesAndControls", "a/b\tc\u0001d", "a-b-c-d"},
    {"Dot", ".", "_"},
    {"DotDot", "..", "__"},
    {"HiddenName", ".cam", "_cam"},
    {"Empty", "", "Untitled"},
    {"OnlyColons", ":::", "Untitled"},
    {"NonAscii", "Z\u00fcrich \u6771\u4eac", "Z\u00fcrich \u6771\u4eac"},
    // Thirty-two characters, never half of one.
    {"EmojiAtTheCutStaysWhole", QString(31, u'a') + u"\U0001F600\U0001F600", QString(31, u'a') + u"\U0001F600"},
    {"FlagAtTheCutStaysWhole", QString(30, u'a') + u"\U0001F1EB\U0001F1F7x",
     QString(30, u'a') + u"\U0001F1EB\U0001F1F7"},
    {"FlagAcrossTheCutGoesWhole", QString(31, u'a') + u"\U0001F1EB\U0001F1F7", QString(31, u'a')},
};

class TearFileNames : public ::testing::TestWithParam<SharedTests::TextCase>
{
};

TEST_P(TearFileNames, DeriveOneSafeComponent)
{
    const QString name = TearFile::fileNameFor(GetParam().input);
    EXPECT_EQ(name, GetParam().expected);
    EXPECT_LE(name.toUtf8().size(), TearFile::kMaxNameBytes);
}

INSTANTIATE_TEST_SUITE_P(Titles, TearFileNames, ::testing::ValuesIn(kNames), SharedTests::CaseName());

// Same-named windows get a file each; a window keeps the numbered name it has.
TEST(TearFile, TakenNamesAreNumbered)
{
    QTemporaryDir dir;
    const QString first = TearFile::pathFor(dir.path(), QStringLiteral("Pier"), QString());
    EXPECT_EQ(QFileInfo(first).fileName(), u"Pier");
    putFile(first, "x");
    EXPECT_EQ(TearFile::pathFor(dir.path(), QStringLiteral("Pier"), first), first);

    const QString second = TearFile::pathFor(dir.path(), QStringLiteral("Pier"), QString());
    EXPECT_EQ(QFileInfo(second).fileName(), u"Pier 2");
    putFile(second, "x");
    EXPECT_EQ(QFileInfo(TearFile::pathFor(dir.path(), QStringLiteral("Pier"), QString())).fileName(), u"Pier 3");
    EXPECT_EQ(TearFile::pathFor(dir.path(), QStringLiteral("Pier"), second), second);

    // Renamed: the window's old file is not the new name's.
    EXPECT_EQ(QFileInfo(TearFile::pathFor(dir.path(), QStringLiteral("Dock"), second)).fileName(), u"Dock");
    // A file of another folder is not the window's own here.
    EXPECT_EQ(QFileInfo(TearFile::pathFor(dir.path(), QStringLiteral("Pier"), QStringLiteral("/elsewhere/Pier")))
                  .fileName(),
              u"Pier 3");
}

} // namespace
