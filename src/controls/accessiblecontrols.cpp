/*
 * Installs a Qt accessibility factory that gives the program's drawn controls descriptions a
 * screen reader can use, plus helpers that tag widgets and send change events. describe() first
 * checks for a QAction carrying a menu-item name. It then checks for a widget carrying a role set
 * through setRole(), and finally matches the widget's class. The description classes override
 * names, states and actions. Pressable ones queue their press and replay it through press() as a
 * mouse press and release. Tab strips create one interface per tab on demand and keep the
 * registered ids, deleting them with the strip's description. Every notification helper returns at
 * once while no accessibility client is active.
 */
#include "controls/accessiblecontrols.h"

#include <typeinfo>

#include <QAccessible>
#include <QAbstractButton>
#include <QAccessibleObject>
#include <QAccessibleWidget>
#include <QAbstractItemView>
#include <QAction>
#include <QCoreApplication>
#include <QHash>
#include <QMenu>
#include <QMouseEvent>
#include <QPointer>
#include <QProgressBar>

#include "controls/cdivisor.h"
#include "controls/cexpandtext.h"
#include "controls/cpictscroller.h"
#include "controls/curllinkbutton.h"
#include "controls/customtab.h"
#include "controls/customtabpaneltabs.h"
#include "controls/labelledcombobox.h"
#include "controls/msxbutton.h"

namespace AccessibleControls {

namespace {

// An int role, written by setRole() and read back by describe() as a QAccessible::Role. The second
// property holds the name from setMenuItemName(); its mere presence on a QAction is what selects
// NamedMenuItemAccessible.
constexpr char kRoleProperty[] = "oculoraAccessibleRole";
constexpr char kMenuItemNameProperty[] = "oculoraAccessibleName";

// Drops the single ampersands that mark mnemonics and keeps a doubled one as a literal ampersand.
// "Save && &Quit" becomes "Save \x01 &Quit", then "Save \x01 Quit", then "Save & Quit".
QString withoutMnemonic(QString text)
{
    text.replace(QLatin1String("&&"), QLatin1String("\x01"));
    text.remove(u'&');
    text.replace(u'\x01', u'&');
    return text;
}

// A drawn control that is pressed like a button.
class PressableAccessible : public QAccessibleWidget
{
public:
    using QAccessibleWidget::QAccessibleWidget;

    // Press is offered first, and only while the widget is enabled; the base class's actions
    // follow it.
    QStringList actionNames() const override
    {
        return widget()->isEnabled() ? QStringList{pressAction()} + QAccessibleWidget::actionNames()
                                     : QAccessibleWidget::actionNames();
    }
    void doAction(const QString &actionName) override
    {
        // After the screen reader has its answer: the press may open a modal dialog.
        if (actionName == pressAction() && widget()->isEnabled())
            QMetaObject::invokeMethod(
                widget(), [button = QPointer<QWidget>(widget())] {
                    // Checked again when the queued call runs, since the widget may have been
                    // destroyed or disabled in between.
                    if (button && button->isEnabled())
                        press(button);
                },
                Qt::QueuedConnection);
        else
            QAccessibleWidget::doAction(actionName);
    }
};

// A checkable button that is one choice of several (a page switch, a placement): told as
// that role, named by its caption, checked or selected as it shows, and its one action a
// click, which is what its window follows; a toggle behind the window's back would
// change only the mark.
class ChoiceAccessible final : public PressableAccessible
{
public:
    // The role comes from describe(): RadioButton or PageTab, as set through setRole().
    ChoiceAccessible(QAbstractButton *button, QAccessible::Role role) : PressableAccessible(button, role) {}

