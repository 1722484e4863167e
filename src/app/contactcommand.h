#pragma once

#include "shared/contactmenu.h"

class QWidget;

// Carries out a contact menu's choice wherever the menu is: a new mail to the owner
// through the desktop's mail program, the pager's message dialog for an ICQ number,
// or a note that the address cannot be written to.
namespace ContactCommand {

void run(const ContactMenu::Choice &choice, QWidget *parent);

} // namespace ContactCommand
