#pragma once

#include <QByteArray>
#include <QProcessEnvironment>

// The programs the program starts (browsers, mail programs, the file manager) get the
// environment it was itself started with. What the program changes in its own
// environment for itself (no session bus to autolaunch, the X11 platform under
// Wayland) is changed through set(), which keeps the value from before for them; every
// program is started in forStartedPrograms() (the desktop opener does so).
namespace Runtime::ProgramEnvironment {

// Sets the variable for this process; an empty value unsets it. The first change of a
// name keeps the value it had (or that it had none).
void set(const char *name, const QByteArray &value);

// This process's environment with every change made through set() taken back, where
// the variable still holds what set() gave it.
QProcessEnvironment forStartedPrograms();

} // namespace Runtime::ProgramEnvironment
