#include <gtest/gtest.h>

#include <cerrno>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <iostream>
#include <optional>
#include <string>
#include <ostream>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocalServer>
#include <QScopeGuard>
#include <QTemporaryDir>

#include "app/filetree.h"
#include "common/droppedrights.h"
#include "common/killedwrite.h"
#include "common/smalldisk.h"
#include "runtime/atomicfile.h"
#include "runtime/nativename.h"
#include "app/utilidades.h"

namespace {

void writeFile(const QString &path, const QByteArray &data = "x")
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(data);
}

class FileTree : public ::testing::Test
{
protected:
    QString path(const QString &relative) const { return m_dir.filePath(relative); }
    QTemporaryDir m_dir;
};

TEST_F(FileTree, CopiesAFolderTreeThreeLevelsDeep)
{
    writeFile(path("src/Europe/top"));
    writeFile(path("src/Europe/France/Paris"), "paris");
    writeFile(path("src/Europe/France/Coast/Nice"), "nice");
    QDir().mkpath(path("src/Europe/Empty"));
    QDir().mkpath(path("dest"));

    EXPECT_EQ(Utilidades::CopyFileOrFolder(path("src/Europe"), path("dest")), path("dest/Europe"));
    EXPECT_TRUE(QFileInfo(path("dest/Europe/top")).isFile());
    EXPECT_TRUE(QFileInfo(path("dest/Europe/Empty")).isDir());
    QFile nice(path("dest/Europe/France/Coast/Nice"));
    ASSERT_TRUE(nice.open(QIODevice::ReadOnly));
    EXPECT_EQ(nice.readAll(), "nice");
}

TEST_F(FileTree, CopiesNothingOverAnExistingItem)
{
    writeFile(path("src/Cams/a"));
    writeFile(path("dest/Cams/old"));
    writeFile(path("src/single"), "new");
    writeFile(path("dest/single"), "old");
    EXPECT_EQ(Utilidades::CopyFileOrFolder(path("src/Cams"), path("dest")), QString());
    EXPECT_FALSE(QFileInfo::exists(path("dest/Cams/a")));
    EXPECT_EQ(Utilidades::CopyFileOrFolder(path("src/single"), path("dest")), QString());
    QFile kept(path("dest/single"));
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), "old");
}

TEST_F(FileTree, AFailedCopySaysWhy)
{
    writeFile(path("src/single"));
    writeFile(path("dest/single"));
    writeFile(path("plain"));
    const struct {
        const char *name;
        QString item, destination;
        int code;
    } cases[] = {
        {"name taken", path("src/single"), path("dest"), EEXIST},
        {"no such item", path("src/absent"), path("dest"), ENOENT},
        {"destination is a file", path("src/single"), path("plain"), ENOTDIR},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        QString reason;
        EXPECT_TRUE(Utilidades::CopyFileOrFolder(c.item, c.destination, &reason).isEmpty());
        EXPECT_EQ(reason, qt_error_string(c.code));
        // A watched copy tells a taken name from every other reason.
        const Utilidades::CopyOutcome outcome =
            Utilidades::copyWatched(c.item, c.destination, [](qint64, qint64) { return true; });
        EXPECT_EQ(outcome.reason, qt_error_string(c.code));
        EXPECT_EQ(outcome.nameTaken, c.code == EEXIST);
        EXPECT_FALSE(outcome.stopped);
    }
}

