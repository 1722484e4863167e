/*
 * Pixel-level picture helpers: fitting a picture into a box through PictureFit, joining a
 * side-by-side image and grey mask into one transparent image, and clearing pure white pixels.
 * Each returns a new image and leaves its input as it was.
 */
#include "controls/pictureextensions.h"

#include "controls/picturefit.h"

namespace PictureExtensions {

QImage GetScaledPic(const QImage &picture, int maxWidth, int maxHeight, int margin)
{
    if (picture.isNull() || picture.width() <= 0 || picture.height() <= 0)
        return QImage();
    // The margin is taken off in 64 bits. A margin as large as the box leaves no room: fitSize
    // gives 0 x 0, and the line below makes that 1 x 1. For 400 x 300 with maxima 210 and margin
    // 10, the box is 200 x 200 and the result 200 x 150.
    const QSize fitted = PictureFit::fitSize(picture.width(), picture.height(), qint64(maxWidth) - margin,
                                             qint64(maxHeight) - margin);
    const QSize size(std::max(1, fitted.width()), std::max(1, fitted.height()));
    QImage scaled = size == picture.size()
        ? picture.convertToFormat(QImage::Format_ARGB32_Premultiplied)
        : picture.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
              .convertToFormat(QImage::Format_ARGB32_Premultiplied);
    return scaled;
}

QImage GetPictureAndMask(const QImage &picture)
{
    if (picture.isNull())
        return QImage();
    const int half = picture.width() / 2;
    const QImage source = picture.convertToFormat(QImage::Format_ARGB32);
    QImage result(half, source.height(), QImage::Format_ARGB32);
    for (int y = 0; y < source.height(); ++y) {
        const auto *in = reinterpret_cast<const QRgb *>(source.constScanLine(y));
        auto *out = reinterpret_cast<QRgb *>(result.scanLine(y));
        for (int x = 0; x < half; ++x) {
            // A mask grey of 64 gives opacity 191, which is multiplied into the pixel's own alpha;
            // the unpremultiplied format lets the colour stay as it was read.
            const int opacity = 255 - qGray(in[half + x]);
            out[x] = qRgba(qRed(in[x]), qGreen(in[x]), qBlue(in[x]), opacity * qAlpha(in[x]) / 255);
        }
    }
    return result;
}

QImage withWhiteTransparent(const QImage &picture)
{
    if (picture.isNull())
        return picture;
    QImage result = picture.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < result.height(); ++y) {
        auto *line = reinterpret_cast<QRgb *>(result.scanLine(y));
        for (int x = 0; x < result.width(); ++x) {
            // Alpha is ignored here, so any pixel with all colour bits white becomes fully
            // transparent black.
            if ((line[x] & 0xFFFFFF) == 0xFFFFFF)
                line[x] = 0;
        }
    }
    return result;
}

} // namespace PictureExtensions
