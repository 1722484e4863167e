#pragma once

#include <QByteArray>

class QWidget;

// The launcher's start-up notice (DESKTOP_STARTUP_ID) that a later start handed on: the
// window it brought forward carries it, which is what a window manager that prevents
// focus stealing weighs the raise by, and the launcher is told the start is over, so it
// ends its busy cursor. Nothing without X11 or a notice.
namespace StartupNotice {

void handTo(QWidget *window, const QByteArray &id);

} // namespace StartupNotice
