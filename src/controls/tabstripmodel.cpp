/*
 * Keeps the same shared tabs in two lists: m_tabs in strip order, which fixLocations copies into
 * each tab's index, and m_drawOrder, painted first to last so the front tab is on top and is the
 * value. Appending, removing and changes to a caption, icon or close box run sizeChanged, which
 * stretches or shrinks the shown tabs to fill the strip and places them again. Repaint then asks
 * the host to draw at once. paint records the first tab that no longer fits in m_hiddenIndex,
 * which the next layout and the more-tabs menu read. A press stores its tab in m_currentActionTab,
 * and the release either selects that tab or removes it.
 */
#include "controls/tabstripmodel.h"

#include <algorithm>
#include <cmath>

#include <QPainter>

#include "controls/customtab.h"
#include "controls/systemtickclock.h"
#include "controls/tabstriphost.h"
#include "controls/tabstrippictures.h"

using namespace TabStripPictures;

// The more-tabs button is built from its four pictures; the system clock paces the removal slide
// until setClock supplies another.
TabStripModel::TabStripModel(TabStripHost &host)
    : m_host(host)
    , m_scrollRightIcn(moreTabsData(), moreTabsMask(), moreTabsMaskOver(), moreTabsMaskClicked())
    , m_clock(std::make_shared<SystemTickClock>())
{
}

TabStripModel::~TabStripModel() = default;

void TabStripModel::open()
{
    fitSize();
    const QSize size = m_host.stripSize();
    // Remembered so that checkSize lays the strip out again only when a later paint finds a
    // different size.
    m_lastWidth = size.width();
    m_lastHeight = size.height();
}

void TabStripModel::setClock(std::shared_ptr<TickClock> clock)
{
    // A null clock is ignored, so m_clock is never empty when animateTabs uses it.
    if (clock)
        m_clock = std::move(clock);
}

// ---- tabs and selection ----

void TabStripModel::appendTab(const TabPtr &tab)
{
    if (!tab)
        return;
    // The new tab starts at the end of the strip. Facings 0 and 1 run along x, and facing 1 sits
    // below the south separator. Facings 2 and 3 run along y, and facing 2 sits right of the west
    // separator.
    switch (m_tabFacing) {
    case 0:
        tab->setX(m_nextLoc);
        tab->setY(0);
        break;
    case 1:
        tab->setX(m_nextLoc);
        tab->setY(tabSeparatorS().height());
        break;
    case 2:
        tab->setX(tabSeparatorW().width());
        tab->setY(m_nextLoc);
        break;
    case 3:
        tab->setX(0);
        tab->setY(m_nextLoc);
        break;
    default:
        break;
    }
    m_tabs.push_back(tab);
    // Pushed last in the draw order as well, so the new tab is the front one and value() returns
    // its index from here on.
    m_drawOrder.push_back(tab);
    tab->setIndex(tabCount() - 1);
    // sizeChanged ends in fixLocations, which renumbers and places every tab again, so the
    // position set above only holds until then.
    sizeChanged();
    Repaint();
    // value() is now the new tab's index, so the panel's new page is the one reported as added and
    // shown.
    if (m_host.hasPanel()) {
        m_host.panelAppendPage();
        m_host.panelPageAdded(value());
    }
    doTabChange(value());
}

void TabStripModel::appendTab(const QString &caption, const QImage &icon, bool closeBox)
{
    appendTab(std::make_shared<CustomTab>(caption, icon, closeBox, m_tabFacing));
}

void TabStripModel::appendTab(const QString &caption, bool closeBox)
{
    appendTab(caption, QImage(), closeBox);
}

void TabStripModel::clear()
{
    m_tabs.clear();
    m_drawOrder.clear();
    // A press still held on a tab that is gone must not act on whatever tab takes its index.
    m_currentActionTab.reset();
    Repaint();
}

int TabStripModel::value() const
{
    // The front tab is the last entry of the draw order.
    return m_drawOrder.empty() ? -1 : m_drawOrder.back()->index();
}

