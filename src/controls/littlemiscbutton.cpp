/*
 * Keeps a non-widget button as plain state: m_toggle means hovered and m_clicked means pressed.
 * The mouse methods update these flags and report whether the owner must repaint, and paint picks
 * the mask that matches them. Only m_pic, a premultiplied copy of the artwork, is drawn and gives
 * the size. A null artwork makes the button neither paint nor take hits.
 */
#include "controls/littlemiscbutton.h"

#include <QPainter>

#include "controls/tabstrippictures.h"

LittleMiscButton::LittleMiscButton(const QImage &data, const QImage &mask, const QImage &over, const QImage &down)
    : m_data(data)
    , m_mask(mask)
    , m_over(over)
    , m_pic(data.isNull() ? QImage() : data.convertToFormat(QImage::Format_ARGB32_Premultiplied))
    , m_down(down)
{
}

void LittleMiscButton::paint(QPainter &g, int dx, int dy)
{
    if (!m_visible || m_pic.isNull())
        return;
    // Pressed wins over hovered: the down mask when pressed, the over mask when hovered, the plain
    // mask otherwise.
    const QImage &stateMask = m_clicked ? m_down : (m_toggle ? m_over : m_mask);
    const QRect box(m_x + dx, m_y + dy, width(), height());
    g.save();
    g.setRenderHint(QPainter::Antialiasing);
    g.setPen(QColor(0xBB, 0xBB, 0xBB));
    g.setBrush(QColor(0xEE, 0xEE, 0xEE));
    // The half-pixel inset keeps the antialiased one-pixel outline inside the box.
    g.drawEllipse(QRectF(box).adjusted(0.5, 0.5, -0.5, -0.5));
    g.drawImage(box.topLeft(), TabStripPictures::masked(m_pic, stateMask));
    g.restore();
}

bool LittleMiscButton::mouseMove(int px, int py)
{
    if (!m_visible)
        return false;
    const bool old = m_toggle;
    m_toggle = hit(px, py);
    // Moving off the button cancels the press. Moving back on does not bring it back.
    m_clicked = m_clicked && m_toggle;
    return m_toggle != old;
}

bool LittleMiscButton::mouseUp(int px, int py)
{
    m_clicked = false;
    return mouseMove(px, py);
}

bool LittleMiscButton::mouseDown(int px, int py)
{
    if (!m_visible)
        return false;
    m_clicked = hit(px, py);
    return m_clicked;
}

bool LittleMiscButton::mouseDrag(int px, int py)
{
    // A drag presses the button while the pointer is over it and releases it when the pointer is
    // off, returning the new pressed state.
    return mouseDown(px, py);
}

bool LittleMiscButton::hit(int px, int py) const
{
    if (!m_visible || m_pic.isNull())
        return false;
    // Inclusive on both sides: a 16-wide button at x 10 takes px from 10 to 26, which is 17
    // columns.
    return m_x <= px && px <= m_x + width() && m_y <= py && py <= m_y + height();
}
