/*
 * Builds the application before the event loop and connects the ways it can be told to quit. _Main
 * binds the plug-in's routines (going on without them on failure), declares file types and colour
 * icons, routes every link button through LinkOpener, makes and registers the App with its menu
 * handlers and default view, then queues the launch for the loop. connectQuitSources sends
 * SIGTERM, the session's end and any end of the loop to the app's close path, and turns activation
 * changes into Activate or Deactivate.
 */
#include "app/startup.h"

#include <cstdio>

#include <QGuiApplication>
#include <QSessionManager>
#include <QTimer>

#include "app/app.h"
#include "app/appparts.h"
#include "app/linkopener.h"
#include "app/filetypes.h"
#include "app/pictures.h"
#include "app/pluginentrypoints.h"
#include "app/pluginloader.h"
#include "app/quitsignals.h"
#include "controls/curllinkbutton.h"

namespace Startup {

std::unique_ptr<App> _Main(AppParts &parts, PluginLoader &loader, const QString &pluginFolder)
{
    QString error;
    if (!PluginEntryPoints::_InitPluginEntrypoints(loader, pluginFolder, &error))
        std::fprintf(stderr, "Oculora: the picture plug-in Weftkit is not available (%s); going on without it.\n",
                     qUtf8Printable(error));

    FileTypes::_Initialize();
    Pictures::registerColorIcons();
    // Every link of every window hands its address on, and says so when nothing opened it.
    CURLLinkButton::setDefaultUrlOpener([](const QUrl &url) { return LinkOpener::open(url); });

    auto app = std::make_unique<App>(parts);
    app->registerApplication();
    app->_ApplicationAddMenuHandlers();

    parts.makeDefaultView();

    App *launched = app.get();
    // A zero-delay shot runs once the loop turns, after _Main has returned; parts is captured by
    // reference, so it must outlive that first turn.
    QTimer::singleShot(0, launched, [launched, &parts] {
        launched->Open();
        parts.openDefaultView();
    });
    return app;
}

void putStartupNoticeLast()
{
    const QByteArray notice = qgetenv("DESKTOP_STARTUP_ID");
    // isNull tells a variable that is not set from one set to an empty value; an empty one is
    // still moved.
    if (notice.isNull())
        return;
    // A variable that is not there is added at the end.
    qunsetenv("DESKTOP_STARTUP_ID");
    qputenv("DESKTOP_STARTUP_ID", notice);
}

void connectQuitSources(App &app)
{
    if (auto *signals = QuitSignals::install())
        QObject::connect(signals, &QuitSignals::terminationRequested, &app, &App::quitWithoutAsking);

    if (auto *gui = qobject_cast<QGuiApplication *>(QCoreApplication::instance())) {
        QObject::connect(gui, &QGuiApplication::commitDataRequest, &app, [&app](QSessionManager &manager) {
            // The session may ask again after the program has already closed; nothing more is done
            // then.
            if (app.isClosed())
                return;
            app._FileQuit_Action();
            // Without interaction no question can be put to the user, so the program quits without
            // asking.
            if (!manager.allowsInteraction()) {
                app.quitWithoutAsking();
                return;
            }
            const bool quitting = app.quit();
            manager.release();
            // A quit the user refused cancels the session's ending.
            if (!quitting)
                manager.cancel();
        });
        QObject::connect(gui, &QGuiApplication::applicationStateChanged, &app, [&app](Qt::ApplicationState state) {
            if (state == Qt::ApplicationActive)
                app.Activate();
            else if (app.active)
                app.Deactivate();
        });
    }
    QObject::connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, &app, [&app] {
        // isClosed keeps the close path from running a second time after a quit that already
        // finished.
        if (!app.isClosed())
            app.quitWithoutAsking();
    });
}

} // namespace Startup
