// The per-pixel colour walk and the algorithms that run on it: adjustments, colour
// checks, replacement, counting, indexing and reduction.
#include "engines.h"

#include <vector>

namespace Weftkit::Engines {

namespace {

// Products as the 32-bit arithmetic of the adjustments gives them, wrapping included.
int32_t mul32(int32_t a, int32_t b)
{
    // Multiplying as unsigned makes the wrap well defined; the conversion back gives the
    // two's-complement product.
    return int32_t(uint32_t(a) * uint32_t(b));
}

uint64_t keyOf(const RGBColor16 &c)
{
    // Bits 48 to 63 stay zero, so no colour's key equals ~uint64_t(0), which callers use as "no
    // colour yet".
    return (uint64_t(c.red) << 32) | (uint64_t(c.green) << 16) | c.blue;
}

// Colours to small numbers: open addressing over a power-of-two table, for lookups
// once a pixel (std::unordered_map costs a node walk each time).
class ColorMap
{
public:
    // Doubling in grow keeps the size a power of two, which the index masks rely on.
    ColorMap() { m_slots.assign(256, Slot{}); }
    // The value of the key, or null.
    const int32_t *find(uint64_t key) const
    {
        // Probing ends because insert keeps at least half the slots unused.
        for (size_t i = slotOf(key);; i = (i + 1) & (m_slots.size() - 1)) {
            const Slot &s = m_slots[i];
            if (!s.used)
                return nullptr;
            if (s.key == key)
                return &s.value;
        }
    }
    // Adds the key with its value unless present; true when added.
    bool insert(uint64_t key, int32_t value)
    {
        // Grows before the table passes half full: with 128 keys in 256 slots, adding one gives
        // 129 * 2 = 258 > 256, so the table becomes 512 slots.
        if ((m_count + 1) * 2 > m_slots.size())
            grow();
        for (size_t i = slotOf(key);; i = (i + 1) & (m_slots.size() - 1)) {
            Slot &s = m_slots[i];
            if (!s.used) {
                s = Slot{key, value, true};
                ++m_count;
                return true;
            }
            // A duplicate keeps its first value; DoReplaceColors and collectColors depend on this
            // false answer.
            if (s.key == key)
                return false;
        }
    }

private:
    struct Slot
    {
        uint64_t key = 0;
        int32_t value = 0;
        bool used = false;
    };
    size_t slotOf(uint64_t key) const
    {
        // Multiplies by a fixed odd constant to spread nearby keys, keeps the bits from 40 up,
        // then masks to the table size.
        return size_t((key * 0x9E3779B97F4A7C15ull) >> 40) & (m_slots.size() - 1);
    }
    void grow()
    {
        // Slot positions depend on the table size, so every used slot is inserted again; the
        // doubled size means none of these inserts grows again.
        std::vector<Slot> old;
        old.swap(m_slots);
        m_slots.assign(old.size() * 2, Slot{});
        m_count = 0;
        for (const Slot &s : old)
            if (s.used)
                insert(s.key, s.value);
    }
    std::vector<Slot> m_slots;
    size_t m_count = 0;
};

int32_t absDiff(quint16 a, quint16 b)
{
    // Subtracting the smaller from the larger keeps the result in 0 to 65535.
    return a > b ? int32_t(a - b) : int32_t(b - a);
}

// Which pixels of the area a mask region lets through, row by row.
std::vector<uint8_t> rasterize(const QRegion &region, const QRect &area)
{
    // One byte per pixel of area, at (y - top) * width + (x - left); parts of the region outside
    // area are clipped away and overlaps just set 1 again.
    std::vector<uint8_t> allowed(size_t(area.width()) * size_t(area.height()), 0);
    for (const QRect &r : region) {
        const QRect part = r & area;
        for (int y = part.top(); y <= part.bottom(); ++y)
            for (int x = part.left(); x <= part.right(); ++x)
                allowed[size_t(y - area.top()) * area.width() + (x - area.left())] = 1;
    }
    return allowed;
}

// The nearest of a list of colours by the largest channel difference, ties to the
// lowest index; remembered per distinct colour, which cannot change an answer.
struct Reduction
{
    // Held by reference, so the list must outlive the walk.
    const std::vector<RGBColor16> &targets;
    ColorMap known;

    uint64_t lastKey = ~uint64_t(0);
    RGBColor16 lastColor;