    QString text(QAccessible::Text t) const override
    {
        if (t == QAccessible::Name && button()->accessibleName().isEmpty())
            return withoutMnemonic(button()->text());
        return PressableAccessible::text(t);
    }
    QAccessible::State state() const override
    {
        QAccessible::State s = PressableAccessible::state();
        // A page tab reports selection and any other role reports checked state, each taken from
        // the button's isChecked().
        if (role() == QAccessible::PageTab) {
            s.selectable = true;
            s.selected = button()->isChecked();
        } else {
            s.checkable = true;
            s.checked = button()->isChecked();
        }
        return s;
    }

private:
    QAbstractButton *button() const { return static_cast<QAbstractButton *>(object()); }
};

class ToolButtonAccessible final : public PressableAccessible
{
public:
    // The role follows ButtonType(): MenuButton gives ButtonMenu, PushButtonWithMenu gives
    // ButtonDropDown, and every other type gives Button.
    explicit ToolButtonAccessible(MSXButton *button)
        : PressableAccessible(button, button->ButtonType() == MSXButton::MenuButton         ? QAccessible::ButtonMenu
                                      : button->ButtonType() == MSXButton::PushButtonWithMenu ? QAccessible::ButtonDropDown
                                                                                              : QAccessible::Button)
    {}

    QString text(QAccessible::Text t) const override
    {
        const auto *button = static_cast<const MSXButton *>(object());
        if (t == QAccessible::Name && button->accessibleName().isEmpty()) {
            // With no accessible name set, the name is the caption without mnemonics. An icon-only
            // button with an empty caption falls back to its tooltip.
            const QString caption = withoutMnemonic(button->caption());
            return caption.isEmpty() ? button->toolTip() : caption;
        }
        return PressableAccessible::text(t);
    }
    QAccessible::State state() const override
    {
        const auto *button = static_cast<const MSXButton *>(object());
        QAccessible::State s = PressableAccessible::state();
        if (button->ButtonType() == MSXButton::ToggleButton) {
            s.checkable = true;
            // Only a ToggleButton is checkable; its checked state is Value().
            s.checked = button->Value();
        }
        s.hasPopup = button->ButtonType() == MSXButton::MenuButton
                     || button->ButtonType() == MSXButton::PushButtonWithMenu;
        return s;
    }
};

// A button whose press opens its menu (ToolButtonMenu): showing the menu is the press,
// which Qt's own description of an instant pop-up offers and does not do.
class MenuButtonAccessible final : public PressableAccessible
{
public:
    explicit MenuButtonAccessible(QAbstractButton *button) : PressableAccessible(button, QAccessible::ButtonMenu) {}

    QString text(QAccessible::Text t) const override
    {
        if (t == QAccessible::Name && button()->accessibleName().isEmpty()) {
            const QString caption = withoutMnemonic(button()->text());
            return caption.isEmpty() ? button()->toolTip() : caption;
        }
        return PressableAccessible::text(t);
    }
    QAccessible::State state() const override
    {
        QAccessible::State s = PressableAccessible::state();
        s.hasPopup = true;
        s.pressed = button()->isDown();
        return s;
    }
    QStringList actionNames() const override
    {
        const QStringList own = PressableAccessible::actionNames();
        // While the button is enabled, ShowMenu is listed before the inherited press. doAction()
        // maps it to press, so both go through the queued mouse click that opens the menu.
        return button()->isEnabled() ? QStringList{showMenuAction()} + own : own;
    }
    void doAction(const QString &actionName) override
    {
        PressableAccessible::doAction(actionName == showMenuAction() ? pressAction() : actionName);
    }

private:
    QAbstractButton *button() const { return static_cast<QAbstractButton *>(object()); }
};

class LinkAccessible final : public PressableAccessible
{
public:
    explicit LinkAccessible(CURLLinkButton *link) : PressableAccessible(link, QAccessible::Link) {}

    QString text(QAccessible::Text t) const override
    {
        const auto *link = static_cast<const CURLLinkButton *>(object());
        // The link's Title and URL serve as name and description only when none has been set on
        // the widget.
        if (t == QAccessible::Name && link->accessibleName().isEmpty())
            return link->Title;
        if (t == QAccessible::Description && link->accessibleDescription().isEmpty())
            return link->URL;
        return PressableAccessible::text(t);
    }
};

class ExpandTextAccessible final : public QAccessibleWidget
{
public:
    explicit ExpandTextAccessible(CExpandText *text) : QAccessibleWidget(text, QAccessible::StaticText) {}

