#pragma once

#include <QByteArrayView>
#include <QString>
#include <QStringList>

#include "runtime/textcodec.h"

namespace Runtime {

enum class FileAccess {
    Default, // as the umask allows
    Private, // 0600: the file may hold credentials
};

// Writes the whole file through a temporary file in the same folder that is flushed to
// disk and renamed into place, so a crash or a full disk leaves the old file as it was.
// The temporary file has no name until it is complete (a hidden one where the file
// system cannot do that), so a kill leaves at most a hidden file beside it. A symbolic link is
// followed; a replaced file keeps its mode unless the access says otherwise. Returns
// false, and the reason in *error, when the file could not be written.
bool writeFileAtomically(const QString &path, QByteArrayView data,
                         FileAccess access = FileAccess::Default, QString *error = nullptr);

// A value meant for one line of a line-based file: CR and LF become blanks, so a
// value can never shift the lines after it.
QString oneLine(QString value);

// Writes each line followed by LF, encoded in the given set, atomically. Every line
// goes through oneLine first.
bool writeTextLines(const QString &path, const QStringList &lines, Encoding encoding,
                    FileAccess access = FileAccess::Default, QString *error = nullptr);

// Reads at most maxBytes of a file; false when it cannot be opened or is larger.
bool readWholeFile(const QString &path, QByteArray *data, qint64 maxBytes, QString *error = nullptr);

} // namespace Runtime
