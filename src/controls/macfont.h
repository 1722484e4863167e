#pragma once

#include <QFont>
#include <QSize>
#include <QString>
#include <QStringList>

// Fonts named as the program names them: "System" and "Geneva" (and no name)
// are the desktop's default UI font; other names are font families.
class MacFont final
{
public:
    static QFont font(const QString &name, int pointSize);
    static bool isDefaultFont(const QString &name);
    // The font, made smaller pixel by pixel (not below smallestPixels) until every text
    // fits the room across: the layouts were drawn for 72 dpi, where a point is a pixel.
    static QFont fitted(QFont font, const QStringList &texts, int room, int smallestPixels = 7);
    // The same for a text wrapped at word boundaries into the room.
    static QFont fittedWrapped(QFont font, const QString &text, const QSize &room, int smallestPixels = 7);
};
