#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>

#include <QApplication>
#include <QContextMenuEvent>
#include <QDialog>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenuBar>
#include <QMenu>
#include <QTest>

#include "app/menuwindow.h"
#include "app/utilidades.h"
#include "faketornoffwindow.h"
#include "menufixture.h"
#include "scripteddialogs.h"

namespace {


TEST_F(MenuFixture, ProgramWideCommandsReachTheirWindows)
{
    ScriptedDialogs dialogs;
    m_parts.server = QStringLiteral("smtp.test");
    m_app->DeskCams << nullptr;
    const std::pair<const char *, const char *> rows[] = {
        {"EditSearchWebcam", "newSearch"},     {"EditCheckCams", "showCheckCams"},
        {"SpecialSubmitaCam", "showSubmitCam"}, {"DesktopCams", "showDeskCamsSettings"},
        {"WindowsEditStates", "showStatesEditor"}, {"AboutWebCam", "showAbout"},
        {"EditPreferences", "showPreferences"}, {"WindowsHideAll", "hideAll"},
    };
    for (const auto &[name, call] : rows) {
        m_parts.log.clear();
        choose(name);
        // A modal window opens once the choice has been answered.
        QCoreApplication::processEvents();
        EXPECT_EQ(m_parts.log, QStringList{QLatin1String(call)}) << name;
    }
    // With Option held as the menu opens the item reads "Show All" and shows every
    // torn-off window.
    Runtime::Keyboard::setModifiersForTests(Qt::AltModifier);
    Menu()->updateMenus();
    ASSERT_EQ(item("WindowsHideAll")->Text(), u"Show All");
    m_parts.log.clear();
    choose("WindowsHideAll");
    EXPECT_EQ(m_parts.log, QStringList{QStringLiteral("showAll")});
}

TEST_F(MenuFixture, TheBrowserItemHidesAndShowsTheBrowser)
{
    m_parts.browserShown = true;
    choose("ShowWebCams");
    EXPECT_EQ(item("ShowWebCams")->Text(), u"Show Oculora Browser");
    choose("ShowWebCams");
    EXPECT_EQ(item("ShowWebCams")->Text(), u"Hide Oculora Browser");
    EXPECT_EQ(m_parts.log, (QStringList{"hideBrowser", "showBrowser"}));
}

TEST_F(MenuFixture, ServerListEntriesViewTheirWebcam)
{
    m_app->NewCamStr << QStringLiteral("One,1,http://one/") << QStringLiteral("Two,2,http://two/")
                     << QStringLiteral("Three,3,http://three/");
    m_app->TopCamsStr << QStringLiteral("Top,1,http://top/");
    m_parts.browserShown = false;
    m_app->_NewCamsMenu_Action(3);
    m_app->_TopCamsMenu_Action(1);
    EXPECT_EQ(m_parts.log, (QStringList{"viewOcul Three,3,http://three/", "viewOcul Top,1,http://top/"}));
    EXPECT_EQ(item("ShowWebCams")->Text(), u"Hide Oculora Browser");
}

// An element chosen whose entry is gone (a list reloaded shorter than its menu, a
// window closed meanwhile) does nothing.
TEST_F(MenuFixture, ItemArrayHandlersIgnoreAnIndexOutOfRange)
{
    ScriptedDialogs dialogs;
    FakeTornOffWindow window;
    m_app->CamWins << &window;
    m_app->NewCamStr << QStringLiteral("One,1,http://one/");
    m_app->HelpMenusURLS << QStringLiteral("http://help/");
    const std::pair<const char *, int> rows[] = {
        {"CamsMenu", 2},    {"CamsMenu", 0},    {"CamsMenu", -3},  {"FCamsMenu", 1},   {"NewCamsMenu", 2},
        {"NewCamsMenu", 0}, {"TopCamsMenu", 1}, {"LinkMenus", 2},  {"LinkMenus", 0},   {"GoMenu", 1},
        {"GoMenu", 0},      {"StateMenu", 0},   {"NewCamsMenu", 40},
    };
    for (const auto &[array, index] : rows) {
        ensureElement(array, index);
        Menu()->choose(Menu()->item(QLatin1String(array), index));
    }
    // The bound handlers themselves, for indexes no element could have.
    EXPECT_FALSE(m_app->_CamsMenu_Action(5));
    EXPECT_FALSE(m_app->_GoMenu_Action(-1));
    EXPECT_FALSE(m_app->_LinkMenus_Action(99));
    EXPECT_TRUE(m_parts.log.isEmpty()) << qPrintable(m_parts.log.join(u'|'));
    EXPECT_TRUE(dialogs.urls().isEmpty());
    EXPECT_TRUE(dialogs.seen().isEmpty());

    m_app->_CamsMenu_Action(1);
    EXPECT_TRUE(window.isVisible());
}

TEST_F(MenuFixture, HelpLinksOpenOnlyWebAddresses)
{
    struct Link {
        const char *address;
        bool opens;
    };
    const Link links[] = {
        {"http://www.example.test/help.html", true},
        {"HTTPS://www.example.test/faq", true},
        {"  http://www.example.test/padded  ", true},
        {"file:///etc/passwd", false},
        {"javascript:alert(1)", false},
        {"mailto:someone@example.test", false},
        {"smb://server/share", false},
        {"/usr/bin/xterm", false},
        {"http:///nohost", false},
        {"", false},
    };
    for (const Link &link : links) {
        ScriptedDialogs dialogs;
        m_app->HelpMenusURLS = QStringList{QString(), QString::fromUtf8(link.address)};
        m_app->_LinkMenus_Action(1);
        EXPECT_EQ(dialogs.urls().size(), link.opens ? 1 : 0) << link.address;
        EXPECT_EQ(dialogs.seen(), link.opens ? QStringList() : QStringList{QStringLiteral("LinkRefused")})
            << link.address;
    }
}

// A help link with no web browser to open it says so rather than nothing.
TEST_F(MenuFixture, AHelpLinkNothingOpensIsTold)
{
    ScriptedDialogs dialogs;
    dialogs.refuseUrls();
    m_app->HelpMenusURLS = QStringList{QString(), QStringLiteral("http://www.example.test/help.html")};
    m_app->_LinkMenus_Action(1);
    EXPECT_EQ(dialogs.urls(), QStringList{QStringLiteral("http://www.example.test/help.html")});
    EXPECT_EQ(dialogs.seen(), QStringList{QStringLiteral("LinkNotOpened")});
}

TEST_F(MenuFixture, TheUserCamsFolderItemRevealsTheFolder)
{
    ScriptedDialogs dialogs;
    m_app->userFolder = m_folder.filePath(QStringLiteral("Oculora User Cams"));
    QDir().mkpath(m_app->userFolder);
    choose("FileShowUserCamsFolder");
    // Without a file manager service the folder that holds it opens.
    EXPECT_EQ(dialogs.folders().size(), 1);
}

// A window without a menu bar (a torn-off window has none) gets every shortcut.
class FramelessWindow final : public QWidget, public MenuWindow
{
public:
    FramelessWindow() : QWidget(nullptr, Qt::FramelessWindowHint) { resize(200, 150); }
    bool closeEnabled = false;
    // The items it answers itself.
    QStringList own{QStringLiteral("FileClose")};
    QStringList chosen;
    void EnableMenuItems() override
    {
        if (closeEnabled) {
            for (const QString &name : std::as_const(own))
                Menu()->item(name)->setEnabled(true);
        }
    }
    bool MenuAction(const QString &name, int index) override
    {
        if (!own.contains(name))
            return false; // the application's items go on to it
        chosen << name + u'#' + QString::number(index);
        return true;
    }
};

// Presses the key with Ctrl, and lets what it chose run.
void pressCtrl(QWidget *widget, Qt::Key key)
{
    QTest::keyClick(widget, key, Qt::ControlModifier);
    QCoreApplication::processEvents();
}

TEST_F(MenuFixture, ShortcutsWorkFromAFramelessWindowWhenTheirItemIsEnabled)
{
    FramelessWindow window;
    auto *field = new QLineEdit(&window);
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    field->setFocus();

    // Always enabled: the application's handler runs.
    pressCtrl(field, Qt::Key_I);
    EXPECT_EQ(m_parts.log, QStringList{QStringLiteral("hideBrowser")});

    // No desktop webcam open: "Desktop Cams Settings…" is disabled and Ctrl+D does nothing.
    m_parts.log.clear();
    pressCtrl(&window, Qt::Key_D);
    EXPECT_TRUE(m_parts.log.isEmpty());
    m_app->DeskCams << nullptr;
    pressCtrl(&window, Qt::Key_D);
    EXPECT_EQ(m_parts.log, QStringList{QStringLiteral("showDeskCamsSettings")});

    // The front window's own item: only once its pass enables it.
    pressCtrl(&window, Qt::Key_W);
    EXPECT_TRUE(window.chosen.isEmpty());
    window.closeEnabled = true;
    pressCtrl(&window, Qt::Key_W);
    EXPECT_EQ(window.chosen, QStringList{QStringLiteral("FileClose#-1")});

    // A key without a menu item goes to the field as usual.
    QTest::keyClicks(field, QStringLiteral("cam"));
    EXPECT_EQ(field->text(), u"cam");
}

// Alt and a title's marked letter opens that menu from every window: under its title in
// a window with the menu bar, at the top left corner of one without, with its first item
// ready for the arrow keys and Return. The letter types nothing into the focused field.
TEST_F(MenuFixture, AltAndATitlesLetterOpensThatMenuFromEveryWindow)
{
    FramelessWindow frameless;
    // Away from the screen's edges, which a menu keeps off.
    frameless.move(200, 150);
    QMainWindow withBar;
    Menu()->attachTo(withBar.menuBar());
    withBar.setCentralWidget(new QWidget);
    withBar.resize(400, 300);
    const struct
    {
        const char *name;
        QWidget *window;
    } rows[] = {{"WithoutAMenuBar", &frameless}, {"WithTheMenuBar", &withBar}};
    for (const auto &row : rows) {
        auto *field = new QLineEdit(row.window == &withBar ? withBar.centralWidget() : row.window);
        row.window->show();
        row.window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(row.window)) << row.name;
        field->setFocus();
        const QList<QMenu *> menus = Menu()->menus();
        for (QMenu *menu : menus) {
            const QKeySequence key = QKeySequence::mnemonic(menu->title());
            ASSERT_FALSE(key.isEmpty()) << qPrintable(menu->title());
            QTest::keyClick(field, key[0].key(), Qt::AltModifier);
            const std::string where = std::string(row.name) + " " + qPrintable(menu->title());
            ASSERT_TRUE(QTest::qWaitFor([menu] { return QApplication::activePopupWidget() == menu; }, 5000)) << where;
            if (row.window == &withBar) {
                EXPECT_EQ(withBar.menuBar()->activeAction(), menu->menuAction()) << where;
            } else {
                EXPECT_EQ(menu->pos(), frameless.mapToGlobal(QPoint(0, 0))) << where;
                const QList<QAction *> actions = menu->actions();
                const auto first = std::find_if(actions.cbegin(), actions.cend(), [](const QAction *action) {
                    return action->isVisible() && action->isEnabled() && !action->isSeparator();
                });
                EXPECT_EQ(menu->activeAction(), first == actions.cend() ? nullptr : *first) << where;
            }
            menu->close();
            EXPECT_TRUE(field->text().isEmpty()) << where;
        }
        row.window->hide();
    }
}

