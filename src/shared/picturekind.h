#pragma once

#include <QByteArray>

// Tells a picture by its first bytes, whether it can be read or not: a body in one of
// the formats a picture may come in (JPEG, PNG, GIF, BMP, WebP, TIFF) that gives no
// picture was refused or damaged, where any other body (an error page) is no picture.
namespace PictureKind {

// The bytes needed to tell.
constexpr int kHeadBytes = 12;

bool isPicture(const QByteArray &head);

} // namespace PictureKind
