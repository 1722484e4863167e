#include "shared/timeouttimer.h"

#include <QDeadlineTimer>
#include <QTimerEvent>

#include "shared/realeasyprefs.h"

TimeOutTimer::TimeOutTimer(int initialPeriodMs, QObject *parent)
    : QTimer(parent), m_clock([] { return QDeadlineTimer::current().deadline(); })
{
    setSingleShot(true);
    // Never woken before the period is out, so the clock agrees with the timer.
    setTimerType(Qt::PreciseTimer);
    setInterval(initialPeriodMs);
}

void TimeOutTimer::Start()
{
    stop();
    if (!REALEasyPrefs::GetPrefBoolean(QStringLiteral("DoTimeOut"), true))
        return;
    // A row the preferences dialog never writes keeps the period as it was.
    const qint32 row = REALEasyPrefs::GetPrefNumber(QStringLiteral("TimeOut"), 1);
    if (row >= 0 && row < qint32(m_periods.size()))
        setInterval(m_periods[size_t(row)]);
    m_due = m_clock() + interval();
    start();
}

void TimeOutTimer::Stop()
{
    m_due = -1;
    stop();
}

void TimeOutTimer::timerEvent(QTimerEvent *event)
{
    // The timer only wakes it; until the clock says the period has passed since the
    // last start, it goes on and wakes again a period later.
    if (event->timerId() == timerId() && m_due >= 0 && m_clock() < m_due)
        return;
    m_due = -1;
    QTimer::timerEvent(event);
}
