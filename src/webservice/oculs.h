#pragma once

#include <QWidget>

class MenuItem;

// The hidden default window that holds the link to the maker's server. Today it
// only exists and lets the program quit; the web-service change gives it its lists,
// its update notice and its close check while a torn-off window records.
class Oculs final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(Oculs)

public:
    // The default window, made on first use; never shown.
    static Oculs *instance();
    ~Oculs() override;

    // Its launch, run after the application object's Open.
    void Open();
    // Its close check at quit: false refuses the quit.
    bool canClose();
    // Restarts the link: the settings socket is prepared anew (reading the proxy
    // settings) and the remote settings are requested again.
    void Start();

    // Menu items of the program's one menu bar, which is this window's too: the item
    // of that name (element index of an item array), or null.
    MenuItem *menuItem(const QString &name) const;
    MenuItem *menuItem(const QString &name, int index) const;
    MenuItem *LinkMenus(int index) const { return menuItem(QStringLiteral("LinkMenus"), index); }
    MenuItem *TopCamsMenu(int index) const { return menuItem(QStringLiteral("TopCamsMenu"), index); }

    // The mail server that the maker's settings name; empty until they have arrived.
    QString submitserver;

private:
    Oculs();
};
