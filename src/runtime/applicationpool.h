#pragma once

#include <QPointer>
#include <QString>
#include <QThreadPool>

namespace Runtime {

// A pool of threads that belongs to the application, which waits for its work before it
// goes: made in pool at the first call from the application's thread with this name
// and number of threads. Null without an application or off its thread, and once the
// pools have ended.
QThreadPool *applicationPool(QPointer<QThreadPool> &pool, const QString &name, int threads);

// Ends every application pool as the program quits, before the application and what the
// pools' work uses go: no pool is given from then on, so work asked for meanwhile (a heap
// release after a decode) is dropped, never queued late; work not begun yet is dropped,
// and work under way is waited for, up to waitMs in all (-1: for as long as it runs).
// True when no work is left under way. From the application's thread.
bool endApplicationPools(int waitMs = -1);
// Pools are given again after they ended: for tests that end them in a process that
// goes on.
void reopenApplicationPools();

} // namespace Runtime
