#include "app/screenplacement.h"

#include <algorithm>

#include <QGuiApplication>
#include <QRegion>
#include <QScreen>

namespace Utilidades {

namespace {

qint64 areaOf(const QRect &rect)
{
    return rect.isEmpty() ? 0 : qint64(rect.width()) * rect.height();
}

qint64 areaOf(const QRegion &region)
{
    qint64 total = 0;
    for (const QRect &rect : region)
        total += areaOf(rect);
    return total;
}

bool reachable(const QRect &bounds, const QList<QRect> &screens)
{
    QRegion desktop;
    for (const QRect &screen : screens)
        desktop += screen;
    const QRect extent = desktop.boundingRect();
    if (bounds.width() > extent.width() || bounds.height() > extent.height())
        return false;
    // The top edge is where the window is taken to move it.
    const QRect topEdge(bounds.left(), bounds.top(), bounds.width(), 1);
    if (!desktop.intersects(topEdge))
        return false;
    return 2 * areaOf(desktop.intersected(bounds)) >= areaOf(bounds);
}

qint64 squaredDistance(const QRect &a, const QRect &b)
{
    const qint64 dx = std::max({0, b.left() - a.right(), a.left() - b.right()});
    const qint64 dy = std::max({0, b.top() - a.bottom(), a.top() - b.bottom()});
    return dx * dx + dy * dy;
}

// The screen holding most of the bounds; where none holds any, the closest. The
// earlier screen wins a tie, so the main one first.
const QRect &nearestScreen(const QRect &bounds, const QList<QRect> &screens)
{
    const QRect *best = &screens.first();
    qint64 bestShared = -1;
    qint64 bestDistance = 0;
    for (const QRect &screen : screens) {
        const qint64 shared = areaOf(screen.intersected(bounds));
        const qint64 distance = squaredDistance(screen, bounds);
        if (shared > bestShared || (shared == 0 && bestShared == 0 && distance < bestDistance)) {
            best = &screen;
            bestShared = shared;
            bestDistance = distance;
        }
    }
    return *best;
}

int clampedStart(int start, int length, int areaStart, int areaLength)
{
    return std::max(areaStart, std::min(start, areaStart + areaLength - length));
}

} // namespace

QRect placeOnScreen(QRect bounds, QSize minimum, const QList<QRect> &screens)
{
    if (bounds.width() < minimum.width())
        bounds.setWidth(minimum.width());
    if (bounds.height() < minimum.height())
        bounds.setHeight(minimum.height());
    if (screens.isEmpty() || reachable(bounds, screens))
        return bounds;
    const QRect &screen = nearestScreen(bounds, screens);
    const QSize size(std::max(minimum.width(), std::min(bounds.width(), screen.width())),
                     std::max(minimum.height(), std::min(bounds.height(), screen.height())));
    return {clampedStart(bounds.left(), size.width(), screen.left(), screen.width()),
            clampedStart(bounds.top(), size.height(), screen.top(), screen.height()), size.width(), size.height()};
}

QRect placeOnScreen(const QRect &bounds, QSize minimum)
{
    return placeOnScreen(bounds, minimum, screenAreas());
}

QList<QRect> screenAreas()
{
    QList<QRect> areas;
    QScreen *primary = QGuiApplication::primaryScreen();
    if (primary)
        areas.append(primary->availableGeometry());
    for (QScreen *screen : QGuiApplication::screens()) {
        if (screen != primary)
            areas.append(screen->availableGeometry());
    }
    return areas;
}

} // namespace Utilidades
