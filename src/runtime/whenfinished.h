#pragma once

#include <utility>

#include <QFuture>
#include <QFutureWatcher>
#include <QObject>

namespace Runtime {

// Hands the future's result to handler on the owner's thread, always from the event
// loop, and never once the owner is gone: a watcher that is the owner's child hears the
// end. Unlike QFuture::then with a context, nothing looks at the owner from the worker
// thread. The watcher leaves the owner before the handler runs, as it may delete it.
template <class T, class Handler>
void whenFinished(QObject *owner, const QFuture<T> &future, Handler handler)
{
    auto *watcher = new QFutureWatcher<T>(owner);
    QObject::connect(watcher, &QFutureWatcherBase::finished, owner,
                     [watcher, handler = std::move(handler)]() mutable {
                         watcher->setParent(nullptr);
                         watcher->deleteLater();
                         handler(watcher->result());
                     });
    watcher->setFuture(future);
}

} // namespace Runtime
