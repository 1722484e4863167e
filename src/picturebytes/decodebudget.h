#pragma once

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

#include <QImage>
#include <QtGlobal>

namespace PictureBytes {

// The memory that every decode of the process may hold together, and the pictures they
// made for as long as they are held: with twenty windows open, the program itself takes
// well under half of 300 MB.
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
// The most the budget ever lets decodes and pictures hold together (a lone large decode
// and the small ones' room beside it) is at most this share of the memory the process
// may have: the rest is the program's own. On a small machine the budget shrinks with it.
constexpr qint64 kBudgetShareEighths = 3;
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

// Bytes set aside for the decodes in hand, and for the pictures they made. Each decode
// reserves what it will hold, from what the picture declares and what its decoder costs,
// before it starts. Small decodes share the budget; a large one runs alone among the
// large ones and leaves the small ones their room. A decode that could never be taken,
// beside the pictures held now, is refused; one that could, but not now, is turned away
// as busy. A large one turned away takes a turn in the line of large decodes and is
// taken up again when its turn comes, in the order they asked: a large decode that holds
// no turn is taken only while nobody waits in the line. What a decode made is held
// (KeepScope) for as long as anyone holds it: it leaves the decodes in hand less room,
// all but the small ones' own. Thread-safe.
class DecodeBudget
{
public:
    using GiveBack = std::function<void()>;
    // The memory the process may have now; 0 when it cannot be told.
    using Memory = std::function<qint64()>;

    struct Limits
    {
        qint64 total = kDecodeBudgetBytes;
        qint64 smallBytes = kSmallDecodeBytes;
        qint64 smallRoom = kSmallDecodeRoom;
        qint64 loneCeiling = kDecodeBudgetBytes;
        int waitMs = kDecodeWaitMs;

        bool operator==(const Limits &) const = default;
    };
    // The limits for a process that may have this much memory (0: not known).
    static Limits limitsFor(qint64 memoryBytes);
    // What Qt's picture readers may allocate at once (QImageReader::setAllocationLimit),
    // in MiB: no more than the lone ceiling, which no read the budget allows goes past.
    static int qtAllocationLimitMiB(const Limits &limits);

    explicit DecodeBudget(const Limits &limits, GiveBack giveBack = {});
    // Every decode small: they share total, waiting up to waitMs for room.
    DecodeBudget(qint64 total, int waitMs, GiveBack giveBack);
    // Limits that follow the memory the process has, as it is now: read again for each
    // large decode, and for small ones at most every kMemoryRereadMs.
    explicit DecodeBudget(Memory memory, GiveBack giveBack = {});
    ~DecodeBudget();
    Q_DISABLE_COPY_MOVE(DecodeBudget)

    static constexpr int kMemoryRereadMs = 1000;

    enum class Refusal
    {
        None,
        Busy,      // the others hold what it needs now
        TooCostly, // more than it may take beside the pictures held
    };

    // The bytes set aside for as long as it lives: for a decode in hand, or for a
    // picture held.
    class Reservation
    {
    public:
        Reservation(Reservation &&other) noexcept;
        Reservation &operator=(Reservation &&) = delete;
        Q_DISABLE_COPY(Reservation)
        ~Reservation();

        qint64 bytes() const { return m_bytes; }

        enum class Kind { Small, Large, Held };

    private:
        friend class DecodeBudget;
        Reservation(DecodeBudget *budget, qint64 bytes, Kind kind) : m_budget(budget), m_bytes(bytes), m_kind(kind) {}
        DecodeBudget *m_budget;
        qint64 m_bytes;
        Kind m_kind;
        const void *m_keep = nullptr; // the KeepScope it was made under
    };

    // The bytes, once they fit beside the others'; nothing when they do not, and why.
    // A large decode past the share of the large ones is taken only when justified
    // (its picture's bytes justify it), up to the lone ceiling.
    std::optional<Reservation> reserve(qint64 bytes, bool justified = false, Refusal *why = nullptr);

    // While it lives, what the calling thread's decodes reserve is larger by extraBytes
    // (what the one who asked will hold beside the picture), and the last of their
    // reservations is kept when the decode ends, for hold(). A scope made under another
    // leaves it to the outer one.
    class KeepScope
    {
    public:
        explicit KeepScope(qint64 extraBytes = 0);
        ~KeepScope();
        Q_DISABLE_COPY_MOVE(KeepScope)

