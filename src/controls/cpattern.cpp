#include "controls/cpattern.h"

#include <QPainter>

namespace {
CPattern::PatternProvider &patternProvider()
{
    static CPattern::PatternProvider provider;
    return provider;
}
} // namespace

CPattern::CPattern(QWidget *parent)
    : QWidget(parent)
{
}

void CPattern::setPatternProvider(PatternProvider provider)
{
    patternProvider() = std::move(provider);
}

void CPattern::open()
{
    if (m_opened)
        return;
    m_opened = true;
    patternID = 0;
    Q_EMIT Open();
}

void CPattern::showEvent(QShowEvent *event)
{
    open();
    QWidget::showEvent(event);
}

void CPattern::paintEvent(QPaintEvent *)
{
    if (patternID == 0 || !patternProvider())
        return;
    // Loaded at every paint: nothing is cached, so a changed pattern shows at the next paint.
    const QPixmap pattern = patternProvider()(patternID);
    if (pattern.isNull())
        return;
    QPainter p(this);
    // The tiles line up with the window's corner, so strips side by side join seamlessly.
    p.setBrushOrigin(-mapTo(window(), QPoint(0, 0)));
    p.fillRect(rect(), QBrush(pattern));
}
