#include "picturebytes.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>

#include <QIODevice>

#include <zlib.h>

namespace PictureBytes {

namespace {

// The most pixels one byte of each format can make, at the best compression its coding
// allows: deflate's 1032 to 1 of one-bit pixels (PNG); an LZW code of 12 bits for a
// string of at most 4096 pixels (GIF); one bit of DC difference for a block of 64 pixels
// (JPEG, progressive); a run of 255 pixels in two bytes (BMP's RLE8).
constexpr qint64 kPngPixelsPerByte = 1032 * 8;
constexpr qint64 kGifPixelsPerByte = 4096 * 2 / 3 + 1;
constexpr qint64 kJpegPixelsPerByte = 64 * 8;
constexpr qint64 kBmpPixelsPerByte = 128;

bool mayDeclare(qint64 width, qint64 height, qint64 bytes, qint64 pixelsPerByte)
{
    if (width <= 0 || height <= 0 || width > INT32_MAX || height > INT32_MAX)
        return false;
    const qint64 pixels = width * height;
    return pixels <= kFreePixels || pixels / pixelsPerByte <= bytes;
}

quint32 bigEndian32(const char *p)
{
    const auto *u = reinterpret_cast<const uchar *>(p);
    return quint32(u[0]) << 24 | quint32(u[1]) << 16 | quint32(u[2]) << 8 | u[3];
}

quint16 bigEndian16(const char *p)
{
    const auto *u = reinterpret_cast<const uchar *>(p);
    return quint16(u[0] << 8 | u[1]);
}

quint16 littleEndian16(const char *p)
{
    const auto *u = reinterpret_cast<const uchar *>(p);
    return quint16(u[0] | u[1] << 8);
}

qint32 littleEndian32(const char *p)
{
    const auto *u = reinterpret_cast<const uchar *>(p);
    return qint32(quint32(u[0]) | quint32(u[1]) << 8 | quint32(u[2]) << 16 | quint32(u[3]) << 24);
}

// Ancillary chunks that Qt's PNG reader turns into something of the picture: its
// transparency, colour space and resolution. The rest (text above all) is dropped.
bool keptAncillary(const QByteArray &type)
{
    static const std::array<QByteArray, 7> kept{"tRNS", "gAMA", "cHRM", "sRGB", "iCCP", "pHYs", "oFFs"};
    return std::find(kept.begin(), kept.end(), type) != kept.end();
}

std::optional<Decodable> png(const QByteArray &encoded)
{
    constexpr qsizetype kSignature = 8;
    constexpr qsizetype kFrame = 12; // length, type and CRC around a chunk's data
    const qsizetype size = encoded.size();
    const char *data = encoded.constData();
    QByteArray kept;
    bool dropped = false;
    qsizetype at = kSignature;
    qsizetype keptUpTo = 0; // end of the bytes already copied, or to copy as they are
    bool header = false;
    bool transparency = false;
    constexpr int kTrueColour = 2;
    bool deepColour = false; // 16-bit RGB, whose tRNS Qt's reader gets wrong
    bool pixelData = false;
    std::optional<std::array<quint16, 3>> transparentColour;
    while (true) {
        // A file cut short in its pixel data, or between chunks, is its decoder's to
        // judge: libpng reads pixel data in small pieces, whatever length it declares.
        if (header && size - at < kFrame) {
            at = size;
            break;
        }
        if (size - at < kFrame)
            return std::nullopt;
        const quint32 length = bigEndian32(data + at);
        const QByteArray type(data + at + 4, 4);
        if (header && type == "IDAT" && length > quint32(size - at - kFrame)) {
            at = size;
            break;
        }
        if (length > quint32(size - at - kFrame))
            return std::nullopt;
        const qsizetype end = at + kFrame + qsizetype(length);
        if (!header) {
            if (type != "IHDR" || length != 13
                || !mayDeclare(bigEndian32(data + at + 8), bigEndian32(data + at + 12), size, kPngPixelsPerByte))
                return std::nullopt;
            header = true;
            deepColour = uchar(data[at + 16]) == 16 && uchar(data[at + 17]) == kTrueColour;
        }
        transparency = transparency || type == "tRNS";
        // Its colour is keyed out here, as libpng would take it: the first tRNS of the
        // right length, whole, before the pixel data.
        const bool keyedOut = deepColour && type == "tRNS";
        if (keyedOut && !pixelData && !transparentColour && length == 6
            && quint32(crc32(0, reinterpret_cast<const Bytef *>(data + at + 4), 4 + length))
                   == bigEndian32(data + end - 4))
            transparentColour = {bigEndian16(data + at + 8), bigEndian16(data + at + 10), bigEndian16(data + at + 12)};
        pixelData = pixelData || type == "IDAT";
        const bool critical = type[0] >= 'A' && type[0] <= 'Z';
        if (keyedOut || (!critical && !keptAncillary(type))) {
            kept.append(data + keptUpTo, at - keptUpTo);
            keptUpTo = end;
            dropped = true;
        }
        at = end;
        if (type == "IEND")
            break;
    }
    // The header's bit depth, colour type and interlace method.
    const int depth = uchar(data[kSignature + 8 + 8]);
    const int colour = uchar(data[kSignature + 8 + 9]);
    const bool interlaced = uchar(data[kSignature + 8 + 12]) != 0;
    // Qt's reader makes only 8-bit colour smaller as it reads, and averages its samples
    // unweighted by alpha there: where opaque meets transparent, the colour stored under
    // the transparent part (black, a key colour) would run into the edge. So only such a
    // picture with no alpha and no tRNS is read that way; the rest are read whole first.
    const bool wholeFirst = interlaced || depth != 8 || colour != kTrueColour || transparency;
    Decodable decodable{encoded, "png", 0, wholeFirst, depth == 16};
    decodable.transparency = transparency;
    decodable.transparentColour = transparentColour;
    if (dropped || at != size) {
        kept.append(data + keptUpTo, at - keptUpTo);
        decodable.bytes = kept;
    }
    return decodable;
}

// The pixels a frame's LZW codes make, counted as Qt's reader expands them without
// making any: a code stands for the run of the table entry it names, a code not in the
// table yet for the last code's run and one pixel more, and every code after the first
// adds an entry one pixel longer than the last code's run.
class LzwRuns
{
public:
    LzwRuns(int minimumCodeSize, qint64 limit)
        : m_clear(1 << minimumCodeSize)
        , m_minimumCodeSize(minimumCodeSize)
        , m_limit(limit)
    {
        m_runs.fill(1);
        restart();
    }

