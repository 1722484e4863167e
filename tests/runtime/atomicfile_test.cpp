/*
 * Exercises Runtime's atomic writer, copier, leftover sweeps and whole-file reader against real
 * temporary folders, checking bytes, modes and folder listings afterwards through Qt or direct
 * system calls. NativeFolder builds items whose names are raw bytes through system calls alone,
 * and removes them when it goes out of scope. Some cases give up root's file rights through
 * DroppedFileRights so that permission failures appear. Others end a write or copy partway through
 * the killed-write helpers and then check what the sweep takes. Expected failures are compared as
 * the text qt_error_string gives for an errno value.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <cerrno>
#include <csignal>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <system_error>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include "common/droppedrights.h"
#include "common/killedwrite.h"
#include "common/nativefiles.h"
#include "runtime/atomicfile.h"
#include "runtime/nativename.h"

namespace {

// Gives "<missing>" when the file cannot be opened, so an absent file and an empty one compare
// differently; the copy test's rows rely on that marker.
QByteArray contents(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

// The expected bytes show that each line ends in LF, the last one too. The CR and the LF inside
// the second value each become a space, so the value stays on one line. The accented letter is
// written in the given encoding, not as UTF-8.
TEST(AtomicFile, WritesLinesWithLfAndKeepsValuesOnOneLine)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("out");
    ASSERT_TRUE(Runtime::writeTextLines(path, {"first", "two\r\nparts", QString::fromUtf8("caf\u00e9")},
                                        Runtime::Encoding::MacRoman));
    EXPECT_EQ(contents(path), QByteArray("first\ntwo  parts\ncaf\x8e\n"));
}

TEST(AtomicFile, PrivateFilesAreOwnerOnly)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("secret");
    // Private access must set the owner-only mode itself, whatever the process umask would allow.
    ASSERT_TRUE(Runtime::writeFileAtomically(path, "user:pass", Runtime::FileAccess::Private));
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &st), 0);
    // Masking with 0777 drops the file-type bits and any setuid, setgid or sticky bits, so only
    // the permission bits are compared.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

// A folder of native names: bytes that need not be UTF-8, reached by system calls alone.
class NativeFolder
{
public:
    // m_root reads m_dir in its initializer, which works only because m_dir is declared first and
    // so is constructed first.
    NativeFolder() : m_root(QFile::encodeName(m_dir.path())) {}
    // Qt cannot reach the names that are not UTF-8 to remove them.
    ~NativeFolder()
    {
        // Errors go into this code and are ignored, so cleanup never throws from a destructor.
        std::error_code ignored;
        // Some cases leave folders at 0555, whose entries remove_all could not delete. Every real
        // folder is reopened to 0700 first. Links are skipped so that chmod is never applied
        // through them to their targets.
        for (const auto &entry : std::filesystem::recursive_directory_iterator(m_root.toStdString(), ignored)) {
            if (entry.is_directory(ignored) && !entry.is_symlink(ignored))
                ::chmod(entry.path().c_str(), 0700);
        }
        // m_dir's own removal runs after this body, once the members are destroyed.
        std::filesystem::remove_all(m_root.toStdString(), ignored);
    }
    // Copying is deleted because two copies would both remove the same folder.
    NativeFolder(const NativeFolder &) = delete;
    NativeFolder &operator=(const NativeFolder &) = delete;

    // The name is appended as raw bytes with no check for slashes, so names like "a/first" reach
    // into subfolders.
    QByteArray at(QByteArrayView name) const { return m_root + '/' + name.toByteArray(); }
    // The path as the program holds it (Runtime::NativeName).
    QString path(QByteArrayView name) const { return Runtime::NativeName::decode(at(name)); }
    // Creates the file or truncates it, then sets the exact mode. The mode given to open is
    // reduced by the umask and ignored for a file that already exists, so the chmod is what gives
    // 0640 exactly.
    bool put(QByteArrayView name, QByteArrayView data, mode_t mode = 0644) const
    {
        const int fd = ::open(at(name).constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, mode);
        const bool written = fd >= 0 && ::write(fd, data.data(), size_t(data.size())) == data.size();
        // The descriptor is closed even when the write fell short, because close is evaluated
        // before the result of the write is tested. True only if one write call stored every byte
        // and the close and the chmod both succeeded.
        return fd >= 0 && ::close(fd) == 0 && written && ::chmod(at(name).constData(), mode) == 0;
    }
    bool link(QByteArrayView name, QByteArrayView target) const
    {
        // The target is stored byte for byte. A relative target resolves from the folder that
        // holds the link, not from the root.
        return ::symlink(target.toByteArray().constData(), at(name).constData()) == 0;
    }
    bool folder(QByteArrayView name, mode_t mode) const
    {
        // The folder is made at 0700 and then set to the requested mode, so modes such as 0777 are
        // exact despite the umask.
        return ::mkdir(at(name).constData(), 0700) == 0 && ::chmod(at(name).constData(), mode) == 0;
    }
    QByteArray read(QByteArrayView name) const { return bytesOf(at(name)); }
    bool isLink(QByteArrayView name) const
    {
        struct stat st {};
        // lstat reports on the link itself rather than on what it names.
        return ::lstat(at(name).constData(), &st) == 0 && S_ISLNK(st.st_mode);
    }
    bool exists(QByteArrayView name) const
    {
        struct stat st {};
        // True for a dangling link too, since lstat does not follow it.
        return ::lstat(at(name).constData(), &st) == 0;
    }
    // stat follows links, so a link reports its target's mode. A missing or dangling item gives
    // -1. The mask keeps the setuid, setgid and sticky bits as well as the permissions.
    int mode(QByteArrayView name) const
    {
        struct stat st {};
        return ::stat(at(name).constData(), &st) == 0 ? int(st.st_mode & 07777) : -1;
    }
    // Every name in the folder, hidden ones too, sorted.
    QList<QByteArray> names(QByteArrayView name = ".") const { return namesIn(at(name)); }
    // Lets a process without root's rights pass through the root to reach "mine" and "theirs" in
    // the permission case.
    void openUp() const { ::chmod(m_root.constData(), 0755); }

private:
    // Must stay declared above m_root; see the constructor.
    QTemporaryDir m_dir;
    QByteArray m_root;
};

// Rewriting keeps what the user set up: a link still names the file it named, followed
// by the bytes of its name and its target's, so that a name that is not UTF-8 leads
// nowhere else; a file keeps the mode it was given, unless it must be owner-only. A link
// to a file not yet there makes that file, as writing through a link does elsewhere. A
// link into a missing folder, round in a loop, or into a folder the user cannot write,
// fails with the system's word and writes nothing anywhere.
TEST(AtomicFile, LinksAreFollowedByTheirBytesAndModesKept)
{
    struct Row
    {
        const char *name;
        std::function<bool(const NativeFolder &)> setUp;
        // Bytes relative to the root; path() turns them into the QString the writer takes.
        QByteArray written;              // the name the writer is given
        Runtime::FileAccess access;
        // A nonzero value is checked by comparing reason() with qt_error_string of it, so the
        // exact errno is tested through its message.
        int code;                        // 0: done; else the system's reason
        bool asAnotherUser;              // root's rights given up while it writes
        // Runs after the rights are restored, so its reads are never refused.
        std::function<void(const NativeFolder &)> check;
    };
    // Builds a check that the root lists exactly these names, for rows that must fail without
    // creating anything beside the link.
    const auto unchanged = [](QList<QByteArray> names) {
        return [names](const NativeFolder &f) { EXPECT_EQ(f.names(), names); };
    };
    const Row rows[] = {
        {"ALinkToAFileKeepsItsMode",
         [](const NativeFolder &f) { return f.put("real", "old", 0640) && f.link("link", "real"); }, "link",
         Runtime::FileAccess::Default, 0, false,
         [](const NativeFolder &f) {
             // The link is still a link, the target holds the new bytes, the target keeps 0640,
             // and no temporary name is left.
             EXPECT_TRUE(f.isLink("link"));
             EXPECT_EQ(f.read("real"), "new");
             EXPECT_EQ(f.mode("real"), 0640);
             EXPECT_EQ(f.names(), (QList<QByteArray>{"link", "real"}));
         }},
        {"ALinkToAFileMadeOwnerOnly",
         [](const NativeFolder &f) { return f.put("real", "old", 0640) && f.link("link", f.at("real")); }, "link",
         Runtime::FileAccess::Private, 0, false,
         [](const NativeFolder &f) {
             EXPECT_TRUE(f.isLink("link"));
             EXPECT_EQ(f.read("real"), "new");
             EXPECT_EQ(f.mode("real"), 0600);
         }},
        {"ARawNameBesideALinkNamedAsQtReadsIt",
         [](const NativeFolder &f) {
             // The writer is given the raw-byte name "l\xe9". A second link, under different
             // bytes, points at a separate file. Only the raw-byte file may change.
             return f.put("l\xe9", "old") && f.put("victim", "victim's") && f.link("l\xef\xbf\xbd", "victim");
         },
         "l\xe9", Runtime::FileAccess::Private, 0, false,
         [](const NativeFolder &f) {
             EXPECT_EQ(f.read("l\xe9"), "new");
             EXPECT_FALSE(f.isLink("l\xe9"));
             // The file that the other link names still holds its old bytes, so the writer did not
             // reach it through the other spelling.
             EXPECT_EQ(f.read("victim"), "victim's");
             EXPECT_TRUE(f.isLink("l\xef\xbf\xbd"));
         }},
        {"ALinkWithARawNameStaysALink",
         [](const NativeFolder &f) { return f.put("target", "old", 0640) && f.link("l\xe9", "target"); }, "l\xe9",
         Runtime::FileAccess::Default, 0, false,
         [](const NativeFolder &f) {
             EXPECT_TRUE(f.isLink("l\xe9"));
             EXPECT_EQ(f.read("target"), "new");
             EXPECT_EQ(f.mode("target"), 0640);
         }},
        {"ALinkToARawName",
         [](const NativeFolder &f) { return f.put("r\xe9", "old") && f.link("LinkToRaw", "r\xe9"); }, "LinkToRaw",
         Runtime::FileAccess::Private, 0, false,
         [](const NativeFolder &f) {
             EXPECT_EQ(f.read("r\xe9"), "new");
             // No file under another spelling of the target's name appears, and the listing holds
             // just the two original names.
             EXPECT_FALSE(f.exists("r\xef\xbf\xbd"));
             EXPECT_EQ(f.names(), (QList<QByteArray>{"LinkToRaw", "r\xe9"}));
         }},
        {"AChainOfRelativeLinksAcrossFolders",
         [](const NativeFolder &f) {
             // a/first resolves to ../b\xe9/second, which resolves to r\xe9. That second hop is
             // relative to b\xe9, not to a, so the writer has to track the folder of each link it
             // reads.
             return f.folder("a", 0700) && f.folder("b\xe9", 0700) && f.put("b\xe9/r\xe9", "old")
                    && f.link("a/first", "../b\xe9/second") && f.link("b\xe9/second", "r\xe9");
         },
         "a/first", Runtime::FileAccess::Private, 0, false,
         [](const NativeFolder &f) {
             EXPECT_EQ(f.read("b\xe9/r\xe9"), "new");
             EXPECT_TRUE(f.isLink("a/first"));
             EXPECT_TRUE(f.isLink("b\xe9/second"));
             // Neither folder on the chain holds a temporary name afterwards.
             EXPECT_EQ(f.names("a"), QList<QByteArray>{"first"});
             EXPECT_EQ(f.names("b\xe9"), (QList<QByteArray>{"r\xe9", "second"}));
         }},
        {"ALoop", [](const NativeFolder &f) { return f.link("one", "two") && f.link("two", "one"); }, "one",
         Runtime::FileAccess::Private, ELOOP, false, unchanged({"one", "two"})},
        {"ALinkToItself", [](const NativeFolder &f) { return f.link("self\xe9", "self\xe9"); }, "self\xe9",
         Runtime::FileAccess::Private, ELOOP, false, unchanged({"self\xe9"})},
        {"ALinkToAFileNotYetThere", [](const NativeFolder &f) { return f.link("l\xe9", "gone\xe9"); }, "l\xe9",
         Runtime::FileAccess::Private, 0, false,
         [](const NativeFolder &f) {
             // A dangling link makes its target, at 0600 for Private access, and the link stays a
             // link.
             EXPECT_TRUE(f.isLink("l\xe9"));
             EXPECT_EQ(f.read("gone\xe9"), "new");
             EXPECT_EQ(f.mode("gone\xe9"), 0600);
             EXPECT_EQ(f.names(), (QList<QByteArray>{"gone\xe9", "l\xe9"}));
         }},
        {"ALinkIntoAMissingFolder", [](const NativeFolder &f) { return f.link("l\xe9", "gone\xe9/r"); }, "l\xe9",
         Runtime::FileAccess::Private, ENOENT, false, unchanged({"l\xe9"})},
        {"ALinkIntoAFolderTheUserCannotWrite",
         [](const NativeFolder &f) {
             // "mine" is 0777 so that the process without root's rights can work there. "theirs"
             // is made 0755, filled, then closed to 0555. The file in it is 0666, so rewriting it
             // in place would succeed. The EACCES comes from "theirs" refusing any new entry
             // beside the file.
             f.openUp();
             return f.folder("mine", 0777) && f.folder("theirs", 0755) && f.put("theirs/r", "old", 0666)
                    && ::chmod(f.at("theirs").constData(), 0555) == 0 && f.link("mine/l\xe9", "../theirs/r");
         },
         "mine/l\xe9", Runtime::FileAccess::Default, EACCES, true,
         [](const NativeFolder &f) {
             // The target keeps its old bytes, and neither folder gains a temporary name.
             EXPECT_EQ(f.read("theirs/r"), "old");
             EXPECT_EQ(f.names("theirs"), QList<QByteArray>{"r"});
             EXPECT_EQ(f.names("mine"), QList<QByteArray>{"l\xe9"});
         }},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        // A fresh folder for each row, so no row sees what the last left behind.
        NativeFolder folder;
        ASSERT_TRUE(row.setUp(folder));
        DroppedFileRights rights;
        // Rows run as the test's own user give their rights back at once. The others require that
        // giving up root's rights took effect.
        if (!row.asAnotherUser)
            rights.restore();
        else
            ASSERT_TRUE(rights.effective());
        const Runtime::WriteResult written = Runtime::writeFileAtomically(folder.path(row.written), "new", row.access);
        // Restored before the checks and before the folder's removal, so both run with full
        // rights.
        rights.restore();
        if (row.code == 0)
            EXPECT_TRUE(written.ok()) << qPrintable(written.reason());
        else
            EXPECT_EQ(written.reason(), qt_error_string(row.code));
        row.check(folder);
    }
}

// Folder permissions are enforced only once root's rights are given up, so the 0500 folder only
// refuses new entries after that.
TEST(AtomicFile, FailedWriteKeepsTheOldFile)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("prefs");
    ASSERT_TRUE(Runtime::writeFileAtomically(path, "old"));
    // 0500 lets the existing file be reached but allows no new entry, so no temporary file can be
    // made beside "prefs".
    ASSERT_EQ(::chmod(QFile::encodeName(dir.path()).constData(), 0500), 0);
    DroppedFileRights rights;
    ASSERT_TRUE(rights.effective());
    const Runtime::WriteResult written = Runtime::writeFileAtomically(path, "new");
    rights.restore();
    // Uses WriteResult's conversion to bool, which must read false on failure.
    EXPECT_FALSE(written);
    EXPECT_EQ(written.reason(), qt_error_string(EACCES));
    ::chmod(QFile::encodeName(dir.path()).constData(), 0700);
    // The folder is reopened first, so that this read and the temporary directory's cleanup can
    // proceed.
    EXPECT_EQ(contents(path), "old");
    // Exactly one file, so no temporary file remains beside the old one.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 1);
}

// A disk that fills up mid-write, which also fails for root: the file-size limit.
TEST(AtomicFile, WriteCutShortKeepsTheOldFile)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("prefs");
    ASSERT_TRUE(Runtime::writeFileAtomically(path, "old"));

    rlimit saved {};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
    // Ignoring SIGXFSZ turns a write past the size limit into an EFBIG failure instead of a signal
    // that ends the test process.
    auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = saved;
    // A 16-byte limit: the 3-byte "old" already fits, and the 4096-byte write must exceed it
    // partway.
    small.rlim_cur = 16;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    const Runtime::WriteResult written = Runtime::writeFileAtomically(path, QByteArray(4096, 'n'));
    ::setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, oldHandler);

    EXPECT_FALSE(written);
    EXPECT_EQ(written.reason(), qt_error_string(EFBIG));
    EXPECT_EQ(contents(path), "old");
    // The partial temporary file was removed, not left beside "prefs".
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 1);
}

// A failed write says why, in the system's words, for writes that fail for root too.
TEST(AtomicFile, AFailedWriteTellsTheSystemsReason)
{
    QTemporaryDir dir;
    // "plain" is a file, so "plain/prefs" passes through something that is not a folder, which
    // gives ENOTDIR.
    ASSERT_TRUE(Runtime::writeFileAtomically(dir.filePath("plain"), "a file, not a folder"));
    const struct {
        const char *name;
        QString path;
        int code;
    } cases[] = {
        {"folder that is a file", dir.filePath("plain/prefs"), ENOTDIR},
        {"name too long", dir.filePath(QString(300, u'n')), ENAMETOOLONG},
        {"no such folder", dir.filePath("absent/prefs"), ENOENT},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const Runtime::WriteResult written = Runtime::writeFileAtomically(c.path, "new", Runtime::FileAccess::Private);
        EXPECT_FALSE(written.ok());
        EXPECT_EQ(written.reason(), qt_error_string(c.code));
        // Seeded with a value, so the test can tell whether report() wrote to it.
        QString error = QStringLiteral("untouched");
        // On failure, report() returns false and copies the reason into the string.
        EXPECT_FALSE(written.report(&error));
        EXPECT_EQ(error, written.reason());
    }
    const Runtime::WriteResult done = Runtime::writeFileAtomically(dir.filePath("fine"), "x");
    QString error = QStringLiteral("untouched");
    // On success, report() returns true and leaves the string as it was.
    EXPECT_TRUE(done.report(&error));
    EXPECT_TRUE(done.reason().isEmpty());
    EXPECT_EQ(error, u"untouched");
}

// The true cases share one shape: a leading dot, the file's name, a dot, the marker
// "oculora-temp-", then exactly six letters or digits.
TEST(AtomicFile, LeftoverNamesAreExactlyTheWritersTemporaryNames)
{
    const struct {
        QByteArray name;
        bool leftover;
    } cases[] = {
        {".Oculora Prefs..oculora-temp-x1Y2z3", true},
        {".Harbour.oculora-temp-AbCdEf", true},
        {"..oculora-temp-000000", true},
        {".oculora-temp-000000", false},         // no dot before the marker
        {".Harbour.oculora-temp-AbCdE", false},  // five
        {".Harbour.oculora-temp-AbCdEfG", false}, // seven
        {".Harbour.oculora-temp-AbC-Ef", false},
        {"Harbour.oculora-temp-AbCdEf", false}, // not hidden
        {".Harbour.oculora-tmp-AbCdEf", false},
        {".Harbour.oculora-temp-\xc3\xa9" "bcde", false},
        // What users and other programs name their hidden files.
        {".Harbour.AbCdEf", false},
        {".notes.Ab12Cd", false},
        {".Oculora Prefs..x1Y2z3", false},
        {".bashrc", false},
        {".Harbour.part-AbCdEf", false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(Runtime::isLeftoverName(c.name), c.leftover) << c.name.constData();
}

// Lists files below the root, hidden ones and links to files included. Links to folders are not
// walked into, since no FollowSymlinks flag is given. The paths are relative to the root and
// sorted, so comparisons do not depend on listing order.
QStringList filesBelow(const QDir &root)
{
    QStringList names;
    QDirIterator it(root.path(), QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext())
        names << root.relativeFilePath(it.next());
    names.sort();
    return names;
}

// A write killed as it renames its temporary file into place leaves that file, marked,
// and the old file whole; the sweep takes the leftover and nothing else, whatever the
// length of the name.
TEST(AtomicFile, AKilledWriteLeavesOneMarkedFileThatTheSweepTakes)
{
    QTemporaryDir dir;
    const QDir root(dir.path());
    const struct {
        // The second name is 255 characters, and the third is 1 + 127 × 2 = 255 bytes in UTF-8. A
        // temporary name adds a dot, the marker and a suffix, so the writer has to shorten such
        // names, and cutting the third by bytes alone could split a two-byte letter.
        const char *name;
        QString fileName;
    } cases[] = {
        {"short", QStringLiteral("Harbour")},
        {"longest name", QString(255, u'n')},
        {"long name cut before a two-byte letter", u'n' + QString(127, QChar(0x00e9))},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = root.filePath(c.fileName);
        ASSERT_TRUE(Runtime::writeFileAtomically(path, "old", Runtime::FileAccess::Private));
        // The helper stops the write at its rename. Its result tells whether a rename was reached,
        // as the linked-file test's rows show.
        ASSERT_TRUE(writeKilledBeforeRename([&path] { (void)Runtime::writeFileAtomically(path, "new"); }));
        EXPECT_EQ(contents(path), "old");
        const QStringList hidden = root.entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot);
        ASSERT_EQ(hidden.size(), 2) << hidden.join(u' ').toStdString();
        // Of the two entries, picks the one that is not the file itself.
        const QString leftover = hidden.at(hidden.at(0) == c.fileName ? 1 : 0);
        EXPECT_TRUE(Runtime::isLeftoverName(QFile::encodeName(leftover))) << leftover.toStdString();
        // The leftover holds the complete new bytes, while the real file still holds "old".
        EXPECT_EQ(contents(root.filePath(leftover)), "new");
        EXPECT_EQ(Runtime::removeLeftovers(root.path()), 1);
        EXPECT_EQ(filesBelow(root), QStringList{c.fileName});
        // Removed so that the next case starts from an empty root.
        QFile::remove(path);
    }
}

// A tree after kills, with the user's own hidden files: each leftover goes, nothing else.
TEST(AtomicFile, RemoveLeftoversTakesOnlyTheProgramsMarkedFiles)
{
    QTemporaryDir dir;
    const QDir root(dir.path());
    ASSERT_TRUE(root.mkpath("Europe/Alps"));
    ASSERT_TRUE(root.mkpath("elsewhere"));
    const auto put = [&root](const QString &name, int mode) {
        ASSERT_TRUE(Runtime::writeFileAtomically(root.filePath(name), "x"));
        ASSERT_EQ(::chmod(QFile::encodeName(root.filePath(name)).constData(), mode_t(mode)), 0);
    };
    put("Harbour", 0600);
    put(".Harbour.oculora-temp-AbCdEf", 0600);
    put("Europe/Alps/.Summit.oculora-temp-x1y2z3", 0600);
    put("Europe/.Paris.oculora-temp-Zz9Yy8", 0644);
    put(".notes.Ab12Cd", 0600);
    put("Europe/.notes.Ab12Cd", 0644);
    put(".Harbour.AbCdEf", 0600);
    put("elsewhere/.Kept.oculora-temp-AbCdEf", 0600);
    // A link to another folder is not walked, and a link of a leftover's name stays.
    ASSERT_TRUE(QFile::link(root.filePath("elsewhere"), root.filePath("Europe/Link")));
    // A link whose name has the leftover shape. The sweep must leave it in place and leave its
    // target alone.
    ASSERT_TRUE(QFile::link(root.filePath("Harbour"), root.filePath("Europe/.Link.oculora-temp-AbCdEf")));

    // Sweeping Europe takes Alps/.Summit and .Paris, which is 2. The 0644 mode of .Paris does not
    // save it.
    EXPECT_EQ(Runtime::removeLeftovers(root.filePath("Europe")), 2);
    // Sweeping the root finds .Harbour and elsewhere/.Kept, which is 2; Europe's leftovers are
    // already gone.
    EXPECT_EQ(Runtime::removeLeftovers(root.path()), 2);
    EXPECT_EQ(filesBelow(root), (QStringList{".Harbour.AbCdEf", ".notes.Ab12Cd", "Europe/.Link.oculora-temp-AbCdEf",
                                             "Europe/.notes.Ab12Cd", "Harbour"}));
    // A folder that does not exist counts as having nothing to sweep, so the result is 0.
    EXPECT_EQ(Runtime::removeLeftovers(root.filePath("absent")), 0);
}

TEST(AtomicFile, RemoveLeftoversOfOneFileTakesNoOthersBesideIt)
{
    QTemporaryDir dir;
    const QDir root(dir.path());
    // Of these, only two have the form ".ivt." followed by the marker and a six-character suffix.
    for (const char *name : {".ivt.oculora-temp-AbCdEf", ".ivt.oculora-temp-x1y2z3", ".other.oculora-temp-AbCdEf",
                             ".ivt.oculora-temp-AbCdEfG", ".ivt.AbCdEf", "ivt"})
        ASSERT_TRUE(Runtime::writeFileAtomically(root.filePath(name), "x"));
    // Takes those two and leaves the other file's leftover, the seven-character suffix, the
    // unmarked name and the file itself.
    EXPECT_EQ(Runtime::removeLeftoversOf(root.filePath("ivt")), 2);
    EXPECT_EQ(root.entryList(QDir::Files | QDir::Hidden, QDir::Name),
              (QStringList{".ivt.AbCdEf", ".ivt.oculora-temp-AbCdEfG", ".other.oculora-temp-AbCdEf", "ivt"}));
}

// A marked file or folder that another user owns is theirs, whatever its name: each sweep
// leaves it, also when it runs as root. Owners other than the test's own need root.
TEST(AtomicFile, SweepsLeaveMarkedItemsOfOtherUsers)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "giving a file to another user needs root";
    // A user id other than the test's own, used for "theirs".
    constexpr uid_t kOther = 65534;
    struct Row
    {
        const char *name;
        bool folder;
        int (*sweep)(const QDir &root);
    };
    const auto wholeTree = [](const QDir &root) { return Runtime::removeLeftovers(root.path()); };
    const auto besideOne = [](const QDir &root) { return Runtime::removeLeftoversOf(root.filePath("ivt")); };
    const Row rows[] = {
        {"FileInTree", false, wholeTree},
        {"FolderInTree", true, wholeTree},
        {"FileBesideOne", false, besideOne},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        QTemporaryDir dir;
        const QDir root(dir.path());
        const QString mine = root.filePath(".ivt.oculora-temp-AbCdEf");
        const QString theirs = root.filePath(".ivt.oculora-temp-x1y2z3");
        for (const QString &path : {mine, theirs}) {
            if (row.folder)
                ASSERT_TRUE(root.mkpath(path + "/inside"));
            else
                ASSERT_TRUE(Runtime::writeFileAtomically(path, "x"));
        }
        // lchown changes the item itself, without following links. For a folder, what is inside
        // keeps its owner.
        ASSERT_EQ(::lchown(QFile::encodeName(theirs).constData(), kOther, kOther), 0);
        // Only "mine" is taken. For the folder row, it goes together with its "inside" subfolder.
        EXPECT_EQ(row.sweep(root), 1);
        EXPECT_FALSE(QFileInfo::exists(mine));
        EXPECT_TRUE(QFileInfo::exists(theirs));
    }
}

int modeOf(const QString &path)
{
    struct stat st {};
    // lstat, so a link reports its own mode. No item at all gives -1, which is what the link and
    // no-source rows expect at their targets.
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 ? int(st.st_mode & 07777) : -1;
}

// A copy is the user's alone whatever the source's mode, never lands on an item that is
// there, and copies no link's target.
TEST(AtomicFile, ACopyIsWholeOwnerOnlyAndNeverOverAnotherItem)
{
    QTemporaryDir dir;
    const QDir root(dir.path());
    ASSERT_TRUE(root.mkpath("from") && root.mkpath("to"));
    const QByteArray login = "http://127.0.0.1/cam.jpg\n0\n\nanna:secret\n";
    // 300 × 1024 + 3 = 307203 bytes, read-only at the source.
    const QByteArray large = QByteArray(300 * 1024, 'x') + "end";
    const auto put = [&root](const char *name, const QByteArray &data, int mode) {
        ASSERT_TRUE(Runtime::writeFileAtomically(root.filePath(name), data));
        ASSERT_EQ(::chmod(QFile::encodeName(root.filePath(name)).constData(), mode_t(mode)), 0);
    };
    put("from/Harbour", login, 0644);
    put("from/Large", large, 0444);
    // "to/Taken" exists before the copy, with content and mode that must survive.
    put("to/Taken", "the user's own", 0644);
    put("from/Taken", login, 0644);
    ASSERT_TRUE(QFile::link(root.filePath("from/Harbour"), root.filePath("from/Link")));
    const struct
    {
        const char *name;
        const char *source;
        const char *target;
        QByteArray left; // what the target holds after; "<missing>" for nothing
        int mode;
        bool copied;
    } rows[] = {
        {"a link file installed for everyone", "from/Harbour", "to/Harbour", login, 0600, true},
        {"a large read-only file", "from/Large", "to/Large", large, 0600, true},
        {"the name taken", "from/Taken", "to/Taken", "the user's own", 0644, false},
        {"a symbolic link", "from/Link", "to/Link", "<missing>", -1, false},
        {"no source", "from/Absent", "to/Absent", "<missing>", -1, false},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        const Runtime::WriteResult copied =
            Runtime::copyFileAtomically(root.filePath(row.source), root.filePath(row.target),
                                        Runtime::FileAccess::Private);
        // The copied flag is checked for every row, and the reason is printed if it does not
        // match.
        EXPECT_EQ(copied.ok(), row.copied) << copied.reason().toStdString();
        EXPECT_EQ(contents(root.filePath(row.target)), row.left);
        EXPECT_EQ(modeOf(root.filePath(row.target)), row.mode);
    }
    // Copying onto an existing name reports EEXIST in the system's words.
    EXPECT_EQ(Runtime::copyFileAtomically(root.filePath("from/Taken"), root.filePath("to/Taken"),
                                          Runtime::FileAccess::Private)
                  .reason(),
              qt_error_string(EEXIST));
    // Nothing else was made beside the copies.
    EXPECT_EQ(root.entryList(QStringList(), QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot),
              (QStringList{"from", "to"}));
    // The target folder holds the two copies and the user's own "Taken". There is no link, no
    // "Absent" and no temporary name.
    EXPECT_EQ(QDir(root.filePath("to")).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot),
              (QStringList{"Harbour", "Large", "Taken"}));
}

// A copy killed while its bytes go across leaves nothing under the name, nor anything
// else in the folder.
TEST(AtomicFile, ACopyKilledHalfwayLeavesNothing)
{
    QTemporaryDir dir;
    const QDir root(dir.path());
    ASSERT_TRUE(root.mkpath("from") && root.mkpath("to"));
    // A 1 MiB source, long enough for the helper to end the copy while bytes are still going
    // across.
    ASSERT_TRUE(Runtime::writeFileAtomically(root.filePath("from/Harbour"), QByteArray(1 << 20, 'x')));
    const QString target = root.filePath("to/Harbour");
    ASSERT_TRUE(copyKilledHalfway([&] {
        (void)Runtime::copyFileAtomically(root.filePath("from/Harbour"), target, Runtime::FileAccess::Private);
    }));
    // Neither the target nor any partial copy remains in "to".
    EXPECT_EQ(QDir(root.filePath("to")).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot),
              QStringList());
    // A copy made afterwards succeeds, so nothing was left holding the name, and the result has
    // all 1048576 bytes.
    EXPECT_TRUE(Runtime::copyFileAtomically(root.filePath("from/Harbour"), target, Runtime::FileAccess::Private));
    EXPECT_EQ(contents(target).size(), 1 << 20);
}

// A file written to come into place under its own name once complete: a kill at the
// rename finds no rename to make when the file is new, and a replaced file is written
// as every other is.
TEST(AtomicFile, ANewFileLinkedInPlaceLeavesNothingBesideIt)
{
    QTemporaryDir dir;
    const QDir root(dir.path());
    ASSERT_TRUE(Runtime::writeFileAtomically(root.filePath("Old.png"), "old"));
    const struct
    {
        const char *name;
        const char *file;
        bool renamed;
        QByteArray left;
        int leftovers;
    } rows[] = {
        {"new file", "New.png", false, "new", 0},
        {"replaced file", "Old.png", true, "old", 1},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        const QString path = root.filePath(row.file);
        // For a new file, no rename is reached and the file is already in place with "new". A
        // replaced file reaches the rename and keeps "old", with one leftover for the sweep.
        EXPECT_EQ(writeKilledBeforeRename([&path] {
                      (void)Runtime::writeFileAtomically(path, "new", Runtime::FileAccess::Default,
                                                         Runtime::NewFile::Linked);
                  }),
                  row.renamed);
        EXPECT_EQ(contents(path), row.left);
        EXPECT_EQ(Runtime::removeLeftovers(root.path()), row.leftovers);
    }
    // Only the two real files remain after the sweeps.
    EXPECT_EQ(root.entryList(QDir::Files | QDir::Hidden | QDir::System), (QStringList{"New.png", "Old.png"}));
    // Not killed, a replaced file is replaced.
    EXPECT_TRUE(Runtime::writeFileAtomically(root.filePath("Old.png"), "newer", Runtime::FileAccess::Default,
                                             Runtime::NewFile::Linked));
    EXPECT_EQ(contents(root.filePath("Old.png")), "newer");
}

// A folder filled aside under a marked hidden name goes into place whole, never over an
// item that is there; one that a kill left behind is the sweep's, with all in it, and
// the sweep follows no link out of it.
TEST(AtomicFile, AFolderFilledAsideComesWholeOrIsSwept)
{
    QTemporaryDir dir;
    const QDir root(dir.path());
    // "Taken" is an empty folder that placement must not replace. ".notes.Ab12Cd" is a user's
    // hidden folder that the sweep must keep.
    ASSERT_TRUE(root.mkpath("outside") && root.mkpath("Taken") && root.mkpath(".notes.Ab12Cd"));
    ASSERT_TRUE(Runtime::writeFileAtomically(root.filePath("outside/precious"), "x"));
    // The temporary folder's name is marked as a leftover, starts with the hidden name of its
    // destination, and has the mode asked for.
    const QString made = Runtime::createTemporaryFolderBeside(root.filePath("Europe"), 0700);
    ASSERT_FALSE(made.isEmpty());
    EXPECT_TRUE(Runtime::isLeftoverName(QFile::encodeName(QFileInfo(made).fileName())));
    EXPECT_TRUE(QFileInfo(made).fileName().startsWith(QLatin1String(".Europe.")));
    EXPECT_EQ(modeOf(made), 0700);
    ASSERT_TRUE(Runtime::writeFileAtomically(made + "/Paris", "paris"));
    // Placing refuses to go over an item that is already there, even an empty folder, and "Taken"
    // stays empty.
    EXPECT_FALSE(Runtime::placeNewItem(made, root.filePath("Taken")));
    EXPECT_TRUE(QDir(root.filePath("Taken")).isEmpty());
    EXPECT_TRUE(Runtime::placeNewItem(made, root.filePath("Europe")));
    EXPECT_EQ(contents(root.filePath("Europe/Paris")), "paris");

    // A second temporary folder that is filled but never placed, as a kill would leave it. It
    // holds a nested file and a link out to "outside".
    const QString left = Runtime::createTemporaryFolderBeside(root.filePath("Asia"), 0700);
    ASSERT_TRUE(QDir().mkpath(left + "/Japan"));
    ASSERT_TRUE(Runtime::writeFileAtomically(left + "/Japan/Tokyo", "half"));
    ASSERT_TRUE(QFile::link(root.filePath("outside"), left + "/Japan/link"));
    // The whole tree counts as one item. Its link is removed without being followed, so
    // outside/precious survives.
    EXPECT_EQ(Runtime::removeLeftovers(root.path()), 1);
    EXPECT_EQ(root.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot),
              (QStringList{".notes.Ab12Cd", "Europe", "outside", "Taken"}));
    EXPECT_EQ(contents(root.filePath("outside/precious")), "x");
}

TEST(AtomicFile, ReadWholeFileRefusesOversizedFiles)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("big");
    ASSERT_TRUE(Runtime::writeFileAtomically(path, QByteArray(100, 'x')));
    QByteArray data;
    // The limit is inclusive, so a 100-byte file is read under a limit of 100.
    EXPECT_TRUE(Runtime::readWholeFile(path, &data, 100));
    EXPECT_EQ(data.size(), 100);
    // One byte over the limit fails.
    EXPECT_FALSE(Runtime::readWholeFile(path, &data, 99));
    EXPECT_FALSE(Runtime::readWholeFile(dir.filePath("absent"), &data, 99));
}

// A folder is no file to read, whatever the bytes of its name: the read fails and says
// so, rather than giving an empty file.
TEST(AtomicFile, ReadWholeFileRefusesAFolderWhateverItsName)
{
    NativeFolder folder;
    // One plain name and one holding raw bytes, which are not UTF-8.
    for (const char *name : {"Dossier", "Dossier \xe9t\xe9"}) {
        SCOPED_TRACE(name);
        ASSERT_TRUE(folder.folder(name, 0700));
        QByteArray data = "untouched";
        QString error;
        EXPECT_FALSE(Runtime::readWholeFile(folder.path(name), &data, 100, &error));
        // A failed read leaves the caller's buffer as it was, and sets an error text.
        EXPECT_EQ(data, "untouched");
        EXPECT_FALSE(error.isEmpty());
    }
}

} // namespace
