#pragma once

#include <QImage>
#include <QString>

namespace Runtime {

// Reads a PNG file (or resource) with no guessing of its format. A reader free to
// guess, as QImage::load and QIcon::addFile are, loads every image-format plug-in to ask
// each whether it knows the file: at start-up that is a large part of the time before
// the first window shows. A picture packed when the program was built (picturepack.h)
// is handed over without a read. A null image when the file is missing or no PNG.
// Thread-safe.
QImage readPng(const QString &fileName);

} // namespace Runtime
