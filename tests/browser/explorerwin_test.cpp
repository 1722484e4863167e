#include <gtest/gtest.h>

#include <functional>

#include <QAccessible>
#include <QApplication>
#include <QBuffer>
#include <QClipboard>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QDialog>
#include <QGuiApplication>
#include <QImage>
#include <QKeyEvent>
#include <QStackedWidget>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QDropEvent>
#include <QMenu>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include "app/app.h"
#include "common/accessibletree.h"
#include "common/answerfailures.h"
#include "common/fetchfailures.h"
#include "app/appparts.h"
#include "app/crecentcams.h"
#include "app/menubar.h"
#include "browser/cfilelist.h"
#include "browser/clinksbut.h"
#include "browser/explorerwin.h"
#include "browser/ratemenubutton.h"
#include "browser/picturedownloadcycle.h"
#include "controls/cdivisor.h"
#include "controls/picturefit.h"
#include "controls/cexpandtext.h"
#include "controls/cpictscroller.h"
#include "controls/customtabpaneltabs.h"
#include "controls/msxbutton.h"
#include "desktop/setdeskcamdlg.h"
#include "droptext.h"
#include "fixtures/hostilepictures.h"
#include "fixtures/scriptedserver.h"
#include "librarytree.h"
#include "noparts.h"
#include "testpictures.h"
#include "runtime/dialogseam.h"
#include "shared/downloadfailure.h"
#include "shared/realeasyprefs.h"
#include "shared/utilidades.h"

using Fixtures::Reply;
using Fixtures::ScriptedServer;

namespace {

// Every dialog is dismissed at once and written down, so nothing waits for a user.
class DismissAll final : public Runtime::DialogScript
{
public:
    int answerModal(QDialog &dialog) override
    {
        seen << dialog.objectName();
        if (look)
            look(dialog);
        dialog.reject();
        return dialog.result();
    }
    bool openedUrl(const QUrl &url) override
    {
        urls << url.toString();
        return true;
    }
    QStringList seen;
    QStringList urls;
    std::function<void(QDialog &)> look; // sees each dialog before it is dismissed
};

class BrowserTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        openApplication(app, standard.root(), user.root());
        ASSERT_TRUE(server.listenLocal());
    }
    void TearDown() override
    {
        delete ExplorerWin::instance();
        REALEasyPrefs::ResetForTests();
    }

    // A link file of the user library for the test server's picture.
    QString linkFile(const QString &name, const QByteArray &lines)
    {
        const QString path = user.path(name);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(lines);
        return path;
    }
    QByteArray camLines(const QString &info = QStringLiteral("The old port"))
    {
        return server.url(QStringLiteral("/cam.jpg")).toUtf8() + "\n3\n\n\n" + info.toUtf8()
               + "\nowner@example.org\n\n\n";
    }
    bool pictureShown(ExplorerWin *browser)
    {
        return Fixtures::waitUntil([browser] { return !browser->imagen->GetPicture().isNull(); });
    }
    // The window on screen with the keyboard; the server answers the first download with
    // a picture and holds those after it until it is told to answer.
    ExplorerWin *showHoldingRefreshes()
    {
        server.enqueue(Reply::ok(jpegOf(Qt::red)));
        server.setDefaultReply(Reply::hanging());
        ExplorerWin *browser = ExplorerWin::instance();
        browser->show();
        browser->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(browser));
        QCoreApplication::sendPostedEvents(browser, QEvent::MetaCall); // made reachable
        return browser;
    }
    // The same, with the webcam at the address on show.
    ExplorerWin *showWithRefreshesHeld(const QString &address)
    {
        ExplorerWin *browser = showHoldingRefreshes();
        browser->GetNewWebCam(std::make_shared<CWebCam>(address));
        EXPECT_TRUE(pictureShown(browser));
        return browser;
    }
    // A refresh whose download the server holds.
    bool refreshHeld(ExplorerWin *browser)
    {
        const int asked = server.requestCount();
        browser->UpdateCurrentWebCam();
        return Fixtures::waitUntil([&] { return server.requestCount() > asked; });
    }

    DismissAll dialogs;
    Runtime::ScopedDialogScript scope{&dialogs};
    NoParts parts;
    App app{parts};
    LibraryTree standard{"Oceans/Buoy", "Space/Sun", "Space/Corona", "ZozodEved/Sun"};
    LibraryTree user;
    ScriptedServer server;
};

QStringList shownRows(const CFileList *list)
{
    QStringList rows;
    for (int row = 0; row < list->rowCount(); ++row)
        rows << list->rowPath(row);
    return rows;
}

// Every drawn control of the window reaches a screen reader with a role and a name:
// the tool-bar buttons, the library tabs and the info text.
TEST_F(BrowserTest, EveryDrawnControlHasANameForAScreenReader)
{
    ExplorerWin *browser = ExplorerWin::instance();
    QList<QWidget *> drawn{browser->Tabs, browser->infoText};
    for (MSXButton *button : browser->findChildren<MSXButton *>())
        drawn.append(button);
    ASSERT_GT(drawn.size(), 5);
    for (QWidget *control : drawn) {
        QAccessibleInterface *described = QAccessible::queryAccessibleInterface(control);
        ASSERT_NE(described, nullptr) << qPrintable(control->objectName());
        EXPECT_NE(described->role(), QAccessible::Client) << qPrintable(control->objectName());
        EXPECT_FALSE(described->text(QAccessible::Name).isEmpty()) << qPrintable(control->objectName());
    }
}

// Every control, drawn or Qt's, is told by a role and a name; the lists' columns by
// their names, not by their numbers.
TEST_F(BrowserTest, EveryControlHasARoleAndAName)
{
    ExplorerWin *browser = ExplorerWin::instance();
    browser->show();
    // Made reachable once on screen.
    QCoreApplication::sendPostedEvents(browser, QEvent::MetaCall);
    EXPECT_EQ(AccessibleTree::nameless(browser), QStringList());
    EXPECT_EQ(AccessibleTree::misread({
                  {"Address", browser->urlText, QAccessible::EditableText, QStringLiteral("Address")},
                  {"FitExpand", browser->fitBut, QAccessible::CheckBox, QStringLiteral("Fit/Expand Picture")},
                  {"TearOff", browser->tearBut, QAccessible::Button, QStringLiteral("Tear off WebCam")},
                  {"SiteLinks", browser->linksBut, QAccessible::ButtonMenu, QStringLiteral("Go to WebCam Site Links")},
                  {"Picture", browser->imagen, QAccessible::Graphic, QStringLiteral("Picture")},
                  {"StandardLibrary", browser->camsList, QAccessible::Tree, QStringLiteral("Oculora Cams")},
                  {"UserLibrary", browser->userCamsList, QAccessible::Tree, QStringLiteral("User Cams")},
                  {"Divider", browser->divider, QAccessible::Splitter, QStringLiteral("Divider")},
              }),
              QStringList());
    QAccessibleInterface *list = QAccessible::queryAccessibleInterface(browser->camsList);
    ASSERT_NE(list->child(0), nullptr);
    EXPECT_EQ(list->child(0)->role(), QAccessible::ColumnHeader);
    EXPECT_EQ(list->child(0)->text(QAccessible::Name), QStringLiteral("Name"));
}

// A screen reader's ShowMenu on the refresh rate and on the site links opens the list,
// as the mouse and Space do: once the screen reader has its answer, as the menu waits
// there for the choice.
TEST_F(BrowserTest, AScreenReaderOpensThePopUpButtonsLists)
{
    ExplorerWin *browser = ExplorerWin::instance();
    browser->show();
    browser->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(browser));
    // Once the opening has turned the site links off, they get a webcam's rows.
    ASSERT_TRUE(QTest::qWaitFor([browser] { return !browser->openTimer->isActive(); }));
    browser->linksBut->SetURL(QStringLiteral("http://example.org/harbour/cam.jpg"));

    const struct
    {
        const char *name;
        QToolButton *button;
    } rows[] = {{"Rate", browser->timeMenu}, {"SiteLinks", browser->linksBut}};
    for (const auto &row : rows) {
        QAccessibleInterface *told = QAccessible::queryAccessibleInterface(row.button);
        ASSERT_NE(told, nullptr) << row.name;
        QAccessibleActionInterface *actions = told->actionInterface();
        ASSERT_NE(actions, nullptr) << row.name;
        EXPECT_TRUE(actions->actionNames().contains(QAccessibleActionInterface::showMenuAction())) << row.name;

        QStringList shown;
        QTimer watch;
        QObject::connect(&watch, &QTimer::timeout, [&] {
            auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
            if (!menu || !menu->isVisible())
                return;
            for (QAction *action : menu->actions())
                shown << action->text();
            menu->close();
        });
        watch.start(10);
        actions->doAction(QAccessibleActionInterface::showMenuAction());
        EXPECT_FALSE(row.button->menu()->isVisible()) << row.name << ": answered before the menu opens";
        EXPECT_TRUE(QTest::qWaitFor([&] { return !shown.isEmpty() && !QApplication::activePopupWidget(); }, 5000))
            << row.name;
        QStringList items;
        for (QAction *action : row.button->menu()->actions())
            items << action->text();
        EXPECT_EQ(shown, items) << row.name;
    }
}

// The keyboard reaches what the mouse does: Tab goes from the tool bar to the library
// tabs and the list on show, and Ctrl+Tab, Ctrl+Shift+Tab, Ctrl+Page Down and
// Ctrl+Page Up turn the tabs, wrapping at either end.
TEST_F(BrowserTest, TheKeyboardReachesAndTurnsTheLibraryTabs)
{
    ExplorerWin *browser = ExplorerWin::instance();
    browser->show();
    browser->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(browser));
    QCoreApplication::sendPostedEvents(browser, QEvent::MetaCall);

    browser->newCamBut->setFocus(Qt::TabFocusReason);
    QList<QWidget *> reached{QApplication::focusWidget()};
    for (int press = 0; press < 8; ++press) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        reached << QApplication::focusWidget();
    }
    const QList<QWidget *> wanted{browser->newCamBut, browser->searchBut, browser->newFoldBut, browser->Tabs,
                                  browser->camsList};
    EXPECT_EQ(reached.mid(0, wanted.size()), wanted);

    const struct
    {
        const char *name;
        QKeyCombination keys;
        int to;
    } rows[] = {
        {"CtrlTabToTheNext", Qt::CTRL | Qt::Key_Tab, 1},
        {"CtrlTabWrapsToTheFirst", Qt::CTRL | Qt::Key_Tab, 0},
        {"CtrlShiftTabWrapsToTheLast", Qt::CTRL | Qt::SHIFT | Qt::Key_Backtab, 1},
        {"CtrlShiftTabToThePrevious", Qt::CTRL | Qt::SHIFT | Qt::Key_Backtab, 0},
        {"CtrlPageDown", Qt::CTRL | Qt::Key_PageDown, 1},
        {"CtrlPageUp", Qt::CTRL | Qt::Key_PageUp, 0},
    };
    for (const auto &row : rows) {
        QTest::keyClick(QApplication::focusWidget(), row.keys.key(), row.keys.keyboardModifiers());
        EXPECT_EQ(browser->Tabs->value(), row.to) << row.name;
        EXPECT_EQ(browser->camTabs->currentIndex(), row.to) << row.name;
        EXPECT_EQ(browser->currList, row.to == 0 ? browser->camsList : browser->userCamsList) << row.name;
    }
    // From the address field too, whose own keys these are not.
    browser->urlText->setFocus();
    QTest::keyClick(browser->urlText, Qt::Key_PageDown, Qt::ControlModifier);
    EXPECT_EQ(browser->Tabs->value(), 1);
}

// The address field keeps the focus, cursor and selection the user gave it across a
// refresh, whose bar is drawn over it while fetching: a key typed meanwhile goes into the
// field, which shows again with the key in it, and one typed after the fetch finds it as
// it was; either
// way the webcam is forgotten (not by a modifier pressed alone), and Return views the
// address typed.
struct AddressAcrossFetchCase
{
    friend void PrintTo(const AddressAcrossFetchCase &c, std::ostream *os) { *os << c.name; }
    const char *name;
    bool typedWhileFetching;
};

class BrowserAddressAcrossFetch : public BrowserTest, public ::testing::WithParamInterface<AddressAcrossFetchCase>
{
};

