#pragma once

#include <QString>

// Copies and deletions of folder trees. Neither ever follows a symbolic link: a link
// is copied or deleted as the link itself, never the file or folder it points to.
namespace Utilidades {

// Copies a file, or a folder with everything in it, into the destination folder and
// returns the path of the copy. The copy appears whole or not at all, as every file the
// program writes, and is the user's alone (files 0600, folders 0700). Empty when the source is missing, when the
// destination already holds an item of that name, when the destination lies inside
// the folder being copied (the copy would never end), or when the copy failed; the
// system's reason then goes into *reason.
QString CopyFileOrFolder(const QString &item, const QString &destinationFolder, QString *reason = nullptr);

// Deletes every item of the folder, the last in folder order first; the folder
// itself stays. Items that cannot be deleted stay. Returns the number deleted.
int deleteFolderContents(const QString &folder);

} // namespace Utilidades
