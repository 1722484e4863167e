// Pixel utilities over worlds: copies of host pictures, random picks, flips,
// rotations, the popular colour table, clean filters and 1-bit pixels.
#include "engines.h"

#include <algorithm>
#include <random>

#include <QPainter>

#include "hostpicture.h"
#include "quantizer.h"
#include "quickdraw.h"
#include "runtime.h"

namespace Weftkit::Engines {

namespace {

// One generator shared by RangedRdmMax and seedRandom, seeded from the system source on first use.
std::mt19937 &generator()
{
    static std::mt19937 g(std::random_device{}());
    return g;
}

// Pixels of a 32-bit world, counted as rows of bytes per row / 4 words.
struct Pixels32
{
    GWorld &world;
    qsizetype perRow;
    // Words per row, padding included; clean uses it only for the parity of a pixel's position.
    explicit Pixels32(GWorld &w) : world(w), perRow(w.bytesPerRow() / 4) {}
    uint32_t at(int x, int y) const { return loadPixel32(world.pixelAt(x, y)); }
    void set(int x, int y, uint32_t pixel) const { storePixel32(world.pixelAt(x, y), pixel); }
    void swap(int x1, int y1, int x2, int y2) const
    {
        const uint32_t first = at(x1, y1);
        set(x1, y1, at(x2, y2));
        set(x2, y2, first);
    }
};

bool is32(const GWorld &w)
{
    // Locks the pixels on success, so each caller that passes must call unlockPixels when done.
    return w.depth() == 32 && w.lockPixels();
}

// The eight neighbours' majority, or the pixel itself: see Clean32General.
uint32_t majority(const Pixels32 &p, int x, int y, int threshold)
{
    const uint32_t n[8] = {p.at(x - 1, y - 1), p.at(x, y - 1), p.at(x + 1, y - 1), p.at(x + 1, y),
                           p.at(x + 1, y + 1), p.at(x, y + 1), p.at(x - 1, y + 1), p.at(x - 1, y)};
    for (int i = 0; i < 8; ++i) {
        int count = 0;
        for (int j = 0; j < 8; ++j)
            count += n[j] == n[i];
        if (count > threshold)
            return n[i];
    }
    return p.at(x, y);
}

enum class CleanWhich { all, onlyListed, allButListed };

void clean(GWorld &world, int16_t level, CleanWhich which, const std::vector<uint32_t> &colors)
{
    if (!is32(world))
        return;
    const Pixels32 p(world);
    // Border pixels are skipped so that all eight neighbours exist.
    for (int y = 1; y < world.height() - 1; ++y)
        for (int x = 1; x < world.width() - 1; ++x) {
            const uint32_t pixel = p.at(x, y);
            // The alpha byte is ignored when comparing. onlyListed skips unlisted pixels and
            // allButListed skips listed ones.
            if (which != CleanWhich::all) {
                const uint32_t rgb = pixel & 0x00FFFFFFu;
                const bool listed = std::any_of(colors.begin(), colors.end(),
                                                [rgb](uint32_t c) { return (c & 0x00FFFFFFu) == rgb; });
                if (listed != (which == CleanWhich::onlyListed))
                    continue;
            }
            const qsizetype index = qsizetype(y) * p.perRow + x;
            // For levels up to 3, pixels at an even word index need one more match. At level 3, an
            // even pixel needs 5 of 8 and an odd one 4.
            const int threshold = level <= 3 && index % 2 == 0 ? level + 1 : level;
            // Written in place, so pixels further on see neighbours to the left and above already
            // cleaned.
            p.set(x, y, majority(p, x, y, threshold));
        }
    world.unlockPixels();
}

std::unique_ptr<GWorld> rotated(const GWorld &world, bool right)
{
    if (world.depth() != 32)
        return nullptr;
    const int w = world.width(), h = world.height();
    // Width and height swap.
    std::unique_ptr<GWorld> out = GWorld::create(h, w, 32);
    // If the lock fails, the new world is returned unfilled.
    if (!out || !world.lockPixels())
        return out;
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            // Right sends (x, y) to (h-1-y, x), so the top-left pixel ends up top-right. Left
            // sends it to (y, w-1-x), which is bottom-left.
            const int ty = right ? x : w - 1 - x;
            const int tx = right ? h - 1 - y : y;
            storePixel32(out->pixelAt(tx, ty), loadPixel32(world.pixelAt(x, y)));
        }
    }
    return out;
}

} // namespace

std::unique_ptr<GWorld> GetPictureGWorld(WfPicture picture)
{
    LockedPicture locked(picture);
    if (!locked.isLocked())
        return nullptr;
    // A depth of 0 is treated as 32.
    const int depth = locked.depth() == 0 ? 32 : locked.depth();
    std::unique_ptr<GWorld> world = GWorld::create(locked.width(), locked.height(), depth);
    if (!world)
        return nullptr;
    if (GWorld *source = locked.world()) {
        // An indexed copy at the source's own depth first takes the source's colour table, so
        // CopyBits works against the same palette.
        if (depth != 32 && source->depth() == depth) {
            world->colorTable() = source->colorTable();
            world->colorTableChanged();
        }
        QD::CopyBits(*source, QD::Port{world.get()}, source->bounds(), world->bounds(), QD::srcCopy);
        return world;
    }
    // The lock is released before the host is asked to draw the picture.
    locked.unlock();
    QImage drawn(world->width(), world->height(), QImage::Format_ARGB32);
    // If the image cannot be allocated, the world is returned undrawn.
    if (drawn.isNull())
        return world;
    drawn.fill(Qt::transparent);
    {
        QPainter painter(&drawn);
        Runtime::REALDrawPicturePrimitive(picture, world->bounds(), &painter);
    }
    QD::SavedPort saved;
    QD::SetGWorld(world.get());
    QD::DrawImage(drawn, world->bounds());
    return world;
}

