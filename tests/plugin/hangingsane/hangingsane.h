#pragma once

#include <atomic>
#include <cstring>

#include <sys/types.h>

// What the hanging SANE library (hangingsane.cpp) shares with the test that drives it:
// it runs in a scanner session's own program, so it counts in a file that both map.
// The file's path is in the environment under this name.
inline constexpr char kHangingSaneEnv[] = "WEFTKIT_TEST_HANGING_SANE";

struct HangingSane
{
    char hangIn[16] = {}; // the call that never returns: "init", "start", "read" or "cancel"
    std::atomic<int> opens{0}, closes{0}, exits{0}, delivered{0};
    std::atomic<pid_t> hungIn{0};
    std::atomic<unsigned long long> openFiles{0}; // at open, one bit for each descriptor under 64
    std::atomic<bool> released{false}; // the hung call returns after all (from sane_init: a failure)

    // The scan read by a thread of the library's, ended as SANE's test backend ends its
    // reader (cancelled asynchronously as the last data is read), at the moment another
    // thread of the library's holds the loader's lock: it is loading loaderheld.cpp's
    // library, whose constructor waits until loaderReleased.
    bool readByAThread = false;
    std::atomic<int> loaderHolds{0};   // constructors of that library that held the loader
    std::atomic<bool> loaderReleased{false};
    std::atomic<bool> readerToEnd{false}, readerEnding{false};
    std::atomic<int> readersEnded{0};  // readers cancelled and joined

    // Or the reader, run the same way, has written all as the scan starts and leaves at
    // once, spending a while in its thread's end holding a lock of the library's, as a
    // thread's end holds the allocator's. A reader cancelled there dies holding it, and
    // the read that ended it waits for it for good.
    bool readerEndsSlowly = false;
    std::atomic<bool> readerInItsEnd{false}, lockHeld{false};
};
