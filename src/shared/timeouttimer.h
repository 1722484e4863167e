#pragma once

#include <array>

#include <QTimer>

// The watchdog of a download. The holder starts it with the download and again on
// every piece of data, so it measures a silence of the connection; when it fires,
// the holder abandons the download. Whether downloads time out, and after how long,
// are read from the preferences at every start.
class TimeOutTimer final : public QTimer
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TimeOutTimer)

public:
    // The periods of the "TimeOut" rows 0 to 3: 10, 30, 60 and 120 seconds.
    using Periods = std::array<int, 4>;
    static constexpr Periods kPeriods {10000, 30000, 60000, 120000};

    // Off, single-shot, with the period the holder lays it out with until a start
    // reads one of the rows.
    explicit TimeOutTimer(int initialPeriodMs = 30000, QObject *parent = nullptr);

    // Arms the watchdog afresh; leaves it off when "DoTimeOut" is false.
    void Start();
    void Stop();

    // Other periods for the four rows, so that tests need not wait seconds.
    void setPeriods(const Periods &periods) { m_periods = periods; }

private:
    Periods m_periods = kPeriods;
};
