// Image files from the input: measured, then imported; neither may go past the caps.
#include <cstddef>
#include <cstdint>

#include <QBuffer>
#include <QByteArray>

#include "imagefiles.h"
#include "world.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // fromRawData wraps the input without copying, and the buffer reads from it.
    QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char *>(data), qsizetype(size));
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    const auto info = Weftkit::ImageFiles::info(&buffer);
    // info may have moved the read position, so import has to start again from the first byte.
    buffer.seek(0);
    int resolution = 0;
    const auto world = Weftkit::ImageFiles::import(&buffer, &resolution);
    // An imported world must be at most 32767 pixels on each side, and a measured size must be
    // positive.
    if (world && (world->width() > 32767 || world->height() > 32767))
        __builtin_trap();
    if (info && (info->size.width() <= 0 || info->size.height() <= 0))
        __builtin_trap();
    return 0;
}
