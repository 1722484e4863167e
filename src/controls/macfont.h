#pragma once

#include <QFont>
#include <QSize>
#include <QString>
#include <QStringList>

class QLabel;
class QPushButton;
class QWidget;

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
    // The same for one line that must fit the room's height too (ascent to descent).
    static QFont fittedLine(QFont font, const QStringList &texts, const QSize &room, int smallestPixels = 7);
    // The text broken into the lines that fit the room (at word boundaries, or anywhere in
    // a word longer than a line), the last of them ending in one "…" when the rest does
    // not fit; the text unchanged when it fits whole.
    static QString elidedWrapped(const QString &text, const QFont &font, const QSize &room);
    // The control's own font made to fit its text into the place it has now: fonts given in
    // points come out a third larger at 96 dpi than the fixed layouts were drawn for.
    static void fitText(QLabel &label);
    static void fitText(QPushButton &button);
    // The width a window needs for a window manager to show its whole title: the title in
    // a bold title-bar font, beside room for the frame's icon and buttons.
    static int titleWidth(const QWidget &window);
    // Makes the window at least that wide, a message box (which sizes itself to its text
    // as it is shown) through its layout. Call it once the title is set.
    static void fitTitle(QWidget &window);
};
