#pragma once

#include <functional>
#include <memory>
#include <optional>

#include <QByteArray>
#include <QColor>
#include <QImage>
#include <QString>

#include "shared/downloadfiles.h"

// The helpers on the road of every picture download: the file it goes into, the
// test that throws away blank pictures, and reading the picture safely.
namespace Utilidades {

// Decoding a picture may take at most this much memory, so a small file that
// claims a huge size cannot exhaust it.
constexpr int kPictureAllocationLimitMiB = 256;
constexpr qint64 kPictureAllocationLimitBytes = qint64(kPictureAllocationLimitMiB) * 1024 * 1024;

// False when ten pixels picked at random are all pure white.
bool CheckPicture(const QImage &picture);

bool EqualColors(const QColor &a, const QColor &b);

// The picture in the file, read as ReadPicture reads it, whole.
QImage OpenPicture(const QString &file);

struct PictureRead
{
    QImage picture;
    QSize fullSize; // of the picture at its own size, turned upright
    bool reduced = false;
    // Why no picture was read, for a log: its bytes, its size or the memory its decode
    // would take (PictureBytes's texts), or the memory that other decodes hold now
    // (kRefusedBusy); empty when it was read or its decoder failed.
    QString refusal;
};

// Every picture is read here: a null picture when the bytes are in no format a picture
// may come in, declare more than they hold or ask more work than they can show
// (PictureBytes::decodable), have more pixels than a picture may, or would take more
// memory than the process's budget for decodes gives it, alone or beside the others.
// The picture read holds its bytes of the budget for as long as any copy of it lives
// (under a DecodeBudget::KeepScope of the caller's, the caller holds them).
//
// The picture in the encoded bytes for a view that needs it no larger than bound: one
// far larger (over four times the bound's area) is read at the largest size of its
// proportions within the bound, and reduced says so; the rest, or all with an empty
// bound, whole. Thread-safe.
PictureRead ReadPicture(const QByteArray &encoded, const QSize &bound);

// Gives the size a picture of this full size (turned upright) is wanted at; an empty
// size, or one not smaller, means whole.
using PictureSizeFor = std::function<QSize(const QSize &full)>;

// The picture in the encoded bytes read at the size sizeFor gives, and reduced says so;
// the decoder makes it smaller as it reads (a JPEG's DCT scaling), which costs far less
// than reading it whole and scaling it after. Thread-safe. A JPEG of the usual kind is
// decoded in up to bands parts side by side, on Qt's thread pool (so more than one only
// from a thread outside it).
PictureRead ReadPicture(const QByteArray &encoded, const PictureSizeFor &sizeFor, int bands = 1);

// How many parts, of up to wanted, a picture is worth decoding in side by side now: one
// for the calling thread and one for each core that no other runnable thread of the
// machine wants. On a busy machine a worker shares its core and is set aside for
// milliseconds mid-part, and the picture waits for it: there, one part.
int DecodeBandsNow(int wanted);
// The same from the machine's cores and its runnable threads, the caller among them.
int DecodeBandsFor(int wanted, int cores, int runnable);

// What a view keeps of a picture it shows smaller than it is: the full size and how to
// make the picture again for any bound (an empty one gives it whole). Thread-safe.
struct PictureSource
{
    QSize size;
    std::function<QImage(const QSize &bound)> read;

    bool isNull() const { return !read; }
};

// A downloaded file's bytes, taken from the file: it is kept open and deleted, so that
// the bytes stay with the system's copy of the file, outside this process's memory, for
// as long as a copy of this lives, and are read from it when wanted (a file that cannot
// be kept open is read into memory). Thread-safe.
class DownloadedBytes
{
public:
    DownloadedBytes() = default;
    explicit DownloadedBytes(QByteArray inMemory) : m_inMemory(std::move(inMemory)) {}

    // The bytes as they are now; reading them again reuses the calling thread's buffer
    // once the copy given before has gone.
    QByteArray bytes() const;

private:
    struct OpenFile;
    std::shared_ptr<const OpenFile> m_file;
    QByteArray m_inMemory;

    friend DownloadedBytes TakeDownloadedBytes(const QString &file);
};

// The bytes of a downloaded file, the file deleted; none when it cannot be opened.
DownloadedBytes TakeDownloadedBytes(const QString &file);

// The folder at path for the bytes that windows keep, made if missing and then the
// user's alone; empty when it is not a folder of the user's (another's, or a link) or
// lies on a tmpfs, which is left as it was.
QByteArray KeptFolderAt(const QString &path);

struct DownloadedPicture
{
    QImage picture;
    PictureSource source; // null unless the picture was read smaller than it is
    // No picture yet, through no fault of its own: other decodes held the memory it
    // needs. It is read again at the next refresh.
    bool deferred = false;
    // No picture: reading it would take more memory than this computer gives a decode.
    bool tooLarge = false;
};

// The picture of a downloaded file, read by ReadPicture for the bound, or at the size
// sizeFor gives; the file is deleted. The source of a reduced picture reads it again
// for a bound. Thread-safe.
DownloadedPicture ReadDownloadedPicture(const QString &file, const QSize &bound);
// The same from a downloaded file's bytes, read for the bound; the source of a reduced
// picture keeps them.
DownloadedPicture ReadDownloadedPicture(const DownloadedBytes &encoded, const QSize &bound);
DownloadedPicture ReadDownloadedPicture(const QString &file, const PictureSizeFor &sizeFor);
DownloadedPicture ReadDownloadedPicture(const DownloadedBytes &encoded, const PictureSizeFor &sizeFor);
DownloadedPicture ReadDownloadedPicture(const QByteArray &encoded, const PictureSizeFor &sizeFor, int bands = 1);

// A downloaded file's bytes when it is no larger than maxBytes, and the file deleted;
// otherwise nothing, and the file left as it is.
std::optional<QByteArray> TakeDownloadedFile(const QString &file, qint64 maxBytes);

// The pixels of a webcam's usual picture: one this large or smaller, a JPEG of the
// usual kind in no more than kQuickReadBytes, reads in a few milliseconds.
constexpr qint64 kQuickReadPixels = 1280 * 1024;
constexpr qint64 kQuickReadBytes = 1024 * 1024;

// True when the encoded bytes hold a picture that reads in a few milliseconds.
bool QuickToRead(const QByteArray &encoded);

} // namespace Utilidades
