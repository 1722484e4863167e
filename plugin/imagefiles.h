#pragma once

#include <memory>
#include <optional>

#include <QSize>
#include <QString>

class QIODevice;

namespace Weftkit {

class GWorld;

// What an image file's header tells: its size and horizontal resolution in dots per
// inch (72 when the file names none).
struct ImageFileInfo
{
    QSize size;
    int resolution = 72;
};

namespace ImageFiles {

// Nothing for a file no reader knows, a broken header or a size past the worlds' caps.
std::optional<ImageFileInfo> info(QIODevice *device);
std::optional<ImageFileInfo> info(const QString &path);
// The image as a 32-bit world, with its resolution; null when it cannot be read.
std::unique_ptr<GWorld> import(QIODevice *device, int *resolution);
std::unique_ptr<GWorld> import(const QString &path, int *resolution);

} // namespace ImageFiles

} // namespace Weftkit
