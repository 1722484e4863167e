/*
 * Binds the program's drawing to the Weftkit plug-in. Initialisation loads the library, looks up
 * WfSelectGraphics and installs it as QuickDraw's graphics selector. The runtime's selection
 * callback keeps QuickDraw's current port and currentGraphics in step with what the plug-in
 * selects. The bound state lives in three file-scope pointers, which unbind clears.
 */
#include "app/pluginentrypoints.h"

#include <QDir>

#include "app/pluginloader.h"
#include "controls/quickdraw.h"

namespace PluginEntryPoints {

namespace {

using SelectGraphicsFunction = void (*)(WfGraphics graphics);

SelectGraphicsFunction g_wfSelectGraphics = nullptr;
PluginLoader *g_loader = nullptr;
QPainter *g_current = nullptr;

} // namespace

bool _InitPluginEntrypoints(PluginLoader &loader, const QString &folder, QString *error)
{
    // Clears earlier bindings first, so a failure below leaves nothing bound.
    unbind();
    // What the plug-in selects becomes the port the program's own drawing calls use.
    loader.runtime().setGraphicsSelected([](QPainter *painter) {
        g_current = painter;
        // SetPort is called only when the port actually changes.
        if (QuickDraw::currentPort().painter != painter)
            QuickDraw::SetPort(painter);
    });
    if (folder.isEmpty()) {
        if (error)
            *error = QStringLiteral("the program's own folder cannot be found");
        return false;
    }
    if (!loader.load(QDir(folder).filePath(QLatin1String(kLibraryName)), error))
        return false;
    g_wfSelectGraphics =
        reinterpret_cast<SelectGraphicsFunction>(loader.lookup(QLatin1String(kWfSelectGraphics)));
    if (!g_wfSelectGraphics) {
        if (error)
            *error = QStringLiteral("the plug-in has no %1").arg(QLatin1String(kWfSelectGraphics));
        return false;
    }
    // The loader is kept only once the routine is found, so WfSelectGraphics does nothing after
    // any failure.
    g_loader = &loader;
    QuickDraw::setGraphicsSelector(&WfSelectGraphics);
    return true;
}

void unbind()
{
    QuickDraw::setGraphicsSelector(nullptr);
    g_wfSelectGraphics = nullptr;
    g_loader = nullptr;
    g_current = nullptr;
}

void WfSelectGraphics(QPainter *g)
{
    if (!g_wfSelectGraphics || !g_loader || !g)
        return;
    PluginRuntime &runtime = g_loader->runtime();
    // The painter is lent as an id for this one call and released right after it.
    const WfGraphics id = runtime.addGraphics(g);
    g_wfSelectGraphics(id);
    runtime.releaseGraphics(id);
}

bool isBound()
{
    return g_wfSelectGraphics != nullptr;
}

QPainter *currentGraphics()
{
    return g_current;
}

} // namespace PluginEntryPoints
