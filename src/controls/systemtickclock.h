#pragma once

#include "controls/tickclock.h"

// Ticks of the steady system clock; waiting sleeps instead of spinning.
class SystemTickClock final : public TickClock
{
public:
    qint64 ticks() const override;
    void waitUntil(qint64 tick) override;
};
