#pragma once

// Rounds of a test run beside each pressure a host (or the program's own threads) may put
// on the descriptors: many held, a thread opening and closing pidfds of this process, and
// both. The pidfds a round makes must all be closed by its end.

#include <optional>
#include <vector>

#include <gtest/gtest.h>

#include "common/busydescriptors.h"
#include "common/coveredproc.h"

namespace DescriptorPressure {

struct Pressure
{
    const char *name;
    bool manyDescriptors;
    bool ownPidfdsOpenedAndClosed;
    int rounds; // enough for the churn to land on a number just closed
};

inline constexpr Pressure kPressures[] = {
    {"600 descriptors held", true, false, 3},
    {"a thread opening and closing pidfds of this process", false, true, 40},
    {"both", true, true, 40},
};

// Calls rounds(n) beside each pressure; the descriptors open after it are those open
// before it.
template <typename Rounds>
void besideEach(Rounds rounds)
{
    for (const Pressure &pressure : kPressures) {
        SCOPED_TRACE(pressure.name);
        const std::vector<int> before = CoveredProc::openDescriptors();
        {
            std::optional<ManyDescriptorsHeld> held;
            if (pressure.manyDescriptors) {
                held.emplace();
                ASSERT_TRUE(held->held()) << "600 descriptors cannot be held here";
            }
            const std::vector<int> whileHeld = CoveredProc::openDescriptors();
            std::optional<OwnPidfdsOpenedAndClosed> churned;
            if (pressure.ownPidfdsOpenedAndClosed)
                churned.emplace();
            rounds(pressure.rounds);
            churned.reset();
            EXPECT_EQ(CoveredProc::openDescriptors(), whileHeld) << "a pidfd was left open";
        }
        EXPECT_EQ(CoveredProc::openDescriptors(), before);
    }
}

} // namespace DescriptorPressure
