/*
 * A picture packed at build time wins; otherwise the file is read strictly as PNG, with format
 * detection off.
 */
#include "runtime/pngreader.h"

#include <QImageReader>

#include "runtime/picturepack.h"

namespace Runtime {

QImage readPng(const QString &fileName)
{
    QImage packed = packedPicture(fileName);
    if (!packed.isNull())
        return packed;
    QImageReader reader(fileName, "png");
    reader.setAutoDetectImageFormat(false);
    return reader.read();
}

} // namespace Runtime
