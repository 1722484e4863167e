/*
 * Tests the search window on a fixture holding two libraries: menu entry 0 reads the standard one
 * (Spain, France) and entry 1 the user's (Mine, Other). Each test opens windows through newWindow,
 * sets the library and text, starts a search with Find, Return or DoFind, and waits for
 * searchFinished before reading the found list and its group's title. The tests cover
 * screen-reader names, which buttons are enabled, captions and beeps, handing found rows to the
 * browser, Ctrl+. cancelling one window's search, and refusing to close or quit while a search
 * runs. TearDown deletes every window still open.
 */
#include <QGroupBox>
#include <QPointer>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QAbstractItemView>
#include <QComboBox>
#include <QSignalSpy>

#include "common/accessibletree.h"
#include "controls/customtabpaneltabs.h"
#include "fixtures/scriptedserver.h"
#include "tools/searchthread.h"
#include "tools/searchwin.h"
#include "browser/testpictures.h"
#include "toolsfixture.h"

namespace {

class SearchWinTest : public ToolsFixture
{
public:
    // The standard library gets three webcams; the user's gets Mine/Harbour, Mine/Beach and the
    // empty folder Other/. The JPEG is not of the text kind, so a search for "spa" still counts
    // only Spain, Madrid and Sevilla.
    SearchWinTest()
        : ToolsFixture({"Spain/Madrid", "Spain/Sevilla", "France/Paris"}, {"Mine/Harbour", "Mine/Beach", "Other/"})
    {
        // A picture beside the webcams.
        standard.write(QStringLiteral("Spain/Madrid.jpg"), jpegOf(Qt::darkCyan));
    }
    void TearDown() override
    {
        // Every window still listed is deleted before the fixture's own teardown, so none carries
        // into the next test.
        for (SearchWin *window : SearchWin::windows())
            delete window;
        ToolsFixture::TearDown();
    }

