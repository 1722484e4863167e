#pragma once

#include <QString>

class PluginLoader;
class QPainter;

// The routines the program calls in its plug-in library, bound once at start by
// their declaration strings. A routine that is not bound does nothing.
namespace PluginEntryPoints {

inline constexpr char kWfSelectGraphics[] = "WfSelectGraphics(g as graphics)";
inline constexpr char kLibraryName[] = "libweftkit.so";

// Loads Weftkit from the folder and binds its routines. False, with the reason in
// *error, when the library is missing or refuses to load; the program goes on.
bool _InitPluginEntrypoints(PluginLoader &loader, const QString &folder, QString *error = nullptr);
// Forgets the bound routines (before the loader unloads the library).
void unbind();

// Makes the painter the current drawing port through the plug-in: it is lent to the
// plug-in as a graphics id for the call, and the host's current port follows.
void WfSelectGraphics(QPainter *g);
bool isBound();
// The painter last made current through the plug-in, or null.
QPainter *currentGraphics();

} // namespace PluginEntryPoints
