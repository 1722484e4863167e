/*
 * Keeps a current port, which is either a world or a target drawn on with a QPainter, together
 * with its colours, a stack of colour search procedures and an optional open picture, and carries
 * out copies onto ports. CopyBits, CopyMask and CopyDeepMask describe a copy as a CopyJob. runCopy
 * then copies rows straight across when nothing needs converting, works out each pixel with
 * resultAt for a world, or builds an ARGB image of the visible part and draws it with the painter.
 * Search procedures run newest first, and they can supply an index for indexed worlds or decide
 * transparency. Between OpenCPicture and ClosePicture, every copy onto the current port is also
 * drawn into the picture's image.
 */
#include "quickdraw.h"

#include <algorithm>
#include <vector>

#include <QPainter>

#include "ids.h"
#include "runtime.h"

namespace Weftkit::QD {

namespace {

// Calls without a port argument, such as DrawImage, DrawPicture, portArea and portColors, work on
// this port.
Port g_port;
// Colours shared by every current port that is not a world.
PortColors g_painterColors;
// Appended to by AddSearch and walked from the back, so the newest procedure answers first.
std::vector<ColorSearchProc> g_searchProcs;
// Non-null only between OpenCPicture and ClosePicture.
std::unique_ptr<PicHandle> g_openPicture;

quint16 channelOp(int mode, quint16 s, quint16 d, quint16 op)
{
    // Each mode works on one 16-bit channel. Pinned modes clamp at op: addPin with s = d = 40000
    // and op = 65535 gives 65535, while addOver wraps the same sum, 80000, to 14464.
    switch (mode) {
    case srcOr: return s & d;
    case srcXor: return quint16(~(s ^ d));
    case srcBic: return quint16(d | ~s);
    case notSrcCopy: return quint16(~s);
    case notSrcOr: return quint16(~s & d);
    case notSrcXor: return s ^ d;
    case notSrcBic: return d | s;
    // blend weights the source by op: with op = 32768, s = 65535 and d = 0 mix to 32768.
    case blend: return quint16((quint32(s) * op + quint32(d) * (65535u - op)) / 65535u);
    case addPin: return quint16(std::min<quint32>(quint32(s) + d, op));
    case addOver: return quint16(quint32(s) + d);
    case subPin: return quint16(std::max<qint32>(qint32(d) - s, op));
    case addMax: return std::max(s, d);
    case subOver: return quint16(qint32(d) - s);
    case adMin: return std::min(s, d);
    default: return s; // srcCopy, transparent, ditherCopy and modes without arithmetic
    }
}

RGBColor16 applyMode(int mode, const RGBColor16 &s, const RGBColor16 &d, const RGBColor16 &op)
{
    return {channelOp(mode, s.red, d.red, op.red), channelOp(mode, s.green, d.green, op.green),
            channelOp(mode, s.blue, d.blue, op.blue)};
}

quint16 mix(quint16 d, quint16 r, quint16 m)
{
    // m is the mask's channel: 0 (black) takes r, 65535 (white) keeps d.
    return quint16((quint32(r) * (65535u - m) + quint32(d) * m) / 65535u);
}

int sourceCoordinate(int dst, int dstStart, int dstLength, int srcStart, int srcLength)
{
    // Equal lengths only shift. Otherwise the offset is scaled in 64 bits, so the product cannot
    // overflow int: mapping destination 10..19 onto source 0..4, x = 15 gives 5 * 5 / 10 = 2.
    if (dstLength == srcLength)
        return srcStart + (dst - dstStart);
    return srcStart + int(qint64(dst - dstStart) * srcLength / dstLength);
}

// What the painter's target holds at a port coordinate, when that can be read.
struct PainterTarget
{
    const QImage *image = nullptr;
    QPoint offset;