TEST_P(BrowserAddressAcrossFetch, TheTypedKeyAndReturnReachTheField)
{
    server.enqueue(Reply::ok(jpegOf(Qt::red)));
    server.setDefaultReply(GetParam().typedWhileFetching ? Reply::hanging() : Reply::ok(jpegOf(Qt::red)));
    ExplorerWin *browser = ExplorerWin::instance();
    browser->show();
    browser->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(browser));
    const QString address = server.url(QStringLiteral("/cam.jpg"));
    browser->GetNewWebCam(std::make_shared<CWebCam>(address));
    ASSERT_TRUE(pictureShown(browser));
    ASSERT_TRUE(browser->urlText->isVisible());

    // The user clicks into the field and selects "cam" from its end back.
    QLineEdit *field = browser->urlText;
    field->setFocus(Qt::MouseFocusReason);
    const int cam = int(address.indexOf(QStringLiteral("cam.jpg")));
    field->setSelection(cam + 3, -3);
    browser->UpdateCurrentWebCam(); // the refresh
    EXPECT_TRUE(browser->fetchBar->isVisible()) << "the fetching look";
    EXPECT_TRUE(field->hasFocus());
    if (!GetParam().typedWhileFetching) {
        ASSERT_TRUE(Fixtures::waitUntil([browser] { return !browser->fetchBar->isVisible(); }));
        EXPECT_TRUE(field->hasFocus());
        EXPECT_EQ(field->selectedText(), u"cam");
        EXPECT_EQ(field->cursorPosition(), cam);
        ASSERT_TRUE(browser->currCam()) << "no key was typed yet";
    }

    // Ctrl pressed on its own, as before a shortcut, types nothing.
    QTest::keyClick(browser->windowHandle(), Qt::Key_Control, Qt::ControlModifier);
    EXPECT_TRUE(browser->currCam()) << "a modifier alone forgets nothing";
    EXPECT_EQ(browser->fetchBar->isVisible(), GetParam().typedWhileFetching) << "nor stops the download";

    QTest::keyClick(browser->windowHandle(), 'b');
    EXPECT_FALSE(browser->fetchBar->isVisible());
    EXPECT_TRUE(field->hasFocus());
    EXPECT_EQ(field->text(), server.url(QStringLiteral("/b.jpg")));
    EXPECT_EQ(field->cursorPosition(), cam + 1);
    EXPECT_FALSE(browser->currCam()) << "typing forgets the webcam";
    EXPECT_EQ(browser->getBut->text(), u"View");

    const int requests = server.requestCount();
    QTest::keyClick(browser->windowHandle(), Qt::Key_Return);
    ASSERT_TRUE(Fixtures::waitUntil([&] { return server.requestCount() > requests; }));
    EXPECT_TRUE(server.requests().constLast().startsWith("GET /b.jpg HTTP/1.0\r\n"));
    browser->Stop();
}

INSTANTIATE_TEST_SUITE_P(Rows, BrowserAddressAcrossFetch,
                         ::testing::Values(AddressAcrossFetchCase{"TypedWhileFetching", true},
                                           AddressAcrossFetchCase{"TypedAfterTheFetch", false}),
                         [](const auto &info) { return std::string(info.param.name); });

// Only a key that edits the address forgets the webcam on show, and while it is fetched
// stops the download and shows the field again with the key in it. A key that moves the
// caret or the focus, selects, copies or is a shortcut keeps both and goes where it goes
// idle: the bar drawn over the field while fetching takes no key, and the focus stays
// where the keys put it when the download ends.
enum class Lands { InTheAddress, OnView, OnSiteLinks, InTheTurnedList };

struct AddressKeyCase
{
    friend void PrintTo(const AddressKeyCase &c, std::ostream *os) { *os << c.name; }
    const char *name;
    QKeyCombination keys;
    bool edits;
    Lands focus = Lands::InTheAddress;
};

const AddressKeyCase kAddressKeys[] = {
    {"Tab", QKeyCombination(Qt::Key_Tab), false, Lands::OnView},
    {"ShiftTab", Qt::SHIFT | Qt::Key_Backtab, false, Lands::OnSiteLinks},
    {"Left", QKeyCombination(Qt::Key_Left), false},
    {"End", QKeyCombination(Qt::Key_End), false},
    {"Escape", QKeyCombination(Qt::Key_Escape), false},
    {"CtrlA", Qt::CTRL | Qt::Key_A, false},
    {"CtrlC", Qt::CTRL | Qt::Key_C, false},
    {"CtrlPageDown", Qt::CTRL | Qt::Key_PageDown, false, Lands::InTheTurnedList},
    {"Character", QKeyCombination(Qt::Key_B), true},
    {"Backspace", QKeyCombination(Qt::Key_Backspace), true},
    {"CtrlV", Qt::CTRL | Qt::Key_V, true},
};

class BrowserAddressKeys : public BrowserTest,
                           public ::testing::WithParamInterface<std::tuple<AddressKeyCase, bool>>
{
};

TEST_P(BrowserAddressKeys, OnlyAnEditForgetsTheWebcam)
{
    const auto &[row, fetching] = GetParam();
    const QString address = server.url(QStringLiteral("/cam.jpg"));
    ExplorerWin *browser = showWithRefreshesHeld(address);
    ASSERT_FALSE(HasFailure());
    QGuiApplication::clipboard()->setText(QStringLiteral("x"));

    QLineEdit *field = browser->urlText;
    field->setFocus(Qt::MouseFocusReason);
    field->setCursorPosition(int(address.size()) - 3);
    if (fetching) {
        ASSERT_TRUE(refreshHeld(browser)) << "the download is on";
    }
    QTest::keyClick(browser->windowHandle(), row.keys.key(), row.keys.keyboardModifiers());
    // Menu commands run once the key has been answered.
    QCoreApplication::sendPostedEvents();

    if (row.edits) {
        ASSERT_TRUE(Fixtures::waitUntil([&] { return field->text() != address; }));
        EXPECT_FALSE(browser->currCam());
        EXPECT_FALSE(browser->fetchBar->isVisible());
        EXPECT_TRUE(field->hasFocus());
        EXPECT_EQ(browser->getBut->text(), u"View") << "no download";
        return;
    }
    EXPECT_EQ(field->text(), address);
    ASSERT_TRUE(browser->currCam()) << "the webcam stays";
    const bool turned = row.focus == Lands::InTheTurnedList;
    EXPECT_EQ(browser->Tabs->value(), turned ? 1 : 0);
    QWidget *const away = row.focus == Lands::OnView        ? static_cast<QWidget *>(browser->getBut)
                          : row.focus == Lands::OnSiteLinks ? static_cast<QWidget *>(browser->linksBut)
                          : turned                          ? static_cast<QWidget *>(browser->userCamsList)
                                                            : nullptr;
    if (!fetching) {
        EXPECT_EQ(QApplication::focusWidget(), away ? away : field);
        return;
    }
    EXPECT_EQ(browser->getBut->text(), u"Stop") << "the download goes on";
    EXPECT_TRUE(browser->fetchBar->isVisible());
    EXPECT_EQ(QApplication::focusWidget(), away ? away : field);

    server.answerHanging(Reply::ok(jpegOf(Qt::blue)));
    ASSERT_TRUE(Fixtures::waitUntil([browser] { return !browser->fetchBar->isVisible(); }));
    EXPECT_EQ(QApplication::focusWidget(), away ? away : field) << "where the user left it";
    EXPECT_TRUE(browser->currCam());
    browser->Stop();
}

INSTANTIATE_TEST_SUITE_P(Rows, BrowserAddressKeys, ::testing::Combine(::testing::ValuesIn(kAddressKeys), ::testing::Bool()),
                         [](const auto &info) {
                             return std::string(std::get<0>(info.param).name)
                                    + (std::get<1>(info.param) ? "WhileFetching" : "Idle");
                         });

// The address field as a pattern: its text with "|" at the caret and the selection
// between "[" and "]"; "{h}" stands for the test server's "http://127.0.0.1:port".
struct FieldState
{
    QString text;
    int caret = 0;
    int selectionStart = -1;
    int selectionEnd = -1;
};

FieldState parsedField(QString pattern, const QString &host)
{
    pattern.replace(QStringLiteral("{h}"), host);
    FieldState state;
    for (const QChar c : pattern) {
        if (c == u'|')
            state.caret = int(state.text.size());
        else if (c == u'[')
            state.selectionStart = int(state.text.size());
        else if (c == u']')
            state.selectionEnd = int(state.text.size());
        else
            state.text += c;
    }
    return state;
}

QString fieldPattern(const QLineEdit *field, const QString &host)
{
    const QString text = field->text();
    const int start = field->hasSelectedText() ? field->selectionStart() : -1;
    const int end = field->hasSelectedText() ? field->selectionEnd() : -1;
    QString pattern;
    for (int i = 0; i <= text.size(); ++i) {
        if (i == end)
            pattern += u']';
        if (i == field->cursorPosition())
            pattern += u'|';
        if (i == start)
            pattern += u'[';
        if (i < text.size())
            pattern += text.at(i);
    }
    return pattern.replace(host, QStringLiteral("{h}"));
}

// A key pressed in the address field, and a character typed after it, do the same while
// a refresh downloads as idle: the text, the caret, the clipboard, and the webcam on
// show, forgotten (with its download) only when the text changes.
struct AddressEditCase
{
    friend void PrintTo(const AddressEditCase &c, std::ostream *os) { *os << c.name; }
    const char *name;
    QKeyCombination keys;
    const char *before;
    const char *afterKey;
    bool forgets;
    const char *afterCharacter;
    const char *clipboard = "clip";
};

const AddressEditCase kAddressEdits[] = {
    {"Home", QKeyCombination(Qt::Key_Home), "{h}/|cam.jpg", "|{h}/cam.jpg", false, "x|{h}/cam.jpg"},
    {"End", QKeyCombination(Qt::Key_End), "{h}/|cam.jpg", "{h}/cam.jpg|", false, "{h}/cam.jpgx|"},
    {"ShiftLeft", Qt::SHIFT | Qt::Key_Left, "{h}/|cam.jpg", "{h}|[/]cam.jpg", false, "{h}x|cam.jpg"},
    {"CtrlCOfASelection", Qt::CTRL | Qt::Key_C, "{h}/[cam]|.jpg", "{h}/[cam]|.jpg", false, "{h}/x|.jpg", "cam"},
    {"CtrlX", Qt::CTRL | Qt::Key_X, "{h}/[cam]|.jpg", "{h}/|.jpg", true, "{h}/x|.jpg", "cam"},
    {"CtrlZ", Qt::CTRL | Qt::Key_Z, "{h}/cam.jpg|", "|", true, "x|"},
    {"DeleteAtTheEnd", QKeyCombination(Qt::Key_Delete), "{h}/cam.jpg|", "{h}/cam.jpg|", false, "{h}/cam.jpgx|"},
    {"BackspaceAtTheStart", QKeyCombination(Qt::Key_Backspace), "|{h}/cam.jpg", "|{h}/cam.jpg", false,
     "x|{h}/cam.jpg"},
};

class BrowserAddressEdits : public BrowserTest,
                            public ::testing::WithParamInterface<std::tuple<AddressEditCase, bool>>
{
};

