// weftkit-session: one scanner session of libweftkit.so, started by the library with its
// end of a socket as descriptor 3 and /dev/null as its standard descriptors. It runs
// SANE for the library until the library ends the session or goes away.
#include <sys/stat.h>

#include "sanesession.h"

int main()
{
    // Started by hand, there is no library to serve.
    struct stat socket{};
    if (::fstat(3, &socket) != 0 || !S_ISSOCK(socket.st_mode))
        return 2;
    return Weftkit::Twain::serveSaneSession(3);
}
