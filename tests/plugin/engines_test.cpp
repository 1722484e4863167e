/*
 * Checks the Weftkit pixel engines against small hand-built pictures: colour adjustments, the
 * per-pixel walk with a caller's callback, flips and rotations, cleaning, seed-fill selection,
 * replacement, counting, indexing and reduction, the ordered colour set MySet, the median-cut
 * ColorQuantizer and grid distortion. Most tests lend a test-owned buffer to the engines through
 * Lent32, run one or more engines on that world, then read the buffer back directly. They also
 * require that the guard words filling each row's padding were never written. Case tables pin
 * exact outputs, and tests that draw random numbers call seedRandom before the random-driven
 * calls.
 */
#include <functional>

#include <gtest/gtest.h>

#include <vector>

#include "engines.h"
#include "myset.h"
#include "quantizer.h"
#include "quickdraw_fill.h"

namespace {

using namespace Weftkit;
using namespace Weftkit::Engines;

// A 32-bit world lent over our own buffer, rows padded by `pad` spare pixels whose
// contents must never change.
struct Lent32
{
    // Every buffer word starts as this value. The constructor overwrites only the visible pixel
    // slots, so afterwards only padding words hold it, and paddingIntact compares against it.
    static constexpr uint32_t kGuard = 0x5A5A5A5Au;
    // width and height are in pixels; pad is the number of spare 32-bit words after each row, so a
    // row spans width + pad words.
    int width, height, pad;
    // Declared before world, so it is destroyed after world and outlives the view made over
    // buffer.data().
    std::vector<uint32_t> buffer;
    // The engines work on this world while the checks read buffer itself, so a test sees exactly
    // what was written into the lent memory.
    std::unique_ptr<GWorld> world;

