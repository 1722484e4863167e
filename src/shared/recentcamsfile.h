#pragma once

#include <QList>
#include <QString>

#include "shared/cwebcam.h"

// The file "recent.txt": a count line, then nine lines per webcam (name, address,
// refresh-rate index, user, credentials, info, e-mail, ICQ, referer), newest first.
// MacRoman, or UTF-8 behind a byte-order mark when MacRoman cannot hold it; read with
// any line end, written with LF, owner-only, through a temporary file. Link and tear
// files are not kept.
namespace RecentCamsFile {

// The most records read.
constexpr int kMaxRecords = 29;

// The records of the file: at most kMaxRecords and no more than the file holds,
// whatever its count line says. A name that holds the login written into its address
// (older runs named webcams after the whole address) is read without it. None for a
// missing file; a file that cannot be read gives none and the reason in *error.
QList<CWebCamPtr> read(const QString &path, QString *error = nullptr);
// Writes the records; no record removes the file. False, with the reason in *error,
// when the file could not be written or removed.
bool write(const QString &path, const QList<CWebCamPtr> &cams, QString *error = nullptr);

} // namespace RecentCamsFile
