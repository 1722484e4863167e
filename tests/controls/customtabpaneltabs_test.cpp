/*
 * Exercises the tab strip widget in a real window. A fixture lays the strip above a stacked page
 * panel, gives it a fake clock, and turns each TabChanged, TabRemoved and PanelPageAdded signal
 * into a text line, so tests can compare the order of notifications. Tests drive the strip with
 * appendTab, removeTab, setValue and synthetic mouse and wheel events, then check its value, its
 * tab count, the panel's pages and the recorded lines. The more-tabs menu is checked twice: once
 * through a popup function the test captures, and once through the strip's own QMenu child. A last
 * test renders all four facings and can save the pictures.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <QApplication>
#include <QAction>
#include <QDir>
#include <QMenu>
#include <QPainter>
#include <QStackedWidget>
#include <QTest>
#include <QVBoxLayout>
#include <QWheelEvent>

#include "controls/customtab.h"
#include "controls/customtabpaneltabs.h"
#include "controls/littlemiscbutton.h"
#include "controls/tabstrippictures.h"
#include "faketabstriphost.h"

namespace {

class TabStripWidget : public ::testing::Test
{
protected:
    TabStripWidget()
    {
        auto *layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(0);
        strip = new CustomTabPanelTabs(&window);
        pages = new QStackedWidget(&window);
        layout->addWidget(strip);
        layout->addWidget(pages);
        // FakeTickClock moves only when something waits on it, so anything the strip times against
        // the clock does not depend on real time passing.
        strip->setClock(std::make_shared<FakeTickClock>());
        QObject::connect(strip, &CustomTabPanelTabs::TabChanged, [this](int i) { record("changed", i); });
        QObject::connect(strip, &CustomTabPanelTabs::TabRemoved, [this](int i) { record("removed", i); });
        QObject::connect(strip, &CustomTabPanelTabs::PanelPageAdded, [this](QStackedWidget *p, int i) {
            // A signal that names some other stack is recorded under a different text, so a test
            // comparing the whole event list fails on it rather than missing it.
            record(p == pages ? "page added" : "page added elsewhere", i);
        });
        window.resize(420, 200);
        window.show();
        // The mouse positions that middleOf computes only match the screen once the window is
        // shown and laid out; waiting for exposure makes sure of that before any test body runs.
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
    }

    // Each entry reads "<what> <index>"; for example, record("changed", 1) adds "changed 1". Tests
    // compare the whole vector, so the order of signals counts.
    void record(const char *what, int i) { events.push_back(std::string(what) + " " + std::to_string(i)); }
    QPoint middleOf(int i)
    {
        const CustomTab &tab = *strip->model().tabs().at(size_t(i));
        // The tab's geometry is in strip coordinates, which is what the QTest mouse functions
        // expect; a tab at x 10 that is 80 wide gives a centre x of 50.
        return QPoint(tab.x() + tab.width() / 2, tab.y() + tab.height() / 2);
    }

    QWidget window;
    CustomTabPanelTabs *strip = nullptr;
    QStackedWidget *pages = nullptr;
    std::vector<std::string> events;
};

TEST_F(TabStripWidget, DrivesItsPagePanel)
{
    strip->attachPanel(pages);
    // This call is ignored, as the message below states.
    strip->attachPanel(nullptr);
    EXPECT_EQ(strip->panel(), pages) << "a nil panel is ignored";
    EXPECT_EQ(pages->count(), 0) << "attaching adds no page";

    strip->appendTab(QStringLiteral("Oculora Cams"));
    strip->appendTab(QStringLiteral("User Cams"));
    // Each append adds a page and then makes the new tab current, so after two appends tab 1 and
    // page 1 are current.
    EXPECT_EQ(events, (std::vector<std::string>{"page added 0", "changed 0", "page added 1", "changed 1"}));
    EXPECT_EQ(pages->count(), 2);
    EXPECT_EQ(pages->currentIndex(), 1);

    strip->setValue(0);
    EXPECT_EQ(pages->currentIndex(), 0);
    QWidget *firstPage = pages->widget(0);
    // Removing the current first tab also removes its page; the page that slides into index 0 must
    // be a different widget from the one removed.
    strip->removeTab(0);
    EXPECT_EQ(pages->count(), 1);
    EXPECT_EQ(pages->currentIndex(), 0);
    EXPECT_NE(pages->widget(0), firstPage);

    strip->clear();
    EXPECT_EQ(pages->count(), 1) << "clear leaves the pages";
    // After detaching, appends no longer reach the stack, so its count stays at 1.
    strip->detachPanel();
    strip->appendTab(QStringLiteral("Alone"));
    EXPECT_EQ(pages->count(), 1);
}

TEST_F(TabStripWidget, CancelRemoveKeepsTheTab)
{
    // A true second argument gives the tab a close box, as the close-box test below relies on.
    strip->appendTab(QStringLiteral("A"), true);
    std::vector<int> asked;
    // Returning true from the callback vetoes the removal; the test checks that the callback is
    // asked with the tab's index and that the tab stays.
    strip->setCancelRemoveTab([&](int i) {
        asked.push_back(i);
        return true;
    });
    strip->removeTab(0);
    EXPECT_EQ(asked, std::vector<int>{0});
    EXPECT_EQ(strip->tabCount(), 1);
}

TEST_F(TabStripWidget, FacingSetsTheThickness)
{
    // The strip's thickness is the tab thickness plus the separator picture's height. The default
    // facing sets the height, and facing 2 sets the width instead.
    const int thickness = CustomTab::thickness() + TabStripPictures::tabSeparator().height();
    EXPECT_EQ(strip->height(), thickness);
    CustomTabPanelTabs east(nullptr, 2);
    EXPECT_EQ(east.width(), thickness);
    east.appendTab(QStringLiteral("East"));
    EXPECT_EQ(east.model().tabs()[0]->facing(), 2);
}

TEST_F(TabStripWidget, ClicksSelectAndAPressReleasedOutsideDoesNothing)
{
    strip->appendTab(QStringLiteral("Alpha"));
    strip->appendTab(QStringLiteral("Beta"));
    // Repainting lays the tabs out, so middleOf reads their real geometry.
    strip->repaint();
    // Dropping the append notifications leaves only what the clicks produce.
    events.clear();

    // A press on tab 0 released at y 150, below the strip, must neither select tab 0 nor emit
    // anything; the value stays 1 from the last append.
    QTest::mousePress(strip, Qt::LeftButton, Qt::NoModifier, middleOf(0));
    QTest::mouseMove(strip, QPoint(middleOf(0).x(), 150));
    QTest::mouseRelease(strip, Qt::LeftButton, Qt::NoModifier, QPoint(middleOf(0).x(), 150));
    EXPECT_EQ(strip->value(), 1);
    EXPECT_TRUE(events.empty());

    QTest::mouseClick(strip, Qt::LeftButton, Qt::NoModifier, middleOf(0));
    EXPECT_EQ(strip->value(), 0);
    EXPECT_EQ(events, std::vector<std::string>{"changed 0"});
}

TEST_F(TabStripWidget, CloseBoxClickWithoutAMoveFirstRemovesTheTab)
{
    strip->attachPanel(pages);
    strip->appendTab(QStringLiteral("Alpha"), true);
    strip->appendTab(QStringLiteral("Beta"), true);
    strip->repaint();
    const CustomTab &beta = *strip->model().tabs()[1];
    const LittleMiscButton &box = *beta.closeBoxButton();
    // The close box's position is relative to its tab, so the tab's origin is added to the box's
    // centre to get a point on the strip.
    const QPoint onBox(beta.x() + box.x() + box.width() / 2, beta.y() + box.y() + box.height() / 2);
    events.clear();
    QTest::mouseClick(strip, Qt::LeftButton, Qt::NoModifier, onBox);
    // Removing Beta through its box removes its page too and leaves Alpha current. Only "removed
    // 1" is expected, with no change signal.
    EXPECT_EQ(strip->tabCount(), 1);
    EXPECT_EQ(strip->value(), 0);
    EXPECT_EQ(pages->count(), 1);
    EXPECT_EQ(events, std::vector<std::string>{"removed 1"});
}

TEST_F(TabStripWidget, MoreTabsMenuGoesThroughTheSeam)
{
    // Eight captions are more than fit in the 420-pixel strip, which is what makes the more-tabs
    // button appear.
    for (const char *caption : {"Alpha", "Beta", "Gamma", "Delta", "Epsilon", "Zeta", "Eta", "Theta"})
        strip->appendTab(QString::fromUtf8(caption));
    strip->repaint();
    const LittleMiscButton &button = strip->model().moreTabsButton();
    ASSERT_TRUE(button.isVisible());
    QList<TabMenuItem> shown;
    QPoint where;
    std::function<void(int)> choose;
    // With a popup function set, the strip hands over the menu's items, its position and a
    // callback instead of showing a menu; the test keeps all three and answers later, as a user
    // would.
    strip->setPopupFunction([&](const QList<TabMenuItem> &items, QPoint at, std::function<void(int)> chosen) {
        shown = items;
        where = at;
        choose = std::move(chosen);
    });
    QTest::mouseClick(strip, Qt::LeftButton, Qt::NoModifier, QPoint(button.x() + 2, button.y() + 2));
    ASSERT_FALSE(shown.isEmpty());
    // The list is expected to start at the model's hiddenIndex and end with the last tab appended.
    EXPECT_EQ(shown.first().tag, strip->model().hiddenIndex());
    EXPECT_EQ(shown.last().text, QStringLiteral("Theta"));
    // The menu's point is the strip's right edge, level with the top of the button, mapped to
    // global coordinates.
    EXPECT_EQ(where, strip->mapToGlobal(QPoint(strip->width(), button.y())));
    events.clear();
    // Answering with a tag selects that tab and emits exactly one change for it.
    choose(shown.first().tag);
    EXPECT_EQ(strip->value(), shown.first().tag);
    EXPECT_EQ(events, std::vector<std::string>{"changed " + std::to_string(shown.first().tag)});
}

TEST_F(TabStripWidget, OwnMenuPopsUpWithoutBlocking)
{
    for (const char *caption : {"Alpha", "Beta", "Gamma", "Delta", "Epsilon", "Zeta", "Eta", "Theta"})
        strip->appendTab(QString::fromUtf8(caption));
    strip->repaint();
    const LittleMiscButton &button = strip->model().moreTabsButton();
    ASSERT_TRUE(button.isVisible());
    const QPoint onButton(button.x() + 2, button.y() + 2);

    // With no popup function set, the strip makes its own QMenu as a child. The press returns
    // while that menu is open, so its showing does not block.
    QTest::mousePress(strip, Qt::LeftButton, Qt::NoModifier, onButton);
    auto *menu = strip->findChild<QMenu *>();
    ASSERT_NE(menu, nullptr);
    const QList<QAction *> actions = menu->actions();
    ASSERT_FALSE(actions.isEmpty());
    EXPECT_EQ(actions.last()->text(), QStringLiteral("Theta"));
    // Theta is checked because it was the last tab appended and so is the current one.
    EXPECT_TRUE(actions.last()->isChecked());
    events.clear();
    // The menu goes when it closes, its actions with it.
    const int chosen = actions.first()->data().toInt();
    actions.first()->trigger();
    menu->close();
    // This runs the events queued by the trigger and the close before the strip's value is read.
    QCoreApplication::processEvents();
    EXPECT_EQ(strip->value(), chosen);
    EXPECT_EQ(events.size(), 1u);

    QTest::mousePress(strip, Qt::LeftButton, Qt::NoModifier, onButton);
    menu = nullptr;
    // findChildren can return more than one QMenu here, so the visible one is taken as the menu
    // just opened.
    for (QMenu *open : strip->findChildren<QMenu *>()) {
        if (open->isVisible())
            menu = open;
    }
    ASSERT_NE(menu, nullptr);
    events.clear();
    menu->close();
    QCoreApplication::processEvents();
    EXPECT_TRUE(events.empty()) << "closed without a choice";
    // A menu closed without a choice must leave the button unclicked as well as emit nothing.
    EXPECT_FALSE(button.clicked());
}

TEST_F(TabStripWidget, WheelIsLeftToWhatLiesBehind)
{
    strip->appendTab(QStringLiteral("Alpha"));
    // One notch of vertical scrolling (120 units) at point (10, 10) on the strip.
    QWheelEvent wheel(QPointF(10, 10), strip->mapToGlobal(QPointF(10, 10)), QPoint(), QPoint(0, 120),
                      Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(strip, &wheel);
    // Qt hands an event the widget leaves unaccepted on to its parent, which is what lets the page
    // behind the strip scroll.
    EXPECT_FALSE(wheel.isAccepted());
}

// Renders the strip in every facing; with OCULORA_SNAPSHOT_DIR set, also writes the pictures
// there for a look.
TEST(TabStripLook, RendersEveryFacing)
{
    const QString folder = qEnvironmentVariable("OCULORA_SNAPSHOT_DIR");
    for (int facing = 0; facing < 4; ++facing) {
        CustomTabPanelTabs strip(nullptr, facing);
        strip.setClock(std::make_shared<FakeTickClock>());
        // Facings 0 and 1 lie horizontally and get their length as width; facings 2 and 3 are
        // vertical and get it as height.
        if (facing < 2)
            strip.resize(330, strip.height());
        else
            strip.resize(strip.width(), 330);
        QImage icon(12, 12, QImage::Format_ARGB32);
        icon.fill(QColor(40, 110, 200));
        strip.appendTab(QStringLiteral("Oculora Cams"), icon);
        strip.appendTab(QStringLiteral("User Cams"), icon, true);
        strip.appendTab(QStringLiteral("Disabled"));
        // The long caption does not fit in 330 pixels, so the more-tabs button is expected in
        // every facing.
        strip.appendTab(QStringLiteral("A tab that does not fit"), true);
        // The index 2 here refers to the "Disabled" tab appended above.
        strip.setEnabled(2, false);
        strip.setValue(1);
        strip.show();
        strip.activateWindow();
        (void)strip.grab();   // lays out and decides what is hidden
        const QPixmap picture = strip.grab();
        ASSERT_FALSE(picture.isNull()) << facing;
        EXPECT_TRUE(strip.model().moreTabsButton().isVisible()) << facing;
        if (!folder.isEmpty())
            picture.save(QDir(folder).filePath(QStringLiteral("tabstrip-facing%1.png").arg(facing)));
    }
}

} // namespace
