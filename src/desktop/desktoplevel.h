#pragma once

#include <cstdint>

class QWidget;
struct xcb_connection_t;

// The X11 side of a desktop-level window.
namespace DesktopLevel {

// Gives the window the EWMH desktop window type, so that a window manager keeps it
// below every other window, on every workspace and out of the task bar. Call it
// once the native window exists and before it is mapped; nothing on other platforms.
void setDesktopType(QWidget *window);

// The X atom of that name, made when missing; XCB_ATOM_NONE (0) when the server fails.
std::uint32_t internAtom(xcb_connection_t *connection, const char *name);

} // namespace DesktopLevel
