#include "controls/cpictscroller.h"

#include <algorithm>
#include <utility>

#include <QContextMenuEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QScreen>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#include "boundedreader.h"
#include "controls/accessiblecontrols.h"
#include "controls/cpictscrollerbar.h"
#include "controls/edgelocks.h"
#include "controls/picturefit.h"
#include "shared/decodepool.h"

namespace {

// Cursors of a picture that can be grabbed and of one that is held.
const Qt::CursorShape kGrabCursor = Qt::OpenHandCursor;
const Qt::CursorShape kHeldCursor = Qt::ClosedHandCursor;

QImage fastFormat(const QImage &picture)
{
    if (picture.isNull())
        return picture;
    const QImage::Format format = picture.hasAlphaChannel() ? QImage::Format_ARGB32_Premultiplied
                                                            : QImage::Format_RGB32;
    return picture.format() == format ? picture : picture.convertToFormat(format);
}

// The picture smoothly scaled to the size, in the format drawn fastest.
QImage smoothScaled(const QImage &picture, const QSize &size)
{
    if (picture.size() == size)
        return fastFormat(picture);
    return fastFormat(PictureBytes::smoothlyScaled(picture, size));
}

// A fit scale from a picture of at most this many pixels (a little over 2560 x 1600) is
// made in the paint that needs it: a few milliseconds, spread by Qt over its painting
// threads. Larger ones are made off the GUI thread, a bilinear draw standing in meanwhile.
constexpr qint64 kInlineScalePixels = 4200000;

// Fit scales run on a pool of their own, so that they neither wait behind nor hold up
// other work on the global pool.
Q_GLOBAL_STATIC(QThreadPool, scalePool)

} // namespace

CPictScroller::CPictScroller(QWidget *parent)
    : QWidget(parent)
    , m_scaleWatcher(new QFutureWatcher<QImage>(this))
    , m_largerReads(new DecodePool(this))
    , m_wholeReads(new DecodePool(this))
{
    AccessibleControls::install();
    connect(m_scaleWatcher, &QFutureWatcher<QImage>::finished, this, &CPictScroller::scaleFinished);
    reset();
}

void CPictScroller::reset()
{
    m_picX = 0;
    m_picY = 0;
    setCursor(Qt::ArrowCursor);
    m_dragXEnabled = true;
    m_dragYEnabled = true;
    m_currPicture = QImage();
    m_source = {};
    ++m_pictureTicket;
    m_largerReads->cancel();
    m_largerRead = LargerRead::None;
    m_drawPicture = QImage();
    m_scaledCache = QImage();
    m_hScroll = nullptr;
    m_vScroll = nullptr;
    m_quietHScrollMode = false;
    m_quietVScrollMode = false;
    m_handScrollEnabled = true;
}

void CPictScroller::open()
{
    if (m_opened)
        return;
    m_opened = true;
    reset();
    Q_EMIT Open();
}

void CPictScroller::showEvent(QShowEvent *event)
{
    open();
    QWidget::showEvent(event);
}

void CPictScroller::SetPicture(const QImage &picture, const Utilidades::PictureSource &source)
{
    const QRect before = drawnArea();
    m_currPicture = picture;
    m_source = picture.isNull() ? Utilidades::PictureSource() : source;
    ++m_pictureTicket;
    m_largerReads->cancel();
    m_largerRead = LargerRead::None;
    m_drawPicture = fastFormat(m_currPicture);
    m_scaledCache = QImage();
    if (picture.isNull() || m_fitPic) {
        SetXDragEnabled(false);
        SetYDragEnabled(false);
        updateDrawnArea(before);
        return;
    }
    // At natural size the picture is wanted whole; until it is read, what came stands in.
    if (!m_source.isNull())
        readLarger(QSize());
    placeAtCorner();
    updateDrawnArea(before);
}

void CPictScroller::placeAtCorner()
{
    const int pw = m_currPicture.width();
    const int ph = m_currPicture.height();
    const QSize area = pictureArea().size();
    if (pw > area.width()) {
        m_picX = 0;
        SetXDragEnabled(true);
    } else {
        SetXDragEnabled(false);
        m_picX = pw == area.width() ? 0 : PictureFit::centredOffset(area.width(), pw);
    }
    if (ph > area.height()) {
        m_picY = 0;
        SetYDragEnabled(true);
    } else {
        SetYDragEnabled(false);
        m_picY = ph == area.height() ? 0 : PictureFit::centredOffset(area.height(), ph);
    }
}

