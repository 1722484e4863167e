// An old document from the input: image elements and print records read one after
// another by position, as runtime code chains them.
#include <cstddef>
#include <cstdint>

#include <QByteArray>

#include "oldrecords.h"
#include "world.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray file = QByteArray::fromRawData(reinterpret_cast<const char *>(data), qsizetype(size));
    const Weftkit::OldRecords::ReadAt read = [&](qint64 offset, int32_t length) {
        if (offset < 0 || length < 0 || offset >= file.size())
            return QByteArray();
        return file.mid(offset, length);
    };
    qint64 position = 0;
    for (int i = 0; i < 4 && position < file.size(); ++i) {
        const qint64 before = position;
        if (data[0] & (1 << i))
            Weftkit::OldRecords::readPrintRecord(read, &position);
        else if (auto world = Weftkit::OldRecords::readImageElement(read, &position))
            world->color(world->width() - 1, world->height() - 1);
        if (position < before || position > file.size())
            __builtin_trap();
        if (position == before)
            break;
    }
    return 0;
}