    QString text(QAccessible::Text t) const override
    {
        const auto *label = static_cast<const CExpandText *>(object());
        if (t == QAccessible::Name && label->accessibleName().isEmpty())
            return label->text();
        return QAccessibleWidget::text(t);
    }
};

// Returns the tab at index, or null for any index outside 0..size-1. Tab interfaces use this to
// test whether they still point at a tab.
const CustomTab *tabOf(const CustomTabPanelTabs *strip, int index)
{
    const auto &tabs = const_cast<CustomTabPanelTabs *>(strip)->model().tabs();
    return index >= 0 && index < int(tabs.size()) ? tabs[size_t(index)].get() : nullptr;
}

// One tab of a strip: no widget of its own, so it is told by the strip and its place.
class TabAccessible final : public QAccessibleInterface, public QAccessibleActionInterface
{
public:
    // The strip is held through a QPointer, so after the strip is deleted isValid() turns false
    // instead of reading freed memory.
    TabAccessible(CustomTabPanelTabs *strip, int index) : m_strip(strip), m_index(index) {}

    void *interface_cast(QAccessible::InterfaceType type) override
    {
        return type == QAccessible::ActionInterface ? static_cast<QAccessibleActionInterface *>(this) : nullptr;
    }
    // Valid only while the strip lives and the index is still inside its model. If the tabs shrink
    // to two, the interface for index 3 becomes invalid.
    bool isValid() const override { return m_strip && tabOf(m_strip, m_index); }
    // A tab has no QObject of its own; its window is that of the strip's top-level widget.
    QObject *object() const override { return nullptr; }
    QWindow *window() const override { return m_strip ? m_strip->window()->windowHandle() : nullptr; }
    QAccessibleInterface *parent() const override { return QAccessible::queryAccessibleInterface(m_strip.data()); }
    QAccessibleInterface *child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface *) const override { return -1; }
    QAccessibleInterface *childAt(int, int) const override { return nullptr; }
    QAccessible::Role role() const override { return QAccessible::PageTab; }
    QString text(QAccessible::Text t) const override
    {
        return t == QAccessible::Name && isValid() ? withoutMnemonic(m_strip->caption(m_index)) : QString();
    }
    void setText(QAccessible::Text, const QString &) override {}
    QRect rect() const override
    {
        const CustomTab *tab = isValid() ? tabOf(m_strip, m_index) : nullptr;
        if (!tab || !tab->isVisible())
            return {};
        // The tab's x and y are taken in the strip's coordinates and mapped to the screen through
        // the strip.
        return QRect(m_strip->mapToGlobal(QPoint(tab->x(), tab->y())), QSize(tab->width(), tab->height()));
    }
    QAccessible::State state() const override
    {
        QAccessible::State s;
        const CustomTab *tab = isValid() ? tabOf(m_strip, m_index) : nullptr;
        if (!tab) {
            s.invalid = true;
            return s;
        }
        s.selectable = true;
        // A tab is selected when the strip's value equals its index. It counts as focused only if
        // it is also the selected tab while the strip has focus.
        s.selected = m_strip->value() == m_index;
        s.focusable = m_strip->focusPolicy() != Qt::NoFocus;
        s.focused = s.selected && m_strip->hasFocus();
        s.disabled = !tab->isEnabled() || !m_strip->isEnabled();
        s.invisible = !tab->isVisible() || !m_strip->isVisible();
        return s;
    }

    QStringList actionNames() const override
    {
        return isValid() && m_strip->enabled(m_index) ? QStringList{pressAction()} : QStringList();
    }
    void doAction(const QString &actionName) override
    {
        // Pressing a tab selects it through setValue(), and only while the strip reports that
        // index enabled.
        if (actionName == pressAction() && isValid() && m_strip->enabled(m_index))
            m_strip->setValue(m_index);
    }
    QStringList keyBindingsForAction(const QString &) const override { return {}; }

private:
    QPointer<CustomTabPanelTabs> m_strip;
    int m_index;
};

class TabStripAccessible final : public QAccessibleWidget
{
public:
    explicit TabStripAccessible(CustomTabPanelTabs *strip) : QAccessibleWidget(strip, QAccessible::PageTabList) {}
    // Tab interfaces registered with Qt stay in its cache until deleted by id. They are removed
    // here so none outlives this strip's description.
    ~TabStripAccessible() override
    {
        for (const QAccessible::Id id : std::as_const(m_tabs))
            QAccessible::deleteAccessibleInterface(id);
    }