TEST_P(BrowserAddressEdits, AKeyActsOnTheFieldAsItDoesIdle)
{
    const auto &[row, fetching] = GetParam();
    const QString address = server.url(QStringLiteral("/cam.jpg"));
    const QString host = address.chopped(int(QStringLiteral("/cam.jpg").size()));
    ExplorerWin *browser = showHoldingRefreshes();
    ASSERT_FALSE(HasFailure());
    // The user types the address and views it: what was typed can be undone.
    QLineEdit *field = browser->urlText;
    field->setFocus(Qt::MouseFocusReason);
    QTest::keyClicks(field, address);
    QTest::keyClick(browser->windowHandle(), Qt::Key_Return);
    ASSERT_TRUE(pictureShown(browser));
    const CWebCamPtr cam = browser->currCam();
    ASSERT_TRUE(cam);
    QGuiApplication::clipboard()->setText(QStringLiteral("clip"));
    const FieldState before = parsedField(QString::fromLatin1(row.before), host);
    ASSERT_EQ(field->text(), before.text);
    if (before.selectionStart >= 0)
        field->setSelection(before.selectionStart, before.selectionEnd - before.selectionStart);
    else
        field->setCursorPosition(before.caret);
    ASSERT_EQ(fieldPattern(field, host), QString::fromLatin1(row.before));
    if (fetching) {
        ASSERT_TRUE(refreshHeld(browser)) << "the download is on";
    }

    QTest::keyClick(browser->windowHandle(), row.keys.key(), row.keys.keyboardModifiers());
    // Menu commands run once the key has been answered.
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(fieldPattern(field, host), QString::fromLatin1(row.afterKey));
    EXPECT_EQ(browser->currCam(), row.forgets ? nullptr : cam);
    EXPECT_EQ(browser->getBut->text(), fetching && !row.forgets ? u"Stop" : u"View");
    EXPECT_EQ(browser->fetchBar->isVisible(), fetching && !row.forgets);

    QTest::keyClick(browser->windowHandle(), Qt::Key_X);
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(fieldPattern(field, host), QString::fromLatin1(row.afterCharacter));
    EXPECT_EQ(QApplication::focusWidget(), field);
    EXPECT_EQ(browser->currCam(), nullptr);
    EXPECT_EQ(browser->getBut->text(), u"View") << "no download";
    const QMimeData *copied = QGuiApplication::clipboard()->mimeData();
    ASSERT_NE(copied, nullptr);
    EXPECT_EQ(copied->text(), QString::fromLatin1(row.clipboard));
    EXPECT_FALSE(copied->hasImage()) << "the picture was copied";
}

INSTANTIATE_TEST_SUITE_P(Rows, BrowserAddressEdits, ::testing::Combine(::testing::ValuesIn(kAddressEdits), ::testing::Bool()),
                         [](const auto &info) {
                             return std::string(std::get<0>(info.param).name)
                                    + (std::get<1>(info.param) ? "WhileFetching" : "Idle");
                         });

// Focus events a screen reader is sent, by the controls they name.
QStringList g_focused;

void noteFocus(QAccessibleEvent *event)
{
    if (event->type() != QAccessible::Focus)
        return;
    QObject *object = event->object();
    g_focused << (object && !object->objectName().isEmpty() ? object->objectName()
                                                            : QString::fromLatin1(object ? object->metaObject()->className()
                                                                                         : "nothing"));
}

// A refresh moves no focus that a screen reader would follow, whether its download is
// held or over at once: the address field keeps it, and the bar drawn over the field
// while fetching is read by its name.
TEST_F(BrowserTest, ARefreshMovesNoFocus)
{
    ExplorerWin *browser = showWithRefreshesHeld(server.url(QStringLiteral("/cam.jpg")));
    ASSERT_FALSE(HasFailure());
    browser->urlText->setFocus(Qt::MouseFocusReason);
    QAccessible::setActive(true);
    g_focused.clear();
    const QAccessible::UpdateHandler before = QAccessible::installUpdateHandler(noteFocus);

    ASSERT_TRUE(refreshHeld(browser));
    EXPECT_TRUE(browser->fetchBar->isVisible());
    EXPECT_EQ(QApplication::focusWidget(), browser->urlText);
    EXPECT_EQ(AccessibleTree::nameless(browser), QStringList());
    EXPECT_EQ(AccessibleTree::misread({{"Progress", browser->progBar, QAccessible::ProgressBar,
                                        QStringLiteral("Download Progress")}}),
              QStringList());
    server.answerHanging(Reply::ok(jpegOf(Qt::blue)));
    EXPECT_TRUE(Fixtures::waitUntil([browser] { return !browser->fetchBar->isVisible(); }));
    server.setDefaultReply(Reply::ok(jpegOf(Qt::green)));
    browser->UpdateCurrentWebCam();
    EXPECT_TRUE(Fixtures::waitUntil([browser] { return !browser->fetchBar->isVisible(); }));
    EXPECT_EQ(QApplication::focusWidget(), browser->urlText);

    QAccessible::installUpdateHandler(before);
    QAccessible::setActive(false);
    EXPECT_EQ(g_focused, QStringList());
    browser->Stop();
}

// While fetching, a click where the address field stands puts the caret where it falls
// in the address, as a click in the field does idle: what is typed next goes there, not
// to the library list, and the download goes on until it does.
TEST_F(BrowserTest, AClickOnTheFetchingBarPutsTheCaretInTheAddress)
{
    const QString address = server.url(QStringLiteral("/cam.jpg"));
    ExplorerWin *browser = showWithRefreshesHeld(address);
    ASSERT_FALSE(HasFailure());
    QLineEdit *field = browser->urlText;
    // Where the caret stands between the "c" and the "am" of the address.
    const int between = int(address.indexOf(QStringLiteral("cam.jpg"))) + 1;
    field->setCursorPosition(between);
    const QPoint at = field->mapTo(browser, field->inputMethodQuery(Qt::ImCursorRectangle).toRect().center());
    field->setCursorPosition(int(address.size()));
    browser->camsList->setFocus(Qt::MouseFocusReason);
    ASSERT_TRUE(refreshHeld(browser));
    ASSERT_TRUE(browser->fetchBar->isVisible());
    ASSERT_TRUE(browser->fetchBar->geometry().contains(browser->fetchBar->parentWidget()->mapFrom(browser, at)));

    QTest::mouseClick(browser->windowHandle(), Qt::LeftButton, {}, at);
    EXPECT_TRUE(field->hasFocus());
    EXPECT_EQ(field->cursorPosition(), between);
    EXPECT_EQ(browser->getBut->text(), u"Stop") << "a click edits nothing";
    QTest::keyClick(browser->windowHandle(), Qt::Key_Backspace);
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("b"));
    EXPECT_EQ(field->text(), server.url(QStringLiteral("/bam.jpg")));
    EXPECT_FALSE(browser->currCam());
    const int requests = server.requestCount();
    server.setDefaultReply(Reply::ok(jpegOf(Qt::red)));
    QTest::keyClick(browser->windowHandle(), Qt::Key_Return);
    ASSERT_TRUE(Fixtures::waitUntil([&] { return server.requestCount() > requests; }));
    EXPECT_TRUE(server.requests().constLast().startsWith("GET /bam.jpg HTTP/1.0\r\n"));
    browser->Stop();
}

// The opening takes View off only while the field is empty: an address put there before
// it (typed as the window comes up) is viewed with Return.
TEST_F(BrowserTest, AnAddressTypedBeforeTheOpeningKeepsView)
{
    server.setDefaultReply(Reply::ok(jpegOf(Qt::red)));
    ExplorerWin *browser = ExplorerWin::instance();
    ASSERT_TRUE(browser->openTimer->isActive());
    QTest::keyClicks(browser->urlText, server.url(QStringLiteral("/early.jpg")));
    ASSERT_TRUE(QTest::qWaitFor([browser] { return !browser->openTimer->isActive(); }));
    EXPECT_TRUE(browser->getBut->isEnabled());
    EXPECT_FALSE(browser->linksBut->isEnabled());
    browser->show();
    browser->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(browser));
    browser->urlText->setFocus(Qt::MouseFocusReason);
    QTest::keyClick(browser->windowHandle(), Qt::Key_Return);
    ASSERT_TRUE(Fixtures::waitUntil([this] { return server.requestCount() > 0; }));
    EXPECT_TRUE(server.requests().constFirst().startsWith("GET /early.jpg HTTP/1.0\r\n"));
    browser->Stop();
}

// A refresh leaves the address as the user left it: its selection, which Copy takes,
// and its own history, which Undo takes back (the webcam with it).
TEST_F(BrowserTest, ARefreshLeavesTheAddressAsTheUserLeftIt)
{
    server.setDefaultReply(Reply::ok(jpegOf(Qt::red)));
    ExplorerWin *browser = ExplorerWin::instance();
    browser->show();
    browser->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(browser));
    const QString address = server.url(QStringLiteral("/cam.jpg"));
    QLineEdit *field = browser->urlText;
    field->setFocus(Qt::MouseFocusReason);
    QTest::keyClicks(field, address);
    QTest::keyClick(field, Qt::Key_Return);
    ASSERT_TRUE(pictureShown(browser));
    ASSERT_TRUE(Fixtures::waitUntil([field] { return field->isVisible(); }));
    QTest::keyClick(browser->windowHandle(), Qt::Key_A, Qt::ControlModifier);
    ASSERT_TRUE(Fixtures::waitUntil([field, &address] { return field->selectedText() == address; }));

    const int asked = server.requestCount();
    browser->UpdateCurrentWebCam();
    ASSERT_TRUE(Fixtures::waitUntil([&] { return server.requestCount() > asked && field->isVisible(); }));
    QGuiApplication::clipboard()->clear();
    QTest::keyClick(browser->windowHandle(), Qt::Key_C, Qt::ControlModifier);
    ASSERT_TRUE(Fixtures::waitUntil([] { return !QGuiApplication::clipboard()->text().isEmpty(); }));
    EXPECT_EQ(QGuiApplication::clipboard()->text(), address);
    ASSERT_TRUE(browser->currCam());

    QTest::keyClick(browser->windowHandle(), Qt::Key_Z, Qt::ControlModifier);
    EXPECT_TRUE(Fixtures::waitUntil([field] { return field->text().isEmpty(); })) << "the typing taken back";
    EXPECT_FALSE(browser->currCam());
    browser->Stop();
}

// Blanks (spaces, tabs, line ends) around an address typed, pasted or dropped are not
// part of it: the picture is asked for, and the webcam joins the recent list, under the
// address alone.
struct BlankWrappedCase
{
    friend void PrintTo(const BlankWrappedCase &c, std::ostream *os) { *os << c.name; }
    const char *name;
    enum { Typed, Pasted, Dropped } road;
    const char *before;
    const char *after;
};

class BrowserBlankWrappedAddress : public BrowserTest, public ::testing::WithParamInterface<BlankWrappedCase>
{
};

TEST_P(BrowserBlankWrappedAddress, IsViewedWithoutItsBlanks)
{
    const BlankWrappedCase &row = GetParam();
    server.setDefaultReply(Reply::ok(jpegOf(Qt::red)));
    QTemporaryDir prefs;
    app.RecentList = std::make_unique<CRecentCams>(prefs.path());
    ExplorerWin *browser = ExplorerWin::instance();
    browser->show();
    browser->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(browser));
    const QString address = server.url(QStringLiteral("/blank.jpg"));
    const QString wrapped = QString::fromLatin1(row.before) + address + QString::fromLatin1(row.after);
    QLineEdit *field = browser->urlText;
    switch (row.road) {
    case BlankWrappedCase::Typed:
        field->setFocus(Qt::MouseFocusReason);
        QTest::keyClicks(field, wrapped);
        QTest::keyClick(field, Qt::Key_Return);
        break;
    case BlankWrappedCase::Pasted:
        QGuiApplication::clipboard()->setText(wrapped);
        field->setFocus(Qt::MouseFocusReason);
        QTest::keyClick(browser->windowHandle(), Qt::Key_V, Qt::ControlModifier);
        ASSERT_TRUE(Fixtures::waitUntil([field] { return !field->text().isEmpty(); }));
        QTest::keyClick(browser->windowHandle(), Qt::Key_Return);
        break;
    case BlankWrappedCase::Dropped:
        dropText(browser, wrapped);
        break;
    }
    ASSERT_TRUE(Fixtures::waitUntil([this] { return server.requestCount() > 0; }));
    EXPECT_TRUE(server.requests().constFirst().startsWith("GET /blank.jpg HTTP/1.0\r\n"));
    EXPECT_EQ(dialogs.seen, QStringList()) << "no refusal";
    ASSERT_TRUE(app.RecentList->entry(1));
    EXPECT_EQ(app.RecentList->entry(1)->wcURL, address);
    EXPECT_EQ(app.RecentList->entry(1)->wcName, CWebCam(address).wcName);
    browser->Stop();
    app.RecentList->ClearRecent();
}

