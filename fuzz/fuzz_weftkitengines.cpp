// The picture engines on worlds of any size, depth and row stride with arguments
// from the input: none may write outside the world (the row padding is checked) or
// fail in any other way.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "engines.h"
#include "world.h"

namespace {

// Input hands out bytes from the front and returns 0 once they run out, so any input length yields
// a full set of arguments.
struct Input
{
    const uint8_t *data;
    size_t size;
    uint8_t byte() { return size ? (--size, *data++) : 0; }
    int16_t take16() { return int16_t((byte() << 8) | byte()); }
    int32_t take32() { return int32_t((uint32_t(uint16_t(take16())) << 16) | uint16_t(take16())); }
    std::vector<uint32_t> colors()
    {
        // A list of zero to five colours, each taking four bytes.
        std::vector<uint32_t> list(byte() % 6);
        for (uint32_t &c : list)
            c = uint32_t(take32());
        return list;
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    using namespace Weftkit;
    using namespace Weftkit::Engines;
    Input in{data, size};
    // Depth 32 appears twice, so it is picked twice as often as depth 1.
    const int depths[3] = {32, 32, 1};
    const int width = 1 + in.byte() % 24, height = 1 + in.byte() % 24;
    const int depth = depths[in.byte() % 3];
    const int minimumRow = depth == 32 ? width * 4 : (width + 7) / 8;
    // Padding is 0, 4 or 8 bytes per row; with stride it lets engines that ignore bytesPerRow be
    // caught.
    const int pad = (in.byte() % 3) * 4;
    const int stride = minimumRow + pad;
    const uint8_t engine = in.byte();
    std::vector<uint8_t> pixels(size_t(stride) * size_t(height));
    for (uint8_t &b : pixels)
        b = in.byte() & 0x3F; // few distinct values, so selections and counts stay interesting
    // Padding is overwritten with 0xA5 after the fill, which only produces values up to 0x3F, and
    // the loop at the end checks that every padding byte still holds it.
    for (int y = 0; y < height; ++y)
        std::memset(pixels.data() + size_t(y) * stride + minimumRow, 0xA5, size_t(pad));
    uint32_t table[2] = {0xFFFFFFFFu, 0xFF000000u};
    REALpictureDescription d{};
    d.pictureType = WF_PICTURE_WORLD;
    d.pixels = pixels.data();
    d.width = width;
    d.height = height;
    d.depth = depth;
    d.bytesPerRow = stride;
    // Only depth 1 gets a two-entry table, white and black.
    d.colorTable = depth == 1 ? table : nullptr;
    d.colorCount = depth == 1 ? 2 : 0;
    auto world = GWorld::view(d);
    if (!world)
        return 0;
    // The point ranges from -29 to 29 on each axis, so it can fall outside the world.
    const QPoint point(in.take16() % 30, in.take16() % 30);
    const int32_t arg = in.take32();
    // The low four bits of the engine byte pick one of 16 cases, and case 15 goes to default.
    switch (engine % 16) {
    case 0: DoHueSat(*world, in.take16(), in.take16()); break;
    case 1: DoColBal(*world, in.take16(), in.take16(), in.take16()); break;
    case 2: DoCountCols(*world); break;
    case 3: DoGetIndexPicture(*world); break;
    case 4: DoReplaceColors(*world, in.colors(), in.colors()); break;
    case 5: DoReduceColors(*world, in.colors()); break;
    case 6: {
        auto dest = GWorld::create(1 + in.byte() % 30, 1 + in.byte() % 30, 32);
        if (dest)
            DoAutoReduced(*world, *dest, in.byte() % 2 ? arg % 300 : arg, in.colors());
        break;
    }
    case 7: DoAutoSelection(*world, point, arg % 120, in.byte() & 1); break;
    case 8: DoGetSeedCFillMask(*world, point, arg % 120, in.byte() & 1); break;
    case 9: FlipH32(*world); FlipV32(*world); break;
    case 10: GetRotatedRight(*world); GetRotatedLeft(*world); break;
    case 11: Clean32General(*world, in.take16()); break;
    case 12: Clean32OnlyCols(*world, in.take16(), in.colors()); Clean32NoCols(*world, in.take16(), in.colors()); break;
    case 13: DisolvePixels(*world, arg % 2000); break;
    case 14: {
        const QDPoint p[4] = {{int16_t(in.take16() % 200), int16_t(in.take16() % 200)},
                              {int16_t(in.take16() % 200), int16_t(in.take16() % 200)},
                              {int16_t(in.take16() % 200), int16_t(in.take16() % 200)},
                              {int16_t(in.take16() % 200), int16_t(in.take16() % 200)}};
        GetDistorted(*world, p[0], p[1], p[2], p[3]);
        break;
    }
    default: {
        // The callback inverts the colour, stores the result in the second argument and returns
        // true for odd results; one byte each decides whether the destination and the mask are
        // passed or null.
        const QRegion mask(QRect(point, QSize(in.byte() % 30, in.byte() % 30)));
        auto dest = GWorld::create(1 + in.byte() % 30, 1 + in.byte() % 30, in.byte() % 2 ? 32 : 8);
        DoColorSearchProc(*world, [](uint32_t *c, int32_t *p) { *c = ~*c; *p = int32_t(*c); return (*c & 1) != 0; },
                          in.byte() % 2 ? dest.get() : nullptr, in.byte() % 2 ? &mask : nullptr);
        break;
    }
    }
    // Any padding byte that is no longer 0xA5 means an engine wrote past a row's width.
    for (int y = 0; y < height; ++y)
        for (int i = 0; i < pad; ++i)
            if (pixels[size_t(y) * stride + minimumRow + i] != 0xA5)
                std::abort();
    return 0;
}
