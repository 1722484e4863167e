// Picture methods that stand on the world alone.
#include "methods.h"

#include <cstring>

#include <QPainter>

#include "hostpicture.h"
#include "ids.h"
#include "quickdraw.h"
#include "runtime.h"

namespace Weftkit::Methods {

namespace {

// The entry of an indexed world's table, or null when the index lies outside it.
ColorSpec *tableEntry(GWorld *world, int32_t index)
{
    // A null world, a negative index, or one at or past the table's size all give null, so callers
    // can skip the edit without further checks.
    if (!world || index < 0 || index >= int32_t(world->colorTable().size()))
        return nullptr;
    return &world->colorTable()[size_t(index)];
}

} // namespace

WfPicture WfGetCopy(WfPicture self)
{
    // Declared before both pictures so the previous port is restored only after they are released.
    QD::SavedPort saved;
    LockedPicture source(self);
    if (!source.isLocked() || source.width() <= 0 || source.height() <= 0)
        return 0;
    // A source reporting depth 0 is copied into a 32-bit picture.
    const int depth = source.depth() == 0 ? 32 : source.depth();
    const WfPicture copy = Runtime::REALNewPicture(source.width(), source.height(), depth);
    if (copy == 0)
        return 0;
    LockedPicture target(copy);
    GWorld *to = target.world();
    // When the new picture has no world, the blank copy is returned as it is.
    if (!to)
        return copy;
    const QRect rect(0, 0, source.width(), source.height());
    if (GWorld *from = source.world()) {
        // An indexed copy takes the source's table, so every index stays the same colour.
        if (from->depth() == to->depth() && from->depth() != 32) {
            to->colorTable() = from->colorTable();
            to->colorTableChanged();
        }
        QD::SetGWorld(to);
        // The same rectangle is used on both sides, so the copy is pixel for pixel with no
        // scaling.
        QD::CopyBits(*from, QD::GetGWorld(), rect, rect, QD::srcCopy);
    } else {
        // A picture with no world is drawn by the host into a transparent ARGB image, which is
        // then drawn into the copy's world.
        QImage drawn(rect.size(), QImage::Format_ARGB32);
        drawn.fill(Qt::transparent);
        {
            QPainter painter(&drawn);
            Runtime::REALDrawPicturePrimitive(self, rect, &painter);
        }
        QD::SetGWorld(to);
        QD::DrawImage(drawn, rect);
    }
    return copy;
}

WfPicture WfGetMask(WfPicture, uint32_t)
{
    // Answers 0 for every picture and colour.
    return 0;
}

int32_t WfColor2Index(WfPicture self, uint32_t findColor)
{
    LockedPicture picture(self);
    GWorld *world = picture.world();
    if (!world)
        return -1;
    const RGBColor16 wanted = widen(findColor);
    const std::vector<ColorSpec> &table = world->colorTable();
    // Linear search from index 0: with duplicate entries the lowest index wins. No world or no
    // match gives -1.
    for (size_t i = 0; i < table.size(); ++i)
        if (table[i].rgb == wanted)
            return int32_t(i);
    return -1;
}

void WfSetIndexColor(WfPicture self, int32_t index, uint32_t setColor)
{
    LockedPicture picture(self);
    ColorSpec *entry = tableEntry(picture.world(), index);
    if (!entry)
        return;
    entry->rgb = widen(setColor);
    // The world is told of the edited entry, as WfGetCopy does after replacing a table.
    picture.world()->colorTableChanged();
}

uint32_t WfGetIndexColor(WfPicture self, int32_t index)
{
    LockedPicture picture(self);
    const ColorSpec *entry = tableEntry(picture.world(), index);
    // 0 for no world or an index outside the table.
    return entry ? narrow(entry->rgb) : 0;
}

int32_t WfGetPicHandle(WfPicture self)
{
    LockedPicture picture(self);
    GWorld *world = picture.world();
    return world ? QD::GetPicHandle(*world) : 0;
}

void WfSetPixelsData(WfPicture self, int32_t dataHandle)
{
    LockedPicture picture(self);
    GWorld *world = picture.world();
    const std::shared_ptr<const DataHandle> data = Handles::find<DataHandle>(dataHandle);
    // The bytes are copied only when their count equals the world's size exactly. Any other
    // length, or a missing handle, leaves the pixels untouched.
    if (!world || !data || !world->lockPixels() || data->bytes.size() != world->size())
        return;
    std::memcpy(world->bits(), data->bytes.constData(), size_t(data->bytes.size()));
    world->unlockPixels();
}

void WfDoForEachPixel(WfPicture self, WfForEachPixelProc funct)
{
    LockedPicture picture(self);
    GWorld *world = picture.world();
    if (!world || !funct || world->depth() != 32 || !world->lockPixels())
        return;
    // One scratch word is shared by all calls of the procedure for this picture, starting at 0.
    uint32_t scratch = 0;
    // Every pixel once, row padding never: the procedure sees 0x00RRGGBB and the
    // pixel's alpha is put back over whatever it wrote there.
    for (int y = 0; y < world->height(); ++y) {
        for (int x = 0; x < world->width(); ++x) {
            uchar *at = world->pixelAt(x, y);
            const uint32_t alpha = loadPixel32(at) & 0xFF000000u;
            uint32_t pixel = loadPixel32(at) & 0x00FFFFFFu;
            // For example, a pixel 0x80FF0000 is shown as 0x00FF0000. If the procedure writes
            // 0x12345678, the stored pixel is 0x80345678.
            funct(&pixel, &scratch);
            storePixel32(at, alpha | (pixel & 0x00FFFFFFu));
        }
    }
    world->unlockPixels();
}

void WfCopyBits(WfPicture self, WfPicture copyPic, int32_t x, int32_t y)
{
    LockedPicture target(self);
    LockedPicture source(copyPic);
    GWorld *to = target.world();
    GWorld *from = source.world();
    if (!to || !from)
        return;
    // The same pixels on both sides: copy from a snapshot so the move does not smear.
    std::unique_ptr<GWorld> snapshot;
    if (from->bits() == to->bits()) {
        snapshot = GWorld::fromImage(from->image());
        if (!snapshot)
            return;
        from = snapshot.get();
    }
    QD::SavedPort saved;
    QD::SetGWorld(to);
    const QRect srcRect = from->bounds();
    // The destination has the source's size, moved by x and y cut to 16 bits.
    const QRect dstRect = srcRect.translated(int16_t(x), int16_t(y));
    const WfPicture maskId = Runtime::REALGetPictureMask(copyPic, false);
    // When copyPic has a mask that is a world, the copy goes through it and returns early;
    // otherwise a plain srcCopy is made.
    if (maskId != 0) {
        LockedPicture mask(maskId);
        if (GWorld *maskWorld = mask.world()) {
            QD::CopyMask(*from, *maskWorld, QD::GetGWorld(), srcRect, srcRect, dstRect);
            return;
        }
    }
    QD::CopyBits(*from, QD::GetGWorld(), srcRect, dstRect, QD::srcCopy);
}

int32_t WfGetPixelFormat(WfPicture self)
{
    LockedPicture picture(self);
    GWorld *world = picture.world();
    // -1 when the picture has no world.
    return world ? world->pixelFormat() : -1;
}

} // namespace Weftkit::Methods
