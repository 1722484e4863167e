#include "runtime/pngreader.h"

#include <QImageReader>

namespace Runtime {

QImage readPng(const QString &fileName)
{
    QImageReader reader(fileName, "png");
    reader.setAutoDetectImageFormat(false);
    return reader.read();
}

} // namespace Runtime
