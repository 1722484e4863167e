#include "app/menubar.h"

#include <algorithm>
#include <utility>

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QKeySequence>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPointer>
#include <QScopeGuard>
#include <QTextEdit>

#include "app/app.h"
#include "app/menuwindow.h"
#include "app/utilidades.h"
#include "controls/accessiblecontrols.h"
#include "runtime/keyboard.h"

namespace {

const QStringList kArrays = {QStringLiteral("NewCamsMenu"), QStringLiteral("TopCamsMenu"), QStringLiteral("GoMenu"),
                             QStringLiteral("StateMenu"),   QStringLiteral("CamsMenu"),    QStringLiteral("FCamsMenu"),
                             QStringLiteral("LinkMenus")};

// The edit items that act on the focused text field, as the desktop's own text
// editing does.
bool isEditItem(const QString &name)
{
    static const QStringList names = {QStringLiteral("EditUndo"),  QStringLiteral("EditCut"),
                                      QStringLiteral("EditCopy"),  QStringLiteral("EditPaste"),
                                      QStringLiteral("EditClear"), QStringLiteral("EditSelectAll")};
    return names.contains(name);
}

QWidget *textField(QWidget *widget)
{
    if (qobject_cast<QLineEdit *>(widget) || qobject_cast<QTextEdit *>(widget) || qobject_cast<QPlainTextEdit *>(widget))
        return widget;
    return nullptr;
}

bool clipboardHasText()
{
    const QClipboard *clipboard = QGuiApplication::clipboard();
    return clipboard && !clipboard->text().isEmpty();
}

// Whether the edit item can act on the field, and, with act, does it.
bool textEdit(QWidget *field, const QString &name, bool act)
{
    if (auto *line = qobject_cast<QLineEdit *>(field)) {
        const bool shown = line->echoMode() == QLineEdit::Normal;
        const bool editable = !line->isReadOnly();
        bool can = false;
        if (name == u"EditUndo")
            can = editable && line->isUndoAvailable();
        else if (name == u"EditCut")
            can = editable && shown && line->hasSelectedText();
        else if (name == u"EditCopy")
            can = shown && line->hasSelectedText();
        else if (name == u"EditPaste")
            can = editable && clipboardHasText();
        else if (name == u"EditClear")
            can = editable && line->hasSelectedText();
        else if (name == u"EditSelectAll")
            can = !line->text().isEmpty();
        if (can && act) {
            if (name == u"EditUndo")
                line->undo();
            else if (name == u"EditCut")
                line->cut();
            else if (name == u"EditCopy")
                line->copy();
            else if (name == u"EditPaste")
                line->paste();
            else if (name == u"EditClear")
                line->del();
            else
                line->selectAll();
        }
        return can;
    }
    auto *text = qobject_cast<QTextEdit *>(field);
    auto *plain = qobject_cast<QPlainTextEdit *>(field);
    if (!text && !plain)
        return false;
    const bool editable = text ? !text->isReadOnly() : !plain->isReadOnly();
    const QTextCursor cursor = text ? text->textCursor() : plain->textCursor();
    const QTextDocument *document = text ? text->document() : plain->document();
    bool can = false;
    if (name == u"EditUndo")
        can = editable && document->isUndoAvailable();
    else if (name == u"EditCut" || name == u"EditClear")
        can = editable && cursor.hasSelection();
    else if (name == u"EditCopy")
        can = cursor.hasSelection();
    else if (name == u"EditPaste")
        can = editable && (text ? text->canPaste() : plain->canPaste());
    else if (name == u"EditSelectAll")
        can = !document->isEmpty();
    if (can && act) {
        if (name == u"EditUndo")
            text ? text->undo() : plain->undo();
        else if (name == u"EditCut")
            text ? text->cut() : plain->cut();
        else if (name == u"EditCopy")
            text ? text->copy() : plain->copy();
        else if (name == u"EditPaste")
            text ? text->paste() : plain->paste();
        else if (name == u"EditClear") {
            QTextCursor edit = cursor;
            edit.removeSelectedText();
            text ? text->setTextCursor(edit) : plain->setTextCursor(edit);
        } else
            text ? text->selectAll() : plain->selectAll();
    }
    return can;
}

// The own Select All of a field that refuses it (its key and its context menu's row) is
// refused here, as the menu's item is: a password is never selected as a whole.
bool refuseFieldSelectAll(QObject *watched, QEvent *event)
{
    auto *field = qobject_cast<QLineEdit *>(watched);
    if (!field || !Utilidades::RefusesSelectAll(field))
        return false;
    switch (event->type()) {
    case QEvent::ShortcutOverride:
    case QEvent::KeyPress: {
        auto *key = static_cast<QKeyEvent *>(event);
        if (!key->matches(QKeySequence::SelectAll))
            return false;
        key->accept();
        return true;
    }
    case QEvent::ContextMenu: {
        // Shown as the field shows its own: without waiting for the choice.
        QMenu *menu = field->createStandardContextMenu();
        // Qt's row, known by its text in Qt's own translation, with the key after a tab.
        const QString selectAll = QLineEdit::tr("Select All");
        for (QAction *action : menu->actions()) {
            if (action->text().section(u'\t', 0, 0) == selectAll)
                menu->removeAction(action);
        }
        menu->setAttribute(Qt::WA_DeleteOnClose);
        menu->popup(static_cast<QContextMenuEvent *>(event)->globalPos());
        return true;
    }
    default:
        return false;
    }
}

// Whether the modal dialog keeps the user from the window (null: no window, as for the
// tray's menu): a dialog modal to one window leaves the others free.
bool blocks(const QWidget *modal, const QWidget *window)
{
    if (modal->windowModality() != Qt::WindowModal)
        return true;
    for (const QWidget *owner = modal->parentWidget(); owner && window; owner = owner->parentWidget()) {
        if (owner->window() == window)
            return true;
    }
    return false;
}

MenuWindow *frontMenuWindow()
{
    QWidget *front = QApplication::activeWindow();
    return front ? dynamic_cast<MenuWindow *>(front) : nullptr;
}

// Alt and a key that types is a command, never text: a field that no marked letter, menu
// title or shortcut took it from would type its letter (Qt's fields take any printable
// text), and a list would jump to a row starting with it. It does nothing instead.
bool altTypesNothing(QObject *watched, QEvent *event)
{
    if (event->type() != QEvent::KeyPress || !watched->isWidgetType())
        return false;
    const auto *key = static_cast<const QKeyEvent *>(event);
    const Qt::KeyboardModifiers held = key->modifiers();
    if (!held.testFlag(Qt::AltModifier) || held.testFlag(Qt::ControlModifier) || held.testFlag(Qt::MetaModifier))
        return false;
    if (key->text().isEmpty() || !key->text().at(0).isPrint())
        return false;
    const auto *widget = static_cast<const QWidget *>(watched);
    return widget->testAttribute(Qt::WA_InputMethodEnabled) || qobject_cast<const QComboBox *>(widget);
}

} // namespace