    int childCount() const override { return strip()->tabCount(); }
    QAccessibleInterface *child(int index) const override
    {
        if (index < 0 || index >= childCount())
            return nullptr;
        // Each index keeps one cached interface, so a reader sees the same tab object across
        // queries. New ones are registered and their id stored; the map is mutable because child()
        // is const.
        if (const auto found = m_tabs.constFind(index); found != m_tabs.constEnd())
            return QAccessible::accessibleInterface(*found);
        auto *tab = new TabAccessible(strip(), index);
        m_tabs.insert(index, QAccessible::registerAccessibleInterface(tab));
        return tab;
    }
    int indexOfChild(const QAccessibleInterface *child) const override
    {
        // Searches the cached ids. A cached interface whose index now lies beyond the tab count
        // gives -1.
        for (auto it = m_tabs.constBegin(); it != m_tabs.constEnd(); ++it) {
            if (QAccessible::accessibleInterface(it.value()) == child)
                return it.key() < childCount() ? it.key() : -1;
        }
        return -1;
    }
    QAccessibleInterface *childAt(int x, int y) const override
    {
        // Hit-tests by asking each tab for its screen rectangle, creating tab interfaces as
        // needed; hidden tabs have empty rectangles and never match.
        for (int i = 0; i < childCount(); ++i) {
            QAccessibleInterface *tab = child(i);
            if (tab && tab->rect().contains(x, y))
                return tab;
        }
        return nullptr;
    }
    QAccessibleInterface *focusChild() const override
    {
        // The focused child is the front tab. A value of -1 gives no child because child() rejects
        // it.
        return strip()->hasFocus() ? child(strip()->value()) : nullptr;
    }
    QString text(QAccessible::Text t) const override
    {
        // The strip is named by its front tab, as a tab widget is by its page.
        if (t == QAccessible::Name && strip()->accessibleName().isEmpty() && strip()->value() >= 0
            && strip()->value() < childCount())
            return withoutMnemonic(strip()->caption(strip()->value()));
        return QAccessibleWidget::text(t);
    }

private:
    CustomTabPanelTabs *strip() const { return static_cast<CustomTabPanelTabs *>(object()); }

    mutable QHash<int, QAccessible::Id> m_tabs;
};

// A pop-up menu named by its label, where Qt's own names it by its value on this
// system. Its value is the row shown; its one child the list that pops up.
class ComboBoxAccessible final : public QAccessibleWidget
{
public:
    explicit ComboBoxAccessible(LabelledComboBox *box) : QAccessibleWidget(box, QAccessible::ComboBox) {}

    QString text(QAccessible::Text t) const override
    {
        // Value is the shown row. The name is Qt's name without mnemonics, trimmed and with any
        // trailing colon cut, so "&Rate:" reads "Rate". An empty result falls back to the shown
        // row.
        if (t == QAccessible::Value)
            return box()->currentText();
        const QString own = QAccessibleWidget::text(t);
        if (t == QAccessible::Name) {
            QString name = withoutMnemonic(own).trimmed();
            if (name.endsWith(u':'))
                name.chop(1);
            return name.isEmpty() ? box()->currentText() : name;
        }
        return own;
    }
    int childCount() const override { return 1; }
    QAccessibleInterface *child(int index) const override
    {
        if (index != 0)
            return nullptr;
        // Before the pop-up list is handed out, it is given the box's name, so a reader entering
        // the list hears the same name.
        nameList(box());
        return QAccessible::queryAccessibleInterface(box()->view());
    }
    int indexOfChild(const QAccessibleInterface *child) const override
    {
        return child && child->object() == box()->view() ? 0 : -1;
    }
    QAccessible::State state() const override
    {
        QAccessible::State s = QAccessibleWidget::state();
        s.hasPopup = true;
        s.expandable = true;
        // Expanded exactly while the pop-up list is visible.
        s.expanded = box()->view()->isVisible();
        return s;
    }
    QStringList actionNames() const override
    {
        // Both ShowMenu and Press open the pop-up; neither is offered while the box is disabled.
        return box()->isEnabled() ? QStringList{showMenuAction(), pressAction()} : QStringList();
    }
    void doAction(const QString &actionName) override
    {
        if ((actionName == showMenuAction() || actionName == pressAction()) && box()->isEnabled())
            box()->showPopup();
    }

private:
    LabelledComboBox *box() const { return static_cast<LabelledComboBox *>(object()); }
};

// A progress bar that only shows: its progress is its description and its value text
// ("40%"), and it has no value a screen reader could try to raise or lower.
class ProgressAccessible final : public QAccessibleWidget
{
public:
    explicit ProgressAccessible(QProgressBar *bar) : QAccessibleWidget(bar, QAccessible::ProgressBar) {}

