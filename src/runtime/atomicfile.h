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

// What a write did: done, or the system's reason why not ("No space left on device"),
// which a caller that tells the user shows beside its own text.
class [[nodiscard]] WriteResult
{
public:
    static WriteResult done() { return WriteResult(); }
    static WriteResult failed(QString reason);

    bool ok() const { return m_ok; }
    explicit operator bool() const { return m_ok; }
    // Empty when the write was done.
    const QString &reason() const { return m_reason; }
    // Hands the result to an old-style caller: the reason into *error when it failed
    // (error may be null), and whether it was done.
    bool report(QString *error) const;

private:
    WriteResult() = default;
    bool m_ok = true;
    QString m_reason;
};

// Writes the whole file through a temporary file in the same folder that is flushed to
// disk and renamed into place, so a crash or a full disk leaves the old file as it was.
// The temporary file has no name until it is complete (a hidden one, named as
// isLeftover() tells, where the file system cannot do that), so a kill leaves at most a
// hidden file beside it. A symbolic link is followed; a replaced file keeps its mode
// unless the access says otherwise.
WriteResult writeFileAtomically(const QString &path, QByteArrayView data, FileAccess access = FileAccess::Default);

// Whether a name (as the folder holds it) is one the writer above gives its temporary
// files: ".", the file's name, ".", then six ASCII letters or digits. Such a file
// outlives a run killed between naming it and renaming it into place.
bool isLeftoverName(QByteArrayView name);

enum class Leftovers {
    Any,         // folders that only the program writes in
    PrivateOnly, // folders the user keeps files in too: only owner-only (0600) ones,
                 // as the writer leaves of files that may hold a password
};

// Deletes the writer's leftovers in the folder and every folder below it: regular
// files of the user, with a leftover's name (and mode, as asked); symbolic links are
// never followed nor deleted. Returns how many went.
int removeLeftovers(const QString &folder, Leftovers which);
// Deletes the leftovers of one file beside it (".ivt.AbC123" for "ivt"), in a folder
// that other programs share.
int removeLeftoversOf(const QString &file);

// A value meant for one line of a line-based file: CR and LF become blanks, so a
// value can never shift the lines after it.
QString oneLine(QString value);

// Writes each line followed by LF, encoded in the given set, atomically. Every line
// goes through oneLine first.
WriteResult writeTextLines(const QString &path, const QStringList &lines, Encoding encoding,
                           FileAccess access = FileAccess::Default);

// Reads at most maxBytes of a file; false when it cannot be opened or is larger.
bool readWholeFile(const QString &path, QByteArray *data, qint64 maxBytes, QString *error = nullptr);

} // namespace Runtime
