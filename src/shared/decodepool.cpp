#include "shared/decodepool.h"

#include <algorithm>
#include <mutex>

#include <QCoreApplication>
#include <QPointer>
#include <QThread>
#include <QThreadPool>
#include <QTimer>

#include "runtime/applicationpool.h"

namespace {

std::mutex gateMutex;
std::function<void()> gate;

void passGate()
{
    std::function<void()> now;
    {
        const std::lock_guard lock(gateMutex);
        now = gate;
    }
    if (now)
        now();
}

} // namespace

DecodePool::DecodePool(QObject *parent)
    : QObject(parent)
{
}

DecodePool::~DecodePool() = default;

int DecodePool::threadsFor(int cores)
{
    return std::clamp(cores - 1, 2, 4);
}

void DecodePool::setGate(std::function<void()> newGate)
{
    const std::lock_guard lock(gateMutex);
    gate = std::move(newGate);
}

QThreadPool *DecodePool::shared()
{
    static QPointer<QThreadPool> pool;
    return Runtime::applicationPool(pool, QStringLiteral("DecodePool"), threadsFor(QThread::idealThreadCount()));
}

void DecodePool::cancel()
{
    ++m_generation;
    m_waiting = nullptr;
    m_parked = nullptr;
    m_turn.reset();
    m_turnCame = false;
    setWaiting(false);
}

void DecodePool::start(Job job)
{
    if (m_parked) {
        // The newer picture takes the place, and the turn, of the one waiting.
        m_parked = std::move(job);
        resume();
        return;
    }
    if (m_running) {
        m_waiting = std::move(job);
        return;
    }
    launch(std::move(job));
}

void DecodePool::setWaiting(bool waiting)
{
    if (waiting == m_saidWaiting)
        return;
    m_saidWaiting = waiting;
    Q_EMIT waitingForTurn(waiting);
}

void DecodePool::park(Job job, bool large)
{
    m_parked = std::move(job);
    setWaiting(true);
    if (large && !m_turn) {
        m_turnCame = false;
        // Called on whichever thread frees the way; the decode starts again from this
        // object's thread, if it is still there and still waiting then.
        QCoreApplication *application = QCoreApplication::instance();
        m_turn = PictureBytes::DecodeBudget::process().takeTurn(
            [application, self = QPointer<DecodePool>(this)] {
                if (!application)
                    return;
                QMetaObject::invokeMethod(
                    application,
                    [self] {
                        if (self) {
                            self->m_turnCame = true;
                            self->resume();
                        }
                    },
                    Qt::QueuedConnection);
            });
        return;
    }
    // Small, or its turn came and the small decodes held the room it needs: a little
    // later again.
    m_turnCame = false;
    QTimer::singleShot(kRetryMs, this, [this] {
        m_turnCame = true;
        resume();
    });
}

void DecodePool::resume()
{
    if (!m_parked || m_running || !m_turnCame)
        return;
    m_turnCame = false;
    launch(std::exchange(m_parked, nullptr));
}

void DecodePool::launch(Job job)
{
    QThreadPool *pool = shared();
    if (!pool) {
        passGate();
        job()();
        return;
    }
    m_running = true;
    // The result comes back through the pool, which outlives its decodes, and reaches
    // only a DecodePool still there: nothing on the pool's thread looks at this object.
    // The decode holds its turn for as long as it runs, and no longer: the turn is
    // given up here, before the result is handed on (this copy of it, that is, which the
    // pool would free only later).
    pool->start([pool, self = QPointer<DecodePool>(this), generation = m_generation, job = std::move(job),
                 turn = m_turn]() mutable {
        passGate();
        int turnedAway = 0;
        Delivery delivery;
        {
            const PictureBytes::DecodeBudget::TurnScope scope(turn.get());
            delivery = job();
            turnedAway = scope.turnedAwayLarge() ? 2 : scope.turnedAway() ? 1 : 0;
        }
        turn.reset();
        QMetaObject::invokeMethod(
            pool,
            [self, generation, delivery = std::move(delivery), job = turnedAway ? job : Job(), turnedAway] {
                if (self)
                    self->finished(generation, delivery, job, turnedAway);
            },
            Qt::QueuedConnection);
    });
}

void DecodePool::finished(quint64 generation, const Delivery &delivery, const Job &job, int turnedAway)
{
    m_running = false;
    if (turnedAway && generation == m_generation && !PictureBytes::DecodeBudget::process().isClosed()) {
        // Not a result: a newer picture runs in its place, keeping the turn, or it waits.
        if (m_waiting)
            launch(std::exchange(m_waiting, nullptr));
        else
            park(job, turnedAway > 1 && !m_turn);
        return;
    }
    m_turn.reset();
    setWaiting(false);
    // The next one starts before this result is handled, which may close the window.
    if (m_waiting)
        launch(std::exchange(m_waiting, nullptr));
    if (generation == m_generation)
        delivery();
}
