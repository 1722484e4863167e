#pragma once

#include <QColor>
#include <QImage>

// Tints pictures towards a colour; the picture button draws its faded, disabled
// look through it.
namespace PictureShader {

// A new picture of p's size showing p tinted evenly with c. When p's pure white
// is transparent (whiteTransparent) and c is not white, the pixels that were
// pure white stay pure white, so they are still left out when it is drawn.
QImage Shade(const QImage &p, const QColor &c, bool whiteTransparent);

// Paints pure white, in result, every pixel whose colour in p is exactly c.
void MaskImage(const QImage &p, const QColor &c, QImage &result);

// p with its pure white pixels made transparent, for drawing a picture whose white is left out.
QImage withWhiteLeftOut(const QImage &p);

} // namespace PictureShader
