#pragma once

#include <QtGlobal>

// The clock short animations inside controls are timed by, in ticks of a sixtieth of a
// second. Tests give controls a clock of their own, so nothing in them sleeps.
class TickClock
{
public:
    virtual ~TickClock() = default;
    virtual qint64 ticks() const = 0;
    // Returns once ticks() has reached tick.
    virtual void waitUntil(qint64 tick) = 0;
};
