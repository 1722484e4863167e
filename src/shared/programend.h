#pragma once

#include <functional>

namespace PictureBytes {
class DecodeBudget;
}

// How the program ends after its event loop, in the one order that is safe, for the
// program and every tool that runs its windows: the decode budget is closed first
// (decodes waiting for room give up, those under way that can stop do, between their
// rows or scans), then the application's pools end (work not begun is dropped, work under
// way is waited for a moment), and only then does the application go (endApplication:
// the windows close and every file is written) while nothing of the pools' work can
// reach it any more.
namespace ProgramEnd {

// How long quit waits for a decode under way that cannot stop where it is.
constexpr int kGraceMs = 1000;

// True when no work of the pools is left under way; otherwise the process must end
// without waiting for it (exitNow), as the application's pools would wait for it as
// they go.
bool end(PictureBytes::DecodeBudget &budget, const std::function<void()> &endApplication, int graceMs = kGraceMs);

// Ends the process now with the status, after the files were written: nothing else is
// waited for.
[[noreturn]] void exitNow(int status);

} // namespace ProgramEnd
