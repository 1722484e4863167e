#include <cstdio>
#include <future>
#include <optional>

#include <sys/resource.h>

#include <fontconfig/fontconfig.h>

#include <QApplication>
#include <QDBusConnection>
#include <QFontDatabase>
#include <QIcon>
#include <QMessageBox>
#include <QPixmap>
#include <QScopeGuard>
#include <QTimer>
#include <QWindow>

#include "app/app.h"
#include "app/menubar.h"
#include "app/moviesupport.h"
#include "app/pluginloader.h"
#include "app/programfolders.h"
#include "app/screenplacement.h"
#include "app/sessionbus.h"
#include "app/singleinstance.h"
#include "app/startup.h"
#include "app/startupwork.h"
#include "controls/extensioniconstyle.h"
#include "decodebudget.h"
#include "programparts.h"
#include "secondstart.h"
#include "runtime/heaprelease.h"
#include "runtime/pngreader.h"
#include "runtime/programenvironment.h"
#include "shared/programend.h"
#include "shared/realeasyprefs.h"
#include "shared/filekind.h"

void addPackedPictures_desktop();

namespace {

// The window icon, packed into the program when it was built. The desktop shows larger
// icons from the installed theme.
QIcon windowIcon()
{
    addPackedPictures_desktop();
    QIcon icon;
    // Not QIcon::addFile: it would load every image-format plug-in to guess the format.
    for (int size : {48, 128})
        icon.addPixmap(QPixmap::fromImage(Runtime::readPng(QStringLiteral(":/desktop/oculora-%1.png").arg(size))));
    return icon;
}

// The fewest open files the program runs with: its display connection, the wake-ups of
// its event loops and threads, the settings lock and socket, a few downloads and files
// at once. Below it, it would fail at some later call, or hang.
constexpr rlim_t kFewestFiles = 64;

// Raises the limit on open files to the most the system allows this process, as desktop
// programs do; a shell's low soft limit is no choice of the user's. False when even that
// is too few for the program to run.
bool raiseFileLimit(rlim_t *allowed)
{
    struct rlimit files {};
    if (::getrlimit(RLIMIT_NOFILE, &files) != 0)
        return true;
    if (files.rlim_cur < files.rlim_max) {
        struct rlimit raised = files;
        raised.rlim_cur = files.rlim_max;
        if (::setrlimit(RLIMIT_NOFILE, &raised) == 0)
            files = raised;
    }
    *allowed = files.rlim_cur;
    return files.rlim_cur >= kFewestFiles;
}

// Says that the program cannot run with so few open files, on standard error and, where
// one can still be made, in a window; the status the program ends with.
int tooFewFiles(rlim_t allowed, int argc, char **argv)
{
    const QString text = QStringLiteral("Oculora cannot run with %1 open files at most; it needs %2. Raise the limit "
                                        "(ulimit -n) and start it again.")
                             .arg(qulonglong(allowed))
                             .arg(qulonglong(kFewestFiles));
    std::fprintf(stderr, "%s\n", qPrintable(text));
    if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"))
        return 1;
    // Qt's own event loop needs fewer descriptors than GLib's, and nothing else is made.
    Runtime::ProgramEnvironment::set("QT_NO_GLIB", "1");
    Runtime::ProgramEnvironment::set("QT_LINUX_ACCESSIBILITY_ALWAYS_ON", {});
    SessionBus::preventAutolaunch();
    QApplication application(argc, argv);
    QMessageBox box(QMessageBox::Critical, QStringLiteral("Oculora"), text, QMessageBox::Ok);
    box.setObjectName(QStringLiteral("TooFewFiles"));
    // Where no one sees it, no one could answer it.
    if (QGuiApplication::platformName() != u"offscreen" && QGuiApplication::platformName() != u"minimal")
        box.exec();
    return 1;
}

} // namespace