    // A new search window, past its opening timer.
    SearchWin *newWindow()
    {
        SearchWin *window = SearchWin::NewSearch();
        // EXPECT rather than ASSERT: the window is returned even if its timer is still running
        // after 5 seconds.
        EXPECT_TRUE(QTest::qWaitFor([window] { return !window->Timer1->isActive(); }, 5000));
        return window;
    }
    // Types the text and runs the search to its end.
    static void search(SearchWin *window, const QString &text, int library = 0)
    {
        // Index 0 is the standard library and index 1 the user's, as FoundRowsReachTheBrowser
        // shows by the tab it turns to.
        window->folderMenu->setCurrentIndex(library);
        window->textField->setText(text);
        // The spy exists before the click, so a finish signalled during the click is still caught;
        // the ASSERT only leaves this helper, not the test.
        QSignalSpy done(window, &SearchWin::searchFinished);
        window->findBut->click();
        ASSERT_TRUE(done.wait(5000));
    }
    // A library big enough that a walk is still going when the test acts on it.
    void fillUserLibrary(int folders, int files)
    {
        // With (40, 100) this adds 4000 link files named "Big f/cam i".
        for (int f = 0; f < folders; ++f)
            for (int i = 0; i < files; ++i)
                user.add(QStringLiteral("Big %1/cam %2").arg(f).arg(i));
    }
};

// Every control is read by a name of its own; the library menu and the list it opens
// by their label.
TEST_F(SearchWinTest, AScreenReaderReadsEveryControlByName)
{
    SearchWin *window = newWindow();
    // An empty list means no shown control lacks an accessible name.
    EXPECT_EQ(AccessibleTree::namelessShown(window), QStringList());
    EXPECT_EQ(AccessibleTree::misread({
                  {"text", window->textField, QAccessible::EditableText, QStringLiteral("Name to Find")},
                  {"library", window->folderMenu, QAccessible::ComboBox, QStringLiteral("Find Cam in")},
                  {"library list", window->folderMenu->view(), QAccessible::List, QStringLiteral("Find Cam in")},
              }),
              QStringList());
}

TEST_F(SearchWinTest, OpensWithItsButtonsOffAndFindFollowsTheText)
{
    SearchWin *window = newWindow();
    EXPECT_EQ(window->windowTitle(), u"Search Webcam");
    EXPECT_EQ(window->foundGroup->title(), u"Found Cams");
    EXPECT_EQ(window->folderMenu->currentText(), u"Oculora Cams");
    EXPECT_FALSE(window->header.arrows->isVisible());
    for (QPushButton *button : {window->findBut, window->viewBut, window->showBut})
        EXPECT_FALSE(button->isEnabled()) << button->objectName().toStdString();
    QTest::keyClick(window->textField, Qt::Key_M);
    EXPECT_TRUE(window->findBut->isEnabled());
    QTest::keyClick(window->textField, Qt::Key_Backspace);
    EXPECT_FALSE(window->findBut->isEnabled());

    // Return with no text does nothing; with text it searches as Find does.
    QTest::keyClick(window->textField, Qt::Key_Return);
    // Return with an empty field starts no search, so aSearch stays null.
    EXPECT_FALSE(window->aSearch);
    QTest::keyClicks(window->textField, QStringLiteral("spa"));
    QSignalSpy done(window, &SearchWin::searchFinished);
    QTest::keyClick(window->textField, Qt::Key_Enter);
    ASSERT_TRUE(window->aSearch);
    // While a search runs the text and the library cannot change.
    EXPECT_FALSE(window->textField->isEnabled());
    EXPECT_FALSE(window->folderMenu->isEnabled());
    EXPECT_EQ(window->foundGroup->title(), u"Searching... (Press Ctrl+. to Cancel)");
    ASSERT_TRUE(done.wait(5000));
    // The folder "Spain" comes before its contents, and rows show names without their paths.
    EXPECT_EQ(namesOf(window->foundList), QStringList({"Spain", "Madrid", "Sevilla"}));
}

struct CaptionCase
{
    const char *name;
    const char *text;
    const char *caption;
    // How many beeps the dialogs fixture should have heard; only a search that finds nothing
    // beeps.
    int beeps;
};

void PrintTo(const CaptionCase &row, std::ostream *out) { *out << row.name; }

class SearchCaptions : public SearchWinTest, public ::testing::WithParamInterface<CaptionCase>
{
};

TEST_P(SearchCaptions, TellTheCountWithTheQuotedTextAndSoundWhenNothingIsFound)
{
    SearchWin *window = newWindow();
    search(window, QString::fromUtf8(GetParam().text));
    EXPECT_EQ(window->foundGroup->title(), QString::fromUtf8(GetParam().caption));
    EXPECT_EQ(dialogs->beeps(), GetParam().beeps);
    // The controls are back, the text selected for the next search.
    EXPECT_TRUE(window->textField->isEnabled());
    EXPECT_TRUE(window->findBut->isEnabled());
    EXPECT_TRUE(window->folderMenu->isEnabled());
    // The whole text is selected, so typing replaces it.
    EXPECT_EQ(window->textField->selectedText(), QString::fromUtf8(GetParam().text));
    EXPECT_FALSE(window->IsRunning());
}

INSTANTIATE_TEST_SUITE_P(Cases, SearchCaptions,
                         ::testing::Values(CaptionCase{"several", "spa", "3 items found for \"spa\"", 0},
                                           CaptionCase{"one", "paris", "1 item found for \"paris\"", 0},
                                           CaptionCase{"none", "zzz", "No items found for \"zzz\"", 1}),
                         [](const ::testing::TestParamInfo<CaptionCase> &info) { return std::string(info.param.name); });

TEST_F(SearchWinTest, FoundRowsReachTheBrowser)
{
    SearchWin *window = newWindow();
    // Starting on tab 0 shows that Show Location turns to tab 1.
    browser->Tabs->setValue(0);
    search(window, QStringLiteral("e"), 1);
    // Flat rows: a folder row never opens.
    ASSERT_EQ(namesOf(window->foundList), QStringList({"Mine", "Beach", "Harbour", "Other"}));
    window->foundList->selectRow(0);
    window->foundList->setRowExpanded(0, true);
    // Expanding the folder row adds nothing, since the list is flat.
    EXPECT_EQ(window->foundList->rowCount(), 4);
    // A folder row can be shown but not viewed.
    EXPECT_FALSE(window->viewBut->isEnabled());
    EXPECT_TRUE(window->showBut->isEnabled());

    // Show Location turns the browser to the searched library and selects the item.
    window->foundList->selectRow(2);
    EXPECT_TRUE(window->viewBut->isEnabled());
    window->showBut->click();
    EXPECT_EQ(browser->Tabs->value(), 1);
    EXPECT_EQ(browser->userCamsList->GetSelectedItem(), user.path("Mine/Harbour"));
    EXPECT_TRUE(browser->isVisible());

    // View Webcam hands the webcam over.
    window->viewBut->click();
    ASSERT_TRUE(browser->currCam());
    EXPECT_EQ(browser->currCam()->wcName, u"Harbour");

    // A double-clicked folder is shown without turning the tab.
    browser->Tabs->setValue(0);
    window->foundList->selectRow(3);
    // The double-click signal is emitted directly with the folder's path.
    Q_EMIT window->foundList->FolderDoubleClicked(user.path("Other/"));
    EXPECT_EQ(browser->Tabs->value(), 0);
    EXPECT_EQ(browser->userCamsList->GetSelectedItem(), user.path("Other/"));

    // A link file gone since the search shows nothing.
    QFile::remove(user.path("Mine/Beach"));
    // The current cam is cleared first, so the check below reflects this double-click alone.
    browser->ForgetCurrentCam();
    Q_EMIT window->foundList->FileDoubleClicked(user.path("Mine/Beach"));
    EXPECT_FALSE(browser->currCam());
}

TEST_F(SearchWinTest, CtrlPeriodCancelsWhereverTheFocusIsAndOnlyThatWindow)
{
    // 4000 files keep both walks running long enough for the key press to land mid-search.
    fillUserLibrary(40, 100);
    SearchWin *first = newWindow();
    SearchWin *second = newWindow();
    QSignalSpy firstDone(first, &SearchWin::searchFinished);
    QSignalSpy secondDone(second, &SearchWin::searchFinished);
    for (SearchWin *window : {first, second}) {
        window->folderMenu->setCurrentIndex(1);
        window->textField->setText(QStringLiteral("cam"));
        window->DoFind();
    }
    // Without the Control key the period is only a key.
    QTest::keyClick(first->foundList, Qt::Key_Period);
    EXPECT_FALSE(first->aSearch->canceled());
    // The cancel reaches only the window whose list has the focus.
    QTest::keyClick(first->foundList, Qt::Key_Period, Qt::ControlModifier);
    EXPECT_TRUE(first->aSearch->canceled());
    EXPECT_FALSE(second->aSearch->canceled());
    // Either may end first.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !firstDone.isEmpty() && !secondDone.isEmpty(); }, 10000));

    // How far the walk came before the key depends on the machine; the caption
    // tells what was found.
    const int found = first->foundList->rowCount();
    const QString caption = found == 0 ? QStringLiteral("No items found for \"cam\"")
                            : found == 1 ? QStringLiteral("1 item found for \"cam\"")
                                         : QStringLiteral("%1 items found for \"cam\"").arg(found);
    EXPECT_EQ(first->foundGroup->title(), caption);
    // The second search was never cancelled, so it finds every file.
    EXPECT_EQ(second->foundList->rowCount(), 4000);
    EXPECT_EQ(second->foundGroup->title(), u"4000 items found for \"cam\"");
    // Rows keep the walk's order.
    EXPECT_EQ(second->foundList->rowPath(0), user.path("Big 0/cam 0"));
    // Walk order sorts names as text: "Big 9" comes after "Big 39" and "cam 99" after "cam 9", so
    // the last of 4000 rows is Big 9/cam 99.
    EXPECT_EQ(second->foundList->rowPath(3999), user.path("Big 9/cam 99"));
}

TEST_F(SearchWinTest, RefusesToCloseOrQuitWhileSearchingThenStoresItsBounds)
{
    fillUserLibrary(20, 100);
    SearchWin *window = newWindow();
    window->folderMenu->setCurrentIndex(1);
    window->textField->setText(QStringLiteral("cam"));
    QSignalSpy done(window, &SearchWin::searchFinished);
    window->DoFind();
    // Both a close and a quit are refused while the search runs; the refusal shows the
    // SearchInProgress alert.
    EXPECT_FALSE(window->close());
    EXPECT_FALSE(SearchWin::mayQuit());
    ASSERT_TRUE(done.wait(5000));
    EXPECT_TRUE(dialogs->seen().contains(u"SearchInProgress"));
    EXPECT_TRUE(window->isVisible());

    // Once the search has ended quitting is allowed again.
    EXPECT_TRUE(SearchWin::mayQuit());
    const QPointer<SearchWin> alive(window);
    EXPECT_TRUE(window->close());
    // The close ends in a deferred delete; posting those events lets the QPointer see the window
    // gone.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(alive);
    // The closed window has stored its bounds under the "SearchWin" preference.
    EXPECT_FALSE(REALEasyPrefs::GetPrefString(QStringLiteral("SearchWin"), QString()).isEmpty());
}

TEST_F(SearchWinTest, TheRefusalWaitsInARealModalLoopWhileTheSearchEnds)
{
    // Without the scripted dialogs the alert runs a real modal loop, answered by answerRealModal.
    dialogs.reset();
    fillUserLibrary(20, 100);
    SearchWin *window = newWindow();
    window->folderMenu->setCurrentIndex(1);
    window->textField->setText(QStringLiteral("cam"));
    QSignalSpy done(window, &SearchWin::searchFinished);
    window->DoFind();
    QString seen;
    // The alert stays up until the search has ended under it.
    answerRealModal(QString(), &seen, [&done] { return !done.isEmpty(); });
    EXPECT_FALSE(window->close());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !seen.isEmpty(); }, 10000));
    EXPECT_EQ(seen, u"SearchInProgress");
    // The search ran to its end while the alert was up: 20 folders × 100 files = 2000 rows.
    EXPECT_EQ(window->foundList->rowCount(), 2000);
    EXPECT_TRUE(window->isVisible());
    EXPECT_TRUE(window->close());
}

TEST_F(SearchWinTest, AQuitWithoutAskingStopsTheSearchAndClosesEveryWindow)
{
    fillUserLibrary(20, 100);
    SearchWin *window = newWindow();
    newWindow();
    window->folderMenu->setCurrentIndex(1);
    window->textField->setText(QStringLiteral("cam"));
    window->DoFind();
    // closeAll stops the running search without asking, so no dialog is seen.
    SearchWin::closeAll();
    // A short wait lets the closed windows be removed before the checks.
    QTest::qWait(20);
    EXPECT_TRUE(SearchWin::windows().isEmpty());
    EXPECT_FALSE(REALEasyPrefs::GetPrefString(QStringLiteral("SearchWin"), QString()).isEmpty());
    EXPECT_TRUE(dialogs->seen().isEmpty());
}

} // namespace
