#include <gtest/gtest.h>

#include <QFile>

#include "browser/libraryfiles.h"
#include "browser/libraryname.h"
#include "librarytree.h"

namespace {

TEST(LibraryName, Rules)
{
    using P = LibraryName::Problem;
    struct Row
    {
        const char *name;
        QString text;
        P problem;
    };
    const Row rows[] = {
        {"plain", QStringLiteral("Harbour View"), P::None},
        {"blanks", QStringLiteral("   "), P::None},
        {"accented", QStringLiteral("Café"), P::None},
        {"empty", QString(), P::Empty},
        {"slash", QStringLiteral("a/b"), P::Slash},
        {"parent", QStringLiteral(".."), P::LeadingFullStop},
        {"hidden", QStringLiteral(".cam"), P::LeadingFullStop},
        {"inner full stops", QStringLiteral("a..b"), P::None},
        {"colon", QStringLiteral("a:b"), P::Colon},
        {"line break", QStringLiteral("a\nb"), P::ControlCharacter},
        {"tab", QStringLiteral("a\tb"), P::ControlCharacter},
        {"nul", QString(QChar(0)) + u'a', P::ControlCharacter},
        {"line separator", QStringLiteral("a\u2028b"), P::ControlCharacter},
    };
    for (const Row &row : rows) {
        EXPECT_EQ(LibraryName::check(row.text), row.problem) << row.name;
        EXPECT_EQ(LibraryName::problemText(row.problem).isEmpty(), row.problem == P::None) << row.name;
    }
}

// A name made from an address is proposed in a form the dialog's OK accepts.
TEST(LibraryName, ProposedNamesPassTheCheck)
{
    const std::pair<QString, QString> rows[] = {
        {QStringLiteral("cam.example.org:8080/live/cam.jpg"), QStringLiteral("cam.example.org-8080-live-cam.jpg")},
        {QStringLiteral(".hidden/x"), QStringLiteral("hidden-x")},
        {QStringLiteral("..."), QString()},
        {QStringLiteral("a\tb\nc"), QStringLiteral("a-b-c")},
        {QStringLiteral("Café du port"), QStringLiteral("Café du port")},
    };
    for (const auto &[from, expected] : rows) {
        const QString name = LibraryName::proposed(from);
        EXPECT_EQ(name, expected) << from.toStdString();
        if (!name.isEmpty())
            EXPECT_EQ(LibraryName::check(name), LibraryName::Problem::None) << from.toStdString();
    }
}

TEST(LibraryName, ClashesAreComparedExactly)
{
    LibraryTree tree({"Cam", "Folder/"});
    tree.link("Dangling", tree.path("nowhere"));
    const QString folder = tree.root();
    EXPECT_TRUE(LibraryName::clashes(folder, QStringLiteral("Cam")));
    EXPECT_TRUE(LibraryName::clashes(folder, QStringLiteral("Folder")));
    EXPECT_TRUE(LibraryName::clashes(folder, QStringLiteral("Dangling")));
    EXPECT_FALSE(LibraryName::clashes(folder, QStringLiteral("cam")));
    EXPECT_FALSE(LibraryName::clashes(folder, QStringLiteral("Other")));
    // Editing: the edited file itself is no clash, another item is.
    EXPECT_FALSE(LibraryName::clashes(folder, QStringLiteral("Cam"), tree.path("Cam")));
    EXPECT_TRUE(LibraryName::clashes(folder, QStringLiteral("Folder"), tree.path("Cam")));
}

TEST(LibraryFiles, PathsOfListRowsNameTheItemNotALinksTarget)
{
    EXPECT_EQ(LibraryFiles::itemPath(QStringLiteral("/lib/Link/")), u"/lib/Link");
    EXPECT_EQ(LibraryFiles::itemPath(QStringLiteral("/lib//Cam")), u"/lib/Cam");
    EXPECT_EQ(LibraryFiles::parentFolder(QStringLiteral("/lib/Sub/")), u"/lib");
    EXPECT_EQ(LibraryFiles::itemName(QStringLiteral("/lib/Sub/")), u"Sub");
    EXPECT_TRUE(LibraryFiles::isWithin(QStringLiteral("/lib/Sub/Cam"), QStringLiteral("/lib/")));
    EXPECT_TRUE(LibraryFiles::isWithin(QStringLiteral("/lib"), QStringLiteral("/lib")));
    EXPECT_FALSE(LibraryFiles::isWithin(QStringLiteral("/library/Cam"), QStringLiteral("/lib")));
}

TEST(LibraryFiles, RemovingAReplacedFileSparesTheSameFile)
{
    LibraryTree tree({"Cam", "Other"});
    EXPECT_TRUE(LibraryFiles::removeReplaced(tree.path("Cam"), tree.path("Cam")));
    EXPECT_TRUE(QFile::exists(tree.path("Cam")));
    EXPECT_TRUE(LibraryFiles::removeReplaced(tree.path("Cam"), tree.path("Other")));
    EXPECT_FALSE(QFile::exists(tree.path("Cam")));
}

} // namespace
