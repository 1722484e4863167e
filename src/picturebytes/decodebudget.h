#pragma once

#include <condition_variable>
#include <functional>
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
// not now, is turned away as busy, to be taken up again later. Thread-safe.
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
    // Refuses every reservation from now on, as busy, and wakes those waiting: the
    // process is ending.
    void close();

    // The process's own, shared by all its decoders.
    static DecodeBudget &process();

private:
    bool isLarge(qint64 bytes) const { return bytes > m_limits.smallBytes; }
    void release(qint64 bytes, bool large);

    const Limits m_limits;
    mutable std::mutex m_mutex;
    std::condition_variable m_released;
    GiveBack m_giveBack;
    qint64 m_small = 0; // reserved by small decodes
    qint64 m_large = 0; // reserved by the large one
    qint64 m_peak = 0;
    bool m_closed = false;
};

} // namespace PictureBytes
