#include <QApplication>
#include <QIcon>

#include "app/app.h"
#include "app/pluginloader.h"
#include "app/programfolders.h"
#include "app/startup.h"
#include "programparts.h"

int main(int argc, char **argv)
{
    // Windows are placed with X11 calls; under Wayland the program runs through XWayland.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "xcb");

    QApplication qapp(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Oculora"));
    QApplication::setApplicationVersion(QStringLiteral(OCULORA_VERSION));
    // The launcher entry that started us, and the icon the desktop shows for our windows.
    QGuiApplication::setDesktopFileName(QStringLiteral("oculora"));
    QIcon icon;
    for (int size : {48, 128, 256})
        icon.addFile(QStringLiteral(":/desktop/oculora-%1.png").arg(size), QSize(size, size));
    QApplication::setWindowIcon(icon);
    // The program lives on while its browser is hidden; it ends through Quit.
    QApplication::setQuitOnLastWindowClosed(false);

    PluginLoader loader;
    ProgramParts parts;
    std::unique_ptr<App> app = Startup::_Main(parts, loader, ProgramFolders::plugins());
    Startup::connectQuitSources(*app);
    // Before the event loop runs the launch, which shows the browser only where there
    // is no other way back to the program.
    parts.makeTrayIcon();

    const int status = qapp.exec();
    app.reset();
    return status;
}
