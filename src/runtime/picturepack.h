#pragma once

#include <span>

#include <QImage>
#include <QString>

namespace Runtime {

// A picture decoded when the program was built (oculora_packpictures), held in the
// program's read-only data.
struct PackedPicture
{
    const char *name; // the resource path readPng is asked for
    QImage::Format format;
    int width;
    int height;
    qsizetype bytesPerLine;
    int dotsPerMeterX; // 0: the file says none, and the picture has QImage's default
    int dotsPerMeterY;
    const uchar *bits;
    const QRgb *colours;
    int colourCount;
    const char *const *text; // key, value, key, value... in UTF-8
    int textCount;
};

// From now on readPng hands these pictures over for their names instead of decoding the
// files. The table lives as long as the program. Thread-safe.
void addPackedPictures(std::span<const PackedPicture> pictures);

// The packed picture of that name, over the packed pixels (a change copies them), or a
// null image. Thread-safe.
QImage packedPicture(const QString &name);

} // namespace Runtime
