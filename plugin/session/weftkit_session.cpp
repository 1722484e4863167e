// weftkit-session: one scanner session of libweftkit.so, started by the library with its
// end of a socket as descriptor 3, a pidfd of its host as descriptor 4 where the kernel
// gives one, and /dev/null as its standard descriptors. It runs SANE for the library
// until the library ends the session or goes away, or its host does.
#include <cerrno>
#include <csignal>

#include <fcntl.h>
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
    // Descriptor 4 is the host's pidfd when signal 0 reaches a process through it (or
    // reaches one the session may not signal); a host gone already ends the session at
    // once. Without it (pidfd_open or pidfd_send_signal refused, as by kernels before 5.3
    // or a sandbox's filter) the session could not end with its host, and serves nothing.
    constexpr int kHost = 4;
    if (::fcntl(kHost, F_GETFD) < 0)
        return 2;
    if (::syscall(SYS_pidfd_send_signal, kHost, 0, nullptr, 0) != 0) {
        if (errno == ESRCH)
            return 0;
        if (errno != EPERM)
            return 2;
    }
    return Weftkit::Twain::serveSaneSession(3, kHost);
}
