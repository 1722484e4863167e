#include <gtest/gtest.h>

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QImageWriter>
#include <QCoreApplication>
#include <QProcess>
#include <QTemporaryDir>
#include <QSet>
#include <QStandardPaths>

#include <algorithm>
#include <functional>
#include <optional>
#include <vector>

#include <fcntl.h>
#include <sys/resource.h>
#include <linux/magic.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <unistd.h>

#include "../../bench/benchmeters.h"
#include "testcases.h"
#include "shared/blankpictureretry.h"
#include "shared/picturecheck.h"

namespace {

struct PictureCase {
    const char *name;
    QImage picture;
    bool passes;
};

void PrintTo(const PictureCase &row, std::ostream *out) { *out << row.name; }

QImage filled(int width, int height, QColor colour)
{
    QImage picture(width, height, QImage::Format_RGB32);
    picture.fill(colour);
    return picture;
}

QImage whiteWithDarkPixels()
{
    // No pixel is pure white, though most look it.
    QImage picture = filled(64, 48, QColor(255, 255, 254));
    picture.setPixel(3, 3, qRgb(0, 0, 0));
    return picture;
}

class CheckPicture : public ::testing::TestWithParam<PictureCase> {};

// The samples are random: every row must hold whatever is drawn, so each is tried often.
TEST_P(CheckPicture, AlwaysGivesTheSameAnswer)
{
    for (int attempt = 0; attempt < 200; ++attempt)
        ASSERT_EQ(Utilidades::CheckPicture(GetParam().picture), GetParam().passes) << "attempt " << attempt;
}

const PictureCase kPictureCases[] = {
    {"AllWhiteFails", filled(640, 480, Qt::white), false},
    {"AllWhiteWithAlphaFails", filled(16, 16, QColor(255, 255, 255, 0)), false},
    {"NoWhitePixelPasses", filled(640, 480, QColor(12, 200, 40)), true},
    {"AlmostWhitePasses", whiteWithDarkPixels(), true},
    {"OneWhitePixelFails", filled(1, 1, Qt::white), false},
    {"OneBlackPixelPasses", filled(1, 1, Qt::black), true},
    {"OneOffWhitePixelPasses", filled(1, 1, QColor(255, 254, 255)), true},
    {"NoPictureFails", QImage(), false},
};
INSTANTIATE_TEST_SUITE_P(Utilidades, CheckPicture, ::testing::ValuesIn(kPictureCases), SharedTests::CaseName());

TEST(CheckPicture, MostlyWhitePictureSometimesFails)
{
    // Nine pixels in ten pure white fail with a chance of 0.9^10, about one in three.
    QImage picture = filled(10, 100, Qt::white);
    for (int y = 0; y < 100; ++y)
        picture.setPixel(0, y, qRgb(0, 0, 0));
    int failures = 0;
    for (int attempt = 0; attempt < 400; ++attempt)
        failures += Utilidades::CheckPicture(picture) ? 0 : 1;
    EXPECT_GT(failures, 60);
    EXPECT_LT(failures, 240);
}

TEST(Utilidades, EqualColors)
{
    EXPECT_TRUE(Utilidades::EqualColors(QColor(10, 20, 30), QColor(10, 20, 30)));
    EXPECT_FALSE(Utilidades::EqualColors(QColor(10, 20, 30), QColor(10, 20, 31)));
    EXPECT_FALSE(Utilidades::EqualColors(QColor(11, 20, 30), QColor(10, 20, 30)));
    EXPECT_TRUE(Utilidades::EqualColors(QColor(10, 20, 30, 0), QColor(10, 20, 30)));
}

TEST(Utilidades, OpenPictureRefusesHugeClaims)
{
    QImage small = filled(32, 24, QColor(1, 2, 3));
    QByteArray jpeg;
    QBuffer buffer(&jpeg);
    buffer.open(QIODevice::WriteOnly);
    ASSERT_TRUE(small.save(&buffer, "JPEG"));
    const QString file = Utilidades::GetNewTempFile();
    {
        QFile out(file);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(jpeg);
    }
    EXPECT_EQ(Utilidades::OpenPicture(file).size(), QSize(32, 24));

    // A PBM header claiming 60000 x 60000 pixels: decoding would need far over the limit.
    {
        QFile out(file);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write("P4\n60000 60000\n");
        out.write(QByteArray(4096, '\xff'));
    }
    EXPECT_TRUE(Utilidades::OpenPicture(file).isNull());

    {
        QFile out(file);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write("<html>Not found</html>");
    }
    EXPECT_TRUE(Utilidades::OpenPicture(file).isNull());
    Utilidades::DeleteTempFile(file);
    EXPECT_TRUE(Utilidades::OpenPicture(file).isNull());
}

TEST(Utilidades, PicturesFarOverTheBoundAreReadSmallerAndMadeWholeAgain)
{
    QImage picture(400, 300, QImage::Format_RGB32);
    for (int y = 0; y < 300; ++y)
        for (int x = 0; x < 400; ++x)
            picture.setPixel(x, y, qRgb(x % 256, y % 256, (x + y) % 256));
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    ASSERT_TRUE(picture.save(&buffer, "PNG"));

    const struct
    {
        QSize bound;
        QSize read;
    } cases[] = {
        {{100, 100}, {100, 75}},  // far over: the largest size within the bound
        {{300, 300}, {400, 300}}, // under four times the bound's area: whole
        {{}, {400, 300}},         // no bound: whole
    };
    for (const auto &c : cases) {
        const QString file = Utilidades::GetNewTempFile();
        {
            QFile out(file);
            ASSERT_TRUE(out.open(QIODevice::WriteOnly));
            out.write(png);
        }
        const Utilidades::DownloadedPicture read = Utilidades::ReadDownloadedPicture(file, c.bound);
        EXPECT_FALSE(QFile::exists(file));
        EXPECT_EQ(read.picture.size(), c.read) << c.bound.width();
        EXPECT_EQ(read.source.isNull(), c.read == picture.size()) << c.bound.width();
        if (read.source.isNull())
            continue;
        EXPECT_EQ(read.source.size, picture.size());
        EXPECT_EQ(read.source.read(QSize()).convertToFormat(QImage::Format_RGB32), picture);
        EXPECT_EQ(read.source.read(QSize(60, 60)).size(), QSize(60, 45));
    }
}

// A thin picture far over the bound keeps a pixel of its short side, read smaller.
TEST(Utilidades, AThinPictureFarOverTheBoundIsReadSmallerWithAPixelOfItsShortSide)
{
    for (const QSize size : {QSize(20000, 2), QSize(2, 20000)}) {
        QImage picture(size, QImage::Format_RGB32);
        picture.fill(qRgb(200, 30, 30));
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        ASSERT_TRUE(picture.save(&buffer, "PNG"));
        const Utilidades::PictureRead read = Utilidades::ReadPicture(png, QSize(88, 60));
        EXPECT_EQ(read.picture.size(), size.width() > size.height() ? QSize(88, 1) : QSize(1, 60));
        EXPECT_TRUE(read.reduced) << size.width();
    }
}

// A downloaded file's bytes outlive the file, in every copy, for as long as one lives;
// bytes read before stay as they were while others are read on the same thread.
// A downloaded file on a tmpfs is memory: what a window keeps of it for a later read waits
// on a disk instead, where the user's cache folder is on one.
TEST(Utilidades, DownloadedBytesOnATmpfsAreKeptOnADisk)
{
    struct statfs shm {};
    if (::statfs("/dev/shm", &shm) != 0 || shm.f_type != TMPFS_MAGIC)
        GTEST_SKIP() << "no tmpfs at /dev/shm";
    struct statfs cache {};
    const QString cacheFolder = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation);
    QDir().mkpath(cacheFolder);
    if (::statfs(QFile::encodeName(cacheFolder).constData(), &cache) != 0 || cache.f_type == TMPFS_MAGIC)
        GTEST_SKIP() << "the cache folder is on a tmpfs too";
    QTemporaryDir folder(QStringLiteral("/dev/shm/oculora-test-XXXXXX"));
    ASSERT_TRUE(folder.isValid());
    const QByteArray picture = QByteArray("\xff\xd8\xff") + QByteArray(200000, 'x') + "end";
    const long before = Bench::heldDeletedFilesKb();
    std::vector<Utilidades::DownloadedBytes> kept;
    for (int i = 0; i < 5; ++i) {
        QFile out(folder.filePath(QStringLiteral("picture-%1").arg(i)));
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        ASSERT_EQ(out.write(picture), picture.size());
        out.close();
        kept.push_back(Utilidades::TakeDownloadedBytes(out.fileName()));
        EXPECT_FALSE(out.exists());
    }
    EXPECT_EQ(Bench::heldDeletedFilesKb(), before);
    for (const auto &bytes : kept)
        EXPECT_EQ(bytes.bytes(), picture);
}

