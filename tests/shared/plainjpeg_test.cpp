#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <functional>

#include <dlfcn.h>

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>
#include <QSemaphore>
#include <QThreadPool>

#include <jpeglib.h>

#include "shared/picturecheck.h"
#include "shared/plainjpeg.h"
#include "fixtures/camerapictures.h"

namespace {

// Stands between the program's JPEG reader and libjpeg (this test program's own
// jpeg_start_decompress comes first) to count the decoder's reports of progress and, at
// the chosen one, raise a read's flag from inside the read.
std::atomic<std::atomic<bool> *> g_raise = nullptr;
std::atomic<long> g_reports = 0;
std::atomic<long> g_raiseAt = 0;
std::atomic<void (*)(j_common_ptr)> g_monitor = nullptr;

void countingMonitor(j_common_ptr info)
{
    std::atomic<bool> *raise = g_raise.load();
    if (++g_reports == g_raiseAt.load() && raise)
        raise->store(true);
    g_monitor.load()(info);
}

// For its lifetime, reads count their reports, and the flag goes up at report raiseAt
// (never with 0).
class ProgressWatch
{
public:
    ProgressWatch(std::atomic<bool> *flag, long raiseAt)
    {
        g_reports = 0;
        g_raiseAt = raiseAt;
        g_raise = flag;
    }
    ~ProgressWatch() { g_raise = nullptr; }
    ProgressWatch(const ProgressWatch &) = delete;
    ProgressWatch &operator=(const ProgressWatch &) = delete;
    long reports() const { return g_reports.load(); }
};

} // namespace

extern "C" boolean jpeg_start_decompress(j_decompress_ptr info)
{
    static const auto real = reinterpret_cast<boolean (*)(j_decompress_ptr)>(dlsym(RTLD_NEXT, "jpeg_start_decompress"));
    if (g_raise.load() && info->progress && info->progress->progress_monitor != countingMonitor) {
        g_monitor = info->progress->progress_monitor;
        info->progress->progress_monitor = countingMonitor;
    }
    return real(info);
}

namespace {

// Gradients, hard edges and a little noise, as a webcam's view of a street has.
QImage street(int width, int height)
{
    QImage picture(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            picture.setPixel(x, y,
                             (x / 40 + y / 40) % 2 ? qRgb(x / 5 % 256, y / 3 % 256, (255 - x / 6 + (x * y) % 7) & 0xff)
                                                   : qRgb(20, (40 + y / 8) % 256, 60 + (x ^ y) % 9));
    return picture;
}

QByteArray encode(const QImage &picture, const std::function<void(QImageWriter &)> &setUp = {})
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "JPEG");
    writer.setQuality(80);
    if (setUp)
        setUp(writer);
    EXPECT_TRUE(writer.write(picture)) << qPrintable(writer.errorString());
    return bytes;
}

QImage qtRead(const QByteArray &bytes)
{
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    reader.setAllocationLimit(Utilidades::kPictureAllocationLimitMiB);
    reader.setAutoTransform(true);
    return reader.read();
}

// The JFIF header's density unit and values, as a camera may write them.
QByteArray withDensity(QByteArray bytes, char unit, int x, int y)
{
    const qsizetype jfif = bytes.indexOf(QByteArray("JFIF\0", 5));
    EXPECT_GT(jfif, 0);
    bytes[jfif + 7] = unit;
    bytes[jfif + 8] = char(x >> 8);
    bytes[jfif + 9] = char(x & 0xff);
    bytes[jfif + 10] = char(y >> 8);
    bytes[jfif + 11] = char(y & 0xff);
    return bytes;
}

// The frame header's size, as a lying file may claim it.
QByteArray withSize(QByteArray bytes, int width, int height)
{
    const qsizetype frame = bytes.indexOf("\xff\xc0");
    EXPECT_GT(frame, 0);
    bytes[frame + 5] = char(height >> 8);
    bytes[frame + 6] = char(height & 0xff);
    bytes[frame + 7] = char(width >> 8);
    bytes[frame + 8] = char(width & 0xff);
    return bytes;
}

// An Exif block after the JFIF header that says how the camera was turned.
QByteArray withExifOrientation(QByteArray bytes, int orientation)
{
    const QByteArray exif = QByteArray("\xff\xe1\x00\x22" "Exif\0\0" "MM\0\x2a\0\0\0\x08" "\0\x01"
                                       "\x01\x12\0\x03\0\0\0\x01\0",
                                       29)
        + char(orientation) + QByteArray(6, '\0');
    const int jfifEnd = 4 + ((uchar(bytes[4]) << 8) | uchar(bytes[5]));
    return bytes.insert(jfifEnd, exif);
}

struct JpegCase
{
    const char *name;
    QByteArray bytes;
    bool plain; // read without Qt's reader
};

