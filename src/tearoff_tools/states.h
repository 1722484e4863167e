#pragma once

#include <QString>

#include "app/stateuse.h"

// The named window states: where the shown torn-off windows stand, one file per
// state in the states folder. The windows are found by their picture URL.
namespace States {

// Saves the shown windows under that name; the new file, or empty when the name is
// taken, refused or the file could not be written (the user is told). With replace,
// an existing state's content is replaced at once, and a failed write keeps it.
QString SaveState(const QString &name, bool replace = false);
// Applies the state as the item or button chosen named it: set, appended or hidden.
// The keys held by now play no part: they may have changed since the label was shown.
void RestoreState(const QString &name, StateUse use);
// Hides every window first, then shows the state's windows at their bounds.
void SetState(const QString &name);
// Moves and shows the state's windows, leaving the others as they are.
void AppendState(const QString &name);
// Moves the state's windows and hides them.
void HideState(const QString &name);
// Gives the state a new name and rebuilds the states menu; false when the new name
// is taken or refused, or the file could not be renamed (the user is told).
bool RenameState(const QString &oldName, const QString &newName);
// Deletes the state and rebuilds the states menu; false, told, when it could not.
bool DeleteState(const QString &name);
// Hides, or shows, every registered torn-off window, the normal ones first.
void HideAll();
void ShowAll();

} // namespace States