// The folder for kept bytes is the user's own: one another user prepared, or a link to a
// folder, is used for nothing and left as it was.
struct KeptFolderCase
{
    const char *name;
    // Makes the folder at the path; elsewhere is a folder open to all beside it.
    bool (*prepare)(const QString &path, const QString &elsewhere);
    bool used;
    bool needsRoot; // to give a folder to another user
    bool onTmpfs = false; // in a cache folder on a tmpfs, the folders above it missing too
};

void PrintTo(const KeptFolderCase &c, std::ostream *out)
{
    *out << c.name;
}

const KeptFolderCase kKeptFolderCases[] = {
    {"Missing", [](const QString &, const QString &) { return true; }, true, false},
    {"TheUsersOwnOpenToAll",
     [](const QString &path, const QString &) {
         return QDir().mkpath(path) && ::chmod(QFile::encodeName(path).constData(), 0777) == 0;
     },
     true, false},
    {"AnotherUsers",
     [](const QString &path, const QString &) {
         const QByteArray name = QFile::encodeName(path);
         return QDir().mkpath(path) && ::chmod(name.constData(), 0777) == 0 && ::chown(name.constData(), 65534, 65534) == 0;
     },
     false, true},
    {"ALinkToAFolder", [](const QString &path, const QString &elsewhere) { return QFile::link(elsewhere, path); }, false,
     false},
    // Memory as much as the process: not made at all.
    {"OnATmpfs", [](const QString &, const QString &) { return true; }, false, false, true},
};

