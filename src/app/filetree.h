#pragma once

#include <QString>
#include <QStringList>

// Copies and deletions of folder trees. Neither ever follows a symbolic link: a link
// is copied or deleted as the link itself, never the file or folder it points to.
namespace Utilidades {

// Copies a file, or a folder with everything in it, into the destination folder and
// returns the path of the copy. The copy appears whole or not at all, as every file the
// program writes, and is the user's alone (files 0600, folders 0700). Empty when the source is missing, when the
// destination already holds an item of that name, when the destination lies inside
// the folder being copied (the copy would never end), or when anything in it could not
// be copied; the reason then goes into *reason, naming the item that failed. Items that
// are neither files, folders nor links (FIFOs, sockets, devices) are left out of a
// copied folder and named in *leftOut.
QString CopyFileOrFolder(const QString &item, const QString &destinationFolder, QString *reason = nullptr,
                         QStringList *leftOut = nullptr);

// Deletes every item of the folder, the last in folder order first; the folder
// itself stays. Items that cannot be deleted stay. Returns the number deleted.
int deleteFolderContents(const QString &folder);

} // namespace Utilidades
