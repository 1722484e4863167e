#pragma once

#include <functional>
#include <memory>
#include <utility>

#include <QObject>

#include "decodebudget.h"

class QThreadPool;

// Every downloaded picture is decoded on one small pool of threads that all windows
// share, off the GUI thread, so that a picture slow to decode costs its own window's
// refresh and nothing else. A window decodes through a DecodePool of its own, one
// picture at a time: a decode asked for while the window's last one runs waits for it,
// and a newer one takes the place of one still waiting (a window wants its latest
// picture only; the one replaced is never decoded and its result never given).
//
// A decode turned away because other decodes hold the memory it needs is no result: a
// large one waits for its turn in the line of large decodes (DecodeBudget::Turn), with
// no thread held, keeping its bytes and its place, and runs again when the turn comes;
// a small one runs again a little later. Its result is given once it has run.
class DecodePool final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(DecodePool)

public:
    explicit DecodePool(QObject *parent = nullptr);
    ~DecodePool() override;

    // Runs work() on the shared pool and gives its result to done() on this object's
    // thread, from the event loop, unless cancel() came after or this object has gone.
    // work must not look at the window: it runs while the window may close. Without an
    // application (or off its thread) both run here and now.
    template <class Work, class Done>
    void run(Work work, Done done)
    {
        start([work = std::move(work), done = std::move(done)]() mutable -> Delivery {
            auto result = work();
            // A copy of done: a decode turned away runs again.
            return [done, result = std::move(result)]() mutable { done(std::move(result)); };
        });
    }

    // Drops the waiting decode, and the result of the one that runs.
    void cancel();
    // True while a decode of this window runs or waits.
    bool isBusy() const { return m_running || m_waiting != nullptr || m_parked != nullptr; }
    // True while a decode waits for its turn, turned away for memory.
    bool isWaitingForTurn() const { return m_parked != nullptr; }

    // The pool every window shares; null without an application or off its thread.
    static QThreadPool *shared();
    // Its threads for a machine of this many cores: one core is left to the GUI thread,
    // at least two so that one slow picture never holds up every other window, and no
    // more than four, as each decode may take memory.
    static int threadsFor(int cores);
    // Runs on the pool's thread before each decode; tests hold decodes with it.
    static void setGate(std::function<void()> gate);

    // What a window whose picture waits for its turn says where it gives its status.
    static QString waitingText() { return tr("Waiting for its turn…"); }

    // How long a small decode turned away waits before it runs again.
    static constexpr int kRetryMs = 250;

Q_SIGNALS:
    // A decode was turned away and waits for its turn (true), or has been taken up
    // (false): its window says so.
    void waitingForTurn(bool waiting);

private:
    using Delivery = std::function<void()>;
    using Job = std::function<Delivery()>;

    void start(Job job);
    void launch(Job job);
    void finished(quint64 generation, const Delivery &delivery, const Job &job, int turnedAway);
    // The decode turned away waits for its turn, or for a moment when it was small.
    void park(Job job, bool large);
    void resume();
    void setWaiting(bool waiting);

    Job m_waiting;
    Job m_parked; // turned away, waiting for its turn
    std::shared_ptr<PictureBytes::DecodeBudget::Turn> m_turn;
    bool m_turnCame = false;
    bool m_saidWaiting = false;
    bool m_running = false;
    quint64 m_generation = 0; // a result of another generation is stale
};
