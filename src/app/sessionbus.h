#pragma once

#include <QByteArray>
#include <QString>

// Whether the program reaches a session bus. With no bus address in the environment and
// no bus socket of the user's session, libdbus would "autolaunch" a bus through a helper
// process that can block for ever, and Qt's accessibility set-up waits for it on the GUI
// thread. The program then starts without a session bus, and what needs one says so.
namespace SessionBus {

// Whether reaching the session bus would mean autolaunching one: the address is empty
// and the runtime folder holds no bus socket of ours ("bus", as libdbus looks for it).
bool wouldAutolaunch(const QByteArray &address, const QString &runtimeFolder);

// Called before the application object is made, before anything asks for the bus: where
// reaching it would autolaunch one, the address becomes "disabled:", which libdbus
// refuses at once, for Qt's own users of the bus as for ours.
void preventAutolaunch();

// Whether the session bus may be asked for: false when the program started without
// one, and wherever asking would autolaunch one.
bool available();

} // namespace SessionBus