// Whatever kind of JPEG it is, a downloaded picture is the one Qt's reader gives,
// pixel for pixel, with its format, density and texts.
TEST(PlainJpeg, ReadsWhatQtsReaderReadsOrLeavesItToIt)
{
    const QImage picture = street(333, 211);
    QImage printed = picture;
    printed.setDotsPerMeterX(11811); // 300 dpi
    printed.setDotsPerMeterY(5906);
    const QByteArray plain = encode(picture);
    const JpegCase cases[] = {
        {"baseline", plain, true},
        {"full quality", encode(picture, [](QImageWriter &w) { w.setQuality(100); }), true},
        {"progressive", encode(picture, [](QImageWriter &w) { w.setProgressiveScanWrite(true); }), true},
        {"optimised tables", encode(picture, [](QImageWriter &w) { w.setOptimizedWrite(true); }), true},
        {"dots per inch", encode(printed), true},
        {"dots per centimetre", withDensity(plain, 2, 118, 59), true},
        {"a comment", encode(picture, [](QImageWriter &w) { w.setText("Description", "A street"); }), false},
        {"turned by Exif", withExifOrientation(plain, 6), false},
        {"grey", encode(picture.convertToFormat(QImage::Format_Grayscale8)), false},
        {"cut off", plain.left(plain.size() / 2), true},
        {"damaged scan", [&] {
             QByteArray bytes = plain;
             for (qsizetype i = bytes.size() / 2; i < bytes.size() / 2 + 64; ++i)
                 bytes[i] = char(0xff);
             return bytes;
         }(), true},
        {"over the allocation limit", withSize(plain, 60000, 60000), true},
        {"not a JPEG", QByteArray("\xff\xd8\xff<html>Not found</html>"), false},
    };
    for (const JpegCase &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(PlainJpeg(c.bytes, Utilidades::kPictureAllocationLimitBytes).isPlain(), c.plain);
        const QImage expected = qtRead(c.bytes);
        const QImage got = Utilidades::ReadPicture(c.bytes, QSize()).picture;
        EXPECT_EQ(got.isNull(), expected.isNull());
        EXPECT_EQ(got.format(), expected.format());
        EXPECT_EQ(got.size(), expected.size());
        EXPECT_TRUE(got == expected);
        EXPECT_EQ(got.dotsPerMeterX(), expected.dotsPerMeterX());
        EXPECT_EQ(got.dotsPerMeterY(), expected.dotsPerMeterY());
        EXPECT_EQ(got.textKeys(), expected.textKeys());
    }
    EXPECT_EQ(Utilidades::ReadPicture(withExifOrientation(plain, 6), QSize()).picture.size(), QSize(211, 333));
}

