#pragma once

#include <QImage>
#include <QString>
#include <QStringList>

namespace Runtime {

// Reads a PNG file (or resource) with no guessing of its format. A reader free to
// guess, as QImage::load and QIcon::addFile are, loads every image-format plug-in to ask
// each whether it knows the file: at start-up that is a large part of the time before
// the first window shows. A null image when the file is missing or no PNG. Thread-safe.
QImage readPng(const QString &fileName);

// Starts reading every file of these folders (resource folders, say) as PNG on a thread
// of its own; readPng then hands those over, waiting for the reading if need be, instead
// of reading them again. Files added to a folder later are read as before. Thread-safe.
void preloadPngFolders(const QStringList &folders);

} // namespace Runtime
