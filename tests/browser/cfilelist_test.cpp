/*
 * Tests CFileList, the tree list that shows a library folder. The tests cover which entries it
 * lists (folders and files of registered kinds, but no names that start with a full stop), how
 * folders open and close while rows are counted over the whole flat list, selection by absolute
 * path and the signals it raises, the flat background walk, icons, and mouse and key handling.
 * FileListTest builds one LibraryTree and a list that has registered the kind "text" and explored
 * the root. FileListInputTest also shows that list, so real events reach its rows. shownNames and
 * rowOf read the rows through fileListModel.
 */
#include <gtest/gtest.h>

#include <memory>

#include <QApplication>
#include <QKeyEvent>
#include <QPixmap>
#include <QSignalSpy>
#include <QStorageInfo>
#include <QTest>

#include "browser/cfilelist.h"
#include "browser/filelistdelegate.h"
#include "librarytree.h"
#include "testpictures.h"
#include "unreadable.h"

namespace {

// A library as the browser shows it: folders, link files, and things a list leaves out.
class FileListTest : public ::testing::Test
{
protected:
    // Entries ending in "/" are folders. Names starting with a full stop are hidden and never
    // listed.
    FileListTest()
        : tree{"Europe/",      "Europe/paris", "Europe/Berlin",  "Europe/.hidden", "Europe/Alps/",
               "Europe/Alps/zermatt",          "asia/",          "asia/Tokyo",     "Zoo cam",
               "aquarium",     ".secret/",     ".secret/inside"}
    {
        // Files of other kinds, whose names say so.
        tree.write(QStringLiteral("Europe/photo.jpg"), jpegOf(Qt::darkCyan));
        // readme.txt and picture.png stay unlisted, although the first holds text; the GoodFile
        // test checks both.
        tree.write(QStringLiteral("readme.txt"), "Things to see in Lisbon\n");
        tree.write(QStringLiteral("picture.png"), pictureOf(Qt::darkCyan, {16, 16}, "PNG"));
        // A fixed size, so the four top rows leave empty space below them, which the input tests
        // click into.
        list.resize(240, 300);
        // The kind is registered before Explore, because a kind only counts from the next reading.
        list.AddType(QStringLiteral("text"));
        // Explore lists the top level only, with every folder closed.
        list.Explore(tree.root());
    }

    QStringList shownNames() const
    {
        QStringList names;
        for (int r = 0; r < list.rowCount(); ++r) {
            // Two spaces per depth level. For example, zermatt under Europe/Alps sits at depth 2
            // and shows as "    zermatt".
            const QString indent(list.fileListModel()->row(r).depth * 2, u' ');
            names << indent + list.model()->index(r, FileListModel::NameColumn).data().toString();
        }
        return names;
    }

    // Gives -1 when the path is not among the shown rows.
    int rowOf(const QString &relative) const { return list.fileListModel()->findRow(tree.path(relative)); }

