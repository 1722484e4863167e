#include "shared/picturecheck.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <memory>
#include <optional>

#include <signal.h>
#include <unistd.h>

#include <QBuffer>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QMutex>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTemporaryFile>
#include <QThread>
#include <QtConcurrent/QtConcurrentRun>

#include "picturebytes.h"
#include "shared/plainjpeg.h"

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

namespace {
constexpr QLatin1StringView kRunFolderPrefix("oculora-");
}

void RemoveTempFoldersOfEndedRuns(const QString &temporary)
{
    const QFileInfoList folders = QDir(temporary).entryInfoList(
        {kRunFolderPrefix + QStringLiteral("*")}, QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden | QDir::NoSymLinks);
    for (const QFileInfo &folder : folders) {
        if (folder.ownerId() != ::getuid())
            continue;
        bool number = false;
        const qint64 pid = folder.fileName().mid(kRunFolderPrefix.size()).section(u'-', 0, 0).toLongLong(&number);
        if (!number || pid <= 0 || pid == QCoreApplication::applicationPid())
            continue;
        if (::kill(pid_t(pid), 0) == 0 || errno != ESRCH)
            continue; // alive, or not ours to ask about
        QDir(folder.absoluteFilePath()).removeRecursively();
    }
}

QString GetNewTempFile()
{
    // A folder of our own (0700) in the temporary folder: names in it cannot be
    // guessed or taken over by anyone else. It goes when the program ends, and is
    // made again if a cleaner removed it while the program ran; a run that could not
    // tidy up leaves it to the next run, which removes it.
    static QMutex mutex;
    static std::unique_ptr<QTemporaryDir> folder;
    const QMutexLocker lock(&mutex);
    if (!folder || !folder->isValid() || !QFileInfo(folder->path()).isDir()) {
        // Tidying up after other runs reads the whole temporary folder: the first picture
        // of a run does not wait for it.
        if (!folder)
            (void)QtConcurrent::run([] { RemoveTempFoldersOfEndedRuns(QDir::tempPath()); });
        folder = std::make_unique<QTemporaryDir>(QDir::tempPath() + u'/' + kRunFolderPrefix
                                                 + QString::number(QCoreApplication::applicationPid())
                                                 + QStringLiteral("-XXXXXX"));
    }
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
    QFile in(file);
    if (!in.open(QIODevice::ReadOnly) || in.size() > kPictureAllocationLimitBytes)
        return {};
    return ReadPicture(in.readAll(), QSize()).picture;
}

PictureRead ReadPicture(const QByteArray &encoded, const QSize &bound)
{
    return ReadPicture(encoded, [&bound](const QSize &full) {
        if (bound.isEmpty() || qint64(full.width()) * full.height() <= 4 * qint64(bound.width()) * bound.height())
            return QSize();
        return full.scaled(bound, Qt::KeepAspectRatio);
    });
}