MenuBar::MenuBar(QObject *parent) : QObject(parent)
{
    using Kind = MenuItem::Kind;
    const bool autoOn = true;

    // Each title opens with Alt and its marked letter, as menus on this desktop do.
    QMenu *file = addMenu(QStringLiteral("UntitledMenu6"), tr("&File"));
    QMenu *edit = addMenu(QStringLiteral("UntitledMenu2"), tr("&Edit"));
    QMenu *newCams = addMenu(QStringLiteral("UntitledMenu1"), tr("&NewCams"));
    QMenu *topCams = addMenu(QStringLiteral("TopCamsTitle"), tr("&TopCams"));
    QMenu *go = addMenu(QStringLiteral("Go"), tr("&Go"));
    QMenu *windows = addMenu(QStringLiteral("Windows"), tr("&Windows"));
    QMenu *links = addMenu(QStringLiteral("LinkMenu"), tr("&Links"));

    addItem(file, QStringLiteral("WebCamNewWebCam"), tr("New WebCam…"));
    addItem(file, QStringLiteral("WebCamNewFolder"), tr("New Folder…"));
    addItem(file, QStringLiteral("FileClose"), tr("Close Window"), QStringLiteral("Cmd+W"));
    addItem(file, QStringLiteral("UntitledMenu9"), QStringLiteral("-"));
    addItem(file, QStringLiteral("FileMoveToMyCams"), tr("Copy To 'User Cams'"));
    addItem(file, QStringLiteral("FileShowUserCamsFolder"), tr("Show 'User Cams' Folder"), {}, autoOn);
    addItem(file, QStringLiteral("FileRevealinFinder"), tr("Show in File Manager"));
    addItem(file, QStringLiteral("WebCamDelete"), tr("Delete"));
    addItem(file, QStringLiteral("FileExport"), tr("Export…"));
    addItem(file, QStringLiteral("UntitledMenu8"), QStringLiteral("-"));
    addItem(file, QStringLiteral("FilePageSetup"), tr("Page Setup…"));
    addItem(file, QStringLiteral("FilePrint"), tr("Print…"), QStringLiteral("Cmd+P"));
    addItem(file, QStringLiteral("UntitledMenu7"), QStringLiteral("-"));
    addItem(file, QStringLiteral("FileQuit"), tr("Quit"), QStringLiteral("Cmd+Q"), autoOn, Kind::Quit);

    addItem(edit, QStringLiteral("EditUndo"), tr("Undo"), QStringLiteral("Cmd+Z"));
    addItem(edit, QStringLiteral("UntitledMenu5"), QStringLiteral("-"));
    addItem(edit, QStringLiteral("EditCut"), tr("Cut"), QStringLiteral("Cmd+X"));
    addItem(edit, QStringLiteral("EditCopy"), tr("Copy"), QStringLiteral("Cmd+C"));
    addItem(edit, QStringLiteral("EditPaste"), tr("Paste"), QStringLiteral("Cmd+V"));
    addItem(edit, QStringLiteral("EditClear"), tr("Clear"));
    addItem(edit, QStringLiteral("UntitledMenu4"), QStringLiteral("-"));
    addItem(edit, QStringLiteral("EditSelectAll"), tr("Select All"), QStringLiteral("Cmd+A"));
    addItem(edit, QStringLiteral("UntitledMenu3"), QStringLiteral("-"));
    addItem(edit, QStringLiteral("EditSearchWebcam"), tr("New Search…"));
    addItem(edit, QStringLiteral("WebCamEditWebCam"), tr("Edit WebCam…"), QStringLiteral("Cmd+E"));
    addItem(edit, QStringLiteral("DesktopCams"), tr("Desktop Cams Settings…"), QStringLiteral("Cmd+D"));
    addItem(edit, QStringLiteral("PrefSep"), QStringLiteral("-"));
    addItem(edit, QStringLiteral("EditCheckCams"), tr("Check Cams…"), {}, autoOn);
    addItem(edit, QStringLiteral("EditPreferences"), tr("Preferences…"), {}, false, Kind::Prefs);

    addItem(newCams, QStringLiteral("SpecialSubmitaCam"), tr("Submit a New WebCam…"));
    addItem(newCams, QStringLiteral("NewCamsMenu"), QStringLiteral("-"))->Index = 0;

    addItem(topCams, QStringLiteral("sendVote"), tr("Vote This Webcam…"));
    addItem(topCams, QStringLiteral("TopCamsMenu"), QStringLiteral("-"))->Index = 0;

    addItem(go, QStringLiteral("GoClearRecent"), tr("Clear Recent…"));
    addItem(go, QStringLiteral("GoMenu"), QStringLiteral("-"))->Index = 0;

    addItem(windows, QStringLiteral("WindowsTearoffWebCam"), tr("Tear Off WebCam"), QStringLiteral("Cmd+T"));
    addItem(windows, QStringLiteral("ShowWebCams"), tr("Oculora"), QStringLiteral("Cmd+I"));
    addItem(windows, QStringLiteral("WindowsHideAll"), tr("Hide All"), QStringLiteral("Cmd+H"));
    addItem(windows, QStringLiteral("UntitledMenu0"), QStringLiteral("-"));
    addItem(windows, QStringLiteral("WindowsEditStates"), tr("Edit/Save States"));
    MenuItem *restore = addItem(windows, QStringLiteral("WindowsRestoreState"), tr("Set State"));
    auto *states = new QMenu;
    states->setObjectName(QStringLiteral("WindowsRestoreStateMenu"));
    connect(this, &QObject::destroyed, states, [states] { delete states; });
    restore->setMenu(states);
    MenuItem *stateTemplate = addItem(states, QStringLiteral("StateMenu"), QString());
    stateTemplate->Index = 0;
    // The placeholder of the saved states shows no text: a screen reader reads what it
    // stands for.
    AccessibleControls::setMenuItemName(stateTemplate, tr("Saved States"));
    addItem(windows, QStringLiteral("CamsMenu"), QStringLiteral("-"))->Index = 0;
    addItem(windows, QStringLiteral("FCamsMenu"), QStringLiteral("-"))->Index = 0;

    addItem(links, QStringLiteral("LinkMenus"), tr("No Link"))->Index = 0;
    addItem(links, QStringLiteral("AboutWebCam"), tr("About Oculora…"), {}, false, Kind::Apple);

    // Nothing is enabled until the first pass; the ones that enable themselves are.
    for (MenuItem *item : std::as_const(m_items))
        item->setEnabled(item->AutoEnable);

    if (QCoreApplication::instance())
        QCoreApplication::instance()->installEventFilter(this);
}

