#pragma once

#include <QScrollBar>

class CPictScroller;

// A scroll bar that drives a picture view: a value v shows the picture from offset -v.
// The view sets its maximum, step and value; the window gives its minimum (0) and
// page step. Value changes go to the bound view only, while it shows a picture.
class CPictScrollerBar : public QScrollBar
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(CPictScrollerBar)

public:
    explicit CPictScrollerBar(Qt::Orientation orientation, QWidget *parent = nullptr);

    void SetScroller(CPictScroller *scroller);
    void SetType(int type);
    int GetType() const { return m_scrollType; }
    CPictScroller *itsScroller() const { return m_itsScroller; }

private:
    void valueChangedHandler();

    CPictScroller *m_itsScroller = nullptr;
    int m_scrollType = 0; // 1 horizontal, 2 vertical
};
