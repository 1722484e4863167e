#pragma once

#include <QObject>

class QWidget;

// The four edge locks of a control: a control locked to an edge of its parent keeps
// its distance to that edge when the parent is resized; locked to both edges of an
// axis it stretches with the parent. A control without locks keeps its place, as
// one locked left and top does.
class EdgeLocks final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(EdgeLocks)

public:
    struct Locks
    {
        bool left = true;
        bool top = true;
        bool right = false;
        bool bottom = false;
    };

    // Stores the locks on the control and makes its parent apply them on resize.
    static void set(QWidget *control, Locks locks);
    static Locks get(const QWidget *control);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    explicit EdgeLocks(QWidget *parent);
};
