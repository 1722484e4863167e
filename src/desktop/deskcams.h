#pragma once

#include <QImage>
#include <QList>
#include <QString>

class QScreen;
class deskWindow;

// The desktop webcams as a whole: the monitors they can go on, a new assignment and
// the restore at launch.
namespace DeskCams {

// Monitors 0 to 4 at most can have a desktop webcam.
constexpr int kMaxMonitors = 5;

// The screens by monitor number: the primary screen first, then the others in the
// order the system lists them.
QList<QScreen *> monitors();

// Puts the webcam on the monitor: the monitor's window takes it when it has one,
// else a new window is made. The rate is a row 0 to 6 or 8 ("Stopped").
deskWindow *SetupNewDeskCam(int monitor, int position, const QImage &picture, const QString &url, int rate);

// Brings back the desktop webcams of monitors 0 to 4 that have a settings file in the
// "monitors" folder; a file that cannot be read is skipped.
void RestoreMonitors();

} // namespace DeskCams
