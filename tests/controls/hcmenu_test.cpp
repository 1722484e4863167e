/*
 * Tests HCMenu, which builds Qt menus from a tree of ConItem records for one showing and reports
 * which menu and item were chosen. The fixture replaces the static popup function with one that
 * counts showings, keeps the request, calls an optional inspect hook and answers with the action
 * at a path the test sets; an empty path dismisses the menu. Because tests show the built menus
 * are gone after Open, anything about them is read inside inspect. Menus are written as compact
 * text specs and turned into HCMenu trees by a small recursive parser. Table tests cover the
 * answers and the placement; other tests cover ids, help items, styles, fonts, colour, icons and
 * the release behaviour of menu items.
 */
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include <QAction>
#include <QFontDatabase>
#include <QImage>
#include <QMenu>
#include <QPainter>
#include <QPointer>
#include <QSignalSpy>
#include <QStringList>
#include <QTest>
#include <QWidgetAction>

#include "controls/conitem.h"
#include "controls/hcmenu.h"
#include "controls/hcmenupopup.h"
#include "testhelpers.h"

namespace {

// Builds a menu from a short description: items separated by commas, "~" hides
// an item, "!" disables it, "^" makes a submenu's parent choosable, and
// "name[...]" gives the item a submenu.
class MenuSpecParser
{
public:
    explicit MenuSpecParser(QString spec)
        : m_spec(std::move(spec))
    {
    }

    // parse reads items until the end or a ']'. A nested call therefore stops at its submenu's
    // closing bracket, and the caller steps over it. For example, "A[X,!Y],B" gives A with a
    // submenu of X and a disabled Y, followed by B.
    std::shared_ptr<HCMenu> parse()
    {
        auto menu = std::make_shared<HCMenu>();
        while (m_pos < m_spec.size() && m_spec[m_pos] != QLatin1Char(']')) {
            auto item = std::make_shared<ConItem>();
            // Any number of the prefix marks may come before the text, in any order; the first
            // other character ends them without being consumed.
            for (bool prefix = true; prefix && m_pos < m_spec.size();) {
                const QChar c = m_spec[m_pos];
                if (c == QLatin1Char('~'))
                    item->Visible = false;
                else if (c == QLatin1Char('!'))
                    item->Enabled = false;
                else if (c == QLatin1Char('^'))
                    item->HierSelectable = true;
                else
                    prefix = false;
                if (prefix)
                    ++m_pos;
            }
            // An item's text runs to the next comma or bracket. A leading comma, as in ",Checked",
            // therefore yields an item with empty text.
            while (m_pos < m_spec.size() && !QStringLiteral(",[]").contains(m_spec[m_pos]))
                item->Text += m_spec[m_pos++];
            if (m_pos < m_spec.size() && m_spec[m_pos] == QLatin1Char('[')) {
                ++m_pos;
                item->Hierarchical = true;
                item->HierMenu = parse();
                // This steps over the ']' that ended the nested parse.
                ++m_pos; // ']'
            }
            menu->Items.push_back(item);
            if (m_pos < m_spec.size() && m_spec[m_pos] == QLatin1Char(','))
                ++m_pos;
        }
        return menu;
    }

private:
    QString m_spec;
    qsizetype m_pos = 0;
};

std::shared_ptr<HCMenu> buildMenu(const QString &spec)
{
    return MenuSpecParser(spec).parse();
}

// The action with that text among the menu's items, following a path "A>B>C" into submenus.
QAction *actionAtPath(QMenu *menu, const QString &path)
{
    // For each step the last action with a matching text wins. A step that is missing, or a step
    // before the last that has no submenu, gives nullptr. The result is the action of the final
    // step, not its menu.
    QAction *found = nullptr;
    for (const QString &step : path.split(QLatin1Char('>'))) {
        if (!menu)
            return nullptr;
        found = nullptr;
        for (QAction *action : menu->actions())
            if (action->text() == step)
                found = action;
        if (!found)
            return nullptr;
        menu = found->menu();
    }
    return found;
}

// The submenu reached through the items of a path, the menu itself for an empty path.
HCMenu *menuAtPath(HCMenu *menu, const QString &path)
{
    if (path.isEmpty())
        return menu;
    for (const QString &step : path.split(QLatin1Char('>'))) {
        HCMenu *next = nullptr;
        // The walk goes through the Items and their HierMenu rather than through built QMenus. An
        // item without a submenu leaves next null, so the result is nullptr.
        for (const auto &item : menu->Items)
            if (item->Text == step)
                next = item->HierMenu.get();
        if (!next)
            return nullptr;
        menu = next;
    }
    return menu;
}

class HCMenuTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The popup function is static and shared by all menus, so it is cleared in TearDown;
        // otherwise one test's lambda, with its dangling this, would reach the next test.
        HCMenu::setPopupFunction([this](const HCMenu::PopupRequest &request) -> QAction * {
            ++popups;
            lastRequest = request;
            lastMenu = request.menu;
            if (inspect)
                inspect(request);
            // Returning a null action is how the fixture dismisses the menu.
            return choice.isEmpty() ? nullptr : actionAtPath(request.menu, choice);
        });
    }
    void TearDown() override { HCMenu::setPopupFunction({}); }

    QString choice; // the path of the item the "user" picks; empty dismisses the menu
    std::function<void(const HCMenu::PopupRequest &)> inspect;
    HCMenu::PopupRequest lastRequest;
    // QPointer goes null once HCMenu deletes the QMenu it built, which later tests use to check
    // the cleanup.
    QPointer<QMenu> lastMenu;
    int popups = 0;
};

