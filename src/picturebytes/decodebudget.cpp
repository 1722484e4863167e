#include "decodebudget.h"

#include <atomic>
#include <chrono>

#include <QCoreApplication>
#include <QThread>
#include <QThreadPool>

#ifdef __GLIBC__
#include <malloc.h>
#endif

namespace PictureBytes {

namespace {

bool onApplicationThread()
{
    const QCoreApplication *application = QCoreApplication::instance();
    return application && application->thread() == QThread::currentThread();
}

// One at a time, on a worker: trimming walks every arena of the heap.
void giveFreeHeapBack()
{
#ifdef __GLIBC__
    static std::atomic<bool> pending{false};
    if (pending.exchange(true))
        return;
    QThreadPool::globalInstance()->start([] {
        pending = false;
        ::malloc_trim(0);
    });
#endif
}

} // namespace

DecodeBudget::DecodeBudget(qint64 total, int waitMs, GiveBack giveBack)
    : m_total(total), m_waitMs(waitMs), m_giveBack(std::move(giveBack))
{
}

DecodeBudget::Reservation::Reservation(Reservation &&other) noexcept
    : m_budget(std::exchange(other.m_budget, nullptr)), m_bytes(other.m_bytes)
{
}

DecodeBudget::Reservation::~Reservation()
{
    if (m_budget)
        m_budget->release(m_bytes);
}

std::optional<DecodeBudget::Reservation> DecodeBudget::reserve(qint64 bytes)
{
    bytes = std::max<qint64>(bytes, 0);
    if (bytes > m_total)
        return std::nullopt;
    std::unique_lock lock(m_mutex);
    const auto fits = [&] { return m_reserved + bytes <= m_total; };
    if (!fits()) {
        if (onApplicationThread() || m_waitMs <= 0)
            return std::nullopt;
        if (!m_released.wait_for(lock, std::chrono::milliseconds(m_waitMs), fits))
            return std::nullopt;
    }
    m_reserved += bytes;
    m_peak = std::max(m_peak, m_reserved);
    return Reservation(this, bytes);
}

void DecodeBudget::release(qint64 bytes)
{
    {
        const std::lock_guard lock(m_mutex);
        m_reserved -= bytes;
    }
    m_released.notify_all();
    if (bytes >= kGiveBackAfterBytes && m_giveBack)
        m_giveBack();
}

qint64 DecodeBudget::reserved() const
{
    const std::lock_guard lock(m_mutex);
    return m_reserved;
}

qint64 DecodeBudget::peak() const
{
    const std::lock_guard lock(m_mutex);
    return m_peak;
}

void DecodeBudget::resetPeak()
{
    const std::lock_guard lock(m_mutex);
    m_peak = m_reserved;
}

DecodeBudget &DecodeBudget::process()
{
    static DecodeBudget budget(kDecodeBudgetBytes, kDecodeWaitMs, &giveFreeHeapBack);
    return budget;
}

} // namespace PictureBytes