// A watched copy is told how far it has gone, in pieces, up to the whole; told to stop
// in the middle of a file, it places nothing and leaves nothing beside.
TEST_F(FileTree, AWatchedCopyTellsHowFarItIsAndStopsWithNothingLeft)
{
    QDir().mkpath(path("src/Big"));
    QDir().mkpath(path("dest"));
    constexpr qint64 kFile = 40 << 20;
    for (const char *name : {"src/Big/one", "src/Big/two"}) {
        QFile file(path(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        ASSERT_TRUE(file.resize(kFile)); // sparse: costs no disk to read
    }
    writeFile(path("src/Big/small"), "small");
    const qint64 total = 2 * kFile + 5;
    const struct
    {
        const char *name;
        qint64 stopAfter; // bytes after which the copy is told to stop; -1: never
    } rows[] = {{"Whole", -1}, {"StoppedInTheFirstFile", 1}, {"StoppedInTheLastFile", kFile + 1}};
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        QList<qint64> told;
        const Utilidades::CopyOutcome outcome =
            Utilidades::copyWatched(path("src/Big"), path("dest"), [&](qint64 done, qint64 all) {
                EXPECT_EQ(all, total);
                told.append(done);
                return row.stopAfter < 0 || done < row.stopAfter;
            });
        ASSERT_FALSE(told.isEmpty());
        EXPECT_EQ(told.constFirst(), 0);
        EXPECT_TRUE(std::is_sorted(told.cbegin(), told.cend()));
        const QStringList left =
            QDir(path("dest")).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
        if (row.stopAfter < 0) {
            EXPECT_EQ(outcome.copy, path("dest/Big"));
            EXPECT_GT(told.size(), 2);
            EXPECT_EQ(told.constLast(), total);
            EXPECT_EQ(QFileInfo(path("dest/Big/two")).size(), kFile);
            ASSERT_TRUE(QDir(path("dest/Big")).removeRecursively());
        } else {
            EXPECT_TRUE(outcome.stopped);
            EXPECT_EQ(outcome.copy, QString());
            EXPECT_FALSE(outcome.nameTaken);
            EXPECT_LT(told.constLast(), total);
            EXPECT_EQ(left, QStringList());
        }
    }
}

TEST_F(FileTree, RefusesToCopyAFolderIntoItsOwnSubtree)
{
    writeFile(path("Cams/Europe/a"));
    EXPECT_EQ(Utilidades::CopyFileOrFolder(path("Cams"), path("Cams/Europe")), QString());
    EXPECT_EQ(Utilidades::CopyFileOrFolder(path("Cams"), path("Cams")), QString());
    EXPECT_FALSE(QFileInfo::exists(path("Cams/Europe/Cams")));
    // Reached through a link, the destination is still inside.
    ASSERT_TRUE(QFile::link(path("Cams/Europe"), path("alias")));
    EXPECT_EQ(Utilidades::CopyFileOrFolder(path("Cams"), path("alias")), QString());
}

// Names that are not UTF-8 are reached by their bytes: a folder so named is a folder to
// copy into, and a folder is never copied into itself below such a name.
TEST_F(FileTree, FoldersNamedInOtherBytesAreCopiedIntoAndNeverIntoThemselves)
{
    const QByteArray root = QFile::encodeName(m_dir.path());
    // Qt cannot reach the names that are not UTF-8 to remove them.
    const auto removeAll = qScopeGuard([&root] {
        std::error_code ignored;
        std::filesystem::remove_all(root.toStdString(), ignored);
    });
    const auto native = [&root](const char *relative) { return Runtime::NativeName::decode(root + '/' + relative); };
    const auto make = [&root](const char *relative) {
        return ::mkdir(QByteArray(root + '/' + relative).constData(), 0700) == 0;
    };
    ASSERT_TRUE(make("Cams\xe9") && make("Cams\xe9/Europe") && make("Dest\xe9") && make("Plain"));
    writeFile(path("single"), "one");
    ASSERT_TRUE(Runtime::writeFileAtomically(native("Cams\xe9/Europe/a"), "a"));
    const struct
    {
        const char *name;
        QString item, destination;
        QString copy; // empty: refused
    } rows[] = {
        {"AFileIntoARawNamedFolder", path("single"), native("Dest\xe9"), native("Dest\xe9/single")},
        {"ARawNamedFolderIntoAnother", native("Cams\xe9"), path("Plain"), native("Plain/Cams\xe9")},
        {"ARawNamedFolderIntoItsOwnSubfolder", native("Cams\xe9"), native("Cams\xe9/Europe"), QString()},
        {"ARawNamedFolderIntoItself", native("Cams\xe9"), native("Cams\xe9"), QString()},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        QString reason;
        EXPECT_EQ(Utilidades::CopyFileOrFolder(row.item, row.destination, &reason), row.copy) << qPrintable(reason);
        if (row.copy.isEmpty())
            EXPECT_EQ(reason, qt_error_string(EINVAL));
    }
    struct stat st {};
    EXPECT_EQ(::stat(QByteArray(root + "/Dest\xe9/single").constData(), &st), 0);
    EXPECT_EQ(::stat(QByteArray(root + "/Plain/Cams\xe9/Europe/a").constData(), &st), 0);
    EXPECT_NE(::lstat(QByteArray(root + "/Cams\xe9/Europe/Cams\xe9").constData(), &st), 0);
    std::error_code error;
    const auto placed = std::filesystem::directory_iterator(QByteArray(root + "/Plain").toStdString(), error);
    EXPECT_EQ(std::distance(begin(placed), end(placed)), 1) << "nothing beside the copy";
}

TEST_F(FileTree, CopiesLinksAsLinksWithoutFollowingThem)
{
    writeFile(path("outside/secret"));
    writeFile(path("src/Cams/a"));
    ASSERT_TRUE(QFile::link(path("outside"), path("src/Cams/elsewhere")));
    QDir().mkpath(path("dest"));
    ASSERT_FALSE(Utilidades::CopyFileOrFolder(path("src/Cams"), path("dest")).isEmpty());
    const QFileInfo copied(path("dest/Cams/elsewhere"));
    EXPECT_TRUE(copied.isSymLink());
    EXPECT_EQ(copied.symLinkTarget(), path("outside"));
    EXPECT_FALSE(QFileInfo(path("dest/Cams/elsewhere/secret")).isSymLink());
    EXPECT_EQ(QDir(path("dest/Cams")).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System).size(), 2);
}

