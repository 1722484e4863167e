#pragma once

#include <chrono>
#include <deque>
#include <functional>

#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <QTimer>

// Work that many windows would otherwise do at the same moment, taken in turns: each
// job runs in the order it came, a few in a turn, and the next turn starts only once
// the event loop has had its go (a timer, so sockets, posted events and other timers
// all come first) and at least `spacing` after the one before. A job that finds room
// in the turn under way and nobody waiting runs at once, so a lone caller never waits.
// A queue with nothing waiting rests until the next job, its timer off.
//
// Each job belongs to an owner; jobs of an owner that is gone are dropped unrun.
class PacingQueue final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(PacingQueue)

public:
    struct Limits
    {
        int jobsPerTurn = 0;                   // 0: any number
        std::chrono::microseconds budget{0};   // time the jobs of a turn may take; 0: any
        std::chrono::milliseconds spacing{0};  // between the starts of two turns
    };

    explicit PacingQueue(const Limits &limits, QObject *parent = nullptr);
    ~PacingQueue() override;

    // Runs the job now when the turn has room and nothing waits, else queues it for a
    // later turn. True when it ran now.
    bool run(QObject *owner, std::function<void()> job);
    // Forgets the owner's waiting jobs.
    void drop(const QObject *owner);
    bool isWaiting(const QObject *owner) const;
    int waitingCount() const { return int(m_waiting.size()); }

    // The GUI thread's queue for starting timed downloads, and the one for painting
    // windows; null outside the application's thread or without an application.
    static PacingQueue *downloadStarts();
    static PacingQueue *paints();

private:
    struct Job
    {
        QPointer<QObject> owner;
        std::function<void()> work;
    };

    bool hasRoom() const;
    void beginTurn();
    void execute(const std::function<void()> &work);
    void nextTurn();

    Limits m_limits;
    std::deque<Job> m_waiting;
    QTimer m_turnTimer;
    QElapsedTimer m_clock;
    bool m_turnOpen = false;
    int m_ranThisTurn = 0;
    qint64 m_usedThisTurnNs = 0;
};
