/*
 * QDRect holds a rectangle as an eight-byte record of top, left, bottom and right, read and
 * written through QuickDraw's field helpers. Geometry operations rebuild the edges from the
 * current ones. Intersecting and insetting clear the record to all zeros when nothing is left. The
 * drawing calls funnel into draw, which paints with the painter of QuickDraw's current port. The
 * pattern fills build a brush first and then take the same path.
 */
#include "controls/qdrect.h"

#include <cmath>

#include <QDataStream>
#include <QPainter>
#include <QWidget>

#include "controls/quickdraw.h"

namespace {

int truncated(double v)
{
    return static_cast<int>(std::trunc(v));
}

// Bits are read most significant first, as the leftmost pixel. A set bit takes the pen colour and
// a clear bit the background colour, so the tile follows the painter's colours at the time of the
// call.
QBrush patternBrush(const QDPattern &pattern, const QPainter &painter)
{
    QImage tile(8, 8, QImage::Format_Mono);
    tile.setColor(0, painter.background().color().rgba());
    tile.setColor(1, painter.pen().color().rgba());
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x)
            tile.setPixel(x, y, (pattern.bits[y] >> (7 - x)) & 1);
    return QBrush(tile);
}

} // namespace

QDRect::QDRect() = default;

QDRect::QDRect(const std::array<uchar, 8> &record)
    : m_ptr(record)
{
}

QDRect::QDRect(int left, int top, int width, int height)
{
    SetRect(left, top, width, height);
}

// Both arguments are packed points. With normalise, Pt2Rect orders the corners; otherwise first is
// taken as top-left and second as bottom-right, as given.
QDRect::QDRect(qint32 first, qint32 second, bool normalise)
{
    const QDPoint a(first);
    const QDPoint b(second);
    if (normalise) {
        Pt2Rect(a, b);
        return;
    }
    setEdges(a.H(), a.V(), b.H(), b.V());
}

// The record holds top at byte 0, left at 2, bottom at 4 and right at 6.
int QDRect::Top() const { return QuickDraw::readField(m_ptr.data()); }
int QDRect::Left() const { return QuickDraw::readField(m_ptr.data() + 2); }
int QDRect::Bottom() const { return QuickDraw::readField(m_ptr.data() + 4); }
int QDRect::Right() const { return QuickDraw::readField(m_ptr.data() + 6); }
void QDRect::setTop(int v) { QuickDraw::writeField(m_ptr.data(), v); }
void QDRect::setLeft(int v) { QuickDraw::writeField(m_ptr.data() + 2, v); }
void QDRect::setBottom(int v) { QuickDraw::writeField(m_ptr.data() + 4, v); }
void QDRect::setRight(int v) { QuickDraw::writeField(m_ptr.data() + 6, v); }

void QDRect::setEdges(int left, int top, int right, int bottom)
{
    setTop(top);
    setLeft(left);
    setBottom(bottom);
    setRight(right);
}

void QDRect::setEdgesOrEmpty(int left, int top, int right, int bottom)
{
    // An inverted or zero-sized result clears the whole record instead of keeping crossed edges:
    // insetting 0,0,10,10 by 6 gives all zeros.
    if (right <= left || bottom <= top)
        m_ptr = {};
    else
        setEdges(left, top, right, bottom);
}

void QDRect::SetRect(int left, int top, int width, int height)
{
    m_ptr = {};
    setEdges(left, top, left + width, top + height);
}

void QDRect::Offset(int dh, int dv)
{
    // Each delta is cut to 16 bits before it is added.
    setEdges(Left() + qint16(dh), Top() + qint16(dv), Right() + qint16(dh), Bottom() + qint16(dv));
}

void QDRect::Inset(int dh, int dv)
{
    setEdgesOrEmpty(Left() + qint16(dh), Top() + qint16(dv), Right() - qint16(dh), Bottom() - qint16(dv));
}

void QDRect::Intersect(const QDRect &other)
{
    setEdgesOrEmpty(std::max(Left(), other.Left()), std::max(Top(), other.Top()),
                    std::min(Right(), other.Right()), std::min(Bottom(), other.Bottom()));
}

void QDRect::Union(const QDRect &other)
{
    setEdges(std::min(Left(), other.Left()), std::min(Top(), other.Top()), std::max(Right(), other.Right()),
             std::max(Bottom(), other.Bottom()));
}

bool QDRect::PointInRect(const QDPoint &p) const
{
    // Right and bottom edges are excluded, so a rectangle from 0 to 10 contains h 0 through 9.
    return p.H() >= Left() && p.H() < Right() && p.V() >= Top() && p.V() < Bottom();
}