void TabStripModel::setValue(int v)
{
    const int last = tabCount() - 1;
    int target;
    // An index in range is taken unless it is already the front tab.
    if (v >= 0 && v <= last) {
        if (v == value())
            return;
        target = v;
    } else if (v > last) {
        target = 0;
        if (value() == v)
            return;
    } else {
        target = last;
        if (value() == v)
            return;
    }
    // A disabled target is neither brought forward nor reported; the strip is only redrawn.
    if (enabled(target)) {
        moveTabToFront(target);
        doTabChange(target);
    }
    Repaint();
}

void TabStripModel::doTabChange(int i)
{
    // The panel shows the page before the owner hears of the change.
    if (m_host.hasPanel())
        m_host.panelSetValue(i);
    m_host.tabChanged(i);
}

void TabStripModel::moveTabToFront(int i)
{
    if (m_tabs.empty() || !validIndex(i))
        return;
    // The others keep their relative order, so the draw order also records the selection history.
    m_drawOrder.erase(m_drawOrder.begin() + drawIndex(i));
    m_drawOrder.push_back(m_tabs[size_t(i)]);
}

int TabStripModel::drawIndex(int index) const
{
    // A linear search on each tab's stored index; an index that no tab has gives 0.
    for (size_t p = 0; p < m_drawOrder.size(); ++p) {
        if (m_drawOrder[p]->index() == index)
            return int(p);
    }
    return 0;
}

bool TabStripModel::holds(const TabPtr &tab) const
{
    // Lets mouseDrag and mouseUp drop a press whose tab was removed or cleared while it was held.
    return tab && std::find(m_tabs.begin(), m_tabs.end(), tab) != m_tabs.end();
}

void TabStripModel::removeTab(int i)
{
    // The owner is asked before the index is checked, so it also hears of indexes out of range.
    if (m_host.cancelRemoveTab(i))
        return;
    if (!validIndex(i))
        return;
    // This copy keeps the tab alive while it is taken out of both lists.
    const TabPtr removed = m_tabs[size_t(i)];
    m_tabs.erase(m_tabs.begin() + i);
    const auto drawn = std::find(m_drawOrder.begin(), m_drawOrder.end(), removed);
    if (drawn != m_drawOrder.end())
        m_drawOrder.erase(drawn);
    if (m_currentActionTab == removed)
        m_currentActionTab.reset();

    // start is where the first following tab belongs: the end of the tab before it, less the
    // outline overlap, as fixLocations places it. A previous tab at x 0 with width 100 and an
    // overlap of 10 gives 90; removing tab 0 gives 0.
    int start = 0;
    if (i > 0) {
        const CustomTab &before = *m_tabs[size_t(i - 1)];
        start = horizontal() ? before.x() + before.width() - rightTabOutline().width()
                             : before.y() + before.height() - rightTabOutline().width();
    }
    animateTabs(i, start);

    if (m_host.hasPanel()) {
        m_host.panelRemovePage(i);
        int front = -1;
        // The indexes stored in the tabs are not renumbered until sizeChanged, so the front tab's
        // position is found in m_tabs; with no tab left it is -1.
        if (!m_drawOrder.empty())
            front = int(std::find(m_tabs.begin(), m_tabs.end(), m_drawOrder.back()) - m_tabs.begin());
        m_host.panelSetValue(front);
    }
    // Renumbers and places the remaining tabs, which also settles whatever the slide's rounding
    // left over.
    sizeChanged();
    m_host.tabRemoved(i);
}

// Slides the tabs from first on toward target in 7 equal steps, drawing after each one. A tab at x
// 160 sliding to 90 moves 10 per pass. For a gap of 75 the step truncates to 10 and the slide
// stops 5 short.
void TabStripModel::animateTabs(int first, int target)
{
    // No tab follows the removed one, so nothing slides.
    if (first > tabCount() - 1) {
        Repaint();
        return;
    }
    const bool alongX = horizontal();
    const int from = alongX ? m_tabs[size_t(first)]->x() : m_tabs[size_t(first)]->y();
    const int step = int((from - target) / 7.0);
    qint64 stamp = 0;
    for (int pass = 0; pass < 7; ++pass) {
        for (size_t j = size_t(first); j < m_tabs.size(); ++j) {
            CustomTab &tab = *m_tabs[j];
            if (alongX)
                tab.setX(tab.x() - step);
            else
                tab.setY(tab.y() - step);
        }
        // stamp starts at 0, so the first pass does not wait; each later pass waits for the tick
        // after the previous drawing.
        m_clock->waitUntil(stamp + 1);
        stamp = m_clock->ticks();
        Repaint();
    }
}

