/*
 * Shared pictures and measures for tabs. edgeImage composes each tab end from its outline and mask
 * once and keeps it in a function-local cache shared by every tab. scaleToFit fits a picture into
 * a fixed box, and stringWidth and font measure captions in the font the program names.
 */
#include "controls/customtabglobals.h"

#include <algorithm>
#include <cmath>

#include <QFontMetricsF>
#include <QGuiApplication>
#include <QPainter>

#include "controls/tabstrippictures.h"

namespace CustomTabGlobals {

namespace {

enum Edge { Left, Right };

QImage edgeImage(Edge edge, int facing)
{
    int variant;
    // Vertical facings share the north pictures, because their face is drawn lying flat and turned
    // afterwards.
    if (facing == 0 || facing == 2 || facing == 3)
        variant = 0;
    else if (facing == 1)
        variant = 1;
    else
        return {};
    // Indexed by edge and variant and filled on first use; it lives for the rest of the program.
    static QImage cache[2][2];
    QImage &cached = cache[edge][variant];
    if (cached.isNull()) {
        using namespace TabStripPictures;
        const QImage &outline = edge == Left ? (variant == 0 ? leftTabOutline() : leftTabOutlineS())
                                             : (variant == 0 ? rightTabOutline() : rightTabOutlineS());
        const QImage &mask = edge == Left ? (variant == 0 ? leftTabOutlineMask() : leftTabOutlineMaskS())
                                          : (variant == 0 ? rightTabOutlineMask() : rightTabOutlineMaskS());
        cached = masked(outline, mask);
    }
    return cached;
}

} // namespace

QImage leftTabImg(int facing)
{
    return edgeImage(Left, facing);
}

QImage rightTabImg(int facing)
{
    return edgeImage(Right, facing);
}

QImage scaleToFit(const QImage &src, int width, int height, int transparent, const QColor &backColor)
{
    if (src.isNull())
        return {};
    QImage result(width, height, QImage::Format_ARGB32_Premultiplied);
    result.fill(Qt::white);
    {
        QPainter p(&result);
        // A picture that already fits is centred without scaling, and integer halving puts an odd
        // extra pixel on the right or bottom: 10 wide in 16 starts at x 3.
        if (src.width() <= width && src.height() <= height) {
            p.drawImage((width - src.width()) / 2, (height - src.height()) / 2, src);
        } else {
            // The ratio is kept in single precision: a 17 x 25 icon becomes 10 x 15, not 10 x 16.
            const float ratio = float(std::min(double(width) / src.width(), double(height) / src.height()));
            // Truncation rounds the scaled sizes down.
            const int scaledWidth = int(double(src.width()) * double(ratio));
            const int scaledHeight = int(double(src.height()) * double(ratio));
            // With transparent 0 the surround becomes backColor; otherwise the white fill stays.
            if (transparent == 0)
                p.fillRect(0, 0, width, height, backColor);
            p.setRenderHint(QPainter::SmoothPixmapTransform);
            p.drawImage(QRect((width - scaledWidth) / 2, (height - scaledHeight) / 2, scaledWidth, scaledHeight),
                        src);
        }
    }
    // Every opaque pure white pixel becomes fully transparent, both the surround and any white
    // inside the picture itself.
    if (transparent == 1) {
        for (int y = 0; y < result.height(); ++y) {
            auto *line = reinterpret_cast<QRgb *>(result.scanLine(y));
            for (int x = 0; x < result.width(); ++x) {
                if (line[x] == 0xFFFFFFFFu)
                    line[x] = 0;
            }
        }
    }
    return result;
}

int stringWidth(const QString &text, int size, const QString &fontName)
{
    // An empty text returns 0 without building a font.
    if (text.isEmpty())
        return 0;
    // Rounded up: a tab made this long must hold its whole caption.
    return int(std::ceil(QFontMetricsF(font(fontName, size)).horizontalAdvance(text)));
}

QFont font(const QString &name, int size)
{
    QFont f = QGuiApplication::font();
    // Either name, in any letter case, keeps the application font's family. Only the size is set,
    // in pixels rather than points.
    if (name.compare(QLatin1String("System"), Qt::CaseInsensitive) != 0
        && name.compare(QLatin1String("Geneva"), Qt::CaseInsensitive) != 0)
        f.setFamily(name);
    f.setPixelSize(size);
    return f;
}

} // namespace CustomTabGlobals
