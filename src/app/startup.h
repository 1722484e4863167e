#pragma once

#include <memory>

#include <QString>

class App;
class AppParts;
class PluginLoader;

// The start-up before the event loop, in order: the plug-in's routines are bound,
// the file types declared, the application object made and registered with its menu
// bar, its menu handlers bound and the hidden default window made. The launch
// events are queued for the loop: the application object's Open runs to its end,
// then the default window's Open.
namespace Startup {

// A plug-in that cannot be loaded is reported on the error output and the program
// goes on without it.
std::unique_ptr<App> _Main(AppParts &parts, PluginLoader &loader, const QString &pluginFolder);

// Runs the close path on SIGTERM, when the session ends and when the loop ends by
// any other way, so that nothing is lost.
void connectQuitSources(App &app);

// Qt takes the launcher's start-up notice (DESKTOP_STARTUP_ID) out of the environment as
// it makes the application, while the start-up work reads the environment on a thread
// of its own. Taking a variable out moves every later one down a place under a reader's
// feet: this puts the notice last, where taking it out moves nothing. Called while the
// process has one thread.
void putStartupNoticeLast();

} // namespace Startup
