#pragma once

#include <QImage>

class QPainter;

// A tiny push button that is not a widget: its owner places it, paints it from its own
// painting and forwards mouse positions to it; the answers say when to repaint.
class LittleMiscButton
{
public:
    // data: the artwork; mask, over, down: its grey-level masks when normal, hovered, pressed.
    LittleMiscButton(const QImage &data, const QImage &mask, const QImage &over, const QImage &down);
    virtual ~LittleMiscButton() = default;

    // Draws the button at (x + dx, y + dy).
    virtual void paint(QPainter &g, int dx, int dy);
    // True when the hover state changed. Leaving the button also releases a press.
    virtual bool mouseMove(int px, int py);
    // Releases the button; True when the hover state changed. At (-1, -1) that is
    // exactly when the pointer was over the button when last tracked.
    virtual bool mouseUp(int px, int py);
    // True when the press landed on the button, which is then pressed.
    virtual bool mouseDown(int px, int py);
    // Pressed while the dragged pointer is on the button.
    virtual bool mouseDrag(int px, int py);

    // Both far edges count as inside.
    bool hit(int px, int py) const;

    int width() const { return m_pic.width(); }
    int height() const { return m_pic.height(); }
    int x() const { return m_x; }
    int y() const { return m_y; }
    void setX(int x) { m_x = x; }
    void setY(int y) { m_y = y; }
    bool isVisible() const { return m_visible; }
    void setVisible(bool visible) { m_visible = visible; }
    bool toggle() const { return m_toggle; }
    bool clicked() const { return m_clicked; }

private:
    QImage m_data;
    QImage m_mask;
    QImage m_over;
    QImage m_pic;
    int m_x = 0;
    int m_y = 0;
    bool m_toggle = false;
    bool m_visible = true;
    QImage m_down;
    bool m_clicked = false;
};
