#pragma once

#include <QList>
#include <QRect>
#include <QSize>

namespace Utilidades {

// Where a window with these bounds belongs: grown to its minimum size when smaller,
// left where it is when any part of it lies on a screen, otherwise centred on the
// first screen (screens[0], the main one). No screens leave the bounds as they are.
QRect placeOnScreen(QRect bounds, QSize minimum, const QList<QRect> &screens);

} // namespace Utilidades
