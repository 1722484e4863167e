// Picture methods over the colour engines, the quantizer, flips, rotations, cleaning
// and distortion: each locks its pictures for the whole call, hands their worlds to
// an engine and turns the answer back into a picture, number or region id.
#include "methods.h"

#include <QPainter>

#include "engines.h"
#include "hostpicture.h"
#include "ids.h"
#include "quickdraw.h"
#include "runtime.h"

namespace Weftkit::Methods {

namespace {

// Reads the runtime array from index 0 up to and including its upper bound, casting each integer
// to an unsigned colour. A bound below 0 gives an empty list, which the engines then receive as it
// is.
std::vector<uint32_t> colorList(WfArray array)
{
    std::vector<uint32_t> colors;
    const int32_t last = Runtime::REALGetArrayUBound(array);
    for (int32_t i = 0; i <= last; ++i)
        colors.push_back(uint32_t(Runtime::REALGetArrayInt(array, i)));
    return colors;
}

// A runtime point argument: each coordinate cut to 16 bits.
QPoint qdPoint(int32_t x, int32_t y)
{
    // For example x = 40000 becomes -25536, since only the low 16 bits survive the cast.
    return QPoint(int16_t(x), int16_t(y));
}

// A corner argument: v in the low 16 bits, h in the high 16 bits.
Engines::QDPoint corner(int32_t packedPoint)
{
    // For example 0x00050003 gives v = 3 and h = 5. A low half of 0xFFFF gives v = -1, because the
    // cast keeps the sign bit.
    return Engines::QDPoint{int16_t(packedPoint & 0xFFFF), int16_t(uint32_t(packedPoint) >> 16)};
}

} // namespace

// With no hueSatPic the adjustment goes into a fresh world taken from self and comes back as a new
// picture. With one, the given picture's own world is overwritten and that same id is returned
// rather than a new one.
WfPicture WfHueSaturation(WfPicture self, int32_t aHue, int32_t aSat, WfPicture hueSatPic)
{
    if (hueSatPic == 0) {
        std::unique_ptr<GWorld> world = Engines::GetPictureGWorld(self);
        if (!world)
            return 0;
        Engines::DoHueSat(*world, int16_t(aHue), int16_t(aSat));
        return Runtime::pictureFromWorld(std::move(world));
    }
    LockedPicture target(hueSatPic);
    GWorld *world = target.world();
    if (!world)
        return 0;
    // self drawn scaled into the given world, then adjusted there.
    QImage drawn(world->width(), world->height(), QImage::Format_ARGB32);
    if (drawn.isNull())
        return 0;
    // Cleared first so any area self does not cover stays transparent instead of holding
    // uninitialised pixels.
    drawn.fill(Qt::transparent);
    {
        // The painter lives in its own block so painting ends before the image is copied into the
        // world.
        QPainter painter(&drawn);
        Runtime::REALDrawPicturePrimitive(self, world->bounds(), &painter);
    }
    {
        // The saved port is restored when this block closes, so the world is the current port only
        // while the image is drawn.
        QD::SavedPort saved;
        QD::SetGWorld(world);
        QD::DrawImage(drawn, world->bounds());
    }
    // The adjustment runs over the whole world, including any pixels self did not paint.
    Engines::DoHueSat(*world, int16_t(aHue), int16_t(aSat));
    return hueSatPic;
}

// Always a new picture from a copy of self's world. Each channel argument is cut to 16 bits, so
// 70000 arrives as 4464.
WfPicture WfColorBal(WfPicture self, int32_t aRed, int32_t aGreen, int32_t aBlue)
{
    std::unique_ptr<GWorld> world = Engines::GetPictureGWorld(self);
    if (!world)
        return 0;
    Engines::DoColBal(*world, int16_t(aRed), int16_t(aGreen), int16_t(aBlue));
    return Runtime::pictureFromWorld(std::move(world));
}

// A picture with no world counts 0 colours.
int32_t WfCountColors(WfPicture self)
{
    LockedPicture picture(self);
    return picture.world() ? Engines::DoCountCols(*picture.world()) : 0;
}

// Both colours are widened to the 16-bit-per-channel form before the engine compares them; nothing
// happens without a world.
void WfReplaceColor(WfPicture self, uint32_t oldColor, uint32_t newColor)
{
    LockedPicture picture(self);
    if (GWorld *world = picture.world())
        Engines::DoReplaceColor(*world, widen(oldColor), widen(newColor));
}

WfPicture WfGetIndexPicture(WfPicture self)
{
    LockedPicture picture(self);
    GWorld *world = picture.world();
    return world ? Runtime::pictureFromWorld(Engines::DoGetIndexPicture(*world)) : 0;
}

int32_t WfGetAutoSelection(WfPicture self, int32_t x, int32_t y, int32_t diff, bool doHoles)
{
    LockedPicture picture(self);
    GWorld *world = picture.world();
    if (!world)
        return 0;
    // If the engine finds a region, it is stored in the handle table and its id is returned. 0
    // means either no world or no region.
    std::optional<QRegion> area = Engines::DoAutoSelection(*world, qdPoint(x, y), diff, doHoles);
    return area ? Handles::add(std::make_unique<Region>(Region{*area})) : 0;
}

void WfInterchangeColors(WfPicture self, uint32_t colorA, uint32_t colorB)
{
    LockedPicture picture(self);
    if (GWorld *world = picture.world())
        Engines::DoInterchangeColors(*world, widen(colorA), widen(colorB));
}

bool WfCheckColor(WfPicture self, uint32_t checkColor)
{
    LockedPicture picture(self);
    GWorld *world = picture.world();
    return world && Engines::DoCheckColor(*world, widen(checkColor));
}

void WfReplaceColors(WfPicture self, WfArray oldColors, WfArray newColors)
{
    LockedPicture picture(self);
    if (GWorld *world = picture.world())
        Engines::DoReplaceColors(*world, colorList(oldColors), colorList(newColors));
}

void WfDoColorSearchProc(WfPicture self, WfPixelFunction funct, WfPicture destPict, intptr_t maskRgn)
{
    LockedPicture picture(self);
    GWorld *world = picture.world();
    if (!world || !funct)
        return;
    const std::shared_ptr<const Region> mask = maskRgn ? Handles::find<Region>(maskRgn) : nullptr;
    if (maskRgn && !mask)
        return; // a forged region limits nothing we could know: write nothing
    const QRegion *area = mask ? &mask->area : nullptr;
    // With no destination the engine is given null. A destination that has no world makes the
    // whole call do nothing, not even the source-only search.
    if (destPict == 0) {
        Engines::DoColorSearchProc(*world, funct, nullptr, area);
        return;
    }
    LockedPicture dest(destPict);
    if (GWorld *destWorld = dest.world())
        Engines::DoColorSearchProc(*world, funct, destWorld, area);
}

void WfMirrorH(WfPicture self)
{
    LockedPicture picture(self);
    if (GWorld *world = picture.world())
        Engines::FlipH32(*world);
}

void WfMirrorV(WfPicture self)
{
    LockedPicture picture(self);
    if (GWorld *world = picture.world())
        Engines::FlipV32(*world);
}

// The rotated world is new; self's world is left as it was.
WfPicture WfGetRotRight(WfPicture self)
{
    LockedPicture picture(self);
    GWorld *world = picture.world();
    return world ? Runtime::pictureFromWorld(Engines::GetRotatedRight(*world)) : 0;
}

WfPicture WfGetRotLeft(WfPicture self)
{
    LockedPicture picture(self);
    GWorld *world = picture.world();
    return world ? Runtime::pictureFromWorld(Engines::GetRotatedLeft(*world)) : 0;
}

WfPicture WfGetSeedCFillMask(WfPicture self, int32_t x, int32_t y, int32_t diff, bool onlyExterior)
{
    LockedPicture picture(self);
    GWorld *world = picture.world();
    if (!world)
        return 0;
    return Runtime::pictureFromWorld(Engines::DoGetSeedCFillMask(*world, qdPoint(x, y), diff, onlyExterior));
}

void WfReduceColors(WfPicture self, WfArray redColors)
{
    LockedPicture picture(self);
    if (GWorld *world = picture.world())
        Engines::DoReduceColors(*world, colorList(redColors));
}

// Both pictures stay locked through the reduction; if either has no world, nothing is written.
void WfAutoReduceColors(WfPicture self, WfPicture destPic, int32_t numCols, WfArray keepColors)
{
    LockedPicture source(self);
    LockedPicture dest(destPic);
    GWorld *from = source.world();
    GWorld *to = dest.world();
    if (!from || !to)
        return;
    Engines::DoAutoReduced(*from, *to, numCols, colorList(keepColors));
}

void WfClean(WfPicture self, int32_t mode, int32_t level, WfArray selColors)
{
    LockedPicture picture(self);
    GWorld *world = picture.world();
    if (!world)
        return;
    // Only modes 0 to 2 do anything, and selColors is read only by modes 1 and 2. Level is cut to
    // 16 bits.
    switch (mode) {
    case 0: Engines::Clean32General(*world, int16_t(level)); break;
    case 1: Engines::Clean32OnlyCols(*world, int16_t(level), colorList(selColors)); break;
    case 2: Engines::Clean32NoCols(*world, int16_t(level), colorList(selColors)); break;
    default: break;
    }
}

void WfDisolPixels(WfPicture self, int32_t flujo)
{
    LockedPicture picture(self);
    if (GWorld *world = picture.world())
        Engines::DisolvePixels(*world, flujo);
}

WfPicture WfGetDistort(WfPicture self, int32_t p1, int32_t p2, int32_t p3, int32_t p4)
{
    LockedPicture picture(self);
    GWorld *world = picture.world();
    if (!world)
        return 0;
    // Each of the four corners is unpacked from its packed argument before the engine builds the
    // new world.
    return Runtime::pictureFromWorld(Engines::GetDistorted(*world, corner(p1), corner(p2), corner(p3), corner(p4)));
}

} // namespace Weftkit::Methods
