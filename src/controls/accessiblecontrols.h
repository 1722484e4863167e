#pragma once

// What a screen reader learns of the program's drawn controls, which paint their text
// themselves and so have none Qt could find: the tool-bar buttons (a button, or a
// button with a menu, named by caption or help tag), the link texts (a link named by
// its title), the expandable text (static text named by its whole text) and the tab
// strip (a page-tab list whose tabs are page tabs named by their captions, the front
// one selected).
namespace AccessibleControls {

// Installs the descriptions, once; every such control calls it as it is made.
void install();

} // namespace AccessibleControls
