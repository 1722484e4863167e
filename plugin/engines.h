#pragma once

// The picture engines: pixel utilities over worlds, the per-pixel colour walk and the
// algorithms built on it (adjustments, selection, replacement, counting, reduction),
// flips, rotations, clean filters and distortion. Each works on a GWorld and never
// writes outside it; failures answer null, 0, false or leave the world as it was.

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include <QRect>
#include <QRegion>

#include "weftkit_plugin.h"
#include "world.h"

namespace Weftkit::Engines {

// ---- pixel utilities ----

// A copy of a host picture in a new world of its size and depth (32 for depth 0).
std::unique_ptr<GWorld> GetPictureGWorld(WfPicture picture);

// Uniform from 0 to Max inclusive (0 for a negative Max), from one generator.
int16_t RangedRdmMax(int16_t Max);
void seedRandom(uint32_t seed);

void FlipV32(GWorld &world);
void FlipH32(GWorld &world);
std::unique_ptr<GWorld> GetRotatedRight(const GWorld &world);
std::unique_ptr<GWorld> GetRotatedLeft(const GWorld &world);

// Copies the colours of the table's entries into the world's table, as many as both
// hold (value fields stay); nothing for a world without a table.
void SetTable(GWorld &world, const std::vector<RGBColor16> &table);

// The palette the median cut chooses for the world's pixels (5 significant bits per
// channel), maxColors entries; none for a count outside 2 to 256 or a world that is
// not 32-bit.
std::optional<std::vector<RGBColor16>> Get32PopularCTable(const GWorld &world, int maxColors);

// Majority filters on the interior pixels of a 32-bit world.
void Clean32General(GWorld &world, int16_t level);
void Clean32OnlyCols(GWorld &world, int16_t level, const std::vector<uint32_t> &colors);
void Clean32NoCols(GWorld &world, int16_t level, const std::vector<uint32_t> &colors);

// Single pixels of a 1-bit world; outside its bounds: false, and nothing set.
bool Pixel1IsBlack(const GWorld &world, QPoint point);
void Pixel1Set(GWorld &world, QPoint point, bool setIt);

// Turns white pixels of a 1-bit world black at random until flujo + 1 of them turned
// (at least one) or none is left white. Other depths are left alone.
void DisolvePixels(GWorld &world, int32_t flujo);

// ---- the colour walk ----

// A colour procedure: false writes the colour it left; true with an index writes that
// index into an indexed destination.
using ColorProc = bool (*)(void *state, RGBColor16 *color, int32_t *result);

// Passes every pixel of src inside area (and maskRgn, when given) through the
// procedure once, row by row and left to right, and writes the answer into the same
// place of dst (which may be src). Pixels outside either world are skipped.
void walk(GWorld &src, GWorld &dst, const QRect &area, ColorProc proc, void *state,
          const QRegion *maskRgn = nullptr);

template<class F>
void walk(GWorld &src, GWorld &dst, const QRect &area, F &f, const QRegion *maskRgn = nullptr)
{
    walk(
        src, dst, area,
        [](void *s, RGBColor16 *c, int32_t *r) { return (*static_cast<F *>(s))(c, r); }, &f, maskRgn);
}
template<class F>
void walk(GWorld &world, F &f)
{
    walk(world, world, world.bounds(), f);
}

int32_t max3(int32_t val1, int32_t val2, int32_t val3);
int32_t iMaxim(int32_t x, int32_t y, int32_t z);

// The caller's function over packed 0x00RRGGBB colours, in place or into dest.
void DoColorSearchProc(GWorld &world, WfPixelFunction pixFunct, GWorld *dest, const QRegion *maskRgn);

// ---- adjustments ----

// The hue and saturation step of one colour, kept with its working values.
struct HueSat
{
    int32_t percHue = 0;
    int32_t percSat = 0;
    int32_t maxVal = 0;
    int32_t minVal = 0;
    int32_t perc1 = 0;
    int32_t tempVal = 0;
    int16_t doComp = 0;