int modeOf(const QString &path)
{
    struct stat st {};
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 ? int(st.st_mode & 07777) : -1;
}

// The standard library is installed for everyone to read, and a link file may hold a
// login: its copy in the user's library is the user's alone, at every level.
TEST_F(FileTree, ACopyIsTheUsersAloneWhateverTheSourcesMode)
{
    writeFile(path("src/Harbour"), "http://127.0.0.1/a.jpg\n0\n\nanna:secret\n");
    writeFile(path("src/Europe/France/Paris"), "paris");
    for (const char *name : {"src/Harbour", "src/Europe/France/Paris"})
        ASSERT_EQ(::chmod(QFile::encodeName(path(name)).constData(), 0644), 0);
    for (const char *name : {"src/Europe", "src/Europe/France"})
        ASSERT_EQ(::chmod(QFile::encodeName(path(name)).constData(), 0755), 0);
    QDir().mkpath(path("dest"));
    ASSERT_FALSE(Utilidades::CopyFileOrFolder(path("src/Harbour"), path("dest")).isEmpty());
    ASSERT_FALSE(Utilidades::CopyFileOrFolder(path("src/Europe"), path("dest")).isEmpty());
    const struct
    {
        const char *item;
        int mode;
    } rows[] = {
        {"dest/Harbour", 0600},
        {"dest/Europe", 0700},
        {"dest/Europe/France", 0700},
        {"dest/Europe/France/Paris", 0600},
    };
    for (const auto &row : rows)
        EXPECT_EQ(modeOf(path(row.item)), row.mode) << row.item;
    EXPECT_EQ(QDir(path("dest")).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot),
              (QStringList{"Europe", "Harbour"}));
}

