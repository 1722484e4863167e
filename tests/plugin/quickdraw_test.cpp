/*
 * Checks the plug-in's pixel worlds and its copies between them. Worlds are made with
 * GWorld::create, filled through 16-bit colours, and read back either narrowed or as raw image
 * pixels, whose alpha byte shows which pixels a copy wrote. The QuickDraw tests set a current port
 * or pass a Port, install search procedures around a copy, and remove each one afterwards so later
 * tests start with none.
 */
#include <gtest/gtest.h>

#include "quickdraw.h"
#include "transcolor.h"
#include "world.h"

namespace {

using namespace Weftkit;

// Gives a world whose every pixel is rgb, widened to 16 bits a channel; the size and depth must be
// ones create accepts, since the result is used unchecked.
std::unique_ptr<GWorld> filled(int w, int h, uint32_t rgb, int depth = 32)
{
    auto world = GWorld::create(w, h, depth);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            world->setColor(x, y, widen(rgb));
    return world;
}

TEST(World, MakesOnlyWhatItCanAndStartsOpaqueWhite)
{
    struct Case
    {
        int w, h, depth;
        bool made;
    };
    // Depths 0, 1, 8 and 32 are made and 16 and 4 are refused, as are zero or negative sides and a
    // width of 32768.
    for (const Case &c : {Case{3, 2, 32, true}, Case{3, 2, 0, true}, Case{3, 2, 8, true}, Case{9, 1, 1, true},
                          Case{0, 2, 32, false}, Case{2, 0, 32, false}, Case{-1, 2, 32, false},
                          Case{32768, 1, 32, false}, Case{2, 2, 16, false}, Case{2, 2, 4, false}}) {
        auto world = GWorld::create(c.w, c.h, c.depth);
        ASSERT_EQ(world != nullptr, c.made) << c.w << "x" << c.h << "@" << c.depth;
        if (!world)
            continue;
        // A depth of 0 asks for the default, which comes out as 32.
        EXPECT_EQ(world->depth(), c.depth == 0 ? 32 : c.depth);
        for (int y = 0; y < c.h; ++y)
            for (int x = 0; x < c.w; ++x)
                EXPECT_EQ(world->color(x, y), kWhite);
        if (world->depth() == 32) {
            EXPECT_EQ(qAlpha(world->image().pixel(0, 0)), 255);
        }
    }
    // An 8-bit world has a full 256-entry table whose last entry is black.
    EXPECT_EQ(GWorld::create(2, 2, 8)->colorTable().size(), 256u);
    EXPECT_EQ(GWorld::create(2, 2, 8)->colorTable().back().rgb, kBlack);
}

TEST(World, ColoursWidenAndNarrowByTheHighByte)
{
    // Widening repeats each byte (0xAB becomes 0xABAB), and narrowing keeps only the high byte, so
    // 0x1234 becomes 0x12.
    EXPECT_EQ(widen(0xAB12FF), (RGBColor16{0xABAB, 0x1212, 0xFFFF}));
    EXPECT_EQ(narrow(RGBColor16{0x1234, 0x5678, 0x9ABC}), 0x12569Au);
}

TEST(World, AViewNeedsAWholeRowAndADepthItKnows)
{
    std::vector<uchar> pixels(64);
    // Three pixels at 32 bits need 3 * 4 = 12 bytes a row, so 12 is accepted and 11 is too short
    // for a whole row.
    REALpictureDescription d{WF_PICTURE_WORLD, pixels.data(), 3, 2, 32, 12, nullptr, 0, 0};
    EXPECT_NE(GWorld::view(d), nullptr);
    d.bytesPerRow = 11;
    EXPECT_EQ(GWorld::view(d), nullptr);
    // With a long enough row, depth 16 is still refused, and so are missing pixels.
    d.bytesPerRow = 16;
    d.depth = 16;
    EXPECT_EQ(GWorld::view(d), nullptr);
    d.depth = 32;
    d.pixels = nullptr;
    EXPECT_EQ(GWorld::view(d), nullptr);
}

TEST(QuickDraw, TransferModesOnOnePixel)
{
    struct Case
    {
        const char *name;
        int mode;
        uint32_t src, dst, op, expected;
    };
    // Worked cases: notSrcCopy gives 0xFF minus each byte; addOver adds 0x8080 twice to 0x10100,
    // which wraps to 0x0100 and narrows to 0x01; subPin takes 0x40 - 0x80 and pins it at the op
    // colour 0x20; addPin pins 0x80 + 0x80 at 0xC0; a white source under srcOr, srcXor or
    // transparent leaves the destination as it was.
    const Case cases[] = {
        {"srcCopy", QD::srcCopy, 0x102030, 0xFFFFFF, 0, 0x102030},
        {"ditherCopy", QD::ditherCopy, 0x102030, 0xFFFFFF, 0, 0x102030},
        {"notSrcCopy", QD::notSrcCopy, 0x102030, 0xFFFFFF, 0, 0xEFDFCF},
        {"srcOr black over white", QD::srcOr, 0x000000, 0xFFFFFF, 0, 0x000000},
        {"srcOr white keeps", QD::srcOr, 0xFFFFFF, 0x336699, 0, 0x336699},
        {"srcXor black inverts", QD::srcXor, 0x000000, 0x336699, 0, 0xCC9966},
        {"srcXor white keeps", QD::srcXor, 0xFFFFFF, 0x336699, 0, 0x336699},
        {"srcBic black clears", QD::srcBic, 0x000000, 0x336699, 0, 0xFFFFFF},
        {"blend half", QD::blend, 0x000000, 0xFFFFFF, 0x808080, 0x7F7F7F},
        {"addPin", QD::addPin, 0x808080, 0x808080, 0xC0C0C0, 0xC0C0C0},
        {"addOver wraps", QD::addOver, 0x808080, 0x808080, 0, 0x010101},
        {"subPin", QD::subPin, 0x808080, 0x404040, 0x202020, 0x202020},
        {"addMax", QD::addMax, 0x10FF10, 0x801080, 0, 0x80FF80},
        {"adMin", QD::adMin, 0x10FF10, 0x801080, 0, 0x101010},
        {"transparent over a non-background colour", QD::transparent, 0x102030, 0xFFFFFF, 0, 0x102030},
        {"transparent leaves the background colour out", QD::transparent, 0xFFFFFF, 0x336699, 0, 0x336699},
    };
    for (const Case &c : cases) {
        auto src = filled(1, 1, c.src);
        auto dst = filled(1, 1, c.dst);
        QD::SavedPort saved;
        QD::SetGWorld(dst.get());
        // The op colour is what blend weighs with and what the pin modes pin at; the other modes
        // ignore it.
        QD::OpColor(widen(c.op));
        QD::CopyBits(*src, QD::GetGWorld(), src->bounds(), dst->bounds(), c.mode);
        EXPECT_EQ(narrow(dst->color(0, 0)), c.expected) << c.name;
    }
}

TEST(QuickDraw, CopiesScaleClipToTheRegionAndMakeWrittenPixelsOpaque)
{
    auto src = filled(2, 2, 0xFF0000);
    // The source is scaled by two into a 4x4 destination, so destination (x, y) takes source (x /
    // 2, y / 2).
    src->image().setPixel(1, 1, 0x000000FFu); // a transparent blue pixel: its alpha is not looked at
    auto dst = filled(4, 4, 0xFFFFFF);
    // Every destination pixel starts with alpha 0, so any pixel the copy writes shows up as alpha
    // 0xFF.
    dst->image().fill(0x00FFFFFFu);
    const QRegion leftHalf(0, 0, 2, 4);
    QD::CopyBits(*src, QD::Port{dst.get()}, src->bounds(), dst->bounds(), QD::srcCopy, &leftHalf);
    EXPECT_EQ(dst->image().pixel(0, 0), 0xFFFF0000u);
    EXPECT_EQ(dst->image().pixel(1, 1), 0xFFFF0000u);
    EXPECT_EQ(dst->image().pixel(1, 3), 0xFFFF0000u); // source (0, 1)
    EXPECT_EQ(dst->image().pixel(2, 0), 0x00FFFFFFu); // outside the region
    QD::CopyBits(*src, QD::Port{dst.get()}, src->bounds(), dst->bounds(), QD::srcCopy);
    // Without the region, (3, 3) takes source (1, 1): the blue pixel, now opaque even though its
    // alpha was 0.
    EXPECT_EQ(dst->image().pixel(3, 3), 0xFF0000FFu);

    // Unscaled, moved partly off the destination: the same rules.
    auto same = filled(2, 2, 0x00FF00);
    QD::CopyBits(*src, QD::Port{same.get()}, src->bounds(), src->bounds().translated(1, 0), QD::srcCopy);
    // Shifted right by one, column 0 receives nothing and keeps its own opaque green.
    EXPECT_EQ(same->image().pixel(0, 0), 0xFF00FF00u);
    EXPECT_EQ(same->image().pixel(1, 0), 0xFFFF0000u);
    EXPECT_EQ(same->image().pixel(1, 1), 0xFFFF0000u); // source (0, 1)
}

// A plain copy goes through wide vector stores: rows longer and shorter than a vector,
// and moved partly off the destination, copy every pixel once, made opaque.
TEST(QuickDraw, PlainCopiesOfEveryRowLengthAndOffset)
{
    struct Case
    {
        int width, shift;
    };
    // Widths on either side of 16, with shifts both ways; with width 9 and shift -8, only
    // destination x = 0 is written, from source x = 8.
    for (const Case &c : {Case{1, 0}, Case{5, 0}, Case{16, 0}, Case{17, 0}, Case{37, 0}, Case{37, 3}, Case{37, -5},
                          Case{40, 21}, Case{9, -8}}) {
        auto src = GWorld::create(c.width, 2, 32);
        auto dst = GWorld::create(c.width, 2, 32);
        for (int y = 0; y < 2; ++y)
            for (int x = 0; x < c.width; ++x) {
                // Alphas of every kind, which a plain copy does not keep.
                src->image().setPixel(x, y, (uint32_t(x * 37 % 256) << 24) | uint32_t(0x010203 * (x + 1) + y));
                dst->image().setPixel(x, y, 0x00ABCDEFu);
            }
        QD::CopyBits(*src, QD::Port{dst.get()}, src->bounds(), src->bounds().translated(c.shift, 0), QD::srcCopy);
        for (int y = 0; y < 2; ++y)
            for (int x = 0; x < c.width; ++x) {
                const int from = x - c.shift;
                // Destination x takes source x - shift; any pixel with no source keeps its
                // transparent 0x00ABCDEF.
                const QRgb expected = from >= 0 && from < c.width ? (src->image().pixel(from, y) | 0xFF000000u)
                                                                  : 0x00ABCDEFu;
                ASSERT_EQ(dst->image().pixel(x, y), expected)
                    << "width " << c.width << " shift " << c.shift << " at " << x << "," << y;
            }
    }
}

// Procedures for the three uses of an answer.
bool darken(RGBColor16 *c, int32_t *)
{
    // Answers false after changing the colour in place.
    c->red = c->green = c->blue = 0x1111;
    return false;
}

// Answers true and hands back 7; the test below writes it as the pixel's index into an 8-bit
// world.
bool indexSeven(RGBColor16 *, int32_t *result)
{
    *result = 7;
    return true;
}

TEST(QuickDraw, InstalledProceduresChangeColoursOrWriteIndexes)
{
    auto world = filled(3, 2, 0xABCDEF);
    QD::AddSearch(&darken);
    QD::CopyToItSelf(*world);
    QD::DelSearch(&darken);
    // darken sets 0x1111 a channel, which narrows to 0x11.
    EXPECT_EQ(narrow(world->color(2, 1)), 0x111111u);

    auto indexed = GWorld::create(3, 2, 8);
    QD::AddSearch(&indexSeven);
    QD::CopyBits(*world, QD::Port{indexed.get()}, world->bounds(), indexed->bounds(), QD::srcCopy);
    QD::DelSearch(&indexSeven);
    EXPECT_EQ(indexed->index(0, 0), 7);
    // Each DelSearch removed the one procedure its AddSearch installed, so none remains installed.
    EXPECT_EQ(QD::installedSearchCount(), 0);
}

TEST(QuickDraw, ADeepMaskBlendsEachChannel)
{
    auto src = filled(3, 1, 0x000000);
    auto dst = filled(3, 1, 0xFFFFFF);
    auto mask = filled(3, 1, 0x000000);
    mask->setColor(1, 0, widen(0xFFFFFF));
    mask->setColor(2, 0, widen(0x808080));
    // A black mask pixel takes the source and a white one keeps the destination; 0x808080 mixes
    // black and white channel by channel into 0x808080.
    QD::CopyMask(*src, *mask, QD::Port{dst.get()}, src->bounds(), mask->bounds(), dst->bounds());
    EXPECT_EQ(narrow(dst->color(0, 0)), 0x000000u);
    EXPECT_EQ(narrow(dst->color(1, 0)), 0xFFFFFFu);
    EXPECT_EQ(narrow(dst->color(2, 0)), 0x808080u);
}

TEST(QuickDraw, TheTransparentColourProcedure)
{
    int32_t result = 5;
    RGBColor16 pixel = widen(0x102030);
    setTransparentColor(widen(0x102030));
    // A pixel equal to the transparent colour in all 16 bits of each channel answers false.
    EXPECT_FALSE(ProcesTransColor(&pixel, &result));
    // Blue goes from 0x3030 to 0x3031; it still narrows to 0x30, yet it no longer matches.
    pixel.blue = quint16(pixel.blue + 1);
    EXPECT_TRUE(ProcesTransColor(&pixel, &result));
    // On true, neither the result nor the pixel is changed.
    EXPECT_EQ(result, 5);
    EXPECT_EQ(pixel.blue, 0x3031);
    setTransparentColor(std::nullopt);
    // With no transparent colour set, every pixel answers true.
    EXPECT_TRUE(ProcesTransColor(&pixel, &result));
}

} // namespace