    LibraryTree tree;
    CFileList list;
};

TEST_F(FileListTest, TopLevelIsSortedWithoutRegardToCaseAndLeavesOutHiddenAndOtherKinds)
{
    // The order ignores case, so "asia" comes before "Europe" and "Europe" before "Zoo cam".
    // Hidden names, the folder ".secret" and other kinds are left out.
    EXPECT_EQ(shownNames(), (QStringList{"aquarium", "asia", "Europe", "Zoo cam"}));
    EXPECT_EQ(list.GetBaseFolder(), tree.root());
}

TEST_F(FileListTest, WithoutRegisteredKindOnlyFoldersShow)
{
    CFileList folders;
    folders.Explore(tree.root());
    // With no kind registered, only the two top folders, asia and Europe, show.
    EXPECT_EQ(folders.rowCount(), 2);
    folders.AddType(QStringLiteral("TEXT"));
    EXPECT_EQ(folders.rowCount(), 2) << "a kind counts from the next reading on";
    folders.Explore(tree.root());
    EXPECT_EQ(folders.rowCount(), 4) << "kinds match without regard to case";
}

TEST_F(FileListTest, RowsCountDownTheWholeListAsFoldersOpenAndClose)
{
    list.setRowExpanded(rowOf("Europe/"), true);
    EXPECT_EQ(shownNames(),
              (QStringList{"aquarium", "asia", "Europe", "  Alps", "  Berlin", "  paris", "Zoo cam"}));
    list.setRowExpanded(rowOf("Europe/Alps/"), true);
    list.setRowExpanded(rowOf("asia/"), true);
    EXPECT_EQ(shownNames(), (QStringList{"aquarium", "asia", "  Tokyo", "Europe", "  Alps", "    zermatt",
                                         "  Berlin", "  paris", "Zoo cam"}));
    // Row 4 is the open Alps folder. Row 6 is Berlin, a file, counted after asia's Tokyo and Alps'
    // zermatt.
    EXPECT_TRUE(list.isRowExpanded(4));
    EXPECT_FALSE(list.isRowExpanded(6));

    list.setRowExpanded(rowOf("Europe/"), false);
    EXPECT_EQ(shownNames(), (QStringList{"aquarium", "asia", "  Tokyo", "Europe", "Zoo cam"}));
    list.setRowExpanded(rowOf("Europe/"), true);
    EXPECT_FALSE(list.isRowExpanded(rowOf("Europe/Alps/"))) << "a closed folder forgets what was open inside";

    list.setRowExpanded(rowOf("aquarium"), true);
    EXPECT_FALSE(list.isRowExpanded(rowOf("aquarium"))) << "a plain row does not open";
}

TEST_F(FileListTest, HiddenColumnHoldsTheAbsolutePath)
{
    list.setRowExpanded(rowOf("Europe/"), true);
    EXPECT_TRUE(list.isColumnHidden(FileListModel::EmptyColumn));
    EXPECT_TRUE(list.isColumnHidden(FileListModel::PathColumn));
    // The model has three columns, and the empty and path columns are hidden from view.
    EXPECT_EQ(list.model()->columnCount(), 3);
    // Row 2 is Europe, because it comes after aquarium and asia.
    EXPECT_EQ(list.rowPath(2), tree.path("Europe/")) << "a folder's path ends with /";
    EXPECT_EQ(list.rowPath(4), tree.path("Europe/Berlin"));
    EXPECT_EQ(list.model()->index(4, FileListModel::PathColumn).data().toString(), tree.path("Europe/Berlin"));
    EXPECT_EQ(list.model()->index(4, FileListModel::EmptyColumn).data().toString(), QString());
    // A row outside the list gives an empty path.
    EXPECT_EQ(list.rowPath(99), QString());
}

TEST_F(FileListTest, SelectionGoesThroughThePath)
{
    QSignalSpy files(&list, &CFileList::FileSelected);
    QSignalSpy folders(&list, &CFileList::FolderSelected);
    QSignalSpy none(&list, &CFileList::NoneSelected);
    QSignalSpy changes(&list, &CFileList::Change);
    // -1 means that no row is selected.
    EXPECT_EQ(list.GetSelection(), -1);
    EXPECT_EQ(list.GetSelectedItem(), QString());

    list.SelectFolderItem(tree.path("Zoo cam"));
    // "Zoo cam" is row 3 of the four top rows.
    EXPECT_EQ(list.GetSelection(), 3);
    EXPECT_EQ(list.currentIndex().row(), 3);
    EXPECT_EQ(list.GetSelectedItem(), tree.path("Zoo cam"));
    ASSERT_EQ(files.size(), 1);
    EXPECT_EQ(files[0][0].toString(), tree.path("Zoo cam"));

    list.SelectFolderItem(tree.path("asia/"));
    ASSERT_EQ(folders.size(), 1);
    EXPECT_EQ(folders[0][0].toString(), tree.path("asia/"));
    EXPECT_EQ(none.size(), 1) << "deselecting first is a change of its own";

    list.SelectFolderItem(tree.path("Europe/paris"));
    // paris lies inside the closed Europe folder, so it has no row to select.
    EXPECT_EQ(list.GetSelection(), -1) << "a row not shown is not selected";
    EXPECT_EQ(none.size(), 2);
    list.SelectFolderItem(QString());
    EXPECT_EQ(none.size(), 2) << "nothing was selected, nothing changed";
    // Each FileSelected, FolderSelected and NoneSelected came with one Change.
    EXPECT_EQ(changes.size(), files.size() + folders.size() + none.size());
}

TEST_F(FileListTest, SelectionEventsTellWhatThePathMakesNow)
{
    list.setRowExpanded(rowOf("Europe/"), true);
    QSignalSpy files(&list, &CFileList::FileSelected);
    QSignalSpy none(&list, &CFileList::NoneSelected);

    QFile::remove(tree.path("aquarium"));
    list.SelectFolderItem(tree.path("aquarium"));
    EXPECT_EQ(files.size(), 1) << "a file deleted behind the list's back is still an item of its folder";

    // Selecting Berlin first deselects aquarium, which counts as the first NoneSelected.
    list.SelectFolderItem(tree.path("Europe/Berlin"));
    QDir(tree.path("Europe")).removeRecursively();
    // DoChange looks at the path again, finds that Berlin's folder is gone, and raises the second
    // NoneSelected.
    list.DoChange();
    EXPECT_EQ(none.size(), 2) << "with its folder gone the path makes no item";

    // With one-click selection off, selecting asia raises no NoneSelected, yet the item is still
    // recorded.
    list.SetOneClickSelection(false);
    list.SelectFolderItem(tree.path("asia/"));
    EXPECT_EQ(none.size(), 2);
    EXPECT_EQ(list.GetSelectedItem(), tree.path("asia/"));
}

TEST_F(FileListTest, SelectFileRaisesTheEventAndSelectsNothing)
{
    QSignalSpy files(&list, &CFileList::FileSelected);
    QSignalSpy changes(&list, &CFileList::Change);
    // paris has no row while Europe is closed. The signal is still raised, but the selection and
    // Change stay untouched.
    list.SelectFile(tree.path("Europe/paris"));
    ASSERT_EQ(files.size(), 1);
    EXPECT_EQ(files[0][0].toString(), tree.path("Europe/paris"));
    EXPECT_EQ(list.GetSelection(), -1);
    EXPECT_EQ(changes.size(), 0);
}

TEST_F(FileListTest, ClosingTheFolderOfTheSelectedRowLeavesNoSelection)
{
    // Europe is opened first, so that paris has a row to select.
    list.OpenFolderItem(tree.path("Europe/paris"));
    list.SelectFolderItem(tree.path("Europe/paris"));
    QSignalSpy none(&list, &CFileList::NoneSelected);
    list.setRowExpanded(rowOf("Europe/"), false);
    EXPECT_EQ(list.GetSelection(), -1);
    EXPECT_EQ(none.size(), 1);
}

TEST_F(FileListTest, OpenFolderItemOpensTheAncestorsFromTheTopDown)
{
    // Europe and then Alps are opened, from the top down.
    list.OpenFolderItem(tree.path("Europe/Alps/zermatt"));
    EXPECT_EQ(shownNames(), (QStringList{"aquarium", "asia", "Europe", "  Alps", "    zermatt", "  Berlin",
                                         "  paris", "Zoo cam"}));
    list.OpenFolderItem(tree.path("asia/"));
    EXPECT_TRUE(list.isRowExpanded(rowOf("asia/")));
    EXPECT_TRUE(list.isRowExpanded(rowOf("Europe/Alps/"))) << "other open folders stay open";
}

TEST_F(FileListTest, OpenFolderItemReadsTheLastFolderAnew)
{
    list.OpenFolderItem(tree.path("Europe/Alps/"));
    // Both entries are added after Alps was opened.
    tree.add(QStringLiteral("Europe/Alps/andermatt"));
    tree.add(QStringLiteral("Europe/Amsterdam"));
    // Only Alps, the folder of the file, is read again. andermatt appears, but Amsterdam does not
    // until Europe itself is reopened below.
    list.OpenFolderItem(tree.path("Europe/Alps/andermatt"));
    EXPECT_EQ(shownNames(), (QStringList{"aquarium", "asia", "Europe", "  Alps", "    andermatt", "    zermatt",
                                         "  Berlin", "  paris", "Zoo cam"}))
        << "the file's folder is read again; folders above keep their rows";

    list.OpenFolderItem(tree.path("Europe/"));
    EXPECT_EQ(shownNames(), (QStringList{"aquarium", "asia", "Europe", "  Alps", "  Amsterdam", "  Berlin",
                                         "  paris", "Zoo cam"}))
        << "a folder is read again itself, and what was open in it closes";
}

TEST_F(FileListTest, OpenFolderItemOutsideTheListOrOnItsBaseOpensNothing)
{
    const QStringList before = shownNames();
    // The null string, the base itself, paths outside the tree, a path under a missing folder, and
    // a relative path.
    for (const QString &item : {QString(), tree.root(), QStringLiteral("/usr/share/"), QStringLiteral("/"),
                                tree.path("nowhere/deeper/cam"), QStringLiteral("relative/path")}) {
        list.OpenFolderItem(item);
        EXPECT_EQ(shownNames(), before) << qPrintable(item);
    }
}

TEST_F(FileListTest, PathsCompareExactlySinceLinuxNamesDifferInCase)
{
    // The lowercase europe is a second folder beside Europe, because the names differ in case.
    tree.add(QStringLiteral("europe/"));
    tree.add(QStringLiteral("europe/lower"));
    list.Explore(tree.root());
    list.OpenFolderItem(tree.path("europe/"));
    EXPECT_TRUE(list.isRowExpanded(rowOf("europe/")));
    EXPECT_FALSE(list.isRowExpanded(rowOf("Europe/")));
    // The all-uppercase path matches neither folder.
    list.SelectFolderItem(tree.path("EUROPE/"));
    EXPECT_EQ(list.GetSelection(), -1);
}

TEST_F(FileListTest, AFolderNamedWithoutItsSlashIsStillAFolder)
{
    // The folder's path without its trailing slash still opens it.
    list.OpenFolderItem(tree.root() + QStringLiteral("/Europe"));
    EXPECT_TRUE(list.isRowExpanded(rowOf("Europe/")));
    // The "." segment is resolved, and the selected item comes back with a folder's trailing
    // slash.
    list.SelectFolderItem(tree.path("Europe/./Alps"));
    EXPECT_EQ(list.GetSelectedItem(), tree.path("Europe/Alps/"));
}

TEST_F(FileListTest, RelistingDropsTheSelectionAsAChange)
{
    list.SelectFolderItem(tree.path("aquarium"));
    QSignalSpy none(&list, &CFileList::NoneSelected);
    // Listing the root again drops the old selection and raises NoneSelected once.
    list.Explore(tree.root());
    EXPECT_EQ(none.size(), 1);
    EXPECT_EQ(list.GetSelection(), -1);
}

TEST_F(FileListTest, ExpandAllOpensEveryDepth)
{
    tree.add(QStringLiteral("Europe/Alps/Swiss/"));
    tree.add(QStringLiteral("Europe/Alps/Swiss/Deep/"));
    tree.add(QStringLiteral("Europe/Alps/Swiss/Deep/cam"));
    list.Explore(tree.root());
    list.ExpandAll();
    for (int r = 0; r < list.rowCount(); ++r) {
        if (list.fileListModel()->row(r).folder) {
            EXPECT_TRUE(list.isRowExpanded(r)) << qPrintable(list.rowPath(r));
        }
    }
    EXPECT_GE(rowOf("Europe/Alps/Swiss/Deep/cam"), 0);
    // Twelve rows: the four top rows, Tokyo, and under Europe: Alps, Swiss, Deep, cam, zermatt,
    // Berlin and paris. photo.jpg and .hidden stay out.
    EXPECT_EQ(list.rowCount(), 12);
}

TEST_F(FileListTest, ALinkLoopIsShownButNeverWalked)
{
    // loop points back at the root, and up points from Alps back to Europe.
    tree.link(QStringLiteral("Europe/loop"), tree.root());
    tree.link(QStringLiteral("Europe/Alps/up"), tree.path("Europe"));
    list.Explore(tree.root());

    list.ExpandAll();
    const int loop = rowOf("Europe/loop/");
    ASSERT_GE(loop, 0) << "a link to a folder is listed as a folder";
    EXPECT_TRUE(list.fileListModel()->row(loop).link);
    EXPECT_FALSE(list.isRowExpanded(loop));
    EXPECT_FALSE(list.isRowExpanded(rowOf("Europe/Alps/up/")));
    // Eleven rows: ExpandAll opened every real folder but neither link. The two links are counted
    // as closed rows.
    EXPECT_EQ(list.rowCount(), 11);

    // Opened by hand, one level at a time, under the link's own path.
    list.OpenFolderItem(tree.path("Europe/loop/Europe/loop/asia/Tokyo"));
    EXPECT_GE(rowOf("Europe/loop/Europe/loop/asia/Tokyo"), 0);
    // A second ExpandAll still leaves the deeper copy of the link closed.
    list.ExpandAll();
    EXPECT_FALSE(list.isRowExpanded(rowOf("Europe/loop/Europe/loop/Europe/loop/")));

    CFileList walked;
    walked.AddType(QStringLiteral("text"));
    // The flat walk appends one row per file: aquarium, Zoo cam, Tokyo, zermatt, Berlin and paris.
    walked.ExploreNoHier(tree.root());
    // The walk runs in the background, so the test waits up to five seconds for it to end.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !walked.isExploring(); }, 5000));
    EXPECT_EQ(walked.rowCount(), 6) << "the flat walk finds each file once";
}

TEST_F(FileListTest, UnreadableFoldersOpenEmpty)
{
    tree.add(QStringLiteral("closed/"));
    tree.add(QStringLiteral("closed/cam"));
    list.Explore(tree.root());
    {
        Unreadable closed(tree.path("closed"));
        // Where the tests run with root's rights, the folder stays readable and the test is
        // skipped.
        if (!closed.effective())
            GTEST_SKIP() << "cannot give up root's rights here";
        // The unreadable folder still counts as open, but it shows no rows.
        list.setRowExpanded(rowOf("closed/"), true);
        EXPECT_TRUE(list.isRowExpanded(rowOf("closed/")));
        list.OpenFolderItem(tree.path("closed/cam"));
        list.ExpandAll();
        EXPECT_EQ(rowOf("closed/cam"), -1);

        CFileList base;
        // An unreadable base gives an empty list.
        base.Explore(tree.path("closed/"));
        EXPECT_EQ(base.rowCount(), 0);
    }
}

// A folder gone from the disk opens empty: one first opened after it went, and one open
// when it went, once it is read again. An open folder keeps its rows until then.
TEST_F(FileListTest, VanishedFoldersOpenEmpty)
{
    // Europe is opened before both folders are removed, and asia only after.
    list.setRowExpanded(rowOf("Europe/"), true);
    ASSERT_TRUE(QDir(tree.path("asia")).removeRecursively());
    ASSERT_TRUE(QDir(tree.path("Europe")).removeRecursively());
    list.setRowExpanded(rowOf("asia/"), true);
    EXPECT_TRUE(list.isRowExpanded(rowOf("asia/")));
    // The open Europe keeps paris until it is read again.
    EXPECT_GE(rowOf("Europe/paris"), 0);
    // Reading Europe again leaves it open and empty.
    list.OpenFolderItem(tree.path("Europe/"));
    EXPECT_TRUE(list.isRowExpanded(rowOf("Europe/")));
    EXPECT_EQ(shownNames(), (QStringList{"aquarium", "asia", "Europe", "Zoo cam"}));
}

TEST_F(FileListTest, AddNewFolderAppendsOneRowWhateverTheRule)
{
    tree.add(QStringLiteral("Africa/"));
    tree.add(QStringLiteral("Africa/cairo"));
    // New rows go at the end, out of sort order. picture.png is appended too, although the listing
    // rule would leave it out.
    list.AddNewFolder(tree.path("Africa/"));
    list.AddNewFolder(tree.path("picture.png"));
    EXPECT_EQ(shownNames(), (QStringList{"aquarium", "asia", "Europe", "Zoo cam", "Africa", "picture.png"}));
    // Row 4 is Africa, a folder row that opens below to show cairo.
    EXPECT_TRUE(list.fileListModel()->row(4).folder);
    EXPECT_EQ(list.rowPath(4), tree.path("Africa/"));
    list.setRowExpanded(4, true);
    EXPECT_EQ(list.rowPath(5), tree.path("Africa/cairo"));
    list.RemoveRow(4);
    EXPECT_EQ(shownNames(), (QStringList{"aquarium", "asia", "Europe", "Zoo cam", "picture.png"}))
        << "removing an open folder's row takes its rows too";
}

TEST_F(FileListTest, ExploreNoHierAppendsFilesDepthFirst)
{
    QSignalSpy changes(&list, &CFileList::Change);
    // The walk appends only files, with no folder rows, after the existing top rows. Alps' zermatt
    // comes before Berlin and paris because it is depth first.
    list.ExploreNoHier(tree.path("Europe/"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !list.isExploring(); }, 5000));
    EXPECT_EQ(shownNames(), (QStringList{"aquarium", "asia", "Europe", "Zoo cam", "zermatt", "Berlin", "paris"}));
    EXPECT_EQ(list.rowPath(4), tree.path("Europe/Alps/zermatt"));
    // The base folder stays the root that Explore set.
    EXPECT_EQ(list.GetBaseFolder(), tree.root());
}

