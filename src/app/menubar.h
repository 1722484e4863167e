#pragma once

#include <functional>
#include <optional>

#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>

#include "app/menuitem.h"

class QKeyEvent;
class QMenu;
class QMenuBar;
class QWidget;

// The program's one menu bar. Every window with a menu bar shows these same menus,
// and so does the tray icon. Items are reached by name (and array elements by name
// and index); code keeps no item beyond the statement that uses it.
//
// Before a menu opens and before a shortcut is matched the bar runs its enabling
// pass: every item disabled, then the text-editing rules for the focused field, the
// front window's own pass (MenuWindow), the application object's pass, and last the
// items marked AutoEnable that have an application-level handler. A chosen item goes
// to the focused text field, then the front window, then the application object, from
// the event loop once whatever chose it (a click, a key, a screen reader) has its answer.
// Shortcuts are matched program-wide, so they work from windows without a menu bar;
// so do the titles' Alt letters. An Alt key that nothing takes types nothing into a field,
// in a dialog as much as in a window. A lone Alt, and Escape from a menu, leave the keys
// where they were: the program's style (ExtensionIconStyle) keeps Qt's bar from taking them.
//
// Some items name what the Alt and Ctrl keys make of them ("Show All" for "Hide All").
// The bar counts those keys for its menus: as held when a menu opens, less an Alt still
// held from the letter that opened it (that Alt counts once released and pressed again),
// then as pressed and released while the menus are open, which relabels the items at
// once. A chosen item acts as its label read when it was chosen. Alt inside an open menu
// only changes the labels; it does not close the menu.
class MenuBar final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(MenuBar)

public:
    using Handler = std::function<bool(int index)>;

    explicit MenuBar(QObject *parent = nullptr);
    ~MenuBar() override;

    // The item of that name, anywhere in the bar (for an item array its template,
    // element 0), or null.
    MenuItem *item(const QString &name) const;
    // Element index of the item array of that name, or null.
    MenuItem *item(const QString &name, int index) const;
    // Sets an item's text; an item the bar does not hold is left alone.
    void setText(const QString &name, const QString &text);

    // The seven menus, left to right.
    QList<QMenu *> menus() const { return m_menus; }
    // Shows the menus in a window's own menu bar.
    void attachTo(QMenuBar *bar) const;
    // One menu that holds the seven menus, for the tray icon.
    QMenu *trayMenu();

    // A new element of the item array of that name: the next index, placed after the
    // array's last element in the template's menu, text "-" (empty for StateMenu,
    // "No Link" for LinkMenus), no shortcut, not enabled by itself. Null for a name
    // that is no array.
    MenuItem *_InstallClone(const QString &arrayName);
    // Takes an element out of its menu; it is deleted once control returns to the
    // event loop, so an element can be closed from inside its own handler.
    void Close(MenuItem *element);
    // Closes elements 1, 2, … of the array, from the highest down; element 0 stays.
    void removeElements(const QString &arrayName);

    // Binds an application-level handler to an item name; it lives as long as the
    // context object. True from the handler means handled.
    void setAppHandler(const QString &name, QObject *context, Handler handler);
    bool hasAppHandler(const QString &name) const;

    // The enabling pass.
    void updateMenus();
    // Runs the handlers of a chosen item now, whether or not it is enabled, for the
    // active window. The menus and the shortcuts choose through chooseLater.
    void choose(MenuItem *item);
    // While a chosen item's handlers run, the window it was chosen in; null otherwise, and
    // when no window of the program was active (as from the tray icon's menu).
    QWidget *chosenIn() const;
    // The modifier keys (Alt, Ctrl) as the menus count them now: what the labels that
    // follow the keys name.
    Qt::KeyboardModifiers keysShown() const { return m_keys; }
    // While a chosen item's handlers run, the keys its menu counted when it was chosen,
    // the ones its label named; otherwise keysShown().
    Qt::KeyboardModifiers chosenWith() const;

    // Every item, in menu order, array elements included.
    QList<MenuItem *> items() const { return m_items; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QMenu *addMenu(const QString &name, const QString &title);
    MenuItem *addItem(QMenu *menu, const QString &name, const QString &text, const QString &shortcut = {},
                      bool autoEnable = false, MenuItem::Kind kind = MenuItem::Kind::Plain);
    MenuItem *shortcutItem(const QKeyEvent &event) const;
    // The menu whose title marks the letter pressed with Alt, or null.
    QMenu *mnemonicMenu(const QKeyEvent &event) const;
    // In a window with no menu bar, Alt and a title's letter opens that menu at the
    // window's top left corner. True when it did.
    bool popUpByMnemonic(QObject *watched, const QKeyEvent &event);
    // Runs the item's handlers from the event loop, for the window that is active now,
    // unless that window closes or a modal dialog comes up over it meanwhile.
    void chooseLater(MenuItem *item);
    void dispatch(MenuItem *item, QWidget *frontWindow, Qt::KeyboardModifiers keys);
    // One of the bar's menus (or the tray's) is the open popup.
    bool ownMenuOpen() const;
    // Follows the Alt and Ctrl keys for the menus; true when the event is an Alt that
    // would close an open menu of the bar, which it then keeps from it.
    bool followKeys(const QKeyEvent &event);
    // Counts these keys from now on and relabels the items that name them.
    void countKeys(Qt::KeyboardModifiers keys);
    // The control the edit items act on: the one with the keyboard focus, or, while a
    // window's menu bar holds the focus to move along its titles, the one it took the
    // focus from and gives it back to.
    QWidget *editTarget() const;

    struct AppHandler {
        QPointer<QObject> context;
        Handler handler;
    };

    QList<QMenu *> m_menus;
    QList<MenuItem *> m_items;
    QHash<QString, AppHandler> m_handlers;
    QMenu *m_trayMenu = nullptr;
    QPointer<QWidget> m_chosenIn;
    Qt::KeyboardModifiers m_keys;
    std::optional<Qt::KeyboardModifiers> m_chosenWith;
    // The Alt held now went down with a letter (a title's, which opened a menu).
    bool m_altWithLetter = false;
    // What had the focus at the last menu update while no menu bar had it.
    QPointer<QWidget> m_focusBeforeBar;
};

// The shared menu bar, built on first use. Its menus are widgets, which must end while
// the QApplication is still whole: the bar has no parent object, and the program's main
// ends it with EndMenu once the windows are gone.
MenuBar *Menu();
void EndMenu();
