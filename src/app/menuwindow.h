#pragma once

#include <QString>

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
