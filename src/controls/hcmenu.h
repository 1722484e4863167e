#pragma once

#include <functional>
#include <memory>
#include <vector>

#include <QPoint>
#include <QString>
#include <QVariant>

#include "controls/conitem.h"

class QAction;
class QMenu;
class QWidget;

// A menu assembled at run time from ConItem records and shown at a point of the
// screen, as a pop-up menu or, with a help item, as a contextual menu. The Qt
// menus exist only while it is shown: each showing builds them from the current
// items, waits for the choice and deletes them again.
class HCMenu final
{
public:
    // What a showing hands to the popup function.
    struct PopupRequest
    {
        QMenu *menu = nullptr;       // the built top menu; submenus hang from its actions
        QPoint position;             // where the menu's top-left corner goes, in screen coordinates
        int itemNumber = 0;          // the item to place at the point, 1 for the first shown (pop-up only)
        QAction *atAction = nullptr; // that item's action, nullptr when there is none
        bool contextual = false;     // shown with a help item
    };
    // Shows the menu and answers the chosen action, nullptr when the user dismissed it.
    using PopupFunction = std::function<QAction *(const PopupRequest &)>;

    HCMenu();
    explicit HCMenu(const QString &title);
    ~HCMenu();
    Q_DISABLE_COPY_MOVE(HCMenu)

    // Replaces the way menus are shown, for every menu; an empty function restores QMenu::exec.
    static void setPopupFunction(PopupFunction popup);

    void AddItem(const QString &text);
    void InsertItem(const QString &text, int index);
    void RemoveAllItems();
    void SetAllEnabled(bool enabled);
    void MakeFontMenu(bool showInFont);
    void MakeStyleMenu(bool showInStyle);

    // Builds, shows and tears down the menu. Answers nullptr when nothing or a
    // disabled item was chosen; else the menu (this one or a submenu) whose
    // SelectedItem is the chosen item's index in its Items, or -1 for the help item.
    HCMenu *Open(int x, int y);
    HCMenu *Open(int x, int y, QWidget *w);

    HCMenu *ShowMenu(int x, int y, QWidget *w);
    void MakeMe();
    void BuildHierOrder(int &nextMenuID);
    void Cleanup(int lastIndex);
    void OffsetToVisible(HCMenu *m);
    void AssertMenuItemProperties(HCMenu *m);

    static constexpr int kTopMenuId = 1000;

    std::vector<std::shared_ptr<ConItem>> Items;
    int LastMenu = kTopMenuId;
    QMenu *MenuNum = nullptr;
    int SelectedItem = 0;
    std::vector<HCMenu *> HArray;
    bool UseHelp = false;
    QString HelpString = QStringLiteral("Help");
    int FontSize = 0;
    QVariant UserData;
    bool SpaceForMark = true; // kept for callers: the menu style lays out its own mark column
    int DefaultItem = -1;
    QString Title;
    int MousePlacement = 0;

private:
    void buildItems();
};