int main(int argc, char **argv)
{
    Runtime::HeapRelease::shareOneHeap();
    // Before anything opens a file: GLib, Qt and the settings lock all do.
    if (rlim_t allowed = 0; !raiseFileLimit(&allowed))
        return tooFewFiles(allowed, argc, argv);
    // Windows are placed with X11 calls; under Wayland the program runs through XWayland.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"))
        Runtime::ProgramEnvironment::set("QT_QPA_PLATFORM", "xcb");
    // One program per user: a later start brings the running one's browser forward and
    // ends, before it has shown or written anything.
    SingleInstance one(REALEasyPrefs::folderFor(QLatin1String(App::kPrefFolderName)));
    if (const std::optional<int> ended = SecondStart::handOver(one, argc, argv))
        return *ended;
    // Whether movies can be recorded is asked now, by a program of its own, and
    // answered by the launch: the program does not map FFmpeg for the question.
    const auto movieSupport = std::make_shared<MovieSupport::StartupCheck>();
    // Before anything, Qt's accessibility and tray included, asks for the session bus.
    SessionBus::preventAutolaunch();
    // The last change of the environment before the start-up work reads it on its thread.
    Startup::putStartupNoticeLast();
    // Work the browser's first showing waits for, begun while the application is made:
    // fontconfig's set-up (its configuration files and font list) and the MIME name
    // patterns of the first folder read, which need no application; then Qt's font
    // database. Each thread that draws text makes its own fonts from that database, so
    // none are made here. However soon the program ends, the work is over before the
    // application goes.
    StartedApplication<QApplication> started(
        [] {
            FcInit();
            FileKind::prepare();
        },
        [](std::stop_token ending) {
            if (!ending.stop_requested())
                QFontDatabase::families();
        },
        argc, argv);
    QApplication &qapp = started.application();
    // The launch shows the browser with it.
    QApplication::setWindowIcon(windowIcon());
    // A large decode gives the heap back by the program's one road, which ends with the
    // application's pools below.
    PictureBytes::DecodeBudget::process().setGiveBack(&Runtime::HeapRelease::releaseFreeHeapLater);
    // One limit rules every read: the budget's, as it follows the memory the process has.
    PictureBytes::DecodeBudget::process().setQtLimitFollows();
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
    ExtensionIconStyle::install();
    QApplication::setApplicationName(QStringLiteral("Oculora"));
    QApplication::setApplicationVersion(QStringLiteral(OCULORA_VERSION));
    // The launcher entry that started us, and the icon the desktop shows for our windows.
    QGuiApplication::setDesktopFileName(QStringLiteral("oculora"));
    // The program lives on while its browser is hidden; it ends through Quit.
    QApplication::setQuitOnLastWindowClosed(false);

    // Qt reads the icon theme's index (thousands of lines) at the first theme icon; the
    // browser's new-folder and trash buttons ask for theirs. Qt's icon loader belongs to
    // this thread. A desktop that chose no icon theme leaves Qt with hicolor, which holds
    // programs' own icons and none that the program asks for: there the index is not read
    // at all, and every theme icon comes from the program's and Qt's pictures, as it did
    // once the look-up had failed.
    if (QIcon::themeName() == u"hicolor") {
        QIcon::setThemeSearchPaths({QStringLiteral(":/icons")});
    } else {
        for (const char *name : {"folder-new", "user-trash"})
            (void)QIcon::fromTheme(QLatin1String(name)).isNull();
    }
    PluginLoader loader;
    ProgramParts parts;
    std::unique_ptr<App> app = Startup::_Main(parts, loader, ProgramFolders::plugins());
    app->setMovieSupportCheck([movieSupport] { return movieSupport->answer(); });
    Startup::connectQuitSources(*app);
    // Later starts, heard since the lock was taken, are answered from the event loop on.
    SecondStart::answer(one, *app);
    // After the launch, which has shown the browser by then: asking whether the desktop
    // has a tray can start a session bus. A launch that leaves the browser hidden asks
    // for the icon itself, as it shows the browser where there is no other way back.
    QTimer::singleShot(0, &qapp, [&parts] { parts.makeTrayIcon(); });
    // When a window that leaves the screen was the last way back to the hidden browser,
    // the browser comes back.
    parts.watchWaysBack();

    const int status = qapp.exec();
    // Before anything their work uses goes; a decode that could not stop is not waited
    // for once every file is written.
    if (!ProgramEnd::end(PictureBytes::DecodeBudget::process(), [&app, &one] {
            app.reset();
            one.stopListening();
        }))
        ProgramEnd::exitNow(status);
    return status;
}