class TheKeptFolder : public ::testing::TestWithParam<KeptFolderCase>
{};

TEST_P(TheKeptFolder, IsTheUsersOwn)
{
    const KeptFolderCase &c = GetParam();
    if (c.needsRoot && ::geteuid() != 0)
        GTEST_SKIP() << "giving a folder to another user needs root";
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    const QString elsewhere = home.filePath(QStringLiteral("elsewhere"));
    ASSERT_TRUE(QDir().mkpath(elsewhere));
    ASSERT_EQ(::chmod(QFile::encodeName(elsewhere).constData(), 0777), 0);
    QTemporaryDir shared(QStringLiteral("/dev/shm/oculora-test-XXXXXX"));
    if (c.onTmpfs) {
        struct statfs system {};
        if (!shared.isValid() || ::statfs(QFile::encodeName(shared.path()).constData(), &system) != 0
            || system.f_type != TMPFS_MAGIC)
            GTEST_SKIP() << "no tmpfs at /dev/shm";
    }
    const QString path = c.onTmpfs ? shared.filePath(QStringLiteral("cache/oculora-kept"))
                                   : home.filePath(QString::fromLatin1(c.name));
    ASSERT_TRUE(c.prepare(path, elsewhere));
    struct stat before {};
    const bool existed = ::stat(QFile::encodeName(path).constData(), &before) == 0;
    const QByteArray used = Utilidades::KeptFolderAt(path);
    EXPECT_EQ(!used.isEmpty(), c.used);
    if (!existed && !c.used) {
        EXPECT_FALSE(QFileInfo::exists(QFileInfo(path).path())) << "nothing made";
        return;
    }
    struct stat after {};
    ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &after), 0);
    if (c.used)
        EXPECT_EQ(after.st_mode & 07777, 0700u);
    else
        EXPECT_EQ(after.st_mode & 07777, before.st_mode & 07777) << "left as it was";
}

