#pragma once

#include <QPoint>
#include <QRect>

class QImage;
class QPainter;
class QWidget;

// The current drawing port of the geometry classes: the painter their drawing
// operations draw with (its pen colour is the foreground colour, its background the
// erase colour), the widget whose coordinates the global conversions use, and the
// pen location of QDMoveTo and QDLineTo.
namespace QuickDraw {

struct Port
{
    QPainter *painter = nullptr;
    QWidget *widget = nullptr;
    QPoint penLocation;
};

// Makes a painter (and the widget it draws, for coordinate conversions) the current
// port; nullptr for none. The caller keeps both alive while they are current.
void SetPort(QPainter *painter, QWidget *widget = nullptr);
Port &currentPort();

// How the program's drawing calls get their port: through the picture plug-in's
// graphics bridge once it is bound (it makes the painter the port through the host),
// directly while it is not, so a missing plug-in never leaves a control undrawn.
using GraphicsSelector = void (*)(QPainter *painter);
void setGraphicsSelector(GraphicsSelector selector);
void SelectGraphics(QPainter *painter, QWidget *widget);

// Fills the rectangle of the current port with the pattern, its tiles laid from origin.
void FillCRect(const QRect &rect, const QImage &pattern, QPoint origin);

void QDMoveTo(int h, int v);
void QDLineTo(int h, int v);

// A field of a QuickDraw record: a big-endian signed 16-bit number; writing keeps
// the low 16 bits of the value.
inline int readField(const uchar *p)
{
    return qint16(quint16((p[0] << 8) | p[1]));
}

inline void writeField(uchar *p, int value)
{
    const quint16 bits = quint16(value);
    p[0] = uchar(bits >> 8);
    p[1] = uchar(bits & 0xFF);
}

} // namespace QuickDraw

namespace Math {

// Degrees to radians.
double Rad(double degrees);

} // namespace Math