QRect CPictScroller::drawnArea() const
{
    if (m_currPicture.isNull())
        return QRect();
    if (m_useBackColor)
        return rect();
    // The frame lies one pixel outside the picture all round.
    return pictureRect().adjusted(-1, -1, 1, 1) & rect();
}

void CPictScroller::updateDrawnArea(const QRect &before)
{
    // The view draws nothing outside the picture and its frame: what lies beneath shows
    // there, the same before and after, and is not painted again.
    update(QRegion(before) + drawnArea());
}

void CPictScroller::SetFitPicture(bool fit)
{
    if (fit == m_fitPic)
        return;
    m_fitPic = fit;
    if (!fit && !m_source.isNull())
        readLarger(QSize());
    if (fit) {
        SetYDragEnabled(false);
        SetXDragEnabled(false);
    } else {
        place();
    }
    update();
}

void CPictScroller::withWholePicture(qint64 extraBytes, std::function<void(const QImage &whole)> use)
{
    PictureBytes::DecodeBudget &budget = PictureBytes::DecodeBudget::process();
    if (m_source.isNull()) {
        // Held at its own size already; what the command keeps beside it is counted
        // too, and waits its turn like a read when others hold the room now.
        if (m_currPicture.isNull() || extraBytes <= 0) {
            use(m_currPicture);
            return;
        }
        PictureBytes::DecodeBudget::Refusal why = PictureBytes::DecodeBudget::Refusal::None;
        const std::optional<QImage> held = budget.hold(m_currPicture, extraBytes, &why);
        if (held || why != PictureBytes::DecodeBudget::Refusal::Busy) {
            use(held.value_or(QImage()));
            return;
        }
    }
    // A command asked while the read for another waits its turn is handed the same
    // picture: a newer read takes the place of one waiting, and no command is dropped.
    m_wholeUses.push_back(std::move(use));
    if (m_wholeUses.size() > 1 && m_wholeTicket == m_pictureTicket)
        return;
    m_wholeTicket = m_pictureTicket;
    // Not kept by the view, which needs it no larger than its screen: the command holds
    // it, and what it makes of it, for as long as it keeps them.
    m_wholeReads->run(
        [read = m_source.read, picture = m_currPicture, extraBytes] {
            if (!read)
                return PictureBytes::DecodeBudget::process().hold(picture, extraBytes).value_or(QImage());
            PictureBytes::DecodeBudget::KeepScope keep(extraBytes);
            return keep.hold(read(QSize()));
        },
        [this](const QImage &whole) {
            // A command may close the window; the ones after it go with it.
            const QPointer<CPictScroller> self(this);
            for (const auto &use : std::exchange(m_wholeUses, {})) {
                if (!self)
                    return;
                use(whole);
            }
        });
}

void CPictScroller::readLarger(const QSize &bound)
{
    if (m_source.isNull() || m_largerRead == LargerRead::Pending)
        return;
    // Once for each picture; whole at natural size even after one for the screen.
    if (m_largerRead != LargerRead::None && !(bound.isEmpty() && m_largerRead == LargerRead::Done))
        return;
    m_largerRead = LargerRead::Pending;
    // Held by the view for as long as it shows it, in the format it is drawn in.
    m_largerReads->run(
        [read = m_source.read, bound] {
            PictureBytes::DecodeBudget::KeepScope keep;
            return keep.hold(fastFormat(read(bound)));
        },
                       [this, ticket = m_pictureTicket, whole = bound.isEmpty()](const QImage &picture) {
                           largerRead(ticket, whole, picture);
                       });
}

void CPictScroller::largerRead(quint64 ticket, bool whole, const QImage &picture)
{
    if (ticket != m_pictureTicket)
        return;
    if (picture.isNull()) {
        m_largerRead = LargerRead::Failed;
        update(drawnArea());
        Q_EMIT largerPictureRefused();
        return;
    }
    m_largerRead = LargerRead::Done;
    const QRect before = drawnArea();
    // Its screen may show it no larger than it is held.
    const bool larger = picture.width() > m_currPicture.width() || picture.height() > m_currPicture.height();
    if (larger) {
        m_currPicture = picture;
        m_drawPicture = picture;
        m_scaledCache = QImage();
    }
    if (whole)
        m_source = {};
    if (!m_fitPic) {
        if (!m_source.isNull())
            readLarger(QSize());
        if (larger)
            placeAtCorner();
    }
    updateDrawnArea(before);
}

