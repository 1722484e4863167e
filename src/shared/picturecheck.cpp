#include "shared/picturecheck.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <memory>
#include <optional>

#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <linux/magic.h>
#include <sys/resource.h>
#include <sys/sendfile.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <unistd.h>

#include <QBuffer>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QRandomGenerator>
#include <QStandardPaths>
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
        // A thin picture keeps a pixel of its short side, and is read smaller still.
        return full.scaled(bound, Qt::KeepAspectRatio).expandedTo(QSize(1, 1));
    });
}

namespace {

PictureRead readPicture(const QByteArray &given, const PictureSizeFor &sizeFor, int bands)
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
            PictureBytes::DecodeBudget &budget = PictureBytes::DecodeBudget::process();
            const std::optional<PictureBytes::DecodeBudget::Reservation> reserved
                = PictureBytes::priceAndReserve(budget, *decodable, result.fullSize, reduced ? *wanted : QSize(),
                                                false, QImage::Format_Invalid, &result.refusal);
            if (!reserved)
                return result;
            // The program's end stops it between its rows or scans.
            jpeg.setCancel(&budget.closing());
            QImage picture = jpeg.read(reduced ? *wanted : QSize(), bands);
            if (picture.isNull() && budget.isClosed()) {
                result.refusal = PictureBytes::kRefusedBusy;
                return result;
            }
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

} // namespace

PictureRead ReadPicture(const QByteArray &encoded, const PictureSizeFor &sizeFor, int bands)
{
    // The bytes the read reserved for the picture it made stay reserved for as long as
    // anyone holds the picture; one who asked for more keeps them himself.
    PictureBytes::DecodeBudget::KeepScope keep;
    PictureRead result = readPicture(encoded, sizeFor, bands);
    result.picture = keep.hold(result.picture);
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

bool onTmpfs(int descriptor)
{
    struct statfs system {};
    return ::fstatfs(descriptor, &system) == 0 && system.f_type == TMPFS_MAGIC;
}

// A folder of the user's cache for the bytes that windows keep, when it is on a disk; empty
// when there is none.
QByteArray keptFolder()
{
    static const QByteArray folder = KeptFolderAt(
        QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation) + QStringLiteral("/oculora-kept"));
    return folder;
}

// A copy of the file's bytes in a file without a name in the kept folder, open for
// reading; -1 when there is none.
int copiedToDisk(int descriptor, qint64 size)
{
    const QByteArray folder = keptFolder();
    if (folder.isEmpty())
        return -1;
    const int copy = ::open(folder.constData(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (copy < 0)
        return -1;
    off_t at = 0;
    while (at < size) {
        const ssize_t sent = ::sendfile(copy, descriptor, &at, size_t(size - at));
        if (sent < 0 && errno == EINTR)
            continue;
        if (sent <= 0) {
            ::close(copy);
            return -1;
        }
    }
    return copy;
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

QByteArray KeptFolderAt(const QString &path)
{
    if (!path.startsWith(u'/'))
        return QByteArray();
    // On a tmpfs it would be memory too: not made there at all. The folder, or the
    // nearest one above it that is there, tells the file system it would be on.
    for (QString existing = path;; existing = QFileInfo(existing).path()) {
        struct statfs system {};
        if (::statfs(QFile::encodeName(existing).constData(), &system) == 0) {
            if (system.f_type == TMPFS_MAGIC)
                return QByteArray();
            break;
        }
        if (errno != ENOENT || existing == u"/")
            return QByteArray();
    }
    if (!QDir().mkpath(path))
        return QByteArray();
    const QByteArray name = QFile::encodeName(path);
    // Looked at through the folder itself, never a link: its mode is made the user's alone
    // only once it is known to be theirs.
    const int folder = ::open(name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (folder < 0)
        return QByteArray();
    struct stat status {};
    struct statfs system {};
    const bool usable = ::fstat(folder, &status) == 0 && status.st_uid == ::getuid()
                        && ::fstatfs(folder, &system) == 0 && system.f_type != TMPFS_MAGIC
                        && ::fchmod(folder, 0700) == 0;
    ::close(folder);
    return usable ? name : QByteArray();
}

DownloadedBytes TakeDownloadedBytes(const QString &file)
{
    DownloadedBytes taken;
    const QByteArray name = QFile::encodeName(file);
    int descriptor = ::open(name.constData(), O_RDONLY | O_CLOEXEC);
    if (descriptor < 0)
        return taken;
    struct stat status {};
    if (::fstat(descriptor, &status) == 0 && S_ISREG(status.st_mode) && status.st_size > 0
        && MayHoldOpen(descriptor)) {
        // A file on a tmpfs is memory, as much as a copy in the process: the bytes wait
        // on a disk instead, where there is one.
        if (onTmpfs(descriptor)) {
            const int copy = copiedToDisk(descriptor, qint64(status.st_size));
            if (copy >= 0) {
                ::close(descriptor);
                descriptor = copy;
            }
        }
        taken.m_file = std::make_shared<const DownloadedBytes::OpenFile>(descriptor, qint64(status.st_size));
    } else {
        QFile in;
        if (in.open(descriptor, QIODevice::ReadOnly))
            taken.m_inMemory = in.readAll();
        ::close(descriptor);
    }
    // The open file keeps the bytes; the name goes.
    DeleteTempFile(file);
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
    return ReadDownloadedPicture(TakeDownloadedBytes(file), sizeFor);
}

DownloadedPicture ReadDownloadedPicture(const DownloadedBytes &encoded, const PictureSizeFor &sizeFor)
{
    return readDownloaded(encoded, [&sizeFor](const QByteArray &bytes) { return ReadPicture(bytes, sizeFor); });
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
