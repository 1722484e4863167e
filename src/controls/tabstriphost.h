#pragma once

#include <functional>

#include <QList>
#include <QPoint>
#include <QSize>
#include <QString>

// One row of the menu of tabs that do not fit.
struct TabMenuItem
{
    QString text;
    int tag = 0;
    bool checked = false;
};

// What the tab strip's model needs of the control that shows it: its size and state, an
// immediate redraw, the page panel, the owner's events and the more-tabs menu.
class TabStripHost
{
public:
    virtual ~TabStripHost() = default;

    virtual QSize stripSize() const = 0;
    // Sets the height (facings 0 and 1) or the width (facings 2 and 3) of the strip.
    virtual void setStripThickness(int facing, int thickness) = 0;
    virtual bool stripEnabled() const { return true; }
    virtual bool stripActive() const { return true; }
    // Draws the strip now.
    virtual void repaintNow() = 0;

    virtual bool hasPanel() const { return false; }
    virtual void panelAppendPage() {}
    virtual void panelRemovePage(int) {}
    virtual void panelSetValue(int) {}

    virtual void tabChanged(int) {}
    virtual void tabRemoved(int) {}
    virtual void panelPageAdded(int) {}
    // True keeps the tab.
    virtual bool cancelRemoveTab(int) { return false; }

    // Shows the menu with its top-left corner at at (strip coordinates) and, once the
    // user has chosen, calls chosen with the item's tag, or with -1 when none was chosen.
    virtual void popUpMenu(const QList<TabMenuItem> &items, QPoint at, std::function<void(int)> chosen) = 0;
};
