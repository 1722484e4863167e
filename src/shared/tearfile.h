#pragma once

#include <optional>

#include <QByteArray>
#include <QRect>
#include <QString>
#include <QStringList>

// The tear file that brings one torn-off webcam window back at the next launch: 18
// MacRoman lines in the folder "TearOff WebCams", named after the window's title; UTF-8
// behind a byte-order mark when MacRoman cannot hold them.
// Reading never refuses a file: a short, empty or garbled one gives the defaults and
// values out of range are held to theirs. Writing is atomic and owner-only (line 5
// holds a password).
namespace TearFile {

// A real tear file is a few hundred bytes; anything larger is not one.
constexpr qint64 kMaxFileSize = 64 * 1024;
constexpr int kLineCount = 18;
// A file name's first characters taken from the title.
constexpr int kNameLength = 32;
constexpr int kMaxNameBytes = 255;

constexpr int kMinOpacity = 10;
constexpr int kMaxOpacity = 100;
constexpr int kMinAdjustment = -100;
constexpr int kMaxAdjustment = 100;
// Sizes beyond the window system's limit read as this.
constexpr int kMaxExtent = 32000;

struct Record
{
    QString title;
    QString url;
    qint32 rate = 0; // row of the rate menu, as read (odd rows are the window's concern)
    QString camPass; // "user:password", empty when none
    QRect bounds;    // left, top, width, height of the content area
    bool visible = true;
    bool floating = false;
    bool showLastModif = false;
    QString camInfo;
    QString camEmail;
    QString camICQ;
    QString camReferer;
    int camTransparency = 100; // percent, held to 10..100
    bool camRmveTrans = true;
    int camBrightness = 0; // -100..100
    int camContrast = 0;   // -100..100

    friend bool operator==(const Record &, const Record &) = default;
};

// The 18 lines of a record, as written (before encoding). The address and the referer
// go in their ASCII form (Utilidades::asciiAddress), so they survive MacRoman and ask
// for what they asked for; a file written raw before reads the same.
QStringList toLines(const Record &record);
// A record from a file's bytes: lines end at CR, LF or CR LF, each decoded as
// MacRoman, or as UTF-8 behind its mark; missing lines read as empty.
Record parse(QByteArray data);

// The file's record, or nothing when it cannot be read (missing, unreadable or
// larger than kMaxFileSize); *error then says why.
std::optional<Record> read(const QString &path, QString *error = nullptr);
// Writes the record atomically, mode 0600; false with the reason in *error.
bool write(const QString &path, const Record &record, QString *error = nullptr);

// The tear files of the folder: every plain, non-hidden file, in folder order (names
// without regard to case), as absolute paths.
QStringList tearFiles(const QString &folder);

// The one safe file name derived from a title: its first 32 characters with every
// ":" removed, "/" and control characters made "-", leading dots made "_", cut to
// 255 bytes of UTF-8; "Untitled" when nothing is left.
QString fileNameFor(const QString &title);
// The file in the folder for a window with that title whose own file is ownPath
// (empty when it has none yet): the derived name when it is free or already the
// window's own, otherwise the name followed by " 2", " 3"… A window already
// holding one of those numbered names keeps it, as does one whose file's name is not
// UTF-8 (Runtime::NativeName).
QString pathFor(const QString &folder, const QString &title, const QString &ownPath);

} // namespace TearFile
