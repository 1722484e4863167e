/*
 * Decides whether a proposed name is already taken in a folder; a dangling link counts.
 */
#include "browser/libraryname.h"

#include <QDir>

#include "browser/libraryfiles.h"

namespace LibraryName {

bool clashes(const QString &folder, const QString &name, const QString &editedItem)
{
    const QString target = QDir(folder).filePath(name);
    if (!LibraryFiles::exists(target))
        return false;
    // Without an edited item any existing entry clashes; otherwise only an entry that is not the
    // edited item.
    return editedItem.isEmpty() || !LibraryFiles::sameItem(target, editedItem);
}

} // namespace LibraryName