        // The picture, holding bytes of the budget (its own and the extra) for as long as
        // any copy of it lives. As it is, holding nothing, when nothing was kept or an
        // outer scope keeps it; nothing is held for a null picture.
        QImage hold(const QImage &picture);
        // Whether this scope keeps, not an outer one.
        bool keeps() const { return m_outer == nullptr; }

    private:
        friend class DecodeBudget;
        friend class Reservation;
        void take(DecodeBudget *budget, qint64 bytes, Reservation::Kind kind);
        void giveBack();

        const KeepScope *m_outer;
        qint64 m_extra;
        DecodeBudget *m_budget = nullptr;
        qint64 m_bytes = 0;
        Reservation::Kind m_kind = Reservation::Kind::Small;
    };
    // The picture holding these bytes for as long as any copy of it lives, taken now
    // beside the others; nothing when they do not fit beside what is held and in hand,
    // and why. The application's own thread never waits.
    std::optional<QImage> hold(const QImage &picture, qint64 bytes, Refusal *why = nullptr);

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

    // The most a decode may take, beside nothing held.
    qint64 mostFor(qint64 bytes, bool justified) const;
    // The limits as they are now.
    Limits limits() const;
    qint64 total() const { return limits().total; }
    // Reserved by the decodes in hand.
    qint64 reserved() const;
    // Held by the pictures they made.
    qint64 held() const;
    // The most reserved by decodes in hand at once since the last reset.
    qint64 peak() const;
    void resetPeak();
    // Reads the memory the process has again, now, when the limits follow it.
    void followMemory();
    // Qt's readers' allocation limit, one for the whole process, follows the lone ceiling
    // from now on: the program's own budget sets it; a host of the plug-in keeps its own.
    // It is set in MiB through set, Qt's own setter unless another is given.
    using QtLimitSetter = std::function<void(int mib)>;
    void setQtLimitFollows(QtLimitSetter set = {});

    // What gives the heap back after a large decode; none to begin with.
    void setGiveBack(GiveBack giveBack);
    // Refuses every reservation from now on, as busy, wakes those waiting and tells the
    // decodes under way to stop: the process is ending.
    void close();
    // Whether it was closed: a decoder that can stop between its rows or scans does.
    bool isClosed() const { return m_closing.load(std::memory_order_relaxed); }
    const std::atomic<bool> &closing() const { return m_closing; }

    // The process's own, shared by all its decoders; its limits follow the process's
    // memory (MemoryLimit). It outlives every picture that holds its bytes.
    static DecodeBudget &process();

private:
    static bool isLarge(const Limits &limits, qint64 bytes) { return bytes > limits.smallBytes; }
    // The most that decodes in hand and the pictures held take together: a lone large
    // decode, or the shared budget, and the small ones' room beside it.
    static qint64 ceilingOf(const Limits &limits)
    {
        return std::max(limits.total, limits.loneCeiling) + limits.smallRoom;
    }
    static qint64 mostFor(const Limits &limits, qint64 bytes, bool justified);
    void release(qint64 bytes, Reservation::Kind kind);
    // Makes a decode's reservation a held picture's, of bytes now.
    void keep(qint64 bytes, Reservation::Kind kind, qint64 heldBytes);
    void setLimits(const Limits &limits);
    // Sets Qt's limit for these limits; with m_mutex held.
    void followedByQt(const Limits &limits);
    // The first turn's ready(), once, when the way is free; with m_mutex held, to be
    // called once it is let go.
    std::function<void()> readyNow();
    void tell(std::function<void()> ready);

    Limits m_limits;
    Memory m_memory;
    std::atomic<qint64> m_memoryReadAt{0}; // steady clock, ms
    QtLimitSetter m_setQtLimit; // none while Qt's limit does not follow
    mutable std::mutex m_mutex;
    std::condition_variable m_released;
    GiveBack m_giveBack;
    qint64 m_small = 0; // reserved by small decodes
    qint64 m_large = 0; // reserved by the large one
    qint64 m_held = 0;  // by the pictures held
    qint64 m_peak = 0;
    bool m_closed = false;
    std::atomic<bool> m_closing = false;
    std::deque<Turn *> m_turns; // in the order they asked
};

} // namespace PictureBytes