struct ChoiceCase
{
    friend void PrintTo(const ChoiceCase &c, std::ostream *os) { *os << c.name; }
    const char *name;
    const char *spec;
    bool useHelp;
    const char *choose;    // path of texts; empty: dismissed
    bool answered;         // Open answers a menu
    const char *inMenu;    // path of the answering menu; empty for the top menu
    // selectedItem is an index into Items, counting hidden items too; the help item answers -1.
    int selectedItem;
};

class HCMenuChoice : public HCMenuTest, public ::testing::WithParamInterface<ChoiceCase>
{
};

TEST_P(HCMenuChoice, AnswersTheChosenItemIndex)
{
    const ChoiceCase &c = GetParam();
    auto menu = buildMenu(QString::fromUtf8(c.spec));
    menu->UseHelp = c.useHelp;
    choice = QString::fromUtf8(c.choose);
    HCMenu *result = menu->Open(10, 10);
    if (!c.answered) {
        EXPECT_EQ(result, nullptr);
        return;
    }
    ASSERT_NE(result, nullptr);
    EXPECT_EQ(result, menuAtPath(menu.get(), QString::fromUtf8(c.inMenu)));
    EXPECT_EQ(result->SelectedItem, c.selectedItem);
    if (result != menu.get()) {
        // When a submenu answers, only that submenu's SelectedItem is set.
        EXPECT_EQ(menu->SelectedItem, 0) << "the top menu keeps its SelectedItem";
    }
}

// In HiddenBetween, F is only the third item shown, yet it answers 5, its index in Items.
// ParentChoosable answers 1 because the hidden Z sits at 0. Disabled items, dismissal and a parent
// without "^" give no answer.
INSTANTIATE_TEST_SUITE_P(
    Table, HCMenuChoice,
    ::testing::Values(
        ChoiceCase{"FirstItem", "A,B,C", false, "A", true, "", 0},
        ChoiceCase{"LastItem", "A,B,C", false, "C", true, "", 2},
        ChoiceCase{"AfterOneHidden", "A,~B,C", false, "C", true, "", 2},
        ChoiceCase{"BeforeHidden", "A,~B,C", false, "A", true, "", 0},
        ChoiceCase{"FirstHidden", "~A,B", false, "B", true, "", 1},
        ChoiceCase{"TwoHiddenBefore", "A,~B,~C,D", false, "D", true, "", 3},
        ChoiceCase{"HiddenBetween", "~A,B,~C,D,~E,F", false, "F", true, "", 5},
        ChoiceCase{"InSubmenu", "A[X,Y],B", false, "A>Y", true, "A", 1},
        ChoiceCase{"SubmenuWithHidden", "A,~B,C[~X,Y,Z]", false, "C>Z", true, "C", 2},
        ChoiceCase{"ItemAfterSubmenu", "A[X,Y],~B,C", false, "C", true, "", 2},
        ChoiceCase{"DeepSubmenu", "A[X,Y[~P,Q,R]],B", false, "A>Y>R", true, "A>Y", 2},
        ChoiceCase{"SecondSubmenu", "A[X],B[~U,V]", false, "B>V", true, "B", 1},
        ChoiceCase{"DisabledItem", "A,!B,C", false, "B", false, "", 0},
        ChoiceCase{"DisabledInSubmenu", "A[X,!Y]", false, "A>Y", false, "", 0},
        ChoiceCase{"Dismissed", "A,B", false, "", false, "", 0},
        ChoiceCase{"ParentNotChoosable", "A[X,Y],B", false, "A", false, "", 0},
        ChoiceCase{"ParentChoosable", "~Z,^A[X,Y],B", false, "A", true, "", 1},
        ChoiceCase{"HelpItem", "A,B", true, "Help", true, "", -1},
        ChoiceCase{"ItemOfContextualMenu", "A,~B,C", true, "C", true, "", 2}),
    [](const ::testing::TestParamInfo<ChoiceCase> &info) { return std::string(info.param.name); });

