#include "runtime/heaprelease.h"

#include <algorithm>
#include <atomic>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>

#include "runtime/applicationpool.h"

#ifdef __GLIBC__
#include <malloc.h>
#endif

namespace Runtime {

namespace {

// One thread, so releases never run side by side.
QThreadPool *releaseThread()
{
    static QPointer<QThreadPool> thread;
    return applicationPool(thread, QStringLiteral("HeapRelease"), 1);
}

} // namespace

HeapRelease::HeapRelease(Clock clock, Release release, FreeBytes freeBytes)
    : m_clock(std::move(clock)), m_release(std::move(release)), m_freeBytes(std::move(freeBytes))
{
}

void HeapRelease::opened(int openNow)
{
    const std::lock_guard lock(m_mutex);
    m_peak = std::max(m_peak, openNow);
}

void HeapRelease::closed(int openNow)
{
    {
        const std::lock_guard lock(m_mutex);
        if (m_peak < kBurst || openNow > m_peak / kOverDivisor)
            return;
        const qint64 now = m_clock();
        // The first burst is always given back, so a release has been looked at before.
        if (m_released && now - m_lastLook < kMinIntervalMs)
            return;
        // A burst is looked at once, and the heap no more often than the interval.
        m_lastLook = now;
        m_peak = openNow;
        const qint64 free = m_freeBytes();
        if (m_released && free < m_freeAtRelease + kMinGrowthBytes)
            return;
        m_released = true;
        m_freeAtRelease = free;
    }
    m_release();
}

HeapRelease &HeapRelease::instance()
{
    static QElapsedTimer clock = [] {
        QElapsedTimer started;
        started.start();
        return started;
    }();
    // Later, from the event loop: the closed sockets are deleted by then, and the
    // socket that closed the burst is not kept waiting. On a thread of its own: giving
    // back walks the whole heap, tens of milliseconds the event loop would stand still.
    static HeapRelease release([] { return clock.elapsed(); }, &HeapRelease::releaseFreeHeapLater,
                               &HeapRelease::freeHeapBytes);
    return release;
}

namespace {

// Queued to the application's thread, which alone may make or find the release's thread;
// dropped() runs there instead when there is none.
void startLater(std::function<void()> release, std::function<void()> dropped = {})
{
    QCoreApplication *application = QCoreApplication::instance();
    if (!application) {
        if (dropped)
            dropped();
        return;
    }
    QMetaObject::invokeMethod(
        application,
        [release = std::move(release), dropped = std::move(dropped)] {
            if (QThreadPool *thread = releaseThread())
                thread->start(release);
            else if (dropped)
                dropped();
        },
        Qt::QueuedConnection);
}

std::atomic<bool> g_freeHeapPending{false};

} // namespace

void HeapRelease::releaseLater(std::function<void()> release)
{
    startLater(std::move(release));
}

void HeapRelease::releaseFreeHeapLater()
{
    if (g_freeHeapPending.exchange(true))
        return;
    startLater(
        [] {
            g_freeHeapPending = false;
            releaseFreeHeap();
        },
        [] { g_freeHeapPending = false; });
}

void HeapRelease::releaseFreeHeap()
{
#ifdef __GLIBC__
    ::malloc_trim(0);
#endif
}

void HeapRelease::shareOneHeap()
{
#ifdef __GLIBC__
    ::mallopt(M_ARENA_MAX, 1);
#endif
}

qint64 HeapRelease::freeHeapBytes()
{
#ifdef __GLIBC__
    return qint64(::mallinfo2().fordblks);
#else
    return 0;
#endif
}

} // namespace Runtime