    // rgb holds w * h packed 0xRRGGBB values row by row, and each gets alpha 0xFF. For example, w
    // = 3 and padding = 2 give a 5-word row, so pixel (1, 1) lands at buffer index 6 and indices
    // 3, 4, 8 and 9 stay guard words.
    Lent32(int w, int h, const std::vector<uint32_t> &rgb, int padding = 0)
        : width(w), height(h), pad(padding), buffer(size_t((w + padding) * h), kGuard)
    {
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                buffer[size_t(y * (w + pad) + x)] = 0xFF000000u | rgb[size_t(y * w + x)];
        // The description tells the world where the pixels are and how long a row is in bytes: (3
        // + 2) * 4 = 20 bytes for the example above.
        REALpictureDescription d{};
        d.pictureType = WF_PICTURE_WORLD;
        d.pixels = buffer.data();
        d.width = w;
        d.height = h;
        d.depth = 32;
        d.bytesPerRow = (w + pad) * 4;
        world = GWorld::view(d);
    }
    // Drops the alpha byte, so comparisons use plain 0xRRGGBB values.
    uint32_t at(int x, int y) const { return buffer[size_t(y * (width + pad) + x)] & 0x00FFFFFFu; }
    // Only visible pixels, row-major with padding skipped, so the result compares directly with
    // the vector the constructor was given.
    std::vector<uint32_t> rgb() const
    {
        std::vector<uint32_t> out;
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                out.push_back(at(x, y));
        return out;
    }
    // Scans columns width .. width + pad - 1 of each row; with pad 0 there is nothing to scan and
    // the answer is true.
    bool paddingIntact() const
    {
        for (int y = 0; y < height; ++y)
            for (int x = width; x < width + pad; ++x)
                if (buffer[size_t(y * (width + pad) + x)] != kGuard)
                    return false;
        return true;
    }
};

// Each argument is cut to 16 bits, so callers pass channel values from 0 to 65535.
RGBColor16 rgb16(int r, int g, int b)
{
    return {quint16(r), quint16(g), quint16(b)};
}

// ---- adjustments ----

TEST(WeftkitAdjust, HueAndSaturationWorkedExamples)
{
    // percHue and percSat are the two amounts set on a fresh HueSat. The cases include zero
    // requests, a grey input, both signs of hue, both saturation limits, and the extremes -32768
    // and 32767.
    struct Case
    {
        const char *name;
        RGBColor16 in;
        int hue, sat;
        RGBColor16 out;
    } cases[] = {
        {"nothing asked", rgb16(60000, 30000, 0), 0, 0, rgb16(60000, 30000, 0)},
        {"grey keeps its hue", rgb16(40000, 40000, 40000), 90, 0, rgb16(40000, 40000, 40000)},
        {"hue 30 lowers the maximum", rgb16(60000, 30000, 0), 30, 0, rgb16(30000, 30000, 0)},
        {"hue 60 of pure red", rgb16(60000, 0, 0), 60, 0, rgb16(0, 0, 0)},
        {"hue 120 spills into blue", rgb16(60000, 0, 0), 120, 0, rgb16(0, 0, 60000)},
        {"hue -30 moves the middle channel", rgb16(60000, 30000, 0), -30, 0, rgb16(60000, 0, 0)},
        {"negative hue, no middle channel", rgb16(60000, 60000, 0), -45, 0, rgb16(60000, 60000, 0)},
        {"saturation -100 gives the brightest grey", rgb16(60000, 30000, 1000), 0, -100, rgb16(60000, 60000, 60000)},
        {"saturation 100 is 2c - max floored", rgb16(60000, 40000, 20000), 0, 100, rgb16(60000, 20000, 0)},
        {"saturation -32768 stops at the brightest", rgb16(65535, 0, 0), 0, -32768, rgb16(65535, 65535, 65535)},
        {"hue 32767 walks round the channels", rgb16(65535, 0, 0), 32767, 0, rgb16(57890, 0, 0)},
    };
    // A new HueSat per case keeps one case's settings from reaching the next; ProcesHueSat
    // rewrites color in place.
    for (const Case &c : cases) {
        HueSat state;
        state.percHue = c.hue;
        state.percSat = c.sat;
        RGBColor16 color = c.in;
        state.ProcesHueSat(color);
        // The message prints the resulting channels next to the case name, so a failing case shows
        // what came out.
        EXPECT_EQ(color, c.out) << c.name << ": " << color.red << "," << color.green << "," << color.blue;
    }
}

TEST(WeftkitAdjust, ColourBalanceWorkedExamples)
{
    // r, g and b are per-channel percentages: 100 doubles 20000 to 40000, 100 on 40000 stops at
    // 65535, -100 clears the channel, and -300 still ends at 0 instead of going negative. 50 on a
    // channel of 1 gives 1.5, which truncates back to 1.
    struct Case
    {
        const char *name;
        RGBColor16 in;
        int r, g, b;
        RGBColor16 out;
    } cases[] = {
        {"100 doubles", rgb16(20000, 20000, 20000), 100, 0, 0, rgb16(40000, 20000, 20000)},
        {"100 stops at the top", rgb16(40000, 1, 1), 100, 0, 0, rgb16(65535, 1, 1)},
        {"-100 clears", rgb16(40000, 40000, 40000), -100, 0, 0, rgb16(0, 40000, 40000)},
        {"-300 floors at 0", rgb16(0, 40000, 0), 0, -300, 0, rgb16(0, 0, 0)},
        {"50 on 1 truncates", rgb16(1, 1, 1), 50, 50, 50, rgb16(1, 1, 1)},
    };
    // ProcesColBal returns the balanced colour rather than changing its argument.
    for (const Case &c : cases)
        EXPECT_EQ(ProcesColBal(c.in, c.r, c.g, c.b), c.out) << c.name;
}

TEST(WeftkitAdjust, AdjustmentsChangeEveryPixelOfAPaddedWorldAndNothingElse)
{
    // Two spare words per row around six pixels covering the three primaries, grey, black and
    // white.
    Lent32 w(3, 2, {0xFF0000, 0x00FF00, 0x0000FF, 0x808080, 0x000000, 0xFFFFFF}, 2);
    // Hue 60 sends each pure primary to black, as in the single-colour case for pure red, while
    // grey, black and white, having no dominant channel, pass unchanged.
    DoHueSat(*w.world, 60, 0);
    EXPECT_EQ(w.rgb(), (std::vector<uint32_t>{0x000000, 0x000000, 0x000000, 0x808080, 0x000000, 0xFFFFFF}));
    // Red -50 halves grey's red only: 0x8080 becomes 0x4040, whose high byte gives 0x40, so the
    // pixel at (0, 1) reads 0x408080.
    DoColBal(*w.world, -50, 0, 0);
    EXPECT_EQ(w.at(0, 1), 0x408080u);
    EXPECT_TRUE(w.paddingIntact());
    // Alpha of every pixel is kept.
    EXPECT_EQ(w.buffer[0] >> 24, 0xFFu);
}

// ---- the walk and the caller's procedure ----

TEST(WeftkitWalk, CallerProcedureSeesPackedColoursAndWritesThemBack)
{
    // One spare word after a two-pixel row, so a walk that ran on past the row would hit a guard
    // word.
    Lent32 w(2, 1, {0x12AB34, 0x000000}, 1);
    // The callback is a captureless lambda, so it records into a static vector; clear() empties it
    // in case the test body runs more than once.
    static std::vector<uint32_t> seen;
    seen.clear();
    // The callback receives each pixel as a packed 0xRRGGBB word it may rewrite, plus an int32
    // pointer this test ignores. The two null arguments are the destination world and the mask
    // region.
    DoColorSearchProc(*w.world,
                      [](uint32_t *c, int32_t *) {
                          seen.push_back(*c);
                          if (*c == 0)
                              *c = 0x01FFFFFF; // bits above 23 reach red's high bits
                          return false;
                      },
                      nullptr, nullptr);
    // Pixels arrive left to right. The first is written back unchanged because the callback leaves
    // it alone.
    EXPECT_EQ(seen, (std::vector<uint32_t>{0x12AB34, 0x000000}));
    EXPECT_EQ(w.at(0, 0), 0x12AB34u);
    // red = 0x1FF * 257 kept to 16 bits: 0x00FF, whose high byte is 0
    EXPECT_EQ(w.at(1, 0), (uint32_t((0x1FFu * 257u) & 0xFFFFu) >> 8) << 16 | 0xFFFFu);
    // Green and blue of the rewritten pixel come out as 0xFF each, and the row's spare word is
    // untouched.
    EXPECT_TRUE(w.paddingIntact());
}

// The first walk writes into a smaller destination, which bounds the writes. The second writes in
// place and is limited by a mask region.
TEST(WeftkitWalk, DestinationBoundsAndMaskRegionLimitWrites)
{
    Lent32 src(3, 3, {1, 2, 3, 4, 5, 6, 7, 8, 9});
    Lent32 dst(2, 2, {0, 0, 0, 0}, 1);
    const auto invert = [](uint32_t *c, int32_t *) {
        *c = ~*c & 0xFFFFFF;
        return false;
    };
    // Destination pixels are src (0,0), (1,0), (0,1) and (1,1), holding 1, 2, 4 and 5; inverted
    // within 24 bits they become 0xFFFFFE, 0xFFFFFD, 0xFFFFFB and 0xFFFFFA. The source's third
    // column and row never reach the 2 x 2 destination.
    DoColorSearchProc(*src.world, invert, dst.world.get(), nullptr);
    EXPECT_EQ(dst.rgb(), (std::vector<uint32_t>{0xFFFFFE, 0xFFFFFD, 0xFFFFFB, 0xFFFFFA}));
    // With a destination given, the source keeps its values.
    EXPECT_EQ(src.at(2, 2), 9u);
    EXPECT_TRUE(dst.paddingIntact());

    Lent32 masked(3, 1, {0, 0, 0});
    // The region covers only pixel (1, 0), so only that pixel is inverted to 0xFFFFFF.
    const QRegion region(QRect(1, 0, 1, 1));
    DoColorSearchProc(*masked.world, invert, nullptr, &region);
    EXPECT_EQ(masked.rgb(), (std::vector<uint32_t>{0, 0xFFFFFF, 0}));
}

// max3 and iMaxim both return the largest of three, with a tie at the top and all-negative inputs
// included.
TEST(WeftkitWalk, LargestOfThree)
{
    EXPECT_EQ(max3(5, 5, 1), 5);
    EXPECT_EQ(iMaxim(-3, -7, -5), -3);
    EXPECT_EQ(max3(1, 2, 3), 3);
}

// ---- flips, rotations, clean ----

TEST(WeftkitPixels, FlipsAndRotations)
{
    Lent32 w(3, 2, {1, 2, 3, 4, 5, 6}, 1);
    // FlipH32 reverses each row; the following FlipV32 reverses the row order, so together they
    // turn 1..6 end to end.
    FlipH32(*w.world);
    EXPECT_EQ(w.rgb(), (std::vector<uint32_t>{3, 2, 1, 6, 5, 4}));
    FlipV32(*w.world);
    EXPECT_EQ(w.rgb(), (std::vector<uint32_t>{6, 5, 4, 3, 2, 1}));
    EXPECT_TRUE(w.paddingIntact());

    Lent32 ab(2, 1, {0xA, 0xB});
    // Rotating a 2 x 1 world right gives a 1 x 2 world whose size is its two rows of bytesPerRow.
    // 0xA, on the left, ends up on top, and rotating left puts 0xB on top instead.
    auto right = GetRotatedRight(*ab.world);
    ASSERT_TRUE(right);
    EXPECT_EQ(right->size(), 2 * right->bytesPerRow());
    EXPECT_EQ(right->width(), 1);
    EXPECT_EQ(narrow(right->color(0, 0)), 0xAu);
    EXPECT_EQ(narrow(right->color(0, 1)), 0xBu);
    auto left = GetRotatedLeft(*ab.world);
    ASSERT_TRUE(left);
    EXPECT_EQ(narrow(left->color(0, 0)), 0xBu);
    EXPECT_EQ(narrow(left->color(0, 1)), 0xAu);

    // On one pixel both flips and a rotation leave the value 7 where it was.
    Lent32 one(1, 1, {7});
    FlipH32(*one.world);
    FlipV32(*one.world);
    EXPECT_EQ(one.at(0, 0), 7u);
    auto r = GetRotatedRight(*one.world);
    ASSERT_TRUE(r);
    EXPECT_EQ(narrow(r->color(0, 0)), 7u);
}

// 3 x 3 world: centre C (index 4, even), neighbours given.
std::vector<uint32_t> ring(uint32_t centre, const std::vector<uint32_t> &n)
{
    // order of n: up-left, up, up-right, right, down-right, down, down-left, left
    return {n[0], n[1], n[2], n[7], centre, n[3], n[6], n[5], n[4]};
}

TEST(WeftkitPixels, CleanLevels)
{
    // C is the centre; A and B fill the eight neighbours in the order ring takes.
    const uint32_t C = 0x111111, A = 0xAAAAAA, B = 0xBBBBBB;
    struct Case
    {
        const char *name;
        std::vector<uint32_t> neighbours;
        int level;
        // With pad 0 the centre sits at buffer index 1 * 3 + 1 = 4; with pad 1 a row is 4 words,
        // so it sits at 1 * 4 + 1 = 5.
        int pad; // padding moves the centre's buffer index from even to odd
        uint32_t expected;
    } cases[] = {
        {"level 7, all equal", {A, A, A, A, A, A, A, A}, 7, 0, A},
        {"level 7, one differs", {A, A, A, A, A, A, A, B}, 7, 0, C},
        {"level 8 changes nothing", {A, A, A, A, A, A, A, A}, 8, 0, C},
        {"level 3 even index needs five", {A, A, A, A, B, B, B, B}, 3, 0, C},
        {"level 3 odd index takes four", {A, A, A, A, B, B, B, B}, 3, 1, A},
        {"first neighbour over the threshold wins", {B, A, A, A, B, B, B, A}, 3, 1, B},
    };
    for (const Case &c : cases) {
        // A fresh world per case, since cleaning rewrites the centre.
        Lent32 w(3, 3, ring(C, c.neighbours), c.pad);
        Clean32General(*w.world, int16_t(c.level));
        EXPECT_EQ(w.at(1, 1), c.expected) << c.name;
        EXPECT_TRUE(w.paddingIntact()) << c.name;
    }
}

// At level 1 with all eight neighbours A, an unprotected centre changes. Each call checks how a
// colour list restricts that.
TEST(WeftkitPixels, CleanWithColourLists)
{
    const uint32_t C = 0x111111, A = 0xAAAAAA;
    const std::vector<uint32_t> all = ring(C, {A, A, A, A, A, A, A, A});
    {
        Lent32 w(3, 3, all);
        // Clean32NoCols and Clean32OnlyCols with empty lists leave the centre as it is, so the
        // same world can be reused.
        Clean32NoCols(*w.world, 1, {});
        EXPECT_EQ(w.at(1, 1), C) << "empty list: nothing";
        Clean32OnlyCols(*w.world, 1, {});
        EXPECT_EQ(w.at(1, 1), C);
    }
    {
        Lent32 w(3, 3, all);
        // Listing the centre colour C in the NoCols list keeps it, and an OnlyCols list without C
        // leaves it too. Once C is listed, the centre becomes A.
        Clean32NoCols(*w.world, 1, {C});
        EXPECT_EQ(w.at(1, 1), C) << "listed colours are kept";
        Clean32OnlyCols(*w.world, 1, {0x222222});
        EXPECT_EQ(w.at(1, 1), C) << "only listed colours are cleaned";
        Clean32OnlyCols(*w.world, 1, {0x222222, C});
        EXPECT_EQ(w.at(1, 1), A);
    }
    // Worlds too small for an interior.
    Lent32 tiny(2, 2, {1, 2, 3, 4});
    Clean32General(*tiny.world, 0);
    EXPECT_EQ(tiny.rgb(), (std::vector<uint32_t>{1, 2, 3, 4}));
}

// A host may lend rows of any byte length, starting anywhere: the pixel operations
// read and write each pixel where it lies, give what they give on packed rows, and
// leave the bytes between rows alone.
TEST(WeftkitPixels, RowsOfAnyByteLength)
{
    // The neighbours differ from A at two places, so FlipH32, FlipV32 and rotation give results
    // that show whether pixels moved correctly.
    const uint32_t C = 0x111111, A = 0xAAAAAA;
    const std::vector<uint32_t> rgb = ring(C, {A, 0x10, A, A, 0x20, A, A, A});
    // The same four steps run in order on a lent world and on a packed Lent32, and the two must
    // end equal pixel for pixel. The last step writes (2, 1) through the world's own setColor with
    // 16-bit channels.
    const std::function<void(GWorld &)> operations[] = {
        [](GWorld &w) { Clean32General(w, 7); },
        [](GWorld &w) { FlipH32(w); },
        [](GWorld &w) { FlipV32(w); },
        [](GWorld &w) { w.setColor(2, 1, rgb16(0x3333, 0x4444, 0x5555)); },
    };
    for (int extra : {1, 2, 3, 5}) {
        SCOPED_TRACE(extra);
        constexpr int kSide = 3;
        constexpr uchar kGuard = 0x5A;
        // A stride of 12 + extra bytes; for extra 1, 2, 3 and 5 it is 13, 14, 15 and 17, never a
        // multiple of 4.
        const int stride = kSide * 4 + extra;
        // One leading spare byte before the pixels shifts every pixel off 4-byte alignment. That
        // byte and each row's tail bytes keep kGuard and are checked afterwards.
        std::vector<uchar> bytes(size_t(stride * kSide) + 1, kGuard);
        uchar *pixels = bytes.data() + 1;
        for (int y = 0; y < kSide; ++y)
            for (int x = 0; x < kSide; ++x)
                storePixel32(pixels + y * stride + x * 4, 0xFF000000u | rgb[size_t(y * kSide + x)]);
        REALpictureDescription d{};
        d.pictureType = WF_PICTURE_WORLD;
        d.pixels = pixels;
        d.width = d.height = kSide;
        d.depth = 32;
        d.bytesPerRow = stride;
        const auto lent = GWorld::view(d);
        ASSERT_TRUE(lent);
        Lent32 packed(kSide, kSide, rgb);
        for (const auto &operation : operations) {
            operation(*lent);
            operation(*packed.world);
        }
        for (int y = 0; y < kSide; ++y)
            for (int x = 0; x < kSide; ++x)
                EXPECT_EQ(narrow(lent->color(x, y)), packed.at(x, y)) << x << "," << y;
        EXPECT_EQ(bytes[0], kGuard);
        for (int y = 0; y < kSide; ++y)
            for (int b = kSide * 4; b < stride; ++b)
                EXPECT_EQ(pixels[y * stride + b], kGuard);
        // Rotating right brings the bottom-left pixel, packed (0, 2), to the top-left.
        const auto rotated = GetRotatedRight(*lent);
        ASSERT_TRUE(rotated);
        EXPECT_EQ(narrow(rotated->color(0, 0)), packed.at(0, 2));
    }
}

TEST(WeftkitPixels, OneBitPixelsAndDissolve)
{
    // A 1-bit world of 10 x 3, whose pixels all start white.
    auto w = GWorld::create(10, 3, 1);
    ASSERT_TRUE(w);
    EXPECT_FALSE(Pixel1IsBlack(*w, QPoint(9, 2)));
    Pixel1Set(*w, QPoint(9, 2), true);
    EXPECT_TRUE(Pixel1IsBlack(*w, QPoint(9, 2)));
    // x = 10 is one past the last column: the set is ignored and the read answers white, as does x
    // = -1.
    Pixel1Set(*w, QPoint(10, 0), true); // the right edge is outside
    EXPECT_FALSE(Pixel1IsBlack(*w, QPoint(10, 0)));
    EXPECT_FALSE(Pixel1IsBlack(*w, QPoint(-1, 0)));
    Pixel1Set(*w, QPoint(9, 2), false);
    EXPECT_FALSE(Pixel1IsBlack(*w, QPoint(9, 2)));

    // Sums the 0/1 indices, giving the number of black pixels.
    const auto blacks = [](const GWorld &g) {
        int n = 0;
        for (int y = 0; y < g.height(); ++y)
            for (int x = 0; x < g.width(); ++x)
                n += g.index(x, y);
        return n;
    };
    // The counts accumulate across the calls on the same world: 1, then 6, then 7, then all 30
    // once nothing white remains.
    seedRandom(1);
    DisolvePixels(*w, 0);
    EXPECT_EQ(blacks(*w), 1) << "flujo 0: one pixel";
    DisolvePixels(*w, 4);
    EXPECT_EQ(blacks(*w), 6);
    DisolvePixels(*w, -3);
    EXPECT_EQ(blacks(*w), 7) << "a negative flujo still makes one pass";
    DisolvePixels(*w, 1000);
    EXPECT_EQ(blacks(*w), 30) << "stops once no pixel is left white";

    // A 32-bit world passes through DisolvePixels unchanged.
    Lent32 deep(2, 2, {1, 2, 3, 4});
    DisolvePixels(*deep.world, 10);
    EXPECT_EQ(deep.rgb(), (std::vector<uint32_t>{1, 2, 3, 4})) << "only 1-bit worlds";
}

TEST(WeftkitPixels, RangedRandomStaysInRange)
{
    // Over 2000 draws after seeding with 7, every RangedRdmMax(3) lies in 0..3, and both ends
    // appear. A limit of zero or below gives 0.
    seedRandom(7);
    bool sawMax = false, sawZero = false;
    for (int i = 0; i < 2000; ++i) {
        const int v = RangedRdmMax(3);
        ASSERT_GE(v, 0);
        ASSERT_LE(v, 3);
        sawMax |= v == 3;
        sawZero |= v == 0;
    }
    EXPECT_TRUE(sawMax && sawZero);
    EXPECT_EQ(RangedRdmMax(0), 0);
    EXPECT_EQ(RangedRdmMax(-5), 0);
}

// ---- selection ----

// 6 x 5: a white field (W) with a black ring (K) round a white island, and a grey
// pixel (G) that a tolerance lets in.
const uint32_t W = 0xFFFFFF, K = 0x000000, G = 0xF0F0F0;
// Row-major 6 x 5: the ring spans columns 1..3 of rows 1..3 around the white island at (2, 2), and
// the grey pixel is at (5, 1).
const std::vector<uint32_t> kField = {
    W, W, W, W, W, W,
    W, K, K, K, W, G,
    W, K, W, K, W, W,
    W, K, K, K, W, W,
    W, W, W, W, W, W,
};

// Reads a mask row-major as 0 or 1 per pixel, for whole-mask comparisons.
std::vector<int> maskBits(const GWorld &m)
{
    std::vector<int> bits;
    for (int y = 0; y < m.height(); ++y)
        for (int x = 0; x < m.width(); ++x)
            bits.push_back(m.index(x, y));
    return bits;
}

TEST(WeftkitSelect, SeedFillMaskWithAndWithoutHoles)
{
    // Three spare words per row, so the seed fill must find pixels by row length rather than
    // width.
    Lent32 w(6, 5, kField, 3);
    // diff 0: only the exact colour, 4-connected; the island stays out.
    auto exact = DoGetSeedCFillMask(*w.world, QPoint(0, 0), 0, false);
    ASSERT_TRUE(exact);
    EXPECT_EQ(exact->depth(), 1);
    EXPECT_EQ(maskBits(*exact), (std::vector<int>{1, 1, 1, 1, 1, 1,
                                                  1, 0, 0, 0, 1, 0,
                                                  1, 0, 0, 0, 1, 1,
                                                  1, 0, 0, 0, 1, 1,
                                                  1, 1, 1, 1, 1, 1}));
    // A tolerance of 10 % takes the grey pixel in.
    auto tolerant = DoGetSeedCFillMask(*w.world, QPoint(0, 0), 10, false);
    EXPECT_EQ(tolerant->index(5, 1), 1);
    // Selecting the ring with holes filled brings the island in.
    auto ring = DoGetSeedCFillMask(*w.world, QPoint(1, 1), 0, true);
    EXPECT_EQ(ring->index(2, 2), 1);
    auto ringOnly = DoGetSeedCFillMask(*w.world, QPoint(1, 1), 0, false);
    EXPECT_EQ(ringOnly->index(2, 2), 0);
    // The island alone is not connected to its diagonal neighbours.
    auto island = DoGetSeedCFillMask(*w.world, QPoint(2, 2), 0, false);
    EXPECT_EQ(maskBits(*island), (std::vector<int>{0, 0, 0, 0, 0, 0,
                                                   0, 0, 0, 0, 0, 0,
                                                   0, 0, 1, 0, 0, 0,
                                                   0, 0, 0, 0, 0, 0,
                                                   0, 0, 0, 0, 0, 0}));
    // Outside the world: nothing selected.
    auto outside = DoGetSeedCFillMask(*w.world, QPoint(6, 0), 0, false);
    ASSERT_TRUE(outside);
    EXPECT_EQ(maskBits(*outside), std::vector<int>(30, 0));
    EXPECT_TRUE(w.paddingIntact());
}

TEST(WeftkitSelect, ToleranceBoundaries)
{
    // Each case sets a black pixel beside one neighbour and asks, seeding on black, whether the
    // neighbour joins.
    struct Case
    {
        const char *name;
        uint32_t neighbour;
        int diff;
        bool selected;
    } cases[] = {
        // diff 1: maxDiff 655, so a difference of 654 (in 8-bit steps: 2 * 257 = 514) is in
        {"diff 1, two steps off", 0x020202, 1, true},
        {"diff 1, three steps off (771)", 0x030303, 1, false},
        {"diff 100, white against black", 0xFFFFFF, 100, false},
        {"diff 100, nearly white", 0xFEFEFE, 100, true},
        {"negative diff selects nothing", 0x000000, -5, false},
    };
    for (const Case &c : cases) {
        // Two pixels, seed at (0, 0), so only index (1, 0) decides the case.
        Lent32 w(2, 1, {0x000000, c.neighbour});
        auto mask = DoGetSeedCFillMask(*w.world, QPoint(0, 0), c.diff, false);
        ASSERT_TRUE(mask);
        EXPECT_EQ(mask->index(1, 0) == 1, c.selected) << c.name;
    }
}

TEST(WeftkitSelect, AutoSelectionRegions)
{
    // No padding here; DoAutoSelection returns an optional region built from the same seed fill.
    Lent32 w(6, 5, kField);
    // From the field corner the ring pixel (1, 1) stays out while the white (4, 2) is in.
    auto holes = DoAutoSelection(*w.world, QPoint(0, 0), 0, true);
    ASSERT_TRUE(holes);
    EXPECT_FALSE(holes->contains(QPoint(1, 1)));
    EXPECT_TRUE(holes->contains(QPoint(4, 2)));
    // Seeding on the ring at (2, 1) with the last argument false gives the whole 3 x 3 block as
    // the region.
    auto ring = DoAutoSelection(*w.world, QPoint(2, 1), 0, false);
    ASSERT_TRUE(ring);
    EXPECT_EQ(*ring, QRegion(QRect(1, 1, 3, 3)));
    // A seed outside the world and a negative diff both give no region, not an empty one.
    EXPECT_FALSE(DoAutoSelection(*w.world, QPoint(-1, 0), 0, true)) << "empty selection answers none";
    EXPECT_FALSE(DoAutoSelection(*w.world, QPoint(0, 0), -1, true));
}

// widen(0x123456) matches pixel (0, 0). A colour whose red differs only in the low byte of its 16
// bits, or whose blue is one step off, matches neither pixel.
TEST(WeftkitSelect, CheckColourComparesFullChannels)
{
    Lent32 w(2, 1, {0x123456, 0xFFFFFF});
    EXPECT_TRUE(DoCheckColor(*w.world, widen(0x123456)));
    EXPECT_FALSE(DoCheckColor(*w.world, rgb16(0x12FF, 0x3434, 0x5656)));
    EXPECT_FALSE(DoCheckColor(*w.world, widen(0x123457)));
}

// ---- replacement, counting, indexing, reduction ----

TEST(WeftkitReplace, ReplaceSwapAndLists)
{
    // One spare word per row; colour 2 appears twice, so replacement must reach every occurrence.
    Lent32 w(4, 1, {1, 2, 3, 2}, 1);
    DoReplaceColor(*w.world, widen(2), widen(9));
    EXPECT_EQ(w.rgb(), (std::vector<uint32_t>{1, 9, 3, 9}));
    // Interchange swaps 1 and 9 both ways; interchanging a colour with itself changes nothing.
    DoInterchangeColors(*w.world, widen(1), widen(9));
    EXPECT_EQ(w.rgb(), (std::vector<uint32_t>{9, 1, 3, 1}));
    DoInterchangeColors(*w.world, widen(3), widen(3));
    EXPECT_EQ(w.rgb(), (std::vector<uint32_t>{9, 1, 3, 1}));
    // The first pair naming a colour wins; a shorter new list cuts the pairs.
    DoReplaceColors(*w.world, {1, 1, 3}, {5, 6});
    EXPECT_EQ(w.rgb(), (std::vector<uint32_t>{9, 5, 3, 5}));
    DoReplaceColors(*w.world, {}, {1});
    EXPECT_EQ(w.rgb(), (std::vector<uint32_t>{9, 5, 3, 5}));
    EXPECT_TRUE(w.paddingIntact());
}

// 0x010203 is odd, so the low 24 bits of i * 0x010203 differ for every i below 2^24, even after
// the product passes 0xFFFFFF at i = 255; the colours stay distinct after Lent32 sets alpha.
std::vector<uint32_t> distinctColours(int n)
{
    std::vector<uint32_t> colours;
    for (int i = 0; i < n; ++i)
        colours.push_back(uint32_t(i) * 0x010203u);
    return colours;
}

TEST(WeftkitCount, CountsStopPast256)
{
    struct Case
    {
        int colours;
        int expected;
    } cases[] = {{1, 1}, {255, 255}, {256, 256}, {257, 257}, {300, 257}};
    // One row of c.colours pixels, each a different colour: counting stops at 257, so 300 colours
    // also report 257.
    for (const Case &c : cases) {
        Lent32 w(c.colours, 1, distinctColours(c.colours), 1);
        EXPECT_EQ(DoCountCols(*w.world), c.expected) << c.colours;
    }
}

TEST(WeftkitCount, IndexPictureNumbersColoursInTheOrderMet)
{
    // Row-major the colours appear green, red, green, blue, red, blue, so the table is green, red,
    // blue and (0, 1), which is blue, gets index 2.
    Lent32 w(3, 2, {0x00FF00, 0xFF0000, 0x00FF00, 0x0000FF, 0xFF0000, 0x0000FF}, 2);
    auto indexed = DoGetIndexPicture(*w.world);
    ASSERT_TRUE(indexed);
    EXPECT_EQ(indexed->depth(), 8);
    ASSERT_EQ(indexed->colorTable().size(), 3u);
    EXPECT_EQ(narrow(indexed->colorTable()[0].rgb), 0x00FF00u);
    EXPECT_EQ(narrow(indexed->colorTable()[1].rgb), 0xFF0000u);
    EXPECT_EQ(narrow(indexed->colorTable()[2].rgb), 0x0000FFu);
    EXPECT_EQ(indexed->index(0, 0), 0);
    EXPECT_EQ(indexed->index(1, 0), 1);
    EXPECT_EQ(indexed->index(0, 1), 2);
    EXPECT_EQ(indexed->index(1, 1), 1);

    Lent32 one(1, 1, {0x123456});
    auto single = DoGetIndexPicture(*one.world);
    ASSERT_TRUE(single);
    EXPECT_EQ(single->colorTable().size(), 1u);

    // 257 distinct colours do not fit an 8-bit table, so no picture is returned.
    Lent32 many(257, 1, distinctColours(257));
    EXPECT_FALSE(DoGetIndexPicture(*many.world));
}

TEST(WeftkitReduce, NearestByLargestChannelTiesToFirst)
{
    // The distance to a list colour is its largest channel difference. For (10000, 0, 0), (0,
    // 9000, 9000) is 10000 away and (21000, 0, 0) is 11000 away, so index 0 is chosen. At 30000,
    // black and 60000 grey tie at 30000 and the first wins.
    struct Case
    {
        const char *name;
        RGBColor16 pixel;
        std::vector<RGBColor16> list;
        size_t chosen;
    } cases[] = {
        {"black is nearer", rgb16(30000, 30000, 30000), {rgb16(0, 0, 0), rgb16(65535, 65535, 65535)}, 0},
        {"tie goes to the first", rgb16(30000, 30000, 30000), {rgb16(0, 0, 0), rgb16(60000, 60000, 60000)}, 0},
        {"largest channel decides", rgb16(10000, 0, 0), {rgb16(0, 9000, 9000), rgb16(21000, 0, 0)}, 0},
        {"exact match", rgb16(5, 5, 5), {rgb16(0, 0, 0), rgb16(5, 5, 5)}, 1},
    };
    for (const Case &c : cases)
        EXPECT_EQ(ProcesRedColors(c.pixel, c.list), c.chosen) << c.name;
}

TEST(WeftkitReduce, ReduceWorldsToListsAndPalettes)
{
    // 0x808080 is 0x8080 from black but 0x7F7F from white, so it reduces to white.
    Lent32 w(3, 1, {0x101010, 0xF0F0F0, 0x808080}, 1);
    DoReduceColors(*w.world, {});
    EXPECT_EQ(w.rgb(), (std::vector<uint32_t>{0x101010, 0xF0F0F0, 0x808080})) << "empty list leaves the pixels";
    DoReduceColors(*w.world, {0x000000, 0xFFFFFF});
    EXPECT_EQ(w.rgb(), (std::vector<uint32_t>{0x000000, 0xFFFFFF, 0xFFFFFF}));
    EXPECT_TRUE(w.paddingIntact());

    // Kept colours alone (no palette asked for).
    Lent32 src(2, 1, {0x202020, 0xE0E0E0});
    Lent32 dst(2, 1, {0x123456, 0x123456}, 1);
    DoAutoReduced(*src.world, *dst.world, 0, {0x000000, 0xFFFFFF});
    EXPECT_EQ(dst.rgb(), (std::vector<uint32_t>{0x000000, 0xFFFFFF}));
    EXPECT_EQ(src.rgb(), (std::vector<uint32_t>{0x202020, 0xE0E0E0}));
    // Counts the quantizer refuses, and nothing to reduce to, leave both worlds.
    for (int refused : {1, 257}) {
        DoAutoReduced(*src.world, *dst.world, refused, {0x777777});
        EXPECT_EQ(dst.rgb(), (std::vector<uint32_t>{0x000000, 0xFFFFFF})) << refused;
    }
    // A count of -1 with no kept colours leaves dst as the previous call wrote it.
    DoAutoReduced(*src.world, *dst.world, -1, {});
    EXPECT_EQ(dst.rgb(), (std::vector<uint32_t>{0x000000, 0xFFFFFF}));
    // Two colours, a palette of two: each maps to its own 5-bit masked colour.
    DoAutoReduced(*src.world, *dst.world, 2, {});
    EXPECT_EQ(dst.rgb(), (std::vector<uint32_t>{0x202020, 0xE0E0E0}));
    EXPECT_TRUE(dst.paddingIntact());
}

TEST(WeftkitReduce, PopularTableHonoursTheStride)
{
    // Row padding holds a colour the picture lacks: it must not reach the palette.
    Lent32 w(2, 2, {0x000000, 0x000000, 0xF8F8F8, 0xF8F8F8}, 3);
    for (uint32_t &word : w.buffer)
        if (word == Lent32::kGuard)
            word = 0xFF00F800u;
    // Four entries are asked for though only two colours exist; every entry must be one of them.
    // Counts 1 and 257 are refused, and 256 is accepted.
    auto table = Get32PopularCTable(*w.world, 4);
    ASSERT_TRUE(table);
    ASSERT_EQ(table->size(), 4u);
    for (const RGBColor16 &c : *table)
        EXPECT_TRUE(c == widen(0x000000) || c == widen(0xF8F8F8)) << narrow(c);
    EXPECT_FALSE(Get32PopularCTable(*w.world, 1));
    EXPECT_FALSE(Get32PopularCTable(*w.world, 257));
    EXPECT_TRUE(Get32PopularCTable(*w.world, 256));
}

TEST(WeftkitReduce, SetTableCopiesWhatBothTablesHold)
{
    // An 8-bit world, whose table has 256 entries.
    auto indexed = GWorld::create(2, 1, 8);
    ASSERT_TRUE(indexed);
    const std::vector<ColorSpec> before = indexed->colorTable();
    // Two colours replace only the rgb of entries 0 and 1. Their value fields and entry 2 onward
    // stay as before.
    SetTable(*indexed, {widen(0x123456), widen(0x654321)});
    EXPECT_EQ(narrow(indexed->colorTable()[0].rgb), 0x123456u);
    EXPECT_EQ(narrow(indexed->colorTable()[1].rgb), 0x654321u);
    EXPECT_EQ(indexed->colorTable()[1].value, before[1].value);
    EXPECT_EQ(indexed->colorTable()[2].rgb, before[2].rgb);
    EXPECT_EQ(indexed->colorTable().size(), 256u);
    // 300 colours do not grow the 256-entry table, and on a 32-bit world SetTable leaves the pixel
    // alone.
    SetTable(*indexed, std::vector<RGBColor16>(300, widen(0x010203)));
    EXPECT_EQ(indexed->colorTable().size(), 256u);
    Lent32 deep(1, 1, {5});
    SetTable(*deep.world, {widen(0)});
    EXPECT_EQ(deep.at(0, 0), 5u);
}

// Every engine on a one-pixel world with padded rows: its failure result or the one
// answer a pixel allows, and nothing written beyond the pixel.
TEST(WeftkitEdges, EveryEngineOnOnePaddedPixel)
{
    // One pixel, three spare words: every engine below runs on this world, and at the end the
    // padding of both worlds is checked.
    Lent32 w(1, 1, {0x804020}, 3);
    DoHueSat(*w.world, 30, 50);
    DoColBal(*w.world, 10, 10, 10);
    EXPECT_EQ(DoCountCols(*w.world), 1);
    // fromRgb takes the raw buffer word, alpha included, and the pixel must still match.
    EXPECT_TRUE(DoCheckColor(*w.world, fromRgb(w.buffer[0])));
    auto indexed = DoGetIndexPicture(*w.world);
    ASSERT_TRUE(indexed);
    EXPECT_EQ(indexed->colorTable().size(), 1u);
    // Replacing with the pixel's own current colour gives 0x000001; reducing to a one-colour list
    // then gives 0x0000FF.
    DoReplaceColors(*w.world, {w.at(0, 0)}, {0x000001});
    EXPECT_EQ(w.at(0, 0), 0x000001u);
    DoReduceColors(*w.world, {0x0000FF});
    EXPECT_EQ(w.at(0, 0), 0x0000FFu);
    // Even with a single colour in the picture, a two-entry popular table is produced.
    EXPECT_FALSE(Get32PopularCTable(*w.world, 2) == std::nullopt);
    Lent32 dest(1, 1, {0}, 2);
    DoAutoReduced(*w.world, *dest.world, 2, {});
    // Blue 0xFF keeps its top five bits, giving 0xF8.
    EXPECT_EQ(dest.at(0, 0), 0x0000F8u) << "five significant bits";
    auto region = DoAutoSelection(*w.world, QPoint(0, 0), 0, false);
    ASSERT_TRUE(region);
    EXPECT_EQ(*region, QRegion(0, 0, 1, 1));
    // (1, 0) is past the single column, so no region results.
    EXPECT_FALSE(DoAutoSelection(*w.world, QPoint(1, 0), 0, false));
    FlipH32(*w.world);
    FlipV32(*w.world);
    Clean32General(*w.world, 0);
    EXPECT_EQ(w.at(0, 0), 0x0000FFu);
    ASSERT_TRUE(GetRotatedLeft(*w.world));
    // The four corners, in the order top-left, top-right, bottom-right, bottom-left, map the pixel
    // onto a 1 x 1 quad, so the same colour comes back.
    auto distorted = GetDistorted(*w.world, QDPoint{0, 0}, QDPoint{0, 1}, QDPoint{1, 1}, QDPoint{1, 0});
    ASSERT_TRUE(distorted);
    EXPECT_EQ(narrow(distorted->color(0, 0)), 0x0000FFu);
    EXPECT_TRUE(w.paddingIntact());
    EXPECT_TRUE(dest.paddingIntact());
    // A world of no pixels cannot be made, nor a view of one.
    EXPECT_FALSE(GWorld::create(0, 0, 32));
    REALpictureDescription empty{};
    empty.pictureType = WF_PICTURE_WORLD;
    empty.depth = 32;
    EXPECT_FALSE(GWorld::view(empty));
}

// ---- the ordered colour set and the quantizer ----

TEST(WeftkitSet, OrderCountsAndErase)
{
    // kAppend adds one to a key's count each time, so two inserts of 5 give 2. Passing a number
    // sets the count outright, so 7 replaces 2 while the set still holds one key.
    MySet set;
    EXPECT_EQ(set.begin(), set.end());
    set.insert(5, MySet::kAppend);
    set.insert(5, MySet::kAppend);
    EXPECT_EQ(set.find(5).count(), 2);
    set.insert(5, 7);
    EXPECT_EQ(set.find(5).count(), 7);
    EXPECT_EQ(set.count(), 1u);
    // Iteration is in ascending unsigned order: 0x80000000 comes after 0x7FFFFFFF.
    set.insert(0x80000000u, 1);
    set.insert(0x7FFFFFFFu, 1);
    set.insert(1, 1);
    std::vector<uint32_t> keys;
    for (auto it = set.begin(); it != set.end(); ++it)
        keys.push_back(it.key());
    EXPECT_EQ(keys, (std::vector<uint32_t>{1, 5, 0x7FFFFFFFu, 0x80000000u}));
    // erase answers true only when the key was present, so the second erase of 5 is false.
    EXPECT_TRUE(set.erase(5));
    EXPECT_FALSE(set.erase(5));
    EXPECT_EQ(set.find(1).count(), 1);
    for (uint32_t k : {1u, 0x7FFFFFFFu, 0x80000000u})
        EXPECT_TRUE(set.erase(k));
    EXPECT_EQ(set.count(), 0u);
    EXPECT_EQ(set.begin(), set.end());
}

std::vector<uint32_t> paletteOf(const std::vector<uint32_t> &argb, uint16_t num, uint16_t *unique = nullptr,
                                bool *ok = nullptr)
{
    // Filled with {9, 9, 9, 9} so entries the quantizer never writes can be told apart.
    std::vector<pixel32> palette(256, pixel32{9, 9, 9, 9});
    ColorQuantizer q;
    // The trailing 5s give five bits per channel, as MasksToFiveBits shows.
    EXPECT_TRUE(q.Init(argb.data(), palette.data(), uint32_t(argb.size()), 1, false, nullptr, 5, 5, 5, 5));
    const bool made = q.MakePaletteWithMedianCut(num);
    if (ok)
        *ok = made;
    if (unique)
        *unique = q.uniqueNum();
    std::vector<uint32_t> out;
    // Entries are read only when the palette was made, so a refusal returns an empty vector.
    for (uint16_t i = 0; i < num && made; ++i) {
        pixel32 c;
        EXPECT_TRUE(q.GetPalette(c, i));
        out.push_back(packed(c));
    }
    return out;
}

TEST(WeftkitQuantizer, MasksToFiveBits)
{
    std::vector<pixel32> palette(4);
    ColorQuantizer q;
    const std::vector<uint32_t> pixel = {0x003780FFu};
    ASSERT_TRUE(q.Init(pixel.data(), palette.data(), 1, 1, false, nullptr, 5, 5, 5, 5));
    ASSERT_EQ(q.histogram()->count(), 1u);
    // 0x37 masked to five bits is 0x30, 0xFF is 0xF8, and 0x80 is unchanged, while alpha 0 stays
    // 0.
    EXPECT_EQ(q.histogram()->begin().key(), index_of_argb(0x00, 0x30, 0x80, 0xF8));
}

TEST(WeftkitQuantizer, FewColoursBecomeThePaletteSortedAndReversed)
{
    // Keys (alpha least significant): 0x000000F8 < 0x0000F800 < 0x00F80000 masked
    // blue is the top byte: entries with blue 0 come first after the reversal.
    const std::vector<uint32_t> pixels = {0x00000000u, 0x00F80000u, 0x0000F800u, 0x0000F800u};
    uint16_t unique = 0;
    const std::vector<uint32_t> p = paletteOf(pixels, 4, &unique);
    // Sorted: 0, r=F8 (0xF800), g=F8 (0xF80000), then a copy of 0 padded. The padded
    // copies go to the front with the smallest value; the run before the first
    // entry above 0xFFFFFF (none here) is reversed.
    EXPECT_EQ(p, (std::vector<uint32_t>{index_of_argb(0, 0, 0xF8, 0), index_of_argb(0, 0xF8, 0, 0), 0u, 0u}));
    // Four entries were asked for but only three distinct colours exist.
    EXPECT_EQ(unique, 3);
}

TEST(WeftkitQuantizer, RefusalsCutsAndRounding)
{
    bool ok = true;
    // A palette of one colour is refused.
    paletteOf({0, 0xFFFFFFFFu}, 1, nullptr, &ok);
    EXPECT_FALSE(ok) << "num 1";
    std::vector<pixel32> palette(300, pixel32{1, 2, 3, 4});
    ColorQuantizer q;
    const std::vector<uint32_t> two = {0, 0xFFFFFFFFu};
    ASSERT_TRUE(q.Init(two.data(), palette.data(), 2, 1, false, nullptr, 8, 8, 8, 8));
    // 257 entries are refused before the palette is touched.
    EXPECT_FALSE(q.MakePaletteWithMedianCut(257));
    EXPECT_EQ(palette[0], (pixel32{1, 2, 3, 4})) << "a refused count leaves the palette";
    pixel32 c;
    EXPECT_FALSE(q.GetPalette(c, 0)) << "no palette made yet";

    // Three greys, two clusters: the first cut is on alpha (ties go to alpha) only when
    // alpha varies; here only the channels vary, red wins the tie over green and blue.
    std::vector<Cluster> clusters(2);
    for (Cluster &cl : clusters)
        cl.Init();
    MySet hist;
    hist.insert(index_of_argb(0, 10, 10, 10), 1);
    hist.insert(index_of_argb(0, 20, 20, 20), 1);
    hist.insert(index_of_argb(0, 30, 30, 30), 1);
    ASSERT_TRUE(clusters[0].SetElement(hist));
    int axis = -1;
    EXPECT_GT(clusters[0].MaxVariant(axis), 0.0);
    EXPECT_EQ(axis, 1);
    // The mean is 20 on each channel; 20 and 30 go to cluster 1, whose red mean is (20 + 30) / 2 =
    // 25.
    ASSERT_TRUE(ColorQuantizer::median_cut(clusters, 2));
    // The colour equal to the mean (20) goes to the new cluster.
    EXPECT_TRUE(clusters[1].FindElement(index_of_argb(0, 20, 20, 20)));
    EXPECT_TRUE(clusters[0].FindElement(index_of_argb(0, 10, 10, 10)));
    EXPECT_EQ(clusters[1].mean(1), 25.0);

    // Empty cluster: variance 0 and the axis left as it was.
    Cluster empty;
    empty.Init();
    axis = 3;
    EXPECT_EQ(empty.MaxVariant(axis), 0.0);
    EXPECT_EQ(axis, 3);
}

TEST(WeftkitQuantizer, LargePictureOfOneColourKeepsItsMean)
{
    // 20 million pixels of channel 255 overflow 32-bit sums; the mean must stay 255.
    Cluster c;
    c.Init();
    // Adds one colour with a count of twenty million, then one black element, so elementNum is the
    // sum of the counts.
    ASSERT_TRUE(c.add_element(index_of_argb(255, 255, 255, 255), 20'000'000u));
    ASSERT_TRUE(c.add_element(index_of_argb(0, 0, 0, 0), 1u));
    EXPECT_NEAR(c.mean(1), 255.0 * 20'000'000 / 20'000'001, 1e-9);
    EXPECT_EQ(c.elementNum(), 20'000'001u);
}

TEST(WeftkitQuantizer, EqualVarianceClustersCutTheLowerIndex)
{
    // Two far groups of equal spread: after the first cut, clusters 0 and 1 have equal
    // variance and cluster 0 is cut again.
    MySet hist;
    // Two pairs on red, 0 and 8, and 200 and 208, each pair spread by 8.
    hist.insert(index_of_argb(0, 0, 0, 0), 1);
    hist.insert(index_of_argb(0, 8, 0, 0), 1);
    hist.insert(index_of_argb(0, 200, 0, 0), 1);
    hist.insert(index_of_argb(0, 208, 0, 0), 1);
    std::vector<Cluster> clusters(3);
    for (Cluster &cl : clusters)
        cl.Init();
    ASSERT_TRUE(clusters[0].SetElement(hist));
    // Cluster 0 keeps only 0, and 8 moves to the new cluster 2, since it lies above the pair's
    // mean of 4.
    ASSERT_TRUE(ColorQuantizer::median_cut(clusters, 3));
    EXPECT_EQ(clusters[0].elements()->count(), 1u);
    EXPECT_EQ(clusters[1].elements()->count(), 2u);
    EXPECT_TRUE(clusters[2].FindElement(index_of_argb(0, 8, 0, 0)));
}

TEST(WeftkitQuantizer, PaletteRoundingAndAdjust)
{
    // Means of 254.5 round to 255; 0.49 rounds to 0.
    // Two pixels 254 and 255 in one cluster (palette of two with only one colour group).
    const std::vector<uint32_t> pixels = {0xFF000000u, 0xFF000000u, 0xFFFE0000u, 0xFFFF0000u};
    std::vector<pixel32> palette(2);
    ColorQuantizer q;
    // Eight bits per channel, so no masking shifts the values; two pixels are black with full
    // alpha, and red 254 and 255 form the other group.
    ASSERT_TRUE(q.Init(pixels.data(), palette.data(), 4, 1, false, nullptr, 8, 8, 8, 8));
    ASSERT_TRUE(q.MakePaletteWithMedianCut(2));
    std::vector<uint32_t> got = {packed(palette[0]), packed(palette[1])};
    // Sorted because only the pair of colours matters, not their slot.
    std::sort(got.begin(), got.end());
    EXPECT_EQ(got, (std::vector<uint32_t>{index_of_argb(255, 0, 0, 0), index_of_argb(255, 255, 0, 0)}));
    EXPECT_EQ(q.uniqueNum(), 2);

    // adjust_palette: duplicates become the smallest value and the run before the
    // first entry with a blue byte is reversed.
    pixel32 plt[4] = {{0, 0, 0, 1}, {0, 5, 0, 0}, {0, 5, 0, 0}, {0, 2, 0, 0}};
    uint16_t unique = 0;
    ColorQuantizer::adjust_palette(plt, 4, unique);
    EXPECT_EQ(unique, 3);
    EXPECT_EQ(plt[0], (pixel32{0, 5, 0, 0}));
    EXPECT_EQ(plt[1], (pixel32{0, 2, 0, 0}));
    EXPECT_EQ(plt[2], (pixel32{0, 2, 0, 0}));
    EXPECT_EQ(plt[3], (pixel32{0, 0, 0, 1}));
}

// ---- distortion ----

std::vector<uint32_t> rgbOf(const GWorld &g)
{
    std::vector<uint32_t> out;
    for (int y = 0; y < g.height(); ++y)
        for (int x = 0; x < g.width(); ++x)
            out.push_back(narrow(g.color(x, y)));
    return out;
}

QDPoint pt(int h, int v)
{
    // The first member of QDPoint receives the vertical coordinate, so pt takes x then y and
    // stores them in that order swapped.
    return QDPoint{int16_t(v), int16_t(h)};
}

TEST(WeftkitDistort, IdentityOffsetAndDoubling)
{
    const std::vector<uint32_t> pixels = {1, 2, 3, 4, 5, 6};
    Lent32 w(3, 2, pixels, 1);
    // Corners run top-left, top-right, bottom-right, bottom-left; a quad the world's own size
    // returns it unchanged.
    auto same = GetDistorted(*w.world, pt(0, 0), pt(3, 0), pt(3, 2), pt(0, 2));
    ASSERT_TRUE(same);
    EXPECT_EQ(same->width(), 3);
    EXPECT_EQ(same->height(), 2);
    EXPECT_EQ(rgbOf(*same), pixels);

    // Moving the quad to x 100 and y -7 changes nothing but position: the output is still the 3 x
    // 2 pixels.
    auto shifted = GetDistorted(*w.world, pt(100, -7), pt(103, -7), pt(103, -5), pt(100, -5));
    ASSERT_TRUE(shifted);
    EXPECT_EQ(rgbOf(*shifted), pixels);

    // A quad twice as wide and tall repeats each source pixel in a 2 x 2 block.
    auto doubled = GetDistorted(*w.world, pt(0, 0), pt(6, 0), pt(6, 4), pt(0, 4));
    ASSERT_TRUE(doubled);
    EXPECT_EQ(rgbOf(*doubled), (std::vector<uint32_t>{1, 1, 2, 2, 3, 3,
                                                      1, 1, 2, 2, 3, 3,
                                                      4, 4, 5, 5, 6, 6,
                                                      4, 4, 5, 5, 6, 6}));
    // All four corners on x = 0 give no width, so nothing is returned.
    EXPECT_FALSE(GetDistorted(*w.world, pt(0, 0), pt(0, 0), pt(0, 5), pt(0, 5))) << "no width";

    Lent32 one(1, 1, {0xABCDEF});
    auto dot = GetDistorted(*one.world, pt(0, 0), pt(1, 0), pt(1, 1), pt(0, 1));
    ASSERT_TRUE(dot);
    EXPECT_EQ(rgbOf(*dot), (std::vector<uint32_t>{0xABCDEF}));
}

TEST(WeftkitDistort, GridEdgesAndInterpolation)
{
    PixGrid grid;
    // A 9 x 6 quad cut into 3 columns by 2 rows puts the points 3 apart across and 3 apart down,
    // so GetPoint(grid, 2, 1) is (6, 3).
    ASSERT_TRUE(IPixGrid(grid, pt(0, 0), pt(10, 0), pt(10, 10), pt(0, 10), 1, 1));
    EXPECT_EQ(grid.itsPts.size(), 4u) << "one cell: only the corners";
    EXPECT_EQ(GetPoint(grid, 1, 1), pt(10, 10));
    ASSERT_TRUE(IPixGrid(grid, pt(0, 0), pt(9, 0), pt(9, 6), pt(0, 6), 3, 2));
    EXPECT_EQ(GetPoint(grid, 1, 0), pt(3, 0));
    EXPECT_EQ(GetPoint(grid, 2, 1), pt(6, 3));
    EXPECT_EQ(GetPoint(grid, 3, 1), pt(9, 3));
    EXPECT_EQ(FindInterPt(pt(0, 0), pt(10, 5), 4, 1), pt(3, 1)); // 2.5 and 1.25 round to 3 and 1
    // Zero columns are refused.
    EXPECT_FALSE(IPixGrid(grid, pt(0, 0), pt(1, 0), pt(1, 1), pt(0, 1), 0, 1));
}

} // namespace
