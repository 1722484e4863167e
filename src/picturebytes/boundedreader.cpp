#include "boundedreader.h"

#include <QImageIOHandler>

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

} // namespace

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

qint64 readCost(const Decodable &decodable, const QSize &stored, const QSize &scaledTo, bool turned, int readBits)
{
    const int bytesPerPixel = decodable.deep ? 8 : 4;
    const int readBytesPerPixel = readBits > 0 && readBits < 32 && !decodable.deep ? (readBits + 7) / 8 : bytesPerPixel;
    QSize decoded = stored;
    int copies = copiesOf(decodable.format);
    if (!scaledTo.isEmpty()) {
        // Qt's JPEG reader reduces as libjpeg decodes, its PNG reader row by row as
        // libpng gives them (but not an interlaced picture's); the rest read whole.
        if (decodable.format == "jpeg")
            decoded = jpegReducedSize(stored, scaledTo);
        else if (decodable.format == "png" && !decodable.interlaced)
            decoded = scaledTo;
    }
    const QSize made = scaledTo.isEmpty() ? stored : scaledTo;
    qint64 cost = decodable.bytes.size() + decodable.decoderBytes + pixels(decoded) * readBytesPerPixel * copies;
    // Converted to four bytes a pixel whole, by the scaling or by the window that shows it.
    if (readBytesPerPixel < 4)
        cost += pixels(decoded) * 4;
    if (decoded != made)
        cost += pixels(made) * bytesPerPixel;
    if (turned)
        cost += pixels(made) * bytesPerPixel;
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
                                                         int readBits, QString *refusal)
{
    const QString size = sizeRefusal(decodable, stored);
    if (!size.isEmpty()) {
        if (refusal)
            *refusal = size;
        return std::nullopt;
    }
    return reserveRead(budget, decodable, stored, readCost(decodable, stored, scaledTo, turned, readBits), refusal);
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
    const std::optional<DecodeBudget::Reservation> reserved
        = priceAndReserve(m_budget, m_decodable, stored, scaledTo, turned(),
                          QImage::toPixelFormat(m_reader.imageFormat()).bitsPerPixel(), &m_refusal);
    if (!reserved)
        return {};
    // Not Qt's allocation limit as well: it is one for the whole process, so a small
    // picture's limit refused every other picture read meanwhile, on any thread.
    m_reader.setScaledSize(scaledTo);
    // A picture read whole is read into one made here, of the size and format the reader
    // tells: a picture Qt's reader makes itself is held to Qt's allocation limit instead,
    // which is one for the whole process (the program sets it to the budget's ceiling; a
    // host of the plug-in keeps its own, 128 MB unless set). Qt's BMP reader leaves
    // the pixels its file does not cover (rows cut short, a run length picture that ends
    // early) as its allocation found them: whatever that memory last held would be shown,
    // so a BMP is always read into one made blank here.
    const QImage::Format format = m_reader.imageFormat();
    QImage picture;
    if ((scaledTo.isEmpty() || m_decodable.format == "bmp") && format != QImage::Format_Invalid) {
        picture = QImage(stored, format);
        if (picture.isNull())
            return {};
        picture.fill(0);
        if (!m_reader.read(&picture))
            return {};
    } else {
        picture = m_reader.read();
    }
    return picture;
}

} // namespace PictureBytes
