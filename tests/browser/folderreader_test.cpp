/*
 * Tests FolderReader's listing of a single folder: names sorted without regard to case with a
 * fixed order for case-only ties, entry kinds and link flags read without following links,
 * single-path lookups, and an empty result with ok cleared for missing, non-folder and unreadable
 * paths. Each test builds a temporary LibraryTree in which a trailing slash marks a folder.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <sys/stat.h>

#include "browser/folderreader.h"
#include "librarytree.h"
#include "unreadable.h"

namespace {

// Reducing entries to their names lets each test check the whole order against one QStringList.
QStringList names(const QList<FolderEntry> &entries)
{
    QStringList out;
    for (const FolderEntry &e : entries)
        out << e.name;
    return out;
}

TEST(FolderReader, SortsNamesWithoutRegardToCase)
{
    LibraryTree tree{"beta", "Alpha", "alpha2/", "Gamma", "delta", "_under", "10 cams", "9 cams"};
    bool ok = false;
    const QList<FolderEntry> entries = FolderReader::read(tree.root(), &ok);
    EXPECT_TRUE(ok);
    // "_under" sorting ahead of "Alpha" puts the underscore before letters. "10 cams" sorting
    // ahead of "9 cams" shows that digits are compared one character at a time, not as numbers.
    EXPECT_EQ(names(entries), (QStringList{"10 cams", "9 cams", "_under", "Alpha", "alpha2", "beta", "delta",
                                           "Gamma"}));
}

TEST(FolderReader, NamesThatDifferOnlyInCaseKeepOneOrder)
{
    LibraryTree tree{"cam", "Cam", "CAM"};
    // Names that fold to the same text still get one fixed order, with capitals first.
    EXPECT_EQ(names(FolderReader::read(tree.root())), (QStringList{"CAM", "Cam", "cam"}));
}

TEST(FolderReader, NamesBeyondAsciiSortByTheirFoldedFormToo)
{
    // One such name takes the whole folder off the plain-ASCII road: same order rules.
    LibraryTree tree{"beta", "\u00dcber", "Alpha", "\u00fcber2", "Zeta", "cam", "Cam"};
    // The same tie-break holds past ASCII: "Cam" comes before "cam", and both Ü-names sort after
    // "Zeta".
    EXPECT_EQ(names(FolderReader::read(tree.root())),
              (QStringList{"Alpha", "beta", "Cam", "cam", "Zeta", "\u00dcber", "\u00fcber2"}));
}

TEST(FolderReader, TellsKindsAndLinksWithoutFollowingThem)
{
    LibraryTree tree{"folder/", "file", "folder/inner"};
    tree.link("to folder", tree.path("folder"));
    tree.link("to file", tree.path("file"));
    tree.link("broken", tree.path("nowhere"));
    tree.link("self", tree.path("self"));
    ::mkfifo(QFile::encodeName(tree.path("pipe")).constData(), 0600);

    const QList<FolderEntry> entries = FolderReader::read(tree.root());
    // Following "self" can only loop, and "broken" points at nothing, so neither has a target
    // whose kind could be read.
    ASSERT_EQ(names(entries), (QStringList{"file", "folder", "pipe", "to file", "to folder"}))
        << "broken links and a link to itself are left out";
    EXPECT_EQ(entries[0].kind, FolderEntry::Kind::File);
    EXPECT_FALSE(entries[0].link);
    EXPECT_EQ(entries[1].kind, FolderEntry::Kind::Folder);
    EXPECT_EQ(entries[2].kind, FolderEntry::Kind::Other);
    EXPECT_EQ(entries[3].kind, FolderEntry::Kind::File);
    EXPECT_TRUE(entries[3].link);
    EXPECT_EQ(entries[4].kind, FolderEntry::Kind::Folder);
    EXPECT_TRUE(entries[4].link);
}

TEST(FolderReader, EntryForAPathIgnoresTheTrailingSlash)
{
    LibraryTree tree{"folder/"};
    tree.link("link", tree.path("folder"));
    const auto folder = FolderReader::entryFor(tree.path("folder/"));
    ASSERT_TRUE(folder);
    EXPECT_EQ(folder->name, "folder");
    EXPECT_EQ(folder->kind, FolderEntry::Kind::Folder);
    const auto link = FolderReader::entryFor(tree.path("link/"));
    ASSERT_TRUE(link);
    EXPECT_TRUE(link->link) << "a link's own inode is asked, not its target's";
    EXPECT_FALSE(FolderReader::entryFor(tree.path("missing")));
    // An empty path gives no entry, the same as a missing one.
    EXPECT_FALSE(FolderReader::entryFor(QString()));
}

TEST(FolderReader, MissingOrUnreadableFolderGivesNothing)
{
    LibraryTree tree{"closed/", "closed/cam", "file"};
    bool ok = true;
    EXPECT_TRUE(FolderReader::read(tree.path("missing/"), &ok).isEmpty());
    EXPECT_FALSE(ok);
    EXPECT_TRUE(FolderReader::read(tree.path("file"), &ok).isEmpty());
    EXPECT_FALSE(ok);

    Unreadable closed(tree.path("closed"));
    // Removing read permission has no effect when the test runs with root's rights, so the check
    // would prove nothing.
    if (!closed.effective())
        GTEST_SKIP() << "cannot give up root's rights here";
    EXPECT_TRUE(FolderReader::read(tree.path("closed/"), &ok).isEmpty());
    EXPECT_FALSE(ok);
}

} // namespace
