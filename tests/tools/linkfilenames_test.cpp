#include <fcntl.h>
#include <unistd.h>

#include <QDir>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include "browser/cfilelist.h"
#include "browser/testpictures.h"
#include "runtime/nativename.h"
#include "tools/checkthread.h"
#include "tools/searchthread.h"

namespace {

// Nothing listens on port 1: each check fails at once, and names the file it read.
const QByteArray kLinkFile = "http://127.0.0.1:1/cam.jpg\n2\nUserID\n\nA webcam\n\n\n\n";

// The start of a QuickTime movie: its file-type box, then a free box.
const QByteArray kMovie = QByteArray("\0\0\0\x14" "ftypqt  \0\0\x02\0qt  \0\0\0\x08wide", 28);

enum class Real { None, Jpeg, Png, Movie, Text };

QByteArray realBytes(Real real)
{
    switch (real) {
    case Real::Jpeg:
        return jpegOf(Qt::darkCyan);
    case Real::Png:
        return pictureOf(Qt::darkCyan, {16, 16}, "PNG");
    case Real::Movie:
        return kMovie;
    case Real::Text:
        return "Things to see in Lisbon: the tram, the castle.\nhttp://127.0.0.1:1/not-a-webcam.jpg\n";
    case Real::None:
        break;
    }
    return {};
}

struct NameCase
{
    const char *name;
    const char *fileName; // UTF-8, or with \xNN bytes that are not
    Real real;            // the real file of the kind the name says, where it has one
};

void PrintTo(const NameCase &row, std::ostream *out) { *out << row.name; }

// A library with the link file in "Links/" and the real file, where there is one, in
// "Real/"; names kept as bytes, since some are not UTF-8.
class NamedLibrary
{
public:
    explicit NamedLibrary(const NameCase &row)
        : name(Runtime::NativeName::decode(QByteArray(row.fileName)))
    {
        QDir(m_dir.path()).mkpath(QStringLiteral("Links"));
        QDir(m_dir.path()).mkpath(QStringLiteral("Real"));
        write(root() + QStringLiteral("Links/") + name, kLinkFile);
        if (row.real != Real::None)
            write(root() + QStringLiteral("Real/") + name, realBytes(row.real));
    }
    // Removed by their bytes: the temporary folder's own removal cannot reach a name
    // that is not UTF-8.
    ~NamedLibrary()
    {
        Runtime::NativeName::remove(link());
        Runtime::NativeName::remove(real());
    }
    NamedLibrary(const NamedLibrary &) = delete;
    NamedLibrary &operator=(const NamedLibrary &) = delete;

    QString root() const { return m_dir.path() + u'/'; }
    QString link() const { return root() + QStringLiteral("Links/") + name; }
    QString real() const { return root() + QStringLiteral("Real/") + name; }

    const QString name;

private:
    static void write(const QString &path, const QByteArray &bytes)
    {
        const QByteArray native = Runtime::NativeName::encode(path);
        const int fd = ::open(native.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        ASSERT_GE(fd, 0) << qPrintable(path);
        ASSERT_EQ(::write(fd, bytes.constData(), size_t(bytes.size())), bytes.size());
        ::close(fd);
    }

    QTemporaryDir m_dir;
};

class LinkFileNames : public ::testing::TestWithParam<NameCase>
{
};

// The browser's library list, read as at a start: the link file shows with the link
// file's icon; the real file does not show.
TEST_P(LinkFileNames, TheLibraryListsTheLinkFileAndNotTheRealFile)
{
    const NamedLibrary library(GetParam());
    QPixmap pixmap(16, 16);
    pixmap.fill(Qt::darkCyan);
    const QIcon linkIcon(pixmap);
    CFileList list;
    list.AddType(QStringLiteral("text"));
    list.AddFileIconByType(QStringLiteral("text"), linkIcon);
    list.Explore(library.root());
    list.ExpandAll();
    QStringList rows;
    QStringList kinds;
    for (int r = 0; r < list.rowCount(); ++r) {
        rows << list.rowPath(r);
        kinds << list.fileListModel()->row(r).typeName;
    }
    EXPECT_EQ(rows, QStringList({library.root() + QStringLiteral("Links/"), library.link(),
                                 library.root() + QStringLiteral("Real/")}));
    EXPECT_EQ(kinds, QStringList({QString(), QStringLiteral("text"), QString()}));
    EXPECT_TRUE(list.GoodFile(library.link()));
    EXPECT_EQ(list.GetFileIcon(library.link()).cacheKey(), linkIcon.cacheKey());
    EXPECT_FALSE(list.GoodFile(library.real()));

    // The list that reads on a thread of its own, flat.
    CFileList flat;
    flat.AddType(QStringLiteral("text"));
    flat.ExploreNoHier(library.root());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !flat.isExploring(); }, 20000));
    QStringList flatRows;
    for (int r = 0; r < flat.rowCount(); ++r)
        flatRows << flat.rowPath(r);
    EXPECT_EQ(flatRows, QStringList({library.link()}));
}

