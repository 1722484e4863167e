#pragma once

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

#include <QtGlobal>

namespace PictureBytes {

// The memory that every decode of the process may hold together: with twenty windows
// open, the program itself and the pictures it shows take well under half of 300 MB.
constexpr qint64 kDecodeBudgetBytes = qint64(160) * 1024 * 1024;

// A decode of no more than this is small: a webcam's picture read for its window, or a
// picture of 2000 x 2000 read whole. Larger ones take their turn one at a time, so that
// one of them never leaves the small ones waiting.
constexpr qint64 kSmallDecodeBytes = qint64(24) * 1024 * 1024;
// Kept for the small decodes while a large one runs: two of the largest at once.
constexpr qint64 kSmallDecodeRoom = qint64(48) * 1024 * 1024;

// The most a lone large decode may take, whose picture's own bytes justify it: an eighth
// of the machine's memory (the whole picture of a 48-megapixel camera, 480 MB, on a
// machine of 4 GB), no more than 1 GiB, and never less than the shared budget.
constexpr qint64 kLoneCeilingDivisor = 8;
constexpr qint64 kLoneCeilingMostBytes = qint64(1024) * 1024 * 1024;
qint64 loneCeilingFor(qint64 machineBytes);
// The memory of the machine the process may have: the system's, or the smallest limit of
// its control groups and those above them (MemoryLimit); 0 when none can be read.
qint64 machineBytes();

// How long a small decode waits for the others to give back what it needs before it
// is turned away. The application's own thread never waits.
constexpr int kDecodeWaitMs = 1000;

// A decode that held this much gives the free memory of the heap back to the system
// once it is over, by the way the owner of the process set (setGiveBack): what the
// decoders freed in pieces would otherwise stay the process's.
constexpr qint64 kGiveBackAfterBytes = qint64(32) * 1024 * 1024;

// Bytes set aside for the decodes in hand. Each decode reserves what it will hold, from
// what the picture declares and what its decoder costs, before it starts. Small decodes
// share the budget; a large one runs alone among the large ones and leaves the small
// ones their room. A decode that could never be taken is refused; one that could, but
// not now, is turned away as busy. A large one turned away takes a turn in the line of
// large decodes and is taken up again when its turn comes, in the order they asked: a
// large decode that holds no turn is taken only while nobody waits in the line.
// Thread-safe.
class DecodeBudget
{
public:
    using GiveBack = std::function<void()>;

    struct Limits
    {
        qint64 total = kDecodeBudgetBytes;
        qint64 smallBytes = kSmallDecodeBytes;
        qint64 smallRoom = kSmallDecodeRoom;
        qint64 loneCeiling = kDecodeBudgetBytes;
        int waitMs = kDecodeWaitMs;
    };

    explicit DecodeBudget(const Limits &limits, GiveBack giveBack = {});
    // Every decode small: they share total, waiting up to waitMs for room.
    DecodeBudget(qint64 total, int waitMs, GiveBack giveBack);
    Q_DISABLE_COPY_MOVE(DecodeBudget)

    enum class Refusal
    {
        None,
        Busy,      // the others hold what it needs now
        TooCostly, // more than it may ever take
    };

    // The bytes set aside for as long as it lives.
    class Reservation
    {
    public:
        Reservation(Reservation &&other) noexcept;
        Reservation &operator=(Reservation &&) = delete;
        Q_DISABLE_COPY(Reservation)
        ~Reservation();

        qint64 bytes() const { return m_bytes; }

    private:
        friend class DecodeBudget;
        Reservation(DecodeBudget *budget, qint64 bytes, bool large)
            : m_budget(budget), m_bytes(bytes), m_large(large)
        {
        }
        DecodeBudget *m_budget;
        qint64 m_bytes;
        bool m_large;
    };

    // The bytes, once they fit beside the others'; nothing when they do not, and why.
    // A large decode past the share of the large ones is taken only when justified
    // (its picture's bytes justify it), up to the lone ceiling.
    std::optional<Reservation> reserve(qint64 bytes, bool justified = false, Refusal *why = nullptr);

    // A place in the line of large decodes, given up when it goes. ready() is called
    // once, on whichever thread frees the way, when it is first in the line and no large
    // decode runs; a decode made under it (TurnScope) is then taken.
    class Turn
    {
    public:
        Q_DISABLE_COPY_MOVE(Turn)
        ~Turn();

    private:
        friend class DecodeBudget;
        Turn(DecodeBudget *budget, std::function<void()> ready) : m_budget(budget), m_ready(std::move(ready)) {}
        DecodeBudget *m_budget;
        std::function<void()> m_ready;
        bool m_told = false;
    };
    std::unique_ptr<Turn> takeTurn(std::function<void()> ready);
    // Large decodes waiting in the line now.
    int waitingTurns() const;

    // The decodes of the calling thread are made under the turn while this lives, and it
    // tells whether one of them was turned away as busy.
    class TurnScope
    {
    public:
        explicit TurnScope(const Turn *turn);
        ~TurnScope();
        Q_DISABLE_COPY_MOVE(TurnScope)
        bool turnedAway() const;
        // Whether the one turned away was a large decode, which waits in the line.
        bool turnedAwayLarge() const;

    private:
        const Turn *m_before;
    };

    // The most a decode may take.
    qint64 mostFor(qint64 bytes, bool justified) const;
    const Limits &limits() const { return m_limits; }
    qint64 total() const { return m_limits.total; }
    qint64 reserved() const;
    // The most reserved at once since the last reset.
    qint64 peak() const;
    void resetPeak();

    // What gives the heap back after a large decode; none to begin with.
    void setGiveBack(GiveBack giveBack);
    // Refuses every reservation from now on, as busy, wakes those waiting and tells the
    // decodes under way to stop: the process is ending.
    void close();
    // Whether it was closed: a decoder that can stop between its rows or scans does.
    bool isClosed() const { return m_closing.load(std::memory_order_relaxed); }
    const std::atomic<bool> &closing() const { return m_closing; }

    // The process's own, shared by all its decoders.
    static DecodeBudget &process();

private:
    bool isLarge(qint64 bytes) const { return bytes > m_limits.smallBytes; }
    void release(qint64 bytes, bool large);
    // The first turn's ready(), once, when the way is free; with m_mutex held, to be
    // called once it is let go.
    std::function<void()> readyNow();
    void tell(std::function<void()> ready);

    const Limits m_limits;
    mutable std::mutex m_mutex;
    std::condition_variable m_released;
    GiveBack m_giveBack;
    qint64 m_small = 0; // reserved by small decodes
    qint64 m_large = 0; // reserved by the large one
    qint64 m_peak = 0;
    bool m_closed = false;
    std::atomic<bool> m_closing = false;
    std::deque<Turn *> m_turns; // in the order they asked
};

} // namespace PictureBytes
