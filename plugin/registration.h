#pragma once

#include "weftkit_plugin.h"

namespace Weftkit {

// The plug-in's start: checks the host's interface version, keeps the host, reports
// the plug-in's version and registers every record. 0 when registered.
int pluginMain(const WfHost *host);

} // namespace Weftkit
