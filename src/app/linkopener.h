#pragma once

#include <QString>

class QUrl;
class QWidget;

// Hands a web or mail address to the desktop, without a login written into it, and says
// so in the window when nothing opened it (no opener, an opener that found no browser or
// mail program, or an address of another kind): every link, help menu item and contact
// address of the program opens through here, and every folder shown in the file manager.
namespace LinkOpener {

// parent: the window the link was chosen in; none takes the active window. False when
// nothing opened it; an opener that fails after it started is told later.
bool open(const QUrl &url, QWidget *parent = nullptr);
// The same for a local folder, opened in the file manager.
bool openFolder(const QString &path, QWidget *parent = nullptr);

} // namespace LinkOpener
