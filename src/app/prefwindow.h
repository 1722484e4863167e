#pragma once

#include <QString>

class QWidget;

// Window bounds in the preferences, on top of the bounds entries of the store.
namespace REALEasyPrefs {

// Gives the window its stored bounds (its content area), brought onto the screens where
// they are no longer reachable and grown to the window's minimum size
// (Utilidades::placeOnScreen). Without stored bounds the window keeps its own.
void GetPrefWindow(const QString &name, QWidget *window);
// Stores the window's bounds (its content area). A window given its place by
// GetPrefWindow that still stands where it opened, as the window manager put it or where
// it was brought within reach, keeps the place stored before: only the user moving or
// resizing it changes that.
void SetPrefWindow(const QString &name, const QWidget *window);

} // namespace REALEasyPrefs
