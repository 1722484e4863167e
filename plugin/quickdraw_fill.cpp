/*
 * Implements the 1-bit mask operations declared in quickdraw_fill.h on top of one scanline flood.
 * SeedCFill floods from a single seed through the caller's predicate and sets what it reached.
 * CalcCMask floods the clear pixels from every border pixel and sets whatever stayed unreached.
 * BitMapToRegion turns the set pixels into banded rectangles. The two fills keep a seen buffer of
 * width × height bytes indexed y * w + x, and every function returns without change unless the
 * world is 1 bit deep.
 */
#include "quickdraw_fill.h"

#include <vector>

namespace Weftkit::QD {

namespace {

// A scanline flood over a w x h grid from the given starts: visits the 4-connected
// pixels for which open answers true, marking them in seen.
template<class Open>
void flood(int w, int h, std::vector<QPoint> stack, std::vector<uint8_t> &seen, Open open)
{
    // A pixel can be pushed more than once before it is visited, so the seen test at pop time
    // discards repeats.
    while (!stack.empty()) {
        const QPoint p = stack.back();
        stack.pop_back();
        const int y = p.y();
        if (seen[size_t(y) * w + p.x()] || !open(p.x(), y))
            continue;
        // Grows the run left and right from the popped pixel, stopping at a seen pixel, a closed
        // pixel or the grid edge.
        int left = p.x(), right = p.x();
        while (left > 0 && !seen[size_t(y) * w + left - 1] && open(left - 1, y))
            --left;
        while (right + 1 < w && !seen[size_t(y) * w + right + 1] && open(right + 1, y))
            ++right;
        for (int x = left; x <= right; ++x)
            seen[size_t(y) * w + x] = 1;
        // For the rows above and below, only the first pixel of each unbroken stretch of open
        // pixels is pushed. For example, open pixels at x = 2..4 and 7 push (2, ny) and (7, ny).
        for (int ny : {y - 1, y + 1}) {
            if (ny < 0 || ny >= h)
                continue;
            bool inRun = false;
            for (int x = left; x <= right; ++x) {
                const bool candidate = !seen[size_t(ny) * w + x] && open(x, ny);
                if (candidate && !inRun)
                    stack.push_back(QPoint(x, ny));
                inRun = candidate;
            }
        }
    }
}

} // namespace

void SeedCFill(GWorld &mask, QPoint seed, const std::function<bool(int, int)> &inside)
{
    const int w = mask.width(), h = mask.height();
    if (mask.depth() != 1 || !mask.bounds().contains(seed))
        return;
    std::vector<uint8_t> seen(size_t(w) * size_t(h), 0);
    // The seed was checked against the bounds first, so inside is only asked about coordinates
    // inside the grid.
    flood(w, h, {seed}, seen, inside);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            if (seen[size_t(y) * w + x])
                mask.setIndex(x, y, 1);
}

void CalcCMask(GWorld &mask)
{
    const int w = mask.width(), h = mask.height();
    if (mask.depth() != 1 || w <= 0 || h <= 0)
        return;
    std::vector<uint8_t> seen(size_t(w) * size_t(h), 0);
    std::vector<QPoint> edges;
    // Corner pixels are pushed twice; the seen check makes the repeat harmless.
    for (int x = 0; x < w; ++x) {
        edges.push_back(QPoint(x, 0));
        edges.push_back(QPoint(x, h - 1));
    }
    for (int y = 0; y < h; ++y) {
        edges.push_back(QPoint(0, y));
        edges.push_back(QPoint(w - 1, y));
    }
    // Clear pixels reachable from the border form the outside. Everything else, meaning set pixels
    // and clear pixels fenced in by them, is set below.
    flood(w, h, std::move(edges), seen, [&mask](int x, int y) { return mask.index(x, y) == 0; });
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            if (!seen[size_t(y) * w + x])
                mask.setIndex(x, y, 1);
}

QRegion BitMapToRegion(const GWorld &mask)
{
    QRegion region;
    if (mask.depth() != 1)
        return region;
    // Row spans; a row with the same spans as the one above extends its band, so the
    // rectangles form the banded list a region is made of.
    QList<QRect> rects;
    // Index in rects of the first rectangle of the current band.
    qsizetype bandStart = 0;
    std::vector<std::pair<int, int>> previous, spans;
    for (int y = 0; y < mask.height(); ++y) {
        spans.clear();
        int x = 0;
        while (x < mask.width()) {
            if (mask.index(x, y) == 0) {
                ++x;
                continue;
            }
            const int start = x;
            while (x < mask.width() && mask.index(x, y) == 1)
                ++x;
            spans.emplace_back(start, x);
        }
        // A row with the same non-empty spans as the row above stretches that band down by one
        // row. For example, span [2,5) on rows 0 and 1 yields the single rectangle (2,0,3,2).
        if (!spans.empty() && spans == previous) {
            for (qsizetype i = bandStart; i < rects.size(); ++i)
                rects[i].setBottom(y);
            continue;
        }
        // An empty row appends nothing and clears previous, so the next non-empty row always opens
        // a new band.
        bandStart = rects.size();
        for (const auto &[from, to] : spans)
            rects.append(QRect(from, y, to - from, 1));
        previous = spans;
    }
    region.setRects(rects.constData(), int(rects.size()));
    return region;
}

} // namespace Weftkit::QD