    QString text(QAccessible::Text t) const override
    {
        // The progress is its value as text too, which a reader asks for without a value
        // interface's Increase and Decrease.
        if ((t == QAccessible::Description || t == QAccessible::Value) && bar()->maximum() > bar()->minimum()) {
            // With minimum 0, maximum 250 and value 100, done is 100 and whole 250, giving "40%".
            // Widening to qint64 keeps the subtraction and the ×100 from overflowing int. When
            // maximum equals minimum, the base text is used and nothing is divided by zero.
            const qint64 done = qint64(bar()->value()) - bar()->minimum();
            const qint64 whole = qint64(bar()->maximum()) - bar()->minimum();
            return QStringLiteral("%1%").arg(done * 100 / whole);
        }
        return QAccessibleWidget::text(t);
    }
    QAccessible::State state() const override
    {
        QAccessible::State s = QAccessibleWidget::state();
        // Read-only, so a reader offers no way to change the value.
        s.readOnly = true;
        return s;
    }

private:
    QProgressBar *bar() const { return static_cast<QProgressBar *>(object()); }
};

// A menu item whose text is empty, read by the name given to it. Qt reads a menu item
// by its text alone; the item is drawn as Qt draws any other.
class NamedMenuItemAccessible final : public QAccessibleObject, public QAccessibleActionInterface
{
public:
    explicit NamedMenuItemAccessible(QAction *item) : QAccessibleObject(item) {}

    void *interface_cast(QAccessible::InterfaceType type) override
    {
        return type == QAccessible::ActionInterface ? static_cast<QAccessibleActionInterface *>(this) : nullptr;
    }
    // Valid only while the action belongs to some QMenu, since parent, window and rect all come
    // from that menu.
    bool isValid() const override { return QAccessibleObject::isValid() && menu(); }
    QWindow *window() const override { return menu() ? menu()->windowHandle() : nullptr; }
    QAccessibleInterface *parent() const override { return QAccessible::queryAccessibleInterface(menu()); }
    QAccessibleInterface *child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface *) const override { return -1; }
    QAccessible::Role role() const override
    {
        return item()->isSeparator() ? QAccessible::Separator : QAccessible::MenuItem;
    }
    QString text(QAccessible::Text t) const override
    {
        if (t == QAccessible::Name) {
            const QString shown = withoutMnemonic(item()->text());
            // The visible text wins when there is any; the stored name is used only for an item
            // whose text is empty.
            return shown.isEmpty() ? item()->property(kMenuItemNameProperty).toString() : shown;
        }
        if (t == QAccessible::Accelerator)
            return item()->shortcut().toString(QKeySequence::NativeText);
        return {};
    }
    QRect rect() const override
    {
        QMenu *shown = menu();
        if (!shown || !shown->isVisible())
            return {};
        // actionGeometry() is in the menu's coordinates and is mapped to the screen; a hidden menu
        // gives an empty rectangle.
        const QRect place = shown->actionGeometry(item());
        return QRect(shown->mapToGlobal(place.topLeft()), place.size());
    }
    QAccessible::State state() const override
    {
        QAccessible::State s;
        QMenu *shown = menu();
        s.invisible = !item()->isVisible() || !shown || !shown->isVisible();
        s.disabled = !item()->isEnabled();
        s.focusable = !s.disabled;
        s.focused = shown && shown->activeAction() == item();
        s.checkable = item()->isCheckable();
        s.checked = item()->isChecked();
        return s;
    }