TEST_F(HCMenuTest, EmptyMenuAnswersNothingWithoutShowing)
{
    HCMenu menu;
    EXPECT_EQ(menu.Open(0, 0), nullptr);
    EXPECT_EQ(popups, 0);
}

TEST_F(HCMenuTest, SubmenusAreNumberedDepthFirstSkippingOneAfterEachSubtree)
{
    auto menu = buildMenu(QStringLiteral("A[A1[Q]],B[R]"));
    std::vector<int> ids;
    inspect = [&](const HCMenu::PopupRequest &request) {
        for (const char *path : {"A", "A>A1>Q", "B>R"})
            ids.push_back(actionAtPath(request.menu, QString::fromLatin1(path))->property("hcMenuId").toInt());
        ids.push_back(actionAtPath(request.menu, QStringLiteral("A"))->menu()->actions().value(0)->property("hcMenuId").toInt());
    };
    menu->Open(0, 0);
    // A lies in the top menu 1000; A1's items in 1002; B's in 1004; A's own items in 1001.
    EXPECT_EQ(ids, (std::vector<int>{1000, 1002, 1004, 1001}));
    // After the showing, every menu's LastMenu is back at 1000, HArray is empty and MenuNum is
    // null, so nothing built for the showing remains.
    EXPECT_EQ(menu->LastMenu, 1000);
    EXPECT_EQ(menu->Items[0]->HierMenu->LastMenu, 1000) << "every built menu is reset after the showing";
    EXPECT_TRUE(menu->HArray.empty());
    EXPECT_EQ(menu->MenuNum, nullptr);
}

TEST_F(HCMenuTest, TopMenuIdIsResetAfterShowing)
{
    auto menu = buildMenu(QStringLiteral("A,B"));
    // A preset LastMenu is used as the top menu's id for this one showing and is then reset to
    // 1000.
    menu->LastMenu = 2000;
    int shownId = 0;
    inspect = [&](const HCMenu::PopupRequest &request) {
        shownId = request.menu->actions().value(0)->property("hcMenuId").toInt();
    };
    choice = QStringLiteral("B");
    HCMenu *result = menu->Open(0, 0);
    EXPECT_EQ(shownId, 2000);
    ASSERT_EQ(result, menu.get());
    EXPECT_EQ(result->SelectedItem, 1);
    EXPECT_EQ(menu->LastMenu, 1000);
}

struct PlacementCase
{
    friend void PrintTo(const PlacementCase &c, std::ostream *os) { *os << c.name; }
    const char *name;
    int placement;
    bool minusWidth;
    bool minusHeight;
};

class HCMenuPlacement : public HCMenuTest, public ::testing::WithParamInterface<PlacementCase>
{
};

TEST_P(HCMenuPlacement, PutsTheChosenCornerAtThePoint)
{
    const PlacementCase &c = GetParam();
    auto menu = buildMenu(QStringLiteral("Alpha,Beta,Gamma"));
    menu->MousePlacement = c.placement;
    QSize size;
    inspect = [&](const HCMenu::PopupRequest &request) { size = request.menu->sizeHint(); };
    // The point is (500, 400). With BottomRight and a 120 by 80 menu, the expected position is
    // (380, 320); a placement outside 0 to 3 acts as TopLeft.
    menu->Open(500, 400);
    ASSERT_GT(size.width(), 0);
    EXPECT_EQ(lastRequest.position,
              QPoint(500 - (c.minusWidth ? size.width() : 0), 400 - (c.minusHeight ? size.height() : 0)));
}