int QDRect::PointToAngle(const QDPoint &p) const
{
    // Offsets from the centre are divided by the half sides, so the angle follows the rectangle's
    // proportions, and atan2(dx, dy) measures clockwise from 12 o'clock. In a 100 x 50 rectangle
    // at 0,0, the point (100, 0) gives dx 1 and dy 1, so 45 degrees. A side without extent divides
    // by 1.
    const double halfW = Width() > 0 ? Width() / 2.0 : 1.0;
    const double halfH = Height() > 0 ? Height() / 2.0 : 1.0;
    const double dx = (p.H() - (Left() + Width() / 2.0)) / halfW;
    const double dy = ((Top() + Height() / 2.0) - p.V()) / halfH;
    double degrees = std::atan2(dx, dy) * 180.0 / 3.141592653589793;
    if (degrees < 0)
        degrees += 360.0;
    return truncated(degrees) % 360;
}

void QDRect::Map(const QDRect &source, const QDRect &destination)
{
    QDPoint topLeft = TopLeft();
    QDPoint bottomRight = BottomRight();
    topLeft.Map(source, destination);
    bottomRight.Map(source, destination);
    setEdges(topLeft.H(), topLeft.V(), bottomRight.H(), bottomRight.V());
}

void QDRect::Pt2Rect(const QDPoint &a, const QDPoint &b)
{
    setEdges(std::min(a.H(), b.H()), std::min(a.V(), b.V()), std::max(a.H(), b.H()), std::max(a.V(), b.V()));
}

void QDRect::GlobalToLocal()
{
    // Converting the local origin gives the offset between the two coordinate systems, which is
    // then applied to all four edges; without a port widget the offset is zero.
    QDPoint origin(0, 0);
    origin.GlobalToLocal();
    Offset(origin.H(), origin.V());
}

void QDRect::LocalToGlobal()
{
    QDPoint origin(0, 0);
    origin.LocalToGlobal();
    Offset(origin.H(), origin.V());
}

QDRect QDRect::GetScaled(double factor) const
{
    // Position and size are each scaled and truncated separately: a factor of 1.5 on left 3 and
    // width 5 gives left 4 and width 7.
    return QDRect(truncated(Left() * factor), truncated(Top() * factor), truncated(Width() * factor),
                  truncated(Height() * factor));
}

void QDRect::ReadFromBinaryStream(QDataStream &stream)
{
    qint16 top = 0, left = 0, bottom = 0, right = 0;
    // The fields are read in record order, as signed 16-bit numbers in the stream's byte order.
    stream >> top >> left >> bottom >> right;
    setEdges(left, top, right, bottom);
}

void QDRect::CenterInRect(const QDRect &container)
{
    // An equal side copies the container's edges exactly. Otherwise the side is centred with
    // truncation, so a 31-wide rectangle in 0..100 goes to 34..65.
    const int cx = truncated(container.Left() + container.Width() / 2.0);
    const int cy = truncated(container.Top() + container.Height() / 2.0);
    if (container.Width() == Width()) {
        setLeft(container.Left());
        setRight(container.Right());
    } else {
        const int w = Width();
        const int left = truncated(cx - w / 2.0);
        setLeft(left);
        setRight(left + w);
    }
    if (container.Height() == Height()) {
        setTop(container.Top());
        setBottom(container.Bottom());
    } else {
        const int h = Height();
        const int top = truncated(cy - h / 2.0);
        setTop(top);
        setBottom(top + h);
    }
}

void QDRect::FitInRect(QDRect &item, float &scale) const
{
    // An item exactly as tall as this rectangle takes the other branch, where a ratio of 1 keeps
    // its size.
    const bool fits = item.Width() <= Width() && item.Height() < Height();
    if (fits) {
        scale = 1.0f;
    } else {
        // A side without extent sets no limit.
        const double across = item.Width() > 0 ? double(Width()) / item.Width() : 1.0;
        const double down = item.Height() > 0 ? double(Height()) / item.Height() : 1.0;
        // The tighter ratio wins, capped at 1. A 200 x 50 item in 100 x 100 gets 0.5, becomes 100
        // x 25 at the origin, and is then centred at top 37.
        scale = float(std::min(std::min(across, down), 1.0));
        item.SetRect(0, 0, truncated(item.Width() * scale), truncated(item.Height() * scale));
    }
    item.CenterInRect(*this);
}

QDPoint QDRect::GetCenter() const
{
    return QDPoint(truncated(Left() + Width() / 2.0), truncated(Top() + Height() / 2.0));
}

