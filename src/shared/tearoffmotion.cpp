/*
 * Geometry for a torn-off window: whether a point lies in its resize corner, the size a drag
 * gives, where the window grows to show its picture whole, and the rectangles of a zoom from one
 * rectangle to another. Every function works only from its arguments and the constants, with no
 * state kept between calls.
 */
#include "shared/tearoffmotion.h"

#include <algorithm>
#include <cmath>

namespace TearOffMotion {

namespace {

constexpr int kCorner = 20;
constexpr int kScreenTopMargin = 20;

int lerp(int a, int b, double t)
{
    return int(std::lround(a + (b - a) * t));
}

} // namespace

bool inResizeCorner(QPoint at, QSize window)
{
    // Strict on every side: for a window 200 wide, x from 181 to 199 is in the corner.
    return at.x() > window.width() - kCorner && at.x() < window.width() && at.y() > window.height() - kCorner
           && at.y() < window.height();
}

QSize resizedSize(QSize atPress, QPoint delta, QSize picture, bool free)
{
    // The width never drops below kResizeFloor, whatever the drag.
    const int width = std::max(kResizeFloor, atPress.width() + delta.x());
    if (!free && picture.width() > 0 && picture.height() > 0) {
        // No floor of its own: a wide picture may make the window lower than the floor,
        // but its picture keeps a pixel of its height.
        const double height = double(picture.height()) * width / picture.width();
        return {width, std::max(1, int(height)) + kStrips};
    }
    return {width, std::max(kResizeFloor, atPress.height() + delta.y())};
}

std::optional<Expansion> expansion(const QRect &window, QSize picture, const QRect &area)
{
    if (!area.isEmpty()) {
        // The room is the area less the margin, and less the strips for height, never under a
        // pixel.
        const int roomW = std::max(1, area.width() - kExpansionRoom);
        const int roomH = std::max(1, area.height() - kExpansionRoom - kStrips);
        const qint64 pw = picture.width();
        const qint64 ph = picture.height();
        if (pw > 0 && ph > 0 && (pw > roomW || ph > roomH)) {
            // The largest size of its proportions that fits, at least a pixel a side.
            if (pw * roomH <= ph * roomW)
                picture = QSize(int(std::max<qint64>(1, pw * roomH / ph)), roomH);
            else
                picture = QSize(roomW, int(std::max<qint64>(1, ph * roomW / pw)));
        }
    }
    const int w = picture.width();
    const int h = picture.height() + kStrips;
    // No expansion when the window is already larger on both sides; being equal on either side
    // still counts as too small.
    if (w < window.width() && h < window.height())
        return std::nullopt;
    // The target is first centred on the window's own centre.
    int left = int(window.x() + window.width() / 2.0 - w / 2.0);
    int top = int(window.y() + window.height() / 2.0 - h / 2.0);
    if (!area.isEmpty()) {
        // In this order; the target is smaller than the area, so every clamp holds.
        left = std::max(left, area.x());
        if (left + w > area.x() + area.width())
            left = area.x() + area.width() - w;
        top = std::max(top, area.y() + kScreenTopMargin);
        if (top + h > area.y() + area.height())
            top = area.y() + area.height() - h;
    }

    Expansion result;
    result.target = QRect(left, top, w, h);
    result.bounds = window;
    // Only a side that is too small grows, taking the target's position and length; a side already
    // large enough keeps its place and size.
    if (window.width() < w) {
        result.bounds.moveLeft(left);
        result.bounds.setWidth(w);
    }
    if (window.height() < h) {
        result.bounds.moveTop(top);
        result.bounds.setHeight(h);
    }
    return result;
}

QRect centreDot(const QRect &r)
{
    // A one-pixel rectangle at the centre, for a zoom that starts or ends at a point.
    return {int(r.x() + r.width() / 2.0), int(r.y() + r.height() / 2.0), 1, 1};
}

std::vector<QRect> zoomSteps(const QRect &from, const QRect &to, int steps, Acceleration acceleration)
{
    std::vector<QRect> out;
    for (int i = 1; i <= steps; ++i) {
        // t runs from 1/steps to 1, so the last rectangle is exactly to and from itself is left
        // out; steps of zero or less gives an empty vector.
        const double t = double(i) / steps;
        double f = t;
        if (acceleration == Acceleration::SpeedingUp)
            f = t * t;
        else if (acceleration == Acceleration::SlowingDown)
            f = 1.0 - (1.0 - t) * (1.0 - t);
        out.emplace_back(lerp(from.x(), to.x(), f), lerp(from.y(), to.y(), f), lerp(from.width(), to.width(), f),
                         lerp(from.height(), to.height(), f));
    }
    return out;
}

} // namespace TearOffMotion