PictureRead ReadPicture(const QByteArray &given, const PictureSizeFor &sizeFor, int bands)
{
    // Whatever the format, nothing the bytes declare is allocated unchecked.
    const std::optional<PictureBytes::Decodable> decodable = PictureBytes::decodable(given);
    if (!decodable)
        return {};
    const QByteArray &encoded = decodable->bytes;
    const auto reduces = [](const QSize &wanted, const QSize &full) {
        return !wanted.isEmpty() && wanted != full && wanted.width() <= full.width() && wanted.height() <= full.height();
    };
    PictureRead result;
    std::optional<QSize> wanted;
    {
        // Webcams' JPEG pictures, the most read by far, skip Qt's reader.
        PlainJpeg jpeg(encoded, kPictureAllocationLimitBytes);
        if (jpeg.isPlain()) {
            result.fullSize = jpeg.size();
            wanted = sizeFor ? sizeFor(result.fullSize) : QSize();
            const bool reduced = reduces(*wanted, result.fullSize);
            QImage picture = jpeg.read(reduced ? *wanted : QSize(), bands);
            if (!picture.isNull()) {
                if (reduced && picture.size() != *wanted)
                    picture = picture.scaled(*wanted, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
                result.picture = std::move(picture);
                result.reduced = reduced;
                return result;
            }
        }
    }
    QBuffer buffer;
    buffer.setData(encoded);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, decodable->format);
    reader.setAutoDetectImageFormat(false);
    reader.setAllocationLimit(kPictureAllocationLimitMiB);
    reader.setAutoTransform(true);
    const QSize stored = reader.size();
    const bool turned = reader.transformation() & QImageIOHandler::TransformationRotate90;
    result.fullSize = turned ? stored.transposed() : stored;
    if (!wanted)
        wanted = stored.isEmpty() || !sizeFor ? QSize() : sizeFor(result.fullSize);
    if (reduces(*wanted, result.fullSize)) {
        // The scaled size is that of the picture as stored, before it is turned.
        reader.setScaledSize(turned ? wanted->transposed() : *wanted);
        result.picture = reader.read();
        result.reduced = !result.picture.isNull();
        if (result.reduced)
            return result;
        buffer.seek(0);
        reader.setDevice(&buffer);
        reader.setScaledSize(QSize());
    }
    result.picture = reader.read();
    if (!result.picture.isNull())
        result.fullSize = result.picture.size();
    return result;
}

namespace {

DownloadedPicture readDownloaded(const QByteArray &encoded, const std::function<PictureRead(const QByteArray &)> &read)
{
    PictureRead picture = read(encoded);
    DownloadedPicture result;
    result.picture = std::move(picture.picture);
    if (picture.reduced) {
        // The encoded bytes are small beside the picture they make.
        result.source.size = picture.fullSize;
        result.source.read = [encoded](const QSize &other) { return ReadPicture(encoded, other).picture; };
    }
    return result;
}

QByteArray takeFile(const QString &file)
{
    QByteArray encoded;
    QFile in(file);
    if (in.open(QIODevice::ReadOnly))
        encoded = in.readAll();
    in.close();
    DeleteTempFile(file);
    return encoded;
}

} // namespace

DownloadedPicture ReadDownloadedPicture(const QString &file, const QSize &bound)
{
    return readDownloaded(takeFile(file), [&bound](const QByteArray &encoded) { return ReadPicture(encoded, bound); });
}

DownloadedPicture ReadDownloadedPicture(const QString &file, const PictureSizeFor &sizeFor)
{
    return ReadDownloadedPicture(takeFile(file), sizeFor);
}

DownloadedPicture ReadDownloadedPicture(const QByteArray &encoded, const PictureSizeFor &sizeFor, int bands)
{
    return readDownloaded(encoded,
                          [&sizeFor, bands](const QByteArray &bytes) { return ReadPicture(bytes, sizeFor, bands); });
}

int DecodeBandsFor(int wanted, int cores, int runnable)
{
    return std::clamp(cores - std::max(runnable, 1) + 1, 1, std::max(wanted, 1));
}

int DecodeBandsNow(int wanted)
{
    if (wanted <= 1)
        return 1;
    // The fourth field of the load average counts the threads runnable at this moment.
    int runnable = 1;
    if (std::FILE *load = std::fopen("/proc/loadavg", "re")) {
        if (std::fscanf(load, "%*s %*s %*s %d", &runnable) != 1)
            runnable = 1;
        std::fclose(load);
    }
    return DecodeBandsFor(wanted, QThread::idealThreadCount(), runnable);
}

std::optional<QByteArray> TakeDownloadedFile(const QString &file, qint64 maxBytes)
{
    if (QFileInfo(file).size() > maxBytes)
        return std::nullopt;
    return takeFile(file);
}

bool QuickToRead(const QByteArray &encoded)
{
    const PlainJpeg jpeg(encoded, kPictureAllocationLimitBytes);
    return jpeg.isPlain() && qint64(jpeg.size().width()) * jpeg.size().height() <= kQuickReadPixels;
}

} // namespace Utilidades
