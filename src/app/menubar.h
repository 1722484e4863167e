#pragma once

#include <QHash>
#include <QList>
#include <QObject>

class QAction;
class QMenu;
class QMenuBar;

// The program's one menu bar, shared by every window that shows menus. Items are
// reached by name. Today it holds the items the application shell answers itself
// (Quit, Preferences, About); the menus change builds the full bar.
class MenuBar final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(MenuBar)

public:
    explicit MenuBar(QObject *parent = nullptr);
    ~MenuBar() override;

    // The item of that name, or null.
    QAction *item(const QString &name) const;
    // Sets an item's text; an item the bar does not hold is left alone.
    void setText(const QString &name, const QString &text);
    QList<QMenu *> menus() const { return m_menus; }
    // Shows the menus in a window's own menu bar.
    void attachTo(QMenuBar *bar) const;

private:
    QMenu *addMenu(const QString &name, const QString &title);
    QAction *addItem(QMenu *menu, const QString &name, const QString &text);

    QList<QMenu *> m_menus;
    QHash<QString, QAction *> m_items;
};

// The shared menu bar, built on first use.
MenuBar *Menu();
