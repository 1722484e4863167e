#pragma once

#include <chrono>

#include <sane/sane.h>

// A scanner session's own side, free of Qt: its program runs SANE for the library.
namespace Weftkit::Twain {

// The SANE functions a session calls.
struct SaneLibrary
{
#define WEFTKIT_SANE_FUNCTIONS(X)                                                                                  \
    X(init) X(exit) X(get_devices) X(open) X(close) X(get_option_descriptor) X(control_option) X(get_parameters)   \
        X(start) X(read) X(cancel) X(set_io_mode) X(get_select_fd)
#define WEFTKIT_SANE_POINTER(name) decltype(&::sane_##name) name = nullptr;
    WEFTKIT_SANE_FUNCTIONS(WEFTKIT_SANE_POINTER)
#undef WEFTKIT_SANE_POINTER
};

// How long a backend may take before it is given up for hung. A call that makes no
// progress for longer costs the process its session runs in, never the caller: the
// caller gets a failure, and that session is over.
struct SaneBounds
{
    // Any one call, and a wait for the next data of a scan.
    std::chrono::milliseconds call = std::chrono::seconds(60);
    // Ending a scan or a session (cancel, close, exit).
    std::chrono::milliseconds end = std::chrono::seconds(20);
};

// Serves the library's requests on fd (the session program's descriptor 3) until the
// library ends the session or closes its end, or host (a pidfd of the process that
// started the session; -1: none) ends. Returns the program's status.
int serveSaneSession(int fd, int host);

} // namespace Weftkit::Twain
