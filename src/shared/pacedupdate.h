#pragma once

#include <functional>

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

// Brings a stream of look changes (a progress bar, a status text) to the screen at most
// once per period: a change runs at once when the period since the last one has passed,
// else it is held, in place of any held before, and runs when it has. A download's
// chunks arrive far faster than a screen shows them, and each change would repaint.
class PacedUpdate final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(PacedUpdate)

public:
    static constexpr int kFrameMs = 16;

    explicit PacedUpdate(int periodMs = kFrameMs, QObject *parent = nullptr);

    void post(std::function<void()> change);
    // Drops a held change; the next one runs at once.
    void reset();
    // Drops a held change and starts a period now, as a change that ran would: for a
    // look just put on screen by other means, so that what follows it within a frame
    // comes in one paint with the frame's last change instead of one paint each.
    void startPeriod();
    bool holding() const { return bool(m_held); }

private:
    void runHeld();

    int m_period;
    QElapsedTimer m_sinceLast;
    QTimer m_timer;
    std::function<void()> m_held;
};
