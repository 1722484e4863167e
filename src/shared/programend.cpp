/*
 * Runs the shutdown steps in order, then ends the process without exit handlers.
 */
#include "shared/programend.h"

#include <cstdio>

#include <unistd.h>

#include "decodebudget.h"
#include "runtime/applicationpool.h"

namespace ProgramEnd {

bool end(PictureBytes::DecodeBudget &budget, const std::function<void()> &endApplication, int graceMs)
{
    budget.close();
    const bool ended = Runtime::endApplicationPools(graceMs);
    if (endApplication)
        endApplication();
    return ended;
}

void exitNow(int status)
{
    // _exit skips stdio's own flushing, so buffered output is flushed here first.
    std::fflush(nullptr);
    ::_exit(status);
}

} // namespace ProgramEnd
