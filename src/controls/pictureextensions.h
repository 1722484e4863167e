#pragma once

#include <QImage>

// Helpers on pictures.
namespace PictureExtensions {

// A picture shrunk, with its proportions, into a box of (maxWidth - margin) x
// (maxHeight - margin); never enlarged, each side at least 1. Null for an empty picture.
QImage GetScaledPic(const QImage &picture, int maxWidth, int maxHeight, int margin);

// For a picture holding its image in the left half and a grey mask in the right half
// (black opaque, white transparent): the image, half as wide, with the mask as its
// transparency. With an odd width the last column belongs to neither half. Null for
// a null picture.
QImage GetPictureAndMask(const QImage &picture);

// A picture whose pure white pixels are left out when it is drawn.
QImage withWhiteTransparent(const QImage &picture);

} // namespace PictureExtensions