INSTANTIATE_TEST_SUITE_P(Table, HCMenuPlacement,
                         ::testing::Values(PlacementCase{"TopLeft", 0, false, false},
                                           PlacementCase{"TopRight", 1, true, false},
                                           PlacementCase{"BottomLeft", 2, false, true},
                                           PlacementCase{"BottomRight", 3, true, true},
                                           PlacementCase{"OtherCountsAsTopLeft", 7, false, false}),
                         [](const ::testing::TestParamInfo<PlacementCase> &info) { return std::string(info.param.name); });

TEST_F(HCMenuTest, SelectedItemPlacesThatItemAtThePointAndIsKept)
{
    auto menu = buildMenu(QStringLiteral("A,~B,C,D,E"));
    menu->SelectedItem = 2;
    // The action goes with the menu once it is closed: its text is read while it shows.
    QString atText;
    inspect = [&atText](const HCMenu::PopupRequest &request) {
        if (request.atAction)
            atText = request.atAction->text();
    };
    // With no choice set, the menu is dismissed. The request should still carry the item position,
    // and the preset SelectedItem must survive.
    EXPECT_EQ(menu->Open(0, 0), nullptr);
    EXPECT_EQ(lastRequest.itemNumber, 3);
    EXPECT_NE(lastRequest.atAction, nullptr);
    EXPECT_EQ(atText, QStringLiteral("D")) << "the third shown item";
    EXPECT_FALSE(lastRequest.contextual);
    EXPECT_EQ(menu->SelectedItem, 2);
}

TEST_F(HCMenuTest, ContextualMenuLeadsWithTheHelpItem)
{
    auto menu = buildMenu(QStringLiteral("A,B"));
    // UseHelp makes the menu contextual: it is placed at no item and leads with HelpString and a
    // separator before the items.
    menu->UseHelp = true;
    menu->HelpString = QStringLiteral("Oculora Help");
    QStringList texts;
    inspect = [&](const HCMenu::PopupRequest &request) {
        for (QAction *action : request.menu->actions())
            texts << (action->isSeparator() ? QStringLiteral("-") : action->text());
    };
    menu->Open(0, 0);
    EXPECT_TRUE(lastRequest.contextual);
    EXPECT_EQ(lastRequest.atAction, nullptr);
    EXPECT_EQ(texts, (QStringList{"Oculora Help", "-", "A", "B"}));
}

TEST_F(HCMenuTest, EachShowingBuildsAndDeletesItsOwnMenus)
{
    auto menu = buildMenu(QStringLiteral("A[X],B"));
    std::vector<QPointer<QMenu>> shown;
    inspect = [&](const HCMenu::PopupRequest &request) {
        shown.emplace_back(request.menu);
        shown.emplace_back(actionAtPath(request.menu, QStringLiteral("A"))->menu());
    };
    // Two showings each build a top menu and A's submenu. All four QPointers must then be null,
    // showing each showing builds fresh menus and deletes them afterwards.
    menu->Open(0, 0);
    menu->Open(0, 0);
    ASSERT_EQ(shown.size(), 4u);
    for (const auto &m : shown)
        EXPECT_TRUE(m.isNull());
}

TEST_F(HCMenuTest, ItemsShowTheirPropertiesInTheMenu)
{
    auto menu = buildMenu(QStringLiteral(",Checked,Off,Rock & Roll"));
    menu->FontSize = 17;
    menu->Items[1]->Checked = true;
    menu->Items[2]->Enabled = false;
    QStringList texts;
    int pointSize = 0;
    bool checked = false;
    bool offEnabled = true;
    inspect = [&](const HCMenu::PopupRequest &request) {
        for (QAction *action : request.menu->actions())
            texts << action->text();
        pointSize = request.menu->font().pointSize();
        // Actions 1 and 2 are the "Checked" and "Off" items; the empty first item still has its
        // own action.
        checked = request.menu->actions()[1]->isChecked();
        offEnabled = request.menu->actions()[2]->isEnabled();
    };
    menu->Open(0, 0);
    // An empty text shows as one space; "&" is shown as it is, not taken as a shortcut.
    EXPECT_EQ(texts, (QStringList{" ", "Checked", "Off", "Rock && Roll"}));
    EXPECT_EQ(pointSize, 17);
    EXPECT_TRUE(checked);
    EXPECT_FALSE(offEnabled);
}

