#include <gtest/gtest.h>

#include <cerrno>

#include <ostream>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include "app/filetree.h"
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
