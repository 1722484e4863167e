/*
 * Draws a button that paints itself, in the types PushButton, ToggleButton, PushButtonWithMenu and
 * MenuButton, composing each look into an offscreen buffer from picture resources. m_state follows
 * the mouse: 0 at rest, 1 hovered or pressed-then-dragged-off, 2 pressed. The mouse handlers set
 * it and call normal, up or down, which only schedule a repaint. paintEvent turns the state, the
 * enabled flag and the toggle value into a Look. open() runs at the first show, resets the
 * properties to theme defaults and emits Open so handlers can set their own. A click emits Action
 * with an empty text and -2; a menu choice emits the item's text and index, or "Help" and -1.
 */
#include "controls/msxbutton.h"

#include <QEnterEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionFocusRect>

#include "controls/accessiblecontrols.h"
#include "controls/appearancemodule.h"
#include "controls/controlresources.h"
#include "controls/macfont.h"
#include "controls/quickdraw.h"
#include "controls/systemtickclock.h"

namespace {

// Grey levels of the menu arrow's mask: a small triangle pointing down, soft at its
// edges; the last column is left out.
const int kArrowMask[4][6] = {
    {91, 26, 0, 26, 91, 255},
    {205, 51, 19, 51, 205, 255},
    {255, 179, 58, 179, 255, 255},
    {255, 255, 149, 255, 255, 255},
};

// The icon under a colour at the given opacity, keeping the icon's own transparency.
QImage tinted(const QImage &icon, QColor over, int opacity)
{
    // SourceAtop paints the colour only where the icon already has alpha, so transparent pixels
    // stay transparent. An opacity of 120 is about 47%.
    QImage copy = icon.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&copy);
    painter.setCompositionMode(QPainter::CompositionMode_SourceAtop);
    over.setAlpha(opacity);
    painter.fillRect(copy.rect(), over);
    return copy;
}

QImage arrowPicture(QColor color)
{
    // Alpha is 255 minus the grey level: grey 0 is fully opaque and grey 255 fully transparent.
    QImage arrow(6, 4, QImage::Format_ARGB32);
    for (int y = 0; y < 4; ++y) {
        for (int x = 0; x < 6; ++x)
            arrow.setPixel(x, y, qRgba(color.red(), color.green(), color.blue(), 255 - kArrowMask[y][x]));
    }
    return arrow;
}

// The places no piece covered and every pure white pixel let the layer behind show.
void knockOutWhite(QImage &buffer)
{
    for (int y = 0; y < buffer.height(); ++y) {
        auto *line = reinterpret_cast<QRgb *>(buffer.scanLine(y));
        for (int x = 0; x < buffer.width(); ++x) {
            // Opaque white is exactly 0xFFFFFFFF, which becomes fully transparent. Near-white
            // pixels are kept.
            if (line[x] == 0xFFFFFFFFu)
                line[x] = 0;
        }
    }
}

} // namespace

MSXButton::MSXButton(QWidget *parent)
    : QWidget(parent)
{
    AccessibleControls::install();
    // In the Tab order; a click leaves the focus where it was, as the runtime's did.
    setFocusPolicy(Qt::TabFocus);
    // The constructor gives the button a menu before the first show; open() then replaces it.
    m_menu = std::make_unique<HCMenu>();
    makeArrow();
}

void MSXButton::open()
{
    // Runs once: later shows do not reset properties that were set after the first.
    if (m_opened)
        return;
    m_opened = true;
    AppearanceModule::SetThemeProperties(QString());
    m_menuShown = false;
    m_state = 0;
    m_buttonType = PushButton;
    m_patternID = 0;
    m_autoCenterV = true;
    m_textFont = AppearanceModule::ThemeSmallSystemFont;
    m_textSize = AppearanceModule::ThemeSmallEmphasizedSystemFontSize;
    // A fresh menu replaces any items added before the first show.
    m_menu = std::make_unique<HCMenu>();
    m_menu->FontSize = AppearanceModule::ThemeSmallSystemFontSize;
    // Picture resource numbers for the hover, pressed and toggled backgrounds, as composeLook uses
    // them.
    m_upBackground = 6000;
    m_downBackground = 6001;
    m_toggledBackground = 6002;
    // Open fires after the defaults, so handlers override them. The icon copies and arrow are
    // rebuilt afterwards, so an icon set in the handler is included.
    Q_EMIT Open();
    makeIconCopies();
    makeArrow();
}

