#pragma once

#include <functional>
#include <mutex>

#include <QtGlobal>

namespace Runtime {

// Many connections at once (a hundred windows opened together) leave the heap with the
// memory they held, free but still the process's: the C library gives the heap back
// only from its top. Once such a burst is over, what is free goes back to the system,
// no more often than a set interval and only if more is free than after the last
// release: giving back walks the heap and stalls the event loop for tens of
// milliseconds on a busy machine, and many windows refreshing together make a burst
// every few seconds whose memory they take again at once. The sockets tell it every
// connection they open and close.
class HeapRelease
{
public:
    // At least this many connections open at once make a burst.
    static constexpr int kBurst = 16;
    // A burst is over once no more than a quarter of its connections are still open.
    static constexpr int kOverDivisor = 4;
    static constexpr qint64 kMinIntervalMs = 30000;
    // Less free memory than this more than at the last release is memory taken again
    // and again, not a burst's leftovers.
    static constexpr qint64 kMinGrowthBytes = 4 * 1024 * 1024;

    using Clock = std::function<qint64()>;   // milliseconds, steady
    using Release = std::function<void()>;
    using FreeBytes = std::function<qint64()>; // bytes free in the heap, given back or not

    HeapRelease(Clock clock, Release release, FreeBytes freeBytes);

    void opened(int openNow);
    void closed(int openNow);

    // The program's own, which gives the free heap back to the system.
    static HeapRelease &instance();
    // Gives back what the heap has free, now.
    static void releaseFreeHeap();
    // Runs release on a thread of its own, from the event loop; from any thread. Nothing
    // runs once the application's pools have ended (endApplicationPools).
    static void releaseLater(std::function<void()> release);
    // The program's one road to give the free heap back, for the sockets' bursts and the
    // large decodes alike: releaseFreeHeap, later, once for every ask that comes before
    // it runs. From any thread.
    static void releaseFreeHeapLater();
    static qint64 freeHeapBytes();
    // Every thread takes its memory from the one heap; called before any thread starts.
    // The C library gives each thread that allocates a heap of its own, up to eight a
    // core, and pictures decoded on the shared decode threads and kept by the windows
    // leave free holes in each, which none gives back: fifty torn-off windows held a
    // third more memory than the same windows decoding on one thread.
    static void shareOneHeap();

private:
    std::mutex m_mutex;
    Clock m_clock;
    Release m_release;
    FreeBytes m_freeBytes;
    int m_peak = 0;
    qint64 m_lastLook = 0;
    qint64 m_freeAtRelease = 0;
    bool m_released = false;
};

} // namespace Runtime
