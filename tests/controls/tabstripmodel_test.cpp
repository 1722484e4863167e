/*
 * Tests the tab strip model against a fake host that records events, page and panel changes,
 * repaints, menus and its size, with a fake clock for animation timing. Tabs are appended,
 * selected, removed and cleared through the model. Painting through the strip pictures lays the
 * tabs out, shrinking them towards a floor and hiding those past the end behind a more-tabs
 * button. Mouse moves, presses, drags and releases pick tabs, close boxes and that button.
 * Removing a tab slides the tabs after it into place over repainted frames.
 */
#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>

#include "controls/customtab.h"
#include "controls/tabstripmodel.h"
#include "controls/tabstrippictures.h"
#include "faketabstriphost.h"

using namespace TabStripPictures;
using Events = std::vector<std::string>;

namespace {

class TabStrip : public ::testing::Test
{
protected:
    // Members are built in declaration order, host before model, which is what lets the model take
    // host in its initialiser.
    TabStrip()
        : model(host)
    {
        model.setClock(clock);
        model.open();
    }

    void append(std::initializer_list<const char *> captions, bool closeBox = false)
    {
        for (const char *caption : captions)
            model.appendTab(QString::fromUtf8(caption), closeBox);
    }
    void paint() { paintStrip(model, host); }
    CustomTab &tab(int i) { return *model.tabs().at(size_t(i)); }
    QPoint middleOf(int i) { return QPoint(tab(i).x() + tab(i).width() / 2, tab(i).y() + tab(i).height() / 2); }
    // The move before the press matches the close-box tests, which also hover before pressing. A
    // release is sent only when the model takes the press.
    void click(QPoint at)
    {
        model.mouseMove(at.x(), at.y());
        if (model.mouseDown(at.x(), at.y()))
            model.mouseUp(at.x(), at.y());
    }

