#pragma once

#include <QAccessible>

class CustomTabPanelTabs;
class LabelledComboBox;
class QAction;
class QObject;
class QProgressBar;
class QWidget;

// What a screen reader learns of the program's drawn controls, which paint their text
// themselves and so have none Qt could find: the tool-bar buttons (a button, or a
// button with a menu, named by caption or help tag), the link texts (a link named by
// its title), the expandable text (static text named by its whole text), the tab
// strip (a page-tab list whose tabs are page tabs named by their captions, the front
// one selected), the pop-up menus named by their label (LabelledComboBox), the picture
// view (a picture) and the splitter.
// Descriptions are made when asked for; one that Qt made of a widget before its role
// was set here (Qt describes a widget once it is named) is replaced.
namespace AccessibleControls {

// Installs the descriptions, once; every such control calls it as it is made.
void install();

// A press where the user would press with the mouse: the middle of the control. The
// drawn controls' press from the keyboard and from a screen reader.
void press(QWidget *widget);

// A widget of the program's own class told as this role: a window that draws its own
// frame, a picture view. Its name is its accessible name. A checkable button told as a
// radio button or a page tab (one choice of several) is named by its caption, and its
// action is a click. A button told as a button with a menu (QAccessible::ButtonMenu),
// named by its caption or help tag, shows its menu as a press does.
void setRole(QWidget *widget, QAccessible::Role role);

// The list that pops up from the menu is read by the menu's own name, which Qt leaves
// it without; the menu names it whenever a screen reader reaches it and as it opens.
void nameList(LabelledComboBox *box);

// A menu item read by this name while its text is empty (a placeholder that shows no
// text); one with a text is read by its text, as any other. Set it before the item is
// first described.
void setMenuItemName(QAction *item, const QString &name);

// A progress bar told as one that only shows: its progress as its description, with
// no value to set (Qt would offer Increase and Decrease that change nothing).
void setReadOnlyProgress(QProgressBar *bar);

// Tell a listening screen reader what changed: the control's name (the text it shows),
// or one of its states. Nothing is done while none listens.
void nameChanged(QObject *control);
void stateChanged(QObject *control, QAccessible::State changed);
// The strip's front tab changed from previous: both tabs' selection, the strip's name
// and, while the strip has the focus, the focused tab.
void tabChanged(CustomTabPanelTabs *strip, int previous);
// The strip took the focus: its front tab is the one focused.
void tabFocused(CustomTabPanelTabs *strip);

} // namespace AccessibleControls
