#pragma once

#include <optional>

#include <QBuffer>
#include <QImage>
#include <QImageReader>
#include <QSize>
#include <QString>

#include "decodebudget.h"
#include "picturebytes.h"

namespace PictureBytes {

// Pixels a picture may have to be decoded at all: 8192 x 8192. Reading one shown far
// smaller still costs a pass over every pixel of it (a second for the largest PNG).
constexpr qint64 kMaxPixels = qint64(64) << 20;
// A JPEG is read reduced by the decoder itself, at an eighth of its size both ways at
// the least, and may have more: each block of 8 x 8 costs about one pixel then.
constexpr qint64 kMaxJpegPixels = qint64(256) << 20;

// Why a picture was not read; the texts are for logs and tests, a window shows its own.
inline const QString kRefusedFormat = QStringLiteral("not a picture, or declares more than it holds");
inline const QString kRefusedSize = QStringLiteral("more pixels than a picture may have");
inline const QString kRefusedMemory = QStringLiteral("more memory than decoding may take");
// Not the picture's fault: it is taken up again later, without a word to the user.
inline const QString kRefusedBusy = QStringLiteral("the memory it needs is held by other decodes now");

// A decode past the large decodes' share of the budget is the picture's only when its
// own bytes justify it, as a camera's picture's do: at least a byte of its file for so
// many of its pixels (a camera gives a byte to a few), and no more than so many bytes
// held for each of its pixels (the decoder's coefficients, the picture it makes).
constexpr qint64 kJustifiedPixelsPerByte = 64;
constexpr qint64 kJustifiedBytesPerPixel = 16;
bool justifies(const Decodable &decodable, const QSize &stored, qint64 cost);

// The budget's bytes for a read of the picture (of this size as stored) that costs
// this much; nothing when they are not given, and refusal says why.
std::optional<DecodeBudget::Reservation> reserveRead(DecodeBudget &budget, const Decodable &decodable,
                                                     const QSize &stored, qint64 cost, QString *refusal);

// The picture smoothly at the size, as QImage::scaled makes it, from a 16-bit one with
// alpha too: Qt 6.4 converts that to its premultiplied form wrong on the way. One that
// nothing else holds is premultiplied in place.
QImage smoothlyScaled(QImage picture, const QSize &size);

// The size a JPEG decoder makes of a picture of this size when asked for one at least
// wanted both ways (empty: whole): the smallest of its halvings, to an eighth.
QSize jpegReducedSize(const QSize &full, const QSize &wanted);

// The size of the picture its reader makes of the bytes, as stored, from its header:
// the size the header declares as the reader reads it, or the decodable's canvas where
// it has one; invalid when the reader cannot tell.
QSize storedSize(QImageReader &reader, const Decodable &decodable);
// The bytes a read holds at once to read the picture of this size (as stored) at
// scaledTo (empty: whole), and turned when asked: the encoded bytes, the pictures the
// reader makes, in its format's number of copies and in the format it tells (Invalid:
// four bytes a pixel), the copies that a picture read whole and made smaller after is
// converted through, the copy of four bytes a pixel the window converts it to, and what
// its decoder keeps besides.
qint64 readCost(const Decodable &decodable, const QSize &stored, const QSize &scaledTo, bool turned,
                QImage::Format readFormat = QImage::Format_Invalid);

// Why a picture of this size may not be read at all (kRefusedSize), or an empty text.
QString sizeRefusal(const Decodable &decodable, const QSize &stored);

// Every read's steps before it decodes, in one place: a picture of this size (as stored)
// that may be read at all, priced for a read at scaledTo (readCost) and its bytes
// reserved; nothing when it may not be read now, and refusal says why.
std::optional<DecodeBudget::Reservation> priceAndReserve(DecodeBudget &budget, const Decodable &decodable,
                                                         const QSize &stored, const QSize &scaledTo, bool turned,
                                                         QImage::Format readFormat, QString *refusal);

// Qt's reader for the checked bytes, in their format alone, whose reads are held to the
// budget: each reserves its cost before it starts, and one that does not fit, or would
// decode past kMaxPixels, makes no picture and says why.
class BoundedReader
{
public:
    explicit BoundedReader(const Decodable &decodable, bool autoTransform,
                           DecodeBudget &budget = DecodeBudget::process());
    Q_DISABLE_COPY_MOVE(BoundedReader)

    QImageReader &reader() { return m_reader; }
    // The size as stored, from the header; invalid when the reader cannot tell.
    QSize size();
    // Whether the picture is turned a quarter to be upright (with autoTransform).
    bool turned();

    // The picture at scaledTo (as stored; empty: whole); null when it cannot be read or
    // is refused, and refusal() says which.
    QImage read(const QSize &scaledTo = QSize());
    QString refusal() const { return m_refusal; }

private:
    const Decodable &m_decodable;
    DecodeBudget &m_budget;
    bool m_autoTransform;
    QBuffer m_buffer;
    QImageReader m_reader;
    bool m_used = false;
    QString m_refusal;
};

} // namespace PictureBytes
