/*
 * Inline helpers for the control tests. Events go out through QCoreApplication::sendEvent, which
 * delivers them at once, so their effects can be checked as soon as the call returns. Widget grabs
 * are turned into RGB32 images whose pixels are compared without alpha.
 */
#pragma once

#include <QApplication>
#include <QCoreApplication>
#include <QEnterEvent>
#include <QImage>
#include <QMouseEvent>
#include <QWidget>

// Small helpers shared by the control tests: plain pictures and mouse events sent
// straight to a control.
namespace ControlsTesting {

inline QImage solidPicture(int w, int h, QColor color = QColor(200, 30, 30))
{
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(color);
    return image;
}

inline void sendMouse(QWidget *widget, QEvent::Type type, QPoint pos,
                      Qt::MouseButton button = Qt::LeftButton)
{
    // A release carries no held buttons; a move names no button of its own but reports the held
    // one in buttons, as during a drag.
    const Qt::MouseButtons buttons = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(button);
    const QPointF local(pos);
    const QPointF global(widget->mapToGlobal(pos));
    QMouseEvent event(type, local, local, global, type == QEvent::MouseMove ? Qt::NoButton : button, buttons,
                      Qt::NoModifier);
    QCoreApplication::sendEvent(widget, &event);
}

inline void press(QWidget *w, QPoint p, Qt::MouseButton b = Qt::LeftButton) { sendMouse(w, QEvent::MouseButtonPress, p, b); }
inline void drag(QWidget *w, QPoint p) { sendMouse(w, QEvent::MouseMove, p); }
inline void release(QWidget *w, QPoint p, Qt::MouseButton b = Qt::LeftButton) { sendMouse(w, QEvent::MouseButtonRelease, p, b); }

inline void enter(QWidget *widget)
{
    // The pointer enters at 5,5, inside any control the tests use.
    QEnterEvent event(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
    QCoreApplication::sendEvent(widget, &event);
}

inline void leave(QWidget *widget)
{
    QEvent event(QEvent::Leave);
    QCoreApplication::sendEvent(widget, &event);
}

inline QImage render(QWidget *widget)
{
    return widget->grab().toImage().convertToFormat(QImage::Format_RGB32);
}

inline QRgb rgbAt(const QImage &image, int x, int y)
{
    // Masks off the alpha byte so pixels compare equal to plain 0xRRGGBB constants.
    return image.pixel(x, y) & 0xFFFFFF;
}

} // namespace ControlsTesting