INSTANTIATE_TEST_SUITE_P(Utilidades, TheKeptFolder, ::testing::ValuesIn(kKeptFolderCases), SharedTests::CaseName());

TEST(Utilidades, DownloadedBytesOutliveTheirFile)
{
    const QByteArray picture = QByteArray("\xff\xd8\xff") + QByteArray(100000, 'x') + "end";
    const QByteArray other = QByteArray("\xff\xd8\xff") + QByteArray(90000, 'y') + "fin";
    const struct
    {
        const char *name;
        std::optional<QByteArray> content; // none: no file
    } cases[] = {{"Picture", picture}, {"Empty", QByteArray()}, {"Missing", std::nullopt}};
    const auto take = [](const std::optional<QByteArray> &content) {
        const QString file = Utilidades::GetNewTempFile();
        EXPECT_FALSE(file.isEmpty());
        if (content) {
            QFile out(file);
            EXPECT_TRUE(out.open(QIODevice::WriteOnly));
            EXPECT_EQ(out.write(*content), content->size());
        } else {
            Utilidades::DeleteTempFile(file);
        }
        const Utilidades::DownloadedBytes taken = Utilidades::TakeDownloadedBytes(file);
        EXPECT_FALSE(QFile::exists(file));
        return taken;
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        Utilidades::DownloadedBytes kept;
        QByteArray held;
        {
            const Utilidades::DownloadedBytes taken = take(c.content);
            held = taken.bytes();
            EXPECT_EQ(held, c.content.value_or(QByteArray()));
            kept = taken;
        }
        EXPECT_EQ(kept.bytes(), c.content.value_or(QByteArray()));
        // Another file read while these bytes are held leaves them as they were.
        const Utilidades::DownloadedBytes second = take(other);
        const QByteArray read = second.bytes();
        EXPECT_EQ(read, other);
        EXPECT_EQ(held, c.content.value_or(QByteArray()));
        held = {};
        EXPECT_EQ(kept.bytes(), c.content.value_or(QByteArray()));
        EXPECT_EQ(read, other);
    }
}

namespace {

// Whether the process has the (deleted) file open.
// Whether the process holds the file open: a file with no name is known by its node.
struct FileNode
{
    dev_t device = 0;
    ino_t node = 0;
};

FileNode nodeOf(const QString &file)
{
    struct stat st {};
    return ::stat(QFile::encodeName(file).constData(), &st) == 0 ? FileNode{st.st_dev, st.st_ino} : FileNode{};
}

bool holdsOpen(const FileNode &file)
{
    const QDir descriptors(QStringLiteral("/proc/self/fd"));
    const QStringList names = descriptors.entryList(QDir::System | QDir::Files | QDir::NoDotAndDotDot);
    return std::any_of(names.begin(), names.end(), [&](const QString &name) {
        const FileNode open = nodeOf(descriptors.filePath(name));
        return open.node != 0 && open.device == file.device && open.node == file.node;
    });
}

} // namespace

// A downloaded file is kept open, but with few files left to open its bytes are kept in
// memory instead, as they were.
TEST(Utilidades, DownloadedBytesWithFewFilesLeft)
{
    const QByteArray content = QByteArray("\xff\xd8\xff") + QByteArray(50000, 'z');
    const auto write = [&] {
        const QString file = Utilidades::GetNewTempFile();
        QFile out(file);
        EXPECT_TRUE(out.open(QIODevice::WriteOnly));
        EXPECT_EQ(out.write(content), content.size());
        return file;
    };
    const QString usual = write();
    const FileNode usualNode = nodeOf(usual);
    const Utilidades::DownloadedBytes kept = Utilidades::TakeDownloadedBytes(usual);
    EXPECT_TRUE(holdsOpen(usualNode));

    const QString file = write();
    const FileNode fileNode = nodeOf(file);
    rlimit before {};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &before), 0);
    rlimit few = before;
    few.rlim_cur = 64;
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &few), 0);
    // Files held open until the next one opened is past half of what may be open.
    std::vector<int> held;
    for (int descriptor = 0; descriptor >= 0 && descriptor < 40;) {
        descriptor = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
        if (descriptor >= 0)
            held.push_back(descriptor);
    }
    ::close(held.back());
    held.pop_back();
    const Utilidades::DownloadedBytes taken = Utilidades::TakeDownloadedBytes(file);
    const bool open = holdsOpen(fileNode);
    for (const int descriptor : held)
        ::close(descriptor);
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &before), 0);
    EXPECT_FALSE(open);
    EXPECT_FALSE(QFile::exists(file));
    EXPECT_EQ(taken.bytes(), content);
    EXPECT_EQ(kept.bytes(), content);
}

