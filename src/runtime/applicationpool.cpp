/*
 * Gives out thread pools owned by the application, made on first request on its thread, and
 * records each one so endApplicationPools can clear them all and wait for them. A shared flag, set
 * by ending and reset by reopenApplicationPools, makes applicationPool return null meanwhile.
 */
#include "runtime/applicationpool.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QList>
#include <QThread>

namespace Runtime {

namespace {

// The pools made, in order; the application's thread alone looks at them.
QList<QPointer<QThreadPool>> &madePools()
{
    static QList<QPointer<QThreadPool>> pools;
    return pools;
}

bool g_ended = false;

} // namespace

QThreadPool *applicationPool(QPointer<QThreadPool> &pool, const QString &name, int threads)
{
    QCoreApplication *application = QCoreApplication::instance();
    if (!application || QThread::currentThread() != application->thread() || g_ended)
        return nullptr;
    if (!pool) {
        pool = new QThreadPool(application);
        pool->setObjectName(name);
        pool->setMaxThreadCount(threads);
        madePools().append(pool);
    }
    return pool;
}

bool endApplicationPools(int waitMs)
{
    g_ended = true;
    for (const QPointer<QThreadPool> &pool : std::as_const(madePools())) {
        if (pool)
            pool->clear();
    }
    // One deadline covers every pool, so each wait gets only the time left; Forever's remaining
    // time is -1, which waits without limit.
    const QDeadlineTimer deadline(waitMs < 0 ? QDeadlineTimer::Forever : QDeadlineTimer(waitMs));
    bool done = true;
    for (const QPointer<QThreadPool> &pool : std::as_const(madePools())) {
        if (pool)
            done = pool->waitForDone(int(deadline.remainingTime())) && done;
    }
    return done;
}

void reopenApplicationPools()
{
    g_ended = false;
}

} // namespace Runtime
