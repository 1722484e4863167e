#include "decodebudget.h"

#include <algorithm>
#include <chrono>

#include <QCoreApplication>
#include <QThread>

#include "memorylimit.h"

namespace PictureBytes {

namespace {

bool onApplicationThread()
{
    const QCoreApplication *application = QCoreApplication::instance();
    return application && application->thread() == QThread::currentThread();
}

} // namespace

qint64 loneCeilingFor(qint64 machine)
{
    return std::clamp(machine / kLoneCeilingDivisor, kDecodeBudgetBytes, kLoneCeilingMostBytes);
}

qint64 machineBytes()
{
    return MemoryLimit().bytes();
}

DecodeBudget::DecodeBudget(const Limits &limits, GiveBack giveBack)
    : m_limits(limits), m_giveBack(std::move(giveBack))
{
}

DecodeBudget::DecodeBudget(qint64 total, int waitMs, GiveBack giveBack)
    : DecodeBudget(Limits{total, total, total, total, waitMs}, std::move(giveBack))
{
}

DecodeBudget::Reservation::Reservation(Reservation &&other) noexcept
    : m_budget(std::exchange(other.m_budget, nullptr)), m_bytes(other.m_bytes), m_large(other.m_large)
{
}

DecodeBudget::Reservation::~Reservation()
{
    if (m_budget)
        m_budget->release(m_bytes, m_large);
}

qint64 DecodeBudget::mostFor(qint64 bytes, bool justified) const
{
    if (!isLarge(bytes))
        return m_limits.total;
    const qint64 share = m_limits.total - m_limits.smallRoom;
    return justified ? std::max(share, m_limits.loneCeiling) : share;
}

std::optional<DecodeBudget::Reservation> DecodeBudget::reserve(qint64 bytes, bool justified, Refusal *why)
{
    Refusal ignored;
    Refusal &refusal = why ? *why : ignored;
    bytes = std::max<qint64>(bytes, 0);
    refusal = Refusal::TooCostly;
    if (bytes > mostFor(bytes, justified))
        return std::nullopt;
    refusal = Refusal::Busy;
    const bool large = isLarge(bytes);
    std::unique_lock lock(m_mutex);
    // A large decode comes in beside the small ones' room; small ones share what the
    // large one leaves, and their room at the least.
    const auto fits = [&] {
        if (large)
            return m_large == 0 && m_small + bytes <= std::max(m_limits.total, bytes + m_limits.smallRoom);
        return m_small + bytes <= std::max(m_limits.smallRoom, m_limits.total - m_large);
    };
    // Large ones one at a time: one that finds another running goes back at once, so
    // that the threads of the pool stay free for the small ones.
    const auto mayWait = [&] { return !m_closed && !(large && m_large > 0); };
    if (!mayWait())
        return std::nullopt;
    if (!fits()) {
        if (onApplicationThread() || m_limits.waitMs <= 0)
            return std::nullopt;
        m_released.wait_for(lock, std::chrono::milliseconds(m_limits.waitMs), [&] { return !mayWait() || fits(); });
        if (!mayWait() || !fits())
            return std::nullopt;
    }
    (large ? m_large : m_small) += bytes;
    m_peak = std::max(m_peak, m_small + m_large);
    refusal = Refusal::None;
    return Reservation(this, bytes, large);
}

void DecodeBudget::release(qint64 bytes, bool large)
{
    GiveBack giveBack;
    {
        const std::lock_guard lock(m_mutex);
        (large ? m_large : m_small) -= bytes;
        if (bytes >= kGiveBackAfterBytes)
            giveBack = m_giveBack;
    }
    m_released.notify_all();
    if (giveBack)
        giveBack();
}

void DecodeBudget::setGiveBack(GiveBack giveBack)
{
    const std::lock_guard lock(m_mutex);
    m_giveBack = std::move(giveBack);
}

void DecodeBudget::close()
{
    {
        const std::lock_guard lock(m_mutex);
        m_closed = true;
        m_giveBack = nullptr;
    }
    m_released.notify_all();
}

qint64 DecodeBudget::reserved() const
{
    const std::lock_guard lock(m_mutex);
    return m_small + m_large;
}

qint64 DecodeBudget::peak() const
{
    const std::lock_guard lock(m_mutex);
    return m_peak;
}

void DecodeBudget::resetPeak()
{
    const std::lock_guard lock(m_mutex);
    m_peak = m_small + m_large;
}

DecodeBudget &DecodeBudget::process()
{
    static DecodeBudget budget([] {
        Limits limits;
        limits.loneCeiling = loneCeilingFor(machineBytes());
        return limits;
    }());
    return budget;
}

} // namespace PictureBytes