// ---- tab properties by index ----

QString TabStripModel::caption(int i) const
{
    return validIndex(i) ? m_tabs[size_t(i)]->caption() : QString();
}

void TabStripModel::changeTab(int i, const std::function<void(CustomTab &)> &change, bool relayout)
{
    if (!validIndex(i))
        return;
    change(*m_tabs[size_t(i)]);
    if (relayout)
        sizeChanged();
    Repaint();
}

void TabStripModel::setCaption(int i, const QString &text)
{
    // Caption, close box and icon change a tab's size, so they lay the strip out again; enabling
    // does not.
    changeTab(i, [&](CustomTab &tab) { tab.setCaption(text); }, true);
}

bool TabStripModel::closeBox(int i) const
{
    return validIndex(i) && m_tabs[size_t(i)]->closeBox();
}

void TabStripModel::setCloseBox(int i, bool on)
{
    changeTab(i, [&](CustomTab &tab) { tab.setCloseBox(on); }, true);
}

QImage TabStripModel::icon(int i) const
{
    return validIndex(i) ? m_tabs[size_t(i)]->icon() : QImage();
}

void TabStripModel::setIcon(int i, const QImage &pic)
{
    changeTab(i, [&](CustomTab &tab) { tab.setIcon(pic); }, true);
}

bool TabStripModel::enabled(int i) const
{
    return validIndex(i) && m_tabs[size_t(i)]->isEnabled();
}

void TabStripModel::setEnabled(int i, bool on)
{
    changeTab(i, [&](CustomTab &tab) { tab.setEnabled(on); }, false);
}

void TabStripModel::setFacing(int facing)
{
    if (facing == m_tabFacing)
        return;
    // Only the strip's thickness is fitted here; the tabs are not moved.
    m_tabFacing = facing;
    fitSize();
}

// ---- layout ----

void TabStripModel::fitSize()
{
    // Facings outside 0 to 3 leave the thickness alone; otherwise the strip is as thick as the tab
    // background plus the separator.
    if (m_tabFacing < 0 || m_tabFacing > 3)
        return;
    m_host.setStripThickness(m_tabFacing, tabBackground().height() + tabSeparator().height());
}

bool TabStripModel::tabFits(const CustomTab &tab) const
{
    // A tab fits when its far edge along the strip lies within the strip; for an unknown facing no
    // tab fits.
    const QSize size = m_host.stripSize();
    switch (m_tabFacing) {
    case 0:
    case 1:
        return tab.x() + tab.width() <= size.width();
    case 2:
    case 3:
        return tab.y() + tab.height() <= size.height();
    default:
        return false;
    }
}

void TabStripModel::fixLocations()
{
    // Numbers each tab by its place in m_tabs and lines the tabs up, each overlapping the one
    // before by the outline width. Widths 100 and 80 with an overlap of 10 give positions 0 and
    // 90, and leave m_nextLoc at 160 for the next append. Other facings are only renumbered.
    m_nextLoc = 0;
    const int overlap = rightTabOutline().width();
    for (size_t i = 0; i < m_tabs.size(); ++i) {
        CustomTab &tab = *m_tabs[i];
        tab.setIndex(int(i));
        if (horizontal()) {
            tab.setX(m_nextLoc);
            m_nextLoc += tab.width() - overlap;
        } else if (m_tabFacing == 2 || m_tabFacing == 3) {
            tab.setY(m_nextLoc);
            m_nextLoc += tab.height() - overlap;
        }
    }
}