    bool operator()(RGBColor16 *c, int32_t *)
    {
        const uint64_t key = keyOf(*c);
        // A repeat of the previous pixel's colour skips the map lookup.
        if (key == lastKey) {
            *c = lastColor;
            return false;
        }
        lastKey = key;
        if (const int32_t *chosen = known.find(key)) {
            *c = lastColor = targets[size_t(*chosen)];
            return false;
        }
        // The nearest target is computed once per distinct colour and remembered by its index.
        const size_t chosen = ProcesRedColors(*c, targets);
        known.insert(key, int32_t(chosen));
        *c = lastColor = targets[chosen];
        return false;
    }
};

std::vector<RGBColor16> widened(const std::vector<uint32_t> &colors)
{
    std::vector<RGBColor16> out;
    out.reserve(colors.size());
    for (uint32_t c : colors)
        out.push_back(widen(c));
    return out;
}

} // namespace

size_t ProcesRedColors(const RGBColor16 &c, const std::vector<RGBColor16> &targets)
{
    // 100000 is above the largest possible difference 65535, so a non-empty list always picks one;
    // the strict < keeps the lowest index on ties. Example: colour (1000, 2000, 3000) against
    // (1000, 2000, 4000) gives 1000 and against (1500, 2500, 3500) gives 500, so index 1 wins.
    int32_t maxDiff = 100000;
    size_t chosen = 0;
    for (size_t i = 0; i < targets.size(); ++i) {
        const RGBColor16 &t = targets[i];
        const int32_t d = iMaxim(absDiff(c.red, t.red), absDiff(c.green, t.green), absDiff(c.blue, t.blue));
        if (d < maxDiff) {
            maxDiff = d;
            chosen = i;
        }
    }
    return chosen;
}

void walk(GWorld &src, GWorld &dst, const QRect &area, ColorProc proc, void *state, const QRegion *maskRgn)
{
    // A world that cannot be locked ends the walk with nothing written.
    if (!proc || !src.lockPixels() || !dst.lockPixels())
        return;
    // Only pixels inside area and both worlds are visited; with a dst of another size the rest are
    // skipped.
    const QRect r = area & src.bounds() & dst.bounds();
    if (r.isEmpty())
        return;
    std::vector<uint8_t> allowed;
    // The mask is rasterized over the clipped rectangle only, matching the indexing in through.
    if (maskRgn)
        allowed = rasterize(*maskRgn, r);
    const auto through = [&](int x, int y) {
        return !maskRgn || allowed[size_t(y - r.top()) * r.width() + (x - r.left())];
    };
    const bool same = &src == &dst;
    // Between 32-bit worlds the procedure's answer and index are ignored; only the colour it
    // leaves is written.
    if (src.depth() == 32 && dst.depth() == 32) {
        for (int y = r.top(); y <= r.bottom(); ++y) {
            for (int x = r.left(); x <= r.right(); ++x) {
                if (!through(x, y))
                    continue;
                RGBColor16 c = fromRgb(loadPixel32(src.pixelAt(x, y)));
                int32_t result = 0;
                proc(state, &c, &result);
                // A world copied onto itself keeps its alpha; another world gets opaque pixels.
                uchar *to = dst.pixelAt(x, y);
                storePixel32(to, (same ? (loadPixel32(to) & 0xFF000000u) : 0xFF000000u) | (toRgb(c) & 0x00FFFFFFu));
            }
        }
        return;
    }
    // A true answer into a 32-bit destination falls through and still writes the colour.
    const bool indexedDst = dst.depth() != 32;
    const bool from32 = src.depth() == 32;
    for (int y = r.top(); y <= r.bottom(); ++y) {
        // A 32-bit source is read and an 8-bit destination written directly.
        uchar *to8 = dst.depth() == 8 ? dst.image().scanLine(y) : nullptr;
        for (int x = r.left(); x <= r.right(); ++x) {
            if (!through(x, y))
                continue;
            const RGBColor16 original = from32 ? fromRgb(loadPixel32(src.pixelAt(x, y))) : src.color(x, y);
            RGBColor16 c = original;
            int32_t result = 0;
            const bool answered = proc(state, &c, &result);
            if (answered && indexedDst) {
                if (to8)
                    to8[x] = uchar(result);
                else
                    dst.setIndex(x, y, int(result));
            } else if (!(same && indexedDst && c == original)) { // an unchanged index stays as it is
                // Reached also when the procedure answered false, or answered true for a 32-bit
                // destination.
                dst.setColor(x, y, c, !same);
            }
        }
    }
}

int32_t max3(int32_t val1, int32_t val2, int32_t val3)
{
    const int32_t first = val1 > val2 ? val1 : val2;
    return first > val3 ? first : val3;
}

int32_t iMaxim(int32_t x, int32_t y, int32_t z)
{
    return max3(x, y, z);
}

void DoColorSearchProc(GWorld &world, WfPixelFunction pixFunct, GWorld *dest, const QRegion *maskRgn)
{
    if (!pixFunct)
        return;
    auto ProcesColorSearchProc = [pixFunct](RGBColor16 *c, int32_t *position) {
        // Keeps the top 8 bits of each channel, packed as 0x00RRGGBB for the caller's function.
        uint32_t gRBColor = (uint32_t(c->red >> 8) << 16) | (uint32_t(c->green >> 8) << 8) | uint32_t(c->blue >> 8);
        const bool result = pixFunct(&gRBColor, position);
        // Multiplying by 257 widens a byte to the full 16-bit range: 0xFF becomes 65535 and 0x80
        // becomes 0x8080.
        c->blue = quint16((gRBColor & 0xFF) * 257);
        c->green = quint16(((gRBColor >> 8) & 0xFF) * 257);
        c->red = quint16((gRBColor >> 16) * 257);
        return result;
    };
    // With a destination, its bounds set the area; walk cuts them to the source's as well.
    if (dest)
        walk(world, *dest, dest->bounds(), ProcesColorSearchProc, maskRgn);
    else
        walk(world, world, world.bounds(), ProcesColorSearchProc, maskRgn);
}

// ---- adjustments ----

void HueSat::ProcesHueSat(RGBColor16 &color)
{
    int32_t channel[3] = {color.red, color.green, color.blue};
    // maxVal and minVal are taken before the hue step and stay fixed for the saturation step too.
    maxVal = max3(channel[0], channel[1], channel[2]);
    minVal = std::min({channel[0], channel[1], channel[2]});
    doComp = 0;
    // Example: channels (60000, 30000, 10000) with percHue 6 give 50000 * 6 / 60 = 5000, so red,
    // the largest, drops to 55000.
    perc1 = mul32(maxVal - minVal, percHue) / 60;
    if (perc1 > 0 && maxVal != minVal) {
        // Later tests override earlier ones, so on equal maxima blue wins over green over red; the
        // codes 1, 3, 2 name red, green, blue in ProcessRGBMore's order.
        if (color.red == maxVal)
            doComp = 1;
        if (color.green == maxVal)
            doComp = 3;
        if (color.blue == maxVal)
            doComp = 2;
        if (doComp != 0)
            ProcessRGBMore(color, perc1);
    }
    // Only a channel strictly between minVal and maxVal starts the move; when none is, doComp
    // stays 0 and the colour is left.
    if (perc1 < 0) {
        const auto between = [this](int32_t c) { return c != minVal && c != maxVal; };
        if (between(color.red))
            doComp = 1;
        if (between(color.green))
            doComp = 2;
        if (between(color.blue))
            doComp = 3;
        if (doComp != 0)
            ProcessRGBLess(color, -perc1);
    }
    quint16 *channels[3] = {&color.red, &color.green, &color.blue};
    // Negative saturation moves each channel toward maxVal by that percent of its distance: -50
    // takes 10000 with maxVal 60000 to 35000.
    if (percSat < 0) {
        for (quint16 *c : channels) {
            const int32_t v = *c + mul32(-percSat, maxVal - *c) / 100;
            *c = quint16(std::min(maxVal, v));
        }
    }
    // Positive saturation pushes every channel below maxVal further down, floored at 0: 50 takes
    // 30000 to 15000.
    if (percSat > 0) {
        for (quint16 *c : channels) {
            if (*c == maxVal)
                continue;
            const int32_t v = *c - mul32(maxVal - *c, percSat) / 100;
            *c = quint16(std::max(0, v));
        }
    }
}

void HueSat::ProcessRGBMore(RGBColor16 &color, int32_t resto)
{
    // Each pass spends at least one unit of resto because maxVal exceeds minVal here, so the loop
    // ends.
    while (resto > 0) {
        // The order cycles red, blue, green, starting from the largest channel.
        quint16 *channel = doComp == 1 ? &color.red : doComp == 2 ? &color.blue : doComp == 3 ? &color.green : nullptr;
        if (!channel)
            return; // no channel to move: the amount cannot be spent
        // The largest channel is lowered toward minVal; any other is raised toward maxVal, and
        // what does not fit passes to the next channel.
        if (*channel == maxVal) {
            tempVal = maxVal - resto;
            if (tempVal < minVal) {
                resto = minVal - tempVal;
                tempVal = minVal;
            } else {
                resto = 0;
            }
        } else {
            tempVal = *channel + resto;
            if (tempVal > maxVal) {
                resto = tempVal - maxVal;
                tempVal = maxVal;
            } else {
                resto = 0;
            }
        }
        *channel = quint16(tempVal);
        doComp = doComp == 3 ? 1 : int16_t(doComp + 1);
    }
}

void HueSat::ProcessRGBLess(RGBColor16 &color, int32_t resto)
{
    while (resto > 0) {
        quint16 *channel = doComp == 1 ? &color.red : doComp == 2 ? &color.green : doComp == 3 ? &color.blue : nullptr;
        if (!channel)
            return;
        // A channel at minVal is raised toward maxVal and any other lowered toward minVal; the
        // order here cycles red, green, blue.
        if (*channel == minVal && *channel != maxVal) {
            tempVal = minVal + resto;
            if (tempVal > maxVal) {
                resto = tempVal - maxVal;
                tempVal = maxVal;
            } else {
                resto = 0;
            }
        } else {
            tempVal = *channel - resto;
            if (tempVal < minVal) {
                resto = minVal - tempVal;
                tempVal = minVal;
            } else {
                resto = 0;
            }
        }
        *channel = quint16(tempVal);
        doComp = doComp == 3 ? 1 : int16_t(doComp + 1);
    }
}

void DoHueSat(GWorld &world, int16_t aHuePerc, int16_t aSatPrec)
{
    HueSat state;
    state.percHue = aHuePerc;
    state.percSat = aSatPrec;
    auto ProcesHueSat = [&state](RGBColor16 *c, int32_t *) {
        state.ProcesHueSat(*c);
        return false;
    };
    walk(world, ProcesHueSat);
}

RGBColor16 ProcesColBal(const RGBColor16 &color, int32_t percRed, int32_t percGreen, int32_t percBlue)
{
    const auto scale = [](quint16 c, int32_t perc) {
        // Example: percent 50 takes 40000 to 60000 and 50000 to 75000, clamped to 65535; -100
        // gives 0.
        const int32_t v = c + int32_t(c) * perc / 100;
        return quint16(v > 65535 ? 65535 : v < 0 ? 0 : v);
    };
    return {scale(color.red, percRed), scale(color.green, percGreen), scale(color.blue, percBlue)};
}

void DoColBal(GWorld &world, int16_t redPerc, int16_t greenPerc, int16_t bluePerc)
{
    auto proc = [=](RGBColor16 *c, int32_t *) {
        *c = ProcesColBal(*c, redPerc, greenPerc, bluePerc);
        return false;
    };
    walk(world, proc);
}

// ---- colour checks ----

bool DoCheckColor(GWorld &world, const RGBColor16 &checkColor)
{
    bool found = false;
    // The walk cannot stop early, so every pixel is still visited after a match.
    auto ProcesCheckColor = [&](RGBColor16 *c, int32_t *) {
        if (!found && *c == checkColor)
            found = true;
        return false;
    };
    walk(world, ProcesCheckColor);
    return found;
}

// ---- replacement, counting and reduction ----

void DoReplaceColor(GWorld &world, const RGBColor16 &oldC, const RGBColor16 &newC)
{
    auto ProcesReplaceColor = [&](RGBColor16 *c, int32_t *) {
        if (*c == oldC)
            *c = newC;
        return false;
    };
    walk(world, ProcesReplaceColor);
}

void DoReplaceColors(GWorld &world, const std::vector<uint32_t> &oldColors, const std::vector<uint32_t> &newColors)
{
    // Entries past the shorter list's length are ignored.
    const size_t count = std::min(oldColors.size(), newColors.size());
    if (count == 0)
        return;
    // The first pair naming a colour wins.
    ColorMap pairs;
    for (size_t i = 0; i < count; ++i)
        pairs.insert(keyOf(widen(oldColors[i])), int32_t(i));
    auto ProcesReplaceColors = [&](RGBColor16 *c, int32_t *) {
        if (const int32_t *i = pairs.find(keyOf(*c)))
            *c = widen(newColors[size_t(*i)]);
        return false;
    };
    walk(world, ProcesReplaceColors);
}

void DoInterchangeColors(GWorld &world, const RGBColor16 &colA, const RGBColor16 &colB)
{
    auto ProcesInterchangeColors = [&](RGBColor16 *c, int32_t *) {
        // else if keeps a pixel just changed to colB from being changed back; equal colours leave
        // the world as it was.
        if (*c == colA)
            *c = colB;
        else if (*c == colB)
            *c = colA;
        return false;
    };
    walk(world, ProcesInterchangeColors);
}

std::vector<RGBColor16> collectColors(GWorld &world, int limit)
{
    std::vector<RGBColor16> gColsList;
    ColorMap seen;
    // A limit of 0 or less collects nothing.
    uint64_t last = ~uint64_t(0); // runs of one colour are looked up once
    auto ProcesCount = [&](RGBColor16 *c, int32_t *) {
        const uint64_t key = keyOf(*c);
        // Once limit colours are found further pixels are ignored, so 257 tells "more than 256"
        // without a full count.
        if (key == last || int(gColsList.size()) >= limit)
            return false;
        last = key;
        // The stored value is the colour's position, and only a new colour is appended.
        if (seen.insert(key, int32_t(gColsList.size())))
            gColsList.push_back(*c);
        return false;
    };
    walk(world, ProcesCount);
    return gColsList;
}

int32_t DoCountCols(GWorld &world)
{
    return int32_t(collectColors(world, 257).size());
}

std::unique_ptr<GWorld> DoGetIndexPicture(GWorld &world)
{
    const std::vector<RGBColor16> colors = collectColors(world, 257);
    // Empty also when the world cannot be locked or has no pixels.
    if (colors.empty() || colors.size() > 256)
        return nullptr;
    std::unique_ptr<GWorld> indexed = GWorld::create(world.width(), world.height(), 8);
    if (!indexed)
        return nullptr;
    std::vector<ColorSpec> &table = indexed->colorTable();
    // The new world's default table is replaced by the colours in first-met order, with value 0.
    table.clear();
    ColorMap indexOf;
    for (size_t i = 0; i < colors.size(); ++i) {
        table.push_back({0, colors[i]});
        indexOf.insert(keyOf(colors[i]), int32_t(i));
    }
    indexed->colorTableChanged();
    uint64_t lastKey = ~uint64_t(0);
    int32_t lastIndex = 0;
    auto TableMachProc = [&](RGBColor16 *c, int32_t *result) {
        const uint64_t key = keyOf(*c);
        if (key != lastKey) {
            const int32_t *found = indexOf.find(key);
            // A colour missing from the map answers false, so the walk writes it as a colour;
            // lastKey changes only on a hit.
            if (!found)
                return false;
            lastKey = key;
            lastIndex = *found;
        }
        *result = lastIndex;
        return true;
    };
    walk(world, *indexed, world.bounds(), TableMachProc);
    return indexed;
}

void reduceInto(GWorld &src, GWorld &dst, const std::vector<RGBColor16> &targets)
{
    // An empty list leaves both worlds; otherwise ProcesRedColors' answer 0 would index an empty
    // list.
    if (targets.empty())
        return;
    // Fields in declaration order: targets, an empty map, the no-colour key and a blank last
    // colour.
    Reduction reduction{targets, {}, ~uint64_t(0), {}};
    walk(src, dst, src.bounds(), reduction);
}

void DoReduceColors(GWorld &world, const std::vector<uint32_t> &redColors)
{
    reduceInto(world, world, widened(redColors));
}

void DoAutoReduced(GWorld &src, GWorld &dst, int32_t numCols, const std::vector<uint32_t> &keepColors)
{
    std::vector<RGBColor16> targets;
    // A count of 0 or less uses the kept colours alone; a table that cannot be built returns
    // before either world is touched.
    if (numCols > 0) {
        std::optional<std::vector<RGBColor16>> table = Get32PopularCTable(src, numCols);
        if (!table)
            return;
        targets = std::move(*table);
    }
    // Kept colours follow the palette, so on equal difference a palette colour wins the tie.
    for (const RGBColor16 &c : widened(keepColors))
        targets.push_back(c);
    reduceInto(src, dst, targets);
}

} // namespace Weftkit::Engines