// A picture read at a smaller size looks as the whole picture scaled smoothly does: the
// JPEG decoder's own scaling differs from it by resampling noise only.
TEST(Utilidades, APictureReadAtASmallerSizeLooksAsTheWholeOneScaled)
{
    // Gradients and hard edges, as a webcam's view of a street has.
    QImage picture(1280, 720, QImage::Format_RGB32);
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x)
            picture.setPixel(x, y, (x / 80 + y / 80) % 2 ? qRgb(x / 5, y / 3, 255 - x / 6) : qRgb(20, 40 + y / 8, 60));
    for (const char *format : {"JPEG", "PNG"}) {
        QByteArray encoded;
        QBuffer buffer(&encoded);
        buffer.open(QIODevice::WriteOnly);
        ASSERT_TRUE(picture.save(&buffer, format, 90));
        const QImage whole = Utilidades::ReadPicture(encoded, QSize()).picture;
        ASSERT_EQ(whole.size(), picture.size());

        QList<QSize> asked;
        const Utilidades::PictureRead read = Utilidades::ReadPicture(encoded, [&asked](const QSize &full) {
            asked << full;
            return QSize(751, 422);
        });
        EXPECT_EQ(asked, QList<QSize>{picture.size()}) << format;
        EXPECT_TRUE(read.reduced) << format;
        EXPECT_EQ(read.fullSize, picture.size()) << format;
        ASSERT_EQ(read.picture.size(), QSize(751, 422)) << format;
        const QImage expected = whole.scaled(751, 422, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                                    .convertToFormat(QImage::Format_RGB32);
        const QImage got = read.picture.convertToFormat(QImage::Format_RGB32);
        qint64 total = 0;
        int worst = 0;
        for (int y = 0; y < got.height(); ++y) {
            for (int x = 0; x < got.width(); ++x) {
                const QRgb a = got.pixel(x, y);
                const QRgb b = expected.pixel(x, y);
                const int d = std::max({std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)),
                                        std::abs(qBlue(a) - qBlue(b))});
                total += d;
                worst = std::max(worst, d);
            }
        }
        const double mean = double(total) / (got.width() * got.height());
        EXPECT_LT(mean, 2.0) << format;
        EXPECT_LT(worst, 48) << format << ": only at hard edges, by a part of a pixel";
    }

    // Sizes that are no reduction give the picture whole, as an empty one does.
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    ASSERT_TRUE(picture.save(&buffer, "PNG"));
    for (const QSize size : {QSize(), QSize(1280, 720), QSize(1400, 700), QSize(640, 800)}) {
        const Utilidades::PictureRead read = Utilidades::ReadPicture(png, [size](const QSize &) { return size; });
        EXPECT_FALSE(read.reduced) << size.width() << "x" << size.height();
        EXPECT_EQ(read.picture.convertToFormat(QImage::Format_RGB32), picture);
    }
}

TEST(BlankPictureRetry, TwiceAtOnceThenWaitsForTheRefresh)
{
    BlankPictureRetry retry;
    EXPECT_TRUE(retry.retryNow());
    EXPECT_TRUE(retry.retryNow());
    EXPECT_FALSE(retry.retryNow());
    EXPECT_FALSE(retry.retryNow());
    retry.reset(); // the refresh fetched it again, or a picture passed
    EXPECT_TRUE(retry.retryNow());
}

} // namespace
