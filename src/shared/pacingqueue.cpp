#include "shared/pacingqueue.h"

#include <algorithm>

#include <QCoreApplication>
#include <QThread>

using namespace std::chrono_literals;

PacingQueue::PacingQueue(const Limits &limits, QObject *parent) : QObject(parent), m_limits(limits)
{
    m_turnTimer.setSingleShot(true);
    m_turnTimer.setTimerType(Qt::PreciseTimer);
    m_turnTimer.setInterval(int(m_limits.spacing.count()));
    connect(&m_turnTimer, &QTimer::timeout, this, &PacingQueue::nextTurn);
    m_clock.start();
}

PacingQueue::~PacingQueue() = default;

bool PacingQueue::hasRoom() const
{
    if (m_limits.jobsPerTurn > 0 && m_ranThisTurn >= m_limits.jobsPerTurn)
        return false;
    if (m_limits.budget > 0us && m_usedThisTurnNs >= std::chrono::nanoseconds(m_limits.budget).count())
        return false;
    return true;
}

void PacingQueue::beginTurn()
{
    m_turnOpen = true;
    m_ranThisTurn = 0;
    m_usedThisTurnNs = 0;
    // The turn lasts until the event loop has had its go.
    m_turnTimer.start();
}

void PacingQueue::execute(const std::function<void()> &work)
{
    ++m_ranThisTurn;
    const qint64 start = m_clock.nsecsElapsed();
    work();
    m_usedThisTurnNs += m_clock.nsecsElapsed() - start;
}

bool PacingQueue::run(QObject *owner, std::function<void()> job)
{
    if (!m_turnOpen)
        beginTurn();
    if (m_waiting.empty() && hasRoom()) {
        execute(job);
        return true;
    }
    m_waiting.push_back({owner, std::move(job)});
    return false;
}

void PacingQueue::drop(const QObject *owner)
{
    std::erase_if(m_waiting, [owner](const Job &job) { return job.owner == owner; });
}

bool PacingQueue::isWaiting(const QObject *owner) const
{
    // Only a live owner: another object may come to the address of one that is gone.
    return std::any_of(m_waiting.begin(), m_waiting.end(), [owner](const Job &job) { return job.owner == owner; });
}

void PacingQueue::nextTurn()
{
    m_turnOpen = false;
    // With nothing waiting the queue rests, timer and all: the next job opens a turn
    // when it comes, at least a spacing after this one began.
    if (m_waiting.empty())
        return;
    beginTurn();
    // At least one job a turn, however long it takes.
    while (!m_waiting.empty() && (m_ranThisTurn == 0 || hasRoom())) {
        Job job = std::move(m_waiting.front());
        m_waiting.pop_front();
        if (job.owner)
            execute(job.work);
    }
}

namespace {

PacingQueue *sharedQueue(QPointer<PacingQueue> &queue, const PacingQueue::Limits &limits)
{
    QCoreApplication *application = QCoreApplication::instance();
    if (!application || QThread::currentThread() != application->thread())
        return nullptr;
    if (!queue)
        queue = new PacingQueue(limits, application);
    return queue;
}

} // namespace

PacingQueue *PacingQueue::downloadStarts()
{
    // A hundred windows at a second's rate spread over half of it, and stay spread.
    static QPointer<PacingQueue> queue;
    return sharedQueue(queue, {2, 0us, 10ms});
}

PacingQueue *PacingQueue::paints()
{
    // A few windows' paints between two goes of the event loop.
    static QPointer<PacingQueue> queue;
    return sharedQueue(queue, {0, 4000us, 0ms});
}
