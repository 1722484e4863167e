#pragma once

#include <QDir>
#include <QImage>
#include <QString>

// Saves what a test rendered when OCULORA_SNAPSHOT_DIR is set, so the looks can be inspected by eye.
inline void saveSnapshot(const QString &name, const QImage &image)
{
    const QString dir = qEnvironmentVariable("OCULORA_SNAPSHOT_DIR");
    if (dir.isEmpty())
        return;
    QDir().mkpath(dir);
    image.save(dir + QLatin1Char('/') + name + QStringLiteral(".png"));
}
