/*
 * Counts sixtieths of a second of the steady clock; waitUntil checks every 2 milliseconds.
 */
#include "controls/systemtickclock.h"

#include <chrono>
#include <thread>

qint64 SystemTickClock::ticks() const
{
    using namespace std::chrono;
    // 1,000,000 microseconds give 60 ticks.
    return duration_cast<microseconds>(steady_clock::now().time_since_epoch()).count() * 60 / 1000000;
}

void SystemTickClock::waitUntil(qint64 tick)
{
    while (ticks() < tick)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
}
