/*
 * Checks a preference store that opens or creates one file under the generic config folder,
 * answers typed reads and writes in memory, and saves only on WritePrefsFile. The file holds name
 * and value lines in pairs. Names match without regard to case, keep the case and order they were
 * first stored with, and survive Mac Roman or UTF-8 files, byte order marks and line breaks inside
 * values. The fixture resets the store and deletes the folder before each test. relaunch() writes,
 * forgets and reopens, as a quit and a launch would. Failed writes must leave the old file in
 * place, and a folder tree's open rows are saved and restored through FolderTreeList.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QStandardPaths>

#include <csignal>

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include "testcases.h"
#include "shared/realeasyprefs.h"
#include "common/droppedrights.h"

namespace P = REALEasyPrefs;

namespace {

// The store's path is the config folder, then this folder, then this file name, as the first test
// checks.
const QString kFile = QStringLiteral("Oculora Prefs.");
const QString kFolder = QStringLiteral("Oculora");

QString configDir()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
}

QString prefsPath()
{
    return configDir() + u'/' + kFolder + u'/' + kFile;
}

// An absent file gives a marker no expected text equals, not even the empty file expected after
// creation.
QByteArray contents(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

// Creates missing parent folders first. A failed open ends the calling test through ASSERT.
void putFile(const QString &path, const QByteArray &data)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(data);
}

// Only the permission bits are kept. A path that cannot be stat'ed gives 0, so it fails any 0700
// or 0600 check.
unsigned modeOf(const QString &path)
{
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return 0;
    return st.st_mode & 0777;
}

// A stand-in for the browser's folder-tree list.
class FakeList final : public FolderTreeList
{
public:
    struct Row
    {
        QString path;
        bool expanded = false;
    };
    // rows is what the store reads. opened and selectCalls record its calls in order, so tests can
    // check what was restored.
    QList<Row> rows;
    QString selected;
    QStringList opened;
    QStringList selectCalls;

    int rowCount() const override { return int(rows.size()); }
    bool isRowExpanded(int row) const override { return rows[row].expanded; }
    QString rowPath(int row) const override { return rows[row].path; }
    QString GetSelectedItem() const override { return selected; }
    void OpenFolderItem(const QString &path) override { opened.append(path); }
    void SelectFolderItem(const QString &path) override { selectCalls.append(path); }
};

class Prefs : public ::testing::Test
{
protected:
    void SetUp() override
    {
        P::ResetForTests();
        QDir(configDir() + u'/' + kFolder).removeRecursively();
        // A test may leave a plain file where the folder belongs, and removeRecursively does not
        // delete a file, so it is removed separately.
        QFile::remove(configDir() + u'/' + kFolder);
    }
    // Resetting again here keeps one test's pairs out of the next test's store.
    void TearDown() override { P::ResetForTests(); }

    // Writes the store, forgets it and opens the file afresh, as a quit and a launch do.
    void relaunch()
    {
        QString error;
        ASSERT_TRUE(P::WritePrefsFile(&error)) << error.toStdString();
        P::ResetForTests();
        P::InitPrefFile(kFile, kFolder);
    }
};

TEST_F(Prefs, MissingFileIsCreatedPrivateAndReadsGiveDefaults)
{
    P::InitPrefFile(kFile, kFolder);
    EXPECT_EQ(P::prefFolder(), configDir() + u'/' + kFolder);
    EXPECT_EQ(P::prefFile(), prefsPath());
    // A newly made folder must be 0700 and the file 0600, and the file starts with no bytes.
    EXPECT_EQ(modeOf(P::prefFolder()), 0700u);
    EXPECT_EQ(modeOf(P::prefFile()), 0600u);
    EXPECT_EQ(contents(prefsPath()), "");

    EXPECT_EQ(P::GetPrefString("proxyServer", "dflt"), "dflt");
    EXPECT_EQ(P::GetPrefNumber("proxyPort", 80), 80);
    EXPECT_TRUE(P::GetPrefBoolean("AutoSnap", true));
    EXPECT_EQ(P::GetPrefColor("BackCol", QColor(255, 255, 255)), QColor(255, 255, 255));
    EXPECT_EQ(P::GetPrefBounds("WebCamWin", QRect(1, 2, 3, 4)), QRect(1, 2, 3, 4));
    EXPECT_EQ(P::GetPrefFolderItem("NotSound", QString()), QString());
}

TEST_F(Prefs, FileHoldsThePairsInTheOrderFirstSet)
{
    P::InitPrefFile(kFile, kFolder);
    P::SetPrefBoolean("UseProxy", true);
    P::SetPrefString("proxyServer", "proxy.example");
    P::SetPrefNumber("proxyPort", 8080);
    P::SetPrefBoolean("UseProxy", false);
    ASSERT_TRUE(P::WritePrefsFile());
    // UseProxy, set twice, keeps its first place with its last value. Booleans are written as
    // words, and every line ends in a plain newline.
    EXPECT_EQ(contents(prefsPath()), "UseProxy\nfalse\nproxyServer\nproxy.example\nproxyPort\n8080\n");
    EXPECT_EQ(modeOf(prefsPath()), 0600u);
}

TEST_F(Prefs, EveryKindSurvivesAWriteAndAFreshRead)
{
    P::InitPrefFile(kFile, kFolder);
    // The Cyrillic path and the accented name carry characters beyond ASCII through two full
    // rounds of writing and reading.
    const QString cyrillic = QString::fromUtf8("/home/\u0438\u0432\u0430\u043d/\u0414\u043e\u043a\u0443\u043c\u0435\u043d\u0442\u044b/");
    P::SetPrefString("icqNick", QString::fromUtf8("Jos\u00e9"));
    P::SetPrefNumber("SnapSpacing", -12);
    // The smallest qint32 checks that negative numbers keep their full range on the way back.
    P::SetPrefNumber("Big", std::numeric_limits<qint32>::min());
    P::SetPrefBoolean("AutoAdd", true);
    P::SetPrefColor("BackCol", QColor(1, 128, 255));
    P::SetPrefBounds("WebCamWin", QRect(-20, 40, 640, 480));
    P::SetPrefFolderItem("NotSound", "/usr/share/sounds/bell.oga");
    P::SetPrefFolderItem("UserDocs", cyrillic);
    relaunch();

    // Read back under a name in other capitals, which still finds the pair.
    EXPECT_EQ(P::GetPrefString("ICQNICK", ""), QString::fromUtf8("Jos\u00e9"));
    EXPECT_EQ(P::GetPrefNumber("SnapSpacing", 3), -12);
    EXPECT_EQ(P::GetPrefNumber("Big", 0), std::numeric_limits<qint32>::min());
    EXPECT_TRUE(P::GetPrefBoolean("AutoAdd", false));
    EXPECT_EQ(P::GetPrefColor("BackCol", Qt::black), QColor(1, 128, 255));
    EXPECT_EQ(P::GetPrefBounds("WebCamWin", QRect()), QRect(-20, 40, 640, 480));
    EXPECT_EQ(P::GetPrefFolderItem("NotSound", QString()), "/usr/share/sounds/bell.oga");
    EXPECT_EQ(P::GetPrefFolderItem("UserDocs", QString()), cyrillic);

    // A second round trip keeps everything too (the file went out as UTF-8 this time).
    relaunch();
    EXPECT_EQ(P::GetPrefFolderItem("UserDocs", QString()), cyrillic);
    EXPECT_EQ(P::GetPrefString("icqNick", ""), QString::fromUtf8("Jos\u00e9"));
}

TEST_F(Prefs, MacRomanFileIsReadAndWrittenAsMacRoman)
{
    // The lines end in a lone CR or in CR LF. The test expects the single high byte to read as é
    // and to be written back as that same byte, with each line now ending in LF.
    putFile(prefsPath(), "icqNick\rCaf\x8e\ricqEmail\r\nme@example.org\r\n");
    P::InitPrefFile(kFile, kFolder);
    EXPECT_EQ(P::GetPrefString("icqNick", ""), QString::fromUtf8("Caf\u00e9"));
    EXPECT_EQ(P::GetPrefString("icqEmail", ""), "me@example.org");
    ASSERT_TRUE(P::WritePrefsFile());
    EXPECT_EQ(contents(prefsPath()), "icqNick\nCaf\x8e\nicqEmail\nme@example.org\n");
}

TEST_F(Prefs, AByteOrderMarkInsideTheTextSurvivesEveryWrite)
{
    // The file's own mark is stripped; the others belong to the names.
    const QByteArray bom("\xef\xbb\xbf");
    // The first line starts with two marks. One is taken as the file's own, so the stored name
    // begins with one mark and the value with two, and the exact bytes must come back after each
    // of two relaunches.
    const QByteArray stored = bom + bom + "Name\n" + bom + bom + "Name\n";
    putFile(prefsPath(), stored);
    P::InitPrefFile(kFile, kFolder);
    EXPECT_EQ(P::GetPrefString(QString(QChar(0xfeff)) + "Name", ""), QString(QChar(0xfeff)) + QChar(0xfeff) + "Name");
    for (int write = 0; write < 2; ++write) {
        relaunch();
        EXPECT_EQ(contents(prefsPath()), stored) << "write " << write + 1;
    }
}

struct StoredValueCase
{
    const char *name;
    QByteArray stored;
    std::function<void(void)> check;
};

void PrintTo(const StoredValueCase &row, std::ostream *out) { *out << row.name; }

class StoredValues : public Prefs, public ::testing::WithParamInterface<StoredValueCase>
{
};

TEST_P(StoredValues, ReadAsTheirKindSays)
{
    // Every row is loaded from a file with one pair named Key, and its check runs after the file
    // is opened.
    putFile(prefsPath(), "Key\n" + GetParam().stored + "\n");
    P::InitPrefFile(kFile, kFolder);
    GetParam().check();
}

// Worked values: "0042xyz" reads its leading digits as 42, while "x42" and "" read as 0, not the
// default. Only a "true" in any capitals is true. Missing colour fields are 0 and others are
// clamped to 0–255. Bounds hold x and y within ±2^24 (16777216) and a width of -5 at 0.
const StoredValueCase kStoredValues[] = {
    {"NumberWithTrailingLetters", "0042xyz", [] { EXPECT_EQ(P::GetPrefNumber("Key", 7), 42); }},
    {"NumberStartingWithALetterIsZeroNotTheDefault", "x42", [] { EXPECT_EQ(P::GetPrefNumber("Key", 7), 0); }},
    {"EmptyNumberIsZero", "", [] { EXPECT_EQ(P::GetPrefNumber("Key", 7), 0); }},
    {"NegativeNumber", "-15", [] { EXPECT_EQ(P::GetPrefNumber("Key", 7), -15); }},
    {"NumberBeyondRangeIsHeld", "99999999999", [] { EXPECT_EQ(P::GetPrefNumber("Key", 7), 2147483647); }},
    {"BooleanInCapitals", "TRUE", [] { EXPECT_TRUE(P::GetPrefBoolean("Key", false)); }},
    {"OtherWordIsFalseNotTheDefault", "yes", [] { EXPECT_FALSE(P::GetPrefBoolean("Key", true)); }},
    {"ColourWithTwoFields", "10,20", [] { EXPECT_EQ(P::GetPrefColor("Key", Qt::white), QColor(10, 20, 0)); }},
    {"ColourOutOfRangeIsClamped", "300,-5,x9",
     [] { EXPECT_EQ(P::GetPrefColor("Key", Qt::white), QColor(255, 0, 0)); }},
    {"BoundsWithTwoFields", "30,40", [] { EXPECT_EQ(P::GetPrefBounds("Key", QRect(1, 2, 3, 4)), QRect(30, 40, 0, 0)); }},
    {"BoundsBeyondRangeAreHeld", "2147483647,-99999999999,-5,50",
     [] { EXPECT_EQ(P::GetPrefBounds("Key", QRect()), QRect(1 << 24, -(1 << 24), 0, 50)); }},
    {"EmptyFolderItemIsNone", "", [] { EXPECT_EQ(P::GetPrefFolderItem("Key", "/default"), QString()); }},
};

INSTANTIATE_TEST_SUITE_P(Prefs, StoredValues, ::testing::ValuesIn(kStoredValues), SharedTests::CaseName());

TEST_F(Prefs, LastNameWithoutValueLineGetsAnEmptyValue)
{
    // Gives three pairs: A with 1, an empty name with an empty value, and B, whose value line is
    // absent and so reads as empty.
    putFile(prefsPath(), "A\n1\n\n\nB");
    P::InitPrefFile(kFile, kFolder);
    EXPECT_EQ(P::GetPrefString("A", "x"), "1");
    EXPECT_EQ(P::GetPrefString("", "x"), ""); // a blank pair is a pair like any other
    EXPECT_EQ(P::GetPrefString("B", "x"), "");
}

TEST_F(Prefs, NamesMatchWithoutCaseAndKeepTheirStoredCase)
{
    P::InitPrefFile(kFile, kFolder);
    P::SetPrefString("DateFormat", "0");
    // Setting the name again in other capitals replaces the value but keeps the first spelling of
    // the name.
    P::SetPrefString("DATEFORMAT", "1");
    ASSERT_TRUE(P::WritePrefsFile());
    EXPECT_EQ(contents(prefsPath()), "DateFormat\n1\n");
}

TEST_F(Prefs, DeleteRemovesEveryEntryOfTheName)
{
    // Reads answer from the first of two entries with the same name. DeletePref drops both A and
    // a, and deleting a name not present does nothing, so only the B pair is written.
    putFile(prefsPath(), "A\n1\na\n2\nB\n3\nB\n4\n");
    P::InitPrefFile(kFile, kFolder);
    EXPECT_EQ(P::GetPrefString("b", ""), "3"); // the first of duplicates answers
    P::DeletePref("A");
    EXPECT_EQ(P::GetPrefString("A", "none"), "none");
    P::DeletePref("missing");
    ASSERT_TRUE(P::WritePrefsFile());
    EXPECT_EQ(contents(prefsPath()), "B\n3\nB\n4\n");
}

TEST_F(Prefs, NoItemAndNoBoundsDeleteTheEntry)
{
    P::InitPrefFile(kFile, kFolder);
    P::SetPrefFolderItem("NotSound", "/a/b.aiff");
    P::SetPrefBounds("WebCamWin", QRect(1, 2, 3, 4));
    // An empty folder item and a nullopt bounds remove their entries, so later reads get the
    // caller's default.
    P::SetPrefFolderItem("NotSound", QString());
    P::SetPrefBounds("WebCamWin", std::nullopt);
    EXPECT_EQ(P::GetPrefFolderItem("NotSound", "/default"), "/default");
    EXPECT_EQ(P::GetPrefBounds("WebCamWin", QRect(5, 6, 7, 8)), QRect(5, 6, 7, 8));
}

TEST_F(Prefs, LineBreakInAValueDoesNotShiftTheLinesAfterIt)
{
    P::InitPrefFile(kFile, kFolder);
    // Each CR and LF in a value becomes a space, so CR LF gives two spaces. The value stays one
    // line, and "UseProxy" inside it can never be read as a name.
    P::SetPrefString("proxyServer", "evil\r\nUseProxy\ntrue");
    P::SetPrefBoolean("UseProxy", false);
    relaunch();
    EXPECT_EQ(P::GetPrefString("proxyServer", ""), "evil  UseProxy true");
    EXPECT_FALSE(P::GetPrefBoolean("UseProxy", true));
}

TEST_F(Prefs, OversizedFileIsNotLoaded)
{
    // The file is over a mebibyte, so nothing in it is loaded, not even the small pair at its
    // start.
    putFile(prefsPath(), "A\n1\n" + QByteArray(1024 * 1024, 'x'));
    P::InitPrefFile(kFile, kFolder);
    EXPECT_EQ(P::GetPrefString("A", "default"), "default");
}

TEST_F(Prefs, EmptyFolderNamePutsTheFileInTheConfigFolder)
{
    // With no folder name the file goes straight into the config folder, prefFolder stays empty,
    // and the file is still created.
    P::InitPrefFile("test prefs", QString());
    EXPECT_EQ(P::prefFolder(), QString());
    EXPECT_EQ(P::prefFile(), configDir() + "/test prefs");
    EXPECT_TRUE(QFile::exists(configDir() + "/test prefs"));
    QFile::remove(configDir() + "/test prefs");
}

TEST_F(Prefs, WriteBeforeOpeningFails)
{
    QString error;
    // Without InitPrefFile there is no path, so the write fails and says why.
    EXPECT_FALSE(P::WritePrefsFile(&error));
    EXPECT_FALSE(error.isEmpty());
}

// --- Failed writes keep the old file ---

class PrefsFailedWrite : public Prefs
{
protected:
    // A short file is written, then a 4096-character value is set. The next write is much longer
    // than the old file and must fail partway under each test's restriction.
    void SetUp() override
    {
        Prefs::SetUp();
        P::InitPrefFile(kFile, kFolder);
        P::SetPrefString("proxyServer", "old.example");
        ASSERT_TRUE(P::WritePrefsFile());
        m_old = contents(prefsPath());
        P::SetPrefString("proxyServer", QString(4096, u'n'));
    }
    void expectOldFileKept()
    {
        EXPECT_EQ(contents(prefsPath()), m_old);
        // Exactly one file, hidden ones included, may remain in the folder. Nothing half-written
        // may be left beside the old file.
        EXPECT_EQ(QDir(P::prefFolder()).entryList(QDir::Files | QDir::Hidden).size(), 1);
    }
    QByteArray m_old;
};

// A disk that fills up while the file is written; this also stops root.
TEST_F(PrefsFailedWrite, DiskFullKeepsTheOldFile)
{
    rlimit saved {};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
    // With SIGXFSZ ignored, a write past the limit fails with an error instead of ending the test
    // process.
    auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = saved;
    small.rlim_cur = 64;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    QString error;
    const bool written = P::WritePrefsFile(&error);
    ::setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, oldHandler);

    EXPECT_FALSE(written);
    EXPECT_FALSE(error.isEmpty());
    expectOldFileKept();
}

TEST_F(PrefsFailedWrite, ReadOnlyFolderKeepsTheOldFile)
{
    const QByteArray folder = QFile::encodeName(P::prefFolder());
    // The folder becomes 0500 and is set back to 0700 afterwards, so the next SetUp can delete it.
    ASSERT_EQ(::chmod(folder.constData(), 0500), 0);
    DroppedFileRights rights;
    ASSERT_TRUE(rights.effective());
    const bool written = P::WritePrefsFile();
    rights.restore();
    ::chmod(folder.constData(), 0700);
    EXPECT_FALSE(written);
    expectOldFileKept();
}

// The folder was replaced by a file while the program ran: reported, not lost silently.
TEST_F(PrefsFailedWrite, FolderReplacedByAFileIsReported)
{
    const QString moved = P::prefFolder() + ".moved";
    // The real folder is renamed aside and a file takes its path. The write must fail, leave that
    // file untouched and leave the old prefs file in the moved folder.
    QDir().rename(P::prefFolder(), moved);
    putFile(P::prefFolder(), "not a folder");
    QString error;
    EXPECT_FALSE(P::WritePrefsFile(&error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_EQ(contents(P::prefFolder()), "not a folder");
    EXPECT_EQ(contents(moved + u'/' + kFile), m_old);
    QFile::remove(P::prefFolder());
    QDir(moved).removeRecursively();
}

// --- Folder-tree list state ---

TEST_F(Prefs, FileListStoresExpandedRowsAndSelection)
{
    P::InitPrefFile(kFile, kFolder);
    FakeList list;
    // Europe, Spain and Usa are expanded, so three items are stored, numbered in row order from 0
    // to 2, and the selection is stored as well.
    list.rows = {{"/cams/Europe/", true}, {"/cams/Europe/Spain/", true}, {"/cams/Europe/Spain/Cam", false},
                 {"/cams/Asia/", false}, {"/cams/Usa/", true}};
    list.selected = "/cams/Europe/Spain/Cam";
    P::SetPrefFileList("camsList", list);
    relaunch();

    EXPECT_EQ(P::GetPrefNumber("camsList Items", 0), 3);
    EXPECT_EQ(P::GetPrefFolderItem("camsList Item 0", ""), "/cams/Europe/");
    EXPECT_EQ(P::GetPrefFolderItem("camsList Item 2", ""), "/cams/Usa/");

    FakeList restored;
    EXPECT_TRUE(P::GetPrefFileList("camsList", restored));
    // Restoring opens each stored folder in order and then selects the stored item.
    EXPECT_EQ(restored.opened, QStringList({"/cams/Europe/", "/cams/Europe/Spain/", "/cams/Usa/"}));
    EXPECT_EQ(restored.selectCalls, QStringList({"/cams/Europe/Spain/Cam"}));

    // Storing a smaller state removes the items of the larger one.
    list.rows = {{"/cams/Asia/", true}};
    // With a single expanded row, items 1 and 2 and the selection from the earlier state must go.
    list.selected.clear();
    P::SetPrefFileList("camsList", list);
    EXPECT_EQ(P::GetPrefFolderItem("camsList Item 1", "none"), "none");
    EXPECT_EQ(P::GetPrefFolderItem("camsList Item 2", "none"), "none");
    EXPECT_EQ(P::GetPrefFolderItem("camsList Selection", "none"), "none");
}

TEST_F(Prefs, FileListWithNothingOpenKeepsOnlyTheCount)
{
    P::InitPrefFile(kFile, kFolder);
    FakeList list;
    list.rows = {{"/cams/A/", false}, {"/cams/B/", false}};
    P::SetPrefFileList("userList", list);
    ASSERT_TRUE(P::WritePrefsFile());
    // With no row expanded and no selection, only a count of 0 is written. Reading it back returns
    // false, opens nothing, and clears the selection with one empty select call.
    EXPECT_EQ(contents(prefsPath()), "userList Items\n0\n");

    FakeList restored;
    EXPECT_FALSE(P::GetPrefFileList("userList", restored));
    EXPECT_TRUE(restored.opened.isEmpty());
    EXPECT_EQ(restored.selectCalls, QStringList({QString()})); // selection cleared
}

TEST_F(Prefs, FileListCountLargerThanItemsPassesNoItemForTheMissing)
{
    // The count claims three but only item 1 exists. The missing items 0 and 2 are still opened as
    // empty paths, so the number of calls matches the count.
    putFile(prefsPath(), "camsList Items\n3\ncamsList Item 1\n/cams/B/\n");
    P::InitPrefFile(kFile, kFolder);
    FakeList restored;
    EXPECT_TRUE(P::GetPrefFileList("camsList", restored));
    EXPECT_EQ(restored.opened, QStringList({QString(), "/cams/B/", QString()}));
}

} // namespace
