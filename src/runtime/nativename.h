#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QUrl>

// File names as the file system holds them: bytes, most often UTF-8, but not always.
// A name that is not valid UTF-8 is kept in a QString losslessly: each byte that does
// not decode stands as the lone code unit U+DC00 + byte, which encode() turns back into
// that byte. Qt's own file classes cannot reach such a name; code that may meet one
// passes encode(path) to the system calls, and shows shown(name) to the user.
namespace Runtime::NativeName {

QString decode(const QByteArray &bytes);
QByteArray encode(const QString &name);
// Whether the text holds bytes that are not UTF-8.
bool hasRawBytes(const QString &name);
// The text for people: each byte that is not UTF-8 shows as U+FFFD.
QString shown(const QString &name);
// The file: address of an absolute path, each byte of the name as it is on disk:
// bytes that are not UTF-8 stay percent-encoded, so another program finds the file.
QUrl fileUrl(const QString &path);
// Opens the file for reading by its bytes; -1 with errno set when it cannot, or when
// the path names a folder (EISDIR), as Qt's own open refuses one.
int openForReading(const QString &path);
// Whether anything is there by those bytes, a dangling link included.
bool exists(const QString &path);
// Removes the file by its bytes; false with errno set when it cannot.
bool remove(const QString &path);
// Whether a file, or with Links::Follow a link to one, is there by those bytes.
enum class Links { Skip, Follow };
bool isFile(const QString &path, Links links = Links::Follow);
// The names of the folder's files, as decode() gives them, hidden ones (".name") left
// out, sorted without regard to case (ties by the exact name). Links to files count
// only with Links::Follow. None for a folder that cannot be read.
QStringList fileNames(const QString &folder, Links links);

} // namespace Runtime::NativeName
