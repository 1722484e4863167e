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
// by half. Each returns false when it failed; afterEach runs off both clocks after
// each turn, told whose it was, and fails the row when it returns false (a check of what
// the turn made). Sets "ours_ms" and "reference_ms", the median time of one.
inline void byTurns(benchmark::State &state, const std::function<bool()> &ours, const std::function<bool()> &reference,
                    const std::function<bool(bool oursTurn)> &afterEach = {})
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
            if (afterEach && !afterEach(oursTurn)) {
                state.SkipWithError(oursTurn ? "ours made the wrong thing" : "the reference made the wrong thing");
                return;
            }
        }
        oursFirst = !oursFirst;
    }
    state.counters["ours_ms"] = median(oursMs);
    state.counters["reference_ms"] = median(referenceMs);
}

} // namespace Bench