TEST_F(HCMenuTest, StyleMenuShowsEachStyleInItself)
{
    HCMenu menu;
    menu.AddItem(QStringLiteral("old"));
    // MakeStyleMenu(true) is expected to replace "old" with six items. The first item has an empty
    // Style, the next three are bold, italic and underlined, and the last two are drawn by
    // QWidgetActions.
    menu.MakeStyleMenu(true);
    ASSERT_EQ(menu.Items.size(), 6u);
    EXPECT_TRUE(menu.Items[0]->Style.isEmpty());
    struct Look
    {
        bool bold, italic, underline, drawsItself;
    };
    std::vector<Look> looks;
    inspect = [&](const HCMenu::PopupRequest &request) {
        request.menu->adjustSize();
        saveSnapshot(QStringLiteral("menu_styles"), request.menu->grab().toImage());
        for (QAction *action : request.menu->actions()) {
            const QFont f = action->font();
            looks.push_back({f.bold(), f.italic(), f.underline(), qobject_cast<QWidgetAction *>(action) != nullptr});
        }
    };
    menu.Open(0, 0);
    ASSERT_EQ(looks.size(), 6u);
    const std::vector<Look> expected{{false, false, false, false}, {true, false, false, false},
                                     {false, true, false, false},  {false, false, true, false},
                                     {false, false, false, true},  {false, false, false, true}};
    for (size_t i = 0; i < looks.size(); ++i) {
        EXPECT_EQ(looks[i].bold, expected[i].bold) << i;
        EXPECT_EQ(looks[i].italic, expected[i].italic) << i;
        EXPECT_EQ(looks[i].underline, expected[i].underline) << i;
        EXPECT_EQ(looks[i].drawsItself, expected[i].drawsItself) << i;
    }
}

TEST_F(HCMenuTest, FontMenuReplacesItemsWithTheInstalledFonts)
{
    HCMenu menu;
    menu.AddItem(QStringLiteral("old"));
    // With true, the menu holds one item per installed family, each shown in its own font; with
    // false, items remain but the first has no Font set.
    menu.MakeFontMenu(true);
    const QStringList families = QFontDatabase::families();
    ASSERT_EQ(menu.Items.size(), static_cast<size_t>(families.size()));
    for (size_t i = 0; i < menu.Items.size(); ++i) {
        EXPECT_EQ(menu.Items[i]->Text, families[static_cast<qsizetype>(i)]);
        EXPECT_EQ(menu.Items[i]->Font, families[static_cast<qsizetype>(i)]);
    }
    menu.MakeFontMenu(false);
    ASSERT_FALSE(menu.Items.empty());
    EXPECT_TRUE(menu.Items[0]->Font.isEmpty());
}

TEST_F(HCMenuTest, ItemInsertionAndEnabling)
{
    HCMenu menu;
    menu.AddItem(QStringLiteral("A"));
    menu.AddItem(QStringLiteral("C"));
    // Insertion at 1 puts B between A and C. SetAllEnabled changes only this menu's own items, not
    // the submenu under A.
    menu.InsertItem(QStringLiteral("B"), 1);
    auto sub = std::make_shared<HCMenu>();
    sub->AddItem(QStringLiteral("X"));
    menu.Items[0]->Hierarchical = true;
    menu.Items[0]->HierMenu = sub;
    menu.SetAllEnabled(false);
    QStringList texts;
    for (const auto &item : menu.Items) {
        texts << item->Text;
        EXPECT_FALSE(item->Enabled);
    }
    EXPECT_EQ(texts, (QStringList{"A", "B", "C"}));
    EXPECT_TRUE(sub->Items[0]->Enabled) << "submenu items are not touched";
    menu.RemoveAllItems();
    EXPECT_TRUE(menu.Items.empty());
}