// Whatever chooses an item (its menu, clicked or pressed by a screen reader, or its key)
// is answered before the item runs: an item that opens a modal dialog would hold it until
// the dialog closed. The item runs then for the window it was chosen in, unless that
// window has gone meanwhile or a modal dialog has come up over it (as an earlier choice's
// dialog does).
TEST_F(MenuFixture, AChoiceIsAnsweredFirstAndRunsForTheWindowItWasChosenIn)
{
    m_app->DeskCams << nullptr;
    m_parts.server = QStringLiteral("smtp.test");
    enum class Meanwhile { No, Hidden, Deleted, UnderItsSheet, UnderAModal, BesideAnotherWindowsSheet };
    const struct {
        const char *name;
        const char *item;
        Qt::Key key; // 0: chosen in its menu
        Meanwhile meanwhile; // what happens before the item runs
        const char *ran;
    } rows[] = {
        {"NewWebCamMenu", "WebCamNewWebCam", Qt::Key(0), Meanwhile::No, "WebCamNewWebCam#-1"},
        {"EditWebCamMenu", "WebCamEditWebCam", Qt::Key(0), Meanwhile::No, "WebCamEditWebCam#-1"},
        {"EditWebCamKey", "WebCamEditWebCam", Qt::Key_E, Meanwhile::No, "WebCamEditWebCam#-1"},
        {"DesktopCamsMenu", "DesktopCams", Qt::Key(0), Meanwhile::No, "showDeskCamsSettings"},
        {"DesktopCamsKey", "DesktopCams", Qt::Key_D, Meanwhile::No, "showDeskCamsSettings"},
        {"PreferencesMenu", "EditPreferences", Qt::Key(0), Meanwhile::No, "showPreferences"},
        {"SubmitMenu", "SpecialSubmitaCam", Qt::Key(0), Meanwhile::No, "showSubmitCam"},
        {"NewWebCamWindowHidden", "WebCamNewWebCam", Qt::Key(0), Meanwhile::Hidden, ""},
        {"EditWebCamWindowDeleted", "WebCamEditWebCam", Qt::Key_E, Meanwhile::Deleted, ""},
        {"DesktopCamsWindowHidden", "DesktopCams", Qt::Key_D, Meanwhile::Hidden, ""},
        {"EditWebCamUnderItsSheet", "WebCamEditWebCam", Qt::Key(0), Meanwhile::UnderItsSheet, ""},
        {"DesktopCamsUnderAModal", "DesktopCams", Qt::Key_D, Meanwhile::UnderAModal, ""},
        {"NewWebCamBesideAnotherWindowsSheet", "WebCamNewWebCam", Qt::Key(0), Meanwhile::BesideAnotherWindowsSheet,
         "WebCamNewWebCam#-1"},
    };
    for (const auto &row : rows) {
        auto window = std::make_unique<FramelessWindow>();
        window->own = QStringList{QStringLiteral("WebCamNewWebCam"), QStringLiteral("WebCamEditWebCam")};
        window->closeEnabled = true;
        window->show();
        window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window.get())) << row.name;
        m_parts.log.clear();
        Menu()->updateMenus();
        if (row.key)
            QTest::keyClick(window.get(), row.key, Qt::ControlModifier);
        else
            item(row.item)->trigger();
        EXPECT_TRUE(m_parts.log.isEmpty() && window->chosen.isEmpty()) << row.name;
        QWidget other;
        QDialog modal(row.meanwhile == Meanwhile::UnderItsSheet               ? window.get()
                      : row.meanwhile == Meanwhile::BesideAnotherWindowsSheet ? &other
                                                                          : nullptr);
        if (row.meanwhile == Meanwhile::Hidden) {
            window->hide();
        } else if (row.meanwhile == Meanwhile::Deleted) {
            window.reset();
        } else if (row.meanwhile != Meanwhile::No) {
            other.show();
            modal.setWindowModality(row.meanwhile == Meanwhile::UnderAModal ? Qt::ApplicationModal : Qt::WindowModal);
            modal.show();
            ASSERT_EQ(QApplication::activeModalWidget(), &modal) << row.name;
        }
        QCoreApplication::processEvents();
        const QStringList ran = m_parts.log + (window ? window->chosen : QStringList());
        EXPECT_EQ(ran.join(u'|'), QLatin1String(row.ran)) << row.name;
    }
}

