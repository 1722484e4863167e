#pragma once

#include <QAbstractButton>
#include <QAction>
#include <QGroupBox>
#include <QKeySequence>
#include <QLabel>
#include <QMenu>
#include <QShortcut>
#include <QStringList>
#include <QTabBar>
#include <QWidget>

#include "app/menubar.h"

// The Alt keys that open the menu bar's menus, one per title.
inline QList<QKeySequence> menuTitleKeys()
{
    QList<QKeySequence> keys;
    for (const QMenu *menu : Menu()->menus())
        keys << QKeySequence::mnemonic(menu->title());
    return keys;
}

// The Alt keys the window answers by itself, each with where it comes from: its shortcuts
// and actions, the keys of its buttons (their marked letters, unless the window answers
// those letters itself), and the marked letters of its labels, group boxes and tabs.
inline QStringList altKeysOf(const QWidget *window)
{
    QStringList found;
    const auto note = [&found](const QKeySequence &keys, const QString &where) {
        for (int k = 0; k < keys.count(); ++k) {
            if (keys[k].keyboardModifiers() & Qt::AltModifier)
                found << QKeySequence(keys[k]).toString() + u' ' + where;
        }
    };
    for (const QShortcut *shortcut : window->findChildren<QShortcut *>())
        note(shortcut->key(), shortcut->objectName());
    QList<QAction *> actions = window->findChildren<QAction *>();
    for (const QWidget *widget : window->findChildren<QWidget *>())
        actions += widget->actions();
    for (const QAction *action : std::as_const(actions)) {
        // The menu bar's own items: their shortcuts are the program's, checked beside the titles.
        if (!qobject_cast<const MenuItem *>(action))
            note(action->shortcut(), action->text());
    }
    for (const QAbstractButton *button : window->findChildren<QAbstractButton *>())
        note(button->shortcut(), button->text());
    for (const QLabel *label : window->findChildren<QLabel *>())
        note(QKeySequence::mnemonic(label->text()), label->text());
    for (const QGroupBox *box : window->findChildren<QGroupBox *>())
        note(QKeySequence::mnemonic(box->title()), box->title());
    for (const QTabBar *tabs : window->findChildren<QTabBar *>()) {
        for (int t = 0; t < tabs->count(); ++t)
            note(QKeySequence::mnemonic(tabs->tabText(t)), tabs->tabText(t));
    }
    return found;
}

// Those of the window's own Alt keys that a menu title's key would take from it.
inline QStringList altKeysClashingWithTheMenus(const QWidget *window)
{
    QStringList clashes;
    const QList<QKeySequence> titles = menuTitleKeys();
    for (const QString &key : altKeysOf(window)) {
        if (titles.contains(QKeySequence(key.section(u' ', 0, 0))))
            clashes << key;
    }
    return clashes;
}
