/*
 * A colour swatch that paints its colour, a frame and, while focused, a focus rectangle. A release
 * inside the swatch or an accepted key press runs pick. pick tries the swatch's own picker first,
 * then the shared default picker, then the runtime's colour dialog, and stores the colour only
 * when one of them accepts.
 */
#include "controls/ccolorselector.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionFocusRect>

#include "runtime/dialogseam.h"

namespace {

const QString kPrompt = QStringLiteral("Background color for torn off cams.");

CColorSelector::ColorPicker &defaultPicker()
{
    // Shared by every swatch, and empty until setDefaultColorPicker gives it a function.
    static CColorSelector::ColorPicker picker;
    return picker;
}

} // namespace

CColorSelector::CColorSelector(QWidget *parent)
    : QWidget(parent)
{
    // In the Tab order; a click leaves the focus where it was, as the runtime's did.
    setFocusPolicy(Qt::TabFocus);
}

void CColorSelector::setDefaultColorPicker(ColorPicker picker)
{
    defaultPicker() = std::move(picker);
}

void CColorSelector::setColorPicker(ColorPicker picker)
{
    m_picker = std::move(picker);
}

void CColorSelector::SetItsColor(const QColor &c)
{
    itsColor = c.toRgb();
    update();
}

QColor CColorSelector::GetItsColor() const
{
    return itsColor;
}

void CColorSelector::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), itsColor);
    p.setPen(QPen(Qt::black, 0));
    p.setBrush(Qt::NoBrush);
    p.drawRect(0, 0, width() - 1, height() - 1);
    if (hasFocus()) {
        QStyleOptionFocusRect option;
        option.initFrom(this);
        option.rect = rect().adjusted(1, 1, -1, -1);
        style()->drawPrimitive(QStyle::PE_FrameFocusRect, &option, &p, this);
    }
}

void CColorSelector::mousePressEvent(QMouseEvent *event)
{
    // The press is accepted so it does not pass to the parent; the pick waits for the release.
    event->accept();
}

void CColorSelector::mouseReleaseEvent(QMouseEvent *event)
{
    const QPoint pos = event->position().toPoint();
    // The first row and column and the last two of each do not count as a click.
    if (!(pos.x() > 0 && pos.x() < width() - 2 && pos.y() > 0 && pos.y() < height() - 2))
        return;
    // For a swatch 20 pixels wide, a release at x 1 to 17 gets here; a release at 0, 18 or 19 does
    // not.
    pick();
}

void CColorSelector::keyPressEvent(QKeyEvent *event)
{
    const int key = event->key();
    // Only presses with no modifier and no auto-repeat count. The keypad flag is ignored so that
    // keypad Enter still works. Any other key goes on to QWidget.
    const bool press = (key == Qt::Key_Space || key == Qt::Key_Select || key == Qt::Key_Return || key == Qt::Key_Enter)
        && !(event->modifiers() & ~Qt::KeypadModifier) && !event->isAutoRepeat();
    if (!press) {
        QWidget::keyPressEvent(event);
        return;
    }
    event->accept();
    pick();
}

void CColorSelector::focusInEvent(QFocusEvent *event)
{
    QWidget::focusInEvent(event);
    // Repaints so the focus rectangle appears.
    update();
}

void CColorSelector::focusOutEvent(QFocusEvent *event)
{
    QWidget::focusOutEvent(event);
    update();
}

void CColorSelector::pick()
{
    QColor chosen = itsColor;
    bool accepted = false;
    if (m_picker) {
        accepted = m_picker(chosen, kPrompt);
    } else if (defaultPicker()) {
        accepted = defaultPicker()(chosen, kPrompt);
    } else {
        const QColor c = Runtime::DialogSeam::getColor(chosen, this, kPrompt);
        // An invalid colour counts as a cancel and leaves the swatch as it was.
        accepted = c.isValid();
        if (accepted)
            chosen = c;
    }
    if (accepted)
        SetItsColor(chosen);
}
