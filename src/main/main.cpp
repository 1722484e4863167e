#include <QApplication>
#include <QIcon>
#include <QImageReader>
#include <QPixmap>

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
    // Read as PNG with no guessing: QIcon::addFile, and a reader free to guess, load
    // every image-format plug-in at start-up to ask each whether it knows the file.
    for (int size : {48, 128, 256}) {
        QImageReader reader(QStringLiteral(":/desktop/oculora-%1.png").arg(size), "png");
        reader.setAutoDetectImageFormat(false);
        icon.addPixmap(QPixmap::fromImage(reader.read()));
    }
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