// Inclusive range: Max 3 gives 0 to 3, and Max 0 or less gives 0.
int16_t RangedRdmMax(int16_t Max)
{
    if (Max <= 0)
        return 0;
    return int16_t(std::uniform_int_distribution<int>(0, Max)(generator()));
}

// Seeding makes later RangedRdmMax picks repeatable.
void seedRandom(uint32_t seed)
{
    generator().seed(seed);
}

void FlipV32(GWorld &world)
{
    if (!is32(world))
        return;
    const Pixels32 p(world);
    const int W = world.width() - 1, H = world.height() - 1;
    // Rows 0..H/2 swap with their mirror rows. With height 5, row 2 swaps with itself; with height
    // 4, rows 0↔3 and 1↔2.
    for (int i = 0; i <= H / 2; ++i)
        for (int x = 0; x <= W; ++x)
            p.swap(x, i, x, H - i);
    world.unlockPixels();
}

void FlipH32(GWorld &world)
{
    if (!is32(world))
        return;
    const Pixels32 p(world);
    const int W = world.width() - 1;
    for (int y = 0; y < world.height(); ++y)
        for (int i = 0; i <= W / 2; ++i)
            p.swap(i, y, W - i, y);
    world.unlockPixels();
}

std::unique_ptr<GWorld> GetRotatedRight(const GWorld &world)
{
    return rotated(world, true);
}

std::unique_ptr<GWorld> GetRotatedLeft(const GWorld &world)
{
    return rotated(world, false);
}

void SetTable(GWorld &world, const std::vector<RGBColor16> &table)
{
    std::vector<ColorSpec> &own = world.colorTable();
    if (own.empty())
        return;
    // Only the shorter of the two lengths is copied. A world without a colour table is left alone.
    const size_t count = std::min(own.size(), table.size());
    for (size_t i = 0; i < count; ++i)
        own[i].rgb = table[i];
    world.colorTableChanged();
}

std::optional<std::vector<RGBColor16>> Get32PopularCTable(const GWorld &world, int maxColors)
{
    // Accepts 2 to 256 colours from a lockable 32-bit world.
    if (maxColors < 2 || maxColors > 256 || world.depth() != 32 || !world.lockPixels())
        return std::nullopt;
    std::vector<pixel32> palette(256);
    ColorQuantizer quantizer;
    if (!quantizer.Init(reinterpret_cast<const uint32_t *>(world.bits()), palette.data(), uint32_t(world.width()),
                        uint32_t(world.height()), false, nullptr, 5, 5, 5, 5, size_t(world.bytesPerRow()))
        || !quantizer.MakePaletteWithMedianCut(uint16_t(maxColors)))
        return std::nullopt;
    std::vector<RGBColor16> table(static_cast<size_t>(maxColors));
    for (int i = 0; i < maxColors; ++i) {
        pixel32 c;
        if (quantizer.GetPalette(c, uint32_t(i)))
            table[size_t(i)] = {quint16(c.red * 257), quint16(c.green * 257), quint16(c.blue * 257)};
    }
    return table;
}

void Clean32General(GWorld &world, int16_t level)
{
    clean(world, level, CleanWhich::all, {});
}

void Clean32OnlyCols(GWorld &world, int16_t level, const std::vector<uint32_t> &colors)
{
    // An empty list does nothing here. For Clean32NoCols too, it does not mean cleaning every
    // pixel.
    if (!colors.empty())
        clean(world, level, CleanWhich::onlyListed, colors);
}

void Clean32NoCols(GWorld &world, int16_t level, const std::vector<uint32_t> &colors)
{
    if (!colors.empty())
        clean(world, level, CleanWhich::allButListed, colors);
}

bool Pixel1IsBlack(const GWorld &world, QPoint point)
{
    if (world.depth() != 1 || !world.bounds().contains(point))
        return false;
    // Index 1 counts as black. A non-1-bit world or a point outside its bounds reads as not black.
    return world.index(point.x(), point.y()) == 1;
}

void Pixel1Set(GWorld &world, QPoint point, bool setIt)
{
    if (world.depth() != 1 || !world.bounds().contains(point))
        return;
    world.setIndex(point.x(), point.y(), setIt ? 1 : 0);
}

void DisolvePixels(GWorld &world, int32_t flujo)
{
    if (world.depth() != 1 || !world.lockPixels())
        return;
    qint64 white = 0;
    for (int y = 0; y < world.height(); ++y)
        for (int x = 0; x < world.width(); ++x)
            white += world.index(x, y) == 0;
    int64_t count = 0;
    // Random picks that land on black are retried uncounted. The loop ends when no white is left
    // or after flujo + 1 pixels are set: flujo 0 sets one.
    while (white > 0) {
        const QPoint p(RangedRdmMax(int16_t(world.width() - 1)), RangedRdmMax(int16_t(world.height() - 1)));
        if (!Pixel1IsBlack(world, p)) {
            Pixel1Set(world, p, true);
            ++count;
            --white;
            if (count > flujo)
                break;
        }
    }
    world.unlockPixels();
}

} // namespace Weftkit::Engines
