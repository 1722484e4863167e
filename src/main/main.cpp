#include <future>

#include <QApplication>
#include <QDBusConnection>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QIcon>
#include <QPixmap>
#include <QScopeGuard>
#include <QTimer>

#include "app/app.h"
#include "app/menubar.h"
#include "app/pictures.h"
#include "app/pluginloader.h"
#include "app/programfolders.h"
#include "app/screenplacement.h"
#include "app/sessionbus.h"
#include "app/startup.h"
#include "controls/extensioniconstyle.h"
#include "controls/tabstrippictures.h"
#include "decodebudget.h"
#include "programparts.h"
#include "runtime/applicationpool.h"
#include "runtime/heaprelease.h"
#include "runtime/pngreader.h"
#include "runtime/programenvironment.h"
#include "shared/filekind.h"

namespace {

// Work the browser's first showing waits for, done on threads of its own while the
// start-up goes on: the program's pictures, the font database and the font's
// fallbacks, and the MIME name patterns of the first folder read.
class StartupWork
{
public:
    StartupWork()
        : m_fonts(std::async(std::launch::async,
                             [] {
                                 // The fonts, then the fallbacks of the program's font, plain
                                 // and italic, which the database keeps for every thread.
                                 QFontDatabase::families();
                                 QFont font = QGuiApplication::font();
                                 (void)QFontMetrics(font).height();
                                 font.setItalic(true);
                                 (void)QFontMetrics(font).height();
                             }))
        , m_iconPictures(std::async(std::launch::async,
                                    [] {
                                        QList<QImage> pictures;
                                        for (int size : {48, 128, 256})
                                            pictures << Runtime::readPng(
                                                QStringLiteral(":/desktop/oculora-%1.png").arg(size));
                                        return pictures;
                                    }))
        , m_fileKinds(std::async(std::launch::async, &FileKind::prepare))
    {
        Pictures::preload();
        TabStripPictures::preload();
    }

    // The window icon.
    QIcon finish()
    {
        QIcon icon;
        // Not QIcon::addFile: it would load every image-format plug-in to guess the format.
        for (const QImage &picture : m_iconPictures.get())
            icon.addPixmap(QPixmap::fromImage(picture));
        return icon;
    }

private:
    std::future<void> m_fonts;
    std::future<QList<QImage>> m_iconPictures;
    std::future<void> m_fileKinds;
};

} // namespace

int main(int argc, char **argv)
{
    Runtime::HeapRelease::shareOneHeap();
    // Windows are placed with X11 calls; under Wayland the program runs through XWayland.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"))
        Runtime::ProgramEnvironment::set("QT_QPA_PLATFORM", "xcb");
    // Before anything, Qt's accessibility and tray included, asks for the session bus.
    SessionBus::preventAutolaunch();

    QApplication qapp(argc, argv);
    // A large decode gives the heap back by the program's one road, which ends with the
    // application's pools below.
    PictureBytes::DecodeBudget::process().setGiveBack(&Runtime::HeapRelease::releaseFreeHeapLater);
    // The menu bar's menus are widgets: they end after everything below that uses them,
    // and before the QApplication.
    const auto endMenu = qScopeGuard(&EndMenu);
    // No window or dialog opens partly off its screen, whatever shows it.
    Utilidades::installWindowPlacement();
    // Qt's accessibility connects to the session bus as the event loop starts, before
    // the launch: that is started now on a thread of its own, and the icon theme's index
    // read meanwhile (below).
    std::future<void> sessionBus;
    if (SessionBus::available())
        sessionBus = std::async(std::launch::async, [] { QDBusConnection::sessionBus(); });
    // Work the browser's first showing waits for and that needs no window, started now
    // on threads of its own and awaited before the launch.
    StartupWork work;
    ExtensionIconStyle::install();
    QApplication::setApplicationName(QStringLiteral("Oculora"));
    QApplication::setApplicationVersion(QStringLiteral(OCULORA_VERSION));
    // The launcher entry that started us, and the icon the desktop shows for our windows.
    QGuiApplication::setDesktopFileName(QStringLiteral("oculora"));
    // Before the launch, which shows the browser.
    QTimer::singleShot(0, &qapp, [&work] { QApplication::setWindowIcon(work.finish()); });
    // The program lives on while its browser is hidden; it ends through Quit.
    QApplication::setQuitOnLastWindowClosed(false);

    // Qt reads the icon theme's index (thousands of lines) at the first theme icon; the
    // browser's new-folder and trash buttons ask for theirs. Qt's icon loader belongs to
    // this thread.
    for (const char *name : {"folder-new", "user-trash"})
        (void)QIcon::fromTheme(QLatin1String(name)).isNull();
    PluginLoader loader;
    ProgramParts parts;
    std::unique_ptr<App> app = Startup::_Main(parts, loader, ProgramFolders::plugins());
    Startup::connectQuitSources(*app);
    // After the launch, which has shown the browser by then: asking whether the desktop
    // has a tray can start a session bus. A launch that leaves the browser hidden asks
    // for the icon itself, as it shows the browser where there is no other way back.
    QTimer::singleShot(0, &qapp, [&parts] { parts.makeTrayIcon(); });

    const int status = qapp.exec();
    // Before anything their work uses goes: decodes waiting for room give up, the work
    // of the pools that has not begun is dropped, and what runs (a decode, a heap
    // release) is waited for.
    PictureBytes::DecodeBudget::process().close();
    Runtime::endApplicationPools();
    app.reset();
    return status;
}
