#pragma once

#include <QList>
#include <QString>
#include <QStringList>

// The kinds of file the program names. File lists and save dialogs ask for a kind by
// its name ("text", "video/quicktime"); a file's kind is told by its name alone.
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

// The kind of a file by its name: the first declared kind whose extension the name
// ends with; otherwise "text" for a regular file whose name does not start with "."
// and that the MIME database does not know as a non-text kind (a link file has no
// extension). Empty for folders, hidden files, other kinds and unknown paths.
// Safe from any thread.
QString typeOf(const QString &path);
// The same from a name alone, for a regular file.
QString typeOfName(const QString &fileName);

} // namespace FileTypes
