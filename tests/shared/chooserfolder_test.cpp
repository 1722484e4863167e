#include <gtest/gtest.h>

#include <QDir>
#include <QStandardPaths>
#include <QTemporaryDir>

#include "shared/chooserfolder.h"
#include "shared/realeasyprefs.h"

namespace {

using ChooserFolder::Kind;

// Each kind starts in the folder last used for it while it is there, else in the
// desktop's folder for it, else at home; never in the working directory.
TEST(ChooserFolder, StartsInTheLastFolderElseTheDesktopFolderElseHome)
{
    REALEasyPrefs::ResetForTests();
    const QString pictures = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
    const QString movies = QStandardPaths::writableLocation(QStandardPaths::MoviesLocation);
    ASSERT_FALSE(pictures.isEmpty());
    ASSERT_FALSE(movies.isEmpty());
    ASSERT_NE(QDir::currentPath(), QDir::homePath());
    QDir(pictures).removeRecursively();
    QDir(movies).removeRecursively();

    // No desktop folders yet: home.
    EXPECT_EQ(ChooserFolder::startFolder(Kind::Picture), QDir::homePath());
    EXPECT_EQ(ChooserFolder::startFolder(Kind::Movie), QDir::homePath());

    ASSERT_TRUE(QDir().mkpath(pictures));
    ASSERT_TRUE(QDir().mkpath(movies));
    EXPECT_EQ(ChooserFolder::startFolder(Kind::Picture), pictures);
    EXPECT_EQ(ChooserFolder::proposedPath(Kind::Movie, QStringLiteral("Harbour.mov")),
              QDir(movies).filePath(QStringLiteral("Harbour.mov")));

    // A folder used for one kind is remembered for that kind only.
    QTemporaryDir used;
    ASSERT_TRUE(used.isValid());
    ChooserFolder::remember(Kind::Picture, used.filePath(QStringLiteral("shot.png")));
    EXPECT_EQ(ChooserFolder::startFolder(Kind::Picture), used.path());
    EXPECT_EQ(ChooserFolder::startFolder(Kind::Movie), movies);
    // A cancelled chooser changes nothing.
    ChooserFolder::remember(Kind::Picture, QString());
    EXPECT_EQ(ChooserFolder::startFolder(Kind::Picture), used.path());

    // Gone since: the desktop folder again.
    used.remove();
    EXPECT_EQ(ChooserFolder::startFolder(Kind::Picture), pictures);

    // Kept in the preferences, so a relaunch starts where the last run left off.
    ChooserFolder::remember(Kind::Movie, movies + QStringLiteral("/Harbour.mov"));
    EXPECT_EQ(REALEasyPrefs::GetPrefFolderItem(QStringLiteral("MovieFolder"), QString()), movies);
    REALEasyPrefs::ResetForTests();
}

} // namespace