TEST_F(FileListTest, ClosingTheListEndsItsWalk)
{
    for (int i = 0; i < 2000; ++i)
        tree.add(QStringLiteral("Many/%1/cam").arg(i % 50) + QString::number(i));
    auto walking = std::make_unique<CFileList>();
    walking->AddType(QStringLiteral("text"));
    walking->ExploreNoHier(tree.root());
    EXPECT_TRUE(walking->isExploring());
    walking.reset();
    // Anything the walk had already queued is delivered after the list is gone. The test checks
    // only that this does not crash.
    QCoreApplication::processEvents();
}

TEST_F(FileListTest, ShowInvisiblesListsAgainOnlyOnAChange)
{
    list.setRowExpanded(rowOf("Europe/"), true);
    // false is already the setting, so nothing is rebuilt and Europe stays open.
    list.SetShowInvisibles(false);
    EXPECT_TRUE(list.isRowExpanded(rowOf("Europe/")));
    list.SetShowInvisibles(true);
    EXPECT_EQ(shownNames(), (QStringList{"aquarium", "asia", "Europe", "Zoo cam"}))
        << "rebuilt, every folder closed; names with a leading full stop still never show";
}

TEST_F(FileListTest, ExploreVolumesListsMountedVolumesAsPlainRows)
{
    // A chroot or a bare container may show no mounted volume at all.
    const qsizetype volumes = QStorageInfo::mountedVolumes().size();
    if (volumes == 0)
        GTEST_SKIP() << "no mounted volume is visible here";
    list.ExploreVolumes();
    // One row per mounted volume, with an empty base folder. Each row's path ends with "/", and
    // none is a folder row.
    ASSERT_EQ(list.rowCount(), volumes);
    EXPECT_EQ(list.GetBaseFolder(), QString());
    for (int r = 0; r < list.rowCount(); ++r) {
        EXPECT_TRUE(list.rowPath(r).endsWith(u'/'));
        EXPECT_FALSE(list.fileListModel()->row(r).folder);
    }
}

