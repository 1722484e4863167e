#pragma once

#include <QString>

// The named window states. The window-state change fills in saving and restoring;
// showing and hiding every torn-off window needs nothing more than the registry.
namespace States {

// Restores the state of that name. Not built yet: tells the user so.
void RestoreState(const QString &name);
// Hides, or shows, every registered torn-off window, the normal ones first.
void HideAll();
void ShowAll();

} // namespace States
