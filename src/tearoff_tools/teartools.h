#pragma once

class TearToolWindow;

// The torn-off window's three tool commands, from opening the dialog to the values
// written back. Each tells the window what changed; the window then applies it (its
// menus, its refresh, its picture) and marks itself changed.
namespace TearTools {

struct EditOutcome
{
    bool confirmed = false;      // OK: the window's values were written back
    bool renamed = false;        // the tear file has a new name (and the title with it)
    bool contactChanged = false; // e-mail or ICQ number, letter case ignored
    bool rateChanged = false;
    bool urlChanged = false;     // letter case ignored
    bool loginChanged = false;   // letter case counts
    bool refererChanged = false; // letter case counts
};

// "Edit…": the webcam settings dialog; a floating window on an older system gets the
// dialog's older form.
EditOutcome edit(TearToolWindow &w, bool floating);

// "Window Transparency…": true when the opacity or the mouse-over choice changed.
bool setTransparency(TearToolWindow &w);

// "Brightness/Contrast…": tells the user when the window has no picture yet; true
// when the user confirmed other values, which are then the window's. The window
// should apply them to its unadjusted picture at once and fetch a new one.
bool setBrightnessContrast(TearToolWindow &w);

} // namespace TearTools
