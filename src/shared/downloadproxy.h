#pragma once

#include <optional>

#include <QString>

#include "runtime/httpsocket.h"

// The proxy the user set in the preferences ("UseProxy", "proxyServer", "proxyPort"):
// one reading of the stored values for every download and for the preferences dialog,
// so that what the dialog shows is what the downloads use.
namespace DownloadProxy {

constexpr int kDefaultPort = 80;
constexpr int kMaxPortDigits = 5;

// A character that ends the server's line: CR, LF, NUL, a Unicode line or paragraph
// separator. A server name never holds one, so that it cannot add a line to a request.
bool breaksLine(QChar c);
// The server a stored "proxyServer" names: its first line, without the blanks around
// it (a name stored by hand or by an older version may hold more).
QString serverOf(const QString &stored);
// The port a typed text stands for: a whole number from 1 to 65535 without leading
// zeros; none for anything else.
std::optional<int> typedPort(const QString &text);
// The port a stored "proxyPort" stands for: the number it begins with when that is a
// port, 1 to 65535; 80 for anything else (0, none, out of range, not a number).
int portOf(const QString &stored);

// A proxy server as users type or paste it: "proxy.lan", "http://proxy.lan:3128/",
// "127.0.0.1/", "[::1]:3128", "::1". A scheme, a path and anything after them are
// dropped; a port after the host is that server's port. Blanks alone and a login
// ("name:password@proxy") are refused.
struct TypedServer {
    QString host;            // empty when the text names none; an IPv6 literal bare
    std::optional<int> port; // the port written after the host
    QString problem;         // why the text cannot be taken as it was typed; empty when it can
};
TypedServer parseServer(const QString &text);

// The three keys as the downloads take them.
struct Setting {
    bool use = false;
    QString server; // the host the stored text names, else that text, trimmed to its first line
    int port = kDefaultPort;
};

// The stored proxy, its three keys read as one whether the proxy is on or not: the
// server's host, and the port written after it in place of the stored port.
Setting stored();
// Stores the three keys as one, so that no download takes a new server with an old port.
void store(const Setting &setting);

// The proxy the preferences name now: none (an empty address) when "UseProxy" is off.
// When it is on and names no server, or one typed with a login, every request is
// refused, saying so: a download never goes around the proxy the user chose. Safe on
// any thread: the checker's downloads run on their own.
Runtime::HTTPProxy fromPreferences();

// Has every request of the socket, from the next one on, go through the proxy that the
// preferences name at its start.
void follow(Runtime::HTTPSocket &socket);

} // namespace DownloadProxy
