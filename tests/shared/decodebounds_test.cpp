#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <cstring>
#include <functional>
#include <optional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <QBuffer>
#include <QColor>
#include <QDataStream>
#include <QImage>
#include <QImageReader>
#include <QPainter>

#include "allocationcount.h"
#include "boundedreader.h"
#include "fixtures/camerapictures.h"
#include "decodebudget.h"
#include "fixtures/hostilepictures.h"
#include "fixtures/transparentpictures.h"
#include "picturebytes.h"
#include "shared/picturecheck.h"
#include "shared/pictureeffects.h"
#include "testcases.h"

namespace {

using namespace HostilePictures;
using PictureBytes::DecodeBudget;

// A picture crafted against a decoder, read as a webcam's picture is, for a view of the
// bound (empty: whole): read at a size, or refused with a reason before any decode, and
// never holding more of the budget than it may.
struct HostileCase
{
    const char *name;
    QByteArray (*make)();
    QSize bound;
    QSize read;             // empty: refused
    const QString *refusal; // when refused
    qint64 mostReserved;    // bytes of the budget held at once, at the most
    qint64 leastReserved = 0; // and at the least: what its decoder holds
};

void PrintTo(const HostileCase &row, std::ostream *out) { *out << row.name; }

class HostilePicture : public ::testing::TestWithParam<HostileCase> {};

constexpr qint64 kMiB = 1024 * 1024;
const QSize kView(640, 480);
const QSize kSmallView(440, 300);
// A reader's structures, its decoder's tables and window, the memory's tables read again:
// small beside any picture.
constexpr qint64 kReaderStateBytes = kMiB;
const QSize kSmooth(2400, 1800);

QByteArray smoothOf(QImage::Format format, const char *as)
{
    return encodedPicture(smoothPicture(kSmooth, format), as);
}

const HostileCase kHostileCases[] = {
    // Memory: the coefficients of the whole picture, 768 MB, are never allocated.
    {"ProgressiveJpeg16384Square", [] { return jpegDeclaring({16384, 16384}, 586'000, true); }, kView, {},
     &PictureBytes::kRefusedMemory, 0},
    {"ProgressiveJpeg32000By16384", [] { return jpegDeclaring({32000, 16384}, 1'050'000, true); }, kView, {},
     &PictureBytes::kRefusedSize, 0},
    {"BaselineJpeg65500Square", [] { return jpegDeclaring({65500, 65500}, 8'400'000, false); }, kView, {},
     &PictureBytes::kRefusedSize, 0},
    // Read at an eighth, 2048 x 2048, for the view; whole it would take 1 GB.
    {"BaselineJpeg16384SquareShownSmall", [] { return jpegDeclaring({16384, 16384}, 530'000, false); }, kView,
     {480, 480}, nullptr, 20 * kMiB},
    {"BaselineJpeg16384SquareWhole", [] { return jpegDeclaring({16384, 16384}, 530'000, false); }, {}, {},
     &PictureBytes::kRefusedMemory, 0},
    // WebP is read whole whatever the view.
    {"LosslessWebp8000Square", [] { return losslessWebpOf({8000, 8000}, qRgb(0x33, 0x66, 0x99)); }, kView, {},
     &PictureBytes::kRefusedMemory, 0},
    {"LosslessWebp9000Square", [] { return losslessWebpOf({9000, 9000}, qRgb(0x33, 0x66, 0x99)); }, kView, {},
     &PictureBytes::kRefusedSize, 0},
    {"LosslessWebp5000Square", [] { return losslessWebpOf({5000, 5000}, qRgb(0x33, 0x66, 0x99)); }, kView, {},
     &PictureBytes::kRefusedMemory, 0},
    {"LosslessWebpSmall", [] { return losslessWebpOf({64, 48}, qRgb(0x33, 0x66, 0x99)); }, kView, {64, 48},
     nullptr, kMiB},
    // Time: runs of thousands of pixels from one LZW code of a one-pixel frame.
    {"LzwRunsGif151KB", [] { return lzwRunsGif(100'000); }, kView, {}, &PictureBytes::kRefusedFormat, 0},
    {"LzwRunsGifGrowingAlone", [] { return lzwRunsGif(0); }, kView, {}, &PictureBytes::kRefusedFormat, 0},
    // Time: a pass over every block for each empty scan.
    {"JpegOf20000EmptyScans", [] { return jpegWithEmptyScans({1024, 1024}, 20'000); }, kView, {},
     &PictureBytes::kRefusedFormat, 0},
    {"JpegOfAFewEmptyScans", [] { return jpegWithEmptyScans({256, 256}, 50); }, {}, {256, 256}, nullptr, kMiB},
    // Time: every pixel inflated, even for a picture shown far smaller.
    {"InflatingPng8200Square", [] { return inflatingPng({8200, 8200}); }, kView, {}, &PictureBytes::kRefusedSize, 0},
    // With its alpha channel it is read whole first, to be made smaller with its colour
    // weighed by alpha, and priced so.
    {"InflatingPng2000SquareShownSmall", [] { return inflatingPng({2000, 2000}); }, {200, 200}, {200, 200}, nullptr,
     20 * kMiB, 2000 * 2000 * 4},
    // Memory its reader does not tell: a GIF's reader makes its whole screen, twice,
    // whatever the size of its frames.
    {"GifScreen5700Square", [] { return paddedScreenGif(5700, 5700, 12'288); }, kView, {},
     &PictureBytes::kRefusedMemory, 0},
    {"GifScreen2000By1500ShownSmall", [] { return paddedScreenGif(2000, 1500, 1'200); }, kView, {640, 480}, nullptr,
     30 * kMiB, 2 * 2000 * 1500 * 4},
    // A byte a pixel, and four more once converted.
    {"RunLengthBmp6000Square", [] { return runLengthBmp(6000, 6000); }, kView, {}, &PictureBytes::kRefusedMemory,
     0},
    {"AnimatedWebpOf100000Frames", [] { return animatedWebpOf({1, 1}, 100'000); }, kView, {1, 1}, nullptr,
     40 * kMiB, 100'000 * PictureBytes::kWebpFrameBytes},
    // The bytes of the file, held while it is decoded.
    {"TiffOf200000Pages", [] { return manyPagedTiff(200'000); }, kView, {1, 1}, nullptr, 40 * kMiB, 19 * kMiB},
    {"CmykJpeg8192SquareShownSmall", [] { return CameraPictures::cmykJpeg({8192, 8192}); }, kView, {480, 480}, nullptr,
     20 * kMiB, 1024 * 1024 * 4},
    // Smooth pictures of a few kilobytes, shown small: Qt's PNG reader makes the picture
    // smaller row by row only of 8-bit colour, and reads the other kinds whole first.
    {"Png16BitRgbaShownSmall", [] { return smoothOf(QImage::Format_RGBA64, "PNG"); }, kSmallView, {400, 300},
     nullptr, 40 * kMiB},
    {"Png16BitGreyShownSmall", [] { return smoothOf(QImage::Format_Grayscale16, "PNG"); }, kSmallView, {400, 300},
     nullptr, 24 * kMiB},
    // Read whole as stored, its transparent colour then keyed out in the same bytes.
    {"Png16BitRgbTransparentColourShownSmall", [] { return TransparentPictures::rgbPng(kSmooth, false, 16); },
     kSmallView, {400, 300}, nullptr, 40 * kMiB, 2400 * 1800 * 8},
    {"Png16BitRgbTransparentColourCutShort",
     [] {
         const QByteArray png = TransparentPictures::rgbPng(kSmooth, false, 16);
         return png.left(png.size() / 2);
     },
     kSmallView, {}, nullptr, 40 * kMiB},
    {"PngPaletteShownSmall", [] { return smoothOf(QImage::Format_Indexed8, "PNG"); }, kSmallView, {400, 300}, nullptr,
     24 * kMiB},
    {"Png8BitGreyShownSmall", [] { return smoothOf(QImage::Format_Grayscale8, "PNG"); }, kSmallView, {400, 300},
     nullptr, 24 * kMiB},
    // With transparent entries in their colour table: read whole at a byte a pixel,
    // converted to four with alpha, made smaller, and copied once more by the torn-off
    // window that shows it.
    {"PngTransparentPaletteShownSmall", [] { return TransparentPictures::palettePng(kSmooth, 8, false); }, kSmallView,
     {400, 300}, nullptr, 24 * kMiB, 2400 * 1800 * (1 + 4) + 400 * 300 * 4 * 2},
    {"PngTransparentGreyShownSmall", [] { return TransparentPictures::greyPng(kSmooth, 8, false); }, kSmallView,
     {400, 300}, nullptr, 24 * kMiB, 2400 * 1800 * (1 + 4) + 400 * 300 * 4 * 2},
    // Qt reads 16-bit grey with a transparent grey into eight bytes a pixel with alpha.
    {"Png16BitTransparentGreyShownSmall", [] { return TransparentPictures::greyPng(kSmooth, 16, false); },
     kSmallView, {400, 300}, nullptr, 40 * kMiB},
    {"Png8BitRgbShownSmall", [] { return smoothOf(QImage::Format_RGB32, "PNG"); }, kSmallView, {400, 300}, nullptr,
     1 * kMiB},
    // With alpha or a transparent colour, read whole first and made smaller after with
    // the colour weighed by alpha.
    {"Png8BitRgbaShownSmall", [] { return smoothOf(QImage::Format_ARGB32, "PNG"); }, kSmallView, {400, 300},
     nullptr, 24 * kMiB, 2400 * 1800 * 4},
    {"Png8BitRgbTransparentColourShownSmall", [] { return TransparentPictures::rgbPng(kSmooth, false); }, kSmallView,
     {400, 300}, nullptr, 24 * kMiB, 2400 * 1800 * 4},
    {"PngInterlacedShownSmall", [] { return interlacedPng(kSmooth); }, kSmallView, {400, 300}, nullptr, 18 * kMiB},
    {"TiffRgbShownSmall", [] { return smoothOf(QImage::Format_RGB32, "TIFF"); }, kSmallView, {400, 300}, nullptr,
     48 * kMiB},
    {"BmpRgbShownSmall", [] { return smoothOf(QImage::Format_RGB32, "BMP"); }, kSmallView, {400, 300}, nullptr,
     32 * kMiB},
    {"WebpShownSmall", [] { return smoothOf(QImage::Format_RGB32, "WEBP"); }, kSmallView, {400, 300}, nullptr,
     36 * kMiB},
    {"Tiff16BitGreyShownSmall", [] { return smoothOf(QImage::Format_Grayscale16, "TIFF"); }, kSmallView, {400, 300},
     nullptr, 40 * kMiB},
};

TEST_P(HostilePicture, IsRefusedOrReadSmallWithinTheBudget)
{
    const HostileCase &c = GetParam();
    DecodeBudget &budget = DecodeBudget::process();
    budget.resetPeak();
    const QByteArray bytes = c.make();
    const AllocationCount::Watch allocated;
    const Utilidades::PictureRead read = Utilidades::ReadPicture(bytes, c.bound);
    // What the read really took at its most is what it reserved, and the few blocks of
    // its reader's own state.
    EXPECT_LE(allocated.peak(), budget.peak() + kReaderStateBytes);
    EXPECT_EQ(read.picture.isNull() ? QSize() : read.picture.size(), c.read);
    if (c.refusal)
        EXPECT_EQ(read.refusal, *c.refusal);
    else
        EXPECT_TRUE(read.refusal.isEmpty()) << read.refusal.toStdString();
    EXPECT_LE(budget.peak(), c.mostReserved);
    EXPECT_GE(budget.peak(), c.leastReserved);
    EXPECT_EQ(budget.reserved(), 0);
}

INSTANTIATE_TEST_SUITE_P(DecodeBounds, HostilePicture, ::testing::ValuesIn(kHostileCases), SharedTests::CaseName());

const QRgb kWindowBack = qRgb(0x10, 0x80, 0x10);

// What a window draws of a picture over its background: the picture as the torn-off
// window's refresh hands it on, painted over the background's colour.
QImage drawnOverBack(const QImage &picture)
{
    QImage drawn(picture.size(), QImage::Format_RGB32);
    drawn.fill(kWindowBack);
    QPainter painter(&drawn);
    painter.drawImage(0, 0, PictureEffects::EnsurePictureCompatible(picture));
    return drawn;
}

// The colour a pixel shows drawn over the background.
QRgb overBack(QRgb pixel)
{
    return TransparentPictures::shownOver(pixel, kWindowBack);
}

// A picture read whole and made smaller after shows what it holds, whatever its kind,
// and where it is transparent, what lies behind it.
TEST(DecodeBounds, APictureMadeSmallerAfterItsReadShowsWhatItHolds)
{
    struct Kind
    {
        std::string name;
        QByteArray bytes;
        QImage held;
        QSize bound;
    };
    std::vector<Kind> kinds;
    const struct
    {
        const char *name;
        QImage::Format format;
        const char *as;
    } smooth[] = {{"Png16BitRgba", QImage::Format_RGBA64, "PNG"},
                  {"Png16BitGrey", QImage::Format_Grayscale16, "PNG"},
                  {"PngPalette", QImage::Format_Indexed8, "PNG"},
                  {"Png8BitGrey", QImage::Format_Grayscale8, "PNG"},
                  {"Tiff16BitGrey", QImage::Format_Grayscale16, "TIFF"}};
    for (const auto &[name, format, as] : smooth) {
        const QImage picture = smoothPicture(kSmooth, format);
        kinds.push_back({name, encodedPicture(picture, as), picture, kSmallView});
    }
    // A sixth of their size both ways, as the smooth ones.
    const QSize transparentSize(240, 180);
    for (const TransparentPictures::Kind &kind : TransparentPictures::kKinds)
        kinds.push_back({std::string("Transparent") + kind.name, kind.make(transparentSize),
                         TransparentPictures::heldPicture(transparentSize, kind.opaque, kind.partAlpha),
                         QSize(44, 30)});
    for (const Kind &kind : kinds) {
        SCOPED_TRACE(kind.name);
        const Utilidades::PictureRead read = Utilidades::ReadPicture(kind.bytes, kind.bound);
        const QSize shownSize = kind.held.size() / 6;
        ASSERT_EQ(read.picture.size(), shownSize);
        EXPECT_TRUE(read.reduced);
        const QImage drawn = drawnOverBack(read.picture);
        const int w = shownSize.width();
        const int h = shownSize.height();
        for (const QPoint &at : {QPoint(w / 40, h / 30), QPoint(w / 2, h / 2), QPoint(w - 1 - w / 40, h - 1 - h / 30)}) {
            const QRgb held = kind.held.pixel(at * 6);
            EXPECT_EQ(qAlpha(read.picture.pixel(at)), qAlpha(held)) << at.x();
            const QRgb shown = drawn.pixel(at);
            const QRgb behind = overBack(held);
            EXPECT_NEAR(qRed(shown), qRed(behind), 4) << at.x();
            EXPECT_NEAR(qGreen(shown), qGreen(behind), 4) << at.x();
            EXPECT_NEAR(qBlue(shown), qBlue(behind), 4) << at.x();
        }
    }
}

// The first pixel where the two pictures, premultiplied, differ by more than the
// tolerance in any channel; none when they do nowhere.
std::optional<QPoint> firstDifference(const QImage &a, const QImage &b, int tolerance)
{
    const QImage left = a.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const QImage right = b.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < left.height(); ++y) {
        for (int x = 0; x < left.width(); ++x) {
            const QRgb l = left.pixel(x, y);
            const QRgb r = right.pixel(x, y);
            if (std::abs(qRed(l) - qRed(r)) > tolerance || std::abs(qGreen(l) - qGreen(r)) > tolerance
                || std::abs(qBlue(l) - qBlue(r)) > tolerance || std::abs(qAlpha(l) - qAlpha(r)) > tolerance)
                return QPoint(x, y);
        }
    }
    return std::nullopt;
}

// A 16-bit PNG shows as its 8-bit form does, read whole and read smaller: within 2 of it
// in colour and alpha at every pixel. The forms of the transparent pictures, and tRNS
// chunks that are not taken, as libpng takes none of them in the 8-bit form.
TEST(DecodeBounds, A16BitPngShowsAsIts8BitForm)
{
    using TransparentPictures::rgbPng;
    const QSize size(240, 180);
    struct Forms
    {
        std::string name;
        QByteArray deep;
        QByteArray eightBit;
    };
    std::vector<Forms> rows;
    for (const TransparentPictures::Kind &kind : TransparentPictures::kKinds) {
        if (!kind.eightBitForm)
            continue;
        const auto eightBit = std::find_if(std::begin(TransparentPictures::kKinds), std::end(TransparentPictures::kKinds),
                                           [&kind](const auto &other) { return qstrcmp(other.name, kind.eightBitForm) == 0; });
        ASSERT_NE(eightBit, std::end(TransparentPictures::kKinds)) << kind.name;
        rows.push_back({kind.name, kind.make(size), eightBit->make(size)});
    }
    // Each of these in both depths.
    using TransparentPictures::rgbKey;
    const struct
    {
        const char *name;
        std::function<QByteArray(int depth)> make;
    } untaken[] = {
        {"TrnsOfBadLength",
         [size](int depth) { return rgbPng(size, false, depth, {0, 0, 0}, pngChunk("tRNS", QByteArray(8, '\0'))); }},
        {"TrnsWithBadCrc",
         [size](int depth) {
             QByteArray chunk = rgbKey({0, 0, 0});
             chunk[chunk.size() - 1] = char(chunk.back() ^ 1);
             return rgbPng(size, false, depth, {0, 0, 0}, chunk);
         }},
        {"TrnsAfterPixelData",
         [size](int depth) {
             QByteArray png = rgbPng(size, false, depth, {0, 0, 0}, pngChunk("gAMA", bigEndian32(45455)));
             png.insert(png.size() - 12, rgbKey({0, 0, 0}));
             return png;
         }},
        // The second would make the opaque third transparent.
        {"SecondTrnsOfTheOpaqueColour",
         [size](int depth) {
             const QRgb opaque = TransparentPictures::kOpaque;
             const int scale = depth == 16 ? 257 : 1;
             return rgbPng(size, false, depth, {0, 0, 0},
                           rgbKey({0, 0, 0}) + rgbKey({qRed(opaque) * scale, qGreen(opaque) * scale, qBlue(opaque) * scale}));
         }},
    };
    for (const auto &[name, make] : untaken)
        rows.push_back({name, make(16), make(8)});
    for (const Forms &row : rows) {
        for (const QSize bound : {QSize(), QSize(80, 60)}) {
            SCOPED_TRACE(row.name + (bound.isEmpty() ? " read whole" : " read smaller"));
            const QImage deep = Utilidades::ReadPicture(row.deep, bound).picture;
            const QImage eightBit = Utilidades::ReadPicture(row.eightBit, bound).picture;
            ASSERT_FALSE(eightBit.isNull());
            ASSERT_EQ(deep.size(), eightBit.size());
            // Also where the thirds meet in a picture made smaller: both forms weigh their
            // colour by alpha there.
            const std::optional<QPoint> differs = firstDifference(deep, eightBit, 2);
            EXPECT_FALSE(differs) << differs->x() << "," << differs->y() << ": " << std::hex
                                  << deep.convertToFormat(QImage::Format_ARGB32).pixel(*differs) << " for "
                                  << eightBit.convertToFormat(QImage::Format_ARGB32).pixel(*differs);
        }
    }
}

// The crafted pictures are what they say, within the bounds: the WebP of one colour, the
// GIF's runs as long as counted.
TEST(DecodeBounds, CraftedPicturesHoldWhatTheyDeclare)
{
    const QImage webp = QImage::fromData(losslessWebpOf({40, 30}, qRgb(0x33, 0x66, 0x99)), "webp");
    ASSERT_EQ(webp.size(), QSize(40, 30));
    EXPECT_EQ(webp.pixel(39, 29), qRgb(0x33, 0x66, 0x99));

    // Of several pieces of deflated rows.
    const QImage png = Utilidades::ReadPicture(inflatingPng({600, 1000}), QSize()).picture;
    ASSERT_EQ(png.size(), QSize(600, 1000));
    EXPECT_EQ(png.pixel(599, 999), qRgba(0, 0, 0, 0));

    const QByteArray jpeg = jpegDeclaring({64, 64}, 70'000, true);
    EXPECT_GE(jpeg.size(), 69'990);
    EXPECT_EQ(Utilidades::ReadPicture(jpeg, QSize()).picture.size(), QSize(64, 64));
}

// A small picture's bound is its own: a larger picture read after it, by the program or
// by Qt anywhere else in the process, is read whole.
TEST(DecodeBounds, ASmallPicturesBoundLeavesOtherReadsAlone)
{
    const auto png = [](const QSize &size) {
        QImage picture(size, QImage::Format_RGB32);
        picture.fill(Qt::darkCyan);
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        picture.save(&buffer, "PNG");
        return bytes;
    };
    const int before = QImageReader::allocationLimit();
    ASSERT_EQ(Utilidades::ReadPicture(png({16, 16}), QSize()).picture.size(), QSize(16, 16));
    EXPECT_EQ(QImageReader::allocationLimit(), before);
    EXPECT_EQ(QImage::fromData(png({1024, 1024}), "PNG").size(), QSize(1024, 1024));
}

// A BMP of w x h at the bits given (8: a grey palette), top down when asked, with the
// pixel bytes given after its headers, however few: rows cut short, or run-length codes
// (compression 1) that may end before the picture does.
QByteArray bmp(int width, int height, int bits, int compression, const QByteArray &pixels, bool topDown = false)
{
    const int colours = bits == 8 ? 256 : 0;
    const quint32 offset = 14 + 40 + 4 * colours;
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    out.setByteOrder(QDataStream::LittleEndian);
    out.writeRawData("BM", 2);
    out << quint32(offset + pixels.size()) << quint32(0) << offset;
    out << quint32(40) << qint32(width) << qint32(topDown ? -height : height) << quint16(1) << quint16(bits)
        << quint32(compression) << quint32(pixels.size()) << qint32(2835) << qint32(2835) << quint32(colours)
        << quint32(0);
    for (int grey = 0; grey < colours; ++grey)
        out << quint8(grey) << quint8(grey) << quint8(grey) << quint8(0);
    out.writeRawData(pixels.constData(), int(pixels.size()));
    return bytes;
}

// Freed memory that a decode's picture may be given next, first filled with the byte.
void leaveTheHeapHolding(char byte)
{
    for (std::size_t size = 1024; size <= 256 * 1024; size += 1024) {
        std::unique_ptr<char[]> block(new char[size]);
        std::memset(block.get(), byte, size);
        asm volatile("" : : "r"(block.get()) : "memory");
    }
}

// What a BMP's file does not cover is blank, never what the memory of its picture held
// before; a BMP stored top down is read upright.
TEST(DecodeBounds, ABmpShowsNothingItsFileDoesNotHold)
{
    struct Case
    {
        const char *name;
        QByteArray bytes;
        int firstRow;  // where the file's first row is shown
        int uncovered; // a row the file does not hold; -1: it holds them all
        QRgb colour;   // of the rows it holds
    };
    const QByteArray row(40 * 3, '\x80');
    const QRgb grey = qRgb(0x80, 0x80, 0x80);
    const Case cases[] = {
        // Stored bottom up: the rows missing are the top ones.
        {"rows cut short", bmp(40, 30, 24, 0, row.repeated(4)), 29, 0, grey},
        {"top down, cut short", bmp(40, 30, 24, 0, row.repeated(4), true), 0, 29, grey},
        {"top down, whole", bmp(40, 30, 24, 0, row.repeated(30), true), 0, -1, grey},
        // Two rows of a run of 40 pixels of grey 7, then the end of the picture.
        {"runs ending early", bmp(40, 30, 8, 1, QByteArray("\x28\x07\x00\x00\x28\x07\x00\x01", 8)), 29, 0,
         qRgb(7, 7, 7)},
    };
    for (const Case &c : cases) {
        leaveTheHeapHolding('\x5a');
        const QImage first = Utilidades::ReadPicture(c.bytes, QSize()).picture;
        leaveTheHeapHolding('\xa5');
        const QImage second = Utilidades::ReadPicture(c.bytes, QSize()).picture;
        ASSERT_EQ(first.size(), QSize(40, 30)) << c.name;
        EXPECT_EQ(first, second) << c.name;
        EXPECT_EQ(first.pixel(39, c.firstRow), c.colour) << c.name;
        if (c.uncovered >= 0) {
            EXPECT_EQ(first.pixel(5, c.uncovered), qRgb(0, 0, 0)) << c.name;
        }
    }
}

// The scans of a JPEG are counted to the limit, whichever road reads it.
TEST(DecodeBounds, AJpegMayHaveAsManyScansAsTheLimit)
{
    const int own = int(jpegWithEmptyScans({64, 64}, 0).count(QByteArrayView("\xff\xda", 2)));
    ASSERT_GT(own, 1);
    const QByteArray most = jpegWithEmptyScans({64, 64}, PictureBytes::kMaxJpegScans - own);
    EXPECT_TRUE(PictureBytes::decodable(most).has_value());
    EXPECT_EQ(Utilidades::ReadPicture(most, QSize()).picture.size(), QSize(64, 64));
    EXPECT_FALSE(PictureBytes::decodable(jpegWithEmptyScans({64, 64}, PictureBytes::kMaxJpegScans - own + 1)));
}

// libjpeg keeps every coefficient of a picture of several scans, whatever size it is
// read at; a picture of one scan keeps none.
TEST(DecodeBounds, TheCoefficientsOfAJpegOfSeveralScansAreCounted)
{
    const auto progressive = PictureBytes::decodable(jpegDeclaring({16384, 16384}, 586'000, true));
    ASSERT_TRUE(progressive);
    // 4:2:0, as Qt writes it: 2048 x 2048 blocks of brightness, 1024 x 1024 of each colour.
    EXPECT_EQ(progressive->decoderBytes, (qint64(2048) * 2048 + 2 * 1024 * 1024) * 128);
    const auto baseline = PictureBytes::decodable(jpegDeclaring({16384, 16384}, 586'000, false));
    ASSERT_TRUE(baseline);
    EXPECT_EQ(baseline->decoderBytes, 0);
}

TEST(DecodeBudget, ReservesWhatFitsBesideTheOthersAndRefusesTheRest)
{
    int givenBack = 0;
    DecodeBudget budget(100 * kMiB, 0, [&givenBack] { ++givenBack; });
    EXPECT_FALSE(budget.reserve(100 * kMiB + 1));
    {
        auto first = budget.reserve(60 * kMiB);
        ASSERT_TRUE(first);
        EXPECT_FALSE(budget.reserve(41 * kMiB));
        auto second = budget.reserve(40 * kMiB);
        ASSERT_TRUE(second);
        EXPECT_EQ(budget.reserved(), 100 * kMiB);
    }
    EXPECT_EQ(budget.reserved(), 0);
    EXPECT_EQ(budget.peak(), 100 * kMiB);
    // A decode that held a lot gives the heap's free memory back; a small one does not.
    EXPECT_EQ(givenBack, 2);
    { auto small = budget.reserve(PictureBytes::kGiveBackAfterBytes - 1); }
    EXPECT_EQ(givenBack, 2);
}

// Off the application's thread a decode waits for the others to give back what it needs.
TEST(DecodeBudget, ADecodeOffTheApplicationThreadWaitsForRoom)
{
    DecodeBudget budget(100, 60'000, {});
    std::optional<DecodeBudget::Reservation> held = budget.reserve(80);
    std::atomic<bool> got{false};
    std::thread waiting([&] { got = budget.reserve(50).has_value(); });
    while (budget.reserved() != 80 || got)
        std::this_thread::yield();
    held.reset();
    waiting.join();
    EXPECT_TRUE(got);
}

} // namespace

// Small decodes share the budget and keep their room beside a large one; large ones go
// one at a time and never wait behind another; a large one past their share is taken
// alone, up to the lone ceiling, only when its picture's bytes justify it.
TEST(DecodeBudget, KeepsRoomForSmallDecodesAndTakesLargeOnesInTurn)
{
    DecodeBudget::Limits limits;
    limits.total = 100 * kMiB;
    limits.smallBytes = 10 * kMiB;
    limits.smallRoom = 30 * kMiB;
    limits.loneCeiling = 300 * kMiB;
    limits.waitMs = 0;
    using Refusal = DecodeBudget::Refusal;
    struct Step
    {
        const char *name;
        std::vector<std::pair<qint64, bool>> held; // bytes and justified, reserved first
        qint64 bytes;
        bool justified;
        Refusal refusal;
        std::vector<qint64> pictures = {}; // bytes of the pictures held, before all
    };
    const Step steps[] = {
        {"SmallAlone", {}, 10 * kMiB, false, Refusal::None},
        {"SmallsShareTheWhole", {{10 * kMiB, false}, {10 * kMiB, false}}, 10 * kMiB, false, Refusal::None},
        {"SmallBesideTheLargestShare", {{70 * kMiB, false}}, 10 * kMiB, false, Refusal::None},
        {"SmallsFillTheirRoomBesideALargeOne",
         {{70 * kMiB, false}, {10 * kMiB, false}, {10 * kMiB, false}, {10 * kMiB, false}}, 10 * kMiB, false,
         Refusal::Busy},
        {"SmallBesideALoneLargeOne", {{250 * kMiB, true}}, 10 * kMiB, false, Refusal::None},
        {"LargeAlone", {}, 70 * kMiB, false, Refusal::None},
        {"LargeBesideSmalls", {{10 * kMiB, false}, {10 * kMiB, false}}, 70 * kMiB, false, Refusal::None},
        {"LargeBehindAnotherGoesBackAtOnce", {{20 * kMiB, false}}, 20 * kMiB, false, Refusal::Busy},
        {"LargePastTheShareUnjustified", {}, 71 * kMiB, false, Refusal::TooCostly},
        {"LoneLargeJustified", {{10 * kMiB, false}}, 300 * kMiB, true, Refusal::None},
        {"LoneLargePastTheCeiling", {}, 301 * kMiB, true, Refusal::TooCostly},
        {"LoneLargeBehindAnother", {{20 * kMiB, false}}, 200 * kMiB, true, Refusal::Busy},
        // What the pictures held take is the large ones' no more; the small ones keep
        // their room beside them.
        {"LoneLargeBesideThePicturesHeld", {}, 100 * kMiB, true, Refusal::None, {150 * kMiB, 50 * kMiB}},
        {"LoneLargePastWhatThePicturesHeldLeave", {}, 101 * kMiB, true, Refusal::TooCostly,
         {150 * kMiB, 50 * kMiB}},
        {"LargeInTheShareThePicturesHeldLeave", {}, 20 * kMiB, false, Refusal::None, {50 * kMiB}},
        {"LargePastTheShareThePicturesHeldLeave", {}, 21 * kMiB, false, Refusal::TooCostly, {50 * kMiB}},
        {"LargeBesideSmallsAndThePicturesHeld",
         {{10 * kMiB, false}, {10 * kMiB, false}, {10 * kMiB, false}, {10 * kMiB, false}, {10 * kMiB, false}},
         20 * kMiB, false, Refusal::Busy, {40 * kMiB}},
        {"SmallsInTheirRoomBesideThePicturesHeld", {{10 * kMiB, false}, {10 * kMiB, false}}, 10 * kMiB, false,
         Refusal::None, {200 * kMiB}},
        {"SmallsPastTheirRoomBesideThePicturesHeld", {{10 * kMiB, false}, {10 * kMiB, false}, {10 * kMiB, false}},
         10 * kMiB, false, Refusal::Busy, {200 * kMiB}},
    };
    for (const Step &step : steps) {
        DecodeBudget budget(limits);
        std::vector<QImage> pictures;
        for (const qint64 bytes : step.pictures) {
            std::optional<QImage> picture = budget.hold(QImage(1, 1, QImage::Format_RGB32), bytes);
            ASSERT_TRUE(picture) << step.name;
            pictures.push_back(*picture);
        }
        EXPECT_EQ(budget.reserved(), 0) << step.name;
        std::vector<DecodeBudget::Reservation> held;
        for (const auto &[bytes, justified] : step.held) {
            auto reserved = budget.reserve(bytes, justified);
            ASSERT_TRUE(reserved) << step.name;
            held.push_back(std::move(*reserved));
        }
        Refusal refusal = Refusal::None;
        EXPECT_EQ(budget.reserve(step.bytes, step.justified, &refusal).has_value(), step.refusal == Refusal::None)
            << step.name;
        EXPECT_EQ(refusal, step.refusal) << step.name;
    }
}

// Ending: a decode waiting for room gives up at once, and none is taken after.
TEST(DecodeBudget, AClosedBudgetTakesNothingAndEndsTheWaits)
{
    DecodeBudget budget(100, 600'000, {});
    std::optional<DecodeBudget::Reservation> held = budget.reserve(80);
    std::atomic<bool> done{false};
    DecodeBudget::Refusal refusal = DecodeBudget::Refusal::None;
    std::thread waiting([&] {
        (void)budget.reserve(50, false, &refusal);
        done = true;
    });
    budget.close();
    waiting.join();
    EXPECT_EQ(refusal, DecodeBudget::Refusal::Busy);
    EXPECT_FALSE(budget.reserve(1));
}

// The ceiling of a lone large decode follows the machine's memory, within its bounds; on
// a small machine the whole budget shrinks, so that a lone large decode beside the small
// ones' room takes no more than its share of the memory.
TEST(DecodeBudget, TheLoneCeilingIsAPartOfTheMachinesMemory)
{
    constexpr qint64 kGiB = 1024 * kMiB;
    EXPECT_EQ(PictureBytes::loneCeilingFor(4 * kGiB), 512 * kMiB);
    EXPECT_EQ(PictureBytes::loneCeilingFor(kGiB), PictureBytes::kDecodeBudgetBytes);
    EXPECT_EQ(PictureBytes::loneCeilingFor(64 * kGiB), kGiB);
    EXPECT_GT(PictureBytes::machineBytes(), 0);
    EXPECT_EQ(DecodeBudget::process().limits(), DecodeBudget::limitsFor(PictureBytes::machineBytes()));

    const struct
    {
        const char *name;
        qint64 memory;
        qint64 total;      // 0: in proportion, the lone ceiling and the small room filling the share
        qint64 loneCeiling;
    } rows[] = {
        {"NotKnown", 0, PictureBytes::kDecodeBudgetBytes, PictureBytes::kDecodeBudgetBytes},
        {"64GiB", 64 * kGiB, PictureBytes::kDecodeBudgetBytes, kGiB},
        {"4GiB", 4 * kGiB, PictureBytes::kDecodeBudgetBytes, 512 * kMiB},
        {"1GiB", kGiB, PictureBytes::kDecodeBudgetBytes, PictureBytes::kDecodeBudgetBytes},
        {"512MiB", 512 * kMiB, 0, 0},
        {"256MiB", 256 * kMiB, 0, 0},
        {"128MiB", 128 * kMiB, 0, 0},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        const DecodeBudget::Limits limits = DecodeBudget::limitsFor(row.memory);
        EXPECT_EQ(limits.smallBytes, limits.smallRoom / 2);
        EXPECT_LT(limits.smallRoom, limits.total);
        if (row.total > 0) {
            EXPECT_EQ(limits.total, row.total);
            EXPECT_EQ(limits.smallRoom, PictureBytes::kSmallDecodeRoom);
            EXPECT_EQ(limits.loneCeiling, row.loneCeiling);
            continue;
        }
        EXPECT_EQ(limits.loneCeiling, limits.total);
        EXPECT_EQ(limits.loneCeiling + limits.smallRoom, row.memory / 8 * PictureBytes::kBudgetShareEighths);
        EXPECT_NEAR(double(limits.smallRoom) / limits.total,
                    double(PictureBytes::kSmallDecodeRoom) / PictureBytes::kDecodeBudgetBytes, 0.001);
    }
}

// What a decode made keeps its bytes of the budget, and what the one who asked for it
// keeps beside it, for as long as any copy of the picture lives; a copy changed is a
// picture of its own.
TEST(DecodeBudget, APictureHoldsItsBytesForAsLongAsAnyCopyOfItLives)
{
    DecodeBudget budget(100 * kMiB, 0, {});
    QImage kept;
    {
        DecodeBudget::KeepScope keep(5 * kMiB);
        {
            std::optional<DecodeBudget::Reservation> read = budget.reserve(20 * kMiB);
            ASSERT_TRUE(read);
            EXPECT_EQ(read->bytes(), 25 * kMiB);
        }
        // The read is over; its bytes wait for the picture.
        EXPECT_EQ(budget.reserved(), 25 * kMiB);
        QImage picture(1024, 1024, QImage::Format_RGB32);
        picture.fill(Qt::darkCyan);
        kept = keep.hold(picture);
        EXPECT_EQ(budget.reserved(), 0);
        EXPECT_EQ(budget.held(), 4 * kMiB + 5 * kMiB);
    }
    EXPECT_EQ(budget.held(), 9 * kMiB);
    QImage copy = kept;
    kept = QImage();
    EXPECT_EQ(budget.held(), 9 * kMiB);
    EXPECT_EQ(copy.pixel(10, 10), QColor(Qt::darkCyan).rgb());
    QImage changed = copy;
    changed.setPixel(10, 10, qRgb(1, 2, 3));
    EXPECT_EQ(copy.pixel(10, 10), QColor(Qt::darkCyan).rgb());
    copy = QImage();
    EXPECT_EQ(budget.held(), 0);

    // Nothing kept, or nothing made: nothing held, and nothing left reserved.
    {
        DecodeBudget::KeepScope keep;
        EXPECT_EQ(keep.hold(changed).cacheKey(), changed.cacheKey());
        { auto read = budget.reserve(kMiB); }
        EXPECT_TRUE(keep.hold(QImage()).isNull());
        EXPECT_EQ(budget.reserved(), 0);
        { auto read = budget.reserve(kMiB); }
    }
    EXPECT_EQ(budget.reserved(), 0);
    EXPECT_EQ(budget.held(), 0);
}

// Pictures kept from small reads leave the reads after them less: what the decodes and
// the pictures they made hold together never passes the budget's share of the memory,
// and the room comes back as the pictures go.
TEST(DecodeBudget, ThePicturesHeldNeverPassTheShare)
{
    const qint64 memory = 256 * kMiB;
    DecodeBudget::Limits limits = DecodeBudget::limitsFor(memory);
    limits.waitMs = 0;
    DecodeBudget budget(limits);
    const qint64 share = memory / 8 * PictureBytes::kBudgetShareEighths;
    std::vector<QImage> kept;
    int refused = 0;
    for (int i = 0; i < 20; ++i) {
        // A read of a small picture by one who keeps most of a small read's bytes beside it.
        DecodeBudget::KeepScope keep(limits.smallBytes - kMiB);
        DecodeBudget::Refusal why = DecodeBudget::Refusal::None;
        std::optional<DecodeBudget::Reservation> read = budget.reserve(kMiB, false, &why);
        if (!read) {
            EXPECT_EQ(why, DecodeBudget::Refusal::Busy);
            ++refused;
            continue;
        }
        read.reset();
        QImage picture(64, 64, QImage::Format_RGB32);
        picture.fill(Qt::darkCyan);
        kept.push_back(keep.hold(picture));
        EXPECT_LE(budget.held() + budget.reserved(), share) << i;
    }
    EXPECT_GT(refused, 0);
    EXPECT_GE(kept.size(), 5u);
    kept.clear();
    EXPECT_EQ(budget.held(), 0);
    EXPECT_TRUE(budget.reserve(limits.smallBytes));
}

// The memory each thread's reads of it find.
thread_local qint64 t_memory = 1024 * kMiB;

// Qt's allocation limit follows the budget's, whichever of two threads that read the
// memory at once sets the budget last: here the first is held up as it sets Qt's, until
// the other has set both (or a moment has passed, where the first holds the budget's lock).
TEST(DecodeBudget, QtsLimitEndsAtTheBudgetsWhateverTheOrder)
{
    const int before = QImageReader::allocationLimit();
    DecodeBudget budget([] { return t_memory; });
    std::mutex mutex;
    std::condition_variable changed;
    bool otherDone = false;
    std::atomic<bool> holdUp{false};
    budget.setQtLimitFollows([&](int mib) {
        if (holdUp.exchange(false)) {
            std::unique_lock lock(mutex);
            changed.wait_for(lock, std::chrono::milliseconds(500), [&] { return otherDone; });
        }
        QImageReader::setAllocationLimit(mib);
    });
    holdUp = true;
    std::thread first([&budget] {
        t_memory = 256 * kMiB;
        budget.followMemory();
    });
    // The other reads once the first is setting Qt's limit.
    while (holdUp.load())
        std::this_thread::yield();
    std::thread other([&] {
        t_memory = 512 * kMiB;
        budget.followMemory();
        const std::lock_guard lock(mutex);
        otherDone = true;
        changed.notify_all();
    });
    first.join();
    other.join();
    EXPECT_EQ(budget.limits(), DecodeBudget::limitsFor(512 * kMiB));
    EXPECT_EQ(QImageReader::allocationLimit(), DecodeBudget::qtAllocationLimitMiB(budget.limits()));
    QImageReader::setAllocationLimit(before);
}

// Every picture the program reads holds its bytes of the process's budget while it is
// held, and a read under the scope of one who asks for more leaves the picture to it.
TEST(DecodeBounds, APictureReadHoldsItsBytesWhileItIsHeld)
{
    DecodeBudget &budget = DecodeBudget::process();
    const qint64 before = budget.held();
    const QByteArray camera = CameraPictures::cameraJpeg({1600, 1200}, false, false);
    {
        const Utilidades::PictureRead read = Utilidades::ReadPicture(camera, QSize());
        ASSERT_EQ(read.picture.size(), QSize(1600, 1200));
        EXPECT_EQ(budget.held() - before, read.picture.sizeInBytes());
    }
    EXPECT_EQ(budget.held(), before);
    {
        DecodeBudget::KeepScope keep(kMiB);
        const QImage picture = Utilidades::ReadPicture(camera, QSize()).picture;
        EXPECT_EQ(budget.held(), before);
        const QImage held = keep.hold(picture);
        EXPECT_EQ(budget.held() - before, picture.sizeInBytes() + kMiB);
    }
    EXPECT_EQ(budget.held(), before);
    EXPECT_EQ(budget.reserved(), 0);
}

// The picture of a 48-megapixel camera, progressive with its colour at full size, keeps
// 288 MB of coefficients while it is decoded: past the shared budget, it is shown alone
// all the same, for a window and whole, as its bytes justify it.
TEST(DecodeBounds, ACamerasLargePictureIsShown)
{
    const QByteArray camera = CameraPictures::cameraJpeg({8000, 6000}, true, true);
    const auto decodable = PictureBytes::decodable(camera);
    ASSERT_TRUE(decodable);
    ASSERT_EQ(decodable->decoderBytes, qint64(8000) * 6000 * 3 * 2);
    const qint64 whole = PictureBytes::readCost(*decodable, {8000, 6000}, {}, false);
    if (DecodeBudget::process().limits().loneCeiling < whole)
        GTEST_SKIP() << "this machine's memory allows no decode of " << whole << " bytes";
    DecodeBudget &budget = DecodeBudget::process();
    budget.resetPeak();
    const Utilidades::PictureRead shown = Utilidades::ReadPicture(camera, kView);
    EXPECT_EQ(shown.picture.size(), QSize(640, 480)) << shown.refusal.toStdString();
    EXPECT_TRUE(shown.reduced);
    EXPECT_GT(budget.peak(), PictureBytes::kDecodeBudgetBytes);
    EXPECT_EQ(Utilidades::ReadPicture(camera, QSize()).picture.size(), QSize(8000, 6000));
    EXPECT_EQ(budget.reserved(), 0);
}

// Large decodes turned away are taken in the order they asked: each takes its turn in
// the line, is told when it is first and the way is free, and a large decode that holds
// no turn waits behind them; the turn of one that leaves goes to the next.
TEST(DecodeBudget, LargeDecodesAreTakenInTheOrderTheyAsked)
{
    DecodeBudget::Limits limits;
    limits.total = 100 * kMiB;
    limits.smallBytes = 10 * kMiB;
    limits.smallRoom = 30 * kMiB;
    limits.waitMs = 0;
    DecodeBudget budget(limits);
    const struct
    {
        const char *name;
        int turns;
        int leaving; // a turn given up before its decode, or -1
    } rows[] = {{"Three", 3, -1}, {"SixOneLeaving", 6, 2}, {"OneLeavingFirst", 4, 0}};
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        std::optional<DecodeBudget::Reservation> running = budget.reserve(20 * kMiB);
        ASSERT_TRUE(running);
        std::vector<int> told;
        std::vector<std::unique_ptr<DecodeBudget::Turn>> turns;
        for (int i = 0; i < row.turns; ++i)
            turns.push_back(budget.takeTurn([&told, i] { told.push_back(i); }));
        EXPECT_TRUE(told.empty());
        EXPECT_EQ(budget.waitingTurns(), row.turns);
        if (row.leaving >= 0)
            turns[size_t(row.leaving)].reset();
        std::vector<int> order;
        running.reset();
        for (int i = 0; i < row.turns; ++i) {
            if (!turns[size_t(i)])
                continue;
            ASSERT_FALSE(told.empty());
            EXPECT_EQ(told.back(), i);
            // Smaller ones still go beside it; a large one without a turn, or under a
            // later one, waits behind.
            EXPECT_TRUE(budget.reserve(5 * kMiB));
            EXPECT_FALSE(budget.reserve(20 * kMiB));
            for (int later = i + 1; later < row.turns; ++later) {
                if (!turns[size_t(later)])
                    continue;
                const DecodeBudget::TurnScope scope(turns[size_t(later)].get());
                EXPECT_FALSE(budget.reserve(20 * kMiB));
                EXPECT_TRUE(scope.turnedAwayLarge());
                break;
            }
            {
                const DecodeBudget::TurnScope scope(turns[size_t(i)].get());
                std::optional<DecodeBudget::Reservation> mine = budget.reserve(20 * kMiB);
                ASSERT_TRUE(mine);
                EXPECT_FALSE(scope.turnedAway());
                order.push_back(i);
            }
            turns[size_t(i)].reset();
        }
        std::vector<int> expected;
        for (int i = 0; i < row.turns; ++i) {
            if (i != row.leaving)
                expected.push_back(i);
        }
        EXPECT_EQ(order, expected);
        EXPECT_EQ(told, expected);
        EXPECT_EQ(budget.waitingTurns(), 0);
        EXPECT_TRUE(budget.reserve(20 * kMiB));
    }
}