QSize CPictScroller::pictureBound() const
{
    const QSize area = pictureArea().size();
    return m_fitPic && !area.isEmpty() ? area : QSize();
}

void CPictScroller::SetBackColor(bool use, const QColor &color)
{
    m_useBackColor = use;
    m_backColor = color;
    update();
}

void CPictScroller::SetScrollBars(CPictScrollerBar *hBar, CPictScrollerBar *vBar)
{
    m_hScroll = hBar;
    m_vScroll = vBar;
    if (vBar) {
        vBar->move(x() + width(), y() - 1 + m_topMargin);
        vBar->resize(vBar->width(), std::max(0, height() + 2 - m_topMargin));
        EdgeLocks::set(vBar, {false, true, true, true});
        vBar->setEnabled(false);
        vBar->SetScroller(this);
        vBar->SetType(2);
    }
    if (hBar) {
        hBar->move(x() - 1 + m_leftMargin, y() + height());
        hBar->resize(std::max(0, width() + 2 - m_leftMargin), hBar->height());
        EdgeLocks::set(hBar, {true, false, true, true});
        hBar->setEnabled(false);
        hBar->SetScroller(this);
        hBar->SetType(1);
    }
    SetHandScroll(false);
}

void CPictScroller::SetHandScroll(bool enabled)
{
    m_handScrollEnabled = enabled;
    setCursor(enabled ? kGrabCursor : Qt::ArrowCursor);
}

CPictScroller::Axis CPictScroller::xAxis()
{
    return {m_picX, m_dragXEnabled, m_quietHScrollMode, m_wasXCentered, m_hScroll.data(),
            m_currPicture.width(), pictureArea().width()};
}

CPictScroller::Axis CPictScroller::yAxis()
{
    return {m_picY, m_dragYEnabled, m_quietVScrollMode, m_wasYCentered, m_vScroll.data(),
            m_currPicture.height(), pictureArea().height()};
}

void CPictScroller::setDragEnabled(const Axis &axis, bool enabled)
{
    axis.dragEnabled = enabled;
    if (!enabled) {
        if (axis.bar)
            axis.bar->setEnabled(false);
        return;
    }
    if (axis.quietMode) {
        axis.quietMode = false;
        return;
    }
    if (!axis.bar || m_currPicture.isNull())
        return;
    const int maximum = std::max(0, axis.pictureSize - axis.viewSize);
    // A bar switched off while the offsets stayed (fit mode) must come back on too.
    if (axis.bar->maximum() != maximum || axis.bar->value() != -axis.offset || !axis.bar->isEnabled()) {
        axis.bar->setMaximum(maximum);
        axis.bar->setSingleStep(16);
        axis.bar->setValue(-axis.offset);
        axis.bar->setEnabled(true);
    }
}

void CPictScroller::SetXDragEnabled(bool enabled)
{
    setDragEnabled(xAxis(), enabled);
}

void CPictScroller::SetYDragEnabled(bool enabled)
{
    setDragEnabled(yAxis(), enabled);
}

void CPictScroller::BarChanged(CPictScrollerBar *bar)
{
    if (!bar)
        return;
    const int v = bar->value();
    if (bar->GetType() == 1) {
        if (m_picX != -v) {
            m_quietHScrollMode = true;
            m_picX = -v;
        }
    } else if (m_picY != -v) {
        m_quietVScrollMode = true;
        m_picY = -v;
    }
    place();
    update();
}

void CPictScroller::AddOwnedControl(QWidget *control)
{
    m_ownedControls.append(control);
}

void CPictScroller::ShowHide(bool visible)
{
    if (m_vScroll)
        m_vScroll->setVisible(visible);
    if (m_hScroll)
        m_hScroll->setVisible(visible);
    for (const QPointer<QWidget> &control : std::as_const(m_ownedControls)) {
        if (control)
            control->setVisible(visible);
    }
    setVisible(visible);
}

void CPictScroller::UpdatePic()
{
    if (m_currPicture.isNull())
        return;
    place();
    repaint();
}

void CPictScroller::place()
{
    if (m_currPicture.isNull() || m_fitPic)
        return;
    placeAxis(xAxis());
    placeAxis(yAxis());
}

