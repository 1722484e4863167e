#pragma once

#include <QString>

// The vote record "ivt" in the user's config folder: the picture address of every
// webcam voted for, oldest first, separated by CR, no line end after the last; read
// with CR, LF or CR LF ending a line. It is MacRoman, or UTF-8 behind a byte-order mark
// once it holds an address MacRoman cannot, as the program's other files. It is
// forgotten whole once it grows past kMaxBytes, so every webcam can be voted for again.
class VoteRecord final
{
public:
    static constexpr qint64 kMaxBytes = 24000;
    static constexpr const char *kFileName = "ivt";

    // The config folder's "ivt".
    static QString path();

    // Deletes a record over kMaxBytes. Then whether it holds the address, compared
    // without regard to case. A record that cannot be read counts as empty.
    static bool hasVoted(const QString &url, const QString &file = path());
    // Adds the address as its last line, rewriting the file atomically. False, with
    // the reason in *error, when it could not be written; the old record then stays.
    static bool record(const QString &url, const QString &file = path(), QString *error = nullptr);
};
