#pragma once

#include <QPointer>
#include <QString>
#include <QThreadPool>

namespace Runtime {

// A pool of threads that belongs to the application, which waits for its work before it
// goes: made in pool at the first call from the application's thread with this name
// and number of threads. Null without an application or off its thread.
QThreadPool *applicationPool(QPointer<QThreadPool> &pool, const QString &name, int threads);

} // namespace Runtime
