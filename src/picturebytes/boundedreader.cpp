#include "boundedreader.h"

#include <algorithm>

#include <QImageIOHandler>
#include <QRgba64>

namespace PictureBytes {

namespace {

qint64 pixels(const QSize &size)
{
    return size.isValid() ? qint64(size.width()) * size.height() : 0;
}

// Pictures a reader of the format holds at once: the one it makes and one its decoder
// makes first (libwebp's lossless pixels, Qt's GIF canvas and the frame it keeps, what
// libtiff reads before the picture is converted).
int copiesOf(const QByteArray &format)
{
    return format == "gif" || format == "webp" || format == "tiff" ? 2 : 1;
}

// The format Qt makes a picture of this format smaller from (QImage::smoothScaled): it
// converts one of any other to it first, with alpha where the picture has any. A colour
// table's transparent entries are alpha too (a palette's or a grey PNG's tRNS), though
// its format alone does not tell it.
QImage::Format scalingFormat(QImage::Format format, bool alpha)
{
    switch (format) {
    case QImage::Format_Invalid:
    case QImage::Format_RGB32:
    case QImage::Format_ARGB32_Premultiplied:
    case QImage::Format_RGBX8888:
    case QImage::Format_RGBA8888_Premultiplied:
    case QImage::Format_RGBX64:
    case QImage::Format_RGBA64_Premultiplied:
    case QImage::Format_RGBX32FPx4:
    case QImage::Format_RGBA32FPx4_Premultiplied:
        return format;
    case QImage::Format_RGBA64:
    case QImage::Format_Grayscale16:
        return QImage::Format_RGBA64_Premultiplied;
    case QImage::Format_RGBX16FPx4:
        return QImage::Format_RGBX32FPx4;
    case QImage::Format_RGBA16FPx4:
    case QImage::Format_RGBA16FPx4_Premultiplied:
    case QImage::Format_RGBA32FPx4:
        return QImage::Format_RGBA32FPx4_Premultiplied;
    default:
        return alpha || QImage::toPixelFormat(format).alphaUsage() == QPixelFormat::UsesAlpha
                   ? QImage::Format_ARGB32_Premultiplied
                   : QImage::Format_RGB32;
    }
}

// Whether a read at scaledTo (empty: whole) in the reader's format is made smaller here,
// after the picture is read whole: its reader cannot make it smaller as it reads (only
// JPEG and opaque 8-bit colour PNG can), and it is neither turned nor mirrored after.
bool smallerAfterRead(const Decodable &decodable, const QSize &scaledTo, bool transformed, QImage::Format format)
{
    const bool asItReads = decodable.format == "jpeg" || (decodable.format == "png" && !decodable.readWholeFirst);
    return !scaledTo.isEmpty() && !asItReads && !transformed && format != QImage::Format_Invalid;
}

// 16-bit colour with alpha premultiplied in place, as Qt scales it: Qt 6.4's own
// conversion to RGBA64_Premultiplied multiplies the alpha by itself as well, so a half
// transparent part came out a quarter opaque and of another colour.
void premultiplyDeep(QImage &picture)
{
    for (int y = 0; y < picture.height(); ++y) {
        auto *row = reinterpret_cast<QRgba64 *>(picture.scanLine(y));
        for (int x = 0; x < picture.width(); ++x)
            row[x] = row[x].premultiplied();
    }
    picture.reinterpretAsFormat(QImage::Format_RGBA64_Premultiplied);
}

// The picture smoothly at the size, as Qt's reader makes it smaller, from a format Qt
// scales as it is: converted to it first in place where it can be, where Qt's reader
// would convert a copy of it whole.
QImage madeSmaller(QImage picture, const QSize &size)
{
    if (picture.isNull())
        return picture;
    // Qt scales 16-bit grey from eight bytes a pixel: from 8-bit grey it takes four, and
    // a screen shows no more.
    if (picture.format() == QImage::Format_Grayscale16)
        picture.convertTo(QImage::Format_Grayscale8);
    if (picture.format() != QImage::Format_RGBA64)
        picture.convertTo(scalingFormat(picture.format(), picture.hasAlphaChannel()));
    return smoothlyScaled(std::move(picture), size);
}

// A 16-bit RGB picture read without its tRNS made one with alpha in place, its pixels
// of the colour transparent: the same eight bytes a pixel, the fourth sample now alpha.
void keyedOut(QImage &picture, const std::array<quint16, 3> &colour)
{
    for (int y = 0; y < picture.height(); ++y) {
        auto *row = reinterpret_cast<QRgba64 *>(picture.scanLine(y));
        for (int x = 0; x < picture.width(); ++x) {
            const QRgba64 pixel = row[x];
            const bool keyed = pixel.red() == colour[0] && pixel.green() == colour[1] && pixel.blue() == colour[2];
            row[x].setAlpha(keyed ? 0 : 0xffff);
        }
    }
    picture.reinterpretAsFormat(QImage::Format_RGBA64);
}

} // namespace

QImage smoothlyScaled(QImage picture, const QSize &size)
{
    if (picture.format() == QImage::Format_RGBA64)
        premultiplyDeep(picture);
    return picture.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

QSize jpegReducedSize(const QSize &full, const QSize &wanted)
{
    if (wanted.isEmpty())
        return full;
    for (const int denominator : {8, 4, 2}) {
        const QSize reduced((full.width() + denominator - 1) / denominator,
                            (full.height() + denominator - 1) / denominator);
        if (reduced.width() >= wanted.width() && reduced.height() >= wanted.height())
            return reduced;
    }
    return full;
}

qint64 readCost(const Decodable &decodable, const QSize &stored, const QSize &scaledTo, bool turned,
                QImage::Format readFormat)
{
    // The picture the reader makes, in the format it tells (a JPEG read here: four bytes
    // a pixel; a 16-bit PNG: eight).
    const int readBytes = readFormat != QImage::Format_Invalid
                              ? std::max((QImage::toPixelFormat(readFormat).bitsPerPixel() + 7) / 8, 1)
                              : decodable.deep ? 8 : 4;
    QSize decoded = stored;
    if (!scaledTo.isEmpty()) {
        // Qt's JPEG reader reduces as libjpeg decodes, its PNG reader row by row as
        // libpng gives them (opaque 8-bit colour only); the rest read whole and are made
        // smaller after.
        if (decodable.format == "jpeg")
            decoded = jpegReducedSize(stored, scaledTo);
        else if (decodable.format == "png" && !decodable.readWholeFirst)
            decoded = scaledTo;
    }
    const QSize made = scaledTo.isEmpty() ? stored : scaledTo;
    qint64 cost = decodable.bytes.size() + decodable.decoderBytes
                  + pixels(decoded) * readBytes * copiesOf(decodable.format);
    QImage::Format madeFormat = readFormat;
    int madeBytes = readBytes;
    if (decoded != made) {
        // Made smaller smoothly from a format Qt scales as it is, to which one in another
        // is converted whole first: here in place where it is as large, or grown; by
        // Qt's reader (a picture turned after) from a copy.
        const bool here = smallerAfterRead(decodable, scaledTo, turned, readFormat);
        madeFormat = scalingFormat(here && readFormat == QImage::Format_Grayscale16 ? QImage::Format_Grayscale8
                                                                                     : readFormat,
                                   decodable.transparency);
        if (madeFormat != readFormat) {
            madeBytes = QImage::toPixelFormat(madeFormat).bitsPerPixel() / 8;
            if (!here)
                cost += pixels(decoded) * (readBytes + (madeBytes != readBytes ? madeBytes : 0));
            else if (readFormat == QImage::Format_Grayscale16) // through a copy of a byte a pixel
                cost += pixels(decoded) * std::max(1, 1 + madeBytes - readBytes);
            else if (madeBytes != readBytes)
                cost += pixels(decoded) * madeBytes;
        }
        cost += pixels(made) * madeBytes;
    }
    // Converted to four bytes a pixel by the window that shows it: one of fewer, or one
    // made smaller in a format of Qt's scaling.
    if (madeBytes < 4
        || (decoded != made && madeFormat != QImage::Format_RGB32 && madeFormat != QImage::Format_ARGB32))
        cost += pixels(made) * 4;
    if (turned)
        cost += pixels(made) * madeBytes;
    // The decoders' rows: a few of the whole width, in every component.
    return cost + qint64(qMax(stored.width(), 0)) * 64;
}

bool justifies(const Decodable &decodable, const QSize &stored, qint64 cost)
{
    const qint64 shown = pixels(stored);
    return shown > 0 && shown <= qint64(decodable.bytes.size()) * kJustifiedPixelsPerByte
           && cost <= shown * kJustifiedBytesPerPixel;
}

std::optional<DecodeBudget::Reservation> reserveRead(DecodeBudget &budget, const Decodable &decodable,
                                                     const QSize &stored, qint64 cost, QString *refusal)
{
    DecodeBudget::Refusal why = DecodeBudget::Refusal::None;
    std::optional<DecodeBudget::Reservation> reserved
        = budget.reserve(cost, justifies(decodable, stored, cost), &why);
    if (refusal)
        *refusal = why == DecodeBudget::Refusal::Busy ? kRefusedBusy
                   : why == DecodeBudget::Refusal::TooCostly ? kRefusedMemory
                                                             : QString();
    return reserved;
}

QString sizeRefusal(const Decodable &decodable, const QSize &stored)
{
    const qint64 most = decodable.format == "jpeg" ? kMaxJpegPixels : kMaxPixels;
    return pixels(stored) > most ? kRefusedSize : QString();
}

std::optional<DecodeBudget::Reservation> priceAndReserve(DecodeBudget &budget, const Decodable &decodable,
                                                         const QSize &stored, const QSize &scaledTo, bool turned,
                                                         QImage::Format readFormat, QString *refusal)
{
    const QString size = sizeRefusal(decodable, stored);
    if (!size.isEmpty()) {
        if (refusal)
            *refusal = size;
        return std::nullopt;
    }
    return reserveRead(budget, decodable, stored, readCost(decodable, stored, scaledTo, turned, readFormat), refusal);
}

BoundedReader::BoundedReader(const Decodable &decodable, bool autoTransform, DecodeBudget &budget)
    : m_decodable(decodable), m_budget(budget), m_autoTransform(autoTransform)
{
    m_buffer.setData(decodable.bytes);
    m_buffer.open(QIODevice::ReadOnly);
    m_reader.setDevice(&m_buffer);
    m_reader.setFormat(decodable.format);
    m_reader.setAutoDetectImageFormat(false);
    m_reader.setAutoTransform(autoTransform);
}

QSize storedSize(QImageReader &reader, const Decodable &decodable)
{
    if (decodable.canvas.isValid())
        return decodable.canvas;
    QSize stored = reader.size();
    // Qt's reader tells a BMP stored top down by its negative height, as the file does.
    if (decodable.format == "bmp")
        stored.setHeight(qAbs(stored.height()));
    return stored;
}

QSize BoundedReader::size()
{
    return storedSize(m_reader, m_decodable);
}

bool BoundedReader::turned()
{
    return m_autoTransform && (m_reader.transformation() & QImageIOHandler::TransformationRotate90);
}

QImage BoundedReader::read(const QSize &scaledTo)
{
    if (m_used) {
        m_buffer.seek(0);
        m_reader.setDevice(&m_buffer);
    }
    m_used = true;
    m_refusal.clear();
    const QSize stored = size();
    if (stored.isEmpty())
        return {};
    // A picture mirrored after it is read costs a copy of it as one turned does.
    const bool transformed = m_autoTransform && m_reader.transformation() != QImageIOHandler::TransformationNone;
    const QImage::Format readFormat = m_reader.imageFormat();
    // Read as it is stored, it becomes the picture with alpha that it is, in the same
    // bytes, before it is made smaller: it is priced as that.
    const bool keyed = m_decodable.transparentColour && readFormat == QImage::Format_RGBX64;
    const QImage::Format format = keyed ? QImage::Format_RGBA64 : readFormat;
    const std::optional<DecodeBudget::Reservation> reserved
        = priceAndReserve(m_budget, m_decodable, stored, scaledTo, transformed, format, &m_refusal);
    if (!reserved)
        return {};
    const bool smallerAfter = smallerAfterRead(m_decodable, scaledTo, transformed, format);
    // Not Qt's allocation limit as well: it is one for the whole process, so a small
    // picture's limit refused every other picture read meanwhile, on any thread.
    m_reader.setScaledSize(smallerAfter ? QSize() : scaledTo);
    // A picture read whole is read into one made here, of the size and format the reader
    // tells: a picture Qt's reader makes itself is held to Qt's allocation limit instead,
    // which is one for the whole process (the program sets it to the budget's ceiling; a
    // host of the plug-in keeps its own, 128 MB unless set). Qt's BMP reader leaves
    // the pixels its file does not cover (rows cut short, a run length picture that ends
    // early) as its allocation found them: whatever that memory last held would be shown,
    // so a BMP is always read into one made blank here.
    QImage picture;
    if ((scaledTo.isEmpty() || smallerAfter || m_decodable.format == "bmp")
        && readFormat != QImage::Format_Invalid) {
        picture = QImage(stored, readFormat);
        if (picture.isNull())
            return {};
        picture.fill(0);
        if (!m_reader.read(&picture))
            return {};
    } else {
        picture = m_reader.read();
    }
    // Before it is made smaller, while its pixels are the samples as stored (a 16-bit
    // PNG is always read whole first).
    if (keyed && picture.format() == QImage::Format_RGBX64)
        keyedOut(picture, *m_decodable.transparentColour);
    return smallerAfter ? madeSmaller(std::move(picture), scaledTo) : picture;
}

} // namespace PictureBytes
