/*
 * Builds a QMenu tree from an HCMenu's ConItem records, shows it through a replaceable popup
 * function and maps the chosen action back to the HCMenu and item it came from. Open runs MakeMe,
 * which resets HArray with this menu first, makes a new HCMenuPopup and sets up the shown items,
 * then ShowMenu, then Cleanup, which deletes every listed menu and resets its id. Each action
 * carries a menu id and a 1-based item number as properties; ShowMenu finds the listed HCMenu
 * whose LastMenu equals that id. MenuNum and HArray hold a tree only between MakeMe and Cleanup.
 */
#include "controls/hcmenu.h"

#include <functional>

#include <QAction>
#include <QApplication>
#include <QFontDatabase>
#include <QMenu>
#include <QPointer>

#include "controls/hcmenupopup.h"
#include "runtime/dialogseam.h"

namespace {

constexpr const char *kHelpProperty = "hcHelp";

QAction *execPopup(const HCMenu::PopupRequest &request)
{
    // A parent item that may be chosen, and an item that draws itself, are
    // triggered by hand, which QMenu::exec does not answer: watch the signals too.
    QPointer<QAction> chosen;
    // Recurses through every submenu reachable by actions, so a trigger anywhere lands in chosen;
    // the lambda refers to itself, valid while watch lives.
    std::function<void(QMenu *)> watch = [&](QMenu *menu) {
        QObject::connect(menu, &QMenu::triggered, menu, [&chosen](QAction *action) { chosen = action; });
        for (QAction *action : menu->actions())
            if (action->menu())
                watch(action->menu());
    };
    watch(request.menu);
    QAction *result = Runtime::DialogSeam::execMenu(*request.menu, request.position, request.atAction);
    // exec's own answer wins; chosen is a QPointer, so an action deleted meanwhile gives nullptr.
    return result ? result : chosen.data();
}

HCMenu::PopupFunction &popupFunction()
{
    // One function for every menu, empty until setPopupFunction sets one.
    static HCMenu::PopupFunction popup;
    return popup;
}

int systemFontSize()
{
    const int size = QApplication::font().pointSize();
    // pointSize is -1 for a font sized in pixels; 12 is used then.
    return size > 0 ? size : 12;
}

} // namespace

HCMenu::HCMenu()
    : HCMenu(QStringLiteral("M"))
{
}

HCMenu::HCMenu(const QString &title)
    : FontSize(systemFontSize())
    , Title(title)
{
}

// Tears down only when this menu heads its own HArray, the one that built the tree.
HCMenu::~HCMenu()
{
    // Only reached between showings unless a caller deletes a menu while it is shown.
    if (MenuNum && !HArray.empty() && HArray.front() == this)
        Cleanup(static_cast<int>(HArray.size()) - 1);
}

void HCMenu::setPopupFunction(PopupFunction popup)
{
    popupFunction() = std::move(popup);
}

void HCMenu::AddItem(const QString &text)
{
    Items.push_back(std::make_shared<ConItem>(text));
}

void HCMenu::InsertItem(const QString &text, int index)
{
    // An index of -3 inserts at the front, one past the end appends.
    index = std::clamp(index, 0, static_cast<int>(Items.size()));
    Items.insert(Items.begin() + index, std::make_shared<ConItem>(text));
}

void HCMenu::RemoveAllItems()
{
    Items.clear();
}

void HCMenu::SetAllEnabled(bool enabled)
{
    for (const auto &item : Items)
        item->Enabled = enabled;
}

void HCMenu::MakeFontMenu(bool showInFont)
{
    RemoveAllItems();
    const QStringList families = QFontDatabase::families();
    for (const QString &family : families) {
        AddItem(family);
        if (showInFont)
            Items.back()->Font = family;
    }
}

void HCMenu::MakeStyleMenu(bool showInStyle)
{
    RemoveAllItems();
    for (const char *name : {"Plain", "Bold", "Italic", "Underline", "Outline", "Shadow"}) {
        AddItem(QString::fromLatin1(name));
        // The size check skips "Plain", the first; each other item gets its own name as Style.
        if (showInStyle && Items.size() > 1)
            Items.back()->Style = Items.back()->Text;
    }
}

HCMenu *HCMenu::Open(int x, int y)
{
    return Open(x, y, nullptr);
}

HCMenu *HCMenu::Open(int x, int y, QWidget *w)
{
    MakeMe();
    HCMenu *r = ShowMenu(x, y, w);
    // Cleanup deletes the Qt menus but keeps each HCMenu's SelectedItem, which the checks below
    // read.
    Cleanup(static_cast<int>(HArray.size()) - 1);
    if (!r)
        return nullptr;
    if (r->SelectedItem == -1)
        return r;
    // A disabled or out-of-range item counts as no choice.
    if (r->SelectedItem >= 0 && r->SelectedItem < static_cast<int>(r->Items.size())
        && r->Items[r->SelectedItem]->Enabled)
        return r;
    return nullptr;
}

void HCMenu::MakeMe()
{
    HArray.clear();
    HArray.push_back(this);
    MenuNum = new HCMenuPopup;
    QFont font = MenuNum->font();
    font.setPointSize(std::max(1, FontSize));
    MenuNum->setFont(font);
    buildItems();
}