void QDRect::draw(Shape shape, Op op, const QBrush *brush, int a, int b) const
{
    QPainter *painter = QuickDraw::currentPort().painter;
    // Nothing is drawn without a port painter or when IsEmpty is true. Save and restore keep the
    // pen, brush and composition changes below from reaching later drawing; antialiasing is off so
    // edges fall on whole pixels.
    if (!painter || IsEmpty())
        return;
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing, false);
    const QRect area(Left(), Top(), Width(), Height());
    const QColor foreground = painter->pen().color();
    if (op == Op::Frame) {
        // A zero-width pen draws a cosmetic one-pixel line in the current foreground colour.
        painter->setPen(QPen(foreground, 0));
        painter->setBrush(Qt::NoBrush);
    } else {
        painter->setPen(Qt::NoPen);
        if (op == Op::Fill)
            painter->setBrush(brush ? *brush : QBrush(foreground));
        else if (op == Op::Erase)
            painter->setBrush(painter->background());
        else {
            // This composition mode inverts every pixel under the shape; the black brush only
            // makes the shape filled.
            painter->setCompositionMode(QPainter::RasterOp_NotDestination);
            painter->setBrush(Qt::black);
        }
    }
    // A frame lies inside the rectangle: its outline runs along the last column and row.
    const QRect outline = op == Op::Frame ? area.adjusted(0, 0, -1, -1) : area;
    switch (shape) {
    case Shape::Rect:
        painter->drawRect(outline);
        break;
    case Shape::Rounded:
        // a and b are the width and height of the corner oval, halved into Qt's radii.
        painter->drawRoundedRect(outline, a / 2.0, b / 2.0, Qt::AbsoluteSize);
        break;
    case Shape::Oval:
        painter->drawEllipse(outline);
        break;
    case Shape::Arc: {
        // Clockwise from 12 o'clock to Qt's anticlockwise from 3 o'clock, in 16ths.
        const int start = (90 - a) * 16;
        const int span = -b * 16;
        if (op == Op::Frame)
            painter->drawArc(outline, start, span);
        else
            painter->drawPie(outline, start, span);
        break;
    }
    }
    painter->restore();
}

void QDRect::FrameRect() const { draw(Shape::Rect, Op::Frame); }
void QDRect::FillRect() const { draw(Shape::Rect, Op::Fill); }
void QDRect::EraseRect() const { draw(Shape::Rect, Op::Erase); }
void QDRect::InvertRect() const { draw(Shape::Rect, Op::Invert); }
void QDRect::FrameRounded(int w, int h) const { draw(Shape::Rounded, Op::Frame, nullptr, w, h); }
void QDRect::FillRounded(int w, int h) const { draw(Shape::Rounded, Op::Fill, nullptr, w, h); }
void QDRect::EraseRounded(int w, int h) const { draw(Shape::Rounded, Op::Erase, nullptr, w, h); }
void QDRect::InvertRounded(int w, int h) const { draw(Shape::Rounded, Op::Invert, nullptr, w, h); }
void QDRect::FrameOval() const { draw(Shape::Oval, Op::Frame); }
void QDRect::FillOval() const { draw(Shape::Oval, Op::Fill); }
void QDRect::EraseOval() const { draw(Shape::Oval, Op::Erase); }
void QDRect::InvertOval() const { draw(Shape::Oval, Op::Invert); }
void QDRect::FrameArc(int s, int a) const { draw(Shape::Arc, Op::Frame, nullptr, s, a); }
void QDRect::FillArc(int s, int a) const { draw(Shape::Arc, Op::Fill, nullptr, s, a); }
void QDRect::EraseArc(int s, int a) const { draw(Shape::Arc, Op::Erase, nullptr, s, a); }
void QDRect::InvertArc(int s, int a) const { draw(Shape::Arc, Op::Invert, nullptr, s, a); }

void QDRect::fillWith(Shape shape, const QDPattern &pattern, int a, int b) const
{
    // The mono tile needs the painter's pen and background colours, so without a port painter
    // nothing is filled.
    if (QPainter *painter = QuickDraw::currentPort().painter) {
        const QBrush brush = patternBrush(pattern, *painter);
        draw(shape, Op::Fill, &brush, a, b);
    }
}

void QDRect::fillWith(Shape shape, const QDPixPat &pattern, int a, int b) const
{
    // The pixel pattern's tile is used as the brush and repeats across the shape.
    const QBrush brush(pattern.tile);
    draw(shape, Op::Fill, &brush, a, b);
}

void QDRect::FillRect(const QDPattern &pattern) const { fillWith(Shape::Rect, pattern); }
void QDRect::FillRect(const QDPixPat &pattern) const { fillWith(Shape::Rect, pattern); }
void QDRect::FillRounded(int w, int h, const QDPattern &pattern) const { fillWith(Shape::Rounded, pattern, w, h); }
void QDRect::FillRounded(int w, int h, const QDPixPat &pattern) const { fillWith(Shape::Rounded, pattern, w, h); }
void QDRect::FillOval(const QDPattern &pattern) const { fillWith(Shape::Oval, pattern); }
void QDRect::FillOval(const QDPixPat &pattern) const { fillWith(Shape::Oval, pattern); }
void QDRect::FillArc(int s, int a, const QDPattern &pattern) const { fillWith(Shape::Arc, pattern, s, a); }
void QDRect::FillArc(int s, int a, const QDPixPat &pattern) const { fillWith(Shape::Arc, pattern, s, a); }
