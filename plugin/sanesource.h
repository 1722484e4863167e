#pragma once

#include <chrono>
#include <memory>

#include <sane/sane.h>

#include "twain.h"

// The source manager over SANE, and what a test may put in place of SANE itself.
namespace Weftkit::Twain {

// The SANE functions the manager calls.
struct SaneLibrary
{
#define WEFTKIT_SANE_FUNCTIONS(X)                                                                                  \
    X(init) X(exit) X(get_devices) X(open) X(close) X(get_option_descriptor) X(control_option) X(get_parameters)   \
        X(start) X(read) X(cancel) X(set_io_mode) X(get_select_fd)
#define WEFTKIT_SANE_POINTER(name) decltype(&::sane_##name) name = nullptr;
    WEFTKIT_SANE_FUNCTIONS(WEFTKIT_SANE_POINTER)
#undef WEFTKIT_SANE_POINTER

    // libsane itself, opened on first use; null when it or one of its functions cannot
    // be had.
    static const SaneLibrary *system();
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

// A manager over the library given (null: libsane, opened on first use).
std::unique_ptr<SourceManager> makeSaneManager(const SaneLibrary *library, SaneBounds bounds = {});

} // namespace Weftkit::Twain