// A copy killed while its bytes go across leaves nothing that looks like the item (no
// empty webcam, no half folder), and the next copy of it goes through, whole.
TEST_F(FileTree, ACopyKilledHalfwayLeavesNothingAndBlocksNoOther)
{
    writeFile(path("src/Harbour"), QByteArray(1 << 20, 'h'));
    writeFile(path("src/Europe/Paris"), QByteArray(1 << 20, 'p'));
    writeFile(path("src/Europe/Rome"), "rome");
    QDir().mkpath(path("dest"));
    const struct
    {
        const char *name;
        const char *item;
        const char *file; // a file of the copy
        qsizetype size;
    } rows[] = {
        {"a link file", "src/Harbour", "dest/Harbour", 1 << 20},
        {"a folder", "src/Europe", "dest/Europe/Paris", 1 << 20},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        const auto shown = [this] {
            return QDir(path("dest")).entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot);
        };
        const QStringList before = shown();
        ASSERT_TRUE(copyKilledHalfway([&] { (void)Utilidades::CopyFileOrFolder(path(row.item), path("dest")); }));
        EXPECT_EQ(shown(), before);
        QString reason;
        EXPECT_FALSE(Utilidades::CopyFileOrFolder(path(row.item), path("dest"), &reason).isEmpty())
            << reason.toStdString();
        QFile copied(path(row.file));
        ASSERT_TRUE(copied.open(QIODevice::ReadOnly));
        EXPECT_EQ(copied.readAll().size(), row.size);
    }
    // What the kill left is the program's, and goes at the next launch.
    EXPECT_EQ(Runtime::removeLeftovers(path("dest")), 1);
    EXPECT_EQ(QDir(path("dest")).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot),
              (QStringList{"Europe", "Harbour"}));
}

// A folder with anything in it that could not be copied is not placed: nothing of it is
// left in the destination, and the reason names what failed.
struct MissingCase
{
    const char *name;
    const char *spoilt; // made unreadable, when set
    qint64 diskBytes;   // the destination on a disk this small, when set
    const char *named;  // in the reason
};

void PrintTo(const MissingCase &row, std::ostream *out)
{
    *out << row.name;
}

class AFolderMissingAnything : public ::testing::TestWithParam<MissingCase>
{};

TEST_P(AFolderMissingAnything, IsNotPlaced)
{
    const MissingCase &row = GetParam();
    // Where another user reaches it: the test's own temporary folder is its alone.
    QTemporaryDir dir(QStringLiteral("/tmp/oculora-filetree-XXXXXX"));
    ASSERT_TRUE(dir.isValid());
    const QDir root(dir.path());
    writeFile(root.filePath("src/Europe/Alps"), QByteArray(100 * 1024, 'a'));
    writeFile(root.filePath("src/Europe/France/Paris"), QByteArray(300 * 1024, 'p'));
    writeFile(root.filePath("src/Europe/Rome"), "rome");
    QDir().mkpath(root.filePath("dest"));
    std::optional<SmallDisk> disk;
    if (row.diskBytes > 0) {
        disk.emplace(root.filePath("dest"), row.diskBytes);
        if (!disk->mounted())
            GTEST_SKIP() << "mounting a small file system is not permitted here";
    }
    // Root reads anything: the copy reaches the files as another user would.
    for (const QString &folder : {root.path(), root.filePath("src"), root.filePath("src/Europe"),
                                  root.filePath("src/Europe/France"), root.filePath("dest")})
        ASSERT_EQ(::chmod(QFile::encodeName(folder).constData(), 0777), 0);
    for (const char *file : {"src/Europe/Alps", "src/Europe/France/Paris", "src/Europe/Rome"})
        ASSERT_EQ(::chmod(QFile::encodeName(root.filePath(file)).constData(), 0644), 0);
    if (row.spoilt)
        ASSERT_EQ(::chmod(QFile::encodeName(root.filePath(row.spoilt)).constData(), 0), 0);
    QString reason;
    QString copy;
    {
        DroppedFileRights user;
        ASSERT_TRUE(user.effective());
        copy = Utilidades::CopyFileOrFolder(root.filePath("src/Europe"), root.filePath("dest"), &reason);
    }
    EXPECT_EQ(copy, QString());
    EXPECT_TRUE(reason.contains(row.named)) << reason.toStdString();
    EXPECT_EQ(QDir(root.filePath("dest")).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot),
              QStringList());
}

