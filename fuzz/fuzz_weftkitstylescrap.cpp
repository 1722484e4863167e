// Style scraps from the input: the count and every element it names stay inside the bytes.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include <QByteArray>

#include "textrecords.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    const int count = Weftkit::Text::scrapCount(bytes);
    if (count < 0 || (count > 0 && 2 + qint64(count) * Weftkit::Text::kScrapElementSize > bytes.size()))
        __builtin_trap();
    char element[Weftkit::Text::kScrapElementSize];
    for (int n = 0; n < count; ++n)
        std::memcpy(element, bytes.constData() + 2 + n * Weftkit::Text::kScrapElementSize, sizeof element);
    return 0;
}