void TabStripModel::sizeChanged()
{
    const int lastIndex = tabCount() - 1;
    // While the more-tabs button is shown, the last shown tab is the one before the first hidden
    // tab; otherwise it is the last tab.
    int last = m_scrollRightIcn.isVisible() ? m_hiddenIndex - 1 : lastIndex;
    // The hiding state is the last painting's; since then tabs may have gone (a clear, a
    // removal), so it can name a tab past the end of the list.
    if (last > lastIndex)
        last = lastIndex;
    if (last < 0) {
        fixLocations();
        return;
    }
    const QSize size = m_host.stripSize();
    const CustomTab &t = *m_tabs.at(size_t(last));
    const int overlap = rightTabOutline().width();
    // room is negative when the tabs overrun the strip, and the tabs then shrink. For a width of
    // 500, a last shown tab at x 300 with width 100 and an overlap of 10, room is 90; over 3 tabs
    // each shown tab grows by 30.
    const int room = horizontal() ? size.width() - (t.x() + t.width() + overlap)
                                  : size.height() - (t.y() + t.height() + overlap);
    const int step = int(std::lround(double(room) / tabCount()));
    // A step that rounds to 0 changes no size.
    if (step == 0) {
        fixLocations();
        return;
    }
    for (int i = 0; i <= last; ++i) {
        CustomTab &tab = *m_tabs[size_t(i)];
        if (horizontal())
            tab.setWidth(tab.width() + step);
        else
            tab.setHeight(tab.height() + step);
    }
    fixLocations();
}

// ---- painting ----

void TabStripModel::Repaint()
{
    m_host.repaintNow();
}

void TabStripModel::checkSize()
{
    const QSize size = m_host.stripSize();
    if (size.width() != m_lastWidth || size.height() != m_lastHeight) {
        m_lastWidth = size.width();
        m_lastHeight = size.height();
        sizeChanged();
    }
}

void TabStripModel::paint(QPainter &g)
{
    checkSize();
    const QSize size = m_host.stripSize();
    const int w = size.width();
    const int h = size.height();
    const QColor lineColour(0xAA, 0xAA, 0xAA);
    g.save();
    g.setPen(lineColour);
    // The separator band runs along the edge the tabs sit on, with a grey line closing each end.
    switch (m_tabFacing) {
    case 0: {
        const QImage &sep = tabSeparator();
        g.drawImage(QRect(0, h - sep.height(), w, sep.height()), sep);
        g.drawLine(0, h, 0, h - sep.height());
        g.drawLine(w - 1, h, w - 1, h - sep.height());
        break;
    }
    case 1: {
        const QImage &sep = tabSeparatorS();
        g.drawImage(QRect(0, 0, w, sep.height()), sep);
        g.drawLine(0, 0, 0, sep.height() - 1);
        g.drawLine(w - 1, 0, w - 1, sep.height() - 1);
        break;
    }
    case 2: {
        const QImage &sep = tabSeparatorE();
        g.drawImage(QRect(0, 0, sep.width(), h), sep);
        g.drawLine(0, 0, sep.width() - 1, 0);
        g.drawLine(0, h - 1, sep.width() - 1, h - 1);
        break;
    }
    case 3: {
        const QImage &sep = tabSeparatorW();
        g.drawImage(QRect(w - sep.width(), 0, sep.width(), h), sep);
        g.drawLine(w, 0, w - sep.width(), 0);
        g.drawLine(w, h - 1, w - sep.width(), h - 1);
        break;
    }
    default:
        break;
    }
    g.restore();
    // Without tabs only the band is drawn; m_hiddenIndex and the button keep the state of the last
    // painting.
    if (m_drawOrder.empty())
        return;

    // m_hiddenIndex becomes the lowest index of a tab that does not fit, or stays at the last draw
    // position when every tab fits.
    m_hiddenIndex = int(m_drawOrder.size()) - 1;
    bool someHidden = false;
    for (size_t p = 0; p < m_drawOrder.size(); ++p) {
        CustomTab &tab = *m_drawOrder[p];
        if (tabFits(tab)) {
            tab.setVisible(true);
        } else {
            tab.setVisible(false);
            someHidden = true;
            m_hiddenIndex = std::min(m_hiddenIndex, tab.index());
        }
        // Tabs are painted in draw order, so the front tab, which the flag marks, lands on top of
        // any it overlaps.
        tab.paint(g, p + 1 == m_drawOrder.size());
    }

    // The button sits 17 pixels in from the right edge, near the top for facing 0 and near the
    // bottom otherwise; for facing 3 it also clears the west separator.
    m_scrollRightIcn.setX(w - 17);
    switch (m_tabFacing) {
    case 0:
        m_scrollRightIcn.setY(2);
        break;
    case 1:
    case 2:
        m_scrollRightIcn.setY(h - m_scrollRightIcn.height() - 2);
        break;
    case 3:
        m_scrollRightIcn.setX(w - 17 - tabSeparatorW().width() - 1);
        m_scrollRightIcn.setY(h - m_scrollRightIcn.height() - 2);
        break;
    default:
        break;
    }
    m_scrollRightIcn.setVisible(someHidden);
    m_scrollRightIcn.paint(g, 0, 0);

    // An inactive or disabled strip is washed over with translucent white.
    if (!m_host.stripActive() || !m_host.stripEnabled())
        g.fillRect(0, 0, w, h, QColor(0xFF, 0xFF, 0xFF, 255 - 0x88));
}

