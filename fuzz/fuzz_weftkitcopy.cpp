// Pixels and rectangles from the input through the plug-in's copies: any size, depth,
// row stride, rectangle and transfer mode must stay inside the worlds.
#include <cstddef>
#include <cstdint>
#include <algorithm>
#include <cstring>
#include <vector>

#include "quickdraw.h"
#include "world.h"

namespace {

// take16 combines two bytes and advances past them; with fewer than two left it returns 0 and
// consumes nothing.
int16_t take16(const uint8_t *&data, size_t &size)
{
    if (size < 2)
        return 0;
    const int16_t v = int16_t((data[0] << 8) | data[1]);
    data += 2;
    size -= 2;
    return v;
}

// The sign-keeping % gives coordinates from -79 to 79, so sizes can be zero or negative; for
// example, top 10 and bottom 5 give height -5.
QRect takeRect(const uint8_t *&data, size_t &size)
{
    const int top = take16(data, size) % 80, left = take16(data, size) % 80;
    const int bottom = take16(data, size) % 80, right = take16(data, size) % 80;
    return QRect(QPoint(left, top), QSize(right - left, bottom - top));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 8)
        return 0;
    const int depths[3] = {1, 8, 32};
    const int width = 1 + data[0] % 40, height = 1 + data[1] % 40;
    const int depth = depths[data[2] % 3];
    // Row bytes for the depth: width 10 at depth 1 needs (10+7)/8 = 2, and the stride adds 0 to 8
    // bytes of padding.
    const int minimumRow = depth == 32 ? width * 4 : depth == 8 ? width : (width + 7) / 8;
    const int stride = minimumRow + data[3] % 9;
    const int mode = data[4] % 70;
    data += 5;
    size -= 5;
    std::vector<uint8_t> pixels(size_t(stride) * size_t(height));
    // Rows take the remaining input; anything not covered stays zero.
    std::memcpy(pixels.data(), data, std::min(pixels.size(), size));
    // data now points past the five header bytes. Depth 8 gets 1 to 256 entries, depth 1 gets two,
    // and depth 32 gets none, all the same grey.
    std::vector<uint32_t> table(size_t(depth == 32 ? 0 : depth == 8 ? 1 + data[0] % 256 : 2), 0xFF808080u);
    REALpictureDescription d{};
    d.pictureType = WF_PICTURE_WORLD;
    d.pixels = pixels.data();
    d.width = width;
    d.height = height;
    d.depth = depth;
    d.bytesPerRow = stride;
    d.colorTable = table.data();
    d.colorCount = int(table.size());
    auto source = Weftkit::GWorld::view(d);
    auto target = Weftkit::GWorld::create(1 + data[0] % 30, 1 + (size > 1 ? data[1] : 0) % 30, depths[(size > 2 ? data[2] : 0) % 3]);
    // Either world may be refused, and then nothing is copied.
    if (!source || !target)
        return 0;
    const QRect srcRect = takeRect(data, size);
    const QRect dstRect = takeRect(data, size);
    Weftkit::QD::CopyBits(*source, Weftkit::QD::Port{target.get()}, srcRect, dstRect, mode);
    // The source serves as its own mask.
    Weftkit::QD::CopyDeepMask(*source, *source, Weftkit::QD::Port{target.get()}, srcRect, srcRect, dstRect, mode);
    Weftkit::QD::CopyToItSelf(*source);
    return 0;
}
