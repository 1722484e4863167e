// The library's only export.
#include "registration.h"
#include "weftkit_plugin.h"

extern "C" int REALPluginMain(const WfHost *host)
{
    return Weftkit::pluginMain(host);
}