    // A target is readable only when the device is a QImage and the transform is at most a
    // translation.
    explicit PainterTarget(QPainter *painter)
    {
        QPaintDevice *device = painter->device();
        const QTransform t = painter->deviceTransform();
        if (device && device->devType() == QInternal::Image && t.type() <= QTransform::TxTranslate) {
            image = static_cast<const QImage *>(device);
            // The translation maps port coordinates to image pixels.
            offset = QPoint(int(t.dx()), int(t.dy()));
        }
    }
    RGBColor16 color(int x, int y) const
    {
        const QPoint p = QPoint(x, y) + offset;
        // Points outside the image, and every point of an unreadable target, read as white.
        if (!image || !image->valid(p))
            return kWhite;
        return fromRgb(image->pixel(p));
    }
};

struct CopyJob
{
    // Held by reference, so the source world must outlive the job.
    const GWorld &src;
    QRect srcRect;
    const GWorld *mask = nullptr;
    QRect maskRect;
    QRect dstRect;
    int mode = srcCopy;
    const QRegion *maskRgn = nullptr;
};

// Whether the result depends on what the destination holds.
bool readsDestination(const CopyJob &job)
{
    // A mask always blends with what the destination already holds.
    if (job.mask)
        return true;
    switch (job.mode) {
    case srcCopy:
    case notSrcCopy:
    case transparent:
    case ditherCopy: return false;
    // The arithmetic modes are those numbered from srcOr to adMin. The four listed above never
    // read the destination, even if their numbers fall in that range.
    default: return job.mode >= srcOr && job.mode <= adMin;
    }
}

// The colour a destination pixel gets, or false when it is left as it is. The
// destination's colour is read only when the mode or the mask needs it.
template<class DstColor>
bool resultAt(const CopyJob &job, int x, int y, DstColor dstColorAt, bool indexedDst, RGBColor16 *out, int *index)
{
    // The region is tested in destination coordinates, before any source pixel is read.
    if (job.maskRgn && !job.maskRgn->contains(QPoint(x, y)))
        return false;
    const int sx = sourceCoordinate(x, job.dstRect.left(), job.dstRect.width(), job.srcRect.left(), job.srcRect.width());
    const int sy = sourceCoordinate(y, job.dstRect.top(), job.dstRect.height(), job.srcRect.top(), job.srcRect.height());
    // Scaling can land outside the source world, and such pixels are skipped.
    if (!job.src.contains(sx, sy))
        return false;
    RGBColor16 c = job.src.color(sx, sy);
    int32_t result = 0;
    const bool searching = !g_searchProcs.empty();
    // A procedure receives c by address, so it may change the colour used from here on.
    const bool matched = searching && runSearch(c, result);
    const PortColors &colors = portColors();
    *index = -1;
    if (job.mode == transparent) {
        // With search procedures installed, transparency follows whether one of them matched;
        // without them, pixels equal to the back colour are skipped.
        if (searching ? !matched : c == colors.backColor)
            return false;
    } else if (matched && indexedDst && !job.mask) {
        *index = int(result);
        return true;
    }
    if (!job.mask && !readsDestination(job)) {
        *out = applyMode(job.mode, c, c, colors.opColor);
        return true;
    }
    const RGBColor16 dstColor = dstColorAt(x, y);
    RGBColor16 r = applyMode(job.mode, c, dstColor, colors.opColor);
    if (job.mask) {
        // The mask is sampled at the same relative position through its own rectangle, and its
        // colour weighs the mode's result against the old pixel.
        const int mx = sourceCoordinate(x, job.dstRect.left(), job.dstRect.width(), job.maskRect.left(),
                                        job.maskRect.width());
        const int my = sourceCoordinate(y, job.dstRect.top(), job.dstRect.height(), job.maskRect.top(),
                                        job.maskRect.height());
        if (!job.mask->contains(mx, my))
            return false;
        const RGBColor16 m = job.mask->color(mx, my);
        r = {mix(dstColor.red, r.red, m.red), mix(dstColor.green, r.green, m.green), mix(dstColor.blue, r.blue, m.blue)};
    }
    *out = r;
    return true;
}

// A copy that changes nothing on the way: same size, 32 bits on both sides, source copy,
// no mask, region or procedure; onto itself only in place.
bool plainCopy(const CopyJob &job, const GWorld &dst)
{
    if (job.mask || job.maskRgn || !g_searchProcs.empty() || (job.mode != srcCopy && job.mode != ditherCopy)
        || job.srcRect.size() != job.dstRect.size() || job.src.depth() != 32 || dst.depth() != 32)
        return false;
    // A world copied onto itself qualifies only when the source and destination rectangles match,
    // which leaves nothing to move.
    return &dst != &job.src || job.srcRect == job.dstRect;
}

// Copies a row made opaque. Built twice, chosen at load: with AVX2 the copy of a large
// world runs as fast as memcpy, where 16-byte stores ran at a third of its speed. The
// loop is vectorized in every build, the -O2 one included, whose cost model would
// leave it a pixel at a time for the few pixels at a row's end.
#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__)
__attribute__((target_clones("avx2", "default"), optimize("tree-loop-vectorize", "vect-cost-model=dynamic")))
#endif
void copyOpaque(uchar *__restrict to, const uchar *__restrict from, int count)
{
    // Forces the alpha byte of each word: 0x00123456 becomes 0xFF123456.
    for (int x = 0; x < count; ++x)
        storePixel32(to + x * 4, loadPixel32(from + x * 4) | 0xFF000000u);
}

void record(const QImage &drawn, const QRect &where)
{
    if (!g_openPicture)
        return;
    QPainter p(&g_openPicture->image);
    // Source mode replaces the picture's pixels, alpha included, instead of blending over them.
    p.setCompositionMode(QPainter::CompositionMode_Source);
    // The picture's image begins at its frame's corner, so port coordinates are shifted by that
    // corner.
    p.drawImage(where.topLeft() - g_openPicture->frame.topLeft(), drawn);
}

} // namespace

QRect visibleArea(QPainter *painter)
{
    const QPaintDevice *device = painter ? painter->device() : nullptr;
    if (!device)
        return {};
    bool invertible = false;
    // Inverting the device transform maps the device's pixels back to port coordinates: with a
    // translation of (10, 20), a 100 × 50 device shows the port rectangle at (-10, -20), 100 × 50.
    const QTransform toPort = painter->deviceTransform().inverted(&invertible);
    if (!invertible)
        return {};
    return toPort.mapRect(QRect(0, 0, device->width(), device->height()));
}

namespace {

// The painter a port draws with, when it is not a world.
QPainter *painterOf(const Port &port)
{
    // A painter set on the port takes precedence over its graphics.
    if (port.painter)
        return port.painter;
    return port.graphics ? Runtime::REALSelectGraphics(port.graphics) : nullptr;
}

void runCopy(const CopyJob &job, Port dst)
{
    // Empty rectangles, including an empty mask rectangle when a mask is given, draw nothing.
    if (job.srcRect.isEmpty() || job.dstRect.isEmpty() || (job.mask && job.maskRect.isEmpty()))
        return;
    if (dst.world) {
        GWorld &d = *dst.world;
        // Only destination pixels inside the world are visited.
        const QRect area = job.dstRect & d.bounds();
        const bool indexed = d.depth() != 32;
        const bool self = &d == &job.src;
        if (plainCopy(job, d)) {
            // Nothing to convert: rows are copied as they are, made opaque.
            if (!self)
                for (int y = area.top(); y <= area.bottom(); ++y) {
                    const int sy = y - job.dstRect.top() + job.srcRect.top();
                    // Rows with no source row are skipped rather than clamped.
                    if (sy < 0 || sy >= job.src.height())
                        continue;
                    // shift turns a destination column into its source column, and first and last
                    // clip to the columns the source has. With a source left of 5, a destination
                    // left of 0 and a source 20 wide, columns 0 to 14 are copied.
                    const int shift = job.srcRect.left() - job.dstRect.left();
                    const int first = std::max(area.left(), -shift);
                    const int last = std::min(area.right(), job.src.width() - 1 - shift);
                    if (first <= last)
                        copyOpaque(d.pixelAt(first, y), job.src.pixelAt(first + shift, sy), last - first + 1);
                }
            // A self copy moves nothing but is still recorded, which is how CopyToItSelf captures
            // a world into an open picture.
            if (g_openPicture && dst == g_port)
                record(d.image().copy(area).convertToFormat(QImage::Format_ARGB32), area);
            return;
        }
        for (int y = area.top(); y <= area.bottom(); ++y)
            for (int x = area.left(); x <= area.right(); ++x) {
                RGBColor16 r;
                int index = -1;
                // Pixels that resultAt declines keep their colour.
                if (!resultAt(job, x, y, [&d](int px, int py) { return d.color(px, py); }, indexed, &r, &index))
                    continue;
                // A search result is written as an index, and any other result as a colour.
                if (index >= 0)
                    d.setIndex(x, y, index);
                else
                    d.setColor(x, y, r, !self);
            }
        if (g_openPicture && dst == g_port)
            record(d.image().copy(area).convertToFormat(QImage::Format_ARGB32), area);
        return;
    }
    QPainter *painter = painterOf(dst);
    if (!painter)
        return;
    const PainterTarget target(painter);
    // Only the part the painter's device can show is composed.
    const QRect area = job.dstRect & visibleArea(painter);
    if (area.isEmpty())
        return;
    QImage out(area.size(), QImage::Format_ARGB32);
    if (out.isNull())
        return;
    // Pixels that resultAt declines stay transparent in out, so drawing with SourceOver leaves the
    // target unchanged there.
    out.fill(Qt::transparent);
    for (int y = 0; y < out.height(); ++y) {
        uchar *line = out.scanLine(y);
        for (int x = 0; x < out.width(); ++x) {
            const int px = area.left() + x, py = area.top() + y;
            RGBColor16 r;
            int index = -1;
            // Painter targets count as not indexed, so search results never become indexes here.
            if (resultAt(job, px, py, [&target](int tx, int ty) { return target.color(tx, ty); }, false, &r, &index))
                storePixel32(line + x * 4, toRgb(r));
        }
    }
    // save and restore keep the caller's composition mode.
    painter->save();
    painter->setCompositionMode(QPainter::CompositionMode_SourceOver);
    painter->drawImage(area.topLeft(), out);
    painter->restore();
    if (g_openPicture && dst == g_port)
        record(out, area);
}

} // namespace

Port GetGWorld()
{
    return g_port;
}

void SetGWorld(Port port)
{
    g_port = port;
}

PortColors &portColors()
{
    // Colours belong to the current world, or otherwise to the shared painter set; the setters
    // below change whichever one applies.
    return g_port.world ? g_port.world->colors() : g_painterColors;
}

void RGBForeColor(const RGBColor16 &color)
{
    portColors().foreColor = color;
}

void RGBBackColor(const RGBColor16 &color)
{
    portColors().backColor = color;
}

void OpColor(const RGBColor16 &color)
{
    portColors().opColor = color;
}

void AddSearch(ColorSearchProc proc)
{
    // Null procedures are ignored, and the same procedure may be added more than once.
    if (proc)
        g_searchProcs.push_back(proc);
}

void DelSearch(ColorSearchProc proc)
{
    // Searches from the back so that the newest copy is removed; std::next(it).base() is the
    // forward iterator for that element.
    const auto it = std::find(g_searchProcs.rbegin(), g_searchProcs.rend(), proc);
    if (it != g_searchProcs.rend())
        g_searchProcs.erase(std::next(it).base());
}

int installedSearchCount()
{
    return int(g_searchProcs.size());
}

bool runSearch(RGBColor16 &color, int32_t &result)
{
    // Runs newest first and stops at the first procedure that returns true; result has meaning
    // only in that case.
    for (auto it = g_searchProcs.rbegin(); it != g_searchProcs.rend(); ++it)
        if ((*it)(&color, &result))
            return true;
    return false;
}

void CopyBits(const GWorld &src, Port dst, const QRect &srcRect, const QRect &dstRect, int mode,
              const QRegion *maskRgn)
{
    runCopy(CopyJob{src, srcRect, nullptr, {}, dstRect, mode, maskRgn}, dst);
}

void CopyMask(const GWorld &src, const GWorld &mask, Port dst, const QRect &srcRect, const QRect &maskRect,
              const QRect &dstRect)
{
    // CopyMask always uses source copy and no region.
    runCopy(CopyJob{src, srcRect, &mask, maskRect, dstRect, srcCopy, nullptr}, dst);
}

void CopyDeepMask(const GWorld &src, const GWorld &mask, Port dst, const QRect &srcRect, const QRect &maskRect,
                  const QRect &dstRect, int mode, const QRegion *maskRgn)
{
    runCopy(CopyJob{src, srcRect, &mask, maskRect, dstRect, mode, maskRgn}, dst);
}

void CopyToItSelf(GWorld &world, const QRegion *maskRgn)
{
    // When the world is 32 bits deep and there is no region and no search procedure, this is the
    // in-place plain copy, so only the picture recording has an effect; otherwise each pixel is
    // recomputed through resultAt.
    CopyBits(world, Port{&world, nullptr}, world.bounds(), world.bounds(), srcCopy, maskRgn);
}

void OpenCPicture(const QRect &frame, int hRes, int vRes)
{
    // Replaces any picture still open. Its image starts white and frame-sized, and hRes and vRes
    // are only stored.
    g_openPicture = std::make_unique<PicHandle>();
    g_openPicture->frame = frame;
    g_openPicture->hRes = hRes;
    g_openPicture->vRes = vRes;
    g_openPicture->image = QImage(frame.size(), QImage::Format_ARGB32);
    g_openPicture->image.fill(Qt::white);
}

std::unique_ptr<PicHandle> ClosePicture()
{
    // Leaves no picture open, and returns null when none was open.
    return std::move(g_openPicture);
}

void DrawPicture(const PicHandle &picture, const QRect &dstRect)
{
    // The picture is drawn by source copy, scaled to dstRect, onto the current port.
    std::unique_ptr<GWorld> world = GWorld::fromImage(picture.image);
    if (world)
        CopyBits(*world, g_port, world->bounds(), dstRect, srcCopy);
}

QRect portArea()
{
    if (g_port.world)
        return g_port.world->bounds();
    return visibleArea(painterOf(g_port));
}

void DrawImage(const QImage &image, const QRect &dstRect)
{
    if (image.isNull() || dstRect.isEmpty())
        return;
    if (GWorld *world = g_port.world) {
        // A 32-bit world is painted directly and scaled by QPainter. Nothing drawn by this
        // function is recorded into an open picture.
        if (world->depth() == 32) {
            QPainter p(&world->image());
            p.drawImage(dstRect, image);
        } else {
            const QRect area = dstRect & world->bounds();
            for (int y = area.top(); y <= area.bottom(); ++y)
                for (int x = area.left(); x <= area.right(); ++x) {
                    const QRgb rgb = image.pixel(
                        sourceCoordinate(x, dstRect.left(), dstRect.width(), 0, image.width()),
                        sourceCoordinate(y, dstRect.top(), dstRect.height(), 0, image.height()));
                    // Indexed worlds take the nearest source pixel and treat alpha below 128 as
                    // transparent.
                    if (qAlpha(rgb) >= 128)
                        world->setColor(x, y, fromRgb(rgb));
                }
        }
        return;
    }
    if (QPainter *painter = painterOf(g_port))
        painter->drawImage(dstRect, image);
}

int32_t GetPicHandle(GWorld &world)
{
    // Returns 0 when lockPixels fails or nothing was captured; otherwise the picture is passed to
    // Handles::add.
    if (!world.lockPixels())
        return 0;
    SavedPort saved;
    // Making the world the current port lets the self copy below be recorded into the picture
    // opened over its bounds.
    SetGWorld(&world);
    OpenCPicture(world.bounds());
    CopyToItSelf(world);
    std::unique_ptr<PicHandle> picture = ClosePicture();
    if (!picture || picture->image.isNull())
        return 0;
    return Handles::add(std::move(picture));
}

} // namespace Weftkit::QD