MenuBar::~MenuBar()
{
    delete m_trayMenu;
    qDeleteAll(m_menus);
}

QMenu *MenuBar::addMenu(const QString &name, const QString &title)
{
    auto *menu = new QMenu(title);
    menu->setObjectName(name);
    connect(menu, &QMenu::aboutToShow, this, &MenuBar::updateMenus);
    m_menus.append(menu);
    return menu;
}

MenuItem *MenuBar::addItem(QMenu *menu, const QString &name, const QString &text, const QString &shortcut,
                           bool autoEnable, MenuItem::Kind kind)
{
    auto *item = new MenuItem(name, kind, this);
    item->AutoEnable = autoEnable;
    item->setText(text);
    if (!shortcut.isEmpty())
        item->setKeyboardShortcut(shortcut);
    connect(item, &QAction::triggered, this, [this, item] { chooseLater(item); });
    menu->addAction(item);
    m_items.append(item);
    return item;
}

MenuItem *MenuBar::item(const QString &name) const
{
    for (MenuItem *item : m_items) {
        if (item->Name() == name && item->Index <= 0)
            return item;
    }
    return nullptr;
}

MenuItem *MenuBar::item(const QString &name, int index) const
{
    for (MenuItem *item : m_items) {
        if (item->Index == index && item->Name() == name)
            return item;
    }
    return nullptr;
}

