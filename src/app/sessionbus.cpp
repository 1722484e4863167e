#include "app/sessionbus.h"

#include <sys/stat.h>
#include <unistd.h>

#include <QFile>

#include "runtime/programenvironment.h"

namespace SessionBus {

namespace {

constexpr char kDisabled[] = "disabled:";

} // namespace

bool wouldAutolaunch(const QByteArray &address, const QString &runtimeFolder)
{
    if (!address.isEmpty())
        return false;
    if (runtimeFolder.isEmpty())
        return true;
    // The user's session bus as libdbus finds it without an address: a socket we own.
    struct stat info = {};
    const QByteArray socket = QFile::encodeName(runtimeFolder + QStringLiteral("/bus"));
    return ::stat(socket.constData(), &info) != 0 || !S_ISSOCK(info.st_mode) || info.st_uid != ::geteuid();
}

void preventAutolaunch()
{
    if (!wouldAutolaunch(qgetenv("DBUS_SESSION_BUS_ADDRESS"), qEnvironmentVariable("XDG_RUNTIME_DIR")))
        return;
    // For this process only: the programs it starts get the address they were to have.
    Runtime::ProgramEnvironment::set("DBUS_SESSION_BUS_ADDRESS", kDisabled);
}

bool available()
{
    const QByteArray address = qgetenv("DBUS_SESSION_BUS_ADDRESS");
    return address != kDisabled && !wouldAutolaunch(address, qEnvironmentVariable("XDG_RUNTIME_DIR"));
}

} // namespace SessionBus
