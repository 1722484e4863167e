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
    QRect target;  // the picture's size plus the strips, centred, clamped to the screen
    QRect bounds;  // the window afterwards: each side only grows
};

// None when the picture already fits in both directions. `screen` is the main screen;
// the clamps keep 20 pixels free at its top, and a target larger than the screen ends
// up with its top-left past the screen's top-left.
std::optional<Expansion> expansion(const QRect &window, QSize picture, const QRect &screen);

// The 1 by 1 rectangle at a rectangle's centre, where a hidden window zooms from and to.
QRect centreDot(const QRect &r);

// The outlines of a zoom from one rectangle to another, the last one being `to`.
std::vector<QRect> zoomSteps(const QRect &from, const QRect &to, int steps, Acceleration acceleration);

} // namespace TearOffMotion
