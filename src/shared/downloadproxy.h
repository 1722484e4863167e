#pragma once

#include <QString>

#include "runtime/httpsocket.h"

// The proxy the user set in the preferences ("UseProxy", "proxyServer", "proxyPort"):
// one reading of the stored values for every download and for the preferences dialog,
// so that what the dialog shows is what the downloads use.
namespace DownloadProxy {

constexpr int kDefaultPort = 80;

// A character that ends the server's line: CR, LF, NUL, a Unicode line or paragraph
// separator. A server name never holds one, so that it cannot add a line to a request.
bool breaksLine(QChar c);
// The server a stored "proxyServer" names: its first line, without the blanks around
// it (a name stored by hand or by an older version may hold more).
QString serverOf(const QString &stored);
// The port a stored "proxyPort" stands for: the number it begins with when that is a
// port, 1 to 65535; 80 for anything else (0, none, out of range, not a number).
int portOf(const QString &stored);

// The stored server and port, read by those rules, whether the proxy is on or not.
QString storedServer();
int storedPort();

// The proxy the preferences name now: none (an empty address) when "UseProxy" is off
// or no server is named. Safe on any thread: the checker's downloads run on their own.
Runtime::HTTPProxy fromPreferences();

// Has every request of the socket, from the next one on, go through the proxy that the
// preferences name at its start.
void follow(Runtime::HTTPSocket &socket);

} // namespace DownloadProxy
