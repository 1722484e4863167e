/*
 * Draws a push button entirely in paintEvent: first the normal look, then each look that mouse
 * events have queued, replayed in order over it. Presses, drags and releases queue looks through
 * showLook, which empties the queue on a pressed or released look so that only later looks stack
 * on it; leaving the button empties it entirely. open() gives the font, colours and picture
 * position, and showEvent makes sure it has run before the button shows. A sticky button with Down
 * set is drawn sunken under every look.
 */
#include "controls/cpicturebutton.h"

#include <QFontMetrics>
#include <QMouseEvent>
#include <QPainter>

#include "controls/macfont.h"
#include "controls/pictureshader.h"
#include "controls/systemcolors.h"

CPictureButton::CPictureButton(QWidget *parent)
    : QWidget(parent)
{
    // Every paint starts by covering the whole button (DrawNormalState fills it, or fills all but
    // the edges that the bevel then draws), so Qt need not clear the background first.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setCursor(Qt::PointingHandCursor);
}

void CPictureButton::open()
{
    // showEvent calls open() at every show; this flag keeps the Open handler and the placement to
    // a single run.
    if (m_opened)
        return;
    m_opened = true;
    TextFont = QStringLiteral("Geneva");
    TextSize = 9;
    BackColor = SystemColors::FillColor(this);
    TxtColor = SystemColors::TextColor(this);
    // Open is raised before the placement, so the Image, Text and alignment the window sets there
    // are what PictX and PictY are computed from.
    Q_EMIT Open();

    // Integer divisions throughout, as the layout of the dialogs expects.
    const int w = width();
    const int h = height();
    // Example: a 40x30 button with a 16x16 picture and no caption gives PictX = 20 - 8 = 12 and
    // PictY = 15 - 8 = 7; with a caption 13 high, PictY = 15 - 29/2 + 2 = 3. Other combinations
    // leave PictX and PictY as they were.
    if (ImageAlignment == 0 && !Image.isNull()) {
        PictX = w / 2 - Image.width() / 2;
        if (Text.isEmpty()) {
            PictY = h / 2 - Image.height() / 2;
        } else {
            // The caption's height in the widget's own font: TextFont is not applied yet.
            const int th = QFontMetrics(font()).height();
            PictY = (h / 2 - (Image.height() + th) / 2) + 2;
        }
    } else if (ImageAlignment == 1) {
        PictX = 2;
        PictY = h / 2 - Image.height() / 2;
    }
}

void CPictureButton::showEvent(QShowEvent *event)
{
    open();
    QWidget::showEvent(event);
}

void CPictureButton::Enable()
{
    setEnabled(true);
    // The cursor follows the enabled state, replacing the pointing hand set in the constructor.
    setCursor(Qt::PointingHandCursor);
}

void CPictureButton::Disable()
{
    setEnabled(false);
    setCursor(Qt::ArrowCursor);
}

void CPictureButton::StickedDown(bool down)
{
    Down = down;
    // Dropping the queued looks makes the next paint show only the normal state, sunken or flat
    // according to the new Down.
    m_looks.clear();
    update();
}

bool CPictureButton::inside(int x, int y) const
{
    // The comparisons are strict: a point on the left or top edge (x or y of 0) counts as outside.
    return x > 0 && x < width() && y > 0 && y < height();
}

void CPictureButton::drawPicture(QPainter &g, int x, int y, const QImage &picture, bool transparent) const
{
    g.drawImage(x, y, transparent ? PictureShader::withWhiteLeftOut(picture) : picture);
}

// Draws a one-pixel frame, light at left and top and dark at right and bottom when raised, swapped
// when sunken. The top-right and bottom-left corners belong to both pairs, so the pair drawn
// second colours them.
void CPictureButton::drawBevel(QPainter &g, bool sunken, bool rightAndBottomFirst)
{
    const int w = width();
    const int h = height();
    const QColor leftTop = sunken ? SystemColors::DarkBevelColor(this) : SystemColors::LightBevelColor(this);
    const QColor rightBottom = sunken ? SystemColors::LightBevelColor(this) : SystemColors::DarkBevelColor(this);
    const auto leftAndTop = [&] {
        g.fillRect(0, 0, 1, h, leftTop);
        g.fillRect(0, 0, w, 1, leftTop);
    };
    const auto rightAndBottom = [&] {
        g.fillRect(w - 1, 0, 1, h, rightBottom);
        g.fillRect(0, h - 1, w, 1, rightBottom);
    };
    if (rightAndBottomFirst) {
        rightAndBottom();
        leftAndTop();
    } else {
        leftAndTop();
        rightAndBottom();
    }
}

