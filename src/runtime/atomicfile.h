#pragma once

#include <functional>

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

// How a file that is not there yet comes into place.
enum class NewFile {
    Renamed, // named as a temporary file first, then renamed, as a replaced file is
    Linked,  // under its own name at once, once complete: a kill leaves nothing beside it
};

// Writes the whole file through a temporary file in the same folder that is flushed to
// disk and renamed into place, so a crash or a full disk leaves the old file as it was.
// The temporary file has no name until it is complete (where the file system cannot do
// that, a hidden name with the program's marker, as isLeftoverName() tells), so a kill
// leaves at most such a file beside it. A symbolic link is followed by the bytes of its
// name and of its target's, and the file it points to is replaced (made, if the link
// points at a file not yet there); a link into a missing folder (ENOENT) or round in a
// loop (ELOOP) fails, writing nothing. A replaced file
// keeps its mode unless the access says otherwise.
WriteResult writeFileAtomically(const QString &path, QByteArrayView data, FileAccess access = FileAccess::Default,
                                NewFile newFile = NewFile::Renamed);

// Copies the regular file source to path as the writer above writes, whole or not at all:
// a kill during the copy leaves nothing under path. Nothing is ever copied over an item
// that is there ("File exists"); a symbolic link as source is refused.
WriteResult copyFileAtomically(const QString &source, const QString &path, FileAccess access);
// The same, a piece at a time: goOn is told the bytes of each piece copied, and a false
// from it ends the copy ("Operation canceled"), leaving nothing under path.
WriteResult copyFileAtomically(const QString &source, const QString &path, FileAccess access,
                               const std::function<bool(qint64 copied)> &goOn);

// Makes a new, empty folder beside path, named as the writer names its temporary files,
// with the given mode: its path, or empty with errno. For a tree that is filled there and
// then put in place whole with placeNewItem; a kill meanwhile leaves only that hidden,
// marked folder, which removeLeftovers takes.
QString createTemporaryFolderBeside(const QString &path, int mode);
// Renames a complete temporary file or folder to path, never over an item that is there.
WriteResult placeNewItem(const QString &temporary, const QString &path);

// Makes a new, empty file beside path, named as the writer above names its temporary
// files, with the given mode: the open descriptor and its name, or -1 with errno. For a
// writer of its own that renames the file into place once complete.
int createTemporaryBeside(const QString &path, int mode, QString *name);

// Whether a name (as the folder holds it) is one the program gives its temporary files:
// ".", the file's name (cut to fit), ".oculora-temp-", then six ASCII letters or
// digits. No file of the user's is named so; such a file outlives a run killed between
// naming it and renaming it into place.
bool isLeftoverName(QByteArrayView name);

// Deletes the program's leftovers in the folder and every folder below it: regular files
// and folders (with all in them) of this user with a leftover's name; symbolic links are
// never followed nor deleted. Returns how many went.
int removeLeftovers(const QString &folder);
// Deletes the leftovers of one file beside it (".ivt.oculora-temp-AbC123" for "ivt"), in
// a folder that other programs share.
int removeLeftoversOf(const QString &file);

// A value meant for one line of a line-based file: CR and LF become blanks, so a
// value can never shift the lines after it.
QString oneLine(QString value);

// Writes each line followed by LF, encoded in the given set, atomically. Every line
// goes through oneLine first.
WriteResult writeTextLines(const QString &path, const QStringList &lines, Encoding encoding,
                           FileAccess access = FileAccess::Default);

// Writes each line followed by LF, atomically: MacRoman, or UTF-8 behind a byte-order
// mark when MacRoman cannot hold the lines (see toMacRomanOrUtf8).
WriteResult writeMacRomanOrUtf8Lines(const QString &path, const QStringList &lines,
                                     FileAccess access = FileAccess::Default);

// Reads at most maxBytes of a file; false when it cannot be opened or is larger.
bool readWholeFile(const QString &path, QByteArray *data, qint64 maxBytes, QString *error = nullptr);

} // namespace Runtime
