// Colour tables from the input: every index read, and copied into an indexed world.
#include <cstddef>
#include <cstdint>

#include <QByteArray>

#include "colortable.h"
#include "world.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    const int n = Weftkit::ColorTable::entryCount(bytes);
    if (n < 0 || n > Weftkit::ColorTable::kMaxEntries)
        __builtin_trap();
    for (int i = -1; i <= n; ++i)
        if (Weftkit::ColorTable::entry(bytes, i).has_value() != (i >= 0 && i < n))
            __builtin_trap();
    static auto world = Weftkit::GWorld::create(4, 4, 8);
    Weftkit::SetTable(*world, bytes);
    return 0;
}