    QStringList actionNames() const override
    {
        return item()->isEnabled() && !item()->isSeparator() ? QStringList{pressAction()} : QStringList();
    }
    void doAction(const QString &actionName) override
    {
        if (actionName != pressAction() || !item()->isEnabled() || item()->isSeparator())
            return;
        // Closes a shown menu first, as a click on the item would, and then triggers the action.
        if (QMenu *shown = menu(); shown && shown->isVisible())
            shown->close();
        item()->trigger();
    }
    QStringList keyBindingsForAction(const QString &) const override { return {}; }

private:
    QAction *item() const { return static_cast<QAction *>(object()); }
    QMenu *menu() const
    {
        // Takes the first QMenu among the objects the action is attached to. An action in several
        // menus reports whichever comes first.
        for (QObject *owner : item()->associatedObjects()) {
            if (auto *found = qobject_cast<QMenu *>(owner))
                return found;
        }
        return nullptr;
    }
};

// Whether the description is what describe() makes for a widget given that role.
bool describedHere(QAccessibleInterface &told, QAccessible::Role role)
{
    // True when the role matches and the interface is one of the kinds describe() returns for a
    // tagged widget: a PressableAccessible or its subclasses, a ProgressAccessible, or a plain
    // QAccessibleWidget. The typeid test excludes QAccessibleWidget's subclasses, so Qt's
    // specialised descriptions get replaced.
    if (told.role() != role)
        return false;
    return dynamic_cast<PressableAccessible *>(&told) || dynamic_cast<ProgressAccessible *>(&told)
        || typeid(told) == typeid(QAccessibleWidget);
}

// Returning null leaves the object to Qt's own description. For a tagged widget the role property
// takes precedence over its class. Button suits any widget, while ProgressBar, ButtonMenu,
// RadioButton and PageTab need the matching widget class. Any other role, or a mismatched class,
// gets a plain QAccessibleWidget with that role.
QAccessibleInterface *describe(const QString &className, QObject *object)
{
    Q_UNUSED(className)
    if (auto *item = qobject_cast<QAction *>(object); item && item->property(kMenuItemNameProperty).isValid())
        return new NamedMenuItemAccessible(item);
    if (!object || !object->isWidgetType())
        return nullptr;
    if (const QVariant role = object->property(kRoleProperty); role.isValid()) {
        auto *widget = static_cast<QWidget *>(object);
        if (role.toInt() == QAccessible::Button)
            return new PressableAccessible(widget, QAccessible::Button);
        if (auto *bar = qobject_cast<QProgressBar *>(widget); bar && role.toInt() == QAccessible::ProgressBar)
            return new ProgressAccessible(bar);
        if (auto *button = qobject_cast<QAbstractButton *>(widget); button && role.toInt() == QAccessible::ButtonMenu)
            return new MenuButtonAccessible(button);
        if (auto *button = qobject_cast<QAbstractButton *>(widget);
            button && (role.toInt() == QAccessible::RadioButton || role.toInt() == QAccessible::PageTab))
            return new ChoiceAccessible(button, QAccessible::Role(role.toInt()));
        return new QAccessibleWidget(widget, QAccessible::Role(role.toInt()));
    }
    if (auto *box = qobject_cast<LabelledComboBox *>(object))
        return new ComboBoxAccessible(box);
    if (auto *view = qobject_cast<CPictScroller *>(object))
        return new QAccessibleWidget(view, QAccessible::Graphic);
    if (auto *divider = qobject_cast<CDivisor *>(object))
        return new QAccessibleWidget(divider, QAccessible::Splitter);
    if (auto *button = qobject_cast<MSXButton *>(object))
        return new ToolButtonAccessible(button);
    if (auto *link = qobject_cast<CURLLinkButton *>(object))
        return new LinkAccessible(link);
    if (auto *text = qobject_cast<CExpandText *>(object))
        return new ExpandTextAccessible(text);
    if (auto *strip = qobject_cast<CustomTabPanelTabs *>(object))
        return new TabStripAccessible(strip);
    return nullptr;
}

} // namespace

void install()
{
    // The static initialiser runs once per process, so repeated calls from setRole() and
    // setMenuItemName() install the factory only once.
    static const bool installed = [] {
        QAccessible::installFactory(describe);
        return true;
    }();
    Q_UNUSED(installed)
}

