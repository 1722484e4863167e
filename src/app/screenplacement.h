#pragma once

#include <QList>
#include <QMargins>
#include <QPoint>
#include <QRect>
#include <QSize>

class QScreen;
class QWidget;

namespace Utilidades {

// Where a window with these bounds belongs, given the available areas of the screens
// (the main one first); every window's place, restored or opening, goes through here.
// Bounds smaller than the minimum grow to it. A place wholly inside one screen is kept
// exactly. Any other place is brought onto the nearest screen (the one holding most of
// it, else the closest) by the shortest move, shrunk first to that screen's size, never
// below the minimum. No screens leave the bounds as they are.
QRect placeOnScreen(QRect bounds, QSize minimum, const QList<QRect> &screens);

// The same on the desktop's screens as they are now.
QRect placeOnScreen(const QRect &bounds, QSize minimum);

// Brings the window's frame wholly inside the available area of its screen
// (placeOnScreen); a window already there is not touched. Pop-ups, tool tips and
// desktop-level windows place themselves and are left alone.
void placeWindow(QWidget *window);
// The same with the frame the window has or will have: the content goes where the frame
// fits, and a window manager frames it there.
void placeWindow(QWidget *window, const QMargins &frame);

// Marks a window, not a dialog, that opens over the window it was opened from as a
// dialog does, unless it has a place of its own (a stored one, given before it shows): a
// tool window chosen from a menu or a button. One opening where another window of its
// class stands is moved on (cascaded) from where it would stand on the screen, so that
// it does not cover that one.
void opensOverItsWindow(QWidget *window);

// Where a window with these bounds opens while windows of its kind stand at the others:
// while its top-left corner is less than a step from one of theirs, moved on to a step
// down and right of that one, as desktop programs cascade their windows; where that
// would take it out of the area (none: no limit), up and left instead, else up and right
// or down and left. Where no way stays in the area, it is moved on as far as the area
// lets it, and never out of it. Bounds that meet no other are kept.
QRect cascaded(const QRect &bounds, const QList<QRect> &others, QPoint step, const QRect &area);

// From now on every window is placed by placeWindow as it is about to show, whatever
// showed it, so that none opens partly off its screen.
void installWindowPlacement();

// The available areas of the desktop's screens, the main one first.
QList<QRect> screenAreas();

// A screen as Qt has it: its area in Qt's own units, and how many of the window
// system's pixels make one unit there (QT_SCALE_FACTOR, QT_SCREEN_SCALE_FACTORS).
struct ScreenScale
{
    QRect geometry;
    qreal ratio = 1;
};

// Where a point that the X server gives in its own pixels stands in Qt's units, the
// units of every place the program stores and every window's geometry. Each screen
// keeps its top-left corner and scales from there, as Qt maps a window's place: the
// screen whose pixels hold the point counts, else the first one.
QPoint fromScreenPixels(const QPoint &pixels, const QList<ScreenScale> &screens);
// The screens of the given one's desktop as they are now, it first: the screens that
// share its coordinates (another X screen has its own). All of them without one.
QList<ScreenScale> desktopScales(const QScreen *first);
// The same on the screens of the given one's desktop (desktopScales).
QPoint fromScreenPixels(const QPoint &pixels, const QScreen *first);

} // namespace Utilidades
