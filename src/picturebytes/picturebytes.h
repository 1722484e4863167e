#pragma once

#include <array>
#include <optional>

#include <QByteArray>
#include <QSize>

class QIODevice;

// Decoders trust what a picture declares: libpng allocates (and clears) a text chunk of
// the length its header states before reading a byte of it, Qt's GIF reader a canvas of
// the declared screen size, libjpeg a whole picture for a header with no data behind
// it. Every picture the program or the plug-in decodes goes through here first.
namespace PictureBytes {

// Pixels any picture may declare; past it, its bytes must be able to make that many
// pixels in its format.
constexpr qint64 kFreePixels = qint64(1024) * 1024;

// Scans a JPEG may have. A scan is a pass over the whole picture (a common progressive
// picture has ten or so): thousands of empty ones cost seconds and show nothing more.
constexpr int kMaxJpegScans = 100;

// Pixels past the first in an LZW code of a GIF's frame make runs of up to 4096 pixels
// from a code of twelve bits; a frame's data may make at most this many times its pixels
// (and one run more) before a reader stops walking through them.
constexpr qint64 kGifRunsPerPixel = 2;

struct Decodable
{
    QByteArray bytes;  // for the decoder
    QByteArray format; // Qt's name of the format the bytes were found to be in
    // Memory the decoder keeps besides the picture it makes: the coefficients of the
    // whole picture that libjpeg holds for a JPEG of several scans, read reduced or not;
    // the copy of the file and the table of every frame that libwebp's demuxer keeps.
    qint64 decoderBytes = 0;
    // A PNG its reader decodes whole even for a picture shown smaller, and makes smaller
    // after with its alpha weighed: one interlaced, of other than 8-bit colour (16-bit,
    // grey, a palette), or with transparency (an alpha channel, a tRNS colour). Only
    // opaque 8-bit colour is made smaller row by row as it is read.
    bool readWholeFirst = false;
    // A PNG of 16-bit samples, which Qt reads into 8 bytes a pixel.
    bool deep = false;
    // A PNG with a tRNS chunk: a palette or grey picture may then have transparent
    // entries in its colour table, which its format alone does not tell.
    bool transparency = false;
    // The size of the picture its decoder makes where that is not the size its reader
    // tells: a GIF's logical screen, which Qt's reader allocates whole while it tells
    // the first frame's size. Invalid otherwise.
    QSize canvas;
    // The colour of a 16-bit RGB PNG that its tRNS chunk makes transparent, in its
    // samples as stored. Qt's reader gets this kind wrong, so its tRNS is left out of
    // the bytes and the colour is keyed out of the picture once it is read.
    std::optional<std::array<quint16, 3>> transparentColour;
};

// Bytes libwebp's demuxer keeps for each frame of an animation, whatever its size.
constexpr qint64 kWebpFrameBytes = 128;

// The bytes of an encoded picture as a decoder may have them, with the format to read
// them in (a reader must not guess another); nothing when they are no JPEG, PNG, GIF,
// BMP, WebP or TIFF, or declare what they cannot hold: a PNG chunk that runs past the
// end (pixel data aside: a picture cut short is its decoder's to judge), or more pixels
// than the bytes can make at the best compression of their format.
// A JPEG of more than kMaxJpegScans scans, and a GIF frame whose LZW codes make more
// than kGifRunsPerPixel times its pixels, are refused too: no reader walks through them.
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
