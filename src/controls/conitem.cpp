/*
 * Turns one menu item record into a QAction each time its menu is built, and paints the item for
 * menus that draw themselves. Setup retitles the action already at the item's place, adds a
 * self-drawing QWidgetAction for outline or shadow styles, or adds a plain action, and then stores
 * on it the properties the menu reads back. Submenus are built through HCMenu::BuildHierOrder, and
 * the menus they list are passed on to the caller's vector. Setup and DrawInto take icons from one
 * process-wide provider, and both read Style through styleBits.
 */
#include "controls/conitem.h"

#include <algorithm>

#include <QAction>
#include <QFontMetrics>
#include <QIcon>
#include <QMenu>
#include <QPainter>
#include <QPalette>
#include <QStyle>
#include <QStyleOption>
#include <QWidgetAction>

#include "controls/hcmenu.h"
#include "controls/hcmenuitemwidget.h"
#include "controls/macfont.h"
#include "controls/systemcolors.h"

namespace {

// Made on first use and shared by every item; it stays empty until setIconProvider runs, so icon
// gives null pixmaps until then.
ConItem::IconProvider &iconProvider()
{
    static ConItem::IconProvider provider;
    return provider;
}

// Character 18 is the check mark of the old system font.
QString shownMark(const QString &mark)
{
    if (mark.startsWith(QChar(18)))
        return QChar(0x2713) + mark.mid(1);
    return mark;
}

// Adding 120 to a component of 200 gives 320, which comes out as 255.
int clampComponent(int c)
{
    return std::clamp(c, 0, 255);
}

} // namespace

ConItem::ConItem()
    : FontColor(runtimeTextColor())
{
}

ConItem::ConItem(const QString &text)
    : ConItem()
{
    Text = text;
}

void ConItem::setIconProvider(IconProvider provider)
{
    iconProvider() = std::move(provider);
}

QPixmap ConItem::icon(int id)
{
    return iconProvider() ? iconProvider()(id) : QPixmap();
}

QColor ConItem::runtimeTextColor()
{
    return SystemColors::TextColor();
}

int ConItem::styleBits() const
{
    int bits = 0;
    // Each word is found anywhere in Style, ignoring case: "Bold Italic" gives 1 | 2 = 3, and
    // "Boldface" counts as bold too.
    const auto has = [this](const char *word) { return Style.contains(QLatin1String(word), Qt::CaseInsensitive); };
    if (has("bold"))
        bits |= 1;
    if (has("italic"))
        bits |= 2;
    if (has("underline"))
        bits |= 4;
    if (has("outline"))
        bits |= 8;
    if (has("shadow"))
        bits |= 16;
    return bits;
}

