#pragma once

#include <functional>
#include <mutex>

#include <QtGlobal>

namespace Runtime {

// Many connections at once (a hundred windows opened together) leave the heap with the
// memory they held, free but still the process's: the C library gives the heap back
// only from its top. Once such a burst is over, what is free goes back to the system,
// no more often than a set interval and only if the heap grew since it last did:
// giving back walks the heap and stalls the event loop for tens of milliseconds on a
// busy machine, and many windows refreshing together are a burst every few seconds
// whose memory is taken again at once. The sockets tell it every connection they open
// and close.
class HeapRelease
{
public:
    // At least this many connections open at once make a burst.
    static constexpr int kBurst = 16;
    // A burst is over once no more than a quarter of its connections are still open.
    static constexpr int kOverDivisor = 4;
    static constexpr qint64 kMinIntervalMs = 30000;
    // Less growth than this since the last release is memory in use again, not a
    // burst's leftovers.
    static constexpr qint64 kMinGrowthBytes = 4 * 1024 * 1024;

    using Clock = std::function<qint64()>;   // milliseconds, steady
    using Release = std::function<void()>;
    using HeapSize = std::function<qint64()>; // bytes the heap has taken from the system

    HeapRelease(Clock clock, Release release, HeapSize heapSize);

    void opened(int openNow);
    void closed(int openNow);

    // The program's own, which gives the free heap back to the system.
    static HeapRelease &instance();
    // Gives back what the heap has free, now.
    static void releaseFreeHeap();
    static qint64 heapSize();

private:
    std::mutex m_mutex;
    Clock m_clock;
    Release m_release;
    HeapSize m_heapSize;
    int m_peak = 0;
    qint64 m_lastLook = 0;
    qint64 m_heapAtRelease = 0;
    bool m_looked = false;
    bool m_released = false;
};

} // namespace Runtime
