#pragma once

#include <optional>

#include <QString>

// The two files of a desktop webcam in the "monitors" folder: "mon" + N + ".inf",
// three lines (picture address, refresh-rate row, mode code), and "mon" + N + ".jpg",
// the last picture that arrived, whatever its format.
struct DeskCamInfo
{
    // A settings file is small; anything larger is not one of ours.
    static constexpr qint64 kMaxFileSize = 1024 * 1024;

    QString url;
    int rate = 0;
    QString mode;

    // Empty without a folder, so nothing is ever read or deleted beside the program.
    static QString infoPath(const QString &folder, int monitor);
    static QString picturePath(const QString &folder, int monitor);

    // Reads a settings file: MacRoman (UTF-8 behind a byte-order mark when MacRoman cannot
    // hold it), lines ended by CR, LF or CR LF, missing lines empty (the rate then 0). Nullopt, with the reason in *error, when the file cannot
    // be read or is too large.
    static std::optional<DeskCamInfo> read(const QString &path, QString *error = nullptr);
    // Rewrites the settings file in place of the old one, owner-only: the address may
    // hold a login. A failed write keeps the old file.
    bool write(const QString &path, QString *error = nullptr) const;
};