void CPictScroller::placeAxis(const Axis &axis)
{
    if (axis.pictureSize > axis.viewSize) {
        if (axis.wasCentered) {
            // A picture that was centred and has become larger starts at its edge.
            axis.offset = 0;
            axis.wasCentered = false;
        } else if (qint64(axis.offset) + axis.pictureSize < axis.viewSize) {
            axis.offset = axis.viewSize - axis.pictureSize;
        }
        setDragEnabled(axis, true);
    } else {
        axis.offset = axis.pictureSize == axis.viewSize ? 0 : PictureFit::centredOffset(axis.viewSize, axis.pictureSize);
        setDragEnabled(axis, false);
        axis.wasCentered = true;
    }
}

QRect CPictScroller::pictureArea() const
{
    return QRect(m_frameRoom, m_frameRoom, std::max(0, width() - 2 * m_frameRoom),
                 std::max(0, height() - 2 * m_frameRoom));
}

void CPictScroller::setFrameRoom(bool room)
{
    if (int(room) == m_frameRoom)
        return;
    const QRect before = drawnArea();
    m_frameRoom = int(room);
    if (!m_currPicture.isNull() && !m_fitPic)
        placeAtCorner();
    updateDrawnArea(before);
}

QRect CPictScroller::pictureRect() const
{
    if (m_currPicture.isNull())
        return QRect();
    const QRect area = pictureArea();
    if (!m_fitPic)
        return QRect(area.x() + m_picX, area.y() + m_picY, m_currPicture.width(), m_currPicture.height());
    const QSize whole = pictureSize();
    const QSize size = PictureFit::fitSize(whole.width(), whole.height(), area.width(), area.height());
    return QRect(area.x() + PictureFit::centredOffset(area.width(), size.width()),
                 area.y() + PictureFit::centredOffset(area.height(), size.height()), size.width(), size.height());
}

const QImage *CPictScroller::scaledPicture(const QSize &size) const
{
    if (!m_scaledCache.isNull() && m_scaledCache.size() == size && m_scaledKey == m_currPicture.cacheKey())
        return &m_scaledCache;
    return nullptr;
}

bool CPictScroller::scalesInline() const
{
    return qint64(m_currPicture.width()) * m_currPicture.height() <= kInlineScalePixels;
}

void CPictScroller::requestScale(const QSize &size)
{
    const qint64 key = m_currPicture.cacheKey();
    if (!m_scaleBusy) {
        startScale(size);
    } else if (m_scaleKey != key || m_scaleSize != size) {
        // Started when the one in flight is done, if the view still wants it then.
        m_nextScaleKey = key;
        m_nextScaleSize = size;
    }
}

void CPictScroller::startScale(const QSize &size)
{
    m_scaleBusy = true;
    m_scaleKey = m_currPicture.cacheKey();
    m_scaleSize = size;
    m_nextScaleSize = QSize();
    m_scaleWatcher->setFuture(
        QtConcurrent::run(scalePool(), [picture = m_currPicture, size] { return smoothScaled(picture, size); }));
}

void CPictScroller::scaleFinished()
{
    m_scaleBusy = false;
    const qint64 key = m_currPicture.cacheKey();
    const QSize wanted = m_fitPic ? pictureRect().size() : QSize();
    // A newer picture or another size since it started makes the result worthless.
    if (m_scaleKey == key && m_scaleSize == wanted) {
        m_scaledCache = m_scaleWatcher->result();
        m_scaledKey = key;
        update(drawnArea());
        Q_EMIT pictureScaled(m_scaleSize);
    } else if (m_nextScaleSize.isValid() && m_nextScaleKey == key && m_nextScaleSize == wanted
               && !scaledPicture(wanted)) {
        startScale(wanted);
    }
    m_nextScaleSize = QSize();
}

