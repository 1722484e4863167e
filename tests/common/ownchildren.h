#pragma once

// The processes this one has as children now, in any state (zombies included), for the
// tests that check that what the program or the plug-in started left nothing behind.

#include <QDir>
#include <QFile>
#include <QStringList>

// Read from proc, where /proc is mounted, or a copy of it bound elsewhere.
inline QStringList ownChildren(const QString &proc = QStringLiteral("/proc"))
{
    QStringList pids;
    for (const QString &task : QDir(proc + QStringLiteral("/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile list(proc + QStringLiteral("/self/task/%1/children").arg(task));
        if (list.open(QIODevice::ReadOnly))
            pids += QString::fromLatin1(list.readAll()).split(QLatin1Char(' '), Qt::SkipEmptyParts);
    }
    return pids;
}