void CPictureButton::DrawNormalState(QPainter &g)
{
    if (Sticky && Down) {
        // One pixel short on the right and bottom: the bevel drawn next covers every edge.
        g.fillRect(0, 0, width() - 1, height() - 1, SystemColors::DarkTingeColor(this));
        drawBevel(g, true);
    } else {
        g.fillRect(0, 0, width(), height(), BackColor);
    }
    if (!Image.isNull()) {
        if (isEnabled())
            drawPicture(g, PictX, PictY, Image, ImageTransparent);
        else
            drawPicture(g, PictX, PictY, PictureShader::Shade(Image, Qt::white, ImageTransparent), ImageTransparent);
    }
    if (!Text.isEmpty()) {
        g.setPen(isEnabled() ? TxtColor : QColor(100, 100, 100));
        HandleText(0, g);
    }
}

void CPictureButton::DrawShadows(QPainter &g)
{
    drawBevel(g, Sticky && Down);
}

void CPictureButton::DrawWithMouseOn(QPainter &g)
{
    const bool overSet = !ImageOver.isNull();
    // A button stuck down gets a flat ground in place of the dark tinge while hovered, keeping its
    // sunken bevel.
    if (Sticky && Down) {
        g.fillRect(0, 0, width(), height(), BackColor);
        DrawShadows(g);
        if (!Image.isNull())
            drawPicture(g, PictX, PictY, overSet ? ImageOver : Image,
                        overSet ? ImageOverTransparent : ImageTransparent);
        if (!Text.isEmpty()) {
            g.setPen(TxtColor);
            HandleText(0, g);
        }
        return;
    }
    // Without an ImageOver, hovering only adds the bevel over what is already drawn.
    if (overSet)
        drawPicture(g, PictX, PictY, ImageOver, ImageOverTransparent);
    DrawShadows(g);
}

void CPictureButton::DrawWhenDown(QPainter &g)
{
    // Right and bottom first, so the dark left and top edges take the two shared corners.
    drawBevel(g, true, true);
    if (!Image.isNull()) {
        // Clears the picture's normal place so that the copy drawn there by earlier looks does not
        // show around the one drawn a pixel down and right.
        g.fillRect(PictX, PictY, Image.width(), Image.height(), BackColor);
        const bool overSet = !ImageOver.isNull();
        drawPicture(g, PictX + 1, PictY + 1, overSet ? ImageOver : Image,
                    overSet ? ImageOverTransparent : ImageTransparent);
    }
    if (!Text.isEmpty()) {
        // The caption is erased at its normal place in the ground colour, then drawn one pixel
        // lower and further right.
        g.setPen(BackColor);
        HandleText(0, g);
        g.setPen(TxtColor);
        HandleText(1, g);
    }
}

void CPictureButton::DrawWhenUp(QPainter &g)
{
    DrawWithMouseOn(g);
    if (!Image.isNull()) {
        // Covers the shifted copy left by DrawWhenDown (one pixel larger, to reach its right and
        // bottom edges) before drawing the picture back in its place.
        g.fillRect(PictX + 1, PictY + 1, Image.width() + 1, Image.height() + 1, BackColor);
        drawPicture(g, PictX, PictY, Image, ImageTransparent);
    }
    if (!Text.isEmpty()) {
        g.setPen(BackColor);
        HandleText(1, g);
        g.setPen(TxtColor);
        HandleText(0, g);
    }
}

