#pragma once

#include <functional>

#include <QObject>
#include <QTimer>

// A status line that a window's refresh and its commands both write. A command's
// refusal ("This picture is too large to be copied.") stays readable for kHoldMs, or
// until the next command, whatever the refresh says meanwhile; then the refresh's last
// word shows again.
class HeldStatus final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(HeldStatus)

public:
    // Milliseconds of a steady clock.
    using Clock = std::function<qint64()>;
    // Puts one text on the line.
    using Show = std::function<void()>;

    static constexpr qint64 kHoldMs = 5000;

    explicit HeldStatus(QObject *parent = nullptr);

    void setClock(Clock clock) { m_clock = std::move(clock); }

    // What the refresh says: shown now, or once a refusal held has had its time.
    void refreshSays(Show show);
    // A command's refusal: shown now, and held.
    void refuse(Show show);
    // The next command starts: a refusal held gives way to the refresh's last word.
    void commandStarts();

    bool isHolding() const { return m_until >= 0; }

private:
    // Ends the hold once its time has come, else waits for the rest of it.
    void expireIfDue();
    void release();

    Clock m_clock;
    QTimer m_timer;
    Show m_latest;       // the refresh's last word
    qint64 m_until = -1; // the clock's time when the refusal held gives way
};
