/*
 * A splitter bar that follows the mouse between its bounds and then moves the registered controls
 * by the distance it travelled. A press saves the bar's position, and each move places the bar.
 * SetEndPositions then widens the left control and the left list, and shifts the right control and
 * the right list, by the distance since the save. Without live resize this happens once, at the
 * release. With live resize it happens at every move, and the position is saved again after each,
 * so each step applies only the newest distance.
 */
#include "controls/cdivisor.h"

#include <cmath>

#include <QMouseEvent>
#include <QPainter>

#include "controls/accessiblecontrols.h"
#include "controls/controlresources.h"
#include "controls/edgelocks.h"
#include "controls/pictureextensions.h"

namespace {

const int kGripPicture = 6011; // the grip, image and mask side by side

} // namespace

CDivisor::CDivisor(QWidget *parent)
    : QWidget(parent)
{
    AccessibleControls::install();
}

void CDivisor::open()
{
    if (m_opened)
        return;
    m_opened = true;
    setCursor(Qt::OpenHandCursor);
    m_minPos = 0;
    m_maxPos = 1000;
    m_liveResize = false;
    m_divPicture = PictureExtensions::GetPictureAndMask(ControlResources::picture(kGripPicture));
    Q_EMIT Open();
}

void CDivisor::showEvent(QShowEvent *event)
{
    open();
    QWidget::showEvent(event);
}

void CDivisor::SetLeftRightControls(QWidget *leftCtl, QWidget *rightCtl)
{
    m_leftControl = leftCtl;
    m_rightControl = rightCtl;
}

void CDivisor::AppendLeftControl(QWidget *ctl)
{
    // A null control is ignored. A listed control that is deleted later is skipped, because its
    // QPointer then reads null.
    if (ctl)
        m_leftControlsList.append(ctl);
}

void CDivisor::AppendRightControl(QWidget *ctl)
{
    if (ctl)
        m_rightControlsList.append(ctl);
}

void CDivisor::SaveInitPositions()
{
    m_initLeft = x();
    if (m_leftControl)
        m_leftControlInitWidth = m_leftControl->width();
    if (m_rightControl) {
        m_rightControlInitLeft = m_rightControl->x();
        m_rightControlInitWidth = m_rightControl->width();
    }
}

void CDivisor::SetEndPositions()
{
    // For example, a bar saved at 200 and now at 230 gives a delta of 30. The left control grows
    // by 30, and the right control moves 30 to the right and shrinks by 30.
    const int delta = x() - m_initLeft;
    // No control is squeezed below a width of 0, however far the bar went.
    auto setWidth = [](QWidget *ctl, int w) { ctl->resize(std::max(0, w), ctl->height()); };
    if (delta != 0) {
        if (m_leftControl)
            setWidth(m_leftControl, m_leftControl->width() + delta);
        if (m_rightControl) {
            m_rightControl->move(m_rightControl->x() + delta, m_rightControl->y());
            setWidth(m_rightControl, m_rightControl->width() - delta);
        }
    }
    for (const QPointer<QWidget> &ctl : std::as_const(m_rightControlsList)) {
        if (!ctl)
            continue;
        ctl->move(ctl->x() + delta, ctl->y());
        // Every right-list control moves with the bar. Only one locked to its right edge also
        // shrinks, so that its right edge stays where it was.
        if (EdgeLocks::get(ctl).right)
            setWidth(ctl, ctl->width() - delta);
    }
    for (const QPointer<QWidget> &ctl : std::as_const(m_leftControlsList)) {
        if (ctl)
            setWidth(ctl, ctl->width() + delta);
    }
    Q_EMIT PosChanged();
}

int CDivisor::clamped(int pos) const
{
    if (pos > m_maxPos)
        return m_maxPos;
    if (pos < m_minPos)
        return m_minPos;
    return pos;
}

void CDivisor::SetLeftPos(int pos)
{
    move(clamped(pos), y());
}

void CDivisor::paintEvent(QPaintEvent *)
{
    if (m_divPicture.isNull())
        return;
    QPainter painter(this);
    // The picture is centred in the bar, with the half-pixel remainder truncated toward zero. For
    // example, an 11-wide picture in a 6-wide bar starts at -2.
    const int px = static_cast<int>(std::trunc(width() / 2.0 - m_divPicture.width() / 2.0));
    const int py = static_cast<int>(std::trunc(height() / 2.0 - m_divPicture.height() / 2.0));
    painter.drawImage(px, py, m_divPicture);
}

void CDivisor::mousePressEvent(QMouseEvent *event)
{
    setCursor(Qt::ClosedHandCursor);
    // The grab point inside the bar is kept so that the bar moves by the pointer's travel instead
    // of jumping its left edge to the pointer.
    m_initX = event->position().toPoint().x();
    m_held = true;
    SaveInitPositions();
    event->accept();
}

void CDivisor::mouseMoveEvent(QMouseEvent *event)
{
    if (!m_held)
        return;
    // Computed in 64 bits so that a far pointer position cannot overflow before the value is
    // clamped to int.
    const qint64 newLeft = qint64(x()) + event->position().toPoint().x() - m_initX;
    // Both bounds test the unclamped position: with minPos above maxPos, maxPos wins
    // for positions above it.
    int left = int(std::clamp<qint64>(newLeft, INT_MIN, INT_MAX));
    if (newLeft < m_minPos)
        left = m_minPos;
    if (newLeft > m_maxPos)
        left = m_maxPos;
    move(left, y());
    if (m_liveResize) {
        SetEndPositions();
        SaveInitPositions();
    }
}

void CDivisor::mouseReleaseEvent(QMouseEvent *event)
{
    setCursor(Qt::OpenHandCursor);
    event->accept();
    if (!m_held)
        return;
    m_held = false;
    // Only a release that follows a press here applies the move.
    if (!m_liveResize)
        SetEndPositions();
}
