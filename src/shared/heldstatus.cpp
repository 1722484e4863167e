#include "shared/heldstatus.h"

#include <algorithm>

#include <QDeadlineTimer>

HeldStatus::HeldStatus(QObject *parent)
    : QObject(parent), m_clock([] { return QDeadlineTimer::current().deadline(); }), m_timer(this)
{
    // Found by name where a test moves the clock and wakes the hold itself.
    m_timer.setObjectName(QStringLiteral("holdTimer"));
    m_timer.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this, &HeldStatus::expireIfDue);
}

void HeldStatus::refreshSays(Show show)
{
    m_latest = std::move(show);
    if (isHolding() && m_clock() < m_until)
        return;
    m_until = -1;
    m_timer.stop();
    m_latest();
}

void HeldStatus::refuse(Show show)
{
    show();
    m_until = m_clock() + kHoldMs;
    m_timer.start(int(kHoldMs));
}

void HeldStatus::commandStarts()
{
    if (isHolding())
        release();
}

void HeldStatus::expireIfDue()
{
    if (!isHolding())
        return;
    const qint64 rest = m_until - m_clock();
    if (rest > 0) {
        m_timer.start(int(std::min<qint64>(rest, kHoldMs)));
        return;
    }
    release();
}

void HeldStatus::release()
{
    m_until = -1;
    m_timer.stop();
    // Shown again even when the refresh said nothing meanwhile: the refusal goes.
    if (m_latest)
        m_latest();
}
