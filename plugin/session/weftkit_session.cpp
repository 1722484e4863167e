// weftkit-session: one scanner session of libweftkit.so, started by the library with its
// end of a socket as descriptor 3, a pidfd of its host as descriptor 4, and /dev/null as
// its standard descriptors. It runs SANE for the library until the library ends the
// session or goes away, or its host does. Where pidfds cannot be used (a kernel before
// 5.4, or a seccomp filter that refuses pidfd_open, pidfd_send_signal or a wait through a
// pidfd) the library starts no session; one started all the same serves nothing.
#include <cerrno>
#include <csignal>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include "sanesession.h"

int main()
{
    constexpr int kSocket = 3;
    constexpr int kHost = 4;
    // Started by hand, there is no library to serve.
    struct stat socket{};
    if (::fstat(kSocket, &socket) != 0 || !S_ISSOCK(socket.st_mode))
        return 2;
    // pidfd_send_signal as the kernel's own: asked of the socket, which is no pidfd, it
    // answers EBADF. A kernel without it, or a filter that refuses it (with whatever
    // errno), answers otherwise: the library could not kill this session, and it serves
    // nothing.
    if (::syscall(SYS_pidfd_send_signal, kSocket, 0, nullptr, 0) == 0 || errno != EBADF)
        return 2;
    // Descriptor 4 is the host's pidfd when signal 0 reaches a process through it, or
    // reaches one the session may not signal (EPERM from the working call: a host that
    // has changed its user since). A host gone already ends the session at once.
    // Without it (pidfd_open refused in the spawn) the session could not end with its
    // host, and serves nothing.
    if (::fcntl(kHost, F_GETFD) < 0)
        return 2;
    if (::syscall(SYS_pidfd_send_signal, kHost, 0, nullptr, 0) != 0) {
        if (errno == ESRCH)
            return 0;
        if (errno != EPERM)
            return 2;
    }
    return Weftkit::Twain::serveSaneSession(kSocket, kHost);
}