void MenuBar::setText(const QString &name, const QString &text)
{
    if (MenuItem *found = item(name))
        found->setText(text);
}

void MenuBar::attachTo(QMenuBar *bar) const
{
    for (QMenu *menu : m_menus)
        bar->addMenu(menu);
}

QMenu *MenuBar::trayMenu()
{
    if (!m_trayMenu) {
        m_trayMenu = new QMenu;
        m_trayMenu->setObjectName(QStringLiteral("TrayMenu"));
        for (QMenu *menu : std::as_const(m_menus))
            m_trayMenu->addMenu(menu);
        connect(m_trayMenu, &QMenu::aboutToShow, this, &MenuBar::updateMenus);
    }
    return m_trayMenu;
}

MenuItem *MenuBar::_InstallClone(const QString &arrayName)
{
    MenuItem *last = nullptr;
    for (MenuItem *item : std::as_const(m_items)) {
        if (item->Name() == arrayName && item->Index >= 0 && (!last || item->Index > last->Index))
            last = item;
    }
    if (!last || !kArrays.contains(arrayName))
        return nullptr;
    QMenu *menu = nullptr;
    for (QObject *owner : last->associatedObjects()) {
        if ((menu = qobject_cast<QMenu *>(owner)))
            break;
    }
    if (!menu)
        return nullptr;

    auto *element = new MenuItem(arrayName, MenuItem::Kind::Plain, this);
    element->Index = last->Index + 1;
    if (arrayName == u"StateMenu")
        element->setText(QString());
    else if (arrayName == u"LinkMenus")
        element->setText(tr("No Link"));
    else
        element->setText(QStringLiteral("-"));
    element->setEnabled(false);
    connect(element, &QAction::triggered, this, [this, element] { chooseLater(element); });

    const QList<QAction *> actions = menu->actions();
    const qsizetype at = actions.indexOf(last);
    menu->insertAction(at + 1 < actions.size() ? actions.at(at + 1) : nullptr, element);
    m_items.insert(m_items.indexOf(last) + 1, element);
    return element;
}

