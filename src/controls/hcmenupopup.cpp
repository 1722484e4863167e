/*
 * Lets each menu item's action change how the item is drawn, and lets a release over a submenu's
 * own item choose it. initStyleOption reads three properties of the action before the style paints
 * the item: a text colour, an indent level and a mark. mouseReleaseEvent sends an enabled submenu
 * item marked hier-selectable to choose() and hands every other release to QMenu. choose() closes
 * every open popup before it triggers, so the action's handler runs with no menu left open.
 */
#include "controls/hcmenupopup.h"

#include <QAction>
#include <QApplication>
#include <QMouseEvent>
#include <QPointer>
#include <QStyleOptionMenuItem>

#include "controls/conitem.h"

HCMenuPopup::HCMenuPopup(QWidget *parent)
    : QMenu(parent)
{
}

void HCMenuPopup::choose(QAction *action)
{
    // The guard turns null if the action is destroyed while the menus close, and then trigger is
    // skipped.
    QPointer<QAction> guard = action;
    // Closing the top popup makes its parent menu the active popup, so the loop keeps going until
    // none is open.
    while (QWidget *popup = QApplication::activePopupWidget())
        popup->close();
    if (guard)
        guard->trigger();
}

void HCMenuPopup::initStyleOption(QStyleOptionMenuItem *option, const QAction *action) const
{
    QMenu::initStyleOption(option, action);
    if (!action || action->isSeparator())
        return;
    const QVariant color = action->property(ConItem::kColorProperty);
    if (color.isValid()) {
        const QColor c = color.value<QColor>();
        // Only the Active and Inactive groups are recoloured, so a disabled item keeps the style's
        // disabled text colour.
        for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive})
            for (QPalette::ColorRole role : {QPalette::Text, QPalette::WindowText, QPalette::ButtonText})
                option->palette.setColor(group, role, c);
    }
    const int indent = action->property(ConItem::kIndentProperty).toInt();
    // Three spaces for each level: indent 2 prepends 6 spaces.
    if (indent > 0)
        option->text.prepend(QString(indent * 3, QLatin1Char(' ')));
    const QString mark = action->property(ConItem::kMarkProperty).toString();
    if (!mark.isEmpty() && action->isChecked()) {
        // A checked item with a mark shows the mark in front of its text in place of the style's
        // check indicator. An unchecked item, or one with no mark, keeps the normal check
        // handling.
        option->checkType = QStyleOptionMenuItem::NotCheckable;
        option->checked = false;
        option->text.prepend(mark + QLatin1Char(' '));
    }
}

void HCMenuPopup::mouseReleaseEvent(QMouseEvent *event)
{
    QAction *action = actionAt(event->position().toPoint());
    if (action && action->menu() && action->isEnabled()
        && action->property(ConItem::kHierSelectableProperty).toBool()) {
        choose(action);
        return;
    }
    QMenu::mouseReleaseEvent(event);
}
