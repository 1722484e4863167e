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

// How long a decode waits for others to give back what it needs before it is refused.
// The application's own thread never waits.
constexpr int kDecodeWaitMs = 1000;

// A decode that held this much gives the free memory of the heap back to the system
// once it is over (off the calling thread): what the decoders freed in pieces would
// otherwise stay the process's.
constexpr qint64 kGiveBackAfterBytes = qint64(32) * 1024 * 1024;

// Bytes set aside for the decodes in hand. Each decode reserves what it will hold, from
// what the picture declares and what its decoder costs, before it starts; one that
// cannot fit is refused. Thread-safe.
class DecodeBudget
{
public:
    using GiveBack = std::function<void()>;

    DecodeBudget(qint64 total, int waitMs, GiveBack giveBack);
    Q_DISABLE_COPY_MOVE(DecodeBudget)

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
        Reservation(DecodeBudget *budget, qint64 bytes) : m_budget(budget), m_bytes(bytes) {}
        DecodeBudget *m_budget;
        qint64 m_bytes;
    };

    // The bytes, once they fit beside the others' (waiting for them up to the wait, on
    // a thread other than the application's); nothing when they never could or still
    // do not.
    std::optional<Reservation> reserve(qint64 bytes);

    qint64 total() const { return m_total; }
    qint64 reserved() const;
    // The most reserved at once since the last reset.
    qint64 peak() const;
    void resetPeak();

    // The process's own, shared by all its decoders.
    static DecodeBudget &process();

private:
    void release(qint64 bytes);

    const qint64 m_total;
    const int m_waitMs;
    const GiveBack m_giveBack;
    mutable std::mutex m_mutex;
    std::condition_variable m_released;
    qint64 m_reserved = 0;
    qint64 m_peak = 0;
};

} // namespace PictureBytes
