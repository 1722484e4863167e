#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>

#include <QCoreApplication>
#include <QEventLoop>

#include "app/quitsignals.h"

namespace {

// A signal between a failed call and the look at its errno leaves the reason as it was,
// also once the handler's own write fails: enough signals, with nobody reading, fill
// its pipe.
TEST(QuitSignals, TheHandlerKeepsErrno)
{
    ASSERT_NE(QuitSignals::install(), nullptr);
    // Twice the pipe's usual capacity of bytes.
    constexpr int kSignalsSent = 2 * 65536;
    int changed = 0;
    for (int sent = 0; sent < kSignalsSent && changed == 0; ++sent) {
        errno = ENOSPC;
        std::raise(SIGTERM);
        if (errno != ENOSPC)
            changed = sent + 1;
    }
    EXPECT_EQ(changed, 0) << "errno changed by signal " << changed;
    // The pipe is emptied now, so that no later test sees these signals.
    for (int pass = 0; pass < 3; ++pass)
        QCoreApplication::processEvents();
}

} // namespace
