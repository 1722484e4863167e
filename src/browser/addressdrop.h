#pragma once

#include <QString>

class QMimeData;

// What the browser does with something dropped on it: an address given as text, or
// as a link, is viewed, and offered for adding to the library when the preference
// "AutoAdd" is on. Files and folders are refused.
namespace AddressDrop {

struct Decision
{
    bool accepted = false;
    QString address; // as it came: the address field shows it unchanged
    bool offerAdd = false;
};

// Whether a drag may end on the window.
bool canAccept(const QMimeData &data);
// One address per drop, even when the drag carries it both as text and as a link:
// the text wins.
Decision decide(const QMimeData &data, bool autoAdd);

} // namespace AddressDrop
