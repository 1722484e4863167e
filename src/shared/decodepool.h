#pragma once

#include <functional>
#include <utility>

#include <QObject>

class QThreadPool;

// Every downloaded picture is decoded on one small pool of threads that all windows
// share, off the GUI thread, so that a picture slow to decode costs its own window's
// refresh and nothing else. A window decodes through a DecodePool of its own, one
// picture at a time: a decode asked for while the window's last one runs waits for it,
// and a newer one takes the place of one still waiting (a window wants its latest
// picture only; the one replaced is never decoded and its result never given).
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
            return [done = std::move(done), result = std::move(result)]() mutable { done(std::move(result)); };
        });
    }

    // Drops the waiting decode, and the result of the one that runs.
    void cancel();
    // True while a decode of this window runs or waits.
    bool isBusy() const { return m_running || m_waiting != nullptr; }

    // The pool every window shares; null without an application or off its thread.
    static QThreadPool *shared();
    // Its threads for a machine of this many cores: one core is left to the GUI thread,
    // at least two so that one slow picture never holds up every other window, and no
    // more than four, as each decode may take memory.
    static int threadsFor(int cores);
    // Runs on the pool's thread before each decode; tests hold decodes with it.
    static void setGate(std::function<void()> gate);

private:
    using Delivery = std::function<void()>;
    using Job = std::function<Delivery()>;

    void start(Job job);
    void launch(Job job);
    void finished(quint64 generation, const Delivery &delivery);

    Job m_waiting;
    bool m_running = false;
    quint64 m_generation = 0; // a result of another generation is stale
};