// Each call gives a separate pixmap, so the cacheKey values tell the icons apart.
QIcon solidIcon(Qt::GlobalColor colour)
{
    QPixmap pixmap(16, 16);
    pixmap.fill(colour);
    return QIcon(pixmap);
}

TEST_F(FileListTest, RowIconsFollowTheRegistrations)
{
    const QIcon byName = solidIcon(Qt::red);
    const QIcon firstType = solidIcon(Qt::green);
    const QIcon laterType = solidIcon(Qt::blue);
    const QIcon png = solidIcon(Qt::yellow);
    // The uppercase name still matches "Zoo cam".
    list.AddFileIconByName(QStringLiteral("ZOO CAM"), byName);
    list.AddFileIconByName(QStringLiteral("asia"), byName);
    list.AddFileIconByName(QStringLiteral("picture.png"), png);

    EXPECT_EQ(list.GetFileIcon(tree.path("Zoo cam")).cacheKey(), byName.cacheKey()) << "names match without case";
    // A registration by name does not apply to the folder asia.
    EXPECT_NE(list.GetFileIcon(tree.path("asia/")).cacheKey(), byName.cacheKey()) << "folders keep their own";
    EXPECT_EQ(list.GetFileIcon(tree.path("picture.png")).cacheKey(), png.cacheKey()) << "any file by name";

    list.AddFileIconByType(QStringLiteral("text"), firstType);
    // "Text" names the same kind as "text" because case is ignored, and this later icon replaces
    // the first.
    list.AddFileIconByType(QStringLiteral("Text"), laterType);
    EXPECT_EQ(list.GetFileIcon(tree.path("Zoo cam")).cacheKey(), laterType.cacheKey())
        << "the kind's icon wins over the name's, the later registration over the earlier";
    // The model's decoration role shows the same icon that GetFileIcon gives.
    const QIcon shown =
        list.model()->index(rowOf("aquarium"), FileListModel::NameColumn).data(Qt::DecorationRole).value<QIcon>();
    EXPECT_EQ(shown.cacheKey(), laterType.cacheKey());
    // Folders and unlisted files still get an icon of some kind.
    EXPECT_FALSE(list.GetFileIcon(tree.path("Europe/")).isNull());
    EXPECT_FALSE(list.GetFileIcon(tree.path("readme.txt")).isNull());
}

