#pragma once

#include <QByteArray>
#include <QString>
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
// Opens the file for reading by its bytes; -1 with errno set when it cannot.
int openForReading(const QString &path);

} // namespace Runtime::NativeName