void MenuBar::Close(MenuItem *element)
{
    if (!element || !m_items.contains(element))
        return;
    m_items.removeOne(element);
    for (QObject *owner : element->associatedObjects()) {
        if (auto *widget = qobject_cast<QWidget *>(owner))
            widget->removeAction(element);
    }
    element->deleteLater();
}

void MenuBar::removeElements(const QString &arrayName)
{
    int count = 0;
    while (count < 1000 && item(arrayName, count + 1))
        ++count;
    for (int index = count; index >= 1; --index)
        Close(item(arrayName, index));
}

void MenuBar::setAppHandler(const QString &name, QObject *context, Handler handler)
{
    m_handlers.insert(name, AppHandler{context, std::move(handler)});
}

bool MenuBar::hasAppHandler(const QString &name) const
{
    const auto found = m_handlers.constFind(name);
    return found != m_handlers.cend() && found->context;
}

void MenuBar::updateMenus()
{
    // A menu opening from none: the keys held now, but not an Alt that is still down from
    // the letter that opened it. A submenu, or the next title of the bar, goes on with
    // the keys the open menus count.
    if (!ownMenuOpen()) {
        Qt::KeyboardModifiers held = Runtime::Keyboard::modifiers() & (Qt::AltModifier | Qt::ControlModifier);
        if (m_altWithLetter)
            held.setFlag(Qt::AltModifier, false);
        m_keys = held;
    }
    for (MenuItem *item : std::as_const(m_items))
        item->setEnabled(false);

    // Moving along the bar's titles (Right from a menu, the pointer over another title)
    // gives the bar the focus, always after a menu of it opened from where the keys were.
    if (QWidget *focus = QApplication::focusWidget(); !qobject_cast<QMenuBar *>(focus))
        m_focusBeforeBar = focus;
    QWidget *target = editTarget();
    if (QWidget *field = textField(target)) {
        for (MenuItem *item : std::as_const(m_items)) {
            if (isEditItem(item->Name()) && textEdit(field, item->Name(), false))
                item->setEnabled(true);
        }
    }
    if (MenuWindow *front = frontMenuWindow())
        front->EnableMenuItems();
    if (App *app = App::instance())
        app->EnableMenuItems();
    for (MenuItem *item : std::as_const(m_items)) {
        if (item->AutoEnable && hasAppHandler(item->Name()))
            item->setEnabled(true);
    }
    // Whatever a window enabled, a field that refuses Select All has none.
    if (Utilidades::RefusesSelectAll(target)) {
        if (MenuItem *selectAll = item(QStringLiteral("EditSelectAll")))
            selectAll->setEnabled(false);
    }
}

void MenuBar::choose(MenuItem *item)
{
    dispatch(item, QApplication::activeWindow(), m_keys);
}

void MenuBar::chooseLater(MenuItem *item)
{
    // Whatever chose the item (a click, a key, a screen reader's call) is answered before
    // the item runs: a handler that opens a modal dialog would hold it until the dialog
    // closed. The window it was chosen in is the one it acts on.
    const QPointer<MenuItem> chosen(item);
    const QPointer<QWidget> front(QApplication::activeWindow());
    const bool hadFront = front;
    const QPointer<QWidget> modal(QApplication::activeModalWidget());
    // What its label named as it was chosen, whatever keys are down once it runs.
    const Qt::KeyboardModifiers keys = m_keys;
    QMetaObject::invokeMethod(
        this,
        [this, chosen, front, hadFront, modal, keys] {
            if (!chosen)
                return;
            // Quit ends whatever is up by itself; any other choice is made on a window.
            if (chosen->kind() != MenuItem::Kind::Quit) {
                // That window has closed meanwhile.
                if (hadFront && (!front || !front->isVisible()))
                    return;
                // A modal dialog came up meanwhile (an earlier choice's) over the window
                // the choice was made on: it refuses the choice as it refuses a click there.
                QWidget *modalNow = QApplication::activeModalWidget();
                if (modalNow && modalNow != modal && blocks(modalNow, front))
                    return;
            }
            dispatch(chosen, front, keys);
        },
        Qt::QueuedConnection);
}