// Search finds the link file by its name, and never the real file.
TEST_P(LinkFileNames, SearchFindsTheLinkFileAndNotTheRealFile)
{
    const NamedLibrary library(GetParam());
    // The end of the name, where the kind shows: "x.jpg", "eadme".
    SearchThread thread(library.name.right(5), library.root(), {QStringLiteral("text")});
    QStringList found;
    QStringList kinds;
    QObject::connect(
        &thread, &SearchThread::found, &thread,
        [&](const std::vector<FileListRow> &rows) {
            for (const FileListRow &row : rows) {
                found << row.fullPath();
                kinds << row.typeName;
            }
        },
        Qt::DirectConnection);
    thread.start();
    thread.wait();
    EXPECT_EQ(found, QStringList({library.link()}));
    EXPECT_EQ(kinds, QStringList({QStringLiteral("text")}));
}

// Check Cams counts the link file and checks it; the real file is neither.
TEST_P(LinkFileNames, CheckCamsCountsAndChecksTheLinkFileAndNotTheRealFile)
{
    const NamedLibrary library(GetParam());
    QTemporaryDir downloads;
    CheckThread::Settings settings;
    settings.baseFolder = library.root();
    settings.fileTypes = {QStringLiteral("text")};
    settings.tempFolder = downloads.path();
    CheckThread thread(settings);
    int counted = -1;
    QStringList checked;
    int handled = -1;
    QObject::connect(
        &thread, &CheckThread::counted, &thread, [&](int total) { counted = total; }, Qt::DirectConnection);
    QObject::connect(
        &thread, &CheckThread::failed, &thread,
        [&](const std::vector<CheckThread::FailedRow> &rows) {
            for (const CheckThread::FailedRow &row : rows)
                checked << row.path;
        },
        Qt::DirectConnection);
    QObject::connect(&thread, &CheckThread::completed, &thread, [&](int, int items) { handled = items; },
                     Qt::DirectConnection);
    thread.start();
    ASSERT_TRUE(thread.wait(QDeadlineTimer(120000)));
    EXPECT_EQ(counted, 1);
    EXPECT_EQ(handled, 1);
    EXPECT_EQ(checked, QStringList({library.link()}));
}

INSTANTIATE_TEST_SUITE_P(
    Names, LinkFileNames,
    ::testing::Values(NameCase{"jpg", "x.jpg", Real::Jpeg}, NameCase{"JPEG_in_capitals", "x.JPEG", Real::Jpeg},
                      NameCase{"mov", "x.mov", Real::Movie}, NameCase{"txt", "x.txt", Real::Text},
                      NameCase{"bare_readme", "readme", Real::Text},
                      NameCase{"plain_name", "Harbour cam", Real::None},
                      // A kind only the MIME database knows by its name.
                      NameCase{"png", "x.png", Real::Png},
                      // The name the program proposes for an address, as it writes it.
                      NameCase{"proposed_name", "127.0.0.1-18471-cam6.jpg", Real::Jpeg},
                      // Read by its bytes, not by a decoded name.
                      NameCase{"name_not_in_utf8", "Caf\xe9 x.jpg", Real::Jpeg}),
    [](const ::testing::TestParamInfo<NameCase> &info) { return std::string(info.param.name); });

} // namespace
