/*
 * Tests the picture engine methods against the fixture's rt(). The helpers build raster pictures
 * from lists of 0xRRGGBB values, read any picture back as RGB with the alpha masked off, and
 * record vector pictures made of one filled rectangle. Each test calls a Methods entry with
 * picture ids, then checks the returned id, the pixels, or that inputs meant to fail give 0 and
 * leave pictures unchanged: id 0, ids that name nothing, and vector or empty pictures.
 */
#include <gtest/gtest.h>

#include <QPainter>
#include <QPicture>

#include "loadedweftkit.h"
#include "app/pluginruntime.h"
#include "engines.h"
#include "methods.h"
#include "ids.h"
#include "quickdraw.h"
#include "registration.h"
#include "runtime.h"

namespace {

using namespace Weftkit;

// The engine methods on pictures lent by the program's own loader and runtime.
class WeftkitEngineMethods : public LoadedWeftkit
{
protected:
    // rgb is read in row-major order and must hold w * h entries; index i goes to (i % w, i / w).
    // The alpha is forced to 0xFF.
    WfPicture picture(int w, int h, const std::vector<QRgb> &rgb)
    {
        QImage image(w, h, QImage::Format_ARGB32);
        for (int i = 0; i < w * h; ++i)
            image.setPixel(i % w, i / w, 0xFF000000u | rgb[size_t(i)]);
        return rt().addPicture(image);
    }
    std::vector<QRgb> pixels(WfPicture id)
    {
        // Converting to ARGB32 first makes indexed and 1-bit pictures read back as colours. The
        // mask strips the alpha, so comparisons use 0xRRGGBB.
        const QImage image = rt().picture(id).convertToFormat(QImage::Format_ARGB32);
        std::vector<QRgb> out;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                out.push_back(image.pixel(x, y) & 0x00FFFFFFu);
        return out;
    }
    WfPicture vectorPicture(int w, int h, QColor fill)
    {
        // The painter's scope ends the recording before the picture is added.
        QPicture recording;
        {
            QPainter p(&recording);
            p.fillRect(QRect(0, 0, w, h), fill);
        }
        return rt().addVectorPicture(recording, QSize(w, h));
    }
};

TEST_F(WeftkitEngineMethods, AdjustmentsAnswerNewPicturesAndLeaveSelf)
{
    const WfPicture self = picture(2, 1, {0xFF0000, 0x808080});
    auto hue = Methods::WfHueSaturation;
    const WfPicture shifted = hue(self, 120 + 65536, 0, 0); // cut to 16 bits: 120
    ASSERT_NE(shifted, 0);
    // The expected result: the red pixel becomes 0x0000FF, while the grey keeps its value and self
    // is left unchanged.
    EXPECT_EQ(pixels(shifted), (std::vector<QRgb>{0x0000FF, 0x808080}));
    EXPECT_EQ(pixels(self), (std::vector<QRgb>{0xFF0000, 0x808080}));

    // Into a given world: self drawn there, then adjusted; that picture is the answer.
    const WfPicture into = picture(2, 1, {0, 0});
    // With a target, the answer is the target's own id, not a new picture.
    EXPECT_EQ(hue(self, 60, 0, into), into);
    EXPECT_EQ(pixels(into), (std::vector<QRgb>{0x000000, 0x808080}));
    // A target that is not a world: nil, and neither picture changes.
    const WfPicture vector = vectorPicture(2, 1, Qt::red);
    // A vector target gives 0, and the pixels checked next show that self is unchanged.
    EXPECT_EQ(hue(self, 60, 0, vector), 0);
    EXPECT_EQ(pixels(self), (std::vector<QRgb>{0xFF0000, 0x808080}));

    auto bal = Methods::WfColorBal;
    const WfPicture balanced = bal(vector, -100, 0, 0); // any picture, vectors too
    ASSERT_NE(balanced, 0);
    // A colour balance of -100 on a red vector reads back as black in both pixels.
    EXPECT_EQ(pixels(balanced), (std::vector<QRgb>{0x000000, 0x000000}));
    EXPECT_EQ(bal(0, 0, 0, 0), 0);
}

TEST_F(WeftkitEngineMethods, CountIndexCheckAndReplace)
{
    const WfPicture self = picture(3, 1, {0x112233, 0x445566, 0x112233});
    auto count = Methods::WfCountColors;
    // Three pixels with two distinct colours give 2.
    EXPECT_EQ(count(self), 2);
    auto check = Methods::WfCheckColor;
    EXPECT_TRUE(check(self, 0x445566));
    EXPECT_FALSE(check(self, 0x445567));
    auto index = Methods::WfGetIndexPicture;
    const WfPicture indexed = index(self);
    ASSERT_NE(indexed, 0);
    // The indexed picture is Indexed8 and reads back with the same colours in the same order.
    EXPECT_EQ(rt().picture(indexed).format(), QImage::Format_Indexed8);
    EXPECT_EQ(pixels(indexed), (std::vector<QRgb>{0x112233, 0x445566, 0x112233}));

    auto replace = Methods::WfReplaceColor;
    replace(self, 0x112233, 0xABCDEF);
    EXPECT_EQ(pixels(self), (std::vector<QRgb>{0xABCDEF, 0x445566, 0xABCDEF}));
    auto swap = Methods::WfInterchangeColors;
    // The swap goes both ways in one pass, so neither colour ends up as the other's replacement
    // twice.
    swap(self, 0xABCDEF, 0x445566);
    EXPECT_EQ(pixels(self), (std::vector<QRgb>{0x445566, 0xABCDEF, 0x445566}));
    auto replaceAll = Methods::WfReplaceColors;
    // Pairs are taken in order. 0x445566 becomes 0x000001, and 0xABCDEF, which has no counterpart
    // in the second list, stays.
    replaceAll(self, rt().addArray({0x445566, 0xABCDEF}), rt().addArray({0x000001}));
    EXPECT_EQ(pixels(self), (std::vector<QRgb>{0x000001, 0xABCDEF, 0x000001}));
    // A source list of 0 changes nothing.
    replaceAll(self, 0, rt().addArray({0x1}));
    EXPECT_EQ(pixels(self), (std::vector<QRgb>{0x000001, 0xABCDEF, 0x000001}));
}

TEST_F(WeftkitEngineMethods, SelectionsAsRegionIdsAndMaskPictures)
{
    const WfPicture self = picture(3, 3, {0, 0, 0, 0, 0xFFFFFF, 0, 0, 0, 0});
    auto select = Methods::WfGetAutoSelection;
    // Selecting from (0, 0) takes the black ring around the white centre, so (1, 1) is outside the
    // region.
    const int32_t ring = select(self, 0, 0, 0, true);
    ASSERT_NE(ring, 0);
    const std::shared_ptr<const Region> region = Handles::find<Region>(ring);
    ASSERT_NE(region, nullptr);
    EXPECT_FALSE(region->area.contains(QPoint(1, 1)));
    const int32_t filled = select(self, 0, 0, 0, false);
    ASSERT_NE(Handles::find<Region>(filled), nullptr);
    EXPECT_EQ(Handles::find<Region>(filled)->area, QRegion(0, 0, 3, 3));
    // x = 3 falls outside a picture 3 columns wide, so the answer is 0.
    EXPECT_EQ(select(self, 3, 0, 0, true), 0);

    auto mask = Methods::WfGetSeedCFillMask;
    // Seeded at the white centre, the mask is 0 (black) only there and white everywhere else.
    const WfPicture m = mask(self, 1, 1, 0, false);
    ASSERT_NE(m, 0);
    EXPECT_EQ(pixels(m), (std::vector<QRgb>{0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0, 0xFFFFFF, 0xFFFFFF,
                                            0xFFFFFF, 0xFFFFFF}));

    // The caller's procedure through the selection: only the ring turns red.
    auto search = Methods::WfDoColorSearchProc;
    const WfPixelFunction red = [](uint32_t *c, int32_t *) {
        *c = 0xFF0000;
        return false;
    };
    // With the ring as the selection, all eight ring pixels turn red and the white centre keeps
    // its colour.
    search(self, red, 0, ring);
    EXPECT_EQ(pixels(self), (std::vector<QRgb>{0xFF0000, 0xFF0000, 0xFF0000, 0xFF0000, 0xFFFFFF, 0xFF0000,
                                               0xFF0000, 0xFF0000, 0xFF0000}));
    // A destination that is not a world, a forged region, or no procedure: nothing.
    const WfPicture blue = picture(1, 1, {0x0000FF});
    search(blue, red, vectorPicture(1, 1, Qt::white), 0);
    search(blue, red, 0, 0x7FFF1234);
    search(blue, nullptr, 0, 0);
    EXPECT_EQ(pixels(blue), (std::vector<QRgb>{0x0000FF}));
    // With no target and no region, the procedure covers the whole picture.
    search(blue, red, 0, 0);
    EXPECT_EQ(pixels(blue), (std::vector<QRgb>{0xFF0000}));
}

TEST_F(WeftkitEngineMethods, ReductionsFlipsRotationsCleanAndDistortion)
{
    // A 64-step grey ramp reduced to 16 colours.
    std::vector<QRgb> ramp;
    // 64 distinct greys, 0, 4, ... 252, in each channel.
    for (int i = 0; i < 64; ++i)
        ramp.push_back(uint32_t(i * 4) * 0x010101u);
    const WfPicture self = picture(64, 1, ramp);
    const WfPicture dest = picture(64, 1, std::vector<QRgb>(64, 0x123456));
    auto autoReduce = Methods::WfAutoReduceColors;
    // A count of 300 is refused, so dest keeps all 64 of its 0x123456 pixels.
    autoReduce(self, dest, 300, rt().addArray({}));
    EXPECT_EQ(pixels(dest), std::vector<QRgb>(64, 0x123456)) << "refused count leaves the pictures";
    autoReduce(self, dest, 16, rt().addArray({0xFF0000}));
    auto count = Methods::WfCountColors;
    EXPECT_LE(count(dest), 16);
    // The reduced picture keeps between 8 and 16 colours, and self is unchanged.
    EXPECT_GE(count(dest), 8);
    EXPECT_EQ(pixels(self), ramp);

    auto reduce = Methods::WfReduceColors;
    reduce(self, rt().addArray({0x000000, 0xFFFFFF}));
    EXPECT_EQ(count(self), 2);

    const WfPicture small = picture(2, 1, {0xA, 0xB});
    Methods::WfMirrorH(small);
    EXPECT_EQ(pixels(small), (std::vector<QRgb>{0xB, 0xA}));
    // A single row mirrored vertically stays the same.
    Methods::WfMirrorV(small);
    EXPECT_EQ(pixels(small), (std::vector<QRgb>{0xB, 0xA}));
    // Rotating the 2x1 row {B, A} right gives a 1x2 column with B above A; rotating it left gives
    // A above B.
    const WfPicture right = Methods::WfGetRotRight(small);
    EXPECT_EQ(rt().picture(right).size(), QSize(1, 2));
    EXPECT_EQ(pixels(right), (std::vector<QRgb>{0xB, 0xA}));
    const WfPicture left = Methods::WfGetRotLeft(small);
    EXPECT_EQ(pixels(left), (std::vector<QRgb>{0xA, 0xB}));

    auto clean = Methods::WfClean;
    const WfPicture speck = picture(3, 3, {1, 1, 1, 1, 9, 1, 1, 1, 1});
    clean(speck, 3, 0, 0);
    EXPECT_EQ(pixels(speck)[4], 9u) << "mode 3 does nothing";
    clean(speck, 2, 1, rt().addArray({9}));
    EXPECT_EQ(pixels(speck)[4], 9u) << "listed colours are kept";
    clean(speck, 0, 7 + 65536, 0);
    // After the two refusals above, this call replaces the lone 9 among eight 1s with 1.
    EXPECT_EQ(pixels(speck)[4], 1u);

    // Corners pack v low and h high.
    auto distort = Methods::WfGetDistort;
    // at(4, 2) packs to 0x00040002.
    const auto at = [](int h, int v) { return int32_t((uint32_t(uint16_t(h)) << 16) | uint16_t(v)); };
    // The corners (0,0), (4,0), (4,2) and (0,2) stretch the 2x1 picture over 4x2, so each pixel is
    // doubled in both directions.
    const WfPicture doubled = distort(small, at(0, 0), at(4, 0), at(4, 2), at(0, 2));
    ASSERT_NE(doubled, 0);
    EXPECT_EQ(pixels(doubled), (std::vector<QRgb>{0xB, 0xB, 0xA, 0xA, 0xB, 0xB, 0xA, 0xA}));
    // Four equal corners enclose nothing, and the answer is 0.
    EXPECT_EQ(distort(small, at(0, 0), at(0, 0), at(0, 0), at(0, 0)), 0);

    // Dissolve works on 1-bit pictures only.
    auto dissolve = Methods::WfDisolPixels;
    dissolve(small, 100);
    EXPECT_EQ(pixels(small), (std::vector<QRgb>{0xB, 0xA}));
    QImage mono(8, 2, QImage::Format_Mono);
    // Index 0 is white and index 1 is black; fill(0) makes all 16 pixels white.
    mono.setColorTable({0xFFFFFFFFu, 0xFF000000u});
    mono.fill(0);
    const WfPicture bits = rt().addPicture(mono);
    dissolve(bits, 3);
    int black = 0;
    for (QRgb p : pixels(bits))
        black += p == 0;
    // Exactly four of the 16 pixels must turn black.
    EXPECT_EQ(black, 4);
}

TEST_F(WeftkitEngineMethods, NonWorldsAndForgedIdsGiveTheFailureResults)
{
    const WfPicture vector = vectorPicture(4, 4, Qt::green);
    const WfPicture empty = vectorPicture(0, 0, Qt::green);
    EXPECT_EQ(Methods::WfHueSaturation(empty, 10, 10, 0), 0) << "no world of 0 x 0 pixels";
    EXPECT_EQ(Methods::WfColorBal(empty, 10, 10, 10), 0);
    // In turn: no id, an id that names nothing, a vector picture, and a vector picture of 0 x 0.
    for (WfPicture bad : {WfPicture(0), WfPicture(0x7FFF0000), vector, empty}) {
        EXPECT_EQ(Methods::WfCountColors(bad), 0);
        EXPECT_EQ(Methods::WfGetIndexPicture(bad), 0);
        EXPECT_EQ(Methods::WfGetRotRight(bad), 0);
        EXPECT_FALSE(Methods::WfCheckColor(bad, 0));
        EXPECT_EQ((Methods::WfGetAutoSelection(
                      bad, 0, 0, 0, true)),
                  0);
        EXPECT_EQ((Methods::WfGetDistort(
                      bad, 0, 0x00040000, 0x00040004, 4)),
                  0);
        Methods::WfMirrorH(bad);
        Methods::WfReduceColors(bad, rt().addArray({0}));
    }
    // The mirror and reduce calls left the vector picture green.
    EXPECT_EQ(pixels(vector).front(), 0x00FF00u);
}

} // namespace
