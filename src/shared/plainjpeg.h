#pragma once

#include <atomic>
#include <memory>

#include <QByteArray>
#include <QImage>
#include <QSize>

// Reads the JPEG pictures that webcams send, colour and nothing more (no orientation,
// colour profile or comment), straight with libjpeg into the picture's own memory, at
// full size or reduced by the decoder's fast halvings. The pixels are those Qt's reader
// gives; anything else is left to it, so callers fall back to QImageReader whenever
// isPlain() is false or read() gives a null picture. Not thread-safe; one per thread.
class PlainJpeg final
{
public:
    // Reads the header of the encoded bytes; they must outlive this reader.
    PlainJpeg(const QByteArray &encoded, qint64 allocationLimitBytes);
    ~PlainJpeg();
    Q_DISABLE_COPY_MOVE(PlainJpeg)

    bool isPlain() const { return m_plain; }
    QSize size() const { return m_size; }

    // The picture at the smallest of the full size and its halvings (to an eighth) that
    // is at least atLeast both ways; an empty atLeast means whole. Up to bands parts of
    // it are decoded side by side, one on the calling thread and the rest on Qt's thread
    // pool (so not from a pool thread). Null on any error or warning from the decoder (a
    // cut-off or damaged file), and after a first read.
    QImage read(const QSize &atLeast = QSize(), int bands = 1);
    // A read ends as soon as the flag is set, between the decoder's rows or scans, and
    // gives a null picture; the flag must outlive the read.
    void setCancel(const std::atomic<bool> *cancel) { m_cancel = cancel; }

private:
    struct Decoder;
    std::unique_ptr<Decoder> m_decoder;
    const QByteArray &m_encoded;
    bool m_plain = false;
    QSize m_size;
    qint64 m_allocationLimit = 0;
    const std::atomic<bool> *m_cancel = nullptr;
};