void CPictScroller::paintPicture(QPainter &painter)
{
    if (m_currPicture.isNull())
        return;
    if (m_useBackColor)
        painter.fillRect(rect(), m_backColor);
    const QRect target = pictureRect();
    if (target.isEmpty())
        return;
    // A picture larger than the view keeps off the frame's room, where the frame is
    // drawn along the edge that cuts it.
    const QRect area = pictureArea();
    const QRect shown = target & area;
    if (shown.isEmpty())
        return;
    const bool cut = shown != target;
    if (cut) {
        painter.save();
        painter.setClipRect(shown, Qt::IntersectClip);
    }
    if (m_fitPic) {
        // Larger than what the view holds of it: read again, as large as the screen shows
        // it. A pixel more is what a reader's rounding of the same fit may leave.
        if (target.width() > m_currPicture.width() + 1 || target.height() > m_currPicture.height() + 1) {
            const QScreen *shown = screen();
            readLarger(target.size().expandedTo(shown ? shown->availableGeometry().size() : QSize()));
        }
        if (target.size() == m_currPicture.size()) {
            painter.drawImage(target.topLeft(), m_drawPicture);
        } else if (const QImage *scaled = scaledPicture(target.size())) {
            painter.drawImage(target.topLeft(), *scaled);
        } else if (m_largerRead != LargerRead::Pending && scalesInline()) {
            m_scaledCache = smoothScaled(m_drawPicture, target.size());
            m_scaledKey = m_currPicture.cacheKey();
            painter.drawImage(target.topLeft(), m_scaledCache);
            Q_EMIT pictureScaled(target.size());
        } else {
            // Shown at once, without a full-size copy, until the better scale arrives;
            // that one starts after this draw, which would otherwise share Qt's
            // painting threads with it.
            const bool smooth = painter.testRenderHint(QPainter::SmoothPixmapTransform);
            painter.setRenderHint(QPainter::SmoothPixmapTransform);
            painter.drawImage(target, m_drawPicture);
            painter.setRenderHint(QPainter::SmoothPixmapTransform, smooth);
            if (m_largerRead != LargerRead::Pending)
                requestScale(target.size());
        }
    } else {
        painter.drawImage(target.topLeft(), m_drawPicture);
    }
    if (cut)
        painter.restore();
    // One pixel outside what is shown of the picture all round, so that none of it is
    // covered (a 16 x 16 icon keeps its last column and row, a picture of one pixel its
    // only one); four filled lines cost less than stroking a rectangle.
    const int left = shown.x() - 1;
    const int top = shown.y() - 1;
    const int w = shown.width() + 2;
    const int h = shown.height() + 2;
    painter.fillRect(QRect(left, top, w, 1), Qt::black);
    painter.fillRect(QRect(left, top + h - 1, w, 1), Qt::black);
    painter.fillRect(QRect(left, top, 1, h), Qt::black);
    painter.fillRect(QRect(left + w - 1, top, 1, h), Qt::black);
}

void CPictScroller::paintEvent(QPaintEvent *)
{
    place();
    QPainter painter(this);
    paintPicture(painter);
}

void CPictScroller::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    place();
}

void CPictScroller::mousePressEvent(QMouseEvent *event)
{
    m_dragging = false;
    m_contextClick = false;
    if (event->button() == Qt::RightButton) {
        m_contextClick = true;
        event->accept();
        Q_EMIT DoContextualClick();
        return;
    }
    const QPoint pos = event->position().toPoint();
    m_lastX = pos.x();
    m_lastY = pos.y();
    if ((m_dragXEnabled || m_dragYEnabled) && m_handScrollEnabled) {
        setCursor(kHeldCursor);
        m_dragging = true;
        event->accept();
        return;
    }
    event->ignore();
}

void CPictScroller::mouseMoveEvent(QMouseEvent *event)
{
    if (!m_dragging || m_currPicture.isNull()) {
        event->ignore();
        return;
    }
    const QPoint pos = event->position().toPoint();
    const qint64 nx = qint64(m_picX) + (pos.x() - m_lastX);
    const qint64 ny = qint64(m_picY) + (pos.y() - m_lastY);
    int dx = 0;
    int dy = 0;
    // A step that would uncover part of the view is dropped on that axis as a whole.
    const QSize area = pictureArea().size();
    if (m_dragXEnabled && nx <= 0 && nx + m_currPicture.width() >= area.width()) {
        dx = pos.x() - m_lastX;
        m_picX = int(nx);
    }
    m_lastX = pos.x();
    if (m_dragYEnabled && ny <= 0 && ny + m_currPicture.height() >= area.height()) {
        dy = pos.y() - m_lastY;
        m_picY = int(ny);
    }
    m_lastY = pos.y();
    place();
    update();
    if (dx != 0 && m_hScroll)
        m_hScroll->update();
    if (dy != 0 && m_vScroll)
        m_vScroll->update();
}

void CPictScroller::mouseReleaseEvent(QMouseEvent *event)
{
    if (m_dragging)
        setCursor(kGrabCursor);
    m_dragging = false;
    m_contextClick = false;
    event->accept();
}

void CPictScroller::contextMenuEvent(QContextMenuEvent *event)
{
    // The mouse's contextual click is taken at the press; this is the keyboard's.
    if (event->reason() != QContextMenuEvent::Mouse)
        Q_EMIT DoContextualClick();
    event->accept();
}
