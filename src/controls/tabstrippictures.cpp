/*
 * Supplies the tab strip's pictures by number and turns separate grey masks into transparency.
 * picture decodes a numbered resource the first time it is asked for and keeps it for the
 * program's life. The reference it returns stays valid because std::map never moves its elements.
 * alphaMask turns a mask's greys into alpha, and masked applies such a mask to a picture.
 */
#include "controls/tabstrippictures.h"

#include <map>

#include <QPainter>
#include <QString>

#include "runtime/pngreader.h"

// The pieces, decoded when the program was built, are compiled into this library.
void addPackedPictures_tabstrip();
static void loadTabStripResources()
{
    addPackedPictures_tabstrip();
}

namespace TabStripPictures {

const QImage &picture(int number)
{
    static std::map<int, QImage> cache;
    auto found = cache.find(number);
    if (found != cache.end())
        return found->second;
    loadTabStripResources();
    // The names have no suffix: the reader is told the format.
    QImage image = Runtime::readPng(QStringLiteral(":/tabstrip/%1").arg(number));
    // Colour pictures become opaque 32-bit RGB; grey pictures keep their format.
    if (!image.isNull() && !image.isGrayscale())
        image = image.convertToFormat(QImage::Format_RGB32);
    return cache.emplace(number, std::move(image)).first->second;
}

QImage alphaMask(const QImage &mask)
{
    if (mask.isNull())
        return {};
    const QImage grey = mask.convertToFormat(QImage::Format_Grayscale8);
    QImage alpha(grey.size(), QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < grey.height(); ++y) {
        const uchar *src = grey.constScanLine(y);
        auto *dst = reinterpret_cast<QRgb *>(alpha.scanLine(y));
        // Black in the mask gives full alpha and white gives none: a grey of 200 gives alpha 55.
        for (int x = 0; x < grey.width(); ++x)
            dst[x] = qRgba(0, 0, 0, 255 - src[x]);
    }
    return alpha;
}

QImage masked(const QImage &pic, const QImage &mask)
{
    if (pic.isNull())
        return {};
    QImage result = pic.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    if (mask.isNull())
        return result;
    // Outside the mask's own size the picture stays opaque.
    QImage alpha(result.size(), QImage::Format_ARGB32_Premultiplied);
    alpha.fill(Qt::black);
    {
        QPainter p(&alpha);
        // Source mode copies the mask's alpha in place of the black instead of blending with it.
        p.setCompositionMode(QPainter::CompositionMode_Source);
        p.drawImage(0, 0, alphaMask(mask));
    }
    QPainter p(&result);
    // DestinationIn scales each picture pixel by the alpha at the same place.
    p.setCompositionMode(QPainter::CompositionMode_DestinationIn);
    p.drawImage(0, 0, alpha);
    return result;
}

} // namespace TabStripPictures
