#pragma once

#include <cstdint>
#include <optional>

#include <QByteArray>

#include "ids.h"
#include "world.h"

namespace Weftkit {

// A colour table as a resource or a document stores it, every field big-endian:
// seed (4), flags (2), size = entries - 1 (2), then entries of value, red, green,
// blue (2 each), in a handle of plain bytes. The bytes are kept as stored; readers
// never swap them in place.
using ColorTableHandle = DataHandle;

namespace ColorTable {

inline constexpr int kHeaderSize = 8;
inline constexpr int kEntrySize = 8;
inline constexpr int kMaxEntries = 256;

// How many entries the bytes hold: the size field + 1, cut to what the bytes carry
// and to 256.
int entryCount(const QByteArray &bytes);
// Entry index, or nothing when the table does not hold it.
std::optional<ColorSpec> entry(const QByteArray &bytes, int index);

} // namespace ColorTable

// Copies the colours of the table's entries into an indexed world's table, as far as
// both hold (the world's value fields are kept); nothing for a 32-bit world.
void SetTable(GWorld &world, const QByteArray &table);

} // namespace Weftkit