// Counts the pixels of an image that are near a colour.
int pixelsNear(const QImage &image, const QColor &color, int tolerance = 40)
{
    // A pixel counts when each channel is within the tolerance of the colour; at 40, (200, 30, 10)
    // is near (230, 0, 0).
    return countPixels(image, [&](const QColor &c) {
        return std::abs(c.red() - color.red()) <= tolerance && std::abs(c.green() - color.green()) <= tolerance
               && std::abs(c.blue() - color.blue()) <= tolerance;
    });
}

TEST_F(HCMenuTest, ItemColourIsDrawnInTheMenu)
{
    auto menu = buildMenu(QStringLiteral("Plain item,Red item"));
    menu->Items[1]->FontColor = QColor(230, 0, 0);
    int redInPlain = -1;
    int redInRed = -1;
    inspect = [&](const HCMenu::PopupRequest &request) {
        request.menu->adjustSize();
        const QImage image = request.menu->grab().toImage();
        const QList<QAction *> actions = request.menu->actions();
        // Each action's rectangle is cut from the grabbed menu, so red is counted separately for
        // the plain item and the red one.
        redInPlain = pixelsNear(image.copy(request.menu->actionGeometry(actions[0])), QColor(230, 0, 0));
        redInRed = pixelsNear(image.copy(request.menu->actionGeometry(actions[1])), QColor(230, 0, 0));
        saveSnapshot(QStringLiteral("menu_colour"), image);
    };
    menu->Open(0, 0);
    EXPECT_EQ(redInPlain, 0);
    EXPECT_GT(redInRed, 10);
}

TEST(HCMenuPopupTest, ChoosableParentItemIsChosenOnRelease)
{
    HCMenuPopup menu;
    QMenu sub;
    sub.addAction(QStringLiteral("X"));
    QAction *parent = menu.addAction(QStringLiteral("Parent"));
    parent->setMenu(&sub);
    parent->setProperty(ConItem::kHierSelectableProperty, true);
    QSignalSpy triggered(parent, &QAction::triggered);
    menu.popup(QPoint(0, 0));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&menu));
    // Releasing on a parent item marked choosable through the property must trigger it and close
    // the menu, even though it carries a submenu.
    QTest::mouseRelease(&menu, Qt::LeftButton, {}, menu.actionGeometry(parent).center());
    EXPECT_EQ(triggered.count(), 1);
    EXPECT_FALSE(menu.isVisible());
}

} // namespace

namespace {

TEST_F(HCMenuTest, ItemsThatDrawThemselvesAreChosenLikeOthers)
{
    HCMenu menu;
    menu.MakeStyleMenu(true);
    // Hiding Items[1] still leaves "Shadow" answering 5, its Items index, although a widget draws
    // that item.
    menu.Items[1]->Visible = false;
    choice = QStringLiteral("Shadow");
    HCMenu *result = menu.Open(0, 0);
    ASSERT_EQ(result, &menu);
    EXPECT_EQ(result->SelectedItem, 5);
}

TEST(HCMenuItemWidgetTest, ReleaseOnTheItemChoosesIt)
{
    HCMenu menu;
    menu.AddItem(QStringLiteral("Plain"));
    menu.AddItem(QStringLiteral("Shadowed"));
    menu.Items[1]->Style = QStringLiteral("shadow");
    // MakeMe builds MenuNum without Open, so the Cleanup call below has to tear it down, using the
    // last HArray index.
    menu.MakeMe();
    // Item 1 has a Style, so its action is a QWidgetAction whose widget has to handle the release
    // itself.
    auto *action = qobject_cast<QWidgetAction *>(menu.MenuNum->actions().value(1));
    ASSERT_NE(action, nullptr);
    QSignalSpy triggered(menu.MenuNum, &QMenu::triggered);
    menu.MenuNum->popup(QPoint(0, 0));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(menu.MenuNum));
    QWidget *item = action->defaultWidget();
    saveSnapshot(QStringLiteral("menu_item_widget"), menu.MenuNum->grab().toImage());
    QTest::mouseRelease(item, Qt::LeftButton, {}, item->rect().center());
    EXPECT_EQ(triggered.count(), 1);
    EXPECT_FALSE(menu.MenuNum->isVisible());
    menu.Cleanup(static_cast<int>(menu.HArray.size()) - 1);
}

