#pragma once

#include <chrono>
#include <memory>
#include <string>

#include "sanesession.h"
#include "twain.h"

// The source manager over SANE, each session of it run by a program of its own, and
// what a test may put in place of SANE itself.
namespace Weftkit::Twain {

// Where a session runs and what it opens.
struct SaneSessionSetup
{
    // The session's program; empty: weftkit-session beside the library's own file.
    std::string program;
    // The SANE library the session opens; empty: libsane.
    std::string saneLibrary;
    SaneBounds bounds;
};

std::unique_ptr<SourceManager> makeSaneManager(SaneSessionSetup setup);


} // namespace Weftkit::Twain
