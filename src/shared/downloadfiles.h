#pragma once

#include <QString>

// The files that downloads go into, one for each download, deleted once its picture is
// taken. A run killed while downloading leaves nothing of them that a later run must
// recognise by its name.
namespace Utilidades {

// A new, empty file readable by the user alone; empty when none could be made. Where
// the temporary folder's file system can make one, a file with no name, held open by
// this process and reached through its descriptor's path (/proc/self/fd/N) until
// DeleteTempFile: the system frees it when the process ends, however it ends. Elsewhere,
// and where the process is short of descriptors,
// a hidden file in the temporary folder with the mark of the program's temporary files;
// the first such file of a run first removes the marked files of this user that ended
// runs left there.
QString GetNewTempFile();

// Whether a descriptor may be held open for a while: only while the process has more
// than half of the files it may open left, so that a program with very many windows
// keeps the rest of its bytes elsewhere instead of running out of descriptors.
bool MayHoldOpen(int descriptor);

// Deletes the file when there is one; nothing is reported.
void DeleteTempFile(const QString &file);

} // namespace Utilidades