INSTANTIATE_TEST_SUITE_P(Rows, BrowserBlankWrappedAddress,
                         ::testing::Values(BlankWrappedCase{"TypedWithSpaces", BlankWrappedCase::Typed, "  ", "  "},
                                           BlankWrappedCase{"PastedWithATabAndALineEnd", BlankWrappedCase::Pasted,
                                                            "\t", "\n"},
                                           BlankWrappedCase{"DroppedWithLineEnds", BlankWrappedCase::Dropped,
                                                            "\r\n ", " \r\n"}),
                         [](const auto &info) { return std::string(info.param.name); });

// Blanks alone (spaces, tabs, line ends), typed, pasted or dropped, are no address: View
// stays off, also after the opening, Return views nothing, and a new webcam is proposed
// none.
struct BlankOnlyCase
{
    friend void PrintTo(const BlankOnlyCase &c, std::ostream *os) { *os << c.name; }
    const char *name;
    enum { Typed, Pasted, Dropped } road;
    const char *text;
};

class BrowserBlankOnlyAddress : public BrowserTest, public ::testing::WithParamInterface<BlankOnlyCase>
{
};

TEST_P(BrowserBlankOnlyAddress, IsNoAddress)
{
    const BlankOnlyCase &row = GetParam();
    server.setDefaultReply(Reply::ok(jpegOf(Qt::red)));
    ExplorerWin *browser = ExplorerWin::instance();
    QLineEdit *field = browser->urlText;
    const QString blanks = QString::fromLatin1(row.text);
    // Before the opening is done, which sets View from the field once more.
    ASSERT_TRUE(browser->openTimer->isActive());
    switch (row.road) {
    case BlankOnlyCase::Typed:
        QTest::keyClicks(field, blanks);
        ASSERT_EQ(field->text(), blanks);
        EXPECT_FALSE(browser->getBut->isEnabled());
        break;
    case BlankOnlyCase::Pasted:
        QGuiApplication::clipboard()->setText(blanks);
        field->paste();
        ASSERT_FALSE(field->text().isEmpty());
        EXPECT_FALSE(browser->getBut->isEnabled());
        break;
    case BlankOnlyCase::Dropped:
        dropText(browser, blanks);
        EXPECT_EQ(field->text(), QString()) << "not taken";
        break;
    }
    ASSERT_TRUE(QTest::qWaitFor([browser] { return !browser->openTimer->isActive(); }));
    EXPECT_FALSE(browser->getBut->isEnabled()) << "after the opening";

    browser->show();
    browser->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(browser));
    field->setFocus(Qt::MouseFocusReason);
    QTest::keyClick(browser->windowHandle(), Qt::Key_Return);
    EXPECT_EQ(browser->currCam(), nullptr);
    EXPECT_EQ(dialogs.seen, QStringList()) << "nothing viewed, nothing refused";

    QString proposed = QStringLiteral("unseen");
    dialogs.look = [&proposed](QDialog &dialog) {
        if (auto *address = dialog.findChild<QPlainTextEdit *>(QStringLiteral("urlField")))
            proposed = address->toPlainText();
    };
    browser->NewWebCam();
    dialogs.look = nullptr;
    EXPECT_EQ(proposed, QString());
    QCoreApplication::processEvents();
    EXPECT_EQ(server.requestCount(), 0);
}

INSTANTIATE_TEST_SUITE_P(Rows, BrowserBlankOnlyAddress,
                         ::testing::Values(BlankOnlyCase{"TypedSpaces", BlankOnlyCase::Typed, "   "},
                                           BlankOnlyCase{"PastedTabAndLineEnd", BlankOnlyCase::Pasted, "\t \n"},
                                           BlankOnlyCase{"PastedLineEnds", BlankOnlyCase::Pasted, "\r\n\r\n"},
                                           BlankOnlyCase{"DroppedLineEndsAndTab", BlankOnlyCase::Dropped,
                                                         " \r\n\t "}),
                         [](const auto &info) { return std::string(info.param.name); });

// Return on a library row does what a double-click on it does: a webcam's row shows
// the webcam, a folder's row opens or closes the folder.
TEST_F(BrowserTest, ReturnOnALibraryRowDoesWhatADoubleClickDoes)
{
    server.setDefaultReply(Reply::ok(jpegOf(Qt::red)));
    const QString link = linkFile(QStringLiteral("Harbour"), camLines());
    ExplorerWin *browser = ExplorerWin::instance();
    browser->show();
    browser->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(browser));
    browser->Tabs->setValue(1);
    CFileList *list = browser->userCamsList;
    list->Explore(user.root());

    list->SelectFolderItem(link);
    list->setFocus(Qt::TabFocusReason);
    QTest::keyClick(browser->windowHandle(), Qt::Key_Return);
    ASSERT_TRUE(browser->currCam());
    EXPECT_EQ(browser->currCam()->wcLinkFile, link);
    ASSERT_TRUE(pictureShown(browser));

    browser->Tabs->setValue(0);
    list = browser->camsList;
    list->Explore(standard.root());
    const QString folder = standard.path(QStringLiteral("Oceans/"));
    list->SelectFolderItem(folder);
    list->setFocus(Qt::TabFocusReason);
    const int row = list->GetSelection();
    ASSERT_GE(row, 0);
    for (const bool open : {true, false}) {
        QTest::keyClick(browser->windowHandle(), Qt::Key_Return);
        EXPECT_EQ(list->isRowExpanded(row), open);
    }
    EXPECT_EQ(browser->currCam()->wcLinkFile, link) << "a folder's row shows no webcam";
    browser->Stop();
}

TEST_F(BrowserTest, FirstOpeningLaysOutTheWindowWithTheStarterFolderOpen)
{
    ExplorerWin *browser = ExplorerWin::instance();
    EXPECT_EQ(browser->size(), QSize(951, 703));
    EXPECT_EQ(browser->windowTitle(), u"Oculora Browser");
    EXPECT_EQ(browser->divider->x(), 250);
    EXPECT_EQ(REALEasyPrefs::GetPrefNumber(QStringLiteral("Divisor"), 0), 250);
    EXPECT_EQ(browser->camTabs->width(), 173 + 76);
    EXPECT_EQ(browser->urlText->x(), 214 + 76);
    EXPECT_TRUE(browser->fitBut->isChecked());
    EXPECT_TRUE(browser->imagen->fitPic());
    EXPECT_EQ(browser->infoText->text(), u"No webcam being displayed.");
    EXPECT_TRUE(browser->infoText->italic());
    EXPECT_EQ(browser->timeMenu->text(), u"15 Seconds");
    EXPECT_EQ(browser->currList, browser->camsList);
    EXPECT_TRUE(browser->divider->LiveResize());
    browser->applyLiveResize(false);
    EXPECT_FALSE(browser->liveResize());
    EXPECT_FALSE(browser->divider->LiveResize());
    for (MSXButton *button : {browser->editbut, browser->dragBut, browser->voteBut, browser->deskBut,
                              browser->mailBut, browser->delBut})
        EXPECT_FALSE(button->isEnabled());
    EXPECT_EQ(shownRows(browser->camsList),
              QStringList({standard.path(QStringLiteral("Oceans/")), standard.path(QStringLiteral("Space/")),
                           standard.path(QStringLiteral("ZozodEved/")),
                           standard.path(QStringLiteral("ZozodEved/Sun"))}));
    EXPECT_EQ(browser->userCamsList->rowCount(), 0);

    // The opening takes View and the site links off, with no address in the field.
    ASSERT_TRUE(browser->openTimer->isActive());
    browser->getBut->setEnabled(true);
    browser->linksBut->setEnabled(true);
    EXPECT_TRUE(QTest::qWaitFor([browser] { return !browser->openTimer->isActive(); }));
    EXPECT_FALSE(browser->getBut->isEnabled());
    EXPECT_FALSE(browser->linksBut->isEnabled());

    browser->Tabs->setValue(1);
    EXPECT_EQ(browser->currList, browser->userCamsList);
    EXPECT_EQ(app.wcFolder, app.userFolder);
    browser->Tabs->setValue(0);
    EXPECT_EQ(app.wcFolder, app.oculFolder);
}

// The picture view lies inside its frame, a pixel in from every side of it, and the
// scroll bars stand beside the frame, not on it: at the first opening, where the divider
// has moved the right pane, and in a larger window.
TEST_F(BrowserTest, TheViewLiesInsideItsFrameWithTheBarsBesideIt)
{
    ExplorerWin *browser = ExplorerWin::instance();
    const int moved = browser->divider->x() - 174;
    EXPECT_EQ(browser->backRect->geometry(), QRect(184 + moved, 67, 751 - moved, 620));
    EXPECT_EQ(browser->imagen->geometry(), QRect(185 + moved, 68, 749 - moved, 618));
    EXPECT_EQ(browser->VBar->geometry(), QRect(936, 99, 16, 590));
    EXPECT_EQ(browser->HBar->geometry(), QRect(274 + moved, 688, 663 - moved, 16));
    browser->resize(browser->size() + QSize(100, 50));
    browser->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(browser));
    const QRect frame = browser->backRect->geometry();
    EXPECT_EQ(frame.width(), 751 - moved + 100);
    EXPECT_EQ(browser->imagen->geometry(), frame.adjusted(1, 1, -1, -1));
    EXPECT_EQ(browser->VBar->x(), frame.right() + 2);
    EXPECT_EQ(browser->VBar->geometry().bottom(), frame.bottom() + 2);
    EXPECT_EQ(browser->HBar->y(), frame.bottom() + 2);
    EXPECT_EQ(browser->HBar->geometry().right(), frame.right() + 2);
}

TEST_F(BrowserTest, OpenFoldersAndTheSelectionComeBackAtTheNextOpening)
{
    ExplorerWin *browser = ExplorerWin::instance();
    browser->camsList->OpenFolderItem(standard.path(QStringLiteral("Space/")));
    browser->camsList->SelectFolderItem(standard.path(QStringLiteral("Space/Sun")));
    browser->storeLists();
    const QStringList rows = shownRows(browser->camsList);
    delete browser;

    browser = ExplorerWin::instance();
    EXPECT_EQ(shownRows(browser->camsList), rows);
    EXPECT_EQ(browser->camsList->GetSelectedItem(), standard.path(QStringLiteral("Space/Sun")));
}

TEST_F(BrowserTest, ALinkLoopInTheLibraryDoesNotHangTheOpening)
{
    user.add(QStringLiteral("Loop/"));
    user.link(QStringLiteral("Loop/again"), user.path(QStringLiteral("Loop")));
    REALEasyPrefs::SetPrefNumber(QStringLiteral("userList Items"), 2);
    REALEasyPrefs::SetPrefString(QStringLiteral("userList Item 0"), user.path(QStringLiteral("Loop/")));
    REALEasyPrefs::SetPrefString(QStringLiteral("userList Item 1"), user.path(QStringLiteral("Loop/again/")));
    ExplorerWin *browser = ExplorerWin::instance();
    // The saved folders are opened, one level each; the link itself is never walked.
    EXPECT_EQ(browser->userCamsList->rowCount(), 3);
    browser->userCamsList->selectRow(browser->userCamsList->rowCount() - 1);
    Q_EMIT browser->userCamsList->FolderDoubleClicked(browser->userCamsList->GetSelectedItem());
    EXPECT_EQ(browser->userCamsList->rowCount(), 4);
}

