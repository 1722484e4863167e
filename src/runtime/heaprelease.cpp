#include "runtime/heaprelease.h"

#include <algorithm>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>

#ifdef __GLIBC__
#include <malloc.h>
#endif

namespace Runtime {

HeapRelease::HeapRelease(Clock clock, Release release) : m_clock(std::move(clock)), m_release(std::move(release)) {}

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
        if (m_released && now - m_lastRelease < kMinIntervalMs)
            return;
        m_released = true;
        m_lastRelease = now;
        m_peak = openNow;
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
    // socket that closed the burst is not kept waiting.
    static HeapRelease release([] { return clock.elapsed(); },
                               [] {
                                   if (QCoreApplication *application = QCoreApplication::instance())
                                       QTimer::singleShot(0, application, &HeapRelease::releaseFreeHeap);
                               });
    return release;
}

void HeapRelease::releaseFreeHeap()
{
#ifdef __GLIBC__
    ::malloc_trim(0);
#endif
}

} // namespace Runtime
