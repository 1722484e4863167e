/*
 * Runs each posted change at once or holds the latest behind a single-shot timer until the period
 * since the last run has passed; every path restarts or clears one shared elapsed clock.
 */
#include "shared/pacedupdate.h"

PacedUpdate::PacedUpdate(int periodMs, QObject *parent)
    : QObject(parent)
    , m_period(periodMs)
{
    m_timer.setSingleShot(true);
    m_timer.setTimerType(Qt::PreciseTimer); // a coarse one may come a twentieth early
    connect(&m_timer, &QTimer::timeout, this, &PacedUpdate::runHeld);
}

void PacedUpdate::post(std::function<void()> change)
{
    if (!m_sinceLast.isValid() || m_sinceLast.elapsed() >= m_period) {
        m_timer.stop();
        m_held = nullptr;
        m_sinceLast.start();
        change();
        return;
    }
    m_held = std::move(change);
    if (!m_timer.isActive())
        m_timer.start(int(std::max<qint64>(0, m_period - m_sinceLast.elapsed())));
}

void PacedUpdate::reset()
{
    m_timer.stop();
    m_held = nullptr;
    m_sinceLast.invalidate();
}

void PacedUpdate::startPeriod()
{
    m_timer.stop();
    m_held = nullptr;
    m_sinceLast.start();
}

void PacedUpdate::runHeld()
{
    if (!m_held)
        return;
    // Moved out before running, so a change that posts again is held anew.
    const std::function<void()> change = std::move(m_held);
    m_held = nullptr;
    m_sinceLast.start();
    change();
}
