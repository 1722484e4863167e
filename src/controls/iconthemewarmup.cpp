/*
 * Runs the given theme-icon lookups as one task on its own thread, kept in a function-local static
 * future. start() first waits for any earlier task, so two lookups never overlap.
 */
#include "controls/iconthemewarmup.h"

#include <future>

#include <QIcon>

namespace IconThemeWarmUp {

namespace {

std::future<void> &lookups()
{
    static std::future<void> started;
    return started;
}

} // namespace

void start(const QStringList &names)
{
    ready();
    // The names are captured by copy, so the task does not depend on the caller's list. Only the
    // lookup's loading matters; the isNull result is thrown away.
    lookups() = std::async(std::launch::async, [names] {
        for (const QString &name : names)
            (void)QIcon::fromTheme(name).isNull();
    });
}

void ready()
{
    if (lookups().valid())
        lookups().get();
}

} // namespace IconThemeWarmUp
