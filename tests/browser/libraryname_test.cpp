#include <gtest/gtest.h>

#include <filesystem>

#include <QFile>
#include <QStandardPaths>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "browser/folderreader.h"
#include "browser/libraryfiles.h"
#include "runtime/atomicfile.h"
#include "runtime/nativename.h"
#include "shared/cwebcam.h"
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
        if (!name.isEmpty()) {
            EXPECT_EQ(LibraryName::check(name), LibraryName::Problem::None) << from.toStdString();
        }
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

// A link file whose name is not UTF-8 (written on a system with another encoding) is
// listed under its decoded name and reached by its real bytes: read, and moved to
// the Trash with its original path in the Trash's record.
TEST(LibraryFiles, ANameThatIsNotUtf8IsListedOpenedAndTrashed)
{
    LibraryTree tree({"Harbour"});
    const QByteArray raw = QFile::encodeName(tree.root()) + "Caf\xe9 cam";
    const int fd = ::open(raw.constData(), O_WRONLY | O_CREAT | O_EXCL, 0600);
    ASSERT_GE(fd, 0);
    const QByteArray lines = "http://127.0.0.1/cafe.jpg\n2\n";
    ASSERT_EQ(::write(fd, lines.constData(), size_t(lines.size())), lines.size());
    ::close(fd);

    const QList<FolderEntry> entries = FolderReader::read(tree.root());
    ASSERT_EQ(entries.size(), 2);
    const QString row = tree.root() + entries.at(0).name;
    EXPECT_EQ(LibraryFiles::itemName(row), QStringLiteral("Caf\uFFFD cam"));
    EXPECT_TRUE(LibraryFiles::exists(row));

    CWebCam cam;
    ASSERT_TRUE(cam.ReadFromLinkFile(row));
    EXPECT_EQ(cam.wcURL, u"http://127.0.0.1/cafe.jpg");
    EXPECT_EQ(cam.wcRate, 2);
    EXPECT_EQ(cam.wcName, QStringLiteral("Caf\uFFFD cam"));

    // A folder so named is counted for the question before it goes to the Trash.
    const QByteArray rawFolder = QFile::encodeName(tree.root()) + "Caf\xe9 dir";
    ASSERT_EQ(::mkdir(rawFolder.constData(), 0700), 0);
    for (const char *inside : {"/a", "/.b"})
        ASSERT_EQ(::close(::open(QByteArray(rawFolder + inside).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600)), 0);
    EXPECT_EQ(LibraryFiles::entryCount(Runtime::NativeName::decode(rawFolder)), 2);
    std::filesystem::remove_all(rawFolder.toStdString());

    QString error;
    ASSERT_TRUE(LibraryFiles::moveToTrash(row, &error)) << error.toStdString();
    struct stat info;
    EXPECT_NE(::lstat(raw.constData(), &info), 0);
    const QString trash = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + u"/Trash";
    const QByteArray trashed = QFile::encodeName(trash) + "/files/Caf\xe9 cam";
    EXPECT_EQ(::lstat(trashed.constData(), &info), 0);
    QByteArray recorded;
    for (const FolderEntry &record : FolderReader::read(trash + u"/info")) {
        if (record.name.startsWith(u"Caf")) {
            ASSERT_TRUE(Runtime::readWholeFile(trash + u"/info/" + record.name, &recorded, 4096));
        }
    }
    EXPECT_TRUE(recorded.contains(QByteArray("Path=" + raw.toPercentEncoding("/") + "\n"))) << recorded.constData();
    EXPECT_TRUE(QFile::exists(tree.path(QStringLiteral("Harbour"))));
}

} // namespace
