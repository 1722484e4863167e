#include "runtime/applicationpool.h"

#include <QCoreApplication>
#include <QThread>

namespace Runtime {

QThreadPool *applicationPool(QPointer<QThreadPool> &pool, const QString &name, int threads)
{
    QCoreApplication *application = QCoreApplication::instance();
    if (!application || QThread::currentThread() != application->thread())
        return nullptr;
    if (!pool) {
        pool = new QThreadPool(application);
        pool->setObjectName(name);
        pool->setMaxThreadCount(threads);
    }
    return pool;
}

} // namespace Runtime
