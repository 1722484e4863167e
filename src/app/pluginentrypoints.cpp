#include "app/pluginentrypoints.h"

#include <QDir>

#include "app/pluginloader.h"

namespace PluginEntryPoints {

namespace {

using SelectGraphicsFunction = void (*)(void *graphics);

SelectGraphicsFunction g_wfSelectGraphics = nullptr;
QPainter *g_current = nullptr;

// The host's own entry that the plug-in's bridge resolves by name.
void SelectGraphics(void *graphics)
{
    g_current = static_cast<QPainter *>(graphics);
}

} // namespace

bool _InitPluginEntrypoints(PluginLoader &loader, const QString &folder, QString *error)
{
    unbind();
    loader.addHostEntry(QStringLiteral("SelectGraphics"), reinterpret_cast<WfFunction>(&SelectGraphics));
    if (!loader.load(QDir(folder).filePath(QLatin1String(kLibraryName)), error))
        return false;
    g_wfSelectGraphics =
        reinterpret_cast<SelectGraphicsFunction>(loader.lookup(QLatin1String(kWfSelectGraphics)));
    if (!g_wfSelectGraphics) {
        if (error)
            *error = QStringLiteral("the plug-in has no %1").arg(QLatin1String(kWfSelectGraphics));
        return false;
    }
    return true;
}

void unbind()
{
    g_wfSelectGraphics = nullptr;
    g_current = nullptr;
}

void WfSelectGraphics(QPainter *g)
{
    if (g_wfSelectGraphics)
        g_wfSelectGraphics(g);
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
