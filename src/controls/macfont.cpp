#include "controls/macfont.h"

#include <algorithm>

#include <QFontInfo>
#include <QFontMetrics>
#include <QGuiApplication>

QFont MacFont::fitted(QFont font, const QStringList &texts, int room, int smallestPixels)
{
    const auto fits = [&texts, room](const QFont &f) {
        const QFontMetrics metrics(f);
        return std::all_of(texts.begin(), texts.end(),
                           [&](const QString &text) { return metrics.horizontalAdvance(text) <= room; });
    };
    for (int pixels = QFontInfo(font).pixelSize(); !fits(font) && pixels > smallestPixels;)
        font.setPixelSize(--pixels);
    return font;
}

QFont MacFont::fittedWrapped(QFont font, const QString &text, const QSize &room, int smallestPixels)
{
    const auto fits = [&text, room](const QFont &f) {
        const QRect needed =
            QFontMetrics(f).boundingRect(QRect(0, 0, room.width(), 1 << 20), Qt::TextWordWrap, text);
        return needed.width() <= room.width() && needed.height() <= room.height();
    };
    for (int pixels = QFontInfo(font).pixelSize(); !fits(font) && pixels > smallestPixels;)
        font.setPixelSize(--pixels);
    return font;
}

bool MacFont::isDefaultFont(const QString &name)
{
    return name.isEmpty() || name.compare(QLatin1String("system"), Qt::CaseInsensitive) == 0
           || name.compare(QLatin1String("geneva"), Qt::CaseInsensitive) == 0;
}

QFont MacFont::font(const QString &name, int pointSize)
{
    QFont f = QGuiApplication::font();
    if (!isDefaultFont(name))
        f.setFamily(name);
    f.setPointSize(std::max(1, pointSize));
    return f;
}
