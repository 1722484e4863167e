#pragma once

#include <array>

// The rows of the refresh-rate menus that the browser and the torn-off windows share:
// seven periods, a separator, "Immediately"; the torn-off windows add a separator,
// "Stopped" and "Update Now".
namespace RefreshRate {

constexpr int kRows = 9; // rows with a period or the separator between them
constexpr int kImmediately = 8;
constexpr int kStopped = 10;
constexpr int kUpdateNow = 11;

// Milliseconds of each row of the first nine; 0 for the separator.
using Periods = std::array<int, kRows>;
constexpr Periods kPeriods{15000, 30000, 60000, 120000, 300000, 900000, 1800000, 0, 1000};

// The period of a row in the table, or 0 for a row without one.
constexpr int periodOf(const Periods &periods, int row)
{
    return row >= 0 && row < kRows ? periods[size_t(row)] : 0;
}

} // namespace RefreshRate
