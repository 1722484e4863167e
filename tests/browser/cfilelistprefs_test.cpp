/*
 * Checks that a CFileList's open folders and selection survive a preferences store that is written
 * and read back through REALEasyPrefs. Each test fills a list from a LibraryTree and saves it
 * under a key with SetPrefFileList. It then calls restart to write and reopen the store, fills a
 * fresh list and restores it with GetPrefFileList. Rows, expansion flags and selection are
 * compared through stateOf. The fixture opens the store in its constructor and resets it in its
 * destructor, so no test sees another's saved values.
 */
#include <gtest/gtest.h>

#include <QFile>

#include "browser/cfilelist.h"
#include "librarytree.h"
#include "shared/realeasyprefs.h"

namespace {

struct ListState
{
    QStringList paths;
    QList<bool> expanded;
    QString selection;

    bool operator==(const ListState &) const = default;
};

// Collects every row's path and expanded flag in row order, plus the selected item, so two lists
// compare equal only when they show the same rows, opened the same way, with the same selection.
ListState stateOf(const CFileList &list)
{
    ListState state;
    for (int r = 0; r < list.rowCount(); ++r) {
        state.paths << list.rowPath(r);
        state.expanded << list.isRowExpanded(r);
    }
    state.selection = list.GetSelectedItem();
    return state;
}

class FileListPrefsTest : public ::testing::Test
{
protected:
    FileListPrefsTest()
    {
        REALEasyPrefs::InitPrefFile(QStringLiteral("Oculora Prefs."), QStringLiteral("Oculora"));
    }
    ~FileListPrefsTest() override { REALEasyPrefs::ResetForTests(); }

    // Writes the store and opens it again, as a quit and a new launch do.
    static void restart()
    {
        QString error;
        ASSERT_TRUE(REALEasyPrefs::WritePrefsFile(&error)) << qPrintable(error);
        REALEasyPrefs::InitPrefFile(QStringLiteral("Oculora Prefs."), QStringLiteral("Oculora"));
    }

    static void fill(CFileList &list, const QString &root)
    {
        list.AddType(QStringLiteral("text"));
        list.Explore(root);
    }

    LibraryTree tree{"Europe/",       "Europe/paris",  "Europe/Alps/", "Europe/Alps/zermatt", "Europe/Alps/Swiss/",
                     "Europe/Alps/Swiss/davos",        "Zürich/",      "Zürich/Hauptbahnhof", "asia/",
                     "asia/Tokyo",    "aquarium"};
};

TEST_F(FileListPrefsTest, OpenFoldersAndSelectionComeBackAfterARestart)
{
    ListState saved;
    {
        // The first list lives in its own block so it is destroyed before restart; the second list
        // then gets nothing from the first except what the store holds.
        CFileList list;
        fill(list, tree.root());
        list.OpenFolderItem(tree.path("Europe/Alps/Swiss/davos"));
        list.OpenFolderItem(tree.path("Zürich/Hauptbahnhof"));
        list.SelectFolderItem(tree.path("Europe/Alps/Swiss/davos"));
        saved = stateOf(list);
        // The four expanded rows are Europe, Alps, Swiss and Zürich: opening an item expands every
        // folder above it.
        ASSERT_EQ(saved.expanded.count(true), 4);
        REALEasyPrefs::SetPrefFileList(QStringLiteral("camsList"), list);
    }
    restart();

    CFileList list;
    fill(list, tree.root());
    EXPECT_TRUE(REALEasyPrefs::GetPrefFileList(QStringLiteral("camsList"), list));
    EXPECT_EQ(stateOf(list).paths, saved.paths);
    EXPECT_EQ(stateOf(list).expanded, saved.expanded);
    EXPECT_EQ(stateOf(list).selection, saved.selection);
    // The first saved item, under the list's key with " Item 0" appended, is the Europe folder's
    // path.
    EXPECT_EQ(REALEasyPrefs::GetPrefFolderItem(QStringLiteral("camsList Item 0"), QString()), tree.path("Europe/"));
}

TEST_F(FileListPrefsTest, NothingSavedLeavesTheListAsListed)
{
    {
        CFileList list;
        fill(list, tree.root());
        REALEasyPrefs::SetPrefFileList(QStringLiteral("userList"), list);
    }
    restart();
    CFileList list;
    fill(list, tree.root());
    const ListState listed = stateOf(list);
    // With no folder opened and nothing selected when the list was saved, GetPrefFileList reports
    // false and the list keeps its freshly filled state.
    EXPECT_FALSE(REALEasyPrefs::GetPrefFileList(QStringLiteral("userList"), list));
    EXPECT_EQ(stateOf(list), listed);
}

TEST_F(FileListPrefsTest, SavedFoldersThatAreGoneAreSkipped)
{
    {
        CFileList list;
        fill(list, tree.root());
        list.OpenFolderItem(tree.path("asia/Tokyo"));
        list.OpenFolderItem(tree.path("Europe/Alps/zermatt"));
        list.SelectFolderItem(tree.path("asia/Tokyo"));
        REALEasyPrefs::SetPrefFileList(QStringLiteral("camsList"), list);
    }
    restart();
    // Removing asia after the save leaves a stored open folder and a stored selection that no
    // longer exist. The restore must skip them, keeping Alps open and leaving no row selected
    // (-1).
    QDir(tree.path("asia")).removeRecursively();

    CFileList list;
    fill(list, tree.root());
    EXPECT_TRUE(REALEasyPrefs::GetPrefFileList(QStringLiteral("camsList"), list));
    EXPECT_TRUE(list.isRowExpanded(list.fileListModel()->findRow(tree.path("Europe/Alps/"))));
    EXPECT_EQ(list.GetSelection(), -1);
}

} // namespace
