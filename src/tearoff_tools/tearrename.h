#pragma once

#include <QString>

// Giving a torn-off webcam's tear file the name that follows a new title: the
// checks the edit dialog makes before it accepts a name, and the rename itself.
namespace TearRename {

// Why a new name cannot be taken; empty when it can. The name itself must be a
// usable file name (not empty, no "/", ":" or control character, no leading ".")
// and so must the file name derived from it.
QString problemWith(const QString &name);

// Whether the folder holds another item of that name, letter case ignored. The
// window's own tear file does not count.
bool clashes(const QString &folder, const QString &fileName, const QString &ownFile);

// Renames the file within its folder to the new name, never replacing an existing
// item. The new path, or empty with the reason in *error; the file then keeps its
// name.
QString rename(const QString &file, const QString &newFileName, QString *error = nullptr);

} // namespace TearRename
