#include "app/clipboardpicture.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QImageWriter>
#include <QPointer>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#include "runtime/applicationpool.h"

namespace {

const QString kPng = QStringLiteral("image/png");
const QString kQtImage = QStringLiteral("application/x-qt-image");

// Takes what the PNG writer gives, up to the room made for it at the start, until told to
// stop; a write refused makes the writer give up at once.
class StoppableBuffer final : public QBuffer
{
public:
    StoppableBuffer(std::shared_ptr<std::atomic_bool> stop, qint64 most) : m_stop(std::move(stop)), m_most(most)
    {
        m_bytes.reserve(qsizetype(most));
        setBuffer(&m_bytes);
    }

protected:
    qint64 writeData(const char *data, qint64 length) override
    {
        return m_stop->load() || pos() + length > m_most ? -1 : QBuffer::writeData(data, length);
    }

private:
    QByteArray m_bytes;
    std::shared_ptr<std::atomic_bool> m_stop;
    qint64 m_most;
};

QThreadPool *encodingPool()
{
    static QPointer<QThreadPool> pool;
    return Runtime::applicationPool(pool, QStringLiteral("ClipboardPicture"), 1);
}

} // namespace

ClipboardPicture::ClipboardPicture(const QImage &picture)
    : m_picture(picture), m_dropped(std::make_shared<std::atomic_bool>(false))
{
    if (QThreadPool *pool = encodingPool()) {
        m_png = QtConcurrent::run(pool, [picture, dropped = m_dropped] {
            StoppableBuffer out(dropped, mostPngBytes(picture.size(), picture.format()));
            out.open(QIODevice::WriteOnly);
            QImageWriter writer(&out, "png");
            return writer.write(picture) ? out.data() : QByteArray();
        });
    }
    // Quit does not wait for a picture nobody can paste any more.
    if (QCoreApplication *application = QCoreApplication::instance())
        connect(application, &QCoreApplication::aboutToQuit, this, [dropped = m_dropped] { dropped->store(true); });
}

ClipboardPicture::~ClipboardPicture()
{
    m_dropped->store(true);
}

qint64 ClipboardPicture::mostPngBytes(const QSize &size, QImage::Format format)
{
    // Rows of a filter byte and the pixels, three bytes each, four with alpha, up to
    // eight for sixteen bits a channel; stored as they are when they do not compress, in
    // blocks and chunks of a few bytes each.
    const QPixelFormat pixel = QImage::toPixelFormat(format);
    const int bytesPerPixel = pixel.bitsPerPixel() > 32 ? 8 : pixel.alphaUsage() == QPixelFormat::UsesAlpha ? 4 : 3;
    const qint64 rows = qint64(size.height()) * (1 + qint64(size.width()) * bytesPerPixel);
    return rows + rows / 128 + 64 * 1024;
}

bool ClipboardPicture::encoded() const
{
    return m_png.isValid() && m_png.isFinished() && !m_png.result().isEmpty();
}

QByteArray ClipboardPicture::png() const
{
    return m_png.isValid() ? m_png.result() : QByteArray();
}

QStringList ClipboardPicture::formats() const
{
    // Not Qt's own picture format, which other programs are offered in every format
    // Qt writes, each encoded on the GUI thread when asked for.
    return encoded() ? QStringList{kPng} : QStringList();
}

bool ClipboardPicture::hasFormat(const QString &mimeType) const
{
    return formats().contains(mimeType);
}

QVariant ClipboardPicture::retrieveData(const QString &mimeType, QMetaType type) const
{
    // The program's own reads (QClipboard::image) ask for the picture itself.
    if (mimeType == kQtImage)
        return m_picture;
    if (mimeType == kPng && encoded())
        return m_png.result();
    return QMimeData::retrieveData(mimeType, type);
}
