#pragma once

#include <QString>

class QLineEdit;
class QWidget;

// A window that answers menu items of its own while it is the front window: it
// enables the items that act on it (every item starts each menu update disabled) and
// handles their choice. The application object answers the program-wide items.
class MenuWindow
{
public:
    virtual ~MenuWindow() = default;

    // Enables (and may retitle) the items that act on this window.
    virtual void EnableMenuItems() = 0;
    // The user chose the item of that name; index is the element number for an
    // item array, -1 otherwise. True when the window handled it.
    virtual bool MenuAction(const QString &name, int index) = 0;
};

// Select All in the focused field, and Close: the own items of a window that has fields
// and answers nothing else itself.
namespace FieldWindowItems {
void Enable(const QLineEdit *focusField);
// True when name is one of the two, which is then carried out.
bool Action(const QString &name, QLineEdit *focusField, QWidget *window);
} // namespace FieldWindowItems
