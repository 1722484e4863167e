#include <algorithm>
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
        : tree({"Oculora User Cams/Spain/Madrid", "Oculora User Cams/Spain/sevilla", "Oculora User Cams/Spain/.Toledo",
                "Oculora User Cams/France/Paris", "Oculora User Cams/France/Lyon",
                "Oculora User Cams/.Secret/Madrid", "Oculora User Cams/Empty/", "Oculora User Cams/User Guide"})
    {
        // A picture beside the webcams.
        tree.write(QStringLiteral("Oculora User Cams/Spain/Madrid.jpg"),
                   QByteArray("\xFF\xD8\xFF\xE0\0\x10JFIF\0", 11));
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

void PrintTo(const MatchCase &row, std::ostream *out) { *out << row.name; }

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

struct TextCase
{
    const char *name;
    const char *path;
    const char *text;
    bool found;
};

void PrintTo(const TextCase &row, std::ostream *out) { *out << row.name; }

class SearchTextRule : public ::testing::TestWithParam<TextCase>
{
};

// Plain ASCII takes a road of its own; each case gives what QString's own
// case-insensitive search gives.
TEST_P(SearchTextRule, FoldsEachCharacterAsQStringDoes)
{
    const QString path = QString::fromUtf8(GetParam().path);
    const QString text = QString::fromUtf8(GetParam().text);
    EXPECT_EQ(SearchText(text).foundIn(path), GetParam().found);
    EXPECT_EQ(SearchThread::matches(path, text), GetParam().found);
    EXPECT_EQ(path.contains(text, Qt::CaseInsensitive), GetParam().found) << "the case itself is wrong";
    // By the name's bytes: told exactly when both are plain ASCII, left to the
    // characters otherwise.
    const auto ascii = [](const QString &s) { return std::all_of(s.begin(), s.end(), [](QChar c) { return c.unicode() < 0x80; }); };
    const std::optional<bool> byBytes = SearchText(text).foundInBytes(QByteArray(GetParam().path));
    EXPECT_EQ(byBytes.has_value(), ascii(path) && ascii(text) && !text.isEmpty());
    EXPECT_EQ(byBytes.value_or(GetParam().found), GetParam().found);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SearchTextRule,
    ::testing::Values(TextCase{"upper_text", "Harbour cam 3", "HARBOUR", true},
                      TextCase{"mixed_both", "Country 7:HaRbOuR cam", "hArBoUr", true},
                      TextCase{"at_the_end", "Street cam 12", "M 12", true},
                      TextCase{"a_false_start_then_the_match", "aaab", "aab", true},
                      TextCase{"not_held", "Street cam 12", "harbour", false},
                      TextCase{"text_longer_than_the_path", "cam", "camera", false},
                      TextCase{"letters_only_fold_not_signs", "cam[1]", "CAM{1}", false},
                      TextCase{"empty_text_is_in_every_path", "cam", "", true},
                      TextCase{"empty_path", "", "cam", false},
                      // Beyond ASCII: the Kelvin sign and the long s fold to ASCII letters.
                      TextCase{"kelvin_sign_in_the_path", "\u212Aiel cam", "kiel", true},
                      TextCase{"long_s_in_the_path", "\u017Ftreet", "STREET", true},
                      TextCase{"long_s_in_the_text", "Street", "\u017Ft", true},
                      TextCase{"accented_both", "\u00CEle-de-France", "\u00eele", true},
                      TextCase{"accent_is_not_its_plain_letter", "\u00dcber", "uber", false},
                      TextCase{"sharp_s_folds_to_itself", "Stra\u00dfe", "STRASSE", false},
                      TextCase{"beyond_ascii_elsewhere_in_the_path", "M\u00fcnchen:Harbour", "harbour", true}),
    [](const ::testing::TestParamInfo<TextCase> &info) { return std::string(info.param.name); });

TEST(SearchOrder, MatchesComeInFolderOrderWhateverOrderTheDiskGives)
{
    // Enough names that the disk's own order is not the sorted one; most are not
    // wanted, and one beyond ASCII sorts after every ASCII name.
    LibraryTree tree;
    QStringList streets;
    for (int i = 0; i < 60; ++i) {
        streets.append(QStringLiteral("Street cam %1").arg(i));
        tree.add(streets.last());
        tree.add(QStringLiteral("Street %1").arg(i));
    }
    for (const char *name : {"cam b", "Cam A", "CAM c", "\u00dccam 1", "\u00e7am 2", "Cams/zeta", "Cams/Alpha cam 1",
                             "cams2/", ".cam x", "Old cam 9/b", "Old cam 9/A"})
        tree.add(QString::fromUtf8(name));
    SearchThread thread(QStringLiteral("cAm "), tree.root(), {QStringLiteral("text")});
    QStringList found;
    QObject::connect(
        &thread, &SearchThread::found, &thread,
        [&](const std::vector<FileListRow> &rows) {
            for (const FileListRow &row : rows)
                found.append(row.path.mid(tree.root().size()));
        },
        Qt::DirectConnection);
    thread.start();
    thread.wait();
    std::sort(streets.begin(), streets.end());
    const QStringList expected = QStringList{"Cam A", "cam b", "CAM c", "Cams/Alpha cam 1", "Old cam 9/",
                                             "Old cam 9/A", "Old cam 9/b"}
                                 + streets + QStringList{QString::fromUtf8("\u00dccam 1")};
    EXPECT_EQ(found, expected);
}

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
    LibraryTree tree({"A/one", "A/two", "B/.hidden", "C/D/", "E"});
    tree.write(QStringLiteral("B/picture.png"), QByteArray("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16));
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
