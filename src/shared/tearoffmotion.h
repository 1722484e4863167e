#pragma once

#include <optional>
#include <vector>

#include <QPoint>
#include <QRect>
#include <QSize>

// The arithmetic behind moving, resizing, expanding and zooming a torn-off window,
// on content-area rectangles in global screen pixels, so it runs without a display.
namespace TearOffMotion {

// Height of the title strip and of the status strip.
constexpr int kStrips = 32;
// No drag makes a side smaller than this (the window's declared minimum is larger;
// showing the window raises it again).
constexpr int kResizeFloor = 60;
// Steps of the outline of a zoom.
constexpr int kZoomSteps = 8;

enum class Acceleration { None = 0, SpeedingUp = 1, SlowingDown = 2 };

// Whether a press at this point of a window of this size starts a resize: the 19 by 19
// pixels at the bottom-right corner, where the grow icon sits.
bool inResizeCorner(QPoint at, QSize window);

// The size a corner drag gives: the width follows the mouse; the height keeps the
// picture's proportions (plus the strips) unless free is set or there is no picture.
// `delta` is the mouse's travel since the press.
QSize resizedSize(QSize atPress, QPoint delta, QSize picture, bool free);

// Where an expansion to the picture's full size goes.
struct Expansion
{
    QRect target;  // the picture's size plus the strips, centred, within the screen's area
    QRect bounds;  // the window afterwards: each side only grows
};

// An expanded window leaves at least this much of its screen's free area uncovered on
// each axis, so that the mouse can always leave it, which takes it back.
constexpr int kExpansionRoom = 40;

// None when the picture already fits in both directions. `area` is the free area of the
// screen the window is on: a picture larger than it less kExpansionRoom is taken at the
// largest size of its proportions that fits, and the clamps keep the target inside the
// area, 20 pixels free at its top.
std::optional<Expansion> expansion(const QRect &window, QSize picture, const QRect &area);

// The 1 by 1 rectangle at a rectangle's centre, where a hidden window zooms from and to.
QRect centreDot(const QRect &r);

// The outlines of a zoom from one rectangle to another, the last one being `to`.
std::vector<QRect> zoomSteps(const QRect &from, const QRect &to, int steps, Acceleration acceleration);

} // namespace TearOffMotion