// Shows the window and gives it the keyboard.
void activate(QWidget &window)
{
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window)) << qPrintable(window.windowTitle());
    // The application's word too, which a row may have set apart from the window system's.
    QApplication::setActiveWindow(&window);
    ASSERT_EQ(QApplication::activeWindow(), &window) << qPrintable(window.windowTitle());
}

// An answer that notes the title of the window the dialog is transient for ("none" for no
// window), then cancels.
ScriptedDialogs::Answer cancelNotingOwner(QString &belongsTo)
{
    return [&belongsTo](QDialog &dialog) {
        const QWindow *parent = ScriptedDialogs::transientParent(dialog);
        belongsTo = parent ? parent->title() : QStringLiteral("none");
        dialog.reject();
        return dialog.result();
    };
}

// A dialog that a menu command opens belongs to the window the command was chosen in (a
// torn-off window's as much as the browser's), even when another window has the keyboard
// by the time the command runs: the window manager keeps it over that window and gives the
// keyboard back to it as it closes. From a window the user can no longer type into (gone
// off the screen meanwhile), it belongs to the browser; with the browser off the screen
// too, to no window, not to one the window manager would take it away with.
TEST_F(MenuFixture, ADialogOfACommandBelongsToTheWindowItWasChosenIn)
{
    FramelessWindow browser;
    browser.setWindowTitle(QStringLiteral("browser"));
    FramelessWindow tornOff;
    tornOff.setWindowTitle(QStringLiteral("torn-off"));
    m_parts.browser = &browser;
    enum class Meanwhile { Nothing, BrowserActivated, ChosenInMinimized, ChosenInAndBrowserMinimized };
    const struct
    {
        const char *name;
        FramelessWindow *chosenIn;
        Meanwhile meanwhile;
        const char *belongsTo;
    } rows[] = {
        {"InATornOffWindow", &tornOff, Meanwhile::Nothing, "torn-off"},
        {"InTheBrowser", &browser, Meanwhile::Nothing, "browser"},
        {"InATornOffWindowThenTheBrowserTakesTheKeyboard", &tornOff, Meanwhile::BrowserActivated, "torn-off"},
        {"InATornOffWindowThenMinimized", &tornOff, Meanwhile::ChosenInMinimized, "browser"},
        {"InATornOffWindowThenBothMinimized", &tornOff, Meanwhile::ChosenInAndBrowserMinimized, "none"},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        for (FramelessWindow *window : {&browser, &tornOff})
            window->showNormal();
        activate(*row.chosenIn);
        ScriptedDialogs dialogs;
        QString belongsTo;
        dialogs.then(cancelNotingOwner(belongsTo));
        // Chosen in its menu, where a recent list enables it.
        item("GoClearRecent")->setEnabled(true);
        item("GoClearRecent")->trigger();
        switch (row.meanwhile) {
        case Meanwhile::Nothing:
            break;
        case Meanwhile::BrowserActivated:
            // At once, before the command runs.
            QApplication::setActiveWindow(&browser);
            ASSERT_EQ(QApplication::activeWindow(), &browser);
            break;
        case Meanwhile::ChosenInAndBrowserMinimized:
            browser.showMinimized();
            [[fallthrough]];
        case Meanwhile::ChosenInMinimized:
            row.chosenIn->showMinimized();
            break;
        }
        QCoreApplication::processEvents();
        EXPECT_EQ(dialogs.seen(), QStringList{QStringLiteral("ClearRecentQuestion")});
        EXPECT_EQ(belongsTo, QLatin1String(row.belongsTo));
    }
}