// Read smaller, a picture looks as the whole one scaled smoothly does, whichever of the
// decoder's reductions it starts from; one reader reads once.
TEST(PlainJpeg, ReadsSmallerThroughTheDecodersHalvings)
{
    const QByteArray bytes = encode(street(1280, 720));
    const QImage whole = qtRead(bytes);
    const struct
    {
        QSize atLeast;
        QSize read;
    } cases[] = {
        {{}, {1280, 720}},
        {{1000, 560}, {1280, 720}}, // past a half: whole
        {{640, 360}, {640, 360}},
        {{400, 200}, {640, 360}},
        {{320, 180}, {320, 180}},
        {{100, 30}, {160, 90}},
    };
    for (const auto &c : cases) {
        PlainJpeg jpeg(bytes, Utilidades::kPictureAllocationLimitBytes);
        ASSERT_TRUE(jpeg.isPlain());
        EXPECT_EQ(jpeg.size(), QSize(1280, 720));
        const QImage read = jpeg.read(c.atLeast);
        EXPECT_EQ(read.size(), c.read) << c.atLeast.width();
        EXPECT_TRUE(jpeg.read(c.atLeast).isNull());
    }
    for (const QSize wanted : {QSize(751, 422), QSize(300, 169)}) {
        const Utilidades::PictureRead read
            = Utilidades::ReadPicture(bytes, [wanted](const QSize &) { return wanted; });
        EXPECT_TRUE(read.reduced);
        EXPECT_EQ(read.fullSize, QSize(1280, 720));
        ASSERT_EQ(read.picture.size(), wanted);
        const QImage expected = whole.scaled(wanted, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        qint64 total = 0;
        for (int y = 0; y < wanted.height(); ++y) {
            for (int x = 0; x < wanted.width(); ++x) {
                const QRgb a = read.picture.pixel(x, y);
                const QRgb b = expected.pixel(x, y);
                total += std::abs(qRed(a) - qRed(b)) + std::abs(qGreen(a) - qGreen(b)) + std::abs(qBlue(a) - qBlue(b));
            }
        }
        EXPECT_LT(double(total) / (3.0 * wanted.width() * wanted.height()), 2.0) << wanted.width();
    }
}

// A JPEG written with the chroma sampling asked for (each component's horizontal and
// vertical factors for luma; chroma stays 1x1).
QByteArray encodeSampled(const QImage &picture, int h, int v)
{
    const QImage rgb = picture.convertToFormat(QImage::Format_RGB888);
    return CameraPictures::writtenJpeg(
        rgb.size(), 3, JCS_RGB,
        [&](jpeg_compress_struct &info) {
            jpeg_set_quality(&info, 85, TRUE);
            info.comp_info[0].h_samp_factor = h;
            info.comp_info[0].v_samp_factor = v;
        },
        [&](unsigned y, JSAMPLE *row) {
            std::copy_n(rgb.constScanLine(int(y)), size_t(rgb.width()) * 3, row);
        });
}

QImage qtReadAt(const QByteArray &bytes, const QSize &size)
{
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    reader.setScaledSize(size);
    return reader.read();
}

// Decoded in bands side by side, a picture is the one read in one go, to the pixel,
// whatever its chroma sampling, size or reduction.
TEST(PlainJpeg, BandsDecodedSideBySideMakeThePictureReadInOneGo)
{
    const struct
    {
        int h;
        int v;
    } samplings[] = {{1, 1}, {2, 1}, {2, 2}};
    for (const QSize size : {QSize(333, 211), QSize(1280, 720)}) {
        for (const auto &sampling : samplings) {
            const QByteArray bytes = encodeSampled(street(size.width(), size.height()), sampling.h, sampling.v);
            for (const QSize atLeast : {QSize(), size / 2}) {
                // Halved, the one band's read is Qt's where the size halves evenly.
                const QImage expected = atLeast.isEmpty()
                                            ? qtRead(bytes)
                                            : PlainJpeg(bytes, Utilidades::kPictureAllocationLimitBytes)
                                                  .read(atLeast);
                ASSERT_FALSE(expected.isNull());
                if (!atLeast.isEmpty() && size.width() % 2 == 0 && size.height() % 2 == 0) {
                    EXPECT_TRUE(expected == qtReadAt(bytes, size / 2).convertToFormat(QImage::Format_RGB32));
                }
                for (const int bands : {1, 2, 3, 4, 7}) {
                    SCOPED_TRACE(testing::Message() << size.width() << " sampling " << sampling.h << "x" << sampling.v
                                                    << " at least " << atLeast.width() << " bands " << bands);
                    PlainJpeg jpeg(bytes, Utilidades::kPictureAllocationLimitBytes);
                    ASSERT_TRUE(jpeg.isPlain());
                    const QImage got = jpeg.read(atLeast, bands);
                    EXPECT_EQ(got.size(), expected.size());
                    EXPECT_TRUE(got == expected.convertToFormat(QImage::Format_RGB32));
                }
            }
        }
    }
    // A cut-off file is seen whichever band reaches its end.
    const QByteArray whole = encodeSampled(street(1280, 720), 2, 2);
    for (const qsizetype cut : {whole.size() / 5, whole.size() / 2, whole.size() - 10}) {
        PlainJpeg jpeg(whole.left(cut), Utilidades::kPictureAllocationLimitBytes);
        EXPECT_TRUE(jpeg.read({}, 4).isNull()) << cut;
    }
}

// A read that is no longer wanted (the program ends) stops between the decoder's rows or
// scans, one band or several, and gives no picture; one still wanted reads as ever. The
// flag is raised from inside the read, at the decoder's first report of progress or
// half-way through, so a look at it only before the read began would not see it.
TEST(PlainJpeg, AReadAskedToStopEndsWithoutAPicture)
{
    const QImage picture = street(1280, 720);
    QByteArray progressive;
    {
        QBuffer buffer(&progressive);
        buffer.open(QIODevice::WriteOnly);
        QImageWriter writer(&buffer, "jpeg");
        writer.setProgressiveScanWrite(true);
        ASSERT_TRUE(writer.write(picture));
    }
    const QByteArray baseline = encodeSampled(picture, 2, 2);
    for (const QByteArray *bytes : {&baseline, static_cast<const QByteArray *>(&progressive)}) {
        SCOPED_TRACE(bytes == &baseline ? "baseline" : "progressive");
        std::atomic<bool> cancel = false;
        // A whole read of one band: how often the decoder reports its progress.
        long reports = 0;
        {
            const ProgressWatch watch(&cancel, 0);
            PlainJpeg jpeg(*bytes, Utilidades::kPictureAllocationLimitBytes);
            ASSERT_TRUE(jpeg.isPlain());
            jpeg.setCancel(&cancel);
            ASSERT_FALSE(jpeg.read({}, 1).isNull());
            reports = watch.reports();
        }
        ASSERT_GT(reports, 2);
        for (const int bands : {1, 4}) {
            for (const long raiseAt : {0L, 1L, reports / 2}) {
                SCOPED_TRACE(testing::Message() << "bands " << bands << " raised at report " << raiseAt);
                cancel = false;
                const ProgressWatch watch(&cancel, raiseAt);
                PlainJpeg jpeg(*bytes, Utilidades::kPictureAllocationLimitBytes);
                ASSERT_TRUE(jpeg.isPlain());
                jpeg.setCancel(&cancel);
                EXPECT_EQ(jpeg.read({}, bands).isNull(), raiseAt > 0);
            }
        }
    }
}

// Bands that no worker of the pool has begun are read by the caller itself: with every
// worker held elsewhere the picture still comes, the same to the pixel, and a cut-off
// file is still seen; with one or two workers free, some bands are theirs and the caller
// skips over them.
TEST(PlainJpeg, BandsNoWorkerHasBegunAreReadByTheCaller)
{
    QThreadPool *pool = QThreadPool::globalInstance();
    const QByteArray bytes = encodeSampled(street(1280, 720), 2, 2);
    const QImage expected = qtRead(bytes).convertToFormat(QImage::Format_RGB32);
    ASSERT_FALSE(expected.isNull());
    for (const int free : {0, 1, 2}) {
        SCOPED_TRACE(testing::Message() << free << " workers free");
        const int held = std::max(pool->maxThreadCount() - free, 0);
        QSemaphore begun;
        QSemaphore release;
        for (int i = 0; i < held; ++i) {
            pool->start([&] {
                begun.release();
                release.acquire();
            });
        }
        begun.acquire(held);
        for (const QSize atLeast : {QSize(), QSize(640, 360)}) {
            PlainJpeg jpeg(bytes, Utilidades::kPictureAllocationLimitBytes);
            const QImage got = jpeg.read(atLeast, 7);
            if (atLeast.isEmpty())
                EXPECT_TRUE(got == expected);
            else
                EXPECT_EQ(got.size(), atLeast);
        }
        PlainJpeg cut(bytes.left(bytes.size() - 10), Utilidades::kPictureAllocationLimitBytes);
        EXPECT_TRUE(cut.read({}, 4).isNull());
        release.release(held);
        pool->waitForDone();
    }
}

// Parts side by side only where cores are free: the caller's own, and one for each core
// no other runnable thread wants, never more than asked.
TEST(PlainJpeg, DecodeBandsFollowTheFreeCores)
{
    const struct
    {
        int wanted, cores, runnable, bands;
    } cases[] = {
        {4, 8, 1, 4},  // a quiet machine: as many as asked
        {4, 8, 6, 3},  // five others running: three cores free, the caller's among them
        {4, 8, 8, 1},  // every core wanted
        {4, 8, 40, 1}, // far more runnable than cores
        {4, 2, 1, 2},  // fewer cores than asked
        {1, 8, 1, 1},  // one asked
        {4, 8, 0, 4},  // an unreadable count counts the caller alone
    };
    for (const auto &c : cases)
        EXPECT_EQ(Utilidades::DecodeBandsFor(c.wanted, c.cores, c.runnable), c.bands)
            << c.wanted << " wanted, " << c.cores << " cores, " << c.runnable << " runnable";
    EXPECT_GE(Utilidades::DecodeBandsNow(4), 1);
    EXPECT_LE(Utilidades::DecodeBandsNow(4), 4);
}

// Only a webcam's usual picture is read on the spot; a downloaded file over the size
// asked is left where it is for a worker to read.
TEST(PlainJpeg, QuickToReadAndTakenFiles)
{
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    street(64, 48).save(&buffer, "PNG");
    const struct
    {
        const char *name;
        QByteArray bytes;
        bool quick;
    } cases[] = {
        {"usual JPEG", encode(street(1280, 720)), true},
        {"JPEG at the bound", encode(street(1280, 1024)), true},
        {"JPEG over it", encode(street(1280, 1025)), false},
        {"PNG", png, false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(Utilidades::QuickToRead(c.bytes), c.quick) << c.name;

    const QByteArray bytes = encode(street(64, 48));
    const QString file = Utilidades::GetNewTempFile();
    {
        QFile out(file);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(bytes);
    }
    EXPECT_FALSE(Utilidades::TakeDownloadedFile(file, bytes.size() - 1));
    EXPECT_TRUE(QFile::exists(file));
    EXPECT_EQ(Utilidades::TakeDownloadedFile(file, bytes.size()), bytes);
    EXPECT_FALSE(QFile::exists(file));
}

} // namespace
