#pragma once

#include <optional>

#include <QImage>
#include <QRect>
#include <QString>

class QPainter;

// What a desktop webcam does with its numbers: the placement a dialog's position code
// stands for, the refresh periods, where the window goes on its screen and how the
// picture is drawn. No widget here, so all of it is tested without a display.
namespace DeskCamRules {

// Refresh-rate rows: 0 to 6 are periods, 7 is the menus' separator, 8 "Stopped".
constexpr int kStoppedRate = 8;
constexpr int kSeparatorRate = 7;
constexpr int kFirstPeriodMs = 15000;

// The mode code of a position code (-1 "auto", 0 "tile", 1 "cntr", 2 "scal", 3 "fill");
// empty for any other code, which leaves the window's mode as it was.
QString modeForPosition(int position);
// The position button a mode code presses (0 to 3), -1 for "auto", nullopt for any
// other code.
std::optional<int> positionForMode(const QString &mode);
// The period of a rate row 0 to 6; nullopt for every other row.
std::optional<int> periodMs(int rate);
// Whether a window takes the row at all: the periods and "Stopped".
bool isRate(int rate);

// The window's bounds on a screen of the given full bounds: the whole screen for
// "auto", "tile" and "fill", the picture's size centred for "cntr" (half pixels
// truncated towards zero, so a picture larger than the screen overhangs it on both
// sides), and the bounds it has for "scal" and any other code.
QRect placement(const QString &mode, const QRect &screen, QSize picture, const QRect &current);

// Draws the picture into a window of the given size: tiles at its own size from the
// top-left corner for "tile", nothing beyond the window, stretched over the whole window
// for every other code.
void paint(QPainter &painter, const QString &mode, const QImage &picture, QSize window);

} // namespace DeskCamRules

namespace DeskCamRules {

// The address a desktop webcam requests: http and https addresses as they are, an
// address without a scheme as http; empty, so that nothing is requested, for an empty
// address and any other scheme.
QString requestAddress(const QString &url);
// The address a desktop webcam keeps for a webcam: as the webcam's window requests it,
// with the webcam's login (a credentials string) written into it, since the settings
// file keeps the address alone and the socket answers the host with that login.
QString keptAddress(const QString &address, const QString &credentials);

} // namespace DeskCamRules
