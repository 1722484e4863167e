#pragma once

#include <QString>

class QWidget;

// Window bounds in the preferences, on top of the bounds entries of the store.
namespace REALEasyPrefs {

// Gives the window its stored bounds (its content area), brought onto the screens where
// they are no longer reachable and grown to the window's minimum size
// (Utilidades::placeOnScreen). Without stored bounds the window keeps its own.
void GetPrefWindow(const QString &name, QWidget *window);
// Stores the window's bounds (its content area); a window that still stands where
// GetPrefWindow brought it keeps the place stored before.
void SetPrefWindow(const QString &name, const QWidget *window);

} // namespace REALEasyPrefs