// Every dialog of the application's own commands belongs to the window the user is in.
TEST_F(MenuFixture, TheApplicationsDialogsBelongToTheActiveWindow)
{
    FramelessWindow browser;
    browser.setWindowTitle(QStringLiteral("browser"));
    m_parts.browser = &browser;
    browser.show();
    FramelessWindow tornOff;
    tornOff.setWindowTitle(QStringLiteral("torn-off"));
    FakeTornOffWindow recording;
    recording.recording = true;
    const struct
    {
        const char *dialog;
        std::function<void()> open;
    } rows[] = {
        {"ClearRecentQuestion", [this] { m_app->_GoClearRecent_Action(); }},
        {"LinkRefused",
         [this] {
             m_app->HelpMenusURLS = QStringList{QString(), QStringLiteral("file:///etc/passwd")};
             m_app->_LinkMenus_Action(1);
         }},
        {"PageSetupDialog", [this] { m_app->_FilePageSetup_Action(); }},
        {"QuitWhileRecording",
         [&] {
             m_app->CamWins << &recording;
             m_app->CheckCamsRecording();
             m_app->CamWins.removeAll(&recording);
         }},
        {"NotImplemented", [] { Utilidades::NotImplemented(); }},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.dialog);
        activate(tornOff);
        ScriptedDialogs dialogs;
        QString belongsTo;
        dialogs.then(cancelNotingOwner(belongsTo));
        row.open();
        EXPECT_EQ(dialogs.seen(), QStringList{QLatin1String(row.dialog)});
        EXPECT_EQ(belongsTo, u"torn-off");
    }
}

