// The plug-in's entry point and its registration with the host. The picture routines
// join here as they are built; today the library supplies its graphics bridge.
#include "weftkit_plugin.h"

#include <cstring>

namespace {

const WfHost *g_host = nullptr;

// The host's own "SelectGraphics", looked up on first use and kept.
using SelectGraphicsFunction = void (*)(void *graphics);
SelectGraphicsFunction g_selectGraphics = nullptr;
bool g_looked = false;

// Makes the graphics object the host's current drawing target. Does nothing when the
// host has no such entry.
void WfSelectGraphics(void *graphics)
{
    if (!g_looked && g_host && g_host->resolveEntry) {
        g_looked = true;
        g_selectGraphics = reinterpret_cast<SelectGraphicsFunction>(
            g_host->resolveEntry(g_host->context, "SelectGraphics"));
    }
    if (g_selectGraphics)
        g_selectGraphics(graphics);
}

} // namespace

extern "C" int REALPluginMain(const WfHost *host)
{
    if (!host || host->interfaceVersion != WF_PLUGIN_INTERFACE_VERSION || !host->registerModule
        || !host->registerMethod)
        return 1;
    g_host = host;
    g_looked = false;
    g_selectGraphics = nullptr;
    if (host->registerModule(host->context, "Weftkit") != 0)
        return 1;
    if (host->registerMethod(host->context, "Weftkit", "WfSelectGraphics(g as graphics)",
                             reinterpret_cast<WfFunction>(&WfSelectGraphics))
        != 0)
        return 1;
    return 0;
}
