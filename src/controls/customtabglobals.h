#pragma once

#include <QColor>
#include <QFont>
#include <QImage>
#include <QString>

// Helpers every tab shares: the composed end pictures, icon fitting and caption measuring.
namespace CustomTabGlobals {

// The left end picture of a tab of that facing, with its outline mask as transparency.
// Facings 0, 2 and 3 share one picture, facing 1 has its own; null for any other facing.
QImage leftTabImg(int facing);
QImage rightTabImg(int facing);

// A new width x height picture holding src centred, shrunk proportionally when it does
// not fit. transparent 1 leaves its pure white pixels out; with 0 the room around a
// shrunk picture is backColor. Null when src is null.
QImage scaleToFit(const QImage &src, int width, int height, int transparent, const QColor &backColor);

// Width of text in font at size; 0 for an empty text.
int stringWidth(const QString &text, int size, const QString &font);

// The font the program names; "System" and "Geneva" are the desktop's UI font.
QFont font(const QString &name, int size);

} // namespace CustomTabGlobals
