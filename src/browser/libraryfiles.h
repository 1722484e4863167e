#pragma once

#include <QString>

// File operations of the library commands. Paths are absolute; a symbolic link is
// always acted on as the link itself, never the item it points to.
namespace LibraryFiles {

// The item a list path names: the list ends the path of a folder, or of a link to a
// folder, with "/", which would make a link stand for its target.
QString itemPath(const QString &listPath);
// The folder that holds the item.
QString parentFolder(const QString &item);
// The item's name as the user reads it (bytes that are not UTF-8 show as U+FFFD).
QString itemName(const QString &item);
// The item's name as the file system holds it (Runtime::NativeName), bytes that are
// not UTF-8 kept.
QString storedName(const QString &item);

// Whether anything is there, a dangling link included.
bool exists(const QString &item);
// Whether the item is a folder or a link to one.
bool isFolder(const QString &item);
// Whether the item is a symbolic link.
bool isLink(const QString &item);
// Whether both paths name the same entry of a folder (not following a last link).
bool sameItem(const QString &a, const QString &b);
// Whether the path is the folder itself or lies below it, told from the paths alone.
bool isWithin(const QString &item, const QString &folder);

// The entries directly inside a folder, hidden ones included.
int entryCount(const QString &folder);

// Moves the item, and everything in a folder, to the freedesktop Trash. False, with
// the reason in *error, when it stays where it was.
bool moveToTrash(const QString &item, QString *error = nullptr);
// Makes the folder; its path, or empty with the reason in *error.
QString makeFolder(const QString &location, const QString &name, QString *error = nullptr);
// Removes the link file that an edit replaced. Nothing is removed when both paths name
// the same entry, as a rewrite in place (or a case-blind file system) makes them.
bool removeReplaced(const QString &oldItem, const QString &newItem, QString *error = nullptr);

} // namespace LibraryFiles
