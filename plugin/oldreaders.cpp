// Records of the older document format, read from a file the host opened.
#include <limits>

#include "methods.h"
#include "oldrecords.h"
#include "runtime.h"
#include "world.h"

namespace Weftkit::Methods {

namespace {

constexpr int16_t kEndOfFile = -39;

OldRecords::ReadAt fileReader(int16_t refNum)
{
    return [refNum](qint64 offset, int32_t length) { return Runtime::REALReadOpenFile(refNum, offset, length); };
}

// The position back to the caller's 32 bits; a record cannot end past them.
void storePosition(int32_t *position, qint64 pos)
{
    *position = int32_t(std::min<qint64>(pos, std::numeric_limits<int32_t>::max()));
}

} // namespace

WfPicture WfReadOldImageElement(int16_t refNum, int32_t *position)
{
    if (!position || *position < 0)
        return 0;
    qint64 pos = *position;
    auto world = OldRecords::readImageElement(fileReader(refNum), &pos);
    storePosition(position, pos);
    return world ? Runtime::pictureFromWorld(std::move(world)) : 0;
}

// The record is read and passed over: there is no print system here to take it.
WfString WfReadOldPrintSettings(int16_t refNum, int32_t *position, int16_t *lastError)
{
    if (!position || *position < 0) {
        if (lastError)
            *lastError = kEndOfFile;
        return Runtime::REALBuildString({});
    }
    qint64 pos = *position;
    const QByteArray record = OldRecords::readPrintRecord(fileReader(refNum), &pos);
    storePosition(position, pos);
    if (lastError && record.size() < OldRecords::kPrintRecordSize)
        *lastError = kEndOfFile;
    return Runtime::REALBuildString({});
}

} // namespace Weftkit::Methods