TEST_F(BrowserTest, ADoubleClickedLinkFileShowsItsPictureAndRefreshes)
{
    server.setDefaultReply(Reply::ok(jpegOf(Qt::red), "Last-Modified: Mon, 07 Dec 2026 10:00:00 GMT\r\n"));
    REALEasyPrefs::SetPrefNumber(QStringLiteral("DateFormat"), 1);
    const QString link = linkFile(QStringLiteral("Harbour"), camLines());
    ExplorerWin *browser = ExplorerWin::instance();
    QStringList statuses;
    QObject::connect(browser->cycle, &PictureDownloadCycle::statusChanged,
                     [&statuses](const QString &s) { statuses << s; });

    Q_EMIT browser->userCamsList->FileDoubleClicked(link);
    EXPECT_EQ(browser->getBut->text(), u"Stop");
    EXPECT_TRUE(browser->fetchBar->isVisibleTo(browser));
    EXPECT_TRUE(browser->statusText->isVisibleTo(browser));
    EXPECT_EQ(browser->progBar->maximum(), 0);
    EXPECT_EQ(browser->windowTitle(), u"Oculora Browser: Harbour");
    ASSERT_TRUE(pictureShown(browser));
    EXPECT_EQ(statuses.first(), u"connected");
    EXPECT_EQ(browser->getBut->text(), u"View");
    EXPECT_FALSE(browser->fetchBar->isVisibleTo(browser));
    EXPECT_FALSE(browser->statusText->isVisibleTo(browser));
    EXPECT_EQ(browser->urlText->text(), server.url(QStringLiteral("/cam.jpg")));
    EXPECT_EQ(browser->infoText->text(), u"Harbour: The old port -  Last Modified: Mon, 07 Dec 2026 10:00:00 GMT");
    EXPECT_FALSE(browser->infoText->italic());
    EXPECT_EQ(browser->timeMenu->text(), u"2 Minutes");
    EXPECT_EQ(browser->cycle->updateTimer().interval(), 120000);
    EXPECT_TRUE(browser->cycle->updateTimer().isActive());
    for (MSXButton *button : {browser->deskBut, browser->voteBut, browser->dragBut, browser->mailBut})
        EXPECT_TRUE(button->isEnabled());
    EXPECT_EQ(browser->messageMenu->actions().size(), 1);
    EXPECT_TRUE(browser->linksBut->isEnabled());
    EXPECT_EQ(browser->linksBut->rows(), QStringList(QStringLiteral("127.0.0.1:%1").arg(server.serverPort())));
    EXPECT_EQ(browser->currCam()->wcLinkFile, link);
    // The opening's disabling of View and the links does not hit a webcam on show.
    Fixtures::settle(150);
    EXPECT_TRUE(browser->linksBut->isEnabled());
    EXPECT_TRUE(browser->getBut->isEnabled());

    // Choosing a rate changes the period and fetches nothing.
    const int requests = server.requestCount();
    browser->timeMenu->menu()->actions().constLast()->trigger();
    EXPECT_EQ(browser->timeMenu->text(), u"Immediately");
    EXPECT_EQ(browser->updateRate, 8);
    EXPECT_EQ(server.requestCount(), requests);
    browser->cycle->updateTimer().start();
    EXPECT_TRUE(Fixtures::waitUntil([&] { return server.requestCount() > requests; }, 3000));
}

TEST_F(BrowserTest, APictureFarLargerThanTheViewIsShownSmallAndHandedOnWhole)
{
    // Two halves, so that a picture made again whole can be told from a stretched one.
    QImage picture(3200, 2400, QImage::Format_RGB32);
    picture.fill(Qt::red);
    for (int y = 1200; y < 2400; ++y)
        std::fill_n(reinterpret_cast<QRgb *>(picture.scanLine(y)), 3200, qRgb(0, 0, 255));
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    ASSERT_TRUE(picture.save(&buffer, "PNG"));
    server.setDefaultReply(Reply::ok(png));
    ExplorerWin *browser = ExplorerWin::instance();
    Q_EMIT browser->userCamsList->FileDoubleClicked(linkFile(QStringLiteral("Harbour"), camLines()));
    ASSERT_TRUE(pictureShown(browser));

    const QSize shown = browser->imagen->currPicture().size();
    EXPECT_LE(shown.width(), browser->imagen->width());
    EXPECT_LE(shown.height(), browser->imagen->height());
    const QSize area = browser->imagen->pictureArea().size();
    EXPECT_EQ(browser->imagen->pictureRect().size(), PictureFit::fitSize(3200, 2400, area.width(), area.height()));
    // Read whole off the GUI thread, then put on the clipboard.
    QGuiApplication::clipboard()->clear();
    browser->MenuAction(QStringLiteral("EditCopy"), 0);
    ASSERT_TRUE(Fixtures::waitUntil([] { return !QGuiApplication::clipboard()->image().isNull(); }));
    EXPECT_EQ(QGuiApplication::clipboard()->image().convertToFormat(QImage::Format_RGB32), picture);

    // Shown at its own size, the view takes it whole, read off the GUI thread too.
    browser->fitBut->setChecked(false);
    EXPECT_TRUE(Fixtures::waitUntil([&] { return browser->imagen->currPicture().size() == QSize(3200, 2400); }));
}

TEST_F(BrowserTest, AWebcamPictureLargerThanTheViewIsReadAtItsFittedSizeAndHandedOnWhole)
{
    QImage picture(1280, 720, QImage::Format_RGB32);
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x)
            picture.setPixel(x, y, qRgb(x / 5, y / 3, (x + y) / 8));
    QByteArray jpeg;
    QBuffer buffer(&jpeg);
    buffer.open(QIODevice::WriteOnly);
    ASSERT_TRUE(picture.save(&buffer, "JPEG", 85));
    server.setDefaultReply(Reply::ok(jpeg));
    ExplorerWin *browser = ExplorerWin::instance();
    Q_EMIT browser->userCamsList->FileDoubleClicked(linkFile(QStringLiteral("Harbour"), camLines()));
    ASSERT_TRUE(pictureShown(browser));

    // Drawn as it came: no scale of its own to wait for.
    const QSize area = browser->imagen->pictureArea().size();
    const QSize fitted = PictureFit::fitSize(1280, 720, area.width(), area.height());
    ASSERT_LT(fitted.width(), 1280);
    EXPECT_EQ(browser->imagen->currPicture().size(), fitted);
    EXPECT_EQ(browser->imagen->pictureRect().size(), fitted);
    browser->imagen->grab();
    EXPECT_FALSE(browser->imagen->scalePending());
    // Commands get the whole picture, as a decode of the download gives it.
    QGuiApplication::clipboard()->clear();
    browser->MenuAction(QStringLiteral("EditCopy"), 0);
    ASSERT_TRUE(Fixtures::waitUntil([] { return !QGuiApplication::clipboard()->image().isNull(); }));
    EXPECT_EQ(QGuiApplication::clipboard()->image().convertToFormat(QImage::Format_RGB32),
              QImage::fromData(jpeg).convertToFormat(QImage::Format_RGB32));
}

// A picture that fills the view, fitted to it or at its own size, keeps its frame on every
// side: from each edge of the view towards its middle, the frame comes before the picture.
TEST_F(BrowserTest, APictureThatFillsTheViewIsFramedOnEverySide)
{
    const QSize size(2000, 1500);
    server.setDefaultReply(Reply::ok(pictureOf(Qt::red, size, "PNG")));
    ExplorerWin *browser = ExplorerWin::instance();
    browser->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(browser));
    Q_EMIT browser->userCamsList->FileDoubleClicked(linkFile(QStringLiteral("Harbour"), camLines()));
    ASSERT_TRUE(pictureShown(browser));
    const auto framedOnEverySide = [browser](const char *look) {
        SCOPED_TRACE(look);
        const QImage shot = browser->imagen->grab().toImage().convertToFormat(QImage::Format_RGB32);
        const QPoint middle = shot.rect().center();
        const struct
        {
            const char *side;
            QPoint from;
            QPoint step;
        } sides[] = {{"left", {0, middle.y()}, {1, 0}},
                     {"right", {shot.width() - 1, middle.y()}, {-1, 0}},
                     {"top", {middle.x(), 0}, {0, 1}},
                     {"bottom", {middle.x(), shot.height() - 1}, {0, -1}}};
        for (const auto &[side, from, step] : sides) {
            QPoint at = from;
            // The ground around the picture is neither the frame's black nor the red.
            const auto drawn = [&shot](QPoint p) {
                const QRgb c = shot.pixel(p) & 0xFFFFFF;
                return c == 0 || c == 0xFF0000;
            };
            while (shot.rect().contains(at) && at != middle && !drawn(at))
                at += step;
            ASSERT_TRUE(drawn(at)) << side;
            EXPECT_EQ(shot.pixel(at) & 0xFFFFFF, 0u) << side << " frame at " << at.x() << "," << at.y();
            EXPECT_EQ(shot.pixel(at + step) & 0xFFFFFF, 0xFF0000u) << side << " picture after the frame";
        }
    };
    framedOnEverySide("fitted");
    browser->fitBut->setChecked(false);
    ASSERT_TRUE(Fixtures::waitUntil([&] { return browser->imagen->currPicture().size() == size; }));
    framedOnEverySide("at its own size");
    browser->Stop();
}

TEST_F(BrowserTest, EveryWebcamPutOnShowJoinsTheRecentList)
{
    server.setDefaultReply(Reply::ok(jpegOf(Qt::red)));
    QTemporaryDir prefs;
    app.RecentList = std::make_unique<CRecentCams>(prefs.path());
    ExplorerWin *browser = ExplorerWin::instance();
    const auto camNamed = [this](const QString &name) {
        return std::make_shared<CWebCam>(server.url(u'/' + name + QStringLiteral(".jpg")), 3, name, QString(),
                                         QString(), QString());
    };
    const CWebCamPtr a = camNamed(QStringLiteral("A"));
    for (const CWebCamPtr &cam : {a, camNamed(QStringLiteral("B")), camNamed(QStringLiteral("C")), a})
        browser->GetNewWebCam(cam);
    QStringList names;
    for (int i = 1; Menu()->item(QStringLiteral("GoMenu"), i); ++i)
        names << Menu()->item(QStringLiteral("GoMenu"), i)->Text();
    EXPECT_EQ(names, (QStringList{"A", "C", "B"}));
    EXPECT_EQ(app.RecentList->entry(1), browser->currCam());
    app.RecentList->ClearRecent();
}

TEST_F(BrowserTest, AnUnreadableLinkFileIsToldAndTheWebcamOnShowStays)
{
    server.setDefaultReply(Reply::ok(jpegOf(Qt::red)));
    ExplorerWin *browser = ExplorerWin::instance();
    Q_EMIT browser->userCamsList->FileDoubleClicked(linkFile(QStringLiteral("Harbour"), camLines()));
    const CWebCamPtr cam = browser->currCam();
    ASSERT_TRUE(cam);
    Q_EMIT browser->userCamsList->FileDoubleClicked(user.path(QStringLiteral("Gone")));
    EXPECT_EQ(dialogs.seen, QStringList(QStringLiteral("Alerta")));
    EXPECT_EQ(browser->currCam(), cam);
}

// The refresh menu keeps its narrow place; every caption fits between its icon and
// its arrow, drawn in the button's font or a smaller one.
TEST_F(BrowserTest, TheRefreshMenusCaptionsStayClearOfItsArrow)
{
    ExplorerWin *browser = ExplorerWin::instance();
    EXPECT_EQ(browser->timeMenu->size(), QSize(91, 16));
    const RateMenuButton::Layout parts = RateMenuButton::layout(browser->timeMenu->size());
    const QRect whole(QPoint(0, 0), browser->timeMenu->size());
    for (const QRect &part : {parts.icon, parts.caption, parts.arrow})
        EXPECT_TRUE(whole.contains(part)) << part.x() << "," << part.width();
    EXPECT_LT(parts.icon.right(), parts.caption.left());
    EXPECT_LT(parts.caption.right(), parts.arrow.left());
    const QFont captionFont = browser->timeMenu->captionFont();
    const QFontMetrics metrics(captionFont);
    EXPECT_GE(metrics.height(), 8) << "still readable";
    for (int row = 0; row < PictureDownloadCycle::kRateRows; ++row) {
        if (ExplorerWin::rateText(row).isEmpty())
            continue;
        browser->updateTimeMenu(row);
        EXPECT_LE(metrics.horizontalAdvance(browser->timeMenu->text()), parts.caption.width()) << row;
        // One size for every row, so the caption does not jump as the rate changes.
        EXPECT_EQ(browser->timeMenu->captionFont(), captionFont) << row;
    }
}

