/*
 * QDPoint keeps h and v in a four-byte record, and its arithmetic writes each result back through
 * Set into the same 16-bit fields. Coordinate conversions use the widget of QuickDraw's current
 * port, and MoveTo and LineTo draw through that port.
 */
#include "controls/qdpoint.h"

#include <cmath>

#include <QWidget>

#include "controls/qdrect.h"
#include "controls/quickdraw.h"

namespace {

// Takes a 64-bit product, then an integer division that truncates toward zero: 50 scaled from 200
// to 100 gives 25. A zero source side leaves the value unchanged.
int scaledSide(int value, int from, int to)
{
    if (from == 0)
        return value;
    return int(qint64(value) * to / from);
}

} // namespace

QDPoint::QDPoint(int h, int v)
{
    Set(h, v);
}

QDPoint::QDPoint(qint32 packed)
{
    const quint32 bits = quint32(packed);
    // The most significant byte goes first, so the high 16 bits fill the v field and the low 16
    // bits fill h; Value reverses this.
    m_pt = {uchar(bits >> 24), uchar(bits >> 16), uchar(bits >> 8), uchar(bits)};
}

qint32 QDPoint::Value() const
{
    return qint32((quint32(m_pt[0]) << 24) | (quint32(m_pt[1]) << 16) | (quint32(m_pt[2]) << 8) | m_pt[3]);
}

int QDPoint::H() const
{
    return QuickDraw::readField(m_pt.data() + 2);
}

int QDPoint::V() const
{
    return QuickDraw::readField(m_pt.data());
}

void QDPoint::setH(int h)
{
    QuickDraw::writeField(m_pt.data() + 2, h);
}

void QDPoint::setV(int v)
{
    QuickDraw::writeField(m_pt.data(), v);
}

void QDPoint::Set(int h, int v)
{
    setV(v);
    setH(h);
}

void QDPoint::GlobalToLocal()
{
    // Without a port widget, the point stays as it was.
    if (const QWidget *widget = QuickDraw::currentPort().widget) {
        const QPoint local = widget->mapFromGlobal(QPoint(H(), V()));
        Set(local.x(), local.y());
    }
}

void QDPoint::LocalToGlobal()
{
    if (const QWidget *widget = QuickDraw::currentPort().widget) {
        const QPoint global = widget->mapToGlobal(QPoint(H(), V()));
        Set(global.x(), global.y());
    }
}

void QDPoint::Add(const QDPoint &other)
{
    Set(H() + other.H(), V() + other.V());
}

void QDPoint::Add(int dh, int dv)
{
    Set(H() + dh, V() + dv);
}

void QDPoint::Subtract(const QDPoint &other)
{
    Set(H() - other.H(), V() - other.V());
}

QDPoint QDPoint::Delta(const QDPoint &other) const
{
    return QDPoint(H() - other.H(), V() - other.V());
}

void QDPoint::MoveTo() const
{
    QuickDraw::QDMoveTo(H(), V());
}

void QDPoint::LineTo() const
{
    QuickDraw::QDLineTo(H(), V());
}

void QDPoint::Scale(const QDRect &source, const QDRect &destination)
{
    const int h = scaledSide(H(), source.Width(), destination.Width());
    const int v = scaledSide(V(), source.Height(), destination.Height());
    // Each side is kept at 1 or more, so a size shrunk below a pixel still has extent.
    Set(std::max(1, h), std::max(1, v));
}

void QDPoint::Map(const QDRect &source, const QDRect &destination)
{
    // The offset from source's top-left is scaled, then added to destination's top-left. With
    // source left 0 and width 200, and destination left 10 and width 100, an h of 50 becomes 35.
    Set(scaledSide(H() - source.Left(), source.Width(), destination.Width()) + destination.Left(),
        scaledSide(V() - source.Top(), source.Height(), destination.Height()) + destination.Top());
}

QDPoint QDPoint::GetRot(const QDPoint &centre, int angle) const
{
    const double r = Math::Rad(angle);
    const QDPoint d(H() - centre.H(), V() - centre.V());
    const double dx = d.H();
    const double dy = d.V();
    // The offset from the centre is rotated and rounded: a quarter turn takes (10, 0) about (0, 0)
    // to (0, -10), which is upward, since v grows downward.
    const int h = int(std::round(std::cos(r) * dx + std::sin(r) * dy)) + centre.H();
    const int v = int(std::round(-std::sin(r) * dx + std::cos(r) * dy)) + centre.V();
    return QDPoint(h, v);
}