void CPictureButton::HandleText(int offset, QPainter &g)
{
    QFont f = MacFont::font(TextFont, TextSize);
    f.setBold(Bold);
    f.setItalic(Italic);
    f.setUnderline(Underline);
    const int w = width();
    int left = 0;
    if (ImageAlignment == 1 && !Image.isNull())
        left = Image.width() + 2;
    // A caption wider than the button is drawn smaller rather than cut.
    f = MacFont::fitted(f, {Text}, w - left);
    g.setFont(f);
    const QFontMetrics metrics(f);

    // The baseline sits 4 px above the bottom; beside a left picture it is centred on the picture
    // instead, e.g. PictY 7, height 16, ascent 10 gives 7 + 8 + 5 - 1 = 19.
    int y = height() - 4;
    if (ImageAlignment == 1 && !Image.isNull()) {
        y = PictY + Image.height() / 2 + metrics.ascent() / 2 - 1;
    }
    // An offset of 1 moves the caption one pixel down, and right when it is aligned left, right or
    // centred, for the pressed look.
    y += offset;
    const int sw = metrics.horizontalAdvance(Text);
    int x = 0;
    // Example for centring: width 80, no side picture, caption 40 wide gives x = 40 - 20 = 20.
    // Left and right alignment keep 3 px from the edge; any other value draws no caption.
    switch (TextAlignment) {
    case 0:
        x = ((w - left) / 2 + left) - sw / 2 + offset;
        break;
    case 1:
        x = offset + 3 + left;
        break;
    case 2:
        x = (w - sw) - 3 + offset;
        break;
    default:
        return;
    }
    g.drawText(x, y, Text);
}

void CPictureButton::showLook(Look look)
{
    // A pressed or released look covers everything the earlier ones drew.
    if (look == Look::WhenDown || look == Look::WhenUp)
        m_looks.clear();
    m_looks.push_back(look);
    update();
}

void CPictureButton::paintEvent(QPaintEvent *)
{
    QPainter g(this);
    DrawNormalState(g);
    if (Sticky && Down)
        DrawShadows(g);
    for (Look look : m_looks) {
        switch (look) {
        case Look::MouseOn:
            DrawWithMouseOn(g);
            break;
        case Look::WhenDown:
            DrawWhenDown(g);
            break;
        case Look::WhenUp:
            DrawWhenUp(g);
            break;
        case Look::Shadows:
            DrawShadows(g);
            break;
        }
    }
    // The window draws over the finished button with the same painter, which is only valid during
    // the emission.
    Q_EMIT Paint(&g);
}

void CPictureButton::mousePressEvent(QMouseEvent *event)
{
    // A press with another button is ignored, so it goes on to the parent.
    if (event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    // A press starts with the pressed look shown, whatever the last press left.
    bTempUp = false;
    showLook(Look::WhenDown);
    const QPoint pos = event->position().toPoint();
    Q_EMIT MouseDown(pos.x(), pos.y());
}

void CPictureButton::mouseMoveEvent(QMouseEvent *event)
{
    // bTempUp records which look was shown last, so each time the pointer crosses the edge during
    // a press exactly one look is queued.
    if (!(event->buttons() & Qt::LeftButton))
        return;
    const QPoint pos = event->position().toPoint();
    const bool in = inside(pos.x(), pos.y());
    if (in && bTempUp) {
        bTempUp = false;
        showLook(Look::WhenDown);
    } else if (!in && !bTempUp) {
        bTempUp = true;
        showLook(Look::WhenUp);
    }
}

void CPictureButton::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return;
    const QPoint pos = event->position().toPoint();
    // A release always queues the released look, emptying the queue; Down toggles only when
    // MouseUp is set and answers true.
    showLook(Look::WhenUp);
    if (inside(pos.x(), pos.y())) {
        showLook(Look::MouseOn);
        if (MouseUp && MouseUp(pos.x(), pos.y()))
            Down = !Down;
    }
    // A sticky button gets the bevel once more, sunken while it is down.
    if (Sticky)
        showLook(Look::Shadows);
}

void CPictureButton::enterEvent(QEnterEvent *event)
{
    // A disabled button gets neither the hover look nor MouseEnter.
    if (isEnabled()) {
        showLook(Look::MouseOn);
        Q_EMIT MouseEnter();
    }
    QWidget::enterEvent(event);
}

void CPictureButton::leaveEvent(QEvent *event)
{
    // Leaving drops every queued look, so the next paint is the normal state alone.
    m_looks.clear();
    update();
    Q_EMIT MouseExit();
    QWidget::leaveEvent(event);
}
