#pragma once

#include <functional>
#include <memory>
#include <vector>

#include <QImage>
#include <QString>

#include "controls/littlemiscbutton.h"

class QPainter;
class CustomTab;
class TabStripHost;
class TickClock;

// Everything the tab strip knows and does, apart from being a widget: the tabs in strip
// order and in drawing order (the front tab last, which also makes it the selection
// history), selection, appending and removing with its slide, the layout along the strip,
// the hiding of tabs that do not fit behind the more-tabs button, painting into a painter
// and the mouse handling. The host is the widget, or a stand-in in tests.
class TabStripModel
{
public:
    using TabPtr = std::shared_ptr<CustomTab>;

    explicit TabStripModel(TabStripHost &host);
    virtual ~TabStripModel();

    TabStripModel(const TabStripModel &) = delete;
    TabStripModel &operator=(const TabStripModel &) = delete;

    // Fits the strip's thickness and remembers its size; the host calls it once it can
    // answer for its size.
    void open();

    // Adds the tab at the end of the strip and brings it to the front.
    virtual void appendTab(const TabPtr &tab);
    void appendTab(const QString &caption, const QImage &icon = QImage(), bool closeBox = false);
    void appendTab(const QString &caption, bool closeBox);
    // Empties the strip; the panel keeps its pages.
    void clear();
    // Asks the owner, slides the following tabs into the gap, drops the panel's page.
    virtual void removeTab(int i);

    QString caption(int i) const;
    void setCaption(int i, const QString &text);
    bool closeBox(int i) const;
    void setCloseBox(int i, bool on);
    QImage icon(int i) const;
    void setIcon(int i, const QImage &pic);
    bool enabled(int i) const;
    void setEnabled(int i, bool on);
    int tabCount() const { return int(m_tabs.size()); }

    // Index of the front tab; -1 without tabs. Setting past either end wraps around.
    int value() const;
    void setValue(int v);
    int facing() const { return m_tabFacing; }
    void setFacing(int facing);

    void Repaint();
    // Draws the whole strip; the painter's device has the strip's size.
    void paint(QPainter &g);

    // Layout along the strip.
    void fitSize();
    bool tabFits(const CustomTab &tab) const;
    void fixLocations();
    void sizeChanged();

    // Mouse input in strip coordinates. mouseDown answers whether the press is taken.
    bool mouseDown(int x, int y);
    void mouseDrag(int x, int y);
    void mouseUp(int x, int y);
    void mouseMove(int x, int y);
    void mouseExit();

    void setClock(std::shared_ptr<TickClock> clock);

    const std::vector<TabPtr> &tabs() const { return m_tabs; }
    const std::vector<TabPtr> &drawOrder() const { return m_drawOrder; }
    int nextLoc() const { return m_nextLoc; }
    int hiddenIndex() const { return m_hiddenIndex; }
    const TabPtr &currentActionTab() const { return m_currentActionTab; }
    LittleMiscButton &moreTabsButton() { return m_scrollRightIcn; }
    const LittleMiscButton &moreTabsButton() const { return m_scrollRightIcn; }

private:
    bool validIndex(int i) const { return i >= 0 && i < tabCount(); }
    bool horizontal() const { return m_tabFacing == 0 || m_tabFacing == 1; }
    bool holds(const TabPtr &tab) const;
    // Changes the tab at i, lays the strip out again when asked, repaints; nothing for an invalid i.
    void changeTab(int i, const std::function<void(CustomTab &)> &change, bool relayout);
    void checkSize();
    void doTabChange(int i);
    void moveTabToFront(int i);
    int drawIndex(int index) const;
    void animateTabs(int first, int target);
    void doContextualMissingTabs();

    TabStripHost &m_host;
    std::vector<TabPtr> m_tabs;
    int m_nextLoc = 0;
    TabPtr m_currentActionTab;
    std::vector<TabPtr> m_drawOrder;
    LittleMiscButton m_scrollRightIcn;
    int m_hiddenIndex = 0;
    int m_lastWidth = 0;
    int m_lastHeight = 0;
    int m_tabFacing = 0;
    std::shared_ptr<TickClock> m_clock;
};
