#pragma once

#include <QString>

#include "shared/itemname.h"

// The rules for the name of a webcam link file or a library folder, which becomes a
// file name inside the chosen folder.
namespace LibraryName {

using ItemName::Problem;
using ItemName::check;
using ItemName::problemText;
using ItemName::proposed;

// Whether the folder already holds an item of exactly that name, a dangling link
// included. The edited item itself does not count, so a webcam can be saved under
// its own name.
bool clashes(const QString &folder, const QString &name, const QString &editedItem = {});

} // namespace LibraryName
