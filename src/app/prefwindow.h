#pragma once

#include <QString>

class QWidget;

// Window bounds in the preferences, on top of the bounds entries of the store.
namespace REALEasyPrefs {

// Gives the window its stored bounds (its content area). Bounds that lie off every
// screen are centred on the main screen, and bounds smaller than the window's
// minimum size are grown to it. Without stored bounds the window keeps its own.
void GetPrefWindow(const QString &name, QWidget *window);
// Stores the window's bounds (its content area).
void SetPrefWindow(const QString &name, const QWidget *window);

} // namespace REALEasyPrefs
