/*
 * Checks the shared menu bar against a table of what the user should see: each menu's object name
 * and title, and each item's name, text, portable shortcut, AutoEnable flag and lookup by name,
 * all in order. Further tests check that each title's Alt letter is distinct and clashes with no
 * item key. Others cover the special kinds and roles, array templates at index 0 with clones
 * numbered upward, escaped ampersands, accessible names for every item, and one set of menus
 * shared by several menu bars and the tray. Most tests use the process-wide bar from Menu(); the
 * first two build a MenuBar of their own.
 */
#include <gtest/gtest.h>

#include <functional>

#include <QAccessible>
#include <QMenu>
#include <QMenuBar>

#include "app/menubar.h"

namespace {

// One expected item. A null text means the text changes at run time and is not checked, "-" marks
// a separator, and an empty shortcut means none.
struct Row {
    const char *name;
    const char *text;
    const char *shortcut; // as the menu shows it on this desktop
    bool autoEnable;
};

// One expected menu: its object name, its title with & before the Alt letter, and its items in the
// order the menu holds them.
struct MenuRows {
    const char *name;
    const char *title;
    std::vector<Row> rows;
};

// The bar as the user sees it, menu by menu and item by item.
const std::vector<MenuRows> kBar = {
    {"UntitledMenu6", "&File",
     {{"WebCamNewWebCam", "New WebCam…", "", false},
      {"WebCamNewFolder", "New Folder…", "", false},
      {"FileClose", "Close Window", "Ctrl+W", false},
      {"UntitledMenu9", "-", "", false},
      {"FileMoveToMyCams", "Copy To 'User Cams'", "", false},
      {"FileShowUserCamsFolder", "Show 'User Cams' Folder", "", true},
      {"FileRevealinFinder", "Show in File Manager", "", false},
      {"WebCamDelete", "Delete", "", false},
      {"FileExport", "Export…", "", false},
      {"UntitledMenu8", "-", "", false},
      {"FilePageSetup", "Page Setup…", "", false},
      {"FilePrint", "Print…", "Ctrl+P", false},
      {"UntitledMenu7", "-", "", false},
      {"FileQuit", "Quit", "Ctrl+Q", true}}},
    {"UntitledMenu2", "&Edit",
     {{"EditUndo", "Undo", "Ctrl+Z", false},
      {"UntitledMenu5", "-", "", false},
      {"EditCut", "Cut", "Ctrl+X", false},
      {"EditCopy", "Copy", "Ctrl+C", false},
      {"EditPaste", "Paste", "Ctrl+V", false},
      {"EditClear", "Clear", "", false},
      {"UntitledMenu4", "-", "", false},
      {"EditSelectAll", "Select All", "Ctrl+A", false},
      {"UntitledMenu3", "-", "", false},
      {"EditSearchWebcam", "New Search…", "", false},
      {"WebCamEditWebCam", "Edit WebCam…", "Ctrl+E", false},
      {"DesktopCams", "Desktop Cams Settings…", "Ctrl+D", false},
      {"PrefSep", "-", "", false},
      {"EditCheckCams", "Check Cams…", "", true},
      {"EditPreferences", "Preferences…", "", false}}},
    {"UntitledMenu1", "&NewCams",
     {{"SpecialSubmitaCam", "Submit a New WebCam…", "", false}, {"NewCamsMenu", "-", "", false}}},
    {"TopCamsTitle", "&TopCams", {{"sendVote", "Vote This Webcam…", "", false}, {"TopCamsMenu", "-", "", false}}},
    {"Go", "&Go", {{"GoClearRecent", "Clear Recent…", "", false}, {"GoMenu", "-", "", false}}},
    {"Windows", "&Windows",
     {{"WindowsTearoffWebCam", "Tear Off WebCam", "Ctrl+T", false},
      {"ShowWebCams", nullptr, "Ctrl+I", false}, // its text follows the browser
      {"WindowsHideAll", nullptr, "Ctrl+H", false}, // and this one the modifier keys
      {"UntitledMenu0", "-", "", false},
      {"WindowsEditStates", "Edit/Save States", "", false},
      {"WindowsRestoreState", nullptr, "", false},
      {"CamsMenu", "-", "", false},
      {"FCamsMenu", "-", "", false}}},
    {"LinkMenu", "&Links", {{"LinkMenus", "No Link", "", false}, {"AboutWebCam", "About Oculora…", "", false}}},
};

TEST(MenuBar, EveryMenuItemTextAndShortcutInOrder)
{
    // A bar of its own: the shared one carries what earlier tests of this process did to it.
    MenuBar bar;
    const QList<QMenu *> menus = bar.menus();
    // A count mismatch stops the test here, because the loop below indexes menus by the table's
    // index.
    ASSERT_EQ(menus.size(), qsizetype(kBar.size()));
    for (size_t m = 0; m < kBar.size(); ++m) {
        const MenuRows &expected = kBar[m];
        QMenu *menu = menus.at(qsizetype(m));
        EXPECT_EQ(menu->objectName(), QLatin1String(expected.name));
        EXPECT_EQ(menu->title(), QString::fromUtf8(expected.title));
        QList<MenuItem *> shown;
        for (QAction *action : menu->actions()) {
            // Every action of a menu must be a MenuItem; a plain QAction fails the test for that
            // menu.
            auto *item = qobject_cast<MenuItem *>(action);
            ASSERT_NE(item, nullptr) << expected.name;
            shown << item;
        }
        // Sizes must match before the row-by-row comparison, which indexes shown by the table's
        // row number.
        ASSERT_EQ(shown.size(), qsizetype(expected.rows.size())) << expected.name;
        for (size_t r = 0; r < expected.rows.size(); ++r) {
            const Row &row = expected.rows[r];
            MenuItem *item = shown.at(qsizetype(r));
            EXPECT_EQ(item->Name(), QLatin1String(row.name));
            // Rows with a null text skip both the text and the separator check; their shortcut,
            // flag and lookup are still compared.
            if (row.text) {
                EXPECT_EQ(item->Text(), QString::fromUtf8(row.text)) << row.name;
                // An item counts as a separator exactly when its expected text is "-"
                // (UntitledMenu9 in File, for example), so the flag and the text must agree.
                EXPECT_EQ(item->isSeparator(), qstrcmp(row.text, "-") == 0) << row.name;
            }
            // In PortableText form an item with no shortcut gives an empty string, which is what
            // the separator rows expect.
            EXPECT_EQ(item->shortcut().toString(QKeySequence::PortableText), QLatin1String(row.shortcut)) << row.name;
            EXPECT_EQ(item->AutoEnable, row.autoEnable) << row.name;
            // Lookup by name on the bar must give back this same object, so each table name leads
            // to this one item.
            EXPECT_EQ(bar.item(item->Name()), item) << row.name;
        }
    }
}

// Each title opens with Alt and a letter of its own, which no item's key and no other
// title takes.
TEST(MenuBar, EachTitleHasAnAltLetterOfItsOwn)
{
    MenuBar bar;
    // Expected Alt sequences in bar order; "&File" gives Alt+F, "&Links" gives Alt+L.
    const char *letters[] = {"Alt+F", "Alt+E", "Alt+N", "Alt+T", "Alt+G", "Alt+W", "Alt+L"};
    QList<QKeySequence> titles;
    for (QMenu *menu : bar.menus())
        titles << QKeySequence::mnemonic(menu->title());
    // Seven titles, one per entry of letters.
    ASSERT_EQ(titles.size(), qsizetype(std::size(letters)));
    for (qsizetype m = 0; m < titles.size(); ++m) {
        EXPECT_EQ(titles.at(m).toString(), QLatin1String(letters[m])) << m;
        // indexOf returns the first equal sequence, so any value other than m means an earlier
        // title has the same letter.
        EXPECT_EQ(titles.indexOf(titles.at(m)), m) << letters[m] << " opens two menus";
    }
    // No item's shortcut may equal a title's Alt sequence; an item bound to Alt+F would compete
    // with opening File.
    for (MenuItem *item : bar.items())
        EXPECT_FALSE(titles.contains(item->shortcut())) << qPrintable(item->Name());
}

TEST(MenuBar, SpecialKindsArrayTemplatesAndTheStateSubmenu)
{
    // Menu() returns the same bar on each call, which the rest of this test and the later ones
    // rely on.
    EXPECT_EQ(Menu(), Menu());
    EXPECT_EQ(Menu()->item(QStringLiteral("FileQuit"))->kind(), MenuItem::Kind::Quit);
    EXPECT_EQ(Menu()->item(QStringLiteral("FileQuit"))->menuRole(), QAction::QuitRole);
    EXPECT_EQ(Menu()->item(QStringLiteral("EditPreferences"))->kind(), MenuItem::Kind::Prefs);
    EXPECT_EQ(Menu()->item(QStringLiteral("AboutWebCam"))->kind(), MenuItem::Kind::Apple);
    // KeyboardShortcut() reports "Cmd+Q" for the item whose portable shortcut is Ctrl+Q in the
    // table above.
    EXPECT_EQ(Menu()->item(QStringLiteral("FileQuit"))->KeyboardShortcut(), u"Cmd+Q");

    // The seven element arrays. After removeElements each still has its template at index 0 and
    // nothing at index 1.
    for (const char *array :
         {"NewCamsMenu", "TopCamsMenu", "GoMenu", "StateMenu", "CamsMenu", "FCamsMenu", "LinkMenus"}) {
        Menu()->removeElements(QLatin1String(array));
        EXPECT_NE(Menu()->item(QLatin1String(array), 0), nullptr) << array;
        EXPECT_EQ(Menu()->item(QLatin1String(array), 1), nullptr) << array;
    }
    // The state template lies in the "Set State" submenu and is found all the same.
    MenuItem *restore = Menu()->item(QStringLiteral("WindowsRestoreState"));
    // The restore item carries a submenu, and the StateMenu template must be one of that submenu's
    // actions rather than a row of the Windows menu.
    ASSERT_NE(restore->menu(), nullptr);
    EXPECT_TRUE(restore->menu()->actions().contains(Menu()->item(QStringLiteral("StateMenu"), 0)));
    // The state template shows no text at all, unlike the other templates' "-".
    EXPECT_EQ(Menu()->item(QStringLiteral("StateMenu"), 0)->Text(), QString());

    // Counts separators by name. The items UntitledMenu9, 8, 7, 5, 4, 3 and 0 plus PrefSep make 8;
    // UntitledMenu6, 2 and 1 are menus, not items, and do not count.
    int separators = 0;
    for (MenuItem *item : Menu()->items())
        separators += item->Name().startsWith(u"UntitledMenu") || item->Name() == u"PrefSep";
    EXPECT_EQ(separators, 8);
    // UntitledMenu10 would be the next number after 9, yet no item has it; an unknown name gives
    // null rather than failing.
    EXPECT_EQ(Menu()->item(QStringLiteral("UntitledMenu10")), nullptr);
    EXPECT_EQ(Menu()->item(QStringLiteral("NoSuchItem")), nullptr);
}

// A screen reader reads every item of every menu by a name, the empty placeholder of
// the saved states among them, which shows no text.
TEST(MenuBar, AScreenReaderReadsEveryItemByAName)
{
    QStringList nameless;
    // Walks a menu's accessible children recursively. It notes title/index for each non-separator
    // child with a blank Name and descends into submenus with the child's name added to the path.
    const std::function<void(QMenu *, const QString &)> walk = [&](QMenu *menu, const QString &path) {
        QAccessibleInterface *described = QAccessible::queryAccessibleInterface(menu);
        ASSERT_NE(described, nullptr) << qPrintable(path);
        for (int i = 0; i < described->childCount(); ++i) {
            QAccessibleInterface *item = described->child(i);
            // Null children and separators are skipped, since a separator is not read by name.
            if (!item || item->role() == QAccessible::Separator)
                continue;
            const QString name = item->text(QAccessible::Name);
            // A name of only whitespace counts as missing.
            if (name.trimmed().isEmpty())
                nameless << path + u'/' + QString::number(i);
            if (auto *action = qobject_cast<QAction *>(item->object()); action && action->menu())
                walk(action->menu(), path + u'/' + name);
        }
    };
    for (QMenu *menu : Menu()->menus())
        walk(menu, menu->title());
    EXPECT_EQ(nameless, QStringList());

    // The placeholder is the StateMenu template, found as the first child of the restore submenu.
    // Its Text() stays empty while its accessible Name reads "Saved States".
    MenuItem *placeholder = Menu()->item(QStringLiteral("StateMenu"), 0);
    QAccessibleInterface *states =
        QAccessible::queryAccessibleInterface(Menu()->item(QStringLiteral("WindowsRestoreState"))->menu());
    ASSERT_NE(states, nullptr);
    ASSERT_GE(states->childCount(), 1);
    EXPECT_EQ(states->child(0)->object(), placeholder);
    EXPECT_EQ(states->child(0)->role(), QAccessible::MenuItem);
    EXPECT_EQ(states->child(0)->text(QAccessible::Name), u"Saved States");
    EXPECT_EQ(placeholder->Text(), QString());
}

TEST(MenuBar, NewElementsTakeTheNextIndexAfterTheArraysLastElement)
{
    MenuBar *bar = Menu();
    // Both arrays are cleared first so that the clones below start at index 1.
    bar->removeElements(QStringLiteral("CamsMenu"));
    bar->removeElements(QStringLiteral("FCamsMenu"));
    MenuItem *a = bar->_InstallClone(QStringLiteral("CamsMenu"));
    MenuItem *b = bar->_InstallClone(QStringLiteral("CamsMenu"));
    MenuItem *c = bar->_InstallClone(QStringLiteral("CamsMenu"));
    ASSERT_TRUE(a && b && c);
    // Three clones take indexes 1, 2 and 3, the next after the last element each time.
    EXPECT_EQ(a->Index, 1);
    EXPECT_EQ(c->Index, 3);
    // A fresh clone shows the template's "-" text and starts disabled.
    EXPECT_EQ(a->Text(), u"-");
    EXPECT_FALSE(a->isEnabled());
    EXPECT_EQ(bar->item(QStringLiteral("CamsMenu"), 2), b);

    // Index 5 is the Windows menu in the table's order.
    const QList<QAction *> windows = bar->menus().at(5)->actions();
    const qsizetype at = windows.indexOf(bar->item(QStringLiteral("CamsMenu"), 0));
    // Clones sit right after their template and before the FCamsMenu template, in index order:
    // CamsMenu#0, #1, #2, #3, then FCamsMenu#0.
    EXPECT_EQ(windows.mid(at, 5), (QList<QAction *>{bar->item(QStringLiteral("CamsMenu"), 0), a, b, c,
                                                    bar->item(QStringLiteral("FCamsMenu"), 0)}));

    // A clone of the state template keeps its empty text and no shortcut.
    MenuItem *state = bar->_InstallClone(QStringLiteral("StateMenu"));
    ASSERT_NE(state, nullptr);
    EXPECT_EQ(state->Text(), QString());
    EXPECT_TRUE(state->KeyboardShortcut().isEmpty());
    // FileQuit is not an array, so cloning it gives null.
    EXPECT_EQ(bar->_InstallClone(QStringLiteral("FileQuit")), nullptr);

    // Removing drops the clones from both the lookup and the Windows menu and keeps the template
    // at index 0.
    bar->removeElements(QStringLiteral("CamsMenu"));
    bar->removeElements(QStringLiteral("StateMenu"));
    EXPECT_EQ(bar->item(QStringLiteral("CamsMenu"), 1), nullptr);
    EXPECT_NE(bar->item(QStringLiteral("CamsMenu"), 0), nullptr);
    EXPECT_FALSE(bar->menus().at(5)->actions().contains(a));
}

TEST(MenuBar, AmpersandsShowAsThemselves)
{
    // A GoMenu clone is given text with one ampersand. Text() returns it as set, while the QAction
    // text doubles it so that Qt shows a literal & and takes no Alt letter from it.
    MenuItem *element = Menu()->_InstallClone(QStringLiteral("GoMenu"));
    ASSERT_NE(element, nullptr);
    element->setText(QStringLiteral("Rock & Roll Cam"));
    EXPECT_EQ(element->Text(), u"Rock & Roll Cam");
    EXPECT_EQ(element->QAction::text(), u"Rock && Roll Cam");
    // The clone started as a "-" separator like its template; new text makes it an ordinary item.
    EXPECT_FALSE(element->isSeparator());
    // The clone is removed so that later tests see the Go array with its template only.
    Menu()->removeElements(QStringLiteral("GoMenu"));
}

TEST(MenuBar, EveryWindowShowsTheSameMenusAndSoDoesTheTray)
{
    QMenuBar first, second;
    // Attaching to two bars gives both the same seven menu actions, and the tray menu's list
    // matches them, so one set of menus serves every window.
    Menu()->attachTo(&first);
    Menu()->attachTo(&second);
    ASSERT_EQ(first.actions().size(), 7);
    EXPECT_EQ(first.actions(), second.actions());
    QMenu *tray = Menu()->trayMenu();
    EXPECT_EQ(tray->actions(), first.actions());
}

} // namespace
