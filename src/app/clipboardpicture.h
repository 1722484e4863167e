#pragma once

#include <atomic>
#include <memory>

#include <QFuture>
#include <QImage>
#include <QMimeData>

// What Copy puts on the clipboard: the picture, and for other programs its PNG, encoded
// once as it is copied, on a thread of the program's own. Qt would encode the PNG on the
// GUI thread at each paste another program asks for, seconds for a camera's picture,
// while every window waited. Until the PNG is ready nothing is offered to other
// programs; the program itself reads the picture as it is. A picture replaced on the
// clipboard, or copied as the program quits, stops its encoding.
class ClipboardPicture final : public QMimeData
{
    Q_OBJECT

public:
    explicit ClipboardPicture(const QImage &picture);
    ~ClipboardPicture() override;

    QStringList formats() const override;
    bool hasFormat(const QString &mimeType) const override;
    // True once the PNG is ready to be given.
    bool encoded() const;
    // The PNG, waiting for it; empty when it could not be made.
    QByteArray png() const;
    // The most bytes the PNG of a picture of this size and format takes, however its
    // pixels compress; it is made in no more.
    static qint64 mostPngBytes(const QSize &size, QImage::Format format);

protected:
    QVariant retrieveData(const QString &mimeType, QMetaType type) const override;

private:
    QImage m_picture;
    std::shared_ptr<std::atomic_bool> m_dropped;
    QFuture<QByteArray> m_png;
};