    void ProcesHueSat(RGBColor16 &color);
    void ProcessRGBMore(RGBColor16 &color, int32_t resto);
    void ProcessRGBLess(RGBColor16 &color, int32_t resto);
};

void DoHueSat(GWorld &world, int16_t aHuePerc, int16_t aSatPrec);
RGBColor16 ProcesColBal(const RGBColor16 &color, int32_t percRed, int32_t percGreen, int32_t percBlue);
void DoColBal(GWorld &world, int16_t redPerc, int16_t greenPerc, int16_t bluePerc);

// ---- selection and masks ----

bool DoCheckColor(GWorld &world, const RGBColor16 &checkColor);
// The connected area (4-connected) around hitPt whose colours lie within diff percent
// of the seed's, as a 1-bit mask of the world's size; enclosed holes filled when
// fillHoles. The mask is blank for a seed outside the world.
std::unique_ptr<GWorld> SelectionMask(GWorld &world, QPoint hitPt, int32_t diff, bool fillHoles);
// The selection as a region, or none when it is empty.
std::optional<QRegion> DoAutoSelection(GWorld &world, QPoint hitPt, int32_t diff, bool doHoles);
std::unique_ptr<GWorld> DoGetSeedCFillMask(GWorld &world, QPoint hitPt, int32_t diff, bool onlyExterior);

// ---- replacement, counting and reduction ----

void DoReplaceColor(GWorld &world, const RGBColor16 &oldColor, const RGBColor16 &newColor);
// Pairs up to the shorter list's length; the first pair naming a colour wins.
void DoReplaceColors(GWorld &world, const std::vector<uint32_t> &oldColors, const std::vector<uint32_t> &newColors);
void DoInterchangeColors(GWorld &world, const RGBColor16 &colorA, const RGBColor16 &colorB);
// Distinct colours in the order the walk first meets them, at most limit of them.
std::vector<RGBColor16> collectColors(GWorld &world, int limit);
// Distinct colours, at most 257.
int32_t DoCountCols(GWorld &world);
// An 8-bit world whose table holds the colours in the order first met; null above
// 256 colours.
std::unique_ptr<GWorld> DoGetIndexPicture(GWorld &world);
// Every pixel to the nearest list colour by the largest channel difference, ties to
// the lowest index; an empty list leaves the pixels.
void DoReduceColors(GWorld &world, const std::vector<uint32_t> &redColors);
// The index of the nearest target by the largest channel difference, ties to the
// lowest index (0 for an empty list).
size_t ProcesRedColors(const RGBColor16 &color, const std::vector<RGBColor16> &targets);
void reduceInto(GWorld &src, GWorld &dst, const std::vector<RGBColor16> &targets);
// The median-cut palette of numCols colours plus the kept colours (or the kept colours
// alone when numCols <= 0), every pixel of src mapped into dst. A positive count
// outside 2 to 256 leaves both worlds.
void DoAutoReduced(GWorld &src, GWorld &dst, int32_t numCols, const std::vector<uint32_t> &keepColors);

// ---- distortion ----

struct QDPoint
{
    int16_t v = 0;
    int16_t h = 0;
    friend bool operator==(const QDPoint &, const QDPoint &) = default;
};

// Grid points interpolated between four corners, (divsH + 1) * (divsV + 1) of them.
struct PixGrid
{
    std::vector<QDPoint> itsPts;
    int32_t divsH = 0;
    int32_t divsV = 0;
};

QDPoint FindInterPt(QDPoint p1, QDPoint p2, int32_t parts, int32_t idx);
bool IPixGrid(PixGrid &aPG, QDPoint cor1, QDPoint cor2, QDPoint cor3, QDPoint cor4, int32_t aDivsH, int32_t aDivsV);
QDPoint GetPoint(const PixGrid &aPG, int32_t h, int32_t v);
// Fills cell (x, y) of the grid in the world with the colour.
void PaintPoint(const PixGrid &aPG, int32_t x, int32_t y, GWorld &world, QRgb color);
// The world painted onto the quadrilateral p1 (top-left), p2, p3, p4; null when the
// quadrilateral spans no width or height, or the source is empty.
std::unique_ptr<GWorld> GetDistorted(const GWorld &world, QDPoint p1, QDPoint p2, QDPoint p3, QDPoint p4);

} // namespace Weftkit::Engines
