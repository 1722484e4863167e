/*
 * Draws one item of a built menu inside its QWidgetAction with the action's font, colour, indent
 * and style bits, and hands the action to HCMenuPopup::choose on a release over it or on Return,
 * Enter or Space. Its highlight follows the mouse and the menu's active action, and entering it
 * makes its action the active one so mouse and keyboard agree. sizeHint and paintEvent work out
 * the same indent, so the text fits the width asked for.
 */
#include "controls/hcmenuitemwidget.h"

#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QWidgetAction>

#include "controls/conitem.h"
#include "controls/hcmenupopup.h"

namespace {
constexpr int kLeftMargin = 28; // lines the text up with the items that have a mark column
constexpr int kRightMargin = 12;
constexpr int kVerticalMargin = 3;
} // namespace

HCMenuItemWidget::HCMenuItemWidget(QWidgetAction *action, QWidget *parent)
    : QWidget(parent)
    , m_action(action)
{
    setMouseTracking(true);
    setFocusPolicy(Qt::StrongFocus);
}

QFont HCMenuItemWidget::itemFont() const
{
    const QWidget *menu = parentWidget();
    // Attributes the action's font sets win; the rest come from the parent menu's font, or the
    // widget's own without a parent.
    return m_action->font().resolve(menu ? menu->font() : font());
}

bool HCMenuItemWidget::highlighted() const
{
    const auto *menu = qobject_cast<const QMenu *>(parentWidget());
    return m_action->isEnabled() && (underMouse() || (menu && menu->activeAction() == m_action));
}

QSize HCMenuItemWidget::sizeHint() const
{
    const QFontMetrics metrics(itemFont());
    // Three space widths per indent level: level 2 with a 4-pixel space adds 24 pixels.
    const int indent = m_action->property(ConItem::kIndentProperty).toInt() * metrics.horizontalAdvance(QLatin1Char(' ')) * 3;
    return {kLeftMargin + indent + metrics.horizontalAdvance(m_action->text()) + 2 + kRightMargin,
            metrics.height() + 2 * kVerticalMargin};
}

void HCMenuItemWidget::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    const bool lit = highlighted();
    if (lit)
        p.fillRect(rect(), palette().color(QPalette::Highlight));

    QColor color = palette().color(QPalette::Text);
    const QVariant own = m_action->property(ConItem::kColorProperty);
    // The action's own colour is replaced by the highlighted text colour when lit and by the
    // disabled text colour when disabled, that last one winning.
    if (own.isValid())
        color = own.value<QColor>();
    if (lit)
        color = palette().color(QPalette::HighlightedText);
    if (!m_action->isEnabled())
        color = palette().color(QPalette::Disabled, QPalette::Text);

    const QFont font = itemFont();
    const QFontMetrics metrics(font);
    const int indent = m_action->property(ConItem::kIndentProperty).toInt() * metrics.horizontalAdvance(QLatin1Char(' ')) * 3;
    // The baseline is placed so the line's height sits centred in the widget.
    const QPointF origin(kLeftMargin + indent, (height() - metrics.height()) / 2 + metrics.ascent());
    QString text = m_action->text();
    // Text stored with "&&" keeps QMenu from making a mnemonic; drawn by hand here it goes back to
    // one "&".
    text.replace(QLatin1String("&&"), QLatin1String("&"));

    const int bits = m_action->property(ConItem::kStyleProperty).toInt();
    p.setFont(font);
    p.setPen(color);
    if (bits & (8 | 16)) {
        // Outline: the letter grown by a pixel all round in the text colour, its
        // own shape in the ground colour; shadow adds a copy further down and right.
        for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx)
                p.drawText(origin + QPointF(dx, dy), text);
        if (bits & 16)
            for (const QPointF d : {QPointF(2, 1), QPointF(1, 2), QPointF(2, 2)})
                p.drawText(origin + d, text);
        // The last draw in the ground colour hollows the outlined letters, matching the highlight
        // when lit.
        p.setPen(lit ? palette().color(QPalette::Highlight) : palette().color(QPalette::Window));
    }
    p.drawText(origin, text);
}

void HCMenuItemWidget::enterEvent(QEnterEvent *event)
{
    if (auto *menu = qobject_cast<QMenu *>(parentWidget()))
        menu->setActiveAction(m_action);
    update();
    QWidget::enterEvent(event);
}

void HCMenuItemWidget::leaveEvent(QEvent *event)
{
    update();
    QWidget::leaveEvent(event);
}

void HCMenuItemWidget::mouseReleaseEvent(QMouseEvent *event)
{
    // Only a release inside the item chooses, so dragging off it chooses nothing.
    if (m_action->isEnabled() && rect().contains(event->position().toPoint()))
        HCMenuPopup::choose(m_action);
}

void HCMenuItemWidget::keyPressEvent(QKeyEvent *event)
{
    if (m_action->isEnabled() && (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter
                                  || event->key() == Qt::Key_Space)) {
        HCMenuPopup::choose(m_action);
        return;
    }
    QWidget::keyPressEvent(event);
}