// Typed or read from a link file, an address that is not http or https, or blanks
// alone, is refused with the same message, and nothing is requested.
TEST_F(BrowserTest, AddressesWithLineBreaksOrNulOrOtherSchemesAreRefused)
{
    const QString address = server.url(QStringLiteral("/cam.jpg"));
    const QString evil = QStringLiteral("X-Evil: 1");
    const QString rows[][2] = {{QStringLiteral("CarriageReturn"), address + u'\r' + evil},
                               {QStringLiteral("LineFeed"), address + u'\n' + evil},
                               {QStringLiteral("Nul"), address + QChar(0) + evil},
                               {QStringLiteral("Ftp"), QStringLiteral("ftp://127.0.0.1/cam.jpg")},
                               {QStringLiteral("File"), QStringLiteral("file:///etc/passwd")},
                               {QStringLiteral("Script"), QStringLiteral("javascript:alert(1)")}};
    ExplorerWin *browser = ExplorerWin::instance();
    for (const auto &row : rows) {
        SCOPED_TRACE(row[0].toStdString());
        dialogs.seen.clear();
        browser->urlText->setText(row[1]);
        browser->DoView();
        EXPECT_EQ(dialogs.seen, QStringList(QStringLiteral("Alerta")));
        EXPECT_EQ(browser->currCam(), nullptr);
    }
    for (const QString &scheme :
         {QStringLiteral("file:///etc/passwd"), QStringLiteral("javascript:alert(1)"), QStringLiteral(" \t ")}) {
        SCOPED_TRACE(scheme.toStdString());
        dialogs.seen.clear();
        Q_EMIT browser->userCamsList->FileDoubleClicked(linkFile(QStringLiteral("Trap"), scheme.toUtf8() + "\n0\n"));
        EXPECT_EQ(dialogs.seen, QStringList(QStringLiteral("Alerta")));
        EXPECT_EQ(browser->currCam(), nullptr);
    }
    Fixtures::settle(50);
    EXPECT_EQ(server.requestCount(), 0);
}

// A login written into the address is sent only to the server that asks for it: not
// as the referer, and not shown in the address field or the site links.
TEST_F(BrowserTest, ALoginInTheAddressIsNeitherShownNorSentAsReferer)
{
    server.setDefaultReply(Reply::raw("HTTP/1.0 401 Unauthorized\r\nWWW-Authenticate: Basic realm=\"cam\"\r\n\r\n"));
    server.enqueue(Reply::raw("HTTP/1.0 401 Unauthorized\r\nWWW-Authenticate: Basic realm=\"cam\"\r\n\r\n"));
    server.enqueue(Reply::ok(jpegOf(Qt::red)));
    const QString plain = server.url(QStringLiteral("/cam.jpg"));
    const QString withLogin = QString(plain).replace(QStringLiteral("http://"), QStringLiteral("http://ann:se%20cret@"));
    ExplorerWin *browser = ExplorerWin::instance();
    Q_EMIT browser->userCamsList->FileDoubleClicked(linkFile(QStringLiteral("Harbour"), withLogin.toUtf8() + "\n0\n"));
    ASSERT_TRUE(pictureShown(browser));
    EXPECT_TRUE(dialogs.seen.isEmpty()) << "no prompt: the address had the login";
    ASSERT_EQ(server.requestCount(), 2);
    for (const QByteArray &request : server.requests()) {
        EXPECT_FALSE(request.contains("se%20cret")) << request.constData();
        EXPECT_TRUE(request.contains(QByteArray("Referer: " + plain.toUtf8() + "\r\n"))) << request.constData();
    }
    EXPECT_TRUE(server.requests().at(1).contains(QByteArray("Authorization: Basic " + QByteArray("ann:se cret").toBase64())));
    EXPECT_EQ(browser->urlText->text(), plain);
    EXPECT_FALSE(browser->linksBut->rows().join(u' ').contains(u"ann"));
    browser->DoView(); // the field's address is the webcam on show's
    EXPECT_EQ(browser->currCam()->wcURL, withLogin);
    browser->Stop();
}

// A webcam of the user library taken on by a double-click: its info line (and what a
// screen reader reads of it) is its name and info, or its name alone, from the take-on
// to the picture, and still after Stop, which leaves the picture in the view: "No webcam
// being displayed." stands only over an empty view.
TEST_F(BrowserTest, TheInfoLineOfADoubleClickedWebcamIsItsNameAndInfo)
{
    server.setDefaultReply(Reply::ok(jpegOf(Qt::red)));
    const struct
    {
        const char *name;
        QString info;
        QString shown;
    } rows[] = {
        {"WithInfo", QStringLiteral("The old port"), QStringLiteral("Harbour: The old port")},
        {"NameAlone", QString(), QStringLiteral("Harbour")},
    };
    ExplorerWin *browser = ExplorerWin::instance();
    for (const auto &row : rows) {
        Q_EMIT browser->userCamsList->FileDoubleClicked(linkFile(QStringLiteral("Harbour"), camLines(row.info)));
        EXPECT_EQ(browser->infoText->text(), row.shown) << row.name;
        EXPECT_FALSE(browser->infoText->italic()) << row.name;
        EXPECT_EQ(QAccessible::queryAccessibleInterface(browser->infoText)->text(QAccessible::Name), row.shown)
            << row.name;
        ASSERT_TRUE(pictureShown(browser)) << row.name;
        EXPECT_EQ(browser->infoText->text(), row.shown) << row.name;
        browser->Stop();
        EXPECT_EQ(browser->infoText->text(), row.shown) << row.name;
        EXPECT_EQ(browser->currCam(), nullptr) << row.name;
        EXPECT_FALSE(browser->imagen->GetPicture().isNull()) << row.name;
        browser->imagen->SetPicture(QImage());
    }
}

// A login the user would not give (Cancel, or OK with both fields empty) is said in the
// info text, red and italic as the other failures; the webcam stays on show and is not
// refreshed, and View with its address asks once more.
TEST_F(BrowserTest, AGivenUpLoginIsSaidInTheInfoTextAndViewAsksAgain)
{
    struct Row
    {
        const char *name;
        bool pressOk;
    };
    const Row rows[] = {{"Cancel", false}, {"BothFieldsEmpty", true}};
    server.setDefaultReply(Reply::raw("HTTP/1.0 401 Unauthorized\r\nWWW-Authenticate: Basic realm=\"cam\"\r\n\r\n"));
    ExplorerWin *browser = ExplorerWin::instance();
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        dialogs.seen.clear();
        dialogs.look = [&row](QDialog &dialog) {
            if (row.pressOk && dialog.objectName() == u"winPassword")
                dialog.findChild<QPushButton *>(QStringLiteral("PushButton1"))->click();
        };
        const int before = server.requestCount();
        Q_EMIT browser->userCamsList->FileDoubleClicked(linkFile(QStringLiteral("Harbour"), camLines()));
        ASSERT_TRUE(Fixtures::waitUntil(
            [&] { return browser->infoText->text() == PictureDownloadCycle::loginRefusedText(); }))
            << browser->infoText->text().toStdString();
        EXPECT_EQ(dialogs.seen, QStringList(QStringLiteral("winPassword")));
        EXPECT_EQ(browser->infoText->tColor(), QColor(255, 0, 0));
        EXPECT_TRUE(browser->infoText->italic());
        ASSERT_NE(browser->currCam(), nullptr);
        EXPECT_EQ(browser->currCam()->wcName, u"Harbour");
        EXPECT_EQ(browser->windowTitle(), u"Oculora Browser: Harbour");
        EXPECT_EQ(browser->getBut->text(), u"View");
        EXPECT_FALSE(browser->cycle->updateTimer().isActive());
        EXPECT_FALSE(browser->cycle->timeout().isActive());
        EXPECT_EQ(server.requestCount(), before + 1);

        browser->DoView();
        ASSERT_TRUE(Fixtures::waitUntil([&] { return dialogs.seen.size() == 2 && browser->getBut->text() == u"View"; }));
        EXPECT_EQ(browser->infoText->text(), PictureDownloadCycle::loginRefusedText());
        EXPECT_EQ(server.requestCount(), before + 2);
        EXPECT_EQ(browser->currCam()->wcName, u"Harbour");
        EXPECT_FALSE(browser->cycle->updateTimer().isActive());
        browser->Stop();
    }
    dialogs.look = nullptr;
}

// A typed address with a login, named after itself: the title, the info line, the Go
// menu and the names in "recent.txt" show it without the login; the list keeps the
// address whole, owner-only.
TEST_F(BrowserTest, ALoginInATypedAddressIsNotPartOfItsName)
{
    server.setResponder([this](const QByteArray &request) {
        return request.contains("\r\nAuthorization: ") ? Reply::ok(jpegOf(Qt::red))
                                                        : Reply::ok("denied", "WWW-Authenticate: Basic\r\n", 401);
    });
    QTemporaryDir prefs;
    app.RecentList = std::make_unique<CRecentCams>(prefs.path());
    const QString plain = server.url(QStringLiteral("/cam.jpg"));
    const QString withLogin = QString(plain).replace(QStringLiteral("http://"), QStringLiteral("http://alice:s3cret@"));
    ExplorerWin *browser = ExplorerWin::instance();
    browser->urlText->setText(withLogin);
    browser->DoView();
    ASSERT_TRUE(pictureShown(browser));
    EXPECT_TRUE(dialogs.seen.isEmpty());
    const QString name = plain.mid(7);
    EXPECT_EQ(browser->currCam()->wcName, name);
    EXPECT_EQ(browser->windowTitle(), u"Oculora Browser: " + name);
    EXPECT_TRUE(browser->infoText->text().startsWith(name)) << browser->infoText->text().toStdString();
    EXPECT_EQ(Menu()->item(QStringLiteral("GoMenu"), 1)->Text(), name);
    browser->Stop();

    app.RecentList->SaveRecentFile();
    const QString recent = QDir(prefs.path()).filePath(QStringLiteral("recent.txt"));
    QFile file(recent);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QList<QByteArray> lines = file.readAll().split('\n');
    ASSERT_GE(lines.size(), 3);
    EXPECT_EQ(lines.at(1), name.toUtf8());
    EXPECT_EQ(lines.at(2), withLogin.toUtf8());
    EXPECT_EQ(QFileInfo(recent).permissions() & (QFile::ReadGroup | QFile::ReadOther), QFile::Permissions());
    app.RecentList->ClearRecent();
}

TEST_F(BrowserTest, ViewRefetchesTheWebcamOnShowUntilTheAddressIsTyped)
{
    server.setDefaultReply(Reply::ok(jpegOf(Qt::red)));
    ExplorerWin *browser = ExplorerWin::instance();
    browser->ViewOcul(QStringLiteral("Harbour,3,") + server.url(QStringLiteral("/cam.jpg")).mid(7)
                      + QStringLiteral(",Old") + CWebCam::kListComma + QStringLiteral("port,owner@example.org,12345"));
    const CWebCamPtr cam = browser->currCam();
    ASSERT_TRUE(cam);
    EXPECT_EQ(cam->wcInfo, u"Old,port");
    EXPECT_EQ(cam->wcRate, 3);
    EXPECT_EQ(browser->messageMenu->actions().size(), 2);
    ASSERT_TRUE(pictureShown(browser));

    browser->DoView();
    EXPECT_EQ(browser->currCam(), cam);

    // Backspace at its start changes nothing and forgets nothing; an edit that leaves
    // the text as it was, a character typed and taken back, forgets the webcam.
    browser->urlText->setFocus();
    browser->urlText->setCursorPosition(0);
    const QString typed = browser->urlText->text();
    QTest::keyClick(browser->urlText, Qt::Key_Backspace);
    EXPECT_EQ(browser->currCam(), cam);
    QTest::keyClick(browser->urlText, Qt::Key_X);
    QTest::keyClick(browser->urlText, Qt::Key_Backspace);
    EXPECT_EQ(browser->urlText->text(), typed);
    EXPECT_EQ(browser->currCam(), nullptr);
    EXPECT_EQ(browser->windowTitle(), u"Oculora Browser");
    // The picture stays, and so does what was said of it.
    EXPECT_FALSE(browser->imagen->GetPicture().isNull());
    EXPECT_EQ(browser->infoText->text(), u"Harbour: Old,port");
    browser->DoView();
    ASSERT_TRUE(browser->currCam());
    EXPECT_NE(browser->currCam(), cam);
    EXPECT_EQ(browser->currCam()->wcRate, 0);
    browser->Stop();
}

