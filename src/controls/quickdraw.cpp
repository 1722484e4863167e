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

void QDMoveTo(int h, int v)
{
    currentPort().penLocation = QPoint{qint16(h), qint16(v)};
}

void QDLineTo(int h, int v)
{
    Port &port = currentPort();
    const QPoint to{qint16(h), qint16(v)};
    if (port.painter)
        port.painter->drawLine(port.penLocation, to);
    port.penLocation = to;
}

} // namespace QuickDraw

namespace Math {

double Rad(double degrees)
{
    return degrees * 3.141592653589793 / 180.0;
}

} // namespace Math