void HCMenu::buildItems()
{
    int nextMenuID = LastMenu;
    int hidden = 0;
    for (int i = 0; i < static_cast<int>(Items.size()); ++i) {
        ConItem &item = *Items[i];
        if (!item.Visible) {
            ++hidden;
            continue;
        }
        // i + 1 - hidden is the item's 1-based place among shown items: with item 1 hidden, item 2
        // takes place 2.
        item.Setup(MenuNum, i + 1 - hidden, nextMenuID, HArray, UseHelp, LastMenu);
    }
}

void HCMenu::BuildHierOrder(int &nextMenuID)
{
    // The submenu takes the next id, builds itself, then the counter moves past the last menu in
    // its HArray for the next sibling.
    ++nextMenuID;
    LastMenu = nextMenuID;
    MakeMe();
    nextMenuID = HArray.back()->LastMenu + 1;
}

HCMenu *HCMenu::ShowMenu(int x, int y, QWidget *w)
{
    Q_UNUSED(w)
    QMenu *menu = MenuNum;
    if (!menu)
        return nullptr;

    if (UseHelp) {
        // Like a contextual menu: the help item first, set apart from the items.
        QAction *first = menu->actions().value(0);
        // Doubled ampersands show the help text as written, with no mnemonic.
        auto *help = new QAction(QString(HelpString).replace(QLatin1Char('&'), QLatin1String("&&")), menu);
        help->setProperty(kHelpProperty, true);
        menu->insertAction(first, help);
        if (first)
            menu->insertSeparator(first);
    }

    menu->ensurePolished();
    const QSize size = menu->sizeHint();
    int h = x;
    int v = y;
    // Picks the corner put at (x, y): 1 top-right, 2 bottom-left, 3 bottom-right; a 120-wide menu
    // at x 500 with 1 starts at 380.
    switch (MousePlacement) {
    case 1:
        h -= size.width();
        break;
    case 2:
        v -= size.height();
        break;
    case 3:
        h -= size.width();
        v -= size.height();
        break;
    default:
        break;
    }

    PopupRequest request;
    request.menu = menu;
    request.position = QPoint(h, v);
    request.contextual = UseHelp;
    const PopupFunction &popup = popupFunction() ? popupFunction() : PopupFunction(execPopup);
    QAction *chosen = nullptr;
    const bool empty = menu->actions().isEmpty();
    if (!UseHelp) {
        // SelectedItem is 0-based but itemNumber 1-based, so it is raised for the call and lowered
        // after: 0 gives item 1 and the first action.
        ++SelectedItem;
        request.itemNumber = SelectedItem;
        request.atAction = SelectedItem >= 1 ? menu->actions().value(SelectedItem - 1) : nullptr;
        // An empty menu is never shown and answers nullptr.
        if (!empty)
            chosen = popup(request);
        --SelectedItem;
    } else if (!empty) {
        chosen = popup(request);
    }

    if (!chosen)
        return nullptr;
    if (chosen->property(kHelpProperty).toBool()) {
        SelectedItem = -1;
        return this;
    }
    const QVariant menuId = chosen->property(ConItem::kMenuIdProperty);
    if (!menuId.isValid())
        return nullptr;
    // The parent item of a submenu counts only where it was made choosable.
    if (chosen->menu() && !chosen->property(ConItem::kHierSelectableProperty).toBool())
        return nullptr;
    for (HCMenu *m : HArray) {
        if (m->LastMenu == menuId.toInt()) {
            // The 1-based place less one, then OffsetToVisible turns it into an Items index.
            m->SelectedItem = chosen->property(ConItem::kItemProperty).toInt() - 1;
            OffsetToVisible(m);
            return m;
        }
    }
    return nullptr;
}

void HCMenu::OffsetToVisible(HCMenu *m)
{
    // Each hidden item met before the target pushes it one further: item 0 hidden and place 1
    // gives SelectedItem 0, raised to 1 at i 0, matched at i 1.
    for (int i = 0; i < static_cast<int>(m->Items.size()); ++i) {
        if (!m->Items[i]->Visible)
            ++m->SelectedItem;
        if (m->SelectedItem == i)
            break;
    }
}

void HCMenu::Cleanup(int lastIndex)
{
    // Parents come before their submenus, so no action outlives the menu it belongs to.
    for (int i = 0; i <= lastIndex && i < static_cast<int>(HArray.size()); ++i) {
        HCMenu *m = HArray[i];
        delete m->MenuNum;
        m->MenuNum = nullptr;
        // Every listed menu returns to kTopMenuId, so the next build numbers afresh.
        m->LastMenu = kTopMenuId;
        HArray[i] = nullptr;
    }
    HArray.clear();
}

void HCMenu::AssertMenuItemProperties(HCMenu *m)
{
    if (!m || m->Items.empty() || !MenuNum)
        return;
    // Submenus already built stay attached and listed, so the teardown still deletes them.
    int nextMenuID = LastMenu;
    int hidden = 0;
    for (int i = 0; i < static_cast<int>(Items.size()); ++i) {
        if (!Items[i]->Visible) {
            ++hidden;
            continue;
        }
        // m's item at the same index is marked before this menu's item is set up again into the
        // existing MenuNum; indexes beyond m's items go unmarked.
        if (i < static_cast<int>(m->Items.size()))
            m->Items[i]->InhibitNewItem = true;
        Items[i]->Setup(MenuNum, i + 1 - hidden, nextMenuID, HArray, UseHelp, LastMenu);
    }
}
