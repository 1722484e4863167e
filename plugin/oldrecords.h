#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include <QByteArray>

namespace Weftkit {

class GWorld;

// Records of the older document format, read from a file by offset: every number is
// big-endian and nothing in a record is trusted.
namespace OldRecords {

// Up to length bytes at offset; fewer at the end of the file.
using ReadAt = std::function<QByteArray(qint64 offset, int32_t length)>;

inline constexpr int kMaxSide = 16384;
inline constexpr qint64 kMaxPixels = qint64(64) << 20;
inline constexpr qint64 kMaxTableBlock = qint64(1) << 20;
inline constexpr int kPrintRecordSize = 120;

// Bytes in one pixel row of an image element: rows of a world of that width and
// depth, padded to four bytes.
qint64 bytesPerRow(int width, int depth);

// The image element at *position as a 32-bit world; *position ends after what was
// read. Null for a depth other than 1, 2, 4, 8, 16 or 32, sides that are not positive
// or past the caps, an oversized table block, or a short read.
std::unique_ptr<GWorld> readImageElement(const ReadAt &read, qint64 *position);

// The print record at *position (its bytes, short when the file ended early);
// *position ends after what was read.
QByteArray readPrintRecord(const ReadAt &read, qint64 *position);

} // namespace OldRecords

} // namespace Weftkit