// A proxy that fails is named in the red text, in the socket's words: the webcam is not
// said to send no pictures, and it is fetched again at its rate.
TEST_F(BrowserTest, AFailingProxyIsNamedNotTheWebcam)
{
    REALEasyPrefs::SetPrefBoolean(QStringLiteral("UseProxy"), true);
    REALEasyPrefs::SetPrefString(QStringLiteral("proxyServer"), QStringLiteral("127.0.0.1"));
    REALEasyPrefs::SetPrefNumber(QStringLiteral("proxyPort"), server.serverPort());
    server.enqueue(Reply::ok("<html>login</html>", "Proxy-Authenticate: Basic realm=\"p\"\r\n", 407));
    server.setDefaultReply(Reply::hanging());
    ExplorerWin *browser = ExplorerWin::instance();
    Q_EMIT browser->userCamsList->FileDoubleClicked(linkFile(QStringLiteral("Harbour"), camLines()));
    ASSERT_TRUE(Fixtures::waitUntil([browser] { return browser->infoText->tColor() == QColor(255, 0, 0); }));
    EXPECT_NE(browser->currCam(), nullptr);
    EXPECT_EQ(browser->infoText->text(),
              QStringLiteral("The proxy 127.0.0.1:%1 answered with status 407.").arg(server.serverPort()));
    EXPECT_EQ(browser->infoText->tColor(), QColor(255, 0, 0));
}

// A server that answers with something unusable: the red text, with the reason first,
// never a silent stop. What may pass leaves the webcam on show, fetched again at its rate;
// a picture over the size a picture may be ends it, and nothing that needs a webcam stays on.
TEST_F(BrowserTest, AFailedDownloadShowsTheErrorAndGoesOnUnlessItCannotPass)
{
    const struct
    {
        const char *name;
        QByteArray answer;
        bool mayPass;
    } rows[] = {
        {"CutShort", "HTTP/1.0 200 OK\r\nContent-Length: 5000\r\n\r\nshort", true},
        {"NotHttp", "SSH-2.0-OpenSSH\r\n\r\n", true},
        {"OverTheCap", "HTTP/1.0 200 OK\r\nContent-Length: 99999999999\r\n\r\nabc", false},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        server.enqueue(Reply::ok(jpegOf(Qt::red)));
        server.enqueue(Reply::raw(row.answer));
        server.setDefaultReply(Reply::hanging());
        ExplorerWin *browser = ExplorerWin::instance();
        Q_EMIT browser->userCamsList->FileDoubleClicked(linkFile(QStringLiteral("Harbour"), camLines()));
        ASSERT_TRUE(pictureShown(browser));
        ASSERT_TRUE(browser->deskBut->isEnabled());
        browser->UpdateCurrentWebCam();
        ASSERT_TRUE(Fixtures::waitUntil([browser] { return browser->infoText->tColor() == QColor(255, 0, 0); }));
        const DownloadFailure failure = DownloadFailure::ofSocket(browser->cycle->Conexion(), server.url(QStringLiteral("/cam.jpg")));
        EXPECT_EQ(failure.mayPass, row.mayPass);
        EXPECT_EQ(browser->infoText->text().toStdString(), PictureDownloadCycle::failureText(failure).toStdString());
        EXPECT_TRUE(browser->infoText->text().startsWith(failure.text));
        EXPECT_EQ(browser->getBut->text(), u"View");
        EXPECT_EQ(browser->windowTitle(), row.mayPass ? u"Oculora Browser: Harbour" : u"Oculora Browser");
        for (MSXButton *button : {browser->deskBut, browser->voteBut, browser->dragBut, browser->mailBut})
            EXPECT_EQ(button->isEnabled(), row.mayPass);
        EXPECT_EQ(browser->linksBut->isEnabled(), row.mayPass);
        EXPECT_EQ(browser->cycle->updateTimer().isActive(), row.mayPass);
        EXPECT_EQ(browser->currCam() != nullptr, row.mayPass);
        EXPECT_FALSE(browser->imagen->GetPicture().isNull()) << "the last picture stays";
        browser->Stop();
    }
}

// A webcam that cannot be reached, or words typed where its address goes: the red text
// with the reason first, in the info text where the name stood, until the next picture;
// a proxy that failed, or words that are no address, are said alone, and no webcam is
// blamed. Words are quoted as typed, and end the webcam: fetched again, they would fail
// the same way. What may pass is fetched again at the rate, and stays said meanwhile.
// Words that are no address are not kept in the recent list.
TEST_F(BrowserTest, AFailureIsSaidInTheInfoTextUntilTheNextPicture)
{
    server.setDefaultReply(Reply::ok(jpegOf(Qt::red)));
    QTemporaryDir prefs;
    app.RecentList = std::make_unique<CRecentCams>(prefs.path());
    ExplorerWin *browser = ExplorerWin::instance();
    const QString working = server.url(QStringLiteral("/cam.jpg"));
    const QColor red(255, 0, 0);
    for (const FetchFailure &row : fetchFailures()) {
        SCOPED_TRACE(row.name);
        const QString failing = row.setUp(working);
        browser->urlText->setText(failing);
        browser->DoView();
        ASSERT_TRUE(Fixtures::waitUntil([&] { return browser->infoText->tColor() == red; }))
            << browser->infoText->text().toStdString();
        const QString reason = browser->cycle->Conexion().errorString();
        EXPECT_FALSE(reason.isEmpty());
        const QString said = browser->infoText->text();
        // What never reached a webcam blames none.
        const bool webcamReached = row.isAddress && !row.atTheProxy;
        EXPECT_EQ(said.endsWith(DownloadFailure::notSendingText()), webcamReached) << said.toStdString();
        EXPECT_EQ(said.contains(QStringLiteral("proxy")), row.atTheProxy) << said.toStdString();
        // The reason first, so that the one line shows it, without the address the field
        // shows: the socket's words from where they name what failed.
        EXPECT_FALSE(said.startsWith(DownloadFailure::notSendingText())) << said.toStdString();
        EXPECT_FALSE(said.startsWith(Utilidades::FormatURL(failing))) << said.toStdString();
        if (row.isAddress) {
            const QString front = Utilidades::FormatURL(failing) + QStringLiteral(": ");
            EXPECT_TRUE(said.startsWith(reason.startsWith(front) ? reason.mid(front.size()) : reason))
                << said.toStdString();
        } else {
            EXPECT_EQ(said.toStdString(), "\"" + failing.toStdString() + "\" is not a web address.");
            EXPECT_EQ(browser->windowTitle(), u"Oculora Browser");
        }
        EXPECT_EQ(browser->currCam() != nullptr, row.isAddress);
        EXPECT_EQ(browser->cycle->updateTimer().isActive(), row.isAddress);
        const CWebCamPtr recent = app.RecentList->entry(1);
        EXPECT_EQ(recent && recent->wcURL == failing, row.isAddress);
        if (row.isAddress) {
            // Fetched again, it stays said.
            browser->UpdateCurrentWebCam();
            ASSERT_TRUE(Fixtures::waitUntil([&] { return browser->cycle->updateTimer().isActive(); }));
            EXPECT_EQ(browser->infoText->text(), said);
        }

        endFetchFailure();
        browser->urlText->setText(working);
        browser->DoView();
        ASSERT_TRUE(Fixtures::waitUntil([&] { return browser->infoText->text() == CWebCam(working).wcName; }))
            << browser->infoText->text().toStdString();
        EXPECT_NE(browser->infoText->tColor(), red);
        browser->Stop();
    }
    app.RecentList->ClearRecent();
}

// What came in place of a picture (an error answer, a redirect, a page), or a webcam that
// took the request and stays silent, is said in the info text in the torn-off windows'
// words, first on its one line, through the tries after it, until the next picture. The
// webcam stays on show and is fetched again.
TEST_F(BrowserTest, WhatCameInPlaceOfAPictureIsSaidUntilTheNextPicture)
{
    server.setDefaultReply(Reply::ok(jpegOf(Qt::blue)));
    const QString host = QStringLiteral("127.0.0.1:%1").arg(server.serverPort());
    const QColor red(255, 0, 0);
    ExplorerWin *browser = ExplorerWin::instance();
    browser->cycle->timeout().setPeriods({kSilenceMs, kSilenceMs, kSilenceMs, kSilenceMs});
    for (const AnswerFailure &row : answerFailures()) {
        SCOPED_TRACE(row.name);
        const int before = server.requestCount();
        server.enqueue(row.reply);
        server.enqueue(row.reply);
        Q_EMIT browser->userCamsList->FileDoubleClicked(linkFile(QStringLiteral("Harbour"), camLines()));
        const QString said = row.said(host) + u' ' + DownloadFailure::notSendingText();
        ASSERT_TRUE(Fixtures::waitUntil([&] { return browser->infoText->text() == said; }))
            << browser->infoText->text().toStdString();
        EXPECT_EQ(browser->infoText->tColor(), red);
        EXPECT_NE(browser->currCam(), nullptr);
        EXPECT_EQ(browser->windowTitle(), u"Oculora Browser: Harbour");
        // The silent one is given up and asked again by itself; the others at View.
        if (!row.reply.hang) {
            EXPECT_TRUE(browser->cycle->updateTimer().isActive());
            browser->UpdateCurrentWebCam();
            ASSERT_TRUE(Fixtures::waitUntil(
                [&] { return server.requestCount() >= before + 2 && browser->cycle->updateTimer().isActive(); }));
            EXPECT_EQ(browser->infoText->text(), said);
            browser->UpdateCurrentWebCam();
        }
        ASSERT_TRUE(Fixtures::waitUntil([&] { return browser->infoText->tColor() != red; }, 10000))
            << browser->infoText->text().toStdString();
        EXPECT_EQ(browser->infoText->text(), u"Harbour: The old port");
        EXPECT_EQ(server.requestCount(), before + 3);
        browser->Stop();
    }
}

// After a failure that may pass (the proxy down for a moment, the webcam's server
// restarting), the browser goes on at its rate: the failure is said until the picture
// comes back by itself.
TEST_F(BrowserTest, AFailureThatMayPassIsFetchedAgainAtItsRateUntilThePictureComes)
{
    const QColor red(255, 0, 0);
    ExplorerWin *browser = ExplorerWin::instance();
    for (const bool proxy : {true, false}) {
        SCOPED_TRACE(proxy ? "ProxyDownForAMoment" : "ServerRestarting");
        const quint16 port = Fixtures::freeLocalPort();
        ScriptedServer restarted;
        QString address = server.url(QStringLiteral("/cam.jpg"));
        server.setDefaultReply(Reply::ok(jpegOf(Qt::blue)));
        if (proxy) {
            REALEasyPrefs::SetPrefBoolean(QStringLiteral("UseProxy"), true);
            REALEasyPrefs::SetPrefString(QStringLiteral("proxyServer"), QStringLiteral("127.0.0.1"));
            REALEasyPrefs::SetPrefNumber(QStringLiteral("proxyPort"), port);
        } else {
            address = QStringLiteral("http://127.0.0.1:%1/cam.jpg").arg(port);
            restarted.setDefaultReply(Reply::ok(jpegOf(Qt::blue)));
        }
        browser->urlText->setText(address);
        browser->DoView();
        ASSERT_TRUE(Fixtures::waitUntil([&] { return browser->infoText->tColor() == red; }))
            << browser->infoText->text().toStdString();
        const QString said = browser->infoText->text();
        EXPECT_EQ(said.contains(QStringLiteral("proxy")), proxy) << said.toStdString();
        ASSERT_NE(browser->currCam(), nullptr);
        ASSERT_TRUE(browser->cycle->updateTimer().isActive());
        // Back, and a short rate: nothing more is done by the user.
        if (proxy)
            endFetchFailure();
        else
            ASSERT_TRUE(restarted.listenLocal(port));
        browser->cycle->updateTimer().setInterval(50);
        ASSERT_TRUE(Fixtures::waitUntil([&] { return browser->infoText->tColor() != red; }, 10000))
            << browser->infoText->text().toStdString();
        EXPECT_TRUE(browser->imagen->GetPicture().pixelColor(10, 10).blue() > 200);
        browser->Stop();
    }
}

