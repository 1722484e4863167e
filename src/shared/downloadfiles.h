#pragma once

#include <QString>
#include <QtGlobal>

// The files that downloads go into, one for each download, deleted once its picture is
// taken. A run killed while downloading leaves nothing of them that a later run must
// recognise by its name.
namespace Utilidades {

// The folder downloads go into: the process's temporary folder, or the system's own
// (/tmp) when that one is missing or cannot be written in. Nothing goes anywhere else.
QString DownloadFolder();

// The room left in the download folder: the bytes and files this user may still make
// there; -1 for what the system cannot tell.
struct FolderRoom
{
    qint64 bytes = -1;
    qint64 files = -1;
};
FolderRoom DownloadRoom();

// A new, empty file readable by the user alone; empty when none could be made, with the
// system's error number in *systemError (may be null). Where the folder's file system
// can make one, a file with no name, held open by this process and reached through its
// descriptor's path (/proc/self/fd/N) until DeleteTempFile: the system frees it when the
// process ends, however it ends. Elsewhere, and where the process is short of
// descriptors, a hidden file in the folder with the mark of the program's temporary
// files, which RemoveDownloadLeftovers takes when a run was killed.
QString GetNewTempFile(int *systemError = nullptr);
// The same for a download of the address; when none is had, the log says so once for
// the address until what happens there changes.
QString GetNewTempFileFor(const QString &address, int *systemError);

// Removes the marked files of this user that ended runs left in the download folder.
// Run at start, before any download, and before the first such file of a run.
void RemoveDownloadLeftovers();

// Whether a descriptor may be held open for a while, beside one more that reaches the
// same file: only while the process has more than half of the files it may open left,
// counting every descriptor it has open, so that a program with very many windows keeps
// the rest of its bytes elsewhere instead of running out of descriptors.
bool MayHoldOpen(int descriptor);

// Deletes the file when there is one; nothing is reported.
void DeleteTempFile(const QString &file);

} // namespace Utilidades
