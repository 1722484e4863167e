#pragma once

#include <functional>

class QUrl;

namespace Runtime {

// Hands an address to the desktop's opener (xdg-open), which starts the user's web
// browser, mail program or file manager, in the environment the program was started
// with. False when no opener could be started. One that started tells how it ended
// through ended, later, from the event loop: false when it failed (it found nothing to
// open the address with). Where the desktop has no xdg-open, Qt's own ways are tried,
// and a start is all that can be told (in this program's own environment).
bool startDesktopOpener(const QUrl &url, std::function<void(bool succeeded)> ended = {});

} // namespace Runtime