QWidget *MenuBar::chosenIn() const
{
    return m_chosenIn;
}

Qt::KeyboardModifiers MenuBar::chosenWith() const
{
    return m_chosenWith.value_or(m_keys);
}

void MenuBar::dispatch(MenuItem *item, QWidget *frontWindow, Qt::KeyboardModifiers keys)
{
    if (!item || !m_items.contains(item))
        return;
    const QString name = item->Name();
    const int index = item->Index;
    const MenuItem::Kind kind = item->kind();
    // Dialogs the handlers open belong to that window; a handler may choose another item.
    const QPointer<QWidget> outer = std::exchange(m_chosenIn, frontWindow);
    const std::optional<Qt::KeyboardModifiers> outerKeys = std::exchange(m_chosenWith, keys);
    const auto restore = qScopeGuard([this, outer, outerKeys] {
        m_chosenIn = outer;
        m_chosenWith = outerKeys;
    });

    if (isEditItem(name)) {
        QWidget *target = editTarget();
        if (name == u"EditSelectAll" && Utilidades::RefusesSelectAll(target))
            return;
        if (QWidget *field = textField(target); field && textEdit(field, name, true))
            return;
    }
    if (auto *front = dynamic_cast<MenuWindow *>(frontWindow); front && front->MenuAction(name, index))
        return;
    const auto found = m_handlers.constFind(name);
    if (found != m_handlers.cend() && found->context) {
        // The handler may rebind or close items: keep our own copy of it.
        const Handler handler = found->handler;
        if (handler(index))
            return;
    }
    // The quit item's own action, when no handler took the choice.
    if (kind == MenuItem::Kind::Quit) {
        if (App *app = App::instance())
            app->quit();
    }
}

QMenu *MenuBar::mnemonicMenu(const QKeyEvent &event) const
{
    if ((event.modifiers() & ~Qt::KeypadModifier) != Qt::AltModifier)
        return nullptr;
    const QKeySequence pressed(QKeyCombination(Qt::AltModifier, Qt::Key(event.key())));
    for (QMenu *menu : m_menus) {
        if (QKeySequence::mnemonic(menu->title()) == pressed)
            return menu;
    }
    return nullptr;
}

bool MenuBar::popUpByMnemonic(QObject *watched, const QKeyEvent &event)
{
    QMenu *menu = mnemonicMenu(event);
    if (!menu || QApplication::activePopupWidget())
        return false;
    QWidget *window = static_cast<QWidget *>(watched)->window();
    if (window != QApplication::activeWindow() || !window->isVisible())
        return false;
    // A window with a menu bar opens the menu under its title by itself.
    const QList<QMenuBar *> bars = window->findChildren<QMenuBar *>();
    if (std::any_of(bars.cbegin(), bars.cend(), [](const QMenuBar *bar) { return bar->isVisible(); }))
        return false;
    // The others have none: the menu opens where a bar would stand, with its first
    // item ready for the keys, as from a bar.
    menu->popup(window->mapToGlobal(QPoint(0, 0)));
    const QList<QAction *> actions = menu->actions();
    const auto first = std::find_if(actions.cbegin(), actions.cend(), [](const QAction *action) {
        return action->isVisible() && action->isEnabled() && !action->isSeparator();
    });
    if (first != actions.cend())
        menu->setActiveAction(*first);
    return true;
}

MenuItem *MenuBar::shortcutItem(const QKeyEvent &event) const
{
    const Qt::KeyboardModifiers modifiers = event.modifiers() & ~Qt::KeypadModifier;
    if (!(modifiers & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)))
        return nullptr;
    const QKeySequence pressed(QKeyCombination(modifiers, Qt::Key(event.key())));
    for (MenuItem *item : m_items) {
        if (!item->shortcut().isEmpty() && item->shortcut() == pressed)
            return item;
    }
    return nullptr;
}

