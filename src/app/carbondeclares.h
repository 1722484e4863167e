#pragma once

#include <QString>

class QTabWidget;
class QWidget;

namespace CarbonDeclares {

// Lets the user resize the window (on) or fixes it at its present size (off).
void SetWindowGrowTab(QWidget *window, bool on);
// Brings the program to the front: its active window, else its first visible one.
void SetAppToFrontmost();
// The item's canonical path while it is on disk, else empty.
QString FolderItemToFSRef(const QString &path);

} // namespace CarbonDeclares

namespace TabUtils {

// Sets the caption and the icon of tab number tab (1 is the first). The icons are
// those of the webcam dialogs: 1250 Info, 1251 Connection, 1252 Password, 1253 Contact.
void SetTabData(QTabWidget *panel, int tab, const QString &caption, int iconId);

} // namespace TabUtils