void ConItem::Setup(QMenu *menuRef, int position, int &nextMenuID, std::vector<HCMenu *> &menus, bool useHelp,
                    int menuID)
{
    Q_UNUSED(useHelp) // the help item is added when the menu is shown, so positions need no shift here
    if (!Visible)
        return;

    // Menus give '&' a meaning; the item's text is shown as it is.
    QString t = Text.isEmpty() ? QStringLiteral(" ") : Text;
    t.replace(QLatin1Char('&'), QLatin1String("&&"));

    const int bits = styleBits();
    // A submenu already built in this showing (one menu hung under two items, or
    // under itself) is not built again: the item stays a plain item.
    const bool hasSubmenu = Hierarchical && HierMenu && !HierMenu->MenuNum;
    QAction *action = nullptr;
    // The flag works once and is cleared first: the item retitles the action already at its place
    // instead of adding one (position is 1-based, hence position - 1), and with no action there
    // the item is skipped.
    if (InhibitNewItem) {
        InhibitNewItem = false;
        action = menuRef->actions().value(position - 1);
        if (!action)
            return;
        action->setText(t);
    } else if ((bits & (8 | 16)) && !hasSubmenu) {
        // Outline and shadow are beyond what a menu's style draws: such an item draws itself.
        auto *widgetAction = new QWidgetAction(menuRef);
        widgetAction->setText(t);
        widgetAction->setDefaultWidget(new HCMenuItemWidget(widgetAction));
        menuRef->addAction(widgetAction);
        action = widgetAction;
    } else {
        action = menuRef->addAction(t);
    }
    action->setProperty(kMenuIdProperty, menuID);
    action->setProperty(kItemProperty, position);
    action->setProperty(kIndentProperty, IndentLevel);
    action->setProperty(kStyleProperty, bits);

    if (Checked) {
        action->setCheckable(true);
        action->setChecked(true);
        // Only the first character of a custom mark is kept; the default mark and an empty one
        // store no mark property.
        if (!Mark.startsWith(QChar(18)) && !Mark.isEmpty())
            action->setProperty(kMarkProperty, Mark.left(1));
    }

    // Only icon types 0 and 1 get an icon; an id of 0, or a pixmap the provider lacks, leaves the
    // action without one.
    if (IconID != 0 && (IconType == 0 || IconType == 1)) {
        const QPixmap pixmap = icon(IconID);
        if (!pixmap.isNull()) {
            QIcon itemIcon;
            if (IconEnabled) {
                itemIcon = QIcon(pixmap);
            } else {
                QStyleOption option;
                option.palette = menuRef->palette();
                itemIcon = QIcon(menuRef->style()->generatedIconPixmap(QIcon::Disabled, pixmap, &option));
            }
            action->setIcon(itemIcon);
        }
    }

    QFont font;
    if (bits & 1)
        font.setBold(true);
    if (bits & 2)
        font.setItalic(true);
    if (bits & 4)
        font.setUnderline(true);
    if (!MacFont::isDefaultFont(Font))
        font.setFamily(Font);
    // resolveMask is nonzero only if a setter above ran, so an item with no style bits and the
    // default family leaves the action's font unset.
    if (font.resolveMask() != 0)
        action->setFont(font);

    // Compared as RGB without alpha: an item whose colour matches the runtime text colour gets no
    // colour property.
    if (FontColor.rgb() != runtimeTextColor().rgb())
        action->setProperty(kColorProperty, FontColor);

    if (!Enabled)
        action->setEnabled(false);

    // The menus listed in HArray go to the caller's vector and the list is then cleared, so a
    // later build does not pass them on again.
    if (hasSubmenu) {
        HierMenu->BuildHierOrder(nextMenuID);
        for (HCMenu *m : HierMenu->HArray)
            menus.push_back(m);
        HierMenu->HArray.clear();
        action->setMenu(HierMenu->MenuNum);
        if (HierSelectable)
            action->setProperty(kHierSelectableProperty, true);
    }
}

// The baseline lies at y plus the device height divided by 1.4, cut to an int: a 20-pixel device
// puts it at y + 14. With spaceForMark, the icon and text move right by the mark's width plus 5,
// whether or not the item is checked.
void ConItem::DrawInto(QPainter &g, int x, int y, int textSize, bool spaceForMark, bool enabled) const
{
    const int height = g.device() ? g.device()->height() : 0;
    const QFont systemFont = MacFont::font(QString(), textSize);
    g.setFont(systemFont);
    g.setPen(runtimeTextColor());

    const QString mark = shownMark(Mark);
    const int markWidth = QFontMetrics(systemFont).horizontalAdvance(mark) + 5;

    // A disabled item is lighter; components stop at white rather than wrapping round.
    const QColor c = enabled ? FontColor
                             : QColor(clampComponent(FontColor.red() + 120), clampComponent(FontColor.green() + 120),
                                      clampComponent(FontColor.blue() + 120));
    const int baseline = static_cast<int>(y + height / 1.4);

    const int bits = styleBits();
    const auto applyLook = [&] {
        QFont f = systemFont;
        if (!MacFont::isDefaultFont(Font))
            f.setFamily(Font);
        f.setBold(bits & 1);
        f.setItalic(bits & 2);
        f.setUnderline(bits & 4);
        g.setFont(f);
        g.setPen(c);
    };
    const auto drawMark = [&] {
        if (Checked)
            g.drawText(x, baseline, mark);
    };

    if (IconID <= 256) {
        if (!spaceForMark) {
            applyLook();
            g.drawText(x, baseline, Text);
        } else {
            drawMark();
            applyLook();
            g.drawText(x + markWidth, baseline, Text);
        }
        return;
    }

    // A missing icon takes no room rather than failing the paint.
    const QPixmap iconPixmap = icon(IconID);
    // Centred in the device's height: a 16-pixel icon on a 20-pixel device starts at y + 2.
    const int iconTop = static_cast<int>(y + height / 2.0 - iconPixmap.height() / 2.0);
    if (!spaceForMark) {
        applyLook();
        if (!iconPixmap.isNull())
            g.drawPixmap(x, iconTop, iconPixmap);
        g.drawText(x + iconPixmap.width() + 5, baseline, Text);
    } else {
        drawMark();
        if (!iconPixmap.isNull())
            g.drawPixmap(x + markWidth, iconTop, iconPixmap);
        applyLook();
        g.drawText(x + markWidth + iconPixmap.width() + 5, baseline, Text);
    }
}
