#pragma once

#include <functional>
#include <vector>

#include <benchmark/benchmark.h>

#include <QElapsedTimer>

#include "benchmeters.h"

namespace Bench {

// Ours and the reference by turns, one each per iteration, the one that goes first
// changing every time, each timed alone: a busy machine then meets both at the same
// moments. Its scheduling waits change from one second to the next far more than the
// two differ, so stretches of their own, even interleaved, can set either side apart
// by half. Each returns false when it failed; afterOurs runs off both clocks after
// each of ours. Sets "ours_ms" and "reference_ms", the median time of one.
inline void byTurns(benchmark::State &state, const std::function<bool()> &ours, const std::function<bool()> &reference,
                    const std::function<void()> &afterOurs = {})
{
    std::vector<double> oursMs;
    std::vector<double> referenceMs;
    bool oursFirst = true;
    for (auto _ : state) {
        for (const bool oursTurn : {oursFirst, !oursFirst}) {
            QElapsedTimer clock;
            clock.start();
            if (!(oursTurn ? ours() : reference())) {
                state.SkipWithError(oursTurn ? "ours failed" : "the reference failed");
                return;
            }
            (oursTurn ? oursMs : referenceMs).push_back(double(clock.nsecsElapsed()) / 1e6);
            if (oursTurn && afterOurs)
                afterOurs();
        }
        oursFirst = !oursFirst;
    }
    state.counters["ours_ms"] = median(oursMs);
    state.counters["reference_ms"] = median(referenceMs);
}

} // namespace Bench