TEST_F(MenuFixture, EditItemsActOnTheFocusedField)
{
    FramelessWindow window;
    auto *field = new QLineEdit(QStringLiteral("webcam"), &window);
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    field->setFocus();
    field->deselect();

    Menu()->updateMenus();
    EXPECT_FALSE(item("EditCut")->isEnabled());
    EXPECT_TRUE(item("EditSelectAll")->isEnabled());
    pressCtrl(field, Qt::Key_A);
    EXPECT_EQ(field->selectedText(), u"webcam");
    Menu()->updateMenus();
    EXPECT_TRUE(item("EditCut")->isEnabled());
    choose("EditClear");
    EXPECT_TRUE(field->text().isEmpty());
    EXPECT_TRUE(window.chosen.isEmpty());
}

// A window that, like the program's dialogs with fields, enables Select All itself
// while a field has the focus and answers it with its own handler.
class FieldsWindow final : public QWidget, public MenuWindow
{
public:
    FieldsWindow() : QWidget(nullptr, Qt::FramelessWindowHint)
    {
        resize(200, 150);
        field = new QLineEdit(QStringLiteral("s3cret"), this);
    }
    QLineEdit *field;
    void EnableMenuItems() override { FieldWindowItems::Enable(field); }
    bool MenuAction(const QString &name, int index) override
    {
        Q_UNUSED(index)
        return FieldWindowItems::Action(name, field, this);
    }
};

