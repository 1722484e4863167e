/*
 * Reads big-endian colour tables straight from their stored bytes and copies their colours into a
 * world's table; every read is bounded by entryCount, so it stays within the declared size, the
 * bytes present and 256 entries.
 */
#include "colortable.h"

#include <algorithm>

#include <QtEndian>

namespace Weftkit {

namespace ColorTable {

int entryCount(const QByteArray &bytes)
{
    if (bytes.size() < kHeaderSize)
        return 0;
    const auto *p = reinterpret_cast<const uchar *>(bytes.constData());
    // Example: a size field of 3 declares 4 entries, but 24 bytes hold only (24 - 8) / 8 = 2, so 2
    // is returned.
    const int declared = int(qFromBigEndian<quint16>(p + 6)) + 1;
    const int held = int((bytes.size() - kHeaderSize) / kEntrySize);
    return std::min({declared, held, kMaxEntries});
}

std::optional<ColorSpec> entry(const QByteArray &bytes, int index)
{
    if (index < 0 || index >= entryCount(bytes))
        return std::nullopt;
    const auto *p = reinterpret_cast<const uchar *>(bytes.constData()) + kHeaderSize + index * kEntrySize;
    ColorSpec spec;
    spec.value = qFromBigEndian<quint16>(p);
    spec.rgb = {qFromBigEndian<quint16>(p + 2), qFromBigEndian<quint16>(p + 4), qFromBigEndian<quint16>(p + 6)};
    return spec;
}

} // namespace ColorTable

void SetTable(GWorld &world, const QByteArray &table)
{
    auto &own = world.colorTable();
    // A world with an empty table is left alone and not signalled.
    if (own.empty())
        return;
    // n never exceeds entryCount, so each entry call below has a value.
    const int n = std::min(int(own.size()), ColorTable::entryCount(table));
    for (int i = 0; i < n; ++i)
        own[size_t(i)].rgb = ColorTable::entry(table, i)->rgb;
    world.colorTableChanged();
}

} // namespace Weftkit
