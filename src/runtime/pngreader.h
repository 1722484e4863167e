#pragma once

#include <QImage>
#include <QString>

namespace Runtime {

// Reads a PNG file (or resource) with no guessing of its format. A reader free to
// guess, as QImage::load and QIcon::addFile are, loads every image-format plug-in to ask
// each whether it knows the file: at start-up that is a large part of the time before
// the first window shows. A null image when the file is missing or no PNG.
QImage readPng(const QString &fileName);

} // namespace Runtime
