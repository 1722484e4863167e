#pragma once

#include <QMimeType>
#include <QString>

// The declared kind of a file, told by its name alone; contents are never read. The
// application shell owns the table of declared kinds; lists need only this answer.
namespace FileKind {

// The first declared kind whose extension the name ends with (without regard to case);
// otherwise "text" (a webcam link file) unless the MIME database knows the name as a
// non-text kind. Empty for an empty name or one that starts with ".".
// Thread-safe.
QString typeOfName(const QString &fileName);

// The MIME type the database gives the name, by name only; the default type when no
// pattern of the database matches. Thread-safe.
QMimeType mimeTypeOfName(const QString &fileName);

} // namespace FileKind