INSTANTIATE_TEST_SUITE_P(
    FileTree, AFolderMissingAnything,
    ::testing::Values(MissingCase{"UnreadableFile", "src/Europe/France/Paris", 0, "\"Europe/France/Paris\": Permission denied"},
                      MissingCase{"UnreadableFolder", "src/Europe/France", 0, "\"Europe/France\": Permission denied"},
                      MissingCase{"FullDisk", nullptr, 256 * 1024, "No space left on device"}),
    [](const auto &info) { return std::string(info.param.name); });

// What is neither a file, a folder nor a link has no place in a library: the copy leaves
// it out, and says which.
TEST_F(FileTree, AFolderIsCopiedWithoutItsFifosAndSocketsAndNamesThem)
{
    writeFile(path("src/Cams/a"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(path("src/Cams/pipe")).constData(), 0600), 0);
    QLocalServer socket;
    socket.setSocketOptions(QLocalServer::UserAccessOption);
    ASSERT_TRUE(QDir().mkpath(path("src/Cams/Deeper")));
    ASSERT_TRUE(socket.listen(path("src/Cams/Deeper/socket")));
    QDir().mkpath(path("dest"));
    QString reason;
    QStringList leftOut;
    EXPECT_EQ(Utilidades::CopyFileOrFolder(path("src/Cams"), path("dest"), &reason, &leftOut), path("dest/Cams"))
        << reason.toStdString();
    EXPECT_EQ(leftOut, (QStringList{"Cams/Deeper/socket", "Cams/pipe"}));
    EXPECT_EQ(QDir(path("dest/Cams")).entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot),
              (QStringList{"a", "Deeper"}));
}

TEST_F(FileTree, EmptyingAFolderNeverFollowsLinksOutOfIt)
{
    writeFile(path("outside/keep"));
    writeFile(path("outside/deeper/keep"));
    writeFile(path("Temporary/download.jpg"));
    writeFile(path("Temporary/sub/part"));
    ASSERT_TRUE(QFile::link(path("outside"), path("Temporary/link")));
    ASSERT_TRUE(QFile::link(path("outside"), path("Temporary/sub/link")));

    EXPECT_EQ(Utilidades::deleteFolderContents(path("Temporary")), 3);
    EXPECT_TRUE(QDir(path("Temporary")).isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System | QDir::Hidden));
    EXPECT_TRUE(QFileInfo::exists(path("outside/keep")));
    EXPECT_TRUE(QFileInfo::exists(path("outside/deeper/keep")));
}

TEST_F(FileTree, EmptyingALinkToAFolderTouchesNothing)
{
    writeFile(path("outside/keep"));
    ASSERT_TRUE(QFile::link(path("outside"), path("Temporary")));
    EXPECT_EQ(Utilidades::deleteFolderContents(path("Temporary")), 0);
    EXPECT_TRUE(QFileInfo::exists(path("outside/keep")));
}

struct ShortNameCase
{
    const char *name;
    const char *shortName;
};

void PrintTo(const ShortNameCase &row, std::ostream *out)
{
    *out << row.name;
}

class ShortName : public ::testing::TestWithParam<ShortNameCase>
{};

TEST_P(ShortName, DropsTheLastExtension)
{
    EXPECT_EQ(Utilidades::ShortName(QString::fromUtf8(GetParam().name)), QString::fromUtf8(GetParam().shortName));
}

INSTANTIATE_TEST_SUITE_P(Cases, ShortName,
                         ::testing::Values(ShortNameCase{"cam.jpg", "cam"}, ShortNameCase{"cam", "cam"},
                                           ShortNameCase{"a.jpg.jpg", "a.jpg"},
                                           ShortNameCase{"/usr/share/sounds/bell.oga", "bell"}));

TEST_F(FileTree, IsEqualToKnowsOneFileByTwoRoutes)
{
    writeFile(path("sounds/bell.oga"));
    EXPECT_TRUE(Utilidades::IsEqualTo(path("sounds/bell.oga"), path("sounds/../sounds/bell.oga")));
    EXPECT_FALSE(Utilidades::IsEqualTo(path("sounds/bell.oga"), QString()));
    EXPECT_TRUE(Utilidades::IsEqualTo(QString(), QString()));
}

} // namespace
