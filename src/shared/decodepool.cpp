#include "shared/decodepool.h"

#include <algorithm>
#include <mutex>

#include <QPointer>
#include <QThread>
#include <QThreadPool>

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
}

void DecodePool::start(Job job)
{
    if (m_running) {
        m_waiting = std::move(job);
        return;
    }
    launch(std::move(job));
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
    pool->start([pool, self = QPointer<DecodePool>(this), generation = m_generation, job = std::move(job)] {
        passGate();
        Delivery delivery = job();
        QMetaObject::invokeMethod(
            pool,
            [self, generation, delivery = std::move(delivery)] {
                if (self)
                    self->finished(generation, delivery);
            },
            Qt::QueuedConnection);
    });
}

void DecodePool::finished(quint64 generation, const Delivery &delivery)
{
    m_running = false;
    // The next one starts before this result is handled, which may close the window.
    if (m_waiting)
        launch(std::exchange(m_waiting, nullptr));
    if (generation == m_generation)
        delivery();
}
