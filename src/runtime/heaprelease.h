#pragma once

#include <functional>
#include <mutex>

#include <QtGlobal>

namespace Runtime {

// Many connections at once (a hundred windows opened together) leave the heap with the
// memory they held, free but still the process's: the C library gives the heap back
// only from its top. Once such a burst is over, what is free goes back to the system,
// no more often than a set interval, as a burst is rare and giving back costs a walk
// over the heap. The sockets tell it every connection they open and close.
class HeapRelease
{
public:
    // At least this many connections open at once make a burst.
    static constexpr int kBurst = 16;
    // A burst is over once no more than a quarter of its connections are still open.
    static constexpr int kOverDivisor = 4;
    static constexpr qint64 kMinIntervalMs = 30000;

    using Clock = std::function<qint64()>;   // milliseconds, steady
    using Release = std::function<void()>;

    HeapRelease(Clock clock, Release release);

    void opened(int openNow);
    void closed(int openNow);

    // The program's own, which gives the free heap back to the system.
    static HeapRelease &instance();
    // Gives back what the heap has free, now.
    static void releaseFreeHeap();

private:
    std::mutex m_mutex;
    Clock m_clock;
    Release m_release;
    int m_peak = 0;
    qint64 m_lastRelease = 0;
    bool m_released = false;
};

} // namespace Runtime