TEST(HCMenuAssertTest, ItemsAreAppliedAgainInPlace)
{
    HCMenu menu;
    menu.AddItem(QStringLiteral("A"));
    menu.AddItem(QStringLiteral("B"));
    menu.AddItem(QStringLiteral("C"));
    menu.Items[1]->Visible = false;
    menu.MakeMe();
    menu.Items[2]->Text = QStringLiteral("C2");
    menu.Items[2]->Enabled = false;
    // Changed text and enabling are applied to the existing actions in place. The hidden B has no
    // action, so C2 sits at action 1.
    menu.AssertMenuItemProperties(&menu);
    const QList<QAction *> actions = menu.MenuNum->actions();
    ASSERT_EQ(actions.size(), 2);
    EXPECT_EQ(actions[1]->text(), QStringLiteral("C2"));
    EXPECT_FALSE(actions[1]->isEnabled());
    EXPECT_FALSE(menu.Items[2]->InhibitNewItem) << "the item clears the flag when applied";
    menu.Cleanup(static_cast<int>(menu.HArray.size()) - 1);
    EXPECT_EQ(menu.MenuNum, nullptr);
}

struct IconCase
{
    friend void PrintTo(const IconCase &c, std::ostream *os) { *os << c.name; }
    const char *name;
    int iconID;
    int iconType;
    bool shown;
};

class HCMenuIcon : public HCMenuTest, public ::testing::WithParamInterface<IconCase>
{
};

TEST_P(HCMenuIcon, IconIsSetByItsType)
{
    // The provider is global; it gives a pixmap only for id 300 and is cleared after Open so other
    // tests do not see it.
    ConItem::setIconProvider([](int id) {
        QPixmap p(16, 16);
        p.fill(Qt::red);
        return id == 300 ? p : QPixmap();
    });
    auto menu = buildMenu(QStringLiteral("A"));
    menu->Items[0]->IconID = GetParam().iconID;
    menu->Items[0]->IconType = GetParam().iconType;
    bool hasIcon = false;
    inspect = [&](const HCMenu::PopupRequest &request) { hasIcon = !request.menu->actions()[0]->icon().isNull(); };
    menu->Open(0, 0);
    ConItem::setIconProvider({});
    EXPECT_EQ(hasIcon, GetParam().shown);
}

INSTANTIATE_TEST_SUITE_P(Table, HCMenuIcon,
                         ::testing::Values(IconCase{"NoIcon", 0, 0, false}, IconCase{"ResourceIcon", 300, 0, true},
                                           IconCase{"MissingIcon", 301, 0, false},
                                           IconCase{"OtherTypeSetsNone", 300, 2, false}),
                         [](const ::testing::TestParamInfo<IconCase> &info) { return std::string(info.param.name); });

} // namespace

namespace {

TEST_F(HCMenuTest, SubmenuBuiltOnceInAShowing)
{
    // One menu under two items, and a menu under its own item: each is built once.
    auto shared = buildMenu(QStringLiteral("X,Y"));
    auto menu = buildMenu(QStringLiteral("A,B,C"));
    for (int i : {0, 1}) {
        menu->Items[i]->Hierarchical = true;
        menu->Items[i]->HierMenu = shared;
    }
    // The no-op deleter stops this second owner from deleting a menu that menu already owns; the
    // item under C then points back at its own menu.
    auto self = std::shared_ptr<HCMenu>(menu.get(), [](HCMenu *) {});
    menu->Items[2]->Hierarchical = true;
    menu->Items[2]->HierMenu = self;
    std::vector<bool> hasMenu;
    std::vector<QPointer<QMenu>> built;
    inspect = [&](const HCMenu::PopupRequest &request) {
        for (QAction *action : request.menu->actions()) {
            hasMenu.push_back(action->menu() != nullptr);
            if (action->menu())
                built.emplace_back(action->menu());
        }
    };
    choice = QStringLiteral("A>Y");
    HCMenu *result = menu->Open(0, 0);
    // Only A gets a built submenu. B shares A's menu, and C's menu is the one being built, so
    // neither is built a second time.
    EXPECT_EQ(hasMenu, (std::vector<bool>{true, false, false}));
    ASSERT_EQ(result, shared.get());
    // The answering menu is the shared one, with Y at index 1.
    EXPECT_EQ(result->SelectedItem, 1);
    for (const auto &m : built)
        EXPECT_TRUE(m.isNull());
}

} // namespace
