#include "runtime/applicationpool.h"

#include <QCoreApplication>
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

void endApplicationPools()
{
    g_ended = true;
    for (const QPointer<QThreadPool> &pool : std::as_const(madePools())) {
        if (!pool)
            continue;
        pool->clear();
        pool->waitForDone();
    }
}

} // namespace Runtime
