#include <atomic>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include "browser/librarytree.h"
#include "browser/unreadable.h"
#include "tools/librarywalk.h"
#include "tools/searchthread.h"

namespace {

// A library whose root folder has a name of its own, as the user's library has.
class Library
{
public:
    Library()
        : tree({"Oculora User Cams/Spain/Madrid", "Oculora User Cams/Spain/sevilla", "Oculora User Cams/Spain/Madrid.jpg",
                "Oculora User Cams/Spain/.Toledo", "Oculora User Cams/France/Paris", "Oculora User Cams/France/Lyon",
                "Oculora User Cams/.Secret/Madrid", "Oculora User Cams/Empty/", "Oculora User Cams/User Guide"})
    {
        // A link back to the root: listed when it matches, never entered.
        tree.link(QStringLiteral("Oculora User Cams/Loop"), tree.path(QStringLiteral("Oculora User Cams")));
    }
    QString root() const { return tree.path(QStringLiteral("Oculora User Cams/")); }

    // What a search for the text finds, as relative paths in walk order.
    QStringList search(const QString &text) const
    {
        SearchThread thread(text, root(), {QStringLiteral("text")});
        QStringList found;
        QObject::connect(
            &thread, &SearchThread::found, &thread,
            [&](const std::vector<FileListRow> &rows) {
                for (const FileListRow &row : rows)
                    found.append(row.path.mid(root().size()).replace(u'/', u':'));
            },
            Qt::DirectConnection);
        thread.start();
        thread.wait();
        return found;
    }

    LibraryTree tree;
};

struct MatchCase
{
    const char *name;
    const char *text;
    QStringList expected;
};

class MatchingRule : public ::testing::TestWithParam<MatchCase>
{
};

TEST_P(MatchingRule, FindsTheRelativePathsThatHoldTheText)
{
    static const Library library;
    EXPECT_EQ(library.search(QString::fromUtf8(GetParam().text)), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, MatchingRule,
    ::testing::Values(
        // A matching folder comes before its contents, which all match through it.
        MatchCase{"folder_then_its_items", "spa", {"Spain:", "Spain:Madrid", "Spain:sevilla"}},
        MatchCase{"case_never_matters", "MADRID", {"Spain:Madrid"}},
        MatchCase{"colon_matches_across_levels", "n:m", {"Spain:Madrid"}},
        MatchCase{"a_folder_path_ends_in_a_colon", "france:", {"France:", "France:Lyon", "France:Paris"}},
        // The root is "Oculora User Cams": only the item's own path below it counts.
        MatchCase{"the_root_name_never_takes_part", "user", {"User Guide"}},
        MatchCase{"other_kinds_and_hidden_items_never", "toledo", {}},
        MatchCase{"a_link_to_a_folder_is_listed_not_entered", "loop", {"Loop:"}},
        MatchCase{"a_blank_matches_blanks", " ", {"User Guide"}},
        MatchCase{"an_empty_folder_is_an_item", "empty", {"Empty:"}}),
    [](const ::testing::TestParamInfo<MatchCase> &info) { return std::string(info.param.name); });

// Records the walk's events.
class Recorder final : public LibraryWalk::Visitor
{
public:
    void visitFile(const LibraryWalk::Item &file, const QString &) override
    {
        events.append(file.relative);
        if (stopAfter > 0 && ++files == stopAfter)
            stop->store(true);
    }
    void leaveFolder(const LibraryWalk::Item &folder, bool empty) override
    {
        events.append(QStringLiteral("leave %1%2").arg(folder.relative, empty ? QStringLiteral(" empty") : QString()));
    }
    QStringList events;
    int stopAfter = 0;
    int files = 0;
    std::atomic_bool *stop = nullptr;
};

TEST(LibraryWalk, TellsWhichFoldersListNothingAndStopsAfterTheItemInHand)
{
    LibraryTree tree({"A/one", "A/two", "B/.hidden", "B/picture.png", "C/D/", "E"});
    std::atomic_bool stop{false};
    Recorder all;
    LibraryWalk(tree.root(), {QStringLiteral("text")}, stop).run(all);
    // A folder holding only hidden items or other kinds is empty; one holding only an
    // empty folder is not, the folder inside is; the root is left last.
    EXPECT_EQ(all.events, QStringList({"A:one", "A:two", "leave A:", "leave B: empty", "leave C:D: empty", "leave C:",
                                       "E", "leave "}));

    Recorder stopped;
    stopped.stopAfter = 1;
    stopped.stop = &stop;
    LibraryWalk(tree.root(), {QStringLiteral("text")}, stop).run(stopped);
    EXPECT_EQ(stopped.events, QStringList({"A:one"})) << "no further item and no folder is left as empty";
}

TEST(LibraryWalk, AnUnreadableFolderIsPassedOverAndNeverCalledEmpty)
{
    LibraryTree tree({"Locked/cam", "Open/cam"});
    // Without root's rights the walk must still reach the tree: every folder from the
    // test's own up to the tree lets others through while the test runs.
    // The group too: the file-system group stays root's.
    const auto readable = QFileDevice::ExeOther | QFileDevice::ReadOther | QFileDevice::ExeGroup | QFileDevice::ReadGroup;
    QList<std::pair<QString, QFileDevice::Permissions>> opened;
    for (QDir dir(tree.root()); !dir.isRoot() && QFileInfo(dir.path()).ownerId() == ::geteuid(); dir.cdUp()) {
        const QFileDevice::Permissions was = QFile::permissions(dir.path());
        if (was.testFlag(QFileDevice::ExeOther))
            continue;
        opened.append({dir.path(), was});
        QFile::setPermissions(dir.path(), was | readable);
    }
    QFile::setPermissions(tree.path(QStringLiteral("Open")), QFile::permissions(tree.path(QStringLiteral("Open"))) | readable);
    std::atomic_bool stop{false};
    Recorder recorder;
    bool effective = false;
    {
        Unreadable locked(tree.path(QStringLiteral("Locked")));
        effective = locked.effective();
        LibraryWalk(tree.root(), {QStringLiteral("text")}, stop).run(recorder);
    }
    for (const auto &[path, permissions] : opened)
        QFile::setPermissions(path, permissions);
    if (!effective)
        GTEST_SKIP() << "cannot give up root's rights here";
    EXPECT_EQ(recorder.events, QStringList({"Open:cam", "leave Open:", "leave "}));
}

} // namespace