void MSXButton::showEvent(QShowEvent *event)
{
    open();
    QWidget::showEvent(event);
}

void MSXButton::setCaption(const QString &caption)
{
    m_caption = caption;
    update();
}

void MSXButton::setIcon(const QImage &icon)
{
    // The button is laid out and drawn in its own pixels: an icon made for a scaled
    // screen (a theme's, say, twice as many pixels) is placed by the size it shows at.
    m_icon = icon;
    if (!m_icon.isNull() && m_icon.devicePixelRatio() != 1.0) {
        // A 40×40 icon at ratio 2 becomes a 20×20 image at ratio 1.
        m_icon = m_icon.scaled(m_icon.deviceIndependentSize().toSize(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        m_icon.setDevicePixelRatio(1.0);
    }
    makeIconCopies();
    update();
}

void MSXButton::setButtonType(int type)
{
    m_buttonType = type;
    update();
}

void MSXButton::setTextFont(const QString &font)
{
    m_textFont = font;
    update();
}

void MSXButton::setTextSize(int size)
{
    m_textSize = size;
    update();
}

void MSXButton::setPatternID(int id)
{
    m_patternID = id;
    update();
}

void MSXButton::setAutoCenterV(bool center)
{
    m_autoCenterV = center;
    update();
}

void MSXButton::setBackgrounds(int up, int down, int toggled)
{
    m_upBackground = up;
    m_downBackground = down;
    m_toggledBackground = toggled;
    update();
}

qint64 MSXButton::ticks() const
{
    static SystemTickClock systemClock;
    // With no clock set, every button reads one static SystemTickClock shared by all of them.
    return m_clock ? m_clock->ticks() : systemClock.ticks();
}

void MSXButton::setMouseButtonProbe(MouseButtonProbe probe)
{
    m_mouseButtonDown = std::move(probe);
}

void MSXButton::enable(bool enabled)
{
    // A button already so looks the same: the windows that switch their buttons off and on
    // again for each webcam would repaint them all for nothing.
    const bool wasEnabled = !testAttribute(Qt::WA_ForceDisabled);
    // WA_ForceDisabled is set only by calling setEnabled(false) on the button itself, so a button
    // disabled only through its parent counts as enabled here. An enabled button that is hovered
    // or pressed is still reset to rest.
    if (enabled == wasEnabled && (!enabled || m_state == 0))
        return;
    setEnabled(enabled);
    if (enabled)
        m_state = 0;
    update();
}

void MSXButton::setValue(bool value)
{
    // Only toggle buttons keep a value; the call is ignored for other types.
    if (m_buttonType != ToggleButton)
        return;
    setToggled(value);
    update();
}

void MSXButton::setToggled(bool value)
{
    // The accessibility event fires only on a real change, with the checked flag as the state that
    // changed.
    if (m_value == value)
        return;
    m_value = value;
    QAccessible::State checked;
    checked.checked = true;
    AccessibleControls::stateChanged(this, checked);
}

void MSXButton::normal()
{
    update();
}

void MSXButton::up()
{
    update();
}

void MSXButton::down()
{
    update();
}

void MSXButton::drawToggled()
{
    update();
}

MSXButton::Look MSXButton::currentLook() const
{
    if (!isEnabled())
        return Look::Disabled;
    // The toggled look applies only to toggle buttons, and pressing (state 2) overrides it.
    const bool toggledOn = m_buttonType == ToggleButton && m_value;
    switch (m_state) {
    case 2:
        return Look::Pressed;
    case 1:
        return toggledOn ? Look::Toggled : Look::Hover;
    default:
        return toggledOn ? Look::Toggled : Look::Resting;
    }
}

QFont MSXButton::captionFont() const
{
    return MacFont::font(m_textFont, m_textSize);
}

int MSXButton::getX() const
{
    // The caption's x offset depends on the icon width. Example: no icon gives 3, a 16-pixel icon
    // 26, a 32-pixel icon 40, a 48-pixel icon 56.
    if (m_icon.isNull())
        return 3;
    if (m_icon.width() <= 20)
        return 26;
    if (m_icon.width() <= 32)
        return 40;
    return m_icon.width() + 8;
}

int MSXButton::getY() const
{
    if (!m_autoCenterV)
        return 15;
    const double h = QFontMetricsF(captionFont()).height();
    // The baseline centres the text's height, then drops 0.75 of that height as an approximate
    // ascent, plus one pixel. Example: a 24-pixel button with 16-pixel text gives 8 + 12 + 1 = 21.
    return static_cast<int>((height() - h) / 2.0 + 0.75 * h + 1.0);
}

int MSXButton::getPictX() const
{
    if (!m_icon.isNull() && m_icon.width() < 20)
        return (20 - m_icon.width()) / 2 + 3;
    return 3;
}

int MSXButton::getSWidth() const
{
    const bool withMenu = m_buttonType == PushButtonWithMenu || m_buttonType == MenuButton;
    // A lone space beside an icon counts as no caption. Example: a 50-pixel caption, no icon,
    // PushButtonWithMenu gives 50 + 3 + 15 = 68.
    const bool noCaption = m_caption.isEmpty() || (m_caption == QLatin1String(" ") && !m_icon.isNull());
    if (noCaption)
        return getX() + (withMenu ? 10 : 0);
    const int w = QFontMetrics(captionFont()).horizontalAdvance(m_caption);
    if (!m_icon.isNull())
        return w + getX() + (withMenu ? 17 : 7);
    return w + getX() + (withMenu ? 15 : 3);
}

void MSXButton::makeIconCopies()
{
    if (m_icon.isNull()) {
        m_iconDown = QImage();
        m_iconDisabled = QImage();
        return;
    }
    // The pressed copy is darkened with black at 120/255; the disabled copy is lightened with
    // white at 105/255.
    m_iconDown = tinted(m_icon, Qt::black, 120);
    m_iconDisabled = tinted(m_icon, Qt::white, 105);
}

void MSXButton::makeArrow()
{
    m_arrowIcon = arrowPicture(Qt::black);
    m_arrowIconDisabled = arrowPicture(QColor(150, 150, 150));
}

void MSXButton::drawButtonBack(const QImage &background, QPainter &g) const
{
    // A button taller than the background picture leaves the rows below it transparent.
    const int rows = std::min(height(), background.height());
    // Stretches source columns sourceX to sourceX + sourceW - 1 over w pixels at x. It draws
    // nothing when w ≤ 0, so on a very narrow button the middle is dropped.
    auto piece = [&](int sourceX, int sourceW, int x, int w) {
        if (w > 0)
            g.drawImage(QRect(x, 0, w, rows), background, QRect(sourceX, 0, sourceW, rows));
    };
    const int w = width();
    if (m_buttonType == PushButtonWithMenu) {
        // Three slices: a left cap from columns 0 to 3, a middle stretched from columns 5 and 6,
        // and a right cap from columns 6 to 9. Example: at width 60 the caps sit at x 0 and x 46,
        // with the middle from x 4 to 45.
        piece(0, 4, 0, 4);
        piece(5, 2, 4, w - 18);
        piece(6, 4, w - 14, 4);
        // Column w - 10 stays empty: the gap between the button and its arrow segment.
        piece(0, 4, w - 9, 4);
        // The arrow segment repeats the caps at w - 9 and w - 4, with a 2-pixel middle between
        // them.
        piece(5, 1, w - 5, 2);
        piece(6, 4, w - 4, 4);
    } else {
        piece(0, 4, 0, 4);
        piece(5, 2, 4, w - 8);
        piece(6, 4, w - 4, 4);
    }
    drawArrow(g);
}

void MSXButton::drawArrow(QPainter &g) const
{
    if (m_buttonType != PushButtonWithMenu && m_buttonType != MenuButton)
        return;
    // The 6×4 arrow sits 7 pixels from the right edge and 10 from the top.
    g.drawImage(width() - 7, 10, isEnabled() ? m_arrowIcon : m_arrowIconDisabled);
}

void MSXButton::drawCaption(QPainter &g, Look look) const
{
    if (m_caption.isEmpty())
        return;
    g.setPen(look == Look::Disabled ? AppearanceModule::ThemeTextColorInactive
                                    : AppearanceModule::ThemeTextColorActive);
    g.setFont(captionFont());
    g.drawText(getX(), getY(), m_caption);
}

void MSXButton::drawIcon(QPainter &g) const
{
    if (m_icon.isNull())
        return;
    // Disabled takes precedence over pressed.
    const QImage &picture = !isEnabled() ? m_iconDisabled : (m_state == 2 ? m_iconDown : m_icon);
    if (picture.isNull())
        return;
    // Centred on the button; beside a caption, in the column left of it instead, so
    // that the two never overlap.
    const bool besideCaption = !m_caption.isEmpty() && m_caption != QLatin1String(" ");
    const int x = besideCaption ? getPictX() : static_cast<int>(width() / 2.0 - picture.width() / 2.0);
    const int y = static_cast<int>(height() / 2.0 - picture.height() / 2.0);
    g.drawImage(x, y, picture);
}

QImage MSXButton::composeLook() const
{
    QImage buffer(size(), QImage::Format_ARGB32_Premultiplied);
    buffer.fill(Qt::transparent);
    // A widget of zero size gives a null image, which is returned empty.
    if (buffer.isNull())
        return buffer;
    const Look look = currentLook();
    // The resting and disabled looks draw no background. A toggled button that is being pressed
    // uses the down picture.
    int backgroundID = 0;
    if (look == Look::Hover)
        backgroundID = m_upBackground;
    else if (look == Look::Pressed)
        backgroundID = m_downBackground;
    else if (look == Look::Toggled)
        backgroundID = m_state == 2 ? m_downBackground : m_toggledBackground;

    QPainter g(&buffer);
    bool arrowDrawn = false;
    // drawButtonBack draws the arrow itself. Without a background the arrow is drawn on its own
    // below, except in the toggled look.
    if (backgroundID != 0) {
        const QImage background = ControlResources::picture(backgroundID);
        if (!background.isNull()) {
            drawButtonBack(background, g);
            arrowDrawn = true;
        }
    }
    drawCaption(g, look);
    drawIcon(g);
    if (!arrowDrawn && look != Look::Toggled)
        drawArrow(g);
    g.end();
    // Runs after every piece is drawn, so pure white in the caption or icon is cut out too.
    knockOutWhite(buffer);
    return buffer;
}

void MSXButton::drawPattern(QPainter &painter)
{
    if (m_patternID == 0)
        return; // the window's own background shows
    const QImage pattern = ControlResources::pixelPattern(m_patternID);
    if (pattern.isNull())
        return;
    // Drawn through the current port, as the program's other drawing calls are; laid
    // out in window coordinates, so it lines up with the same pattern around it.
    QuickDraw::SelectGraphics(&painter, this);
    // Offsetting by the negative of the button's position in its window aligns the pattern with
    // the window origin. Example: a button at (30, 12) shifts the pattern by (-30, -12).
    QuickDraw::FillCRect(rect(), pattern, -mapTo(window(), QPoint(0, 0)));
    // The port is set back to none once the fill is done.
    QuickDraw::SetPort(nullptr);
}

void MSXButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    drawPattern(painter);
    painter.drawImage(0, 0, composeLook());
    if (hasFocus()) {
        QStyleOptionFocusRect option;
        option.initFrom(this);
        // The focus frame is drawn one pixel inside the edge, over the composed look.
        option.rect = rect().adjusted(1, 1, -1, -1);
        style()->drawPrimitive(QStyle::PE_FrameFocusRect, &option, &painter, this);
    }
}

void MSXButton::keyPressEvent(QKeyEvent *event)
{
    // Space or Select with no modifier other than the keypad counts, and auto-repeat does not, so
    // holding Space presses only once.
    const bool press = (event->key() == Qt::Key_Space || event->key() == Qt::Key_Select)
        && !(event->modifiers() & ~Qt::KeypadModifier) && !event->isAutoRepeat();
    if (!press || !isEnabled()) {
        QWidget::keyPressEvent(event);
        return;
    }
    event->accept();
    AccessibleControls::press(this);
}

void MSXButton::focusInEvent(QFocusEvent *event)
{
    QWidget::focusInEvent(event);
    update();
}

void MSXButton::focusOutEvent(QFocusEvent *event)
{
    QWidget::focusOutEvent(event);
    update();
}

bool MSXButton::inside(QPoint p) const
{
    // The test is strict: points on the edges count as outside, unlike LittleMiscButton::hit.
    return p.x() > 0 && p.x() < width() && p.y() > 0 && p.y() < height();
}

void MSXButton::mousePressEvent(QMouseEvent *event)
{
    const QPoint p = event->position().toPoint();
    m_myTicks = ticks();
    m_state = 2;
    down();
    m_menuShown = false;
    // showMenu can emit Action, whose handler may destroy the button; members are touched only
    // while it is still alive.
    QPointer<MSXButton> alive(this);
    // On a button with a menu, a press within 10 pixels of the right edge opens the menu at once;
    // elsewhere it opens after a hold (see mouseMoveEvent). A MenuButton opens on any press.
    if (m_buttonType == PushButtonWithMenu && width() - p.x() < 10)
        showMenu();
    else if (m_buttonType == MenuButton)
        showMenu();
    if (!alive)
        return;
    m_inDown = true;
    event->accept();
    Q_EMIT MouseDown(p.x(), p.y());
}

void MSXButton::mouseMoveEvent(QMouseEvent *event)
{
    const QPoint p = event->position().toPoint();
    const bool in = inside(p);
    // Dragging back over the button presses it again. Dragging off drops it to state 1 and
    // restarts the hold timer.
    if (in && m_state == 1) {
        m_state = 2;
        down();
        return;
    }
    if (!in && m_state == 2) {
        m_myTicks = ticks();
        m_state = 1;
        up();
        return;
    }
    const qint64 now = ticks();
    // The hold is checked only when the mouse moves, so a pointer kept still past 30 ticks does
    // not open the menu until it next moves.
    if (m_buttonType == PushButtonWithMenu && m_state == 2 && now - m_myTicks > 30 && !m_menuShown)
        showMenu();
}

void MSXButton::mouseReleaseEvent(QMouseEvent *event)
{
    QPointer<MSXButton> alive(this);
    if (inside(event->position().toPoint())) {
        // A PushButtonWithMenu whose menu opened during this press emits no click, and a
        // MenuButton never does.
        const bool click = m_buttonType == PushButton || m_buttonType == ToggleButton
            || (m_buttonType == PushButtonWithMenu && !m_menuShown);
        // The handler still sees the value from before the flip.
        if (click)
            Q_EMIT Action(QString(), -2);
        if (!alive)
            return;
        // Non-toggle buttons are given false, so their value never changes.
        setToggled(m_buttonType == ToggleButton && !m_value);
    }
    // A release anywhere ends the press and returns the state to 0.
    m_state = 0;
    normal();
    m_inDown = false;
    m_menuShown = false;
}

void MSXButton::enterEvent(QEnterEvent *)
{
    if (!isEnabled())
        return;
    // A probe set with setMouseButtonProbe replaces the application's mouse-button query.
    const bool buttonHeld = m_mouseButtonDown ? m_mouseButtonDown()
                                              : QGuiApplication::mouseButtons() != Qt::NoButton;
    // Coming back over the button with the press still held shows it pressed again.
    if (m_inDown && buttonHeld) {
        m_state = 2;
        down();
    } else {
        m_state = 1;
        up();
    }
    Q_EMIT MouseEnter();
}

void MSXButton::leaveEvent(QEvent *)
{
    if (!isEnabled())
        return;
    // Leaving during a press keeps state 1, so coming back can restore the pressed look.
    if (!m_inDown) {
        m_state = 0;
        normal();
    } else {
        m_state = 1;
        up();
    }
    Q_EMIT MouseExit();
}

void MSXButton::showMenu()
{
    m_inDown = true;
    m_menuShown = true;
    m_menu->SelectedItem = 0; // the first item at the point
    // One pixel left of the button and five below it.
    const QPoint at = mapToGlobal(QPoint(-1, height() + 5));
    QPointer<MSXButton> alive(this);
    HCMenu *chosen = m_menu->Open(at.x(), at.y(), this);
    // Nothing chosen, or the button destroyed while the menu was open, emits nothing.
    if (!alive || !chosen)
        return;
    const int index = chosen->SelectedItem;
    // -1 means the help entry. Any other index outside the item list is ignored.
    if (index == -1)
        Q_EMIT Action(QStringLiteral("Help"), -1);
    else if (index >= 0 && index < int(chosen->Items.size()))
        Q_EMIT Action(chosen->Items[size_t(index)]->Text, index);
}
