// Scanner frames from the input: parameters and bytes of up to three frames put together.
#include <cstddef>
#include <cstdint>
#include <algorithm>
#include <string_view>
#include <vector>

#include "scanframes.h"

namespace {

// take32 combines four bytes, most significant first; with fewer than four left it returns 0 and
// consumes nothing.
int32_t take32(const uint8_t *&data, size_t &size)
{
    if (size < 4)
        return 0;
    const int32_t v = int32_t((uint32_t(data[0]) << 24) | (data[1] << 16) | (data[2] << 8) | data[3]);
    data += 4;
    size -= 4;
    return v;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    Weftkit::ScanFrames frames;
    for (int i = 0; i < 3 && size > 0; ++i) {
        Weftkit::ScanFrames::Parameters p;
        const int32_t head = take32(data, size);
        // The low three bits give the format, bit 3 the last-frame flag, and bits 8 to 12 a depth
        // from 0 to 31.
        p.format = head & 7;
        p.lastFrame = (head >> 3) & 1;
        p.depth = (head >> 8) & 31;
        // % keeps the sign, so negative counts also reach add; for example, -5000 % 4096 is -904.
        p.pixelsPerLine = take32(data, size) % 4096;
        p.bytesPerLine = take32(data, size) % 16384;
        p.lines = take32(data, size) % 512;
        // The frame's byte count is at most 65535 and never more than what remains.
        const size_t n = std::min<size_t>(size, size_t(take32(data, size)) & 0xFFFF);
        // Once add refuses a frame, its bytes are not consumed and no later frame is tried.
        if (!frames.add(p, std::string_view(reinterpret_cast<const char *>(data), n)))
            break;
        data += n;
        size -= n;
    }
    int width = 0, height = 0;
    const std::vector<uint32_t> pixels = frames.take(&width, &height);
    // A non-empty result must hold exactly width times height pixels.
    if (!pixels.empty() && pixels.size() != size_t(width) * size_t(height))
        __builtin_trap();
    return 0;
}