// ---- mouse ----

bool TabStripModel::mouseDown(int x, int y)
{
    // A disabled strip takes no press and leaves m_currentActionTab as it was.
    if (!m_host.stripEnabled())
        return false;
    m_currentActionTab.reset();
    // The more-tabs button takes the press before any tab and opens its menu at once.
    if (m_scrollRightIcn.mouseDown(x, y)) {
        Repaint();
        doContextualMissingTabs();
        return true;
    }
    // Tabs are tested front to back, the reverse of painting, so where tabs overlap the one drawn
    // on top gets the press.
    for (auto it = m_drawOrder.rbegin(); it != m_drawOrder.rend(); ++it) {
        if ((*it)->mouseDown(x, y)) {
            m_currentActionTab = *it;
            break;
        }
    }
    Repaint();
    return m_currentActionTab != nullptr;
}

void TabStripModel::mouseDrag(int x, int y)
{
    if (holds(m_currentActionTab) && m_currentActionTab->mouseDrag(x, y))
        Repaint();
}

void TabStripModel::mouseUp(int x, int y)
{
    // With no held tab still in the strip, the release goes to the more-tabs button.
    if (!holds(m_currentActionTab)) {
        m_scrollRightIcn.mouseUp(x, y);
        Repaint();
        return;
    }
    // The local copy keeps the tab alive while removeTab may drop it from both lists and reset
    // m_currentActionTab.
    const TabPtr tab = m_currentActionTab;
    // Read before the tab handles the release.
    const bool closing = tab->isClosing();
    const bool completed = tab->mouseUp(x, y);
    // A completed release removes the tab if it was closing and selects it otherwise.
    if (closing && completed)
        removeTab(tab->index());
    else if (!closing && completed)
        setValue(tab->index());
    Repaint();
}

void TabStripModel::mouseMove(int x, int y)
{
    bool changed = false;
    // The call comes before || so every tab gets the move and can drop a stale hover; the button
    // is asked only when no tab changed.
    for (const TabPtr &tab : m_tabs)
        changed = tab->mouseMove(x, y) || changed;
    if (!changed)
        changed = m_scrollRightIcn.mouseMove(x, y);
    if (changed)
        Repaint();
}

void TabStripModel::mouseExit()
{
    // -1,-1 lies outside the button, so it loses any hover look.
    if (m_scrollRightIcn.mouseMove(-1, -1))
        Repaint();
}

void TabStripModel::doContextualMissingTabs()
{
    QList<TabMenuItem> items;
    // One row for each tab from the first hidden one to the end, tagged with its index and checked
    // if it is the front tab.
    for (int i = m_hiddenIndex; i < tabCount(); ++i)
        items.append({caption(i), i, i == value()});
    // The menu opens at the strip's right edge, level with the button.
    const QPoint at(m_host.stripSize().width(), m_scrollRightIcn.y());
    m_host.popUpMenu(items, at, [this](int tag) {
        // The menu took the release: the button goes back to its normal look.
        m_scrollRightIcn.mouseUp(-1, -1);
        if (tag >= 0)
            setValue(tag);
        Repaint();
    });
}
