/* The contract between Oculora (the host) and its picture plug-in library Weftkit.
 *
 * The host loads the library, looks up its one exported function, REALPluginMain, and
 * calls it once with the host's table of registration calls. The plug-in registers
 * its modules, class extensions and methods through that table, each under its
 * declaration string; the host keeps them in its registry and finds them later by
 * those strings. Nothing else is shared: the plug-in never links against the host.
 */
#pragma once

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Raised when a call of this table changes in a way an older plug-in cannot follow. */
#define WF_PLUGIN_INTERFACE_VERSION 1

#if defined(__GNUC__)
#define WF_PLUGIN_EXPORT __attribute__((visibility("default")))
#else
#define WF_PLUGIN_EXPORT
#endif

/* A routine of the plug-in or of the host, called with the arguments its
 * declaration string names. */
typedef void (*WfFunction)(void);

typedef struct WfHost
{
    /* The host's WF_PLUGIN_INTERFACE_VERSION. */
    uint32_t interfaceVersion;
    /* Handed back unchanged with every call below. */
    void *context;

    /* Required. A module of global methods, by name ("Weftkit"). Returns 0 on success. */
    int (*registerModule)(void *context, const char *moduleName);
    /* Required. A global method of a registered module, by its declaration string
     * ("WfSelectGraphics(g as graphics)"). Returns 0 on success. */
    int (*registerMethod)(void *context, const char *moduleName, const char *declaration,
                          WfFunction function);
    /* Optional use. A method added to one of the host's classes ("Picture"). */
    int (*registerClassExtension)(void *context, const char *className, const char *declaration,
                                  WfFunction function);
    /* Looks up one of the host's own entry points by name ("SelectGraphics");
     * null when the host has none. */
    WfFunction (*resolveEntry)(void *context, const char *name);
} WfHost;

/* Required, and the library's only exported function. Called once, right after the
 * library is loaded. Returns 0 when the plug-in registered itself; any other value
 * (an older interface, a failed registration) makes the host unload it. */
WF_PLUGIN_EXPORT int REALPluginMain(const WfHost *host);
typedef int (*WfPluginMainFunction)(const WfHost *host);

#ifdef __cplusplus
}
#endif