    // False once the codes so far make more pixels than the limit.
    bool add(uchar byte)
    {
        // What follows the end code in the frame's blocks is no reader's.
        if (m_ended)
            return true;
        m_bits |= quint32(byte) << m_bitCount;
        m_bitCount += 8;
        while (!m_ended && m_bitCount >= m_codeSize) {
            const int code = int(m_bits & ((1u << m_codeSize) - 1));
            m_bits >>= m_codeSize;
            m_bitCount -= m_codeSize;
            if (code == m_clear) {
                restart();
                continue;
            }
            if (code == m_clear + 1) {
                m_ended = true;
                break;
            }
            const qint64 run = m_last < 0 ? 1 : code < m_next ? m_runs[size_t(code)] : m_last + 1;
            if (m_last >= 0 && m_next < kTableSize) {
                m_runs[size_t(m_next++)] = qint32(m_last + 1);
                if (m_next >= m_codeLimit && m_codeLimit < kTableSize) {
                    m_codeLimit *= 2;
                    ++m_codeSize;
                }
            }
            m_last = run;
            m_pixels += run;
            if (m_pixels > m_limit)
                return false;
        }
        return true;
    }

private:
    static constexpr int kTableSize = 4096;

    void restart()
    {
        m_codeSize = m_minimumCodeSize + 1;
        m_codeLimit = 2 * m_clear;
        m_next = m_clear + 2;
        m_last = -1;
    }

