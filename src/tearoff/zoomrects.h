#pragma once

#include <functional>

#include <QRect>

#include "shared/tearoffmotion.h"

// The zoom of a torn-off window that shows, hides, expands or restores: an outline
// stepped from one rectangle to the other, drawn above every window and letting every
// click through. It is short and returns when it has been drawn.
namespace Zoom {

void ZoomRects(const QRect &from, const QRect &to, int steps, TearOffMotion::Acceleration acceleration);

// Tests: each zoom is handed here and nothing is drawn or waited for. An empty
// function restores the drawing (which the offscreen platform skips anyway).
using Observer = std::function<void(const QRect &from, const QRect &to, int steps,
                                    TearOffMotion::Acceleration acceleration)>;
void setObserverForTests(Observer observer);

} // namespace Zoom
