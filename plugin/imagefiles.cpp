#include "imagefiles.h"

#include <cmath>

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QImageReader>

#include "picturebytes.h"
#include "world.h"

namespace Weftkit::ImageFiles {

namespace {

constexpr int kMaxSide = 32767;
constexpr qint64 kMaxPixels = qint64(64) << 20;
// Enough for the largest world at four bytes a pixel, and no more.
constexpr int kAllocationLimitMiB = int((kMaxPixels * 4) >> 20) + 1;

bool withinCaps(const QSize &size)
{
    return size.width() > 0 && size.height() > 0 && size.width() <= kMaxSide && size.height() <= kMaxSide
           && qint64(size.width()) * size.height() <= kMaxPixels;
}

// Dots per inch from dots per metre; 72 when the file carried none, which leaves the
// reader's default behind.
int resolutionOf(const QImage &image)
{
    static const int defaultDpm = QImage(1, 1, QImage::Format_ARGB32).dotsPerMeterX();
    const int dpm = image.dotsPerMeterX();
    if (dpm <= 0 || dpm == defaultDpm)
        return 72;
    return int(std::lround(dpm * 0.0254));
}

// The file's bytes when a decoder may have them; a file larger than the largest world
// could come from is not read at all.
std::optional<PictureBytes::Decodable> decodableBytes(QIODevice *device)
{
    if (!device || device->size() > qint64(kAllocationLimitMiB) << 20)
        return std::nullopt;
    return PictureBytes::decodable(device->readAll());
}

std::optional<QImage> readImage(QIODevice *device)
{
    const auto decodable = decodableBytes(device);
    if (!decodable)
        return std::nullopt;
    QBuffer buffer;
    buffer.setData(decodable->bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, decodable->format);
    reader.setAutoDetectImageFormat(false);
    reader.setAllocationLimit(kAllocationLimitMiB);
    reader.setAutoTransform(false);
    if (!reader.canRead())
        return std::nullopt;
    // The header's size first: nothing is decoded past the caps.
    const QSize size = reader.size();
    if (size.isValid() && !withinCaps(size))
        return std::nullopt;
    QImage image;
    if (!reader.read(&image) || image.isNull() || !withinCaps(image.size()))
        return std::nullopt;
    return image;
}

} // namespace

std::optional<ImageFileInfo> info(QIODevice *device)
{
    const auto image = readImage(device);
    if (!image)
        return std::nullopt;
    return ImageFileInfo{image->size(), resolutionOf(*image)};
}

std::optional<ImageFileInfo> info(const QString &path)
{
    QFile file(path);
    if (path.isEmpty() || !file.open(QIODevice::ReadOnly))
        return std::nullopt;
    return info(&file);
}

std::unique_ptr<GWorld> import(QIODevice *device, int *resolution)
{
    const auto image = readImage(device);
    if (!image)
        return nullptr;
    auto world = GWorld::fromImage(*image);
    if (world && resolution)
        *resolution = resolutionOf(*image);
    return world;
}

std::unique_ptr<GWorld> import(const QString &path, int *resolution)
{
    QFile file(path);
    if (path.isEmpty() || !file.open(QIODevice::ReadOnly))
        return nullptr;
    return import(&file, resolution);
}

} // namespace Weftkit::ImageFiles
