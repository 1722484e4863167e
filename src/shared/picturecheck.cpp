#include "shared/picturecheck.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <memory>
#include <optional>

#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QBuffer>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QThread>
#include <QtConcurrent/QtConcurrentRun>

#include "boundedreader.h"
#include "decodebudget.h"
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
    // Every refresh of every window makes one: a single call to the file system when
    // all is well, and a look at the folder only when the file could not be made.
    for (int attempt = 0; attempt < 2; ++attempt) {
        if (!folder || !folder->isValid() || (attempt > 0 && !QFileInfo(folder->path()).isDir())) {
            // Tidying up after other runs reads the whole temporary folder: the first
            // picture of a run does not wait for it.
            if (!folder)
                (void)QtConcurrent::run([] { RemoveTempFoldersOfEndedRuns(QDir::tempPath()); });
            folder = std::make_unique<QTemporaryDir>(QDir::tempPath() + u'/' + kRunFolderPrefix
                                                     + QString::number(QCoreApplication::applicationPid())
                                                     + QStringLiteral("-XXXXXX"));
        }
        if (!folder->isValid())
            return {};
        // mkostemp makes the file new (O_EXCL) and for the user alone.
        QByteArray name = QFile::encodeName(folder->filePath(QStringLiteral("picture-XXXXXX")));
        const int descriptor = ::mkostemp(name.data(), O_CLOEXEC);
        if (descriptor >= 0) {
            ::close(descriptor);
            return QFile::decodeName(name);
        }
    }
    return {};
}

