#include "decodebudget.h"

#include <algorithm>
#include <chrono>

#include <QColorSpace>
#include <QCoreApplication>
#include <QImageReader>
#include <QThread>

#include "memorylimit.h"

namespace PictureBytes {

namespace {

// The turn the calling thread's decodes are made under, and whether one was turned away.
thread_local const DecodeBudget::Turn *t_turn = nullptr;
thread_local int t_turnedAway = 0; // 1: busy, 2: a large one busy
// The scope that keeps what the calling thread's decodes reserve.
thread_local DecodeBudget::KeepScope *t_keep = nullptr;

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

DecodeBudget::Limits DecodeBudget::limitsFor(qint64 memoryBytes)
{
    Limits limits;
    limits.loneCeiling = loneCeilingFor(memoryBytes);
    const qint64 share = memoryBytes / 8 * kBudgetShareEighths;
    if (memoryBytes <= 0 || limits.loneCeiling + limits.smallRoom <= share)
        return limits;
    // All of it in proportion, the small ones' room and what a small decode is with it:
    // a lone large decode of the whole budget beside the small ones' room fills the share.
    const qint64 whole = limits.total + limits.smallRoom;
    limits.total = share / whole * limits.total + share % whole * limits.total / whole;
    limits.smallRoom = share - limits.total;
    limits.smallBytes = limits.smallRoom / 2;
    limits.loneCeiling = limits.total;
    return limits;
}

int DecodeBudget::qtAllocationLimitMiB(const Limits &limits)
{
    return int((limits.loneCeiling + (1 << 20) - 1) >> 20);
}

DecodeBudget::DecodeBudget(const Limits &limits, GiveBack giveBack)
    : m_limits(limits), m_giveBack(std::move(giveBack))
{
}

DecodeBudget::DecodeBudget(qint64 total, int waitMs, GiveBack giveBack)
    : DecodeBudget(Limits{total, total, total, total, waitMs}, std::move(giveBack))
{
}

DecodeBudget::DecodeBudget(Memory memory, GiveBack giveBack)
    : m_memory(std::move(memory)), m_giveBack(std::move(giveBack))
{
    followMemory();
}

DecodeBudget::~DecodeBudget() = default;

namespace {

qint64 steadyMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

} // namespace

void DecodeBudget::followMemory()
{
    if (!m_memory)
        return;
    m_memoryReadAt.store(steadyMs(), std::memory_order_relaxed);
    // Read outside the lock: the files of the groups take a moment.
    setLimits(limitsFor(m_memory()));
}

void DecodeBudget::setLimits(const Limits &limits)
{
    {
        // Qt's limit with the budget's own, under one lock: of two threads that read the
        // memory apart, the one that sets the budget last sets Qt's last too.
        const std::lock_guard lock(m_mutex);
        m_limits = limits;
        followedByQt(limits);
    }
    // Those waiting may fit now, or be refused.
    m_released.notify_all();
}

void DecodeBudget::followedByQt(const Limits &limits)
{
    // Qt's readers of WebP and GIF allocate their pictures themselves, held to Qt's own
    // limit (one for the whole process, 128 MB unless set): no read the budget allows
    // makes a picture larger than its ceiling, and none goes past it.
    if (m_setQtLimit && QImageReader::allocationLimit() != qtAllocationLimitMiB(limits))
        m_setQtLimit(qtAllocationLimitMiB(limits));
}

void DecodeBudget::setQtLimitFollows(QtLimitSetter set)
{
    const std::lock_guard lock(m_mutex);
    m_setQtLimit = set ? std::move(set) : QtLimitSetter(&QImageReader::setAllocationLimit);
    followedByQt(m_limits);
}

DecodeBudget::Reservation::Reservation(Reservation &&other) noexcept
    : m_budget(std::exchange(other.m_budget, nullptr))
    , m_bytes(other.m_bytes)
    , m_kind(other.m_kind)
    , m_keep(other.m_keep)
{
}

DecodeBudget::Reservation::~Reservation()
{
    if (!m_budget)
        return;
    // A decode's bytes kept by the scope it was made under, for the picture it made.
    if (m_keep && m_keep == t_keep) {
        t_keep->take(m_budget, m_bytes, m_kind);
        return;
    }
    m_budget->release(m_bytes, m_kind);
}

qint64 DecodeBudget::mostFor(const Limits &limits, qint64 bytes, bool justified)
{
    if (!isLarge(limits, bytes))
        return limits.total;
    const qint64 share = limits.total - limits.smallRoom;
    return justified ? std::max(share, limits.loneCeiling) : share;
}

qint64 DecodeBudget::mostFor(qint64 bytes, bool justified) const
{
    return mostFor(limits(), bytes, justified);
}

std::optional<DecodeBudget::Reservation> DecodeBudget::reserve(qint64 bytes, bool justified, Refusal *why)
{
    Refusal ignored;
    Refusal &refusal = why ? *why : ignored;
    bytes = std::max<qint64>(bytes, 0);
    KeepScope *const keep = t_keep;
    if (keep) {
        // A read under it after one that gave up takes the place of that one.
        keep->giveBack();
        bytes += keep->m_extra;
    }
    if (m_memory) {
        // A large decode asks for the memory as it is now; the rest take what was read
        // a moment ago.
        const qint64 readAt = m_memoryReadAt.load(std::memory_order_relaxed);
        if (bytes > limits().smallBytes || steadyMs() - readAt >= kMemoryRereadMs)
            followMemory();
    }
    std::unique_lock lock(m_mutex);
    const Limits &limits = m_limits;
    const bool large = isLarge(limits, bytes);
    // The pictures held leave a large decode less, and can only be waited for by chance:
    // one that does not fit beside them is refused now and asked for again later.
    refusal = Refusal::TooCostly;
    if (bytes > mostFor(limits, bytes, justified) - (large ? m_held : 0))
        return std::nullopt;
    refusal = Refusal::Busy;
    const auto turnedAway = [&] {
        t_turnedAway = std::max(t_turnedAway, large ? 2 : 1);
        return std::nullopt;
    };
    // A large decode comes in beside the small ones' room; small ones share what the
    // large one and the pictures held leave, and their room at the least. None passes
    // what decodes and pictures may hold together: a small read's picture is held too.
    const auto fits = [&] {
        if (m_held + m_small + m_large + bytes > ceilingOf(limits))
            return false;
        if (large)
            return m_large == 0 && m_small + bytes <= std::max(limits.total - m_held, bytes + limits.smallRoom);
        return m_small + bytes <= std::max(limits.smallRoom, limits.total - m_large - m_held);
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
        if (onApplicationThread() || limits.waitMs <= 0)
            return turnedAway();
        m_released.wait_for(lock, std::chrono::milliseconds(limits.waitMs), [&] { return !mayWait() || fits(); });
        if (!mayWait() || !fits())
            return turnedAway();
    }
    (large ? m_large : m_small) += bytes;
    m_peak = std::max(m_peak, m_small + m_large);
    refusal = Refusal::None;
    Reservation reservation(this, bytes, large ? Reservation::Kind::Large : Reservation::Kind::Small);
    reservation.m_keep = keep;
    return reservation;
}

void DecodeBudget::release(qint64 bytes, Reservation::Kind kind)
{
    GiveBack giveBack;
    std::function<void()> ready;
    {
        const std::lock_guard lock(m_mutex);
        switch (kind) {
        case Reservation::Kind::Small:
            m_small -= bytes;
            break;
        case Reservation::Kind::Large:
            m_large -= bytes;
            break;
        case Reservation::Kind::Held:
            m_held -= bytes;
            break;
        }
        if (bytes >= kGiveBackAfterBytes)
            giveBack = m_giveBack;
        if (kind != Reservation::Kind::Small)
            ready = readyNow();
    }
    m_released.notify_all();
    tell(std::move(ready));
    if (giveBack)
        giveBack();
}

void DecodeBudget::keep(qint64 bytes, Reservation::Kind kind, qint64 heldBytes)
{
    std::function<void()> ready;
    {
        const std::lock_guard lock(m_mutex);
        (kind == Reservation::Kind::Large ? m_large : m_small) -= bytes;
        m_held += heldBytes;
        if (kind == Reservation::Kind::Large)
            ready = readyNow();
    }
    m_released.notify_all();
    tell(std::move(ready));
}

namespace {

// A picture that holds its reservation: the same pixels, read only, whose last copy
// gives the bytes back as it goes.
struct HeldPicture
{
    QImage picture;
    DecodeBudget::Reservation reservation;
};

QImage holding(const QImage &picture, DecodeBudget::Reservation reservation)
{
    auto *held = new HeldPicture{picture, std::move(reservation)};
    const QImage &pixels = held->picture;
    QImage holder(
        pixels.constBits(), pixels.width(), pixels.height(), pixels.bytesPerLine(), pixels.format(),
        [](void *info) { delete static_cast<HeldPicture *>(info); }, held);
    holder.setColorTable(pixels.colorTable());
    holder.setDotsPerMeterX(pixels.dotsPerMeterX());
    holder.setDotsPerMeterY(pixels.dotsPerMeterY());
    holder.setOffset(pixels.offset());
    holder.setDevicePixelRatio(pixels.devicePixelRatio());
    holder.setColorSpace(pixels.colorSpace());
    for (const QString &key : pixels.textKeys())
        holder.setText(key, pixels.text(key));
    return holder;
}

} // namespace

DecodeBudget::KeepScope::KeepScope(qint64 extraBytes) : m_outer(t_keep), m_extra(std::max<qint64>(extraBytes, 0))
{
    if (!m_outer)
        t_keep = this;
}

DecodeBudget::KeepScope::~KeepScope()
{
    if (m_outer)
        return;
    t_keep = nullptr;
    giveBack();
}

void DecodeBudget::KeepScope::take(DecodeBudget *budget, qint64 bytes, Reservation::Kind kind)
{
    giveBack();
    m_budget = budget;
    m_bytes = bytes;
    m_kind = kind;
}

void DecodeBudget::KeepScope::giveBack()
{
    if (DecodeBudget *budget = std::exchange(m_budget, nullptr))
        budget->release(m_bytes, m_kind);
}

QImage DecodeBudget::KeepScope::hold(const QImage &picture)
{
    if (m_outer)
        return picture;
    if (!m_budget || picture.isNull()) {
        giveBack();
        return picture;
    }
    DecodeBudget *budget = std::exchange(m_budget, nullptr);
    const qint64 bytes = picture.sizeInBytes() + m_extra;
    budget->keep(m_bytes, m_kind, bytes);
    return holding(picture, Reservation(budget, bytes, Reservation::Kind::Held));
}

std::optional<QImage> DecodeBudget::hold(const QImage &picture, qint64 bytes, Refusal *why)
{
    std::optional<Reservation> reserved = reserve(bytes, true, why);
    if (!reserved)
        return std::nullopt;
    Reservation taken(std::move(*reserved));
    taken.m_keep = nullptr;
    keep(taken.m_bytes, taken.m_kind, taken.m_bytes);
    taken.m_kind = Reservation::Kind::Held;
    return holding(picture, std::move(taken));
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

DecodeBudget::Limits DecodeBudget::limits() const
{
    const std::lock_guard lock(m_mutex);
    return m_limits;
}

qint64 DecodeBudget::reserved() const
{
    const std::lock_guard lock(m_mutex);
    return m_small + m_large;
}

qint64 DecodeBudget::held() const
{
    const std::lock_guard lock(m_mutex);
    return m_held;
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
    // Never destroyed: a picture may hold its bytes until the very end.
    static DecodeBudget *const budget = new DecodeBudget([] { return MemoryLimit().bytes(); });
    return *budget;
}

} // namespace PictureBytes
