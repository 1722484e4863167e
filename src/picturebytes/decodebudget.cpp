#include "decodebudget.h"

#include <algorithm>
#include <chrono>

#include <QCoreApplication>
#include <QThread>

#include "memorylimit.h"

namespace PictureBytes {

namespace {

// The turn the calling thread's decodes are made under, and whether one was turned away.
thread_local const DecodeBudget::Turn *t_turn = nullptr;
thread_local int t_turnedAway = 0; // 1: busy, 2: a large one busy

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
    const auto turnedAway = [&] {
        t_turnedAway = std::max(t_turnedAway, large ? 2 : 1);
        return std::nullopt;
    };
    std::unique_lock lock(m_mutex);
    // A large decode comes in beside the small ones' room; small ones share what the
    // large one leaves, and their room at the least.
    const auto fits = [&] {
        if (large)
            return m_large == 0 && m_small + bytes <= std::max(m_limits.total, bytes + m_limits.smallRoom);
        return m_small + bytes <= std::max(m_limits.smallRoom, m_limits.total - m_large);
    };
    // Large ones one at a time and in the order they asked: one that finds another
    // running, or others waiting before it, goes back at once to wait in the line, so
    // that the threads of the pool stay free for the small ones.
    const auto mayWait = [&] {
        return !m_closed && !(large && (m_large > 0 || (!m_turns.empty() && m_turns.front() != t_turn)));
    };
    if (!mayWait())
        return turnedAway();
    if (!fits()) {
        if (onApplicationThread() || m_limits.waitMs <= 0)
            return turnedAway();
        m_released.wait_for(lock, std::chrono::milliseconds(m_limits.waitMs), [&] { return !mayWait() || fits(); });
        if (!mayWait() || !fits())
            return turnedAway();
    }
    (large ? m_large : m_small) += bytes;
    m_peak = std::max(m_peak, m_small + m_large);
    refusal = Refusal::None;
    return Reservation(this, bytes, large);
}

void DecodeBudget::release(qint64 bytes, bool large)
{
    GiveBack giveBack;
    std::function<void()> ready;
    {
        const std::lock_guard lock(m_mutex);
        (large ? m_large : m_small) -= bytes;
        if (bytes >= kGiveBackAfterBytes)
            giveBack = m_giveBack;
        if (large)
            ready = readyNow();
    }
    m_released.notify_all();
    tell(std::move(ready));
    if (giveBack)
        giveBack();
}

std::function<void()> DecodeBudget::readyNow()
{
    if (m_closed || m_large > 0 || m_turns.empty() || m_turns.front()->m_told)
        return {};
    m_turns.front()->m_told = true;
    return m_turns.front()->m_ready;
}

void DecodeBudget::tell(std::function<void()> ready)
{
    if (ready)
        ready();
}

std::unique_ptr<DecodeBudget::Turn> DecodeBudget::takeTurn(std::function<void()> ready)
{
    std::unique_ptr<Turn> turn(new Turn(this, std::move(ready)));
    std::function<void()> now;
    {
        const std::lock_guard lock(m_mutex);
        m_turns.push_back(turn.get());
        now = readyNow();
    }
    tell(std::move(now));
    return turn;
}

DecodeBudget::Turn::~Turn()
{
    std::function<void()> now;
    {
        const std::lock_guard lock(m_budget->m_mutex);
        std::erase(m_budget->m_turns, this);
        now = m_budget->readyNow();
    }
    // A large decode waiting for the small ones' room under another turn may go now.
    m_budget->m_released.notify_all();
    m_budget->tell(std::move(now));
}

int DecodeBudget::waitingTurns() const
{
    const std::lock_guard lock(m_mutex);
    return int(m_turns.size());
}

DecodeBudget::TurnScope::TurnScope(const Turn *turn) : m_before(std::exchange(t_turn, turn))
{
    t_turnedAway = 0;
}

DecodeBudget::TurnScope::~TurnScope()
{
    t_turn = m_before;
    t_turnedAway = 0;
}

bool DecodeBudget::TurnScope::turnedAway() const
{
    return t_turnedAway > 0;
}

bool DecodeBudget::TurnScope::turnedAwayLarge() const
{
    return t_turnedAway > 1;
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
        m_closing = true;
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