TEST_F(FileListTest, GoodFileIsTheListingRule)
{
    // A link to a listed file is itself a good file.
    tree.link(QStringLiteral("linked cam"), tree.path("aquarium"));
    EXPECT_TRUE(list.GoodFile(tree.path("aquarium")));
    EXPECT_TRUE(list.GoodFile(tree.path("linked cam")));
    EXPECT_TRUE(list.GoodFile(tree.path("Europe/")));
    EXPECT_TRUE(list.GoodFile(tree.path("Europe")));
    EXPECT_FALSE(list.GoodFile(tree.path("Europe/.hidden")));
    EXPECT_FALSE(list.GoodFile(tree.path(".secret/")));
    EXPECT_FALSE(list.GoodFile(tree.path("readme.txt")));
    EXPECT_FALSE(list.GoodFile(tree.path("picture.png")));
    EXPECT_FALSE(list.GoodFile(tree.path("missing")));
}

// Events the list handles itself, sent as the window system would.
class FileListInputTest : public FileListTest
{
protected:
    FileListInputTest()
    {
        // Showing the list and waiting for it to be exposed gives visualRect real geometry, so the
        // mouse events below land on rows.
        list.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&list));
    }

    QPoint centreOf(int row) const
    {
        return list.visualRect(list.model()->index(row, FileListModel::NameColumn)).center();
    }

    QPoint disclosureOf(int row) const
    {
        const QRect cell = list.visualRect(list.model()->index(row, FileListModel::NameColumn));
        // The delegate places the triangle according to the row's depth, so a nested row's
        // triangle sits further in.
        return FileListDelegate::disclosureRect(cell, list.fileListModel()->row(row).depth).center();
    }

    bool pressReturn()
    {
        // The event is sent directly, so isAccepted tells whether the list used the key or left it
        // to others.
        QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"));
        QApplication::sendEvent(&list, &press);
        return press.isAccepted();
    }
};

