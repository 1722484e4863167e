#pragma once

// Shift+F10 asks for the contextual menu of the control that has the focus, as the Menu
// key does: the control gets the keyboard's contextual-menu event the platform makes of
// the Menu key (which Qt makes of no other key), and passes it on to its window when it
// has no menu of its own.
namespace ContextMenuKey {

// Installs it for the whole program, once; every window with a contextual menu calls it
// as it is made.
void install();

} // namespace ContextMenuKey
