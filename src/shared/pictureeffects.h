#pragma once

#include <QImage>

// The adjustments a torn-off window applies to each webcam picture, and the form every
// downloaded picture is brought into before it is sampled, adjusted, shown or recorded.
// None of them changes a picture the caller still holds; each returns a new one
// (implicitly shared with the source where nothing had to change).
namespace PictureEffects {

// The adjustment range; amounts outside it are held at its ends.
constexpr int kMinAmount = -100;
constexpr int kMaxAmount = 100;

// The picture as 32-bit RGB, or as 32-bit ARGB (not premultiplied) when it has an
// alpha channel: every pixel can then be read and written as one QRgb. A picture
// already in that form is returned as it is; a null picture stays null.
QImage EnsurePictureCompatible(const QImage &src);

// Adds amount × 255 / 100, rounded to a whole number, to each colour channel, held
// within 0..255; alpha is kept.
// 0 returns the source itself, pixel for pixel.
QImage Brightness(const QImage &src, int amount);
// The same on a picture handed over: when nothing else shares it, its own pixels are
// adjusted, as in Contrast(Brightness(picture, b), c).
QImage Brightness(QImage &&src, int amount);

// Spreads each colour channel away from (amount > 0) or towards (amount < 0) the middle
// grey: -100 gives a flat grey, 100 almost black and white. Alpha is kept. 0 returns
// the source itself, pixel for pixel.
QImage Contrast(const QImage &src, int amount);
QImage Contrast(QImage &&src, int amount);

} // namespace PictureEffects