void press(QWidget *widget)
{
    // The click lands at the widget's centre: an 80×20 widget is pressed at (40,10).
    const QPointF middle = QRectF(widget->rect()).center();
    const QPointF global = widget->mapToGlobal(middle);
    QPointer<QWidget> alive(widget);
    QMouseEvent down(QEvent::MouseButtonPress, middle, global, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(widget, &down);
    // The press may have opened a menu whose choice closed the window.
    if (!alive)
        return;
    // The release carries NoButton as the held buttons, as a real release does after the press
    // that held LeftButton.
    QMouseEvent up(QEvent::MouseButtonRelease, middle, global, Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(widget, &up);
}

void setRole(QWidget *widget, QAccessible::Role role)
{
    install();
    // Stored as an int because describe() reads it back with toInt().
    widget->setProperty(kRoleProperty, int(role));
    // Qt describes a widget as soon as it is named or changed, whether a screen reader
    // listens or not: a description of its own, not of this role's, is made anew.
    if (QAccessibleInterface *told = QAccessible::queryAccessibleInterface(widget); told && !describedHere(*told, role))
        QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(told));
}

// Copies the box's accessible name onto its pop-up list. The name is set only when it differs, so
// repeated calls from ComboBoxAccessible::child() do not set the same name again.
void nameList(LabelledComboBox *box)
{
    QAbstractItemView *list = box->view();
    QAccessibleInterface *told = QAccessible::queryAccessibleInterface(box);
    const QString name = told ? told->text(QAccessible::Name) : QString();
    if (list->accessibleName() != name)
        list->setAccessibleName(name);
}

void setMenuItemName(QAction *item, const QString &name)
{
    install();
    // Only the property is set; describe() checks for it before anything else whenever the
    // action's description is created.
    item->setProperty(kMenuItemNameProperty, name);
}

void setReadOnlyProgress(QProgressBar *bar)
{
    setRole(bar, QAccessible::ProgressBar);
    // The percentage is carried in the description, so each value change is announced as a
    // description change, and only while a client listens.
    QObject::connect(bar, &QProgressBar::valueChanged, bar, [bar] {
        if (!QAccessible::isActive())
            return;
        QAccessibleEvent event(bar, QAccessible::DescriptionChanged);
        QAccessible::updateAccessibility(&event);
    });
}

void nameChanged(QObject *control)
{
    // Every notifier here returns early with no accessibility client, so calls are cheap when no
    // reader is running.
    if (!QAccessible::isActive())
        return;
    QAccessibleEvent event(control, QAccessible::NameChanged);
    QAccessible::updateAccessibility(&event);
}

void stateChanged(QObject *control, QAccessible::State changed)
{
    if (!QAccessible::isActive())
        return;
    QAccessibleStateChangeEvent event(control, changed);
    QAccessible::updateAccessibility(&event);
}

// Sends a selected-state change for the previous tab and for the new one; an index with no tab,
// such as -1, is skipped. It then announces the strip's name, which follows its front tab, and
// moves focus.
void tabChanged(CustomTabPanelTabs *strip, int previous)
{
    if (!QAccessible::isActive())
        return;
    QAccessibleInterface *list = QAccessible::queryAccessibleInterface(strip);
    if (!list)
        return;
    QAccessible::State selected;
    selected.selected = true;
    for (const int index : {previous, strip->value()}) {
        if (QAccessibleInterface *tab = list->child(index)) {
            QAccessibleStateChangeEvent event(tab, selected);
            QAccessible::updateAccessibility(&event);
        }
    }
    nameChanged(strip);
    tabFocused(strip);
}

void tabFocused(CustomTabPanelTabs *strip)
{
    // Announces focus only when the strip itself has focus, and then on its front tab.
    if (!QAccessible::isActive() || !strip->hasFocus())
        return;
    QAccessibleInterface *list = QAccessible::queryAccessibleInterface(strip);
    if (QAccessibleInterface *tab = list ? list->child(strip->value()) : nullptr) {
        QAccessibleEvent event(tab, QAccessible::Focus);
        QAccessible::updateAccessibility(&event);
    }
}

} // namespace AccessibleControls