TEST_F(FileListInputTest, ReturnOpensAndClosesTheSelectedFolder)
{
    QSignalSpy files(&list, &CFileList::FileDoubleClicked);
    QSignalSpy folders(&list, &CFileList::FolderDoubleClicked);
    EXPECT_FALSE(pressReturn()) << "with no selection the key is left to others";
    list.SelectFolderItem(tree.path("Europe/"));
    EXPECT_TRUE(pressReturn());
    EXPECT_TRUE(list.isRowExpanded(rowOf("Europe/")));
    // A second Return closes the folder again.
    EXPECT_TRUE(pressReturn());
    EXPECT_FALSE(list.isRowExpanded(rowOf("Europe/")));
    EXPECT_EQ(files.size() + folders.size(), 0) << "a folder row opens and closes, and is not opened twice";
}

// On a row that does not open, Return raises what a double-click on it raises, so the
// keyboard opens what the mouse does: a webcam, or a found folder of a flat list.
TEST_F(FileListInputTest, ReturnOnARowThatDoesNotOpenIsADoubleClick)
{
    FileListRow found;
    found.name = QStringLiteral("asia");
    found.path = tree.path("asia/");
    found.folder = true;
    // The row is marked plain: it is a found folder of a flat list and does not open.
    found.plain = true;
    list.fileListModel()->appendRows({found});
    const struct
    {
        const char *name;
        int row;
        bool file;
        QString item;
    } rows[] = {
        {"File", rowOf("aquarium"), true, tree.path("aquarium")},
        {"PlainFolder", list.rowCount() - 1, false, tree.path("asia/")},
    };
    for (const auto &row : rows) {
        QSignalSpy files(&list, &CFileList::FileDoubleClicked);
        QSignalSpy folders(&list, &CFileList::FolderDoubleClicked);
        list.selectRow(row.row);
        const int count = list.rowCount();
        EXPECT_TRUE(pressReturn()) << row.name;
        QSignalSpy &raised = row.file ? files : folders;
        ASSERT_EQ(raised.size(), 1) << row.name;
        EXPECT_EQ(raised[0][0].toString(), row.item) << row.name;
        EXPECT_EQ(files.size() + folders.size(), 1) << row.name;
        // The row count is unchanged, so the plain folder did not open.
        EXPECT_EQ(list.rowCount(), count) << row.name;
    }
}

