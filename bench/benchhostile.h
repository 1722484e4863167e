#pragma once

#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <QImageWriter>
#include <QtEndian>

// Pictures crafted against the decoders, as a hostile webcam's owner sends them: each
// small to fetch and costly to decode.
namespace BenchHostile {

inline QByteArray written(const QImage &picture, const char *format, int quality, bool progressive = false)
{
    QByteArray data;
    QBuffer buffer(&data);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, format);
    writer.setQuality(quality);
    writer.setProgressiveScanWrite(progressive);
    writer.write(picture);
    return data;
}

inline QImage noise(int width, int height)
{
    QImage picture(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            picture.setPixel(x, y, qRgb((x * 7 + y * 3) & 0xff, (x * 5 ^ y * 11) & 0xff, (x + y * 13) & 0xff));
    return picture;
}

// The offset of the first marker of this kind (0xff, marker) after the start of a JPEG.
inline qsizetype jpegMarker(const QByteArray &jpeg, uchar marker)
{
    qsizetype at = 2;
    while (at + 4 <= jpeg.size() && uchar(jpeg[at]) == 0xff) {
        if (uchar(jpeg[at + 1]) == marker)
            return at;
        at += 2 + qFromBigEndian<quint16>(jpeg.constData() + at + 2);
    }
    return -1;
}

// A 64 x 64 progressive JPEG whose frame header says 16384 x 16384, padded with nine
// 65,000-byte APP3 segments (586 KB): libjpeg's coefficient buffer for the whole picture
// is 1.6 GB.
inline QByteArray hugeProgressiveJpeg()
{
    QByteArray jpeg = written(noise(64, 64), "JPEG", 90, true);
    const qsizetype frame = jpegMarker(jpeg, 0xc2);
    if (frame < 0)
        return {};
    qToBigEndian<quint16>(16384, jpeg.data() + frame + 5);
    qToBigEndian<quint16>(16384, jpeg.data() + frame + 7);
    QByteArray padding;
    for (int i = 0; i < 9; ++i) {
        QByteArray segment("\xff\xe3", 2);
        segment += QByteArray(2, '\0');
        qToBigEndian<quint16>(65000 + 2, segment.data() + 2);
        padding += segment + QByteArray(65000, 'p');
    }
    jpeg.insert(2, padding);
    return jpeg;
}

// An 8000 x 8000 lossless WebP of one colour, a few KB: 256 MB as pixels.
inline QByteArray hugeLosslessWebp()
{
    QImage picture(8000, 8000, QImage::Format_RGB32);
    picture.fill(qRgb(0x33, 0x66, 0x99));
    return written(picture, "WEBP", 100);
}

// A GIF whose 1 x 1 frame carries this many LZW codes: after a clear code and 0, the
// codes 258 to 4094, each a run one longer than the last, then 4094 over and over,
// each a run of thousands of pixels for a frame of one.
inline QByteArray lzwGif(int codes = 100000)
{
    QByteArray gif("GIF89a\x01\x00\x01\x00\xf7\x00\x00", 13); // a global table of 256 colours
    for (int i = 0; i < 256; ++i)
        gif += QByteArray(3, char(i));
    gif += QByteArray("\x2c\0\0\0\0\x01\0\x01\0\0", 10);
    constexpr int minimum = 8;
    gif += char(minimum);
    QByteArray data;
    quint32 bits = 0;
    int held = 0;
    int width = minimum + 1;
    int next = (1 << minimum) + 2;
    bool first = true;
    auto put = [&](int code) {
        bits |= quint32(code) << held;
        held += width;
        while (held >= 8) {
            data += char(bits & 0xff);
            bits >>= 8;
            held -= 8;
        }
        // The decoder's table grows by one at every code but the first after a clear.
        if (!first && next < 4096) {
            ++next;
            if (next == (1 << width) && width < 12)
                ++width;
        }
        first = false;
    };
    put(1 << minimum); // clear
    first = true;
    put(0);
    int sent = 2;
    for (int code = 258; code <= 4094 && sent < codes; ++code, ++sent)
        put(code);
    for (; sent < codes; ++sent)
        put(4094);
    put((1 << minimum) + 1); // end
    if (held > 0)
        data += char(bits & 0xff);
    for (qsizetype at = 0; at < data.size(); at += 255) {
        const QByteArray block = data.mid(at, 255);
        gif += char(block.size());
        gif += block;
    }
    gif += '\0';
    gif += ';';
    return gif;
}

// A 1024 x 1024 progressive JPEG with this many copies of its first (DC) scan's header
// put before its end, each a scan with no data.
inline QByteArray manyScansJpeg(int copies = 20000)
{
    QByteArray jpeg = written(noise(1024, 1024), "JPEG", 80, true);
    const qsizetype scan = jpegMarker(jpeg, 0xda);
    if (scan < 0 || !jpeg.endsWith("\xff\xd9"))
        return {};
    const QByteArray header = jpeg.mid(scan, 2 + qFromBigEndian<quint16>(jpeg.constData() + scan + 2));
    jpeg.insert(jpeg.size() - 2, header.repeated(copies));
    return jpeg;
}

} // namespace BenchHostile
