#pragma once

#include <QtGlobal>

class TickClock;

// What the torn-off windows' mouse handling reads from outside, settable by tests.
namespace TearOffMouse {

// The clock that tells two presses apart from a double-click, in sixtieths of a second;
// null goes back to the system's clock.
void setTickClockForTests(TickClock *clock);
qint64 ticks();
// The user's double-click interval, in the same ticks.
qint64 doubleClickTicks();

} // namespace TearOffMouse
