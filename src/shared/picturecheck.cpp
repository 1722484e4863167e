#include "shared/picturecheck.h"

#include <memory>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QMutex>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTemporaryFile>

namespace Utilidades {

bool CheckPicture(const QImage &picture)
{
    if (picture.isNull())
        return false;
    // A new generator on every call, so a picture that failed may pass the next time.
    QRandomGenerator random(QRandomGenerator::global()->generate());
    int whites = 0;
    for (int sample = 0; sample < 10; ++sample) {
        const int x = int(random.bounded(quint32(picture.width())));
        const int y = int(random.bounded(quint32(picture.height())));
        const QRgb pixel = picture.pixel(x, y);
        if (qRed(pixel) == 255 && qGreen(pixel) == 255 && qBlue(pixel) == 255)
            ++whites;
    }
    return whites < 10;
}

bool EqualColors(const QColor &a, const QColor &b)
{
    return a.red() == b.red() && a.green() == b.green() && a.blue() == b.blue();
}

QString GetNewTempFile()
{
    // A folder of our own (0700) in the temporary folder: names in it cannot be
    // guessed or taken over by anyone else. It goes when the program ends, and is
    // made again if a cleaner removed it while the program ran.
    static QMutex mutex;
    static std::unique_ptr<QTemporaryDir> folder;
    const QMutexLocker lock(&mutex);
    if (!folder || !folder->isValid() || !QFileInfo(folder->path()).isDir())
        folder = std::make_unique<QTemporaryDir>(QDir::tempPath() + QStringLiteral("/oculora-XXXXXX"));
    if (!folder->isValid())
        return {};
    QTemporaryFile file(folder->filePath(QStringLiteral("picture-XXXXXX")));
    file.setAutoRemove(false);
    if (!file.open())
        return {};
    return file.fileName();
}

void DeleteTempFile(const QString &file)
{
    if (!file.isEmpty() && QFile::exists(file))
        QFile::remove(file);
}

QImage OpenPicture(const QString &file)
{
    QImageReader reader(file);
    reader.setAllocationLimit(kPictureAllocationLimitMiB);
    reader.setAutoTransform(true);
    return reader.read();
}

} // namespace Utilidades