    std::array<qint32, kTableSize> m_runs{};
    const int m_clear;
    const int m_minimumCodeSize;
    const qint64 m_limit;
    quint32 m_bits = 0;
    int m_bitCount = 0;
    int m_codeSize = 0;
    int m_codeLimit = 0;
    int m_next = 0;
    qint64 m_last = -1;
    qint64 m_pixels = 0;
    bool m_ended = false;
};

std::optional<Decodable> gif(const QByteArray &encoded)
{
    const qsizetype size = encoded.size();
    const char *data = encoded.constData();
    if (size < 13)
        return std::nullopt;
    // A screen of no size is the first picture's.
    const quint16 screenWidth = littleEndian16(data + 6);
    const quint16 screenHeight = littleEndian16(data + 8);
    if (screenWidth != 0 && screenHeight != 0 && !mayDeclare(screenWidth, screenHeight, size, kGifPixelsPerByte))
        return std::nullopt;
    const auto colourTable = [](uchar flags) { return (flags & 0x80) ? 3 * (qsizetype(2) << (flags & 7)) : 0; };
    qsizetype at = 13 + colourTable(uchar(data[10]));
    // Extensions and a frame's codes come in blocks of at most 255 bytes. A file cut
    // short is its reader's to judge.
    while (at < size) {
        const uchar introducer = uchar(data[at]);
        if (introducer == 0x21) {
            at += 2;
            while (at < size && data[at] != 0)
                at += 1 + uchar(data[at]);
            ++at;
        } else if (introducer == 0x2c) {
            if (size - at < 10)
                return std::nullopt;
            const quint16 width = littleEndian16(data + at + 5);
            const quint16 height = littleEndian16(data + at + 7);
            if (!mayDeclare(width, height, size, kGifPixelsPerByte))
                return std::nullopt;
            at += 10 + colourTable(uchar(data[at + 9]));
            if (at >= size)
                break;
            const int minimumCodeSize = uchar(data[at++]);
            if (minimumCodeSize < 1 || minimumCodeSize > 11)
                return std::nullopt;
            LzwRuns runs(minimumCodeSize, kGifRunsPerPixel * width * height + 4096);
            while (at < size && data[at] != 0) {
                const qsizetype end = std::min(size, at + 1 + uchar(data[at]));
                for (++at; at < end; ++at) {
                    if (!runs.add(uchar(data[at])))
                        return std::nullopt;
                }
            }
            ++at;
        } else {
            break;
        }
    }
    Decodable decodable{encoded, "gif"};
    // Frames outside the screen are cut to it.
    if (screenWidth != 0 && screenHeight != 0)
        decodable.canvas = QSize(screenWidth, screenHeight);
    return decodable;
}

// The chunks of a RIFF file of WebP: the demuxer keeps a copy of the file and an entry
// for every frame of an animation. Whatever else the chunks hold is libwebp's to judge,
// which holds every size it reads to the bytes there are.
Decodable webp(const QByteArray &encoded)
{
    constexpr qsizetype kHeader = 12;
    constexpr qsizetype kChunkHeader = 8;
    const qsizetype size = encoded.size();
    qint64 frames = 0;
    for (qsizetype at = kHeader; size - at >= kChunkHeader;) {
        const qint64 length = quint32(littleEndian32(encoded.constData() + at + 4));
        if (encoded.mid(at, 4) == "ANMF")
            ++frames;
        at += kChunkHeader + length + (length & 1);
    }
    Decodable decodable{encoded, "webp"};
    decodable.decoderBytes = size + frames * kWebpFrameBytes;
    return decodable;
}

// The coefficients libjpeg keeps of a whole picture when it decodes it in several scans:
// 64 of two bytes for every block of 8 x 8 of every component, in whole units of its
// sampling. The frame header is given from its length on; 0 for one libjpeg refuses.
qint64 coefficientBytes(const char *frame, quint16 length)
{
    const int count = uchar(frame[7]);
    if (count == 0 || length < 8 + 3 * count)
        return 0;
    int maxH = 1;
    int maxV = 1;
    for (int c = 0; c < count; ++c) {
        const uchar sampling = uchar(frame[8 + 3 * c + 1]);
        const int h = sampling >> 4;
        const int v = sampling & 15;
        if (h < 1 || h > 4 || v < 1 || v > 4)
            return 0;
        maxH = std::max(maxH, h);
        maxV = std::max(maxV, v);
    }
    const qint64 height = bigEndian16(frame + 3);
    const qint64 width = bigEndian16(frame + 5);
    const auto blocks = [](qint64 pixels, int factor, int maxFactor) {
        const qint64 inBlocks = (pixels * factor + maxFactor * 8 - 1) / (maxFactor * 8);
        return (inBlocks + factor - 1) / factor * factor;
    };
    qint64 bytes = 0;
    for (int c = 0; c < count; ++c) {
        const uchar sampling = uchar(frame[8 + 3 * c + 1]);
        bytes += blocks(width, sampling >> 4, maxH) * blocks(height, sampling & 15, maxV) * 64 * 2;
    }
    return bytes;
}

std::optional<Decodable> jpeg(const QByteArray &encoded)
{
    const qsizetype size = encoded.size();
    const char *data = encoded.constData();
    qsizetype at = 2;
    qint64 coefficients = 0;
    bool progressive = false;
    int components = 0;
    while (true) {
        while (at < size && uchar(data[at]) == 0xff)
            ++at;
        if (at >= size || at < 3 || uchar(data[at - 1]) != 0xff)
            return std::nullopt;
        const uchar marker = uchar(data[at++]);
        if (marker == 0x01 || (marker >= 0xd0 && marker <= 0xd7))
            continue; // no length follows
        if (marker == 0xd8 || marker == 0xd9 || marker == 0xda || size - at < 2)
            return std::nullopt; // the data or the end before any frame
        const quint16 length = bigEndian16(data + at);
        if (length < 2 || length > size - at)
            return std::nullopt;
        const bool frame = marker >= 0xc0 && marker <= 0xcf && marker != 0xc4 && marker != 0xc8 && marker != 0xcc;
        if (frame) {
            if (length < 7)
                return std::nullopt;
            if (!mayDeclare(bigEndian16(data + at + 5), bigEndian16(data + at + 3), size, kJpegPixelsPerByte))
                return std::nullopt;
            coefficients = coefficientBytes(data + at, length);
            progressive = (marker & 3) == 2;
            components = length >= 8 ? uchar(data[at + 7]) : 0;
            at += length;
            break;
        }
        at += length;
    }
    // The rest as libjpeg reads it: a segment's length skipped, a scan's data up to the
    // next marker (in the data, 0xff is followed by 0 or a restart's number).
    int scans = 0;
    int firstScanComponents = 0;
    while (at < size) {
        const void *next = std::memchr(data + at, 0xff, size_t(size - at));
        if (!next)
            break;
        at = static_cast<const char *>(next) - data + 1;
        while (at < size && uchar(data[at]) == 0xff)
            ++at;
        if (at >= size)
            break;
        const uchar marker = uchar(data[at++]);
        if (marker == 0x00 || marker == 0x01 || (marker >= 0xd0 && marker <= 0xd8))
            continue;
        if (marker == 0xd9 || size - at < 2)
            break;
        if (marker == 0xda) {
            if (++scans > kMaxJpegScans)
                return std::nullopt;
            if (scans == 1 && size - at > 2)
                firstScanComponents = uchar(data[at + 2]);
        }
        at += std::max<quint16>(bigEndian16(data + at), 2);
    }
    Decodable decodable{encoded, "jpeg"};
    // Scans of some components each, or of some coefficients, are gathered whole first.
    if (progressive || firstScanComponents < components)
        decodable.decoderBytes = coefficients;
    return decodable;
}

// What the 26 bytes of a BMP's headers at data declare, held to a file of total bytes.
bool bmpMayDeclare(const char *data, qint64 total)
{
    const qint32 header = littleEndian32(data + 14);
    qint64 width = 0;
    qint64 height = 0;
    if (header == 12) {
        width = littleEndian16(data + 18);
        height = littleEndian16(data + 20);
    } else {
        width = littleEndian32(data + 18);
        height = littleEndian32(data + 22);
        height = height < 0 ? -height : height; // rows stored top down
    }
    return mayDeclare(width, height, total, kBmpPixelsPerByte);
}

std::optional<Decodable> bmp(const QByteArray &encoded)
{
    if (encoded.size() < 26 || !bmpMayDeclare(encoded.constData(), encoded.size()))
        return std::nullopt;
    return Decodable{encoded, "bmp"};
}

} // namespace

std::optional<Decodable> decodable(const QByteArray &encoded)
{
    if (encoded.startsWith("\x89PNG\r\n\x1a\n"))
        return png(encoded);
    if (encoded.startsWith("GIF87a") || encoded.startsWith("GIF89a"))
        return gif(encoded);
    if (encoded.startsWith("\xff\xd8\xff"))
        return jpeg(encoded);
    if (encoded.startsWith("BM"))
        return bmp(encoded);
    // libwebp and libtiff hold every size they read to the bytes there are.
    if (encoded.size() >= 12 && encoded.startsWith("RIFF") && encoded.mid(8, 4) == "WEBP")
        return webp(encoded);
    if (encoded.startsWith(QByteArrayView("II*\0", 4)) || encoded.startsWith(QByteArrayView("MM\0*", 4)))
        return Decodable{encoded, "tiff"};
    return std::nullopt;
}

namespace {

// A header is walked in steps; a walk that needs more of them is no picture's.
constexpr int kMaxHeaderSteps = 1 << 16;
// More than any real header holds once its metadata is left out.
constexpr qsizetype kMaxHeaderBytes = 1 << 20;

QByteArray bytesAt(QIODevice *device, qint64 offset, qint64 length)
{
    if (offset < 0 || length < 0 || !device->seek(offset))
        return {};
    return device->read(length);
}

std::optional<Decodable> pngHeader(QIODevice *device, qint64 total)
{
    constexpr qint64 kFrame = 12;
    QByteArray kept = bytesAt(device, 0, 8 + kFrame + 13);
    if (kept.size() < 8 + kFrame + 13 || kept.mid(12, 4) != "IHDR" || bigEndian32(kept.constData() + 8) != 13
        || !mayDeclare(bigEndian32(kept.constData() + 16), bigEndian32(kept.constData() + 20), total,
                       kPngPixelsPerByte))
        return std::nullopt;
    qint64 at = kept.size();
    for (int step = 0; step < kMaxHeaderSteps; ++step) {
        const QByteArray head = bytesAt(device, at, 8);
        if (head.size() < 8)
            return std::nullopt;
        const quint32 length = bigEndian32(head.constData());
        const QByteArray type = head.mid(4, 4);
        // The reader stops at the first pixel data's chunk header, whatever it declares.
        if (type == "IDAT")
            return Decodable{kept + head, "png"};
        if (type == "IEND" || qint64(length) > total - at - kFrame)
            return std::nullopt;
        // The palette is needed before the pixel data; nothing else tells the size.
        if (type == "PLTE") {
            kept += bytesAt(device, at, kFrame + length);
            if (kept.size() > kMaxHeaderBytes)
                return std::nullopt;
        }
        at += kFrame + length;
    }
    return std::nullopt;
}

std::optional<Decodable> jpegHeader(QIODevice *device, qint64 total)
{
    QByteArray kept("\xff\xd8", 2);
    bool frame = false;
    qint64 at = 2;
    for (int step = 0; step < kMaxHeaderSteps; ++step) {
        const QByteArray head = bytesAt(device, at, 4);
        if (head.size() < 2 || uchar(head[0]) != 0xff)
            return std::nullopt;
        const uchar marker = uchar(head[1]);
        if (marker == 0xff) { // fill byte
            ++at;
            continue;
        }
        if (marker == 0x01 || (marker >= 0xd0 && marker <= 0xd7)) {
            at += 2;
            continue;
        }
        if (marker == 0xd8 || marker == 0xd9 || head.size() < 4)
            return std::nullopt;
        const quint16 length = bigEndian16(head.constData() + 2);
        if (length < 2 || length > total - at - 2)
            return std::nullopt;
        const bool isFrame = marker >= 0xc0 && marker <= 0xcf && marker != 0xc4 && marker != 0xc8 && marker != 0xcc;
        const bool metadata = (marker >= 0xe0 && marker <= 0xef) || marker == 0xfe;
        if (marker == 0xda && !frame)
            return std::nullopt; // a scan before any frame
        if (!metadata) {
            const QByteArray segment = bytesAt(device, at, 2 + length);
            if (segment.size() < 2 + length)
                return std::nullopt;
            if (isFrame) {
                if (frame || length < 7
                    || !mayDeclare(bigEndian16(segment.constData() + 7), bigEndian16(segment.constData() + 5), total,
                                   kJpegPixelsPerByte))
                    return std::nullopt;
                frame = true;
            }
            kept += segment;
            if (kept.size() > kMaxHeaderBytes)
                return std::nullopt;
            if (marker == 0xda)
                return Decodable{kept, "jpeg"};
        }
        at += 2 + length;
    }
    return std::nullopt;
}

std::optional<Decodable> gifHeader(QIODevice *device, qint64 total)
{
    QByteArray kept = bytesAt(device, 0, 13);
    if (kept.size() < 13)
        return std::nullopt;
    const quint16 screenWidth = littleEndian16(kept.constData() + 6);
    const quint16 screenHeight = littleEndian16(kept.constData() + 8);
    if (screenWidth != 0 && screenHeight != 0 && !mayDeclare(screenWidth, screenHeight, total, kGifPixelsPerByte))
        return std::nullopt;
    const uchar flags = uchar(kept[10]);
    const qint64 colourTable = (flags & 0x80) ? 3 * (qint64(2) << (flags & 7)) : 0;
    kept += bytesAt(device, 13, colourTable);
    if (kept.size() < 13 + colourTable)
        return std::nullopt;
    // Extensions come in blocks of at most 255 bytes, and none of them tells the size.
    qint64 at = 13 + colourTable;
    for (int step = 0; step < kMaxHeaderSteps; ++step) {
        const QByteArray introducer = bytesAt(device, at, 1);
        if (introducer == "\x21") {
            at += 2;
            QByteArray block;
            while ((block = bytesAt(device, at, 1)).size() == 1 && block[0] != 0 && ++step < kMaxHeaderSteps)
                at += 1 + uchar(block[0]);
            if (block.size() != 1 || block[0] != 0)
                return std::nullopt;
            ++at;
        } else if (introducer == "\x2c") {
            const QByteArray image = bytesAt(device, at, 10);
            if (image.size() < 10
                || !mayDeclare(littleEndian16(image.constData() + 5), littleEndian16(image.constData() + 7), total,
                               kGifPixelsPerByte))
                return std::nullopt;
            Decodable header{kept + image, "gif"};
            if (screenWidth != 0 && screenHeight != 0)
                header.canvas = QSize(screenWidth, screenHeight);
            return header;
        } else {
            return std::nullopt;
        }
    }
    return std::nullopt;
}

} // namespace

std::optional<Decodable> decodableHeader(QIODevice *device)
{
    if (!device || !device->isReadable() || device->isSequential())
        return std::nullopt;
    const qint64 total = device->size();
    const QByteArray start = bytesAt(device, 0, 26);
    std::optional<Decodable> header;
    if (start.startsWith("\x89PNG\r\n\x1a\n"))
        header = pngHeader(device, total);
    else if (start.startsWith("GIF87a") || start.startsWith("GIF89a"))
        header = gifHeader(device, total);
    else if (start.startsWith("\xff\xd8\xff"))
        header = jpegHeader(device, total);
    else if (start.startsWith("BM") && start.size() == 26 && bmpMayDeclare(start.constData(), total))
        header = Decodable{{}, "bmp"};
    else if (start.size() >= 12 && start.startsWith("RIFF") && start.mid(8, 4) == "WEBP")
        header = Decodable{{}, "webp"};
    else if (start.startsWith(QByteArrayView("II*\0", 4)) || start.startsWith(QByteArrayView("MM\0*", 4)))
        header = Decodable{{}, "tiff"};
    device->seek(0);
    return header;
}

} // namespace PictureBytes
