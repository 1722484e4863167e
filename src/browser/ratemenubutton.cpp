/*
 * Draws a tool button whose menu opens on press, splitting its face into an icon square at the
 * left, a down-pointing triangle at the right and a caption between them. layout() computes these
 * three rectangles from the size alone. Both captionFont() and paintEvent() call it, so the font
 * is fitted to the same width the text is drawn into. setCaptions() stores the captions that
 * captionFont() fits together with the current text, then asks for a repaint.
 */
#include "browser/ratemenubutton.h"

#include <QPainter>
#include <QStyleOptionToolButton>
#include <QStylePainter>

#include "controls/macfont.h"
#include "controls/toolbuttonmenu.h"

namespace {
constexpr int kMargin = 2;
constexpr int kArrowWidth = 7;
constexpr int kSmallestPixels = 7;
} // namespace

RateMenuButton::RateMenuButton(QWidget *parent)
    : QToolButton(parent)
{
    setPopupMode(QToolButton::InstantPopup);
    ToolButtonMenu::openThroughSeam(this);
}

RateMenuButton::Layout RateMenuButton::layout(QSize size)
{
    Layout parts;
    // The icon is a square no taller than 12 and never negative. For an 80×20 button: icon
    // (3,4,12,12), arrow (70,8,7,4), caption starting at 18 with width 49.
    const int iconSide = std::max(0, std::min(size.height() - 2 * kMargin, 12));
    parts.icon = QRect(kMargin + 1, (size.height() - iconSide) / 2, iconSide, iconSide);
    parts.arrow = QRect(size.width() - kMargin - kArrowWidth - 1, (size.height() - 4) / 2, kArrowWidth, 4);
    const int left = parts.icon.right() + 1 + 3;
    // The caption width is clamped at zero, so a button too narrow for icon and arrow gets an
    // empty caption rectangle rather than a negative one.
    parts.caption = QRect(left, 0, std::max(0, parts.arrow.left() - 3 - left), size.height());
    return parts;
}

void RateMenuButton::setCaptions(const QStringList &captions)
{
    m_captions = captions;
    update();
}

QFont RateMenuButton::captionFont() const
{
    return MacFont::fitted(font(), QStringList(m_captions) << text(), layout(size()).caption.width(),
                           kSmallestPixels);
}

void RateMenuButton::paintEvent(QPaintEvent *)
{
    QStylePainter painter(this);
    QStyleOptionToolButton option;
    initStyleOption(&option);
    // The frame alone: icon, caption and arrow are placed here.
    option.features &= ~QStyleOptionToolButton::HasMenu;
    option.text.clear();
    option.icon = QIcon();
    painter.drawComplexControl(QStyle::CC_ToolButton, option);

    const Layout parts = layout(size());
    const QIcon::Mode mode = isEnabled() ? QIcon::Normal : QIcon::Disabled;
    icon().paint(&painter, parts.icon, Qt::AlignCenter, mode);

    const QFont shown = captionFont();
    painter.setFont(shown);
    painter.setPen(palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::ButtonText));
    // The text is still elided to the caption width, because the fitted font may stop at its
    // smallest size before the text fits.
    const QString caption = QFontMetrics(shown).elidedText(text(), Qt::ElideRight, parts.caption.width());
    painter.drawText(parts.caption, Qt::AlignLeft | Qt::AlignVCenter, caption);

    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(palette().color(QPalette::ButtonText));
    const QRect a = parts.arrow;
    // The triangle spans the arrow's full width at its top edge and comes to a point at the centre
    // of its bottom edge.
    painter.drawPolygon(QPolygonF({QPointF(a.left(), a.top()), QPointF(a.right() + 1, a.top()),
                                   QPointF(a.center().x() + 0.5, a.bottom() + 1)}));
}
