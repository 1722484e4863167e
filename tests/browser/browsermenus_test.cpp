/*
 * Drives the real browser window through its menu bar and checks, for one window state after
 * another, whether each menu item is enabled and what it says. The fixture supplies two small
 * libraries and a server whose requests hang, and SetUp must show and activate the browser before
 * any test runs. A parameterised suite puts the window into a state through each case's callback,
 * then items() refreshes the menus and reads the items named in kItems into strings. plainItems
 * builds the expected strings. Further tests check which library a new webcam or folder goes to
 * depending on Ctrl, closing the window, Alt with a title's marked letter, and an Alt double-click
 * on a link file.
 */
#include <gtest/gtest.h>

#include <functional>

#include <QApplication>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QTest>

#include "app/app.h"
#include "app/menubar.h"
#include "app/menuitem.h"
#include "app/scripteddialogs.h"
#include "browser/cfilelist.h"
#include "browser/explorerwin.h"
#include "browser/picturedownloadcycle.h"
#include "controls/cpictscroller.h"
#include "controls/customtabpaneltabs.h"
#include "fixtures/scriptedserver.h"
#include "librarytree.h"
#include "browserfixture.h"
#include "common/altkeys.h"
#include "runtime/keyboard.h"

namespace {

// items() reads the items in this order and plainItems builds its expectations in the same order,
// so the two must change together.
const char *const kItems[] = {"WebCamNewWebCam", "WebCamNewFolder",  "FileClose",       "FileMoveToMyCams",
                              "FileRevealinFinder", "WebCamDelete", "FileExport",      "FilePrint",
                              "EditCopy",        "EditSelectAll",    "WebCamEditWebCam", "sendVote",
                              "WindowsTearoffWebCam"};

class BrowserMenus : public BrowserFixture
{
public:
    // The standard library gets two folders that each hold a "Sun" entry. The user library gets a
    // "Harbour" link file and a "Trips/" entry.
    BrowserMenus() : BrowserFixture({"Space/Sun", "ZozodEved/Sun"}, {"Harbour", "Trips/"}) {}

    void SetUp() override
    {
        // The base SetUp runs first because it opens the application and sets browser, which is
        // still null until then.
        BrowserFixture::SetUp();
        // The window is shown and made active before any case runs; the close test checks its
        // visibility and the Alt-key test waits for it to become active.
        browser->show();
        QApplication::setActiveWindow(browser);
    }

