#include "shared/timeouttimer.h"

#include "shared/realeasyprefs.h"

TimeOutTimer::TimeOutTimer(int initialPeriodMs, QObject *parent)
    : QTimer(parent)
{
    setSingleShot(true);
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
    start();
}

void TimeOutTimer::Stop()
{
    stop();
}
