/*
 * Decodes image elements of the older format into 32-bit worlds and reads fixed-size print
 * records, pulling bytes through a ReadAt callback by offset. readImageElement takes a 14-byte
 * header, a colour table block and pixel rows padded to four bytes. It checks sides, depth and
 * sizes, and probes that the file reaches the end of each block, before anything is allocated.
 * Indexed depths start from startingTable and take whatever entries the block supplies, and
 * decodeRow turns each row into 32-bit pixels. Once the header is read, *position lies just after
 * the bytes read or skipped.
 */
#include "oldrecords.h"

#include <vector>

#include <QtEndian>

#include "colortable.h"
#include "world.h"

namespace Weftkit::OldRecords {

namespace {

// Four big-endian 16-bit values for top, left, bottom and right, a 16-bit depth and a 32-bit table
// block size: 4 * 2 + 2 + 4 bytes.
constexpr int kHeaderSize = 14;
// Pixel rows are read this many bytes at a time.
constexpr qint64 kChunk = qint64(1) << 20;

// These are the only depths that bytesPerRow and decodeRow handle; the indexed ones divide 8
// evenly, which the default branch of decodeRow relies on.
bool depthKnown(int depth)
{
    return depth == 1 || depth == 2 || depth == 4 || depth == 8 || depth == 16 || depth == 32;
}

// The colours an indexed world of that depth starts with: the 8-bit system palette,
// else a ramp from white to black.
std::vector<QRgb> startingTable(int depth)
{
    std::vector<QRgb> table;
    if (depth == 8) {
        for (const ColorSpec &spec : defaultColorTable8())
            table.push_back(toRgb(spec.rgb));
        return table;
    }
    // For depth 2 the ramp is 255, 170, 85, 0; depth 1 gives white, then black.
    const int n = 1 << depth;
    for (int i = 0; i < n; ++i) {
        const int v = 255 - (255 * i) / (n - 1);
        table.push_back(qRgb(v, v, v));
    }
    return table;
}

// 32-bit pixels skip their first byte and take red, green and blue from the next three. 16-bit
// pixels are a big-endian word with five bits per channel and the top bit unused. Lower depths
// hold indexes into table, with the leftmost pixel in the highest bits.
void decodeRow(const uchar *src, int width, int depth, const std::vector<QRgb> &table, uchar *dst)
{
    switch (depth) {
    case 32:
        for (int x = 0; x < width; ++x, src += 4)
            storePixel32(dst + x * 4, qRgb(src[1], src[2], src[3]));
        break;
    case 16:
        for (int x = 0; x < width; ++x, src += 2) {
            const int v = (src[0] << 8) | src[1];
            const int r = (v >> 10) & 31, g = (v >> 5) & 31, b = v & 31;
            // Five bits widen to eight by repeating their top bits: 31 becomes 248 | 7 = 255, and
            // 16 becomes 128 | 4 = 132.
            storePixel32(dst + x * 4, qRgb((r << 3) | (r >> 2), (g << 3) | (g >> 2), (b << 3) | (b >> 2)));
        }
        break;
    default: {
        const int perByte = 8 / depth;
        const int mask = (1 << depth) - 1;
        for (int x = 0; x < width; ++x) {
            // At depth 2, pixel x = 1 sits in byte 0 at shift 8 - 2 * 2 = 4 and is masked with 3.
            const int shift = 8 - depth * (x % perByte + 1);
            storePixel32(dst + x * 4, table[size_t((src[x / perByte] >> shift) & mask)]);
        }
    }
    }
}

} // namespace

// Rounds the row's bits up to whole 32-bit words: width 10 at depth 1 needs one word, 4 bytes;
// width 5 at depth 16 is 80 bits, three words, 12 bytes.
qint64 bytesPerRow(int width, int depth)
{
    return ((qint64(width) * depth + 31) / 32) * 4;
}

std::unique_ptr<GWorld> readImageElement(const ReadAt &read, qint64 *position)
{
    if (!read || !position || *position < 0)
        return nullptr;
    qint64 pos = *position;
    const QByteArray header = read(pos, kHeaderSize);
    // The header's bytes count as consumed even when the header is short.
    pos += header.size();
    *position = pos;
    if (header.size() < kHeaderSize)
        return nullptr;
    const auto *h = reinterpret_cast<const uchar *>(header.constData());
    const int top = qFromBigEndian<qint16>(h), left = qFromBigEndian<qint16>(h + 2);
    const int bottom = qFromBigEndian<qint16>(h + 4), right = qFromBigEndian<qint16>(h + 6);
    const int depth = qFromBigEndian<qint16>(h + 8);
    const qint64 tableSize = qFromBigEndian<quint32>(h + 10);
    const int width = right - left, height = bottom - top;
    // Each side is capped before the product is taken, so width * height is formed in 64 bits from
    // values no larger than 16384.
    if (!depthKnown(depth) || width <= 0 || height <= 0 || width > kMaxSide || height > kMaxSide
        || qint64(width) * height > kMaxPixels || tableSize > kMaxTableBlock)
        return nullptr;

    // Only the entries the block holds are read, at most 256.
    const int tableBytes = int(std::min<qint64>(tableSize, ColorTable::kHeaderSize
                                                              + ColorTable::kMaxEntries * ColorTable::kEntrySize));
    const QByteArray table = read(pos, tableBytes);
    // A block whose end lies past the end of the file is cut short as well; the
    // position must not pass what the file holds.
    if (table.size() < tableBytes || (tableSize > tableBytes && read(pos + tableSize - 1, 1).size() != 1)) {
        *position = pos + table.size();
        return nullptr;
    }
    // Entries past what was read are skipped unread, along with the rest of the block.
    pos += tableSize;

    const qint64 rowBytes = bytesPerRow(width, depth);
    const qint64 total = rowBytes * height;
    // A file too short for the pixels is refused before the world is made.
    if (read(pos + total - 1, 1).size() != 1) {
        *position = pos;
        return nullptr;
    }
    auto world = GWorld::create(width, height, 32);
    if (!world) {
        *position = pos;
        return nullptr;
    }
    std::vector<QRgb> colors;
    if (depth <= 8) {
        // The file's entries replace the starting colours one by one. Slots the block lacks keep
        // their defaults, and entries beyond the starting table's size are ignored.
        colors = startingTable(depth);
        const int n = std::min(int(colors.size()), ColorTable::entryCount(table));
        for (int i = 0; i < n; ++i)
            colors[size_t(i)] = toRgb(ColorTable::entry(table, i)->rgb);
    }
    // About 1 MiB of rows per read, and at least one row: at width 16384 and depth 32 a row is
    // 65536 bytes, so each chunk holds 16 rows.
    const int rowsPerChunk = int(std::max<qint64>(1, kChunk / rowBytes));
    for (int y = 0; y < height; y += rowsPerChunk) {
        const int rows = std::min(rowsPerChunk, height - y);
        const QByteArray chunk = read(pos, int32_t(rowBytes * rows));
        pos += chunk.size();
        if (chunk.size() < rowBytes * rows) {
            *position = pos;
            return nullptr;
        }
        for (int r = 0; r < rows; ++r)
            decodeRow(reinterpret_cast<const uchar *>(chunk.constData()) + r * rowBytes, width, depth, colors,
                      world->pixelAt(0, y + r));
    }
    *position = pos;
    return world;
}

QByteArray readPrintRecord(const ReadAt &read, qint64 *position)
{
    if (!read || !position || *position < 0)
        return {};
    // A failed check leaves *position as it was; otherwise it advances by exactly the bytes
    // returned, which are fewer than 120 when the file ends early.
    const QByteArray record = read(*position, kPrintRecordSize);
    *position += record.size();
    return record;
}

} // namespace Weftkit::OldRecords