// A picture that cannot be read (refused by a bound, or damaged): the red text and the
// idle look, the last picture stays and the webcam goes on refreshing. One refused for
// the memory its decode would take says so, and blames no webcam.
TEST_F(BrowserTest, APictureThatCannotBeReadShowsTheErrorAndTheRefreshGoesOn)
{
    const struct
    {
        const char *name;
        QByteArray picture;
        const QString &text;
    } rows[] = {
        {"Damaged", HostilePictures::headerOnlyJpeg(), DownloadFailure::notSendingText()},
        // Its decoder would keep 768 MB.
        {"TooLargeForTheMemory", HostilePictures::jpegDeclaring({16384, 16384}, 586'000, true),
         DownloadFailure::tooLargeText()},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        server.enqueue(Reply::ok(jpegOf(Qt::red)));
        server.enqueue(Reply::ok(row.picture));
        ExplorerWin *browser = ExplorerWin::instance();
        const int requests = server.requestCount();
        Q_EMIT browser->userCamsList->FileDoubleClicked(linkFile(QStringLiteral("Harbour"), camLines()));
        // The good picture was asked for (the row before left one on show).
        ASSERT_TRUE(Fixtures::waitUntil([&] { return server.requestCount() > requests; }));
        ASSERT_TRUE(pictureShown(browser));
        browser->UpdateCurrentWebCam();
        ASSERT_TRUE(Fixtures::waitUntil([&] { return browser->infoText->text() == row.text; }, 30000))
            << browser->infoText->text().toStdString();
        EXPECT_EQ(browser->infoText->tColor(), QColor(255, 0, 0));
        EXPECT_EQ(browser->getBut->text(), u"View");
        EXPECT_FALSE(browser->fetchBar->isVisible());
        EXPECT_EQ(browser->progBar->value(), 0);
        EXPECT_NE(browser->currCam(), nullptr);
        EXPECT_TRUE(browser->cycle->updateTimer().isActive());
        EXPECT_FALSE(browser->imagen->GetPicture().isNull()) << "the last picture stays";
        browser->Stop();
    }
}

TEST_F(BrowserTest, ClosingHidesItStopsTheDownloadAndOnlyTheQuitClosesIt)
{
    server.setDefaultReply(Reply::hanging());
    ExplorerWin *browser = ExplorerWin::instance();
    EXPECT_EQ(ExplorerWin::instance(), browser);
    QSignalSpy hidden(browser, &ExplorerWin::hiddenByClose);
    browser->show();
    Q_EMIT browser->userCamsList->FileDoubleClicked(linkFile(QStringLiteral("Harbour"), camLines()));
    ASSERT_TRUE(Fixtures::waitUntil([this] { return server.requestCount() == 1; }));

    EXPECT_FALSE(browser->close());
    EXPECT_FALSE(browser->isVisible());
    EXPECT_EQ(hidden.count(), 1);
    ASSERT_NE(browser->currCam(), nullptr) << "kept, to be fetched once shown";
    EXPECT_FALSE(browser->cycle->Conexion().isBusy());
    EXPECT_FALSE(browser->cycle->timeout().isActive());
    EXPECT_FALSE(browser->cycle->updateTimer().isActive());
    EXPECT_EQ(REALEasyPrefs::GetPrefBounds(QStringLiteral("WebCamWin"), {}), QRect());

    browser->setGeometry(40, 50, 951, 703);
    app.Close();
    EXPECT_EQ(REALEasyPrefs::GetPrefBounds(QStringLiteral("WebCamWin"), {}), QRect(40, 50, 951, 703));
    EXPECT_EQ(hidden.count(), 1);
}

// Hidden by each of its roads while it shows a webcam, the browser fetches nothing;
// shown again it shows that webcam and fetches it at once, unless what shows it takes
// on another webcam, which alone is fetched.
TEST_F(BrowserTest, ShownAgainItShowsAndFetchesTheWebcamItShowed)
{
    server.setDefaultReply(Reply::ok(jpegOf(Qt::red)));
    ExplorerWin *browser = ExplorerWin::instance();
    const auto byClose = [](ExplorerWin *b) { EXPECT_FALSE(b->close()); };
    // As Windows ▸ Hide Oculora Browser (Ctrl+I) and the tray's menu do.
    const auto byMenu = [](ExplorerWin *b) {
        b->Suspend();
        b->hide();
    };
    const auto shown = [](ExplorerWin *b) { b->show(); };
    const struct
    {
        const char *name;
        std::function<void(ExplorerWin *)> hide;
        std::function<void(ExplorerWin *)> show;
        const char *fetched;
    } rows[] = {
        {"CloseBox", byClose, shown, "GET /cam.jpg "},
        {"CloseWindow", [](ExplorerWin *b) { b->MenuAction(QStringLiteral("FileClose"), 0); }, shown,
         "GET /cam.jpg "},
        {"WindowsMenu", byMenu, shown, "GET /cam.jpg "},
        {"HiddenMidDownload", byMenu, shown, "GET /cam.jpg "},
        {"NewCamsMenu", byMenu,
         [this](ExplorerWin *b) {
             b->ViewOcul(QStringLiteral("Other,3,") + server.url(QStringLiteral("/other.jpg")) + QStringLiteral(",,,"));
         },
         "GET /other.jpg "},
        {"RecentMenu", byClose,
         [this](ExplorerWin *b) {
             b->GetNewWebCam(std::make_shared<CWebCam>(server.url(QStringLiteral("/other.jpg"))));
             b->show();
         },
         "GET /other.jpg "},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        const bool midDownload = QLatin1String(row.name) == u"HiddenMidDownload";
        browser->show();
        const int taken = server.requestCount();
        if (midDownload)
            server.enqueue(Reply::hanging());
        Q_EMIT browser->userCamsList->FileDoubleClicked(linkFile(QStringLiteral("Harbour"), camLines()));
        const CWebCamPtr cam = browser->currCam();
        ASSERT_TRUE(cam);
        if (midDownload)
            ASSERT_TRUE(Fixtures::waitUntil([&] { return server.requestCount() > taken; }));
        else
            ASSERT_TRUE(pictureShown(browser));
        const int before = server.requestCount();

        row.hide(browser);
        EXPECT_FALSE(browser->isVisible());
        EXPECT_EQ(browser->currCam(), cam);
        EXPECT_FALSE(browser->cycle->Conexion().isBusy());
        EXPECT_FALSE(browser->cycle->timeout().isActive());
        EXPECT_FALSE(browser->cycle->updateTimer().isActive());
        EXPECT_EQ(browser->getBut->text(), u"View");
        Fixtures::settle(100);
        EXPECT_EQ(server.requestCount(), before);

        row.show(browser);
        ASSERT_TRUE(Fixtures::waitUntil([&] { return server.requestCount() > before; }));
        ASSERT_TRUE(Fixtures::waitUntil([&] { return !browser->fetchBar->isVisible(); }));
        Fixtures::settle(100);
        ASSERT_EQ(server.requestCount(), before + 1) << "one fetch, of the webcam on show";
        EXPECT_TRUE(server.requests().constLast().startsWith(row.fetched));
        ASSERT_TRUE(pictureShown(browser));
        if (QByteArray(row.fetched).contains("/cam.jpg")) {
            EXPECT_EQ(browser->currCam(), cam);
            EXPECT_EQ(browser->windowTitle(), u"Oculora Browser: Harbour");
            EXPECT_EQ(browser->infoText->text(), u"Harbour: The old port");
        }
        EXPECT_TRUE(browser->cycle->updateTimer().isActive());
        browser->Stop();
        browser->imagen->SetPicture(QImage());
    }
}

struct LinksCase
{
    const char *name;
    const char *url;
    QStringList rows; // empty text: separator
};

void PrintTo(const LinksCase &row, std::ostream *out) { *out << row.name; }

class LinksButton : public ::testing::TestWithParam<LinksCase>
{
};

TEST_P(LinksButton, OneRowPerLevelOfThePath)
{
    CLinksBut button;
    button.SetURL(QString::fromUtf8(GetParam().url));
    EXPECT_EQ(button.rows(), GetParam().rows);
    EXPECT_EQ(button.isEnabled(), !GetParam().rows.isEmpty());
}

INSTANTIATE_TEST_SUITE_P(
    Addresses, LinksButton,
    ::testing::Values(LinksCase{"TwoFolders", "http://cams.example.org/a/b/pic.jpg",
                                {"cams.example.org", "", "cams.example.org/a", "cams.example.org/a/b"}},
                      LinksCase{"TopOfTheSite", "http://cams.example.org/pic.jpg", {"cams.example.org"}},
                      LinksCase{"EndsWithSlash", "http://h/a/", {"h", "", "h/a"}},
                      LinksCase{"Secure", "https://h/a/p.jpg", {"h", "", "h/a"}},
                      LinksCase{"AmpersandInQuery", "http://h/cam.php?a=1&b=2/x", {"h", "", "h/cam.php?a=1&b=2"}},
                      LinksCase{"Empty", "", {}}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(LinksButtonChoice, OpensTheLevelWithTheAddresssScheme)
{
    DismissAll dialogs;
    Runtime::ScopedDialogScript scope(&dialogs);
    CLinksBut button;
    button.SetURL(QStringLiteral("https://h/a/p.jpg"));
    button.chooseRow(2);
    button.chooseRow(1); // the separator
    EXPECT_EQ(dialogs.urls, QStringList(QStringLiteral("https://h/a")));

    // Chosen in its menu, the row opens once the choice has its answer, even when the
    // webcam changes meanwhile.
    QMenu *menu = button.menu();
    ASSERT_NE(menu, nullptr);
    menu->actions().at(0)->trigger();
    EXPECT_EQ(dialogs.urls.size(), 1);
    button.SetURL(QStringLiteral("http://other/x/y.jpg"));
    QCoreApplication::processEvents();
    EXPECT_EQ(dialogs.urls, QStringList({QStringLiteral("https://h/a"), QStringLiteral("https://h")}));
}

} // namespace

TEST_F(BrowserTest, TheDesktopButtonHandsTheWebcamOnShowToTheDesktopDialog)
{
    server.setDefaultReply(Reply::ok(jpegOf(Qt::red)));
    ExplorerWin *browser = ExplorerWin::instance();
    Q_EMIT browser->userCamsList->FileDoubleClicked(linkFile(QStringLiteral("Harbour"), camLines()));
    ASSERT_TRUE(pictureShown(browser));

    // The dialog as it opens: the picture, the address and the rate row.
    struct Look final : Runtime::DialogScript
    {
        int answerModal(QDialog &dialog) override
        {
            seen << dialog.objectName();
            if (auto *desk = qobject_cast<SetDeskCamDlg *>(&dialog)) {
                url = desk->url;
                row = desk->findChild<QComboBox *>(QStringLiteral("rateMenu"))->currentIndex();
                picture = desk->findChild<CPictScroller *>(QStringLiteral("preview"))->currPicture().size();
            }
            dialog.reject();
            return dialog.result();
        }
        void beeped() override { ++beeps; }
        QStringList seen;
        QString url;
        int row = -1;
        QSize picture;
        int beeps = 0;
    } look;
    Runtime::ScopedDialogScript scope(&look);
    const struct {
        int menuRow;
        int dialogRow;
    } rates[] = {{3, 3}, {8, 0}}; // the browser's "Immediately" has no desktop row
    for (const auto &rate : rates) {
        browser->timeMenu->menu()->actions().at(rate.menuRow)->trigger();
        Q_EMIT browser->deskBut->Action(QString(), -2);
        EXPECT_EQ(look.seen.last(), QStringLiteral("SetDeskCamDlg"));
        EXPECT_EQ(look.url, server.url(QStringLiteral("/cam.jpg")));
        EXPECT_EQ(look.row, rate.dialogRow) << rate.menuRow;
        EXPECT_EQ(look.picture, QSize(64, 48));
    }
    // The desktop keeps an address alone: a login on the webcam's credentials line goes
    // with it, for the desktop's socket to answer the host.
    browser->currCam()->wcPass = QStringLiteral("alice:s3cret");
    Q_EMIT browser->deskBut->Action(QString(), -2);
    EXPECT_EQ(look.url,
              server.url(QStringLiteral("/cam.jpg")).replace(QStringLiteral("http://"), QStringLiteral("http://alice:s3cret@")));
    EXPECT_TRUE(app.DeskCams.isEmpty());

    // With no webcam on show there is nothing to put on the desktop.
    browser->Stop();
    const qsizetype shown = look.seen.size();
    Q_EMIT browser->deskBut->Action(QString(), -2);
    EXPECT_EQ(look.seen.size(), shown);
    EXPECT_EQ(look.beeps, 1);
}
