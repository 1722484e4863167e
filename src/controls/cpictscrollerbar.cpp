/*
 * Forwards each value change of the scroll bar to its bound picture view, which reads the bar's
 * value to move its picture.
 */
#include "controls/cpictscrollerbar.h"

#include "controls/cpictscroller.h"

CPictScrollerBar::CPictScrollerBar(Qt::Orientation orientation, QWidget *parent)
    : QScrollBar(orientation, parent)
{
    connect(this, &QScrollBar::valueChanged, this, &CPictScrollerBar::valueChangedHandler);
}

void CPictScrollerBar::SetScroller(CPictScroller *scroller)
{
    m_itsScroller = scroller;
}

void CPictScrollerBar::SetType(int type)
{
    m_scrollType = type;
}

void CPictScrollerBar::valueChangedHandler()
{
    // A change with no bound view, or while it shows no picture, is dropped.
    if (m_itsScroller && !m_itsScroller->currPicture().isNull())
        m_itsScroller->BarChanged(this);
}
