#include <QApplication>
#include <QIcon>
#include <QPixmap>
#include <QTimer>

#include "app/app.h"
#include "app/pluginloader.h"
#include "app/programfolders.h"
#include "app/startup.h"
#include "controls/extensioniconstyle.h"
#include "programparts.h"
#include "runtime/pngreader.h"

int main(int argc, char **argv)
{
    // Windows are placed with X11 calls; under Wayland the program runs through XWayland.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "xcb");

    QApplication qapp(argc, argv);
    ExtensionIconStyle::install();
    QApplication::setApplicationName(QStringLiteral("Oculora"));
    QApplication::setApplicationVersion(QStringLiteral(OCULORA_VERSION));
    // The launcher entry that started us, and the icon the desktop shows for our windows.
    QGuiApplication::setDesktopFileName(QStringLiteral("oculora"));
    QIcon icon;
    // Not QIcon::addFile: it would load every image-format plug-in to guess the format.
    for (int size : {48, 128, 256})
        icon.addPixmap(QPixmap::fromImage(Runtime::readPng(QStringLiteral(":/desktop/oculora-%1.png").arg(size))));
    QApplication::setWindowIcon(icon);
    // The program lives on while its browser is hidden; it ends through Quit.
    QApplication::setQuitOnLastWindowClosed(false);

    PluginLoader loader;
    ProgramParts parts;
    std::unique_ptr<App> app = Startup::_Main(parts, loader, ProgramFolders::plugins());
    Startup::connectQuitSources(*app);
    // After the launch, which has shown the browser by then: asking whether the desktop
    // has a tray can start a session bus. A launch that leaves the browser hidden asks
    // for the icon itself, as it shows the browser where there is no other way back.
    QTimer::singleShot(0, &qapp, [&parts] { parts.makeTrayIcon(); });

    const int status = qapp.exec();
    app.reset();
    return status;
}
