// weftkit-session: one scanner session of libweftkit.so, started by the library with its
// end of a socket as descriptor 3, a pidfd of its host as descriptor 4 where the kernel
// gives one, and /dev/null as its standard descriptors. It runs SANE for the library
// until the library ends the session or goes away.
#include <cerrno>
#include <csignal>

#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include "sanesession.h"

int main()
{
    // Started by hand, there is no library to serve.
    struct stat socket{};
    if (::fstat(3, &socket) != 0 || !S_ISSOCK(socket.st_mode))
        return 2;
    // Descriptor 4 is the host's pidfd when signal 0 reaches a process through it; a
    // host gone already ends the session at once.
    int host = 4;
    if (::syscall(SYS_pidfd_send_signal, host, 0, nullptr, 0) != 0) {
        if (errno == ESRCH)
            return 0;
        if (errno != EPERM)
            host = -1;
    }
    return Weftkit::Twain::serveSaneSession(3, host);
}
