/*
 * Keeps a mutex-guarded record of each variable changed through set(), holding its value before
 * the first change and the value last given, and applies each change to this process at once.
 * forStartedPrograms copies the system environment and puts back the earlier values of those
 * variables that still hold what set() gave them.
 */
#include "runtime/programenvironment.h"

#include <optional>

#include <QHash>
#include <QMutex>

namespace Runtime::ProgramEnvironment {

namespace {

struct Change
{
    std::optional<QByteArray> before; // none: the variable was not set
    std::optional<QByteArray> given;
};

QMutex g_mutex;
QHash<QByteArray, Change> g_changes;

std::optional<QByteArray> current(const char *name)
{
    if (!qEnvironmentVariableIsSet(name))
        return std::nullopt;
    return qgetenv(name);
}

} // namespace

void set(const char *name, const QByteArray &value)
{
    const QMutexLocker lock(&g_mutex);
    // An empty value is stored as none, so after an unset, given still compares equal to what
    // current() reports.
    const std::optional<QByteArray> given = value.isEmpty() ? std::nullopt : std::optional<QByteArray>(value);
    auto change = g_changes.find(QByteArray(name));
    if (change == g_changes.end())
        change = g_changes.insert(QByteArray(name), Change{current(name), {}});
    change->given = given;
    if (given)
        qputenv(name, *given);
    else
        qunsetenv(name);
}

QProcessEnvironment forStartedPrograms()
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    const QMutexLocker lock(&g_mutex);
    for (auto change = g_changes.cbegin(); change != g_changes.cend(); ++change) {
        const QString name = QString::fromLocal8Bit(change.key());
        // Changed since by someone else: theirs stands.
        if (current(change.key().constData()) != change->given)
            continue;
        if (change->before)
            environment.insert(name, QString::fromLocal8Bit(*change->before));
        else
            environment.remove(name);
    }
    return environment;
}

} // namespace Runtime::ProgramEnvironment
