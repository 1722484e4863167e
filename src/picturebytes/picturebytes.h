#pragma once

#include <optional>

#include <QByteArray>

class QIODevice;

// Decoders trust what a picture declares: libpng allocates (and clears) a text chunk of
// the length its header states before reading a byte of it, Qt's GIF reader a canvas of
// the declared screen size, libjpeg a whole picture for a header with no data behind
// it. Every picture the program or the plug-in decodes goes through here first.
namespace PictureBytes {

// Pixels any picture may declare; past it, its bytes must be able to make that many
// pixels in its format.
constexpr qint64 kFreePixels = qint64(1024) * 1024;

struct Decodable
{
    QByteArray bytes;  // for the decoder
    QByteArray format; // Qt's name of the format the bytes were found to be in
};

// The bytes of an encoded picture as a decoder may have them, with the format to read
// them in (a reader must not guess another); nothing when they are no JPEG, PNG, GIF,
// BMP, WebP or TIFF, or declare what they cannot hold: a PNG chunk that runs past the
// end (pixel data aside: a picture cut short is its decoder's to judge), or more pixels
// than the bytes can make at the best compression of their format.
// Chunks of a PNG that no reader here uses (text, time, unknown ones) are left out, so
// what they declare is never allocated.
std::optional<Decodable> decodable(const QByteArray &encoded);

// The same checks on a picture in a file, reading its header alone: what it declares is
// held to the file's whole size, and the bytes are what a reader needs to tell the size
// (PNG up to its first pixel data, JPEG up to its first scan, GIF up to its first image,
// with what no size depends on left out). Empty bytes with a format mean the reader takes
// the device itself (BMP, WebP, TIFF: their readers read no more than their headers for
// the size, and hold what they read to the bytes there are).
std::optional<Decodable> decodableHeader(QIODevice *device);

} // namespace PictureBytes
