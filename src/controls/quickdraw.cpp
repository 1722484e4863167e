/*
 * Holds the one drawing port that all drawing calls share, created on first use, along with the
 * calls that set it, fill through it and draw lines from its pen location. SelectGraphics lets the
 * bound selector route the painter first, then makes sure the port holds that painter and widget.
 */
#include "controls/quickdraw.h"

#include <QPainter>

namespace QuickDraw {

Port &currentPort()
{
    static Port port;
    return port;
}

void SetPort(QPainter *painter, QWidget *widget)
{
    currentPort().painter = painter;
    currentPort().widget = widget;
}

namespace {
GraphicsSelector g_selector = nullptr;
} // namespace

void setGraphicsSelector(GraphicsSelector selector)
{
    g_selector = selector;
}

void SelectGraphics(QPainter *painter, QWidget *widget)
{
    if (g_selector)
        g_selector(painter);
    // When the selector has already made this painter current, only the widget is updated.
    if (currentPort().painter != painter)
        SetPort(painter, widget);
    else
        currentPort().widget = widget;
}

void FillCRect(const QRect &rect, const QImage &pattern, QPoint origin)
{
    QPainter *painter = currentPort().painter;
    if (!painter || pattern.isNull())
        return;
    // The brush origin is put back so that later fills with this painter tile as before.
    const QPoint savedOrigin = painter->brushOrigin();
    painter->setBrushOrigin(origin);
    painter->fillRect(rect, QBrush(pattern));
    painter->setBrushOrigin(savedOrigin);
}

void QDMoveTo(int h, int v)
{
    // Coordinates keep their low 16 bits: 70000 becomes 4464.
    currentPort().penLocation = QPoint{qint16(h), qint16(v)};
}

void QDLineTo(int h, int v)
{
    Port &port = currentPort();
    const QPoint to{qint16(h), qint16(v)};
    if (port.painter)
        port.painter->drawLine(port.penLocation, to);
    // Without a painter the pen still moves.
    port.penLocation = to;
}

} // namespace QuickDraw

namespace Math {

double Rad(double degrees)
{
    return degrees * 3.141592653589793 / 180.0;
}

} // namespace Math