TEST_F(FileListInputTest, ArrowsOpenAndCloseFolders)
{
    list.setFocus();
    list.SelectFolderItem(tree.path("Europe/"));
    QTest::keyClick(&list, Qt::Key_Right);
    EXPECT_TRUE(list.isRowExpanded(rowOf("Europe/")));
    list.SelectFolderItem(tree.path("Europe/paris"));
    QTest::keyClick(&list, Qt::Key_Left);
    EXPECT_EQ(list.GetSelectedItem(), tree.path("Europe/")) << "left on a closed row goes up to its folder";
    QTest::keyClick(&list, Qt::Key_Left);
    EXPECT_FALSE(list.isRowExpanded(rowOf("Europe/")));
    // Down from the closed Europe row moves to Zoo cam, the next top row.
    QTest::keyClick(&list, Qt::Key_Down);
    EXPECT_EQ(list.GetSelectedItem(), tree.path("Zoo cam")) << "other keys move as usual";
}

TEST_F(FileListInputTest, DoubleClickTellsFileFromFolder)
{
    QSignalSpy files(&list, &CFileList::FileDoubleClicked);
    QSignalSpy folders(&list, &CFileList::FolderDoubleClicked);

    // The point lies below the last row, so the double-click hits no row.
    QTest::mouseDClick(list.viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(200, 280));
    EXPECT_EQ(files.size() + folders.size(), 0) << "nothing selected, nothing raised";

    // A click selects the row before the double-click.
    QTest::mouseClick(list.viewport(), Qt::LeftButton, Qt::NoModifier, centreOf(0));
    QTest::mouseDClick(list.viewport(), Qt::LeftButton, Qt::NoModifier, centreOf(0));
    ASSERT_EQ(files.size(), 1);
    EXPECT_EQ(files[0][0].toString(), tree.path("aquarium"));

    QTest::mouseClick(list.viewport(), Qt::LeftButton, Qt::NoModifier, centreOf(1));
    QTest::mouseDClick(list.viewport(), Qt::LeftButton, Qt::NoModifier, centreOf(1));
    ASSERT_EQ(folders.size(), 1);
    EXPECT_EQ(folders[0][0].toString(), tree.path("asia/"));
    EXPECT_FALSE(list.isRowExpanded(1)) << "opening on a double-click is the owner's choice";
}

