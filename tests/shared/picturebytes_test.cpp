/*
 * Checks PictureBytes::decodable on bytes of many formats, whether it accepts each and which
 * format it reports, and checks the program's picture-reading routes against the hostile pictures
 * from the fixtures. Small helpers build a gradient picture and patch size fields inside encoded
 * headers, so that an otherwise valid file claims more pixels than its bytes could make. A
 * parameterised suite runs each BytesCase row, where a null format means the bytes must be
 * refused. Separate tests check that PNG chunks no reader uses are stripped while pixels stay
 * equal, and that a PNG with nothing to strip comes back as the same buffer.
 */
#include <gtest/gtest.h>

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QtEndian>

#include "fixtures/hostilepictures.h"
#include "picturebytes.h"
#include "shared/picturecheck.h"
#include "testcases.h"

namespace {

using namespace HostilePictures;

// Each channel stays within 0..255 at the default 40x30: x*6 reaches 234, y*8 reaches 232 and
// (x+y)*3 reaches 204.
QImage picture(QSize size = {40, 30})
{
    QImage image(size, QImage::Format_RGB32);
    for (int y = 0; y < size.height(); ++y)
        for (int x = 0; x < size.width(); ++x)
            image.setPixel(x, y, qRgb(x * 6, y * 8, (x + y) * 3));
    return image;
}

// After the 8-byte PNG signature come the IHDR chunk's 4-byte length and 4-byte type, so its width
// sits at 16 and its height at 20, both big-endian. The copy taken by value is patched and
// returned.
QByteArray withIhdrSize(QByteArray png, quint32 width, quint32 height)
{
    qToBigEndian(width, png.data() + 16);
    qToBigEndian(height, png.data() + 20);
    return png;
}

// In a BMP the 14-byte file header is followed by the info header, which holds the width at 18,
// the height at 22 and the compression at 30. A negative height marks rows stored top-down.
QByteArray bmpRle8(qint32 width, qint32 height)
{
    QByteArray bmp = encodedPicture(QImage(4, 4, QImage::Format_Indexed8), "BMP");
    qToLittleEndian(width, bmp.data() + 18);
    qToLittleEndian(height, bmp.data() + 22);
    qToLittleEndian<quint32>(1, bmp.data() + 30); // RLE8, and the data ends the picture at once
    return bmp;
}

struct BytesCase {
    const char *name;
    QByteArray bytes;
    const char *format; // nullptr: refused
};

// Lets gtest name a failing row by its name instead of dumping its bytes.
void PrintTo(const BytesCase &row, std::ostream *out) { *out << row.name; }

class Decodable : public ::testing::TestWithParam<BytesCase> {};

TEST_P(Decodable, TakesWhatTheBytesCanHoldInTheirOwnFormat)
{
    const auto decodable = PictureBytes::decodable(GetParam().bytes);
    if (!GetParam().format) {
        EXPECT_FALSE(decodable.has_value());
        return;
    }
    ASSERT_TRUE(decodable.has_value());
    EXPECT_EQ(decodable->format, GetParam().format);
}

const QByteArray kPng = encodedPicture(picture(), "PNG");

// The 25 bytes after the signature are the whole IHDR chunk: 4 + 4 + 13 data + 4 CRC. IEND is 12
// bytes with no data, so size - 12 drops it, size - 6 leaves half of it, and size - 20 cuts 8
// bytes into the chunk before it.
const BytesCase kBytesCases[] = {
    {"Png", kPng, "png"},
    {"Jpeg", encodedPicture(picture(), "JPEG"), "jpeg"},
    {"Gif", hugeScreenGif(1, 1), "gif"},
    {"GifOfNoScreenSize", hugeScreenGif(0, 0), "gif"},
    {"Bmp", encodedPicture(picture(), "BMP"), "bmp"},
    {"Tiff", QByteArray("II*\0\x08\0\0\0", 8), "tiff"},
    {"WebP", QByteArray("RIFF\x04\0\0\0WEBPVP8L", 16), "webp"},
    // Declared past the end.
    {"PngTextChunkOf1GB", textBombPng(), nullptr},
    {"PngTextCutShort", kPng.left(8 + 25) + pngChunk("tEXt", QByteArray("Comment\0a few words", 19), 1000), nullptr},
    {"PngSignatureAlone", kPng.left(8), nullptr},
    // Cut short in the pixel data or between chunks: the decoder's to judge.
    {"PngCutInItsData", kPng.left(kPng.size() - 20), "png"},
    {"PngWithoutItsEnd", kPng.left(kPng.size() - 12), "png"},
    {"PngWithAPieceOfAChunkHeader", kPng.left(kPng.size() - 6), "png"},
    // More pixels than the bytes can make.
    {"Png60000Square", withIhdrSize(kPng, 60000, 60000), nullptr},
    {"PngWidthPastItsFormat", withIhdrSize(kPng, 0x80000000u, 1), nullptr},
    {"PngOfNoWidth", withIhdrSize(kPng, 0, 30), nullptr},
    {"GifScreen8000Square", hugeScreenGif(), nullptr},
    {"JpegHeader8000Square", headerOnlyJpeg(), nullptr},
    {"BmpRle8000Square", bmpRle8(8000, 8000), nullptr},
    {"BmpTopDown8000Square", bmpRle8(8000, -8000), nullptr},
    // Formats a picture is not taken in: their readers are not held to what they declare.
    {"IconHoldingThePng", iconHolding(kPng), nullptr},
    {"Pbm", QByteArray("P4\n60 60\n") + QByteArray(480, '\xff'), nullptr},
    {"Html", QByteArray("<html>Not found</html>"), nullptr},
    {"Nothing", QByteArray(), nullptr},
};
INSTANTIATE_TEST_SUITE_P(PictureBytes, Decodable, ::testing::ValuesIn(kBytesCases), SharedTests::CaseName());

TEST(PictureBytes, PngChunksNoReaderUsesAreLeftOutAndThePictureStaysTheSame)
{
    // ARGB32 keeps the translucent pixel at (0, 0); 5905 dots per metre is about 150 dpi and must
    // survive the stripping.
    QImage image = picture().convertToFormat(QImage::Format_ARGB32);
    image.setPixel(0, 0, qRgba(10, 20, 30, 40));
    image.setDotsPerMeterX(5905);
    image.setDotsPerMeterY(5905);
    image.setText(QStringLiteral("Comment"), QString(3000, u'c')); // Qt compresses it (zTXt)
    image.setText(QStringLiteral("Author"), QStringLiteral("plain")); // tEXt
    QByteArray png = encodedPicture(image, "PNG");
    // Offset 33 is just after IHDR (8 + 12 + 13). Its 19 data bytes are "Title" (5), five zero
    // bytes and "Ünïcode" (9 in UTF-8).
    png.insert(8 + 12 + 13, pngChunk("iTXt", QByteArray("Title\0\0\0\0\0Ünïcode", 19)));
    // Placed after IEND, so the check must also cut whatever follows the end.
    png += pngChunk("tIME", QByteArray(7, '\1')) + QByteArray("trailing bytes"); // after the end
    // Guards the premise that Qt's encoder really wrote every text chunk type.
    ASSERT_TRUE(png.contains("zTXt") && png.contains("iTXt") && png.contains("tEXt"));

    const auto decodable = PictureBytes::decodable(png);
    ASSERT_TRUE(decodable.has_value());
    for (const char *dropped : {"zTXt", "iTXt", "tEXt", "tIME", "trailing"})
        EXPECT_FALSE(decodable->bytes.contains(dropped)) << dropped;
    EXPECT_TRUE(decodable->bytes.endsWith(pngChunk("IEND", {})));

    const QImage read = QImage::fromData(decodable->bytes, "PNG");
    EXPECT_EQ(read.convertToFormat(QImage::Format_ARGB32), image);
    EXPECT_EQ(read.dotsPerMeterX(), 5905);
    EXPECT_TRUE(read.textKeys().isEmpty());
}

TEST(PictureBytes, APngWithNothingToLeaveOutIsHandedOverAsItIs)
{
    const auto decodable = PictureBytes::decodable(kPng);
    ASSERT_TRUE(decodable.has_value());
    // Equal data pointers show the implicitly shared buffer was handed back without a copy.
    EXPECT_EQ(decodable->bytes.constData(), kPng.constData()); // not even copied
}

// Every road a downloaded or opened picture takes goes through the check: the hostile
// pictures read as no picture, the same pictures within their bytes as themselves.
TEST(PictureBytes, EveryPictureReadOfTheProgramIsChecked)
{
    const struct
    {
        const char *name;
        QByteArray bytes;
        QSize size; // empty: no picture
    } cases[] = {
        {"text bomb", textBombPng(), {}},
        {"icon holding it", iconHolding(textBombPng()), {}},
        {"huge GIF screen", hugeScreenGif(), {}},
        {"JPEG header alone", headerOnlyJpeg(), {}},
        {"PNG with a real text chunk", pngWith(pngChunk("tEXt", QByteArray("Comment\0hello", 13))), {16, 16}},
        {"GIF of one pixel", hugeScreenGif(1, 1), {1, 1}},
    };
    // A null read maps to an empty size, so it compares equal to a case that expects no picture.
    const auto sizeOf = [](const QImage &read) { return read.isNull() ? QSize() : read.size(); };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(sizeOf(Utilidades::ReadPicture(c.bytes, QSize()).picture), c.size);
        EXPECT_EQ(Utilidades::ReadPicture(c.bytes, QSize(4, 4)).picture.isNull(), c.size.isEmpty());
        const QString file = Utilidades::GetNewTempFile();
        {
            QFile out(file);
            ASSERT_TRUE(out.open(QIODevice::WriteOnly));
            out.write(c.bytes);
        }
        // OpenPicture comes before ReadDownloadedPicture, which removes the file it reads.
        EXPECT_EQ(sizeOf(Utilidades::OpenPicture(file)), c.size);
        EXPECT_EQ(sizeOf(Utilidades::ReadDownloadedPicture(file, QSize()).picture), c.size);
    }
}

} // namespace
