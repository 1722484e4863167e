#pragma once

#include <functional>
#include <ostream>

#include <QColor>
#include <QDir>
#include <QImage>
#include <QString>

// Lets failures print colours as components rather than bytes.
inline void PrintTo(const QColor &c, std::ostream *os)
{
    *os << "RGB(" << c.red() << ", " << c.green() << ", " << c.blue() << ")";
}

// Saves what a test rendered when OCULORA_SNAPSHOT_DIR is set, so the looks can be inspected by eye.
inline void saveSnapshot(const QString &name, const QImage &image)
{
    const QString dir = qEnvironmentVariable("OCULORA_SNAPSHOT_DIR");
    if (dir.isEmpty())
        return;
    QDir().mkpath(dir);
    image.save(dir + QLatin1Char('/') + name + QStringLiteral(".png"));
}

// The number of pixels of an image that pass a test.
inline int countPixels(const QImage &image, const std::function<bool(const QColor &)> &test)
{
    int count = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            count += test(image.pixelColor(x, y)) ? 1 : 0;
    return count;
}