TEST_F(FileListInputTest, TheTriangleOpensAndClosesWithoutSelecting)
{
    const int europe = rowOf("Europe/");
    QTest::mouseClick(list.viewport(), Qt::LeftButton, Qt::NoModifier, disclosureOf(europe));
    EXPECT_TRUE(list.isRowExpanded(europe));
    EXPECT_EQ(list.GetSelection(), -1);
    const int alps = rowOf("Europe/Alps/");
    QTest::mouseClick(list.viewport(), Qt::LeftButton, Qt::NoModifier, disclosureOf(alps));
    EXPECT_TRUE(list.isRowExpanded(alps)) << "a nested row's triangle sits one step in";
    QTest::mouseClick(list.viewport(), Qt::LeftButton, Qt::NoModifier, disclosureOf(europe));
    EXPECT_FALSE(list.isRowExpanded(europe));
}

TEST_F(FileListInputTest, InitializeFillsThroughTheOwnerThenTakesTheFocus)
{
    CFileList fresh;
    fresh.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&fresh));
    // Initialize raises InitializeEvent, and this slot fills the list as its owner would.
    QObject::connect(&fresh, &CFileList::InitializeEvent, &fresh, [&] { fresh.Explore(tree.root()); });
    QSignalSpy focus(&fresh, &CFileList::GotFocus);
    fresh.activateWindow();
    fresh.Initialize();
    // Two rows, asia and Europe, because this list registered no kind.
    EXPECT_EQ(fresh.rowCount(), 2);
    // The focus may arrive through the event loop, so the test waits for it.
    EXPECT_TRUE(QTest::qWaitFor([&] { return fresh.hasFocus(); }));
    EXPECT_GE(focus.size(), 1);
}

TEST_F(FileListInputTest, ContextualClickNamesTheRow)
{
    QSignalSpy clicks(&list, &CFileList::CellContextClick);
    // The centre of row 2, then a point below the last row.
    QContextMenuEvent onRow(QContextMenuEvent::Mouse, centreOf(2), list.viewport()->mapToGlobal(centreOf(2)));
    QApplication::sendEvent(list.viewport(), &onRow);
    QContextMenuEvent below(QContextMenuEvent::Mouse, QPoint(100, 280), list.viewport()->mapToGlobal(QPoint(100, 280)));
    QApplication::sendEvent(list.viewport(), &below);
    ASSERT_EQ(clicks.size(), 2);
    EXPECT_EQ(clicks[0][0].toInt(), 2);
    // A click below the rows is reported as row -1.
    EXPECT_EQ(clicks[1][0].toInt(), -1);
}

} // namespace