QWidget *MenuBar::editTarget() const
{
    QWidget *focus = QApplication::focusWidget();
    if (qobject_cast<QMenuBar *>(focus) && m_focusBeforeBar && m_focusBeforeBar->window() == focus->window())
        return m_focusBeforeBar;
    return focus;
}

bool MenuBar::ownMenuOpen() const
{
    auto *popup = qobject_cast<QMenu *>(QApplication::activePopupWidget());
    if (!popup)
        return false;
    if (popup == m_trayMenu || m_menus.contains(popup))
        return true;
    const MenuItem *restore = item(QStringLiteral("WindowsRestoreState"));
    return restore && restore->menu() == popup;
}

bool MenuBar::followKeys(const QKeyEvent &event)
{
    const int key = event.key();
    if (key != Qt::Key_Alt && key != Qt::Key_Control) {
        // A key that can be a title's letter, pressed with Alt: that Alt opened a menu,
        // or would, and does not count for its labels.
        if (event.type() != QEvent::KeyRelease && event.modifiers().testFlag(Qt::AltModifier) && key > Qt::Key_Space
            && key < Qt::Key_Escape) {
            m_altWithLetter = true;
            if (ownMenuOpen())
                countKeys(m_keys & ~Qt::AltModifier);
        }
        return false;
    }
    if (event.type() == QEvent::ShortcutOverride)
        return false;
    const bool open = ownMenuOpen();
    if (!event.isAutoRepeat()) {
        const bool press = event.type() == QEvent::KeyPress;
        const Qt::KeyboardModifier modifier = key == Qt::Key_Alt ? Qt::AltModifier : Qt::ControlModifier;
        if (key == Qt::Key_Alt)
            m_altWithLetter = false;
        if (open)
            countKeys(press ? m_keys | modifier : m_keys & ~modifier);
    }
    // A lone Alt closes a menu: in the bar's, it names the other items instead.
    return open && key == Qt::Key_Alt;
}

void MenuBar::countKeys(Qt::KeyboardModifiers keys)
{
    if (keys == m_keys)
        return;
    m_keys = keys;
    if (App *app = App::instance())
        app->updateKeyTexts();
}

bool MenuBar::eventFilter(QObject *watched, QEvent *event)
{
    if (refuseFieldSelectAll(watched, event))
        return true;
    const QEvent::Type type = event->type();
    // Keys released while another program had them were never seen here.
    if (type == QEvent::ApplicationStateChange && QGuiApplication::applicationState() != Qt::ApplicationActive)
        m_altWithLetter = false;
    if ((type == QEvent::KeyPress || type == QEvent::KeyRelease || type == QEvent::ShortcutOverride)
        && followKeys(*static_cast<QKeyEvent *>(event)))
        return true;
    if ((type != QEvent::ShortcutOverride && type != QEvent::KeyPress) || !watched->isWidgetType())
        return false;
    // A modal dialog keeps its keys; the menus wait until it has closed.
    if (QApplication::activeModalWidget())
        return altTypesNothing(watched, event);
    auto *key = static_cast<QKeyEvent *>(event);
    if (type == QEvent::ShortcutOverride) {
        // Claims the key before any widget shortcut: the press then comes here.
        if (!shortcutItem(*key))
            return false;
        key->accept();
        return true;
    }
    if (popUpByMnemonic(watched, *key))
        return true;
    MenuItem *item = shortcutItem(*key);
    if (!item)
        return altTypesNothing(watched, event);
    updateMenus();
    if (!m_items.contains(item) || !item->isEnabled())
        return altTypesNothing(watched, event); // a disabled item's shortcut does nothing; the key goes on
    if (QWidget *popup = QApplication::activePopupWidget())
        popup->close();
    chooseLater(item);
    return true;
}

namespace {

MenuBar *g_menu = nullptr;

} // namespace

MenuBar *Menu()
{
    if (!g_menu)
        g_menu = new MenuBar;
    return g_menu;
}

void EndMenu()
{
    delete std::exchange(g_menu, nullptr);
}