void DeleteTempFile(const QString &file)
{
    // A file that is gone already is no error.
    if (!file.isEmpty())
        ::unlink(QFile::encodeName(file).constData());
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
    PictureRead result;
    // Whatever the format, nothing the bytes declare is allocated unchecked.
    const std::optional<PictureBytes::Decodable> decodable = PictureBytes::decodable(given);
    if (!decodable) {
        result.refusal = PictureBytes::kRefusedFormat;
        return result;
    }
    const QByteArray &encoded = decodable->bytes;
    const auto reduces = [](const QSize &wanted, const QSize &full) {
        return !wanted.isEmpty() && wanted != full && wanted.width() <= full.width() && wanted.height() <= full.height();
    };
    std::optional<QSize> wanted;
    {
        // Webcams' JPEG pictures, the most read by far, skip Qt's reader.
        PlainJpeg jpeg(encoded, kPictureAllocationLimitBytes);
        if (jpeg.isPlain()) {
            result.fullSize = jpeg.size();
            wanted = sizeFor ? sizeFor(result.fullSize) : QSize();
            const bool reduced = reduces(*wanted, result.fullSize);
            result.refusal = PictureBytes::sizeRefusal(*decodable, result.fullSize);
            if (!result.refusal.isEmpty())
                return result;
            const std::optional<PictureBytes::DecodeBudget::Reservation> reserved = PictureBytes::reserveRead(
                PictureBytes::DecodeBudget::process(), *decodable, result.fullSize,
                PictureBytes::readCost(*decodable, result.fullSize, reduced ? *wanted : QSize(), false),
                &result.refusal);
            if (!reserved)
                return result;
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
    PictureBytes::BoundedReader reader(*decodable, true);
    const QSize stored = reader.size();
    const bool turned = reader.turned();
    result.fullSize = turned ? stored.transposed() : stored;
    if (!wanted)
        wanted = stored.isEmpty() || !sizeFor ? QSize() : sizeFor(result.fullSize);
    if (reduces(*wanted, result.fullSize)) {
        // The scaled size is that of the picture as stored, before it is turned.
        result.picture = reader.read(turned ? wanted->transposed() : *wanted);
        result.reduced = !result.picture.isNull();
        result.refusal = reader.refusal();
        // Read whole, a picture refused smaller would cost more still.
        if (result.reduced || !result.refusal.isEmpty())
            return result;
    }
    result.picture = reader.read();
    result.refusal = reader.refusal();
    if (!result.picture.isNull())
        result.fullSize = result.picture.size();
    return result;
}

struct DownloadedBytes::OpenFile
{
    OpenFile(int descriptor, qint64 size) : descriptor(descriptor), size(size) {}
    ~OpenFile() { ::close(descriptor); }
    Q_DISABLE_COPY_MOVE(OpenFile)

    QByteArray read() const;

    int descriptor;
    qint64 size;
};

namespace {

// A thread keeps the buffer of its last read for the next one, up to this size: a webcam's
// picture, read at every refresh, is well under it.
constexpr qint64 kReusedReadBytes = 1024 * 1024;

// A file is kept open only while the process has more than half of the files it may
// open left: a program with very many windows keeps the bytes of the rest in memory
// instead of running out.
bool mayKeepOpen(int descriptor)
{
    rlimit files {};
    if (::getrlimit(RLIMIT_NOFILE, &files) != 0)
        return false;
    return files.rlim_cur == RLIM_INFINITY || rlim_t(descriptor) < files.rlim_cur / 2;
}

} // namespace

// Copied from the file at each read, where a mapping of it would have its pages faulted
// in one by one and flushed again when handed back: on a virtual machine each of those
// costs far more than the copy.
QByteArray DownloadedBytes::OpenFile::read() const
{
    thread_local QByteArray reused;
    const bool reuse = size <= kReusedReadBytes;
    QByteArray bytes = reuse ? std::move(reused) : QByteArray();
    // Made anew, not copied, when a caller still holds the one read before.
    if (bytes.isDetached() && bytes.capacity() >= size)
        bytes.resize(qsizetype(size));
    else
        bytes = QByteArray(qsizetype(size), Qt::Uninitialized);
    qint64 got = 0;
    while (got < size) {
        const ssize_t read = ::pread(descriptor, bytes.data() + got, size_t(size - got), off_t(got));
        if (read < 0 && errno == EINTR)
            continue;
        if (read <= 0)
            break;
        got += read;
    }
    bytes.truncate(qsizetype(got));
    if (reuse)
        reused = bytes;
    return bytes;
}

QByteArray DownloadedBytes::bytes() const
{
    return m_file ? m_file->read() : m_inMemory;
}

DownloadedBytes TakeDownloadedBytes(const QString &file)
{
    DownloadedBytes taken;
    const QByteArray name = QFile::encodeName(file);
    const int descriptor = ::open(name.constData(), O_RDONLY | O_CLOEXEC);
    if (descriptor < 0)
        return taken;
    struct stat status {};
    if (::fstat(descriptor, &status) == 0 && S_ISREG(status.st_mode) && status.st_size > 0
        && mayKeepOpen(descriptor)) {
        taken.m_file = std::make_shared<const DownloadedBytes::OpenFile>(descriptor, qint64(status.st_size));
    } else {
        QFile in;
        if (in.open(descriptor, QIODevice::ReadOnly))
            taken.m_inMemory = in.readAll();
        ::close(descriptor);
    }
    // The open file keeps the bytes; the name goes.
    ::unlink(name.constData());
    return taken;
}

namespace {

DownloadedPicture readDownloaded(const DownloadedBytes &encoded,
                                 const std::function<PictureRead(const QByteArray &)> &read)
{
    PictureRead picture = read(encoded.bytes());
    DownloadedPicture result;
    result.picture = std::move(picture.picture);
    result.deferred = picture.refusal == PictureBytes::kRefusedBusy;
    result.tooLarge = picture.refusal == PictureBytes::kRefusedMemory;
    if (picture.reduced) {
        // The encoded bytes are small beside the picture they make, and they wait with
        // the file until the picture is wanted whole.
        result.source.size = picture.fullSize;
        result.source.read = [encoded](const QSize &other) { return ReadPicture(encoded.bytes(), other).picture; };
    }
    return result;
}

// The file's bytes in memory, and the file deleted; nothing, and the file left, when it
// is larger than maxBytes. Sized through the open file, which spares a look at the file
// system by name.
std::optional<QByteArray> takeFile(const QString &file, qint64 maxBytes)
{
    QByteArray encoded;
    QFile in(file);
    if (in.open(QIODevice::ReadOnly)) {
        if (in.size() > maxBytes)
            return std::nullopt;
        encoded = in.readAll();
    }
    in.close();
    DeleteTempFile(file);
    return encoded;
}

} // namespace

DownloadedPicture ReadDownloadedPicture(const QString &file, const QSize &bound)
{
    return ReadDownloadedPicture(TakeDownloadedBytes(file), bound);
}

DownloadedPicture ReadDownloadedPicture(const DownloadedBytes &encoded, const QSize &bound)
{
    return readDownloaded(encoded, [&bound](const QByteArray &bytes) { return ReadPicture(bytes, bound); });
}

DownloadedPicture ReadDownloadedPicture(const QString &file, const PictureSizeFor &sizeFor)
{
    return readDownloaded(TakeDownloadedBytes(file),
                          [&sizeFor](const QByteArray &bytes) { return ReadPicture(bytes, sizeFor); });
}

DownloadedPicture ReadDownloadedPicture(const QByteArray &encoded, const PictureSizeFor &sizeFor, int bands)
{
    return readDownloaded(DownloadedBytes(encoded),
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
    return takeFile(file, maxBytes);
}

bool QuickToRead(const QByteArray &encoded)
{
    if (encoded.size() > kQuickReadBytes)
        return false;
    const PlainJpeg jpeg(encoded, kPictureAllocationLimitBytes);
    return jpeg.isPlain() && qint64(jpeg.size().width()) * jpeg.size().height() <= kQuickReadPixels;
}

} // namespace Utilidades
