#include "controls/pictureshader.h"

#include <QPainter>

namespace PictureShader {

namespace {

// A 32-bit copy of p drawn at its natural size on white.
QImage opaqueCopy(const QImage &p)
{
    QImage copy(p.size(), QImage::Format_RGB32);
    copy.fill(Qt::white);
    QPainter painter(&copy);
    painter.drawImage(0, 0, p);
    return copy;
}

} // namespace

QImage Shade(const QImage &p, const QColor &c, bool whiteTransparent)
{
    if (p.isNull())
        return {};
    const int w = p.width();
    const int h = p.height();
    const QImage pic = opaqueCopy(p);

    // Every picture pixel becomes a 2 x 2 block whose right column is the tint;
    // shrinking back averages each block into an even mix of picture and tint.
    QImage scratch = pic.scaled(2 * w, 2 * h, Qt::IgnoreAspectRatio, Qt::FastTransformation);
    {
        QPainter painter(&scratch);
        for (int x = 1; x <= 2 * w; x += 2)
            painter.fillRect(x, 0, 1, 2 * h, c);
    }
    QImage result = scratch.scaled(w, h, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                        .convertToFormat(QImage::Format_RGB32);

    if (whiteTransparent && c.rgb() != qRgb(255, 255, 255))
        MaskImage(pic, Qt::white, result);
    return result;
}

void MaskImage(const QImage &p, const QColor &c, QImage &result)
{
    const QImage pic = opaqueCopy(p);
    const QRgb wanted = c.rgb();
    QPainter painter(&result);
    // One fill per vertical run of matching pixels; runs end at the bottom of their column.
    for (int x = 0; x < pic.width(); ++x) {
        int runStart = -1;
        for (int y = 0; y < pic.height(); ++y) {
            const bool match = pic.pixel(x, y) == wanted;
            if (match && runStart < 0) {
                runStart = y;
            } else if (!match && runStart >= 0) {
                painter.fillRect(x, runStart, 1, y - runStart, Qt::white);
                runStart = -1;
            }
        }
        if (runStart >= 0)
            painter.fillRect(x, runStart, 1, pic.height() - runStart, Qt::white);
    }
}

QImage withWhiteLeftOut(const QImage &p)
{
    QImage image = p.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < image.height(); ++y) {
        auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x)
            if ((line[x] & 0x00FFFFFF) == 0x00FFFFFF && qAlpha(line[x]) == 255)
                line[x] = qRgba(0, 0, 0, 0);
    }
    return image;
}

} // namespace PictureShader
