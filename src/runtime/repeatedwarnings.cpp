#include "runtime/repeatedwarnings.h"

#include <QHash>
#include <QMutex>

namespace Runtime::RepeatedWarnings {

namespace {

// Places with a warning written; forgotten all at once past this many, which can only
// write some warnings once more.
constexpr qsizetype kMostPlaces = 1024;

QMutex g_mutex;
QHash<QString, QString> g_lastKind;

} // namespace

void warn(const QString &place, const QString &kind, const QString &text)
{
    {
        const QMutexLocker lock(&g_mutex);
        const auto last = g_lastKind.constFind(place);
        if (last != g_lastKind.constEnd() && *last == kind)
            return;
        if (g_lastKind.size() >= kMostPlaces)
            g_lastKind.clear();
        g_lastKind.insert(place, kind);
    }
    qWarning("%s", qUtf8Printable(text));
}

void settled(const QString &place)
{
    const QMutexLocker lock(&g_mutex);
    g_lastKind.remove(place);
}

} // namespace Runtime::RepeatedWarnings