// Whether the field's context menu has a Select All row; the menu is closed again.
bool contextMenuOffersSelectAll(QLineEdit *field)
{
    QContextMenuEvent event(QContextMenuEvent::Keyboard, QPoint(5, 5), field->mapToGlobal(QPoint(5, 5)));
    QCoreApplication::sendEvent(field, &event);
    auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
    if (!menu)
        return false;
    bool offered = false;
    for (const QAction *action : menu->actions())
        offered = offered || action->text().startsWith(u"Select All");
    menu->close();
    return offered;
}

// No form of Select All reaches a password field: not the menu item (though the window
// enables it), not its key, not the field's context menu, not a window's own handler.
TEST_F(MenuFixture, SelectAllIsOfferedInNoFormInAPasswordField)
{
    const struct {
        const char *name;
        QLineEdit::EchoMode echo;
        bool marked;
        bool offered;
    } rows[] = {
        {"PlainField", QLineEdit::Normal, false, true},
        {"PasswordField", QLineEdit::Password, false, false},
        {"MaskedWhileEdited", QLineEdit::PasswordEchoOnEdit, false, false},
        {"MarkedUserName", QLineEdit::Normal, true, false},
    };
    for (const auto &row : rows) {
        FieldsWindow window;
        window.field->setEchoMode(row.echo);
        if (row.marked)
            Utilidades::SetRefusesSelectAll(window.field);
        window.show();
        window.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
        window.field->setFocus();

        window.field->deselect();
        Menu()->updateMenus();
        EXPECT_EQ(item("EditSelectAll")->isEnabled(), row.offered) << row.name;
        choose("EditSelectAll");
        EXPECT_EQ(window.field->hasSelectedText(), row.offered) << row.name;

        window.field->deselect();
        pressCtrl(window.field, Qt::Key_A);
        EXPECT_EQ(window.field->hasSelectedText(), row.offered) << row.name;

        window.field->deselect();
        EXPECT_TRUE(window.MenuAction(QStringLiteral("EditSelectAll"), -1)) << row.name;
        EXPECT_EQ(window.field->hasSelectedText(), row.offered) << row.name;

        window.field->deselect();
        EXPECT_EQ(contextMenuOffersSelectAll(window.field), row.offered) << row.name;
        // The rest of the field's context menu is still there.
        EXPECT_EQ(window.field->text(), u"s3cret") << row.name;
    }
}

} // namespace
