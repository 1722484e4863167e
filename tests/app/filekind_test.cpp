/*
 * Tests how the program tells the kind of a file. By name, FileTypes::typeOfName is checked
 * against fixed rows, against the MIME database's own match for every glob pattern it knows, and
 * against a slow reference that tries each declared extension in order. By content,
 * FileKind::startsLikeLinkFile decides from the first bytes whether a file is a link file naming a
 * webcam. FileKind::headOfFile is then run on real files made with POSIX calls, including a name
 * that is not UTF-8, a folder, a symbolic link and a named pipe.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <future>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QMimeDatabase>
#include <QTemporaryDir>

#include "app/filetypes.h"
#include "runtime/nativename.h"
#include "shared/filekind.h"

namespace {

// One name-to-kind row. The label names the test, and an empty kind means the name is given no
// kind at all.
struct KindCase
{
    const char *name;
    const char *fileName;
    const char *kind;
};

// Lets googletest print a failing row by its label rather than as raw bytes.
void PrintTo(const KindCase &row, std::ostream *out) { *out << row.name; }

class FileKindTest : public ::testing::TestWithParam<KindCase>
{
};

TEST_P(FileKindTest, KindIsToldByNameAlone)
{
    const KindCase &c = GetParam();
    EXPECT_EQ(FileTypes::typeOfName(QString::fromUtf8(c.fileName)), QString::fromUtf8(c.kind)) << c.fileName;
}

// The rows show the rules. A declared extension gives its own MIME name, whatever its case. A name
// the database does not know, or one whose type is text (page.html), is a link file, "text". Other
// known types such as PNG and ZIP give nothing, and so do hidden and empty names.
const KindCase kindCases[] = {
    {"PlainLinkFile", "Eiffel Tower", "text"},
    {"LinkFileWithDots", "Zurich 2.0 live", "text"},
    {"LinkFileWithUnknownEnding", "Harbour.webcam", "text"},
    {"LinkFileUnicode", "Zürich Bahnhofstraße", "text"},
    {"Jpeg", "snapshot.jpg", "image/jpeg"},
    {"JpegCapitals", "SNAPSHOT.JPEG", "image/jpeg"},
    {"Jfif", "x.jfif", "image/jpeg"},
    {"Gif", "anim.gif", "image/gif"},
    {"Movie", "record.mov", "video/quicktime"},
    {"MovieQt", "record.QT", "video/quicktime"},
    {"PlainText", "notes.txt", "text/plain"},
    {"Source", "main.cpp", "text/plain"},
    {"Nfo", "release.nfo", "application/text"},
    {"BareReadme", "PLEASEREADME", "application/text"},
    {"MimeKnowsPng", "picture.png", ""},
    {"MimeKnowsArchive", "cams.zip", ""},
    {"MimeKnowsPdf", "manual.pdf", ""},
    {"MimeTextKindIsLinkFile", "page.html", "text"},
    {"Hidden", ".DS_Store", ""},
    {"HiddenLooksLikeLink", ".Eiffel Tower", ""},
    {"Empty", "", ""},
};

INSTANTIATE_TEST_SUITE_P(Names, FileKindTest, ::testing::ValuesIn(kindCases),
                         [](const ::testing::TestParamInfo<KindCase> &info) { return std::string(info.param.name); });

} // namespace

namespace {

// A name that the pattern matches: wildcards filled in with plain letters.
QString sampleName(const QString &pattern)
{
    // Builds a name from a glob. For example, "*.tar.[gG]z" gives "cam.tar.gz": the star becomes
    // "cam", and the bracket takes its first letter and jumps to the closing ']'. An empty "[]"
    // gives 'x'. An unclosed '[' also gives 'x' and ends the name there.
    QString name;
    for (qsizetype i = 0; i < pattern.size(); ++i) {
        const QChar c = pattern[i];
        if (c == u'*') {
            name += QStringLiteral("cam");
        } else if (c == u'?') {
            name += u'q';
        } else if (c == u'[') {
            const qsizetype close = pattern.indexOf(u']', i + 1);
            name += close > i + 1 ? pattern[i + 1] : u'x';
            i = close > i ? close : pattern.size();
        } else {
            name += c;
        }
    }
    return name;
}

// The short cut past the MIME database must give the database's own answer for every
// name the database knows, and for names it does not.
TEST(FileKind, AgreesWithTheMimeDatabaseForEveryPatternItKnows)
{
    const QMimeDatabase db;
    // These names have no extension the database knows, or odd dots, so the fallback path is
    // compared too.
    QStringList names = {QStringLiteral("Harbour cam 12"), QStringLiteral("a.b.c"), QStringLiteral("Mount Fuji"),
                         QStringLiteral("cam."), QStringLiteral("x.tar.gz"), QStringLiteral("Makefile"),
                         QStringLiteral("core"), QStringLiteral("README"), QStringLiteral("CMakeLists.txt")};
    for (const QMimeType &type : db.allMimeTypes()) {
        for (const QString &pattern : type.globPatterns()) {
            const QString name = sampleName(pattern);
            // Each pattern is tried four ways. Upper case tests case folding, and the trailing "
            // 2" moves the extension off the end of the name.
            names << name << name.toUpper() << QStringLiteral("Cam ") + name << name + QStringLiteral(" 2");
        }
    }
    const QStringList declared = {QStringLiteral("image/jpeg"), QStringLiteral("image/gif"),
                                  QStringLiteral("video/quicktime"), QStringLiteral("text/plain"),
                                  QStringLiteral("application/text")};
    int compared = 0;
    for (const QString &name : std::as_const(names)) {
        // Skipped because the kind rules give hidden names nothing, and a slash would make the
        // name a path.
        if (name.startsWith(u'.') || name.contains(u'/'))
            continue;
        // MatchExtension decides by the name alone, so no file is read.
        const QMimeType mime = db.mimeTypeForFile(name, QMimeDatabase::MatchExtension);
        EXPECT_EQ(FileKind::mimeTypeOfName(name).name(), mime.name()) << qPrintable(name);
        const QString kind = FileTypes::typeOfName(name);
        // Declared kinds take precedence over the MIME rule below, so they are only checked by the
        // first expectation.
        if (declared.contains(kind))
            continue;
        // A name the database does not know (the default type), or whose type inherits text/plain,
        // counts as a link file. Any other known type gives no kind.
        const bool text = mime.isDefault() || mime.inherits(QStringLiteral("text/plain"));
        EXPECT_EQ(kind, text ? QStringLiteral("text") : QString())
            << qPrintable(name) << ", " << qPrintable(mime.name());
        ++compared;
    }
    // Stops the test passing while comparing almost nothing, for example if the database listed
    // few patterns.
    EXPECT_GT(compared, 100);
}

// The table's answer, told the slow way: every kind in order, every extension, with
// Qt's own comparison without regard to case.
QString declaredTheSlowWay(const QList<FileKind::Declared> &table, const QString &name)
{
    // Empty and hidden names get no kind, before any table is tried.
    if (name.isEmpty() || name.startsWith(u'.'))
        return {};
    for (const FileKind::Declared &kind : table) {
        for (const QString &extension : kind.extensions) {
            if (name.endsWith(extension, Qt::CaseInsensitive))
                return kind.name;
        }
    }
    // A name no extension matches goes to an empty table, so the reference shares the fast path's
    // answer for undeclared names.
    return FileKind::DeclaredKinds({}).typeOfName(name);
}

// Names are matched by their last character first: the first kind of the table still
// wins, and characters beyond ASCII that fold to ASCII letters still match.
TEST(FileKind, DeclaredKindsAnswerAsEveryExtensionTriedInOrder)
{
    // In the first table, "x.tar.gz" ends with both ".Tar.GZ" and ".gz", and "archive" wins only
    // because it comes first. In the second table, the empty extension matches every name that is
    // not hidden.
    const QList<QList<FileKind::Declared>> tables = {
        {{QStringLiteral("archive"), {QStringLiteral(".Tar.GZ"), QStringLiteral(".k")}},
         {QStringLiteral("zipped"), {QStringLiteral(".gz"), QStringLiteral("Z")}},
         {QStringLiteral("sound"), {QStringLiteral(".s")}}},
        // An extension beyond ASCII, and one that every name ends with.
        {{QStringLiteral("photo"), {QStringLiteral(".\u00e9t\u00e9")}},
         {QStringLiteral("any"), {QString()}}},
    };
    // The fast match reads names from their last character. Names ending in an emoji, a Kelvin
    // sign or a long s check that this agrees with QString's case-insensitive endsWith.
    const QStringList names = {
        QStringLiteral("x.tar.gz"), QStringLiteral("X.TAR.GZ"), QStringLiteral("y.gz"), QStringLiteral("buzz"),
        QStringLiteral("quiz.Z"), QStringLiteral("plain name"), QStringLiteral("k"), QStringLiteral("a.K"),
        QStringLiteral("a.\u212a"),        // Kelvin sign: folds to k
        QStringLiteral("a.\u017f"),        // long s: folds to s
        QStringLiteral("a.tar.g\u017a"),   // z with acute: no fold to z
        QStringLiteral("Summer.\u00c9T\u00c9"), QStringLiteral("summer.ete"), QStringLiteral("\U0001F4F7.s"),
        QStringLiteral("cam \U0001F4F7"), QStringLiteral(".hidden.gz"), QString(),
    };
    for (const QList<FileKind::Declared> &table : tables) {
        // Built once per table, then every name is compared against the slow reference.
        const FileKind::DeclaredKinds kinds(table);
        for (const QString &name : names)
            EXPECT_EQ(kinds.typeOfName(name), declaredTheSlowWay(table, name)) << qPrintable(name);
    }
    const FileKind::DeclaredKinds first(tables[0]);
    EXPECT_EQ(first.typeOfName(QStringLiteral("x.tar.gz")), u"archive");
    EXPECT_EQ(first.typeOfName(QStringLiteral("y.GZ")), u"zipped");
    EXPECT_EQ(first.typeOfName(QStringLiteral("a.\u212a")), u"archive");
    EXPECT_EQ(FileKind::DeclaredKinds(tables[1]).typeOfName(QStringLiteral("Summer.\u00c9T\u00c9")), u"photo");
}

} // namespace

namespace {

// A file head and whether it should read as a link file.
struct HeadCase
{
    const char *name;
    QByteArray head;
    bool linkFile;
};

void PrintTo(const HeadCase &row, std::ostream *out) { *out << row.name; }

class FirstBytes : public ::testing::TestWithParam<HeadCase>
{
};

TEST_P(FirstBytes, TellALinkFileFromOtherFiles)
{
    EXPECT_EQ(FileKind::startsLikeLinkFile(GetParam().head), GetParam().linkFile);
}

// A link file's first line is a web address, with or without a scheme, and may carry blanks, a
// byte order mark, CR line ends or no line end within the bytes read. An empty head, a blank first
// line, plain words, a bare scheme, mailto, picture signatures and any NUL byte all mean it is not
// a link file.
INSTANTIATE_TEST_SUITE_P(
    Heads, FirstBytes,
    ::testing::Values(
        HeadCase{"http_address", "http://127.0.0.1:18471/cam6.jpg\n2\nUserID\n\n\n\n\n\n", true},
        HeadCase{"https_with_a_login", "https://guest:pw@cam.example/live.jpg\r\n4\r\n", true},
        HeadCase{"another_scheme_still_names_a_webcam", "ftp://cam.example/pic.jpg\n", true},
        HeadCase{"cr_line_ends", "http://cam.example/a.jpg\r0\r", true},
        HeadCase{"blanks_around_the_address", " \thttp://cam.example/a.jpg  \n", true},
        HeadCase{"byte_order_mark", "\xEF\xBB\xBFhttp://cam.example/a.jpg\n", true},
        HeadCase{"longer_than_what_is_read", "http://cam.example/" + QByteArray(400, 'a'), true},
        HeadCase{"without_a_scheme_host_and_path", "cam.example/live.jpg\n2\n", true},
        HeadCase{"without_a_scheme_address_and_port", "127.0.0.1:18471/cam6.jpg\n", true},
        HeadCase{"without_a_scheme_login", "guest@cam.example:8080\n", true},
        HeadCase{"without_a_scheme_ipv6", "[::1]:8080/cam.jpg\n", true},
        HeadCase{"mac_roman_path", "http://cam.example/caf\x8e.jpg\n", true},
        HeadCase{"empty", "", false},
        HeadCase{"blank_first_line", "\nhttp://cam.example/a.jpg\n", false},
        HeadCase{"a_sentence", "Things to see in Lisbon\nhttp://cam.example/a.jpg\n", false},
        HeadCase{"a_file_name", "README.md\n", false},
        HeadCase{"a_version", "v1.2\n", false},
        HeadCase{"a_word", "cams\n", false},
        HeadCase{"scheme_and_nothing_else", "http://\n", false},
        HeadCase{"a_mail_address", "mailto:me@cam.example\n", false},
        HeadCase{"jpeg", QByteArray("\xFF\xD8\xFF\xE0\0\x10JFIF\0\x01", 12), false},
        HeadCase{"png", QByteArray("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16), false},
        HeadCase{"gif", "GIF89a\x10\0\x10\0", false},
        HeadCase{"quicktime", QByteArray("\0\0\0\x14" "ftypqt  ", 12), false},
        HeadCase{"text_with_a_nul", QByteArray("http://cam.example/a.jpg\n\0", 26), false}),
    [](const ::testing::TestParamInfo<HeadCase> &info) { return std::string(info.param.name); });

// The head of a pipe no one writes to, looked at on a thread of its own. A look that
// waits for a writer is failed after a generous bound and then given one, so that the
// test ends rather than hangs.
QByteArray headOfPipe(const QString &pipe)
{
    // The look runs on its own thread, so an open that blocks on the pipe cannot stall the test
    // thread.
    std::future<QByteArray> head = std::async(std::launch::async, [pipe] { return FileKind::headOfFile(pipe); });
    if (head.wait_for(std::chrono::seconds(30)) == std::future_status::ready)
        return head.get();
    ADD_FAILURE() << "the look at a pipe waits for something to write to it";
    const QByteArray path = QFile::encodeName(pipe);
    // A non-blocking write-only open of a FIFO fails while no reader has it open. Retrying every
    // 10 ms therefore succeeds only once the look is waiting, and closing it at once lets the
    // look's open return.
    while (head.wait_for(std::chrono::milliseconds(10)) != std::future_status::ready) {
        // Opens only while the look has the pipe open for reading, and lets its open return.
        const int writer = ::open(path.constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        if (writer >= 0)
            ::close(writer);
    }
    return head.get();
}

// The look reads a bounded head of regular files only, by the name's bytes.
TEST(FileHead, ReadsAFewBytesOfRegularFilesOnly)
{
    QTemporaryDir dir;
    const QString root = dir.path() + u'/';
    // The root as native bytes, so files can be named by raw bytes rather than through UTF-8.
    const QByteArray native = QFile::encodeName(root);
    const auto write = [&](const QByteArray &name, const QByteArray &bytes) {
        const QByteArray path = native + name;
        // A raw open makes "Caf\xe9.jpg" exactly as written, a byte that is not valid UTF-8.
        const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::write(fd, bytes.constData(), size_t(bytes.size())), bytes.size());
        ::close(fd);
    };
    // A 1 MiB file, so the head must stop at kHeadBytes.
    write("big.jpg", "http://cam.example/a.jpg\n" + QByteArray(1 << 20, 'x'));
    write("Caf\xe9.jpg", "http://cam.example/a.jpg\n");
    ASSERT_TRUE(QDir(root).mkdir(QStringLiteral("Folder.jpg")));
    const QByteArray folder = native + "Folder.jpg";
    const QByteArray linked = native + "Linked.jpg";
    // A link whose target is a folder, named like a picture, so the name alone would suggest JPEG.
    ASSERT_EQ(::symlink(folder.constData(), linked.constData()), 0);
    ASSERT_EQ(::mkfifo(QByteArray(native + "Pipe.jpg").constData(), 0600), 0);

    // Only kHeadBytes are returned however large the file.
    EXPECT_EQ(FileKind::headOfFile(root + QStringLiteral("big.jpg")).size(), FileKind::kHeadBytes);
    // The decoded name reaches the same file, as the contents read back show.
    EXPECT_EQ(FileKind::headOfFile(root + Runtime::NativeName::decode("Caf\xe9.jpg")), "http://cam.example/a.jpg\n");
    // The contents win over the ".jpg" name: the file starts like a link file, so it is "text".
    EXPECT_EQ(FileTypes::typeOfFile(root, Runtime::NativeName::decode("Caf\xe9.jpg")), u"text");
    EXPECT_EQ(FileTypes::typeOf(root + Runtime::NativeName::decode("Caf\xe9.jpg")), u"text");
    // A folder, a link to one, and a pipe (that no one writes to) give nothing, at once.
    EXPECT_TRUE(FileKind::headOfFile(root + QStringLiteral("Folder.jpg")).isEmpty());
    EXPECT_TRUE(FileKind::headOfFile(root + QStringLiteral("Linked.jpg")).isEmpty());
    EXPECT_TRUE(headOfPipe(root + QStringLiteral("Pipe.jpg")).isEmpty());
    EXPECT_TRUE(FileKind::headOfFile(root + QStringLiteral("missing.jpg")).isEmpty());
    // A link to a folder has an empty head, so typeOf gives no kind.
    EXPECT_EQ(FileTypes::typeOf(root + QStringLiteral("Linked.jpg")), QString());
    // A missing file falls back to the kind its name gives.
    EXPECT_EQ(FileTypes::typeOfFile(root, QStringLiteral("missing.jpg")), u"image/jpeg");
    // The temporary folder's own removal cannot reach a name that is not UTF-8.
    ::unlink(QByteArray(native + "Caf\xe9.jpg").constData());
}

} // namespace
