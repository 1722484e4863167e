#pragma once

#include <functional>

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

// What became of a copy made by copyWatched.
struct CopyOutcome
{
    QString copy;           // the copy's path; empty when nothing was placed
    QString reason;         // why not, naming the item that failed
    bool nameTaken = false; // the destination already held an item of that name
    bool stopped = false;   // asked to stop before it was whole
    QStringList leftOut;    // what a placed folder was copied without
};

// CopyFileOrFolder for a copy that may take long, made on a thread of its own: goOn is
// told, on that thread, the bytes of files copied so far of the total, and a false from
// it ends the copy with nothing placed.
CopyOutcome copyWatched(const QString &item, const QString &destinationFolder,
                        const std::function<bool(qint64 done, qint64 total)> &goOn);

// Deletes every item of the folder, the last in folder order first; the folder
// itself stays. Items that cannot be deleted stay. Returns the number deleted.
int deleteFolderContents(const QString &folder);

} // namespace Utilidades
