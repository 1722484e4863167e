#pragma once

#include <functional>

class QMenu;
class QToolButton;

// A tool button's pop-up menu, run through the dialog seam. Qt's own would run a nested
// loop of its own, which a quit could not end before it closes the windows.
namespace ToolButtonMenu {

// From now on a press of the button (the left mouse button, or Space while it has the
// focus) opens its menu below it and waits there for the choice. menu gives the menu at
// the press, and may make it then; none takes the button's own. A screen reader's
// ShowMenu or Press opens it too, once the screen reader has its answer.
void openThroughSeam(QToolButton *button, std::function<QMenu *()> menu = {});

} // namespace ToolButtonMenu
