#pragma once

#include <QList>
#include <QRect>
#include <QSize>

namespace Utilidades {

// Where a window restored with these bounds belongs, given the available areas of the
// screens (the main one first); every restored place goes through here. Bounds smaller
// than the minimum grow to it. A place that is still reachable is kept exactly: its
// size fits the screens, its top edge lies on one of them, and at least half of it lies
// on them. Any other place is brought onto the nearest screen (the one holding most of
// it, else the closest) by the shortest move, shrunk first to that screen's size, never
// below the minimum. No screens leave the bounds as they are.
QRect placeOnScreen(QRect bounds, QSize minimum, const QList<QRect> &screens);

// The same on the desktop's screens as they are now.
QRect placeOnScreen(const QRect &bounds, QSize minimum);

// The available areas of the desktop's screens, the main one first.
QList<QRect> screenAreas();

} // namespace Utilidades