    FakeTabStripHost host;
    std::shared_ptr<FakeTickClock> clock = std::make_shared<FakeTickClock>();
    TabStripModel model;
};

TEST_F(TabStrip, OpeningFitsTheThickness)
{
    // Opening sets the strip's thickness to the tab background plus the separator. With no tabs
    // the value is −1.
    EXPECT_EQ(host.size.height(), tabBackground().height() + tabSeparator().height());
    EXPECT_EQ(model.value(), -1);
    EXPECT_EQ(model.tabCount(), 0);
    EXPECT_TRUE(model.moreTabsButton().isVisible()) << "until the first painting decides";
}

TEST_F(TabStrip, FacingChangesOnlyTheThickness)
{
    append({"A", "B"});
    const int x1 = tab(1).x();
    // Facing 2 turns the strip on its side, so the thickness goes into the width. The tabs keep
    // facing 0 and keep their place along the strip.
    model.setFacing(2);
    EXPECT_EQ(host.size.width(), tabBackground().height() + tabSeparator().height());
    EXPECT_EQ(tab(1).facing(), 0);
    EXPECT_EQ(tab(1).x(), x1);
}

TEST_F(TabStrip, AppendSelectsAndAddsAPage)
{
    host.panel = true;
    append({"A"});
    host.events.clear();
    append({"B"});
    // Each append adds a page, sets the panel and reports the change, in that order. The new tab
    // starts where the previous one ends less the right outline's width, so neighbouring tabs
    // overlap.
    EXPECT_EQ(host.events, (Events{"page added 1", "panel 1", "changed 1"}));
    EXPECT_EQ(model.value(), 1);
    EXPECT_EQ(host.pages, 2);
    EXPECT_EQ(tab(1).index(), 1);
    EXPECT_EQ(tab(1).x(), tab(0).width() - rightTabOutline().width());
}

TEST_F(TabStrip, AppendSelectsADisabledTabToo)
{
    auto disabled = std::make_shared<CustomTab>(QStringLiteral("off"), false, 0);
    disabled->setEnabled(false);
    model.appendTab(disabled);
    EXPECT_EQ(model.value(), 0);
}

TEST_F(TabStrip, PlacesNewTabsAcrossTheStripByFacing)
{
    struct Row { int facing; QPoint first; bool alongX; };
    // Facing 1 starts the first tab below the S separator, and facing 2 starts it right of the W
    // separator. Facings 2 and 3 run the tabs down the y axis, with the second tab overlapping the
    // first by the outline width.
    const Row rows[] = {
        {0, QPoint(0, 0), true},
        {1, QPoint(0, tabSeparatorS().height()), true},
        {2, QPoint(tabSeparatorW().width(), 0), false},
        {3, QPoint(0, 0), false},
    };
    for (const Row &row : rows) {
        FakeTabStripHost h;
        h.size = QSize(400, 400);
        TabStripModel m(h);
        m.setFacing(row.facing);
        m.open();
        m.appendTab(QStringLiteral("A"));
        m.appendTab(QStringLiteral("B"));
        const CustomTab &a = *m.tabs()[0];
        const CustomTab &b = *m.tabs()[1];
        EXPECT_EQ(QPoint(a.x(), a.y()), row.first) << row.facing;
        const int overlap = rightTabOutline().width();
        const QPoint second = row.alongX ? QPoint(a.width() - overlap, row.first.y())
                                         : QPoint(row.first.x(), a.height() - overlap);
        EXPECT_EQ(QPoint(b.x(), b.y()), second) << row.facing;
    }
}

TEST_F(TabStrip, ValueWrapsAtBothEnds)
{
    struct Row { const char *name; int start; int set; int front; Events events; };
    // Out-of-range values wrap: past the end to the first tab, below zero to the last. Setting the
    // front tab itself sends nothing and does not repaint, yet reaching the front tab by wrapping
    // from −1 still reports a change. Each reported change brings exactly one repaint.
    const Row rows[] = {
        {"past the end selects the first", 2, 3, 0, {"changed 0"}},
        {"below zero selects the last", 0, -1, 2, {"changed 2"}},
        {"below zero onto the front tab raises again", 2, -1, 2, {"changed 2"}},
        {"far past the end", 1, 99, 0, {"changed 0"}},
        {"the front tab itself does nothing", 2, 2, 2, {}},
        {"another tab", 2, 1, 1, {"changed 1"}},
    };
    for (const Row &row : rows) {
        FakeTabStripHost h;
        TabStripModel m(h);
        m.open();
        for (const char *c : {"A", "B", "C"})
            m.appendTab(QString::fromUtf8(c));
        m.setValue(row.start);
        h.events.clear();
        const int repaints = h.repaints;
        m.setValue(row.set);
        EXPECT_EQ(m.value(), row.front) << row.name;
        EXPECT_EQ(h.events, row.events) << row.name;
        EXPECT_EQ(h.repaints, row.events.empty() ? repaints : repaints + 1) << row.name;
    }
}

TEST_F(TabStrip, ValueWithoutTabs)
{
    const int repaints = host.repaints;
    model.setValue(-1);
    EXPECT_EQ(host.repaints, repaints) << "-1 is already the value";
    model.setValue(0);
    EXPECT_EQ(host.repaints, repaints + 1) << "anything else only repaints";
    EXPECT_EQ(model.value(), -1);
    EXPECT_TRUE(host.events.empty());
}

TEST_F(TabStrip, DisabledTabIsNotSelected)
{
    host.panel = true;
    append({"A", "B", "C"});
    // A disabled tab refuses selection: the front tab and the panel stay at 2 and no change is
    // reported, but the strip still repaints once.
    model.setEnabled(0, false);
    host.events.clear();
    const int repaints = host.repaints;
    model.setValue(0);
    EXPECT_EQ(model.value(), 2);
    EXPECT_EQ(host.panelValue, 2);
    EXPECT_TRUE(host.events.empty());
    EXPECT_EQ(host.repaints, repaints + 1);
}

TEST_F(TabStrip, InvalidIndexesReadEmptyAndChangeNothing)
{
    append({"A"});
    const int repaints = host.repaints;
    // With one tab, −1, 1 and 7 are all out of range. Getters give empty or false values, and
    // setters neither change anything nor repaint.
    for (int i : {-1, 1, 7}) {
        EXPECT_EQ(model.caption(i), QString()) << i;
        EXPECT_FALSE(model.closeBox(i)) << i;
        EXPECT_TRUE(model.icon(i).isNull()) << i;
        EXPECT_FALSE(model.enabled(i)) << i;
        model.setCaption(i, QStringLiteral("x"));
        model.setCloseBox(i, true);
        model.setEnabled(i, false);
        model.setIcon(i, QImage(4, 4, QImage::Format_RGB32));
    }
    EXPECT_EQ(host.repaints, repaints);
}

TEST_F(TabStrip, RemovingTheFrontTabBringsBackTheOneSelectedBeforeIt)
{
    host.panel = true;
    append({"A", "B", "C"});
    // Selecting 0 and then 1 leaves 0 as the tab selected before the front one, and removing 1
    // brings it back. The removal asks the host whether to cancel, moves the panel, then reports
    // the removal.
    model.setValue(0);
    model.setValue(1);
    host.events.clear();
    model.removeTab(1);
    EXPECT_EQ(model.value(), 0);
    EXPECT_EQ(model.caption(0), QStringLiteral("A"));
    EXPECT_EQ(host.events, (Events{"cancel? 1", "panel 0", "removed 1"})) << "no TabChanged";
    EXPECT_EQ(host.pages, 2);
}

TEST_F(TabStrip, RemovingATabBeforeTheFrontOneRenumbers)
{
    host.panel = true;
    append({"A", "B", "C"});
    // Removing tab 0 while tab 2 is in front moves the front index to 1 and renumbers every
    // remaining tab.
    model.removeTab(0);
    EXPECT_EQ(model.value(), 1);
    EXPECT_EQ(model.caption(1), QStringLiteral("C"));
    EXPECT_EQ(host.panelValue, 1);
    EXPECT_EQ(tab(0).index(), 0);
    EXPECT_EQ(tab(1).index(), 1);
}

TEST_F(TabStrip, RemovingTheOnlyTab)
{
    host.panel = true;
    append({"A"});
    host.events.clear();
    model.removeTab(0);
    EXPECT_EQ(model.value(), -1);
    EXPECT_EQ(host.events, (Events{"cancel? 0", "panel -1", "removed 0"}));
}

TEST_F(TabStrip, RefusedOrInvalidRemovalChangesNothing)
{
    host.panel = true;
    append({"A", "B", "C"});
    // A host that cancels stops the removal right after the question. An index past the end is
    // still asked about but then changes nothing.
    host.cancel = [](int) { return true; };
    host.events.clear();
    model.removeTab(1);
    EXPECT_EQ(model.tabCount(), 3);
    EXPECT_EQ(host.pages, 3);
    EXPECT_EQ(host.events, (Events{"cancel? 1"}));

    host.cancel = nullptr;
    host.events.clear();
    model.removeTab(7);
    EXPECT_EQ(model.tabCount(), 3);
    EXPECT_EQ(model.value(), 2);
    EXPECT_EQ(host.events, (Events{"cancel? 7"}));
}

TEST_F(TabStrip, ClearKeepsThePagesAndNewPagesFollowThem)
{
    host.panel = true;
    append({"A", "B"});
    // Clearing drops the tabs but not the host's pages, so the next tab adds a third page while
    // still being reported as page 0.
    model.clear();
    EXPECT_EQ(model.tabCount(), 0);
    EXPECT_EQ(model.value(), -1);
    EXPECT_EQ(host.pages, 2);
    host.events.clear();
    append({"C"});
    EXPECT_EQ(host.pages, 3);
    EXPECT_EQ(host.events, (Events{"page added 0", "panel 0", "changed 0"}));
}

TEST_F(TabStrip, ClearAfterHidingDoesNotReadPastTheEnd)
{
    // Six tabs in 260 pixels force hiding, which leaves a hidden index of 2 or more in place
    // before the clear.
    host.size.setWidth(260);
    append({"First tab", "Second tab", "Third tab", "Fourth tab", "Fifth tab", "Sixth tab"});
    paint();
    ASSERT_TRUE(model.moreTabsButton().isVisible());
    ASSERT_GE(model.hiddenIndex(), 2);
    model.clear();
    // The last painting named a hidden tab beyond what is left: the layout must not look there.
    EXPECT_NO_THROW(append({"Only"}));
    EXPECT_EQ(tab(0).x(), 0);
    EXPECT_NO_THROW(model.removeTab(0));
    EXPECT_NO_THROW(append({"One", "Two"}));
    EXPECT_EQ(model.tabCount(), 2);
}

TEST_F(TabStrip, ReleaseAfterClearActsOnNoTab)
{
    append({"A", "B"});
    paint();
    const QPoint onA = middleOf(0);
    // The press holds A, and clear removes A while it is held, so the later release must neither
    // select a tab nor report anything.
    ASSERT_TRUE(model.mouseDown(onA.x(), onA.y()));
    model.clear();
    append({"C", "D"});
    host.events.clear();
    model.mouseUp(onA.x(), onA.y());
    EXPECT_EQ(model.value(), 1) << "the held tab is gone; D stays in front";
    EXPECT_TRUE(host.events.empty());
}

// ---- layout and hiding ----

TEST_F(TabStrip, HidingMarksTheTabsPastTheEnd)
{
    append({"Tab number 1", "Tab number 2", "Tab number 3", "Tab number 4", "Tab number 5"});
    const int overlap = rightTabOutline().width();
    // Room for exactly three tabs: the third ends at the edge and is shown.
    host.size.setWidth(tab(2).x() + tab(2).width());
    model.open();
    paint();
    // The test expects 3, the first tab not shown, with the button 17 pixels in from the right
    // edge and 2 down.
    EXPECT_EQ(model.hiddenIndex(), 3);
    EXPECT_TRUE(model.moreTabsButton().isVisible());
    EXPECT_TRUE(tab(2).isVisible());
    EXPECT_FALSE(tab(3).isVisible());
    EXPECT_FALSE(tab(4).isVisible());
    EXPECT_EQ(model.moreTabsButton().x(), host.size.width() - 17);
    EXPECT_EQ(model.moreTabsButton().y(), 2);

    // This leaves room for all five tabs plus the last outline and 50 spare pixels; the test then
    // expects a hidden index of 4 and no button. The strip is reopened after each resize and
    // before painting.
    host.size.setWidth(tab(4).x() + tab(4).width() + overlap + 50);
    model.open();
    paint();
    EXPECT_EQ(model.hiddenIndex(), 4);
    EXPECT_FALSE(model.moreTabsButton().isVisible());
}

TEST_F(TabStrip, MoreTabsButtonPlaceByFacing)
{
    // For facing 3 the button sits further left by the W separator's width plus one. For every
    // facing but 0 it sits its own height plus 2 above the bottom. Only the x of each row's
    // expected point is compared, and only when it is not −1.
    struct Row { int facing; QSize size; QPoint expected; };
    const int bh = moreTabsData().height();
    const Row rows[] = {
        {0, QSize(300, 0), QPoint(283, 2)},
        {1, QSize(300, 0), QPoint(283, -1)},
        {2, QSize(0, 300), QPoint(-1, 300 - bh - 2)},
        {3, QSize(0, 300), QPoint(-1, 300 - bh - 2)},
    };
    for (const Row &row : rows) {
        FakeTabStripHost h;
        h.size = row.size;
        TabStripModel m(h);
        m.setFacing(row.facing);
        m.open();
        m.appendTab(QStringLiteral("A"));
        paintStrip(m, h);
        const int w = h.size.width();
        const int h2 = h.size.height();
        const int x = row.facing == 3 ? w - 17 - tabSeparatorW().width() - 1 : w - 17;
        EXPECT_EQ(m.moreTabsButton().x(), x) << row.facing;
        EXPECT_EQ(m.moreTabsButton().y(), row.facing == 0 ? 2 : h2 - bh - 2) << row.facing;
        if (row.expected.x() >= 0) {
            EXPECT_EQ(m.moreTabsButton().x(), row.expected.x()) << row.facing;
        }
    }
}

TEST_F(TabStrip, NarrowingShrinksEveryTabBySharingTheShortfall)
{
    append({"A caption that makes a long tab", "Another caption, just as long!"});
    // Both tabs at the same optimum length, whatever the font.
    const int optimum = std::min(tab(0).optimumSize(), tab(1).optimumSize());
    tab(0).setWidth(optimum);
    tab(1).setWidth(optimum);
    ASSERT_EQ(tab(0).width(), optimum);
    ASSERT_EQ(tab(1).width(), optimum);
    ASSERT_GE(optimum, 180);
    model.fixLocations();
    const int overlap = rightTabOutline().width();
    host.size.setWidth(2 * optimum + 100);
    paint();
    ASSERT_FALSE(model.moreTabsButton().isVisible());

    struct Row { const char *name; int narrowBy; };
    const Row rows[] = {{"by 100 (step -50)", 100}};
    for (const Row &row : rows) {
        // Narrowing by 100 shares the shortfall at 50 per tab. With an optimum of 200, each tab
        // becomes 150 and the second starts at 150 less the overlap. The second tab then ends,
        // outline included, exactly at the strip's edge.
        host.size.setWidth(2 * optimum - row.narrowBy);
        paint();   // notices the size and lays out
        const int each = optimum - row.narrowBy / 2;
        EXPECT_EQ(tab(0).width(), each) << row.name;
        EXPECT_EQ(tab(1).width(), each) << row.name;
        EXPECT_EQ(tab(1).x(), each - overlap) << row.name;
        EXPECT_EQ(tab(1).x() + tab(1).width() + overlap, host.size.width()) << row.name;
        EXPECT_TRUE(tab(1).isVisible()) << row.name;
        EXPECT_FALSE(model.moreTabsButton().isVisible()) << row.name;
    }
}

TEST_F(TabStrip, TabsNeverShrinkBelowEightyAndThenHide)
{
    append({"Oculora Cams caption", "User Cams caption", "Third caption here"});
    paint();
    // Painting repeatedly lets the widths settle. At 150 pixels no tab goes below 80, and the
    // third tab is hidden.
    host.size.setWidth(150);
    for (int i = 0; i < 10; ++i)
        paint();
    for (int i = 0; i < 3; ++i)
        EXPECT_GE(tab(i).width(), 80) << i;
    EXPECT_TRUE(model.moreTabsButton().isVisible());
    EXPECT_FALSE(tab(2).isVisible());
}

TEST_F(TabStrip, WideningGrowsTabsBackTowardsTheirOptimum)
{
    append({"A caption that makes a long tab", "Another caption"});
    paint();
    const int optimum0 = tab(0).width();
    host.size.setWidth(200);
    paint();
    ASSERT_LT(tab(0).width(), optimum0);
    // Widening to 2000 and painting repeatedly must restore the first tab's optimum width exactly.
    host.size.setWidth(2000);
    for (int i = 0; i < 10; ++i)
        paint();
    EXPECT_EQ(tab(0).width(), optimum0);
}

TEST_F(TabStrip, LayoutThatKeepsLengthsRebuildsNothing)
{
    append({"A", "B"});
    paint();
    model.sizeChanged();   // short captions: the first correction takes the tabs to 80
    ASSERT_EQ(tab(0).width(), 80);
    const int builds = tab(0).buildCount();
    // A second correction that changes no length must not rebuild the tab, as the unchanged
    // buildCount shows.
    model.sizeChanged();
    paint();
    EXPECT_EQ(tab(0).buildCount(), builds);
}

// ---- mouse ----

TEST_F(TabStrip, ClickSelectsAPressReleasedOutsideDoesNothing)
{
    append({"Alpha", "Beta", "Gamma"});
    paint();
    host.events.clear();
    const QPoint onA = middleOf(0);
    ASSERT_TRUE(model.mouseDown(onA.x(), onA.y()));
    // Dragged off the strip to y 200 and released there, the press selects nothing: C, the last
    // appended, stays in front with no events. A full click then selects A.
    model.mouseDrag(onA.x(), 200);
    model.mouseUp(onA.x(), 200);
    EXPECT_EQ(model.value(), 2);
    EXPECT_TRUE(host.events.empty());

    click(onA);
    EXPECT_EQ(model.value(), 0);
    EXPECT_EQ(host.events, (Events{"changed 0"}));
}

TEST_F(TabStrip, OverlapGoesToTheTabNearerTheFront)
{
    append({"Alpha", "Beta"});
    paint();
    // Two pixels into tab 1 also lies on tab 0, which reaches past tab 1's start by the overlap.
    // The press goes to whichever of the two is in front.
    const int overlapX = tab(1).x() + 2;   // on both tabs
    ASSERT_TRUE(tab(0).hit(overlapX, 10));
    model.setValue(0);
    ASSERT_TRUE(model.mouseDown(overlapX, 10));
    EXPECT_EQ(model.currentActionTab().get(), &tab(0));
    model.mouseUp(overlapX, 10);
    model.setValue(1);
    ASSERT_TRUE(model.mouseDown(overlapX, 10));
    EXPECT_EQ(model.currentActionTab().get(), &tab(1));
}

TEST_F(TabStrip, PressOnNothingIsNotTaken)
{
    append({"Alpha"});
    paint();
    // 60 pixels from the right edge lies past the single short tab, so the press is refused and no
    // action tab is set.
    EXPECT_FALSE(model.mouseDown(host.size.width() - 60, 5));
    EXPECT_EQ(model.currentActionTab(), nullptr);
    host.enabled = false;
    const QPoint onA = middleOf(0);
    EXPECT_FALSE(model.mouseDown(onA.x(), onA.y())) << "a disabled strip takes no press";
}

class CloseBoxStrip : public TabStrip
{
protected:
    void SetUp() override
    {
        host.panel = true;
        append({"Alpha", "Beta", "Gamma"}, true);
        paint();
        const LittleMiscButton &box = *tab(1).closeBoxButton();
        // The close box's place is relative to its tab, so the tab's origin is added to get the
        // box's centre in strip coordinates.
        onBox = QPoint(tab(1).x() + box.x() + box.width() / 2, tab(1).y() + box.y() + box.height() / 2);
        host.events.clear();
    }
    QPoint onBox;
};

TEST_F(CloseBoxStrip, ReleasedOverTheCloseBoxRemovesTheTab)
{
    // Pressing and releasing on Beta's box removes Beta; Gamma becomes index 1 and the panel moves
    // to it.
    click(onBox);
    EXPECT_EQ(model.tabCount(), 2);
    EXPECT_EQ(model.caption(1), QStringLiteral("Gamma"));
    EXPECT_EQ(host.events, (Events{"cancel? 1", "panel 1", "removed 1"}));
}

TEST_F(CloseBoxStrip, ReleasedAfterLeavingTheCloseBoxRemovesNothing)
{
    model.mouseMove(onBox.x(), onBox.y());
    ASSERT_TRUE(model.mouseDown(onBox.x(), onBox.y()));
    // A release on Beta's face, 20 pixels left of its middle and away from its box, leaves all
    // three tabs in place and reports nothing.
    const QPoint face = middleOf(1) - QPoint(20, 0);
    model.mouseDrag(face.x(), face.y());
    model.mouseUp(face.x(), face.y());
    EXPECT_EQ(model.tabCount(), 3);
    EXPECT_EQ(model.value(), 2) << "nor is the tab brought to the front";
    EXPECT_TRUE(host.events.empty());
}

TEST_F(CloseBoxStrip, ComingBackToTheCloseBoxBeforeReleaseRemoves)
{
    model.mouseMove(onBox.x(), onBox.y());
    ASSERT_TRUE(model.mouseDown(onBox.x(), onBox.y()));
    // Leaving the box during the drag does not end the press: returning to the box and releasing
    // there still removes the tab.
    model.mouseDrag(onBox.x(), 200);
    model.mouseDrag(onBox.x(), onBox.y());
    model.mouseUp(onBox.x(), onBox.y());
    EXPECT_EQ(model.tabCount(), 2);
}

TEST_F(TabStrip, MovesReachEveryTabAndExitClearsTheButton)
{
    append({"Alpha", "Beta", "Gamma", "Delta", "Epsilon", "Zeta"});
    host.size.setWidth(200);
    model.open();
    paint();
    ASSERT_TRUE(model.moreTabsButton().isVisible());
    const LittleMiscButton &button = model.moreTabsButton();
    const int repaints = host.repaints;
    // Hovering over the more-tabs button turns its toggle on with one repaint; leaving the strip
    // turns it off with another.
    model.mouseMove(button.x() + 2, button.y() + 2);
    EXPECT_TRUE(button.toggle());
    EXPECT_EQ(host.repaints, repaints + 1);
    model.mouseExit();
    EXPECT_FALSE(button.toggle());
    EXPECT_EQ(host.repaints, repaints + 2);
}

TEST_F(TabStrip, MoreTabsMenuListsTheHiddenTabs)
{
    append({"Alpha", "Beta", "Gamma", "Delta", "Epsilon"});
    host.size.setWidth(tab(2).x() + tab(2).width());
    model.open();
    paint();
    ASSERT_EQ(model.hiddenIndex(), 3);
    const LittleMiscButton &button = model.moreTabsButton();

    // A press on the button opens a menu that lists only the hidden tabs, each tagged with its
    // index. The front tab, Epsilon as the last appended, is checked, and the menu is placed at
    // the strip's right edge, level with the button.
    ASSERT_TRUE(model.mouseDown(button.x() + 1, button.y() + 1));
    ASSERT_EQ(host.menuItems.size(), 2);
    EXPECT_EQ(host.menuItems[0].text, QStringLiteral("Delta"));
    EXPECT_EQ(host.menuItems[0].tag, 3);
    EXPECT_FALSE(host.menuItems[0].checked);
    EXPECT_EQ(host.menuItems[1].text, QStringLiteral("Epsilon"));
    EXPECT_TRUE(host.menuItems[1].checked) << "the front tab";
    EXPECT_EQ(host.menuAt, QPoint(host.size.width(), button.y()));

    host.events.clear();
    // Choosing tag 3 selects Delta and leaves the button unclicked. Choosing −1 later picks
    // nothing.
    host.menuChosen(3);
    EXPECT_EQ(model.value(), 3);
    EXPECT_EQ(host.events, (Events{"changed 3"}));
    EXPECT_FALSE(button.clicked());
    paint();
    EXPECT_FALSE(tab(3).isVisible()) << "chosen from the menu it comes to the front but stays hidden";

    model.mouseDown(button.x() + 1, button.y() + 1);
    EXPECT_TRUE(host.menuItems[0].checked);
    host.events.clear();
    host.menuChosen(-1);
    EXPECT_EQ(model.value(), 3);
    EXPECT_TRUE(host.events.empty());
}

// ---- removal slide ----

struct SlideFrames
{
    std::vector<int> firstFollowerX;
};

TEST_F(TabStrip, RemovalSlidesTheFollowersInSevenSteps)
{
    append({"A caption that makes a long tab", "Beta", "Gamma"});
    paint();
    // Put the follower 50 pixels beyond where it must go.
    const int target = tab(0).x() + tab(0).width() - rightTabOutline().width();
    tab(2).setX(target + 50);
    std::vector<int> frames;
    // Frames are recorded only once the removed tab has left the list, that is, during the slide
    // and after it.
    host.onRepaint = [&] {
        if (model.tabCount() == 2)
            frames.push_back(tab(1).x());
    };
    model.removeTab(1);
    ASSERT_GE(frames.size(), 7u);
    for (int step = 0; step < 7; ++step)
        EXPECT_EQ(frames[size_t(step)], target + 50 - 7 * (step + 1)) << "frame " << step;
    EXPECT_GE(clock->waited(), 6) << "seven frames at least a tick apart";
    EXPECT_EQ(tab(1).x(), target) << "the layout puts it in place";
}

TEST_F(TabStrip, ShortGapsAndTheLastTabDoNotSlide)
{
    struct Row { const char *name; int remove; int gap; int moves; };
    // With a 5-pixel gap the step of 5/7 rounds to 0, so seven frames show the follower unmoved.
    // Removing the last tab leaves no follower, so only one frame is drawn and the clock is never
    // waited on.
    const Row rows[] = {
        {"follower 5 pixels away stays put for seven frames", 1, 5, 0},
        {"removing the last tab draws one frame", 2, 0, -1},
    };
    for (const Row &row : rows) {
        FakeTabStripHost h;
        TabStripModel m(h);
        auto c = std::make_shared<FakeTickClock>();
        m.setClock(c);
        m.open();
        for (const char *caption : {"Alpha", "Beta", "Gamma"})
            m.appendTab(QString::fromUtf8(caption));
        const CustomTab &first = *m.tabs()[0];
        const int target = first.x() + first.width() - rightTabOutline().width();
        if (row.gap > 0)
            m.tabs()[2]->setX(target + row.gap);
        std::vector<int> frames;
        h.onRepaint = [&] {
            if (m.tabCount() == 2)
                frames.push_back(m.tabs()[1]->x());
        };
        m.removeTab(row.remove);
        if (row.moves < 0) {
            EXPECT_EQ(c->waited(), 0) << row.name;
            EXPECT_EQ(frames.size(), 1u) << row.name;
        } else {
            ASSERT_EQ(frames.size(), 7u) << row.name;
            for (int x : frames)
                EXPECT_EQ(x, target + row.gap) << row.name;
        }
    }
}

TEST_F(TabStrip, VerticalRemovalSlidesAlongY)
{
    FakeTabStripHost h;
    h.size = QSize(0, 600);
    TabStripModel m(h);
    m.setClock(std::make_shared<FakeTickClock>());
    m.setFacing(3);
    m.open();
    for (const char *caption : {"A caption that makes a long tab", "Beta", "Gamma"})
        m.appendTab(QString::fromUtf8(caption));
    const CustomTab &first = *m.tabs()[0];
    const int target = first.y() + first.height() - rightTabOutline().width();
    // Facing 3 runs along y. A 21-pixel gap moves 3 pixels a frame: 18 left after the first frame
    // and 0 after the seventh.
    m.tabs()[2]->setY(target + 21);
    std::vector<int> frames;
    h.onRepaint = [&] {
        if (m.tabCount() == 2)
            frames.push_back(m.tabs()[1]->y());
    };
    m.removeTab(1);
    ASSERT_GE(frames.size(), 7u);
    EXPECT_EQ(frames[0], target + 18);
    EXPECT_EQ(frames[6], target);
}

} // namespace
