#pragma once

#include <memory>

#include <QString>
#include <QStringList>

// One webcam: the address of its latest picture, how often to fetch it, its login,
// contact details and referer, and the link file it came from. On disk a webcam is a
// link file of eight MacRoman lines whose file name is the webcam's name.
//
// Records are shared by their holders (the browser's webcam on show, the recent list,
// a search step): hand them around as CWebCamPtr.
class CWebCam
{
public:
    // What the byte 0xFC of a MacRoman list reads as (U+00B8).
    static constexpr QChar kListComma = QChar(0x00B8);

    CWebCam() = default;
    explicit CWebCam(const QString &url);
    CWebCam(const QString &url, qint32 rate);
    // From an entry of the server's webcam lists, which carry a comma inside the info
    // as the byte 0xFC: read as MacRoman, the character kListComma.
    CWebCam(const QString &url, qint32 rate, const QString &name, const QString &info, const QString &email,
            const QString &icq);

    // Reads the link file into the record. wcLinkFile is set to the path first, also
    // when the file cannot be read; then false is returned and nothing else changes.
    bool ReadFromLinkFile(const QString &path);
    // Writes the eight lines to wcLinkFile, atomically and owner-only (line 4 holds a
    // password). False when there is no link file or it cannot be written, and when a
    // field holds what a link file cannot keep (see linkFileLines): nothing is written.
    bool WriteToItsLinkFile();
    // The lines of a link file as they are written: the picture address (line 1) and
    // the referer (line 8) in ASCII, as Utilidades::asciiAddress writes an address, the
    // others as given. The file is MacRoman and nothing in it says otherwise, as other
    // programs read it so: a field MacRoman cannot hold is refused, never changed.
    static QStringList linkFileLines(QStringList lines);
    // The index of the first line that MacRoman cannot hold, or -1.
    static int unkeptLine(const QStringList &lines);
    // A new record with the same fields; the file paths are the same files.
    std::shared_ptr<CWebCam> GetACopy() const;
    // Names the webcam after its address: the address without a login written into
    // it and without its "http://" or "https://" (any scheme with its colon and
    // slashes; nothing when it names none), cut to its first kNameLength characters and
    // "..." when longer.
    void SetName();
    // The characters of a name made from an address before its "...".
    static constexpr int kNameLength = 31;
    // The address without its login and its scheme with the colon and slashes after it
    // (nothing more when it names none): what a name made from the address starts from.
    static QString withoutScheme(const QString &address);

    // The largest link file read; a real one is a few hundred bytes.
    static constexpr qint64 maxLinkFileSize = 1024 * 1024;

    QString wcName;
    QString wcURL;
    qint32 wcRate = 0; // row of the refresh menu
    QString wcUserID;
    QString wcPass; // "user:password", empty when no login is needed
    QString wcInfo;
    QString wcEmail;
    QString wcICQ;
    QString wcLinkFile; // absolute path, empty when none
    QString wcTearFile; // absolute path, empty when none
    QString wcReferer;  // empty: send none
};

using CWebCamPtr = std::shared_ptr<CWebCam>;
