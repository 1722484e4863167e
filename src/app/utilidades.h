#pragma once

#include <QDBusConnection>
#include <QString>

class QLineEdit;
class QTextEdit;
class QWidget;

// System, window and file functions that several windows share.
namespace Utilidades {

// Selects the first 32000 characters of the field; one that refuses Select All is left
// as it is.
void EditFieldSelectAll(QLineEdit *field);
void EditFieldSelectAll(QTextEdit *field);
// A field that offers no Select All in any form (menu item, key, context menu): one
// whose typed characters are masked, or one marked with SetRefusesSelectAll.
bool RefusesSelectAll(const QWidget *widget);
void SetRefusesSelectAll(QLineEdit *field);

// The system version as the program compares it: always a current system, so the
// program takes its current-system paths.
int GetSysVersion();
// Whether movies can be recorded: FFmpeg can write a .mov with libx264.
bool IsQTInstalled();

// Shows the item selected in the file manager (the freedesktop FileManager1 call),
// else opens the folder that holds it, and says so in the window as a link does when
// nothing opens it. The bus is the session's unless one is given.
void RevealFileFinder(const QString &path);
void RevealFileFinder(const QString &path, const QDBusConnection &bus);

// Window opacity, 0.0 transparent to 1.0 opaque.
void SetRBWindowAlpha(QWidget *window, double opacity);
// A visible window that is no longer wholly on a screen is brought onto the nearest
// one (placeWindow); one smaller than its minimum size is grown to it. Hidden windows
// are left alone.
void SetWindowOnScreen(QWidget *window);
// With ignore true clicks pass through the window and it is never activated.
void SetWindowIgnoreClicks(QWidget *window, bool ignore);

// The notice shown for a feature that is not there yet.
void NotImplemented();

// The file name without its extension ("a.jpg.jpg" gives "a.jpg").
QString ShortName(const QString &path);
// Whether two paths name the same file; two empty paths are equal, one is not.
bool IsEqualTo(const QString &a, const QString &b);

} // namespace Utilidades
