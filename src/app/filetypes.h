#pragma once

#include <QList>
#include <QString>
#include <QStringList>

// The kinds of file the program names. File lists and save dialogs ask for a kind by
// its name ("text", "video/quicktime"); a file's kind is told by its name, and by its
// first bytes where the name says a kind other than a link file's.
namespace FileTypes {

struct FileType
{
    QString Name;
    QStringList Extensions; // each matched against the end of a file name, without regard to case
    QString MacType;
    QString MacCreator;
};

// Declares the six kinds at start; later calls change nothing.
void _Initialize();
bool isInitialized();
// The six kinds in declaration order. Safe from any thread.
const QList<FileType> &declared();

// The kind of a file: the first declared kind whose extension its name ends with;
// otherwise "text" for a regular file whose name does not start with "." and that the
// MIME database does not know as a non-text kind (a link file has no extension). A
// webcam link file whose name says another kind ("cam.jpg", "notes.txt") is "text" all
// the same: for such names only, the file's first bytes are read. Empty for folders,
// hidden files, other kinds and unknown paths. Safe from any thread.
QString typeOf(const QString &path);
// The same for a regular file found in a folder (a path ending with "/"; both as
// Runtime::NativeName holds them), as a listing of the folder has them.
QString typeOfFile(const QString &folder, const QString &fileName);
// The kind by the name alone, without looking at the file: what its name says.
QString typeOfName(const QString &fileName);

} // namespace FileTypes
