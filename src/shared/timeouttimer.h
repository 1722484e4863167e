#pragma once

#include <array>
#include <functional>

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

    // Milliseconds of a steady clock, which says whether a silence has lasted the
    // period; tests move one by hand.
    using Clock = std::function<qint64()>;
    void setClock(Clock clock) { m_clock = std::move(clock); }

protected:
    void timerEvent(QTimerEvent *event) override;

private:
    Periods m_periods = kPeriods;
    Clock m_clock;
    qint64 m_due = -1; // on the clock, when the silence since the last start trips it
};
