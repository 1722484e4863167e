// A world painted onto a quadrilateral through a grid of interpolated points, one
// cell per source pixel.
#include "engines.h"

#include <algorithm>
#include <cmath>

namespace Weftkit::Engines {

namespace {

// 16.16 fixed point.
int64_t fixRatio(int64_t numer, int64_t denom)
{
    // Integer division truncates toward zero: 10 over 3 gives 655360 / 3 = 218453, about 3.3333 in
    // 16.16. FindInterPt returns early when parts is 0, so it never divides by zero here.
    return (numer * 65536) / denom;
}

int64_t fixMul(int64_t a, int64_t b)
{
    const int64_t p = a * b;
    // Rounds half away from zero. Adding 0x8000 to the magnitude and restoring the sign keeps
    // negative products symmetric, where a plain arithmetic shift would round them toward minus
    // infinity.
    return p >= 0 ? (p + 0x8000) >> 16 : -((-p + 0x8000) >> 16);
}

int32_t fixRound(int64_t f)
{
    // Uses the same rounding down to a whole number: 436906 (6.667) plus 0x8000 shifts to 7.
    return int32_t(f >= 0 ? (f + 0x8000) >> 16 : -((-f + 0x8000) >> 16));
}

// Fills a polygon: pixels whose centres lie inside it by the even-odd rule.
void fillPolygon(GWorld &world, const QDPoint (&pts)[4], QRgb color)
{
    // Bounding rows of the four corners. They are clamped next, with bottom exclusive, so only
    // rows inside the world are scanned.
    int top = pts[0].v, bottom = pts[0].v;
    for (const QDPoint &p : pts) {
        top = std::min<int>(top, p.v);
        bottom = std::max<int>(bottom, p.v);
    }
    top = std::max(top, 0);
    bottom = std::min(bottom, world.height());
    for (int y = top; y < bottom; ++y) {
        const double cy = y + 0.5;
        double xs[4];
        int n = 0;
        for (int i = 0; i < 4; ++i) {
            const QDPoint &a = pts[i], &b = pts[(i + 1) % 4];
            // Vertices have whole-number v and cy is a half, so a horizontal edge always lands
            // here and is skipped. That keeps b.v - a.v nonzero below.
            if ((a.v <= cy) == (b.v <= cy))
                continue;
            xs[n++] = a.h + (cy - a.v) * double(b.h - a.h) / double(b.v - a.v);
        }
        // At most four crossings: an insertion sort, which also keeps GCC from seeing
        // std::sort's 16-element threshold run past the array.
        for (int i = 1; i < n; ++i)
            for (int j = i; j > 0 && xs[j] < xs[j - 1]; --j)
                std::swap(xs[j], xs[j - 1]);
        // Even-odd rule: fill from crossing 0 to 1 and from 2 to 3. A closed quadrilateral crosses
        // a row an even number of times.
        for (int i = 0; i + 1 < n; i += 2) {
            // A pixel is painted when its centre x + 0.5 lies in [xs[i], xs[i+1]). Crossings 2.3
            // and 5.5 give 2 and 5, painting x = 2..4, so cells sharing an edge neither overlap
            // nor leave a gap.
            const int from = std::max(0, int(std::ceil(xs[i] - 0.5)));
            const int to = std::min(world.width(), int(std::ceil(xs[i + 1] - 0.5)));
            for (int x = from; x < to; ++x)
                storePixel32(world.pixelAt(x, y), color);
        }
    }
}

} // namespace

QDPoint FindInterPt(QDPoint p1, QDPoint p2, int32_t parts, int32_t idx)
{
    // No divisions means there is nothing to step through.
    if (parts == 0)
        return p1;
    // Per-part step in 16.16, scaled by idx and rounded. Each point is measured from p1, so errors
    // never build up: h from 0 to 10 in 3 parts gives 7 at idx 2.
    const int64_t stepH = fixRatio(int64_t(p2.h) - p1.h, parts);
    const int64_t stepV = fixRatio(int64_t(p2.v) - p1.v, parts);
    const int64_t fixedIdx = int64_t(idx) * 65536;
    return QDPoint{int16_t(p1.v + fixRound(fixMul(stepV, fixedIdx))), int16_t(p1.h + fixRound(fixMul(stepH, fixedIdx)))};
}

bool IPixGrid(PixGrid &aPG, QDPoint cor1, QDPoint cor2, QDPoint cor3, QDPoint cor4, int32_t aDivsH, int32_t aDivsV)
{
    if (aDivsH < 1 || aDivsV < 1)
        return false;
    aPG.divsH = aDivsH;
    aPG.divsV = aDivsV;
    const int32_t across = aDivsH + 1;
    // Row-major layout with divsH + 1 points across and divsV + 1 rows; earlier contents are
    // discarded.
    aPG.itsPts.assign(size_t(across) * size_t(aDivsV + 1), QDPoint{});
    auto at = [&](int32_t i, int32_t j) -> QDPoint & { return aPG.itsPts[size_t(i) + size_t(j) * across]; };
    at(0, 0) = cor1;
    at(aDivsH, 0) = cor2;
    at(aDivsH, aDivsV) = cor3;
    at(0, aDivsV) = cor4;
    // Edges are filled before the interior, because the interior loop reads each column's top (j =
    // 0) and bottom (j = aDivsV) points.
    for (int32_t j = 1; j < aDivsV; ++j)
        at(aDivsH, j) = FindInterPt(cor2, cor3, aDivsV, j);
    for (int32_t i = 1; i < aDivsH; ++i)
        at(i, 0) = FindInterPt(cor1, cor2, aDivsH, i);
    for (int32_t j = aDivsV - 1; j >= 1; --j)
        at(0, j) = FindInterPt(cor1, cor4, aDivsV, j);
    for (int32_t i = aDivsH - 1; i >= 1; --i)
        at(i, aDivsV) = FindInterPt(cor4, cor3, aDivsH, i);
    // Each interior point lies on the straight run between its column's top-edge and bottom-edge
    // points.
    for (int32_t i = 1; i < aDivsH; ++i)
        for (int32_t j = 1; j < aDivsV; ++j)
            at(i, j) = FindInterPt(at(i, 0), at(i, aDivsV), aDivsV, j);
    return true;
}

QDPoint GetPoint(const PixGrid &aPG, int32_t h, int32_t v)
{
    // Out-of-range indices yield a value-initialised point instead of reading past itsPts.
    if (h < 0 || v < 0 || h > aPG.divsH || v > aPG.divsV)
        return QDPoint{};
    return aPG.itsPts[size_t(h) + size_t(v) * size_t(aPG.divsH + 1)];
}

void PaintPoint(const PixGrid &aPG, int32_t x, int32_t y, GWorld &world, QRgb color)
{
    // Corners go around the cell in order, so fillPolygon receives a closed, non-crossing outline
    // for that cell.
    const QDPoint cell[4] = {GetPoint(aPG, x, y), GetPoint(aPG, x + 1, y), GetPoint(aPG, x + 1, y + 1),
                             GetPoint(aPG, x, y + 1)};
    fillPolygon(world, cell, color);
}

std::unique_ptr<GWorld> GetDistorted(const GWorld &world, QDPoint p1, QDPoint p2, QDPoint p3, QDPoint p4)
{
    if (world.depth() != 32 || world.width() <= 0 || world.height() <= 0)
        return nullptr;
    QDPoint pts[4] = {p1, p2, p3, p4};
    int minH = pts[0].h, minV = pts[0].v;
    for (const QDPoint &p : pts) {
        minH = std::min<int>(minH, p.h);
        minV = std::min<int>(minV, p.v);
    }
    int width = 0, height = 0;
    // Shifts the corners so the smallest h and v become 0. Note QDPoint's order is {v, h}. Corners
    // with h from 10 to 110 give width 100.
    for (QDPoint &p : pts) {
        const int h = p.h - minH, v = p.v - minV;
        p = QDPoint{int16_t(v), int16_t(h)};
        width = std::max(width, h);
        height = std::max(height, v);
    }
    // Spans above the 16-bit coordinates wrap like the points did; make them refuse.
    if (width > 32767 || height > 32767)
        return nullptr;
    std::unique_ptr<GWorld> out = GWorld::create(width, height, 32);
    if (!out)
        return nullptr;
    PixGrid grid;
    // If there is no grid or the source cannot be locked, the new world is returned unpainted.
    if (!IPixGrid(grid, pts[0], pts[1], pts[2], pts[3], world.width(), world.height()) || !world.lockPixels())
        return out;
    // Each source pixel fills its own cell. The alpha byte is forced to 0xFF and the colour bytes
    // are kept.
    for (int y = 0; y < world.height(); ++y) {
        for (int x = 0; x < world.width(); ++x)
            PaintPoint(grid, x, y, *out, 0xFF000000u | (loadPixel32(world.pixelAt(x, y)) & 0x00FFFFFFu));
    }
    return out;
}

} // namespace Weftkit::Engines
