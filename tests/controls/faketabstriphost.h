/*
 * Test doubles for the tab strip's model. FakeTickClock advances only when the model waits on it
 * and remembers how long it waited. FakeTabStripHost stands in for the widget: it keeps a size,
 * counts pages in place of a real panel, writes each owner notification as a text line, and holds
 * the popup menu's items, position and callback for the test to answer. paintStrip paints the
 * model into an image of the host's size. Tests set the public fields to steer the model and read
 * them back afterwards.
 */
#pragma once

#include <functional>
#include <string>
#include <vector>

#include <QImage>
#include <QPainter>

#include "controls/tabstriphost.h"
#include "controls/tabstripmodel.h"
#include "controls/tickclock.h"

// A clock that only moves when someone waits on it.
class FakeTickClock final : public TickClock
{
public:
    qint64 ticks() const override { return m_ticks; }
    void waitUntil(qint64 tick) override
    {
        // Waiting for a tick already passed does nothing. Otherwise the clock jumps straight to
        // the target and adds the gap to m_waited; from 5000, waitUntil(5300) leaves ticks at 5300
        // and waited at 300.
        if (m_ticks < tick) {
            m_waited += tick - m_ticks;
            m_ticks = tick;
        }
    }
    qint64 waited() const { return m_waited; }

private:
    qint64 m_ticks = 5000;
    qint64 m_waited = 0;
};

// Stands in for the widget: a size, a page panel counted in pages, the owner's events
// written down in order, and a menu answered by the test.
class FakeTabStripHost final : public TabStripHost
{
public:
    // The height stays 0 until setStripThickness sets it for a horizontal facing.
    QSize size{400, 0};
    bool enabled = true;
    bool active = true;
    bool panel = false;
    int pages = 0;
    int panelValue = -1;
    int repaints = 0;
    std::vector<std::string> events;
    std::function<bool(int)> cancel;
    std::function<void()> onRepaint;
    QList<TabMenuItem> menuItems;
    QPoint menuAt;
    std::function<void(int)> menuChosen;

    QSize stripSize() const override { return size; }
    void setStripThickness(int facing, int thickness) override
    {
        // Facings 0 and 1 are horizontal and take the thickness as height; any other facing takes
        // it as width.
        if (facing == 0 || facing == 1)
            size.setHeight(thickness);
        else
            size.setWidth(thickness);
    }
    bool stripEnabled() const override { return enabled; }
    bool stripActive() const override { return active; }
    void repaintNow() override
    {
        ++repaints;
        if (onRepaint)
            onRepaint();
    }
    bool hasPanel() const override { return panel; }
    void panelAppendPage() override { ++pages; }
    void panelRemovePage(int i) override
    {
        // An index outside the counted pages is ignored, so the count never goes below zero.
        if (i >= 0 && i < pages)
            --pages;
    }
    void panelSetValue(int i) override
    {
        panelValue = i;
        events.push_back("panel " + std::to_string(i));
    }
    void tabChanged(int i) override { events.push_back("changed " + std::to_string(i)); }
    void tabRemoved(int i) override { events.push_back("removed " + std::to_string(i)); }
    void panelPageAdded(int i) override { events.push_back("page added " + std::to_string(i)); }
    bool cancelRemoveTab(int i) override
    {
        events.push_back("cancel? " + std::to_string(i));
        // Each query is logged. With no callback set, a removal is never cancelled.
        return cancel && cancel(i);
    }
    void popUpMenu(const QList<TabMenuItem> &items, QPoint at, std::function<void(int)> chosen) override
    {
        menuItems = items;
        menuAt = at;
        menuChosen = std::move(chosen);
    }
};

// Paints the strip into an image of its size, as the widget's paint would.
inline void paintStrip(TabStripModel &model, const FakeTabStripHost &host)
{
    // expandedTo keeps the image at least one pixel each way; the default 400 by 0 size becomes
    // 400 by 1, so the painter has a real image to paint on.
    QImage image(host.size.expandedTo(QSize(1, 1)), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    model.paint(p);
}