    // The thirteen items after a menu update, as "name on|off text".
    QStringList items()
    {
        // The menus are refreshed first, so the enabled states and texts reflect the state the
        // case has just set rather than an earlier one.
        Menu()->updateMenus();
        QStringList result;
        for (const char *name : kItems) {
            const MenuItem *item = Menu()->item(QLatin1String(name));
            // A missing item is written as "missing name" instead of failing outright, so the list
            // comparison shows which item is absent.
            if (!item) {
                result << QStringLiteral("missing ") + QLatin1String(name);
                continue;
            }
            result << QLatin1String(name) + (item->isEnabled() ? u" on " : u" off ") + item->Text();
        }
        return result;
    }
    // Makes a webcam named "Harbour" current and shows an 8 by 8 blue picture for it. With keepCam
    // false, the webcam is then forgotten and only the picture remains.
    void showWebCam(bool keepCam)
    {
        // The address is on the fixture's server, whose default reply hangs, so no answer ever
        // arrives while the test runs.
        browser->GetNewWebCam(std::make_shared<CWebCam>(server.url(QStringLiteral("/cam.jpg")), 0,
                                                        QStringLiteral("Harbour"), QString(), QString(), QString()));
        QImage picture(8, 8, QImage::Format_RGB32);
        picture.fill(Qt::blue);
        browser->imagen->SetPicture(picture);
        if (!keepCam)
            browser->ForgetCurrentCam();
    }
};

// The name gtest prints for a case, the callback that puts the browser into the case's state, and
// the thirteen expected strings.
struct MenuCase
{
    const char *name;
    std::function<void(BrowserMenus &)> setUp;
    QStringList items;
};

// Lets gtest name a case by its name alone instead of dumping the struct's bytes.
void PrintTo(const MenuCase &row, std::ostream *out) { *out << row.name; }

class BrowserMenuStates : public BrowserMenus, public ::testing::WithParamInterface<MenuCase>
{
};

TEST_P(BrowserMenuStates, EnableAndNameTheItems)
{
    // The callback runs after SetUp, so it can reach browser, both libraries and select.
    GetParam().setUp(*this);
    EXPECT_EQ(items(), GetParam().items);
}

// The texts newText, copy, reveal and vote each carry both the on/off state and the item's text.
// del, picture and edit carry only "on" or "off". The picture state drives Export, Print and Copy
// together.
QStringList plainItems(const char *newText, const char *copy, const char *reveal, const char *del,
                       const char *picture, const char *edit, const char *vote)
{
    const QString p = QLatin1String(picture);
    // The tear-off state follows vote[1]: "on Vote for 'Harbour'" has 'n' there, giving "on",
    // while "off Vote This Webcam…" has 'f', giving "off".
    return {QStringLiteral("WebCamNewWebCam on ") + QString::fromUtf8(newText),
            QStringLiteral("WebCamNewFolder on New Folder…"),
            QStringLiteral("FileClose on Close Window"),
            QStringLiteral("FileMoveToMyCams ") + QString::fromUtf8(copy),
            QStringLiteral("FileRevealinFinder ") + QString::fromUtf8(reveal),
            QStringLiteral("WebCamDelete ") + QLatin1String(del) + QStringLiteral(" Delete"),
            QStringLiteral("FileExport ") + p + QStringLiteral(" Export…"),
            QStringLiteral("FilePrint ") + p + QStringLiteral(" Print…"),
            QStringLiteral("EditCopy ") + p + QStringLiteral(" Copy"),
            QStringLiteral("EditSelectAll off Select All"),
            QStringLiteral("WebCamEditWebCam ") + QLatin1String(edit) + QStringLiteral(" Edit WebCam…"),
            QStringLiteral("sendVote ") + QString::fromUtf8(vote),
            QStringLiteral("WindowsTearoffWebCam ") + QLatin1String(vote[1] == 'n' ? "on" : "off")
                + QStringLiteral(" Tear Off WebCam")};
}

// Typing an address renames the first item to "Add WebCam…", but blanks alone do not. Showing a
// picture renames it too, whether or not its webcam is kept.
INSTANTIATE_TEST_SUITE_P(
    Browser, BrowserMenuStates,
    ::testing::Values(
        MenuCase{"opening", [](BrowserMenus &) {},
                 plainItems("New WebCam…", "off Copy To 'User Cams'", "off Show in File Manager", "off", "off", "off",
                            "off Vote This Webcam…")},
        MenuCase{"address typed",
                 [](BrowserMenus &t) { t.browser->urlText->setText(QStringLiteral("http://a/")); },
                 plainItems("Add WebCam…", "off Copy To 'User Cams'", "off Show in File Manager", "off", "off", "off",
                            "off Vote This Webcam…")},
        MenuCase{"blanks typed",
                 [](BrowserMenus &t) { t.browser->urlText->setText(QStringLiteral(" \t ")); },
                 plainItems("New WebCam…", "off Copy To 'User Cams'", "off Show in File Manager", "off", "off", "off",
                            "off Vote This Webcam…")},
        MenuCase{"standard folder selected",
                 [](BrowserMenus &t) {
                     // Selecting the standard library's "Space" folder enables copying it to the
                     // user library, with its name in the text, and enables Delete.
                     t.select(t.browser->camsList, t.standard.path("Space/"));
                 },
                 plainItems("New WebCam…", "on Copy 'Space' To 'User Cams'", "off Show in File Manager", "on", "off",
                            "off", "off Vote This Webcam…")},
        MenuCase{"user link file selected",
                 [](BrowserMenus &t) {
                     // Tab 1 makes the user list current, and its link file is then selected. That
                     // enables Show in File Manager with the file's name, Delete and Edit WebCam.
                     t.browser->Tabs->setValue(1);
                     t.select(t.browser->userCamsList, t.user.path("Harbour"));
                 },
                 plainItems("New WebCam…", "off Copy To 'User Cams'", "on Show 'Harbour' in File Manager", "on", "off",
                            "on", "off Vote This Webcam…")},
        MenuCase{"webcam with its picture",
                 [](BrowserMenus &t) { t.showWebCam(true); },
                 plainItems("Add WebCam…", "off Copy To 'User Cams'", "off Show in File Manager", "off", "on", "off",
                            "on Vote for 'Harbour'")},
        MenuCase{"picture of a forgotten webcam",
                 [](BrowserMenus &t) { t.showWebCam(false); },
                 plainItems("Add WebCam…", "off Copy To 'User Cams'", "off Show in File Manager", "off", "on", "off",
                            "off Vote This Webcam…")}),
    caseName<MenuCase>);

TEST_F(BrowserMenus, NewWebCamAndFolderItemsGoToTheUserLibraryUnlessControlIsHeld)
{
    // The standard list is current when the browser opens.
    EXPECT_EQ(browser->currList, browser->camsList);
    // Held as the menu opens.
    Runtime::Keyboard::setModifiersForTests(Qt::ControlModifier);
    // The menus are refreshed while Ctrl is held, so the chosen item sees the modifier.
    Menu()->updateMenus();
    // With Ctrl held, New Folder leaves the standard list current.
    Menu()->choose(Menu()->item(QStringLiteral("WebCamNewFolder")));
    EXPECT_EQ(browser->currList, browser->camsList);
    Runtime::Keyboard::setModifiersForTests(Qt::NoModifier);
    Menu()->updateMenus();
    // Without Ctrl, New WebCam makes the user list current.
    Menu()->choose(Menu()->item(QStringLiteral("WebCamNewWebCam")));
    EXPECT_EQ(browser->currList, browser->userCamsList);
    // Each choice opened its own dialog, in the order chosen.
    EXPECT_EQ(dialogs.seen(), (QStringList{"NewFoldDlog", "NewCamDlog"}));
}

// What Ctrl makes of the item is what it was as the item was chosen, not as the keys
// are once it runs (released, or pressed, meanwhile).
TEST_F(BrowserMenus, NewWebCamKeepsToTheCtrlHeldAsItWasChosen)
{
    const struct
    {
        const char *name;
        Qt::KeyboardModifiers chosen;
        Qt::KeyboardModifiers runs;
        bool userLibrary;
    } rows[] = {
        {"CtrlReleasedMeanwhile", Qt::ControlModifier, Qt::NoModifier, false},
        {"CtrlPressedMeanwhile", Qt::NoModifier, Qt::ControlModifier, true},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        // Each row starts from tab 0, because the previous row may have left the user list
        // current.
        browser->Tabs->setValue(0);
        ASSERT_EQ(browser->currList, browser->camsList);
        Runtime::Keyboard::setModifiersForTests(row.chosen);
        Menu()->updateMenus();
        // trigger() leaves the item's work to the event loop here. The keys are changed before
        // processEvents lets that work run, so the check shows which modifier state the work used.
        Menu()->item(QStringLiteral("WebCamNewWebCam"))->trigger();
        Runtime::Keyboard::setModifiersForTests(row.runs);
        QCoreApplication::processEvents();
        EXPECT_EQ(browser->currList, row.userLibrary ? browser->userCamsList : browser->camsList);
    }
    EXPECT_EQ(dialogs.seen(), (QStringList{"NewCamDlog", "NewCamDlog"}));
}

TEST_F(BrowserMenus, CloseWindowHidesTheBrowserAndRenamesItsWindowsItem)
{
    showWebCam(true);
    const CWebCamPtr cam = browser->currCam();
    Menu()->choose(Menu()->item(QStringLiteral("FileClose")));
    EXPECT_FALSE(browser->isVisible());
    EXPECT_EQ(browser->currCam(), cam) << "kept for when it shows again";
    // After closing, the picture cycle's connection is no longer busy, even though the hanging
    // server never answered.
    EXPECT_FALSE(browser->cycle->Conexion().isBusy());
    // The window menu item's text now offers to show the browser again.
    EXPECT_EQ(Menu()->item(QStringLiteral("ShowWebCams"))->Text(), u"Show Oculora Browser");
}

// Alt and a title's marked letter opens that menu under its title, from the address
// field as from anywhere in the window; no key of the browser's own takes the letter.
TEST_F(BrowserMenus, AltAndATitlesLetterOpensThatMenuUnderItsTitle)
{
    // First checks that no Alt key of the browser's own controls takes a letter marked in a menu
    // title.
    EXPECT_EQ(altKeysClashingWithTheMenus(browser), QStringList());
    browser->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(browser));
    // The keys go to the address field, so a letter that opened no menu would show up in its text.
    browser->urlText->setFocus();
    for (QMenu *menu : Menu()->menus()) {
        // mnemonic() returns the Alt sequence for the title's marked letter, and an empty sequence
        // when the title has no marked letter.
        const QKeySequence key = QKeySequence::mnemonic(menu->title());
        ASSERT_FALSE(key.isEmpty()) << qPrintable(menu->title());
        QTest::keyClick(browser->urlText, key[0].key(), Qt::AltModifier);
        // The popup opens through the event loop, so the test waits up to five seconds for it to
        // become the active popup.
        ASSERT_TRUE(QTest::qWaitFor([menu] { return QApplication::activePopupWidget() == menu; }, 5000))
            << qPrintable(menu->title());
        EXPECT_EQ(browser->menuBar()->activeAction(), menu->menuAction()) << qPrintable(menu->title());
        // The menu is closed so that no popup is still open when the next key is sent.
        menu->close();
    }
    // A letter no title or control takes types nothing into the address either.
    for (const Qt::Key letter : {Qt::Key_Q, Qt::Key_Z}) {
        QTest::keyClick(browser->urlText, letter, Qt::AltModifier);
        EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
    }
    // No Alt key above typed anything into the address.
    EXPECT_TRUE(browser->urlText->text().isEmpty());
}

TEST_F(BrowserMenus, AnOptionDoubleClickEditsTheLinkFileAndKeepsTheWebcamOnShow)
{
    browser->Tabs->setValue(1);
    select(browser->userCamsList, user.path("Harbour"));
    // Alt is held while the double-click is raised on the selected link file.
    Runtime::Keyboard::setModifiersForTests(Qt::AltModifier);
    Q_EMIT browser->userCamsList->FileDoubleClicked(user.path("Harbour"));
    // The double-click opened the webcam dialog to edit the link file.
    EXPECT_EQ(dialogs.seen(), QStringList{"NewCamDlog"});
    // No webcam became current: the current webcam stays empty, as it was before the double-click.
    EXPECT_EQ(browser->currCam(), nullptr);
}

} // namespace
