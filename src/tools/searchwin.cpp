/*
 * Runs the search window: it reads a text and a library choice, hands them to a SearchThread, and
 * lists what that thread reports in a file list whose selection drives the View and Show buttons.
 * Every open window is kept in g_windows, in the order the windows were built; the static helpers
 * walk that list to answer or carry out a quit. A ToolRun per window carries the running flag,
 * refuses closes while the walk runs and routes the cancel key to Cancel. The window deletes
 * itself on close, and its destructor unlists it and deletes its thread.
 */
#include "tools/searchwin.h"

#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

#include "app/app.h"
#include "app/menubar.h"
#include "app/menuitem.h"
#include "app/prefwindow.h"
#include "app/screenplacement.h"
#include "app/utilidades.h"
#include "browser/cfilelist.h"
#include "controls/accessiblecontrols.h"
#include "controls/edgelocks.h"
#include "controls/labelledcombobox.h"
#include "runtime/dialogseam.h"
#include "tools/browserreach.h"
#include "tools/searchthread.h"

namespace {

// Appended by the constructor and emptied by the destructor, so it holds exactly the windows still
// alive.
QList<SearchWin *> g_windows;

// Sets the control's geometry, in the window's starting 397 x 313 frame, and hands the four lock
// flags to EdgeLocks together with it.
void place(QWidget *control, int left, int top, int width, int height, EdgeLocks::Locks locks = {})
{
    control->setGeometry(left, top, width, height);
    EdgeLocks::set(control, locks);
}

constexpr EdgeLocks::Locks kLeftTopRight{true, true, true, false};
constexpr EdgeLocks::Locks kAll{true, true, true, true};
constexpr EdgeLocks::Locks kTopRight{false, true, true, false};
constexpr EdgeLocks::Locks kLeftBottom{true, false, false, true};

// The application font at 10 points, bold or plain; every control of the window except the header
// uses it.
QFont smallFont(bool bold)
{
    QFont font = QApplication::font();
    font.setPointSize(10);
    font.setBold(bold);
    return font;
}

} // namespace

SearchWin *SearchWin::NewSearch()
{
    auto *window = new SearchWin;
    window->show();
    window->raise();
    window->activateWindow();
    return window;
}

SearchWin *SearchWin::instance()
{
    // A new window made here is not shown, unlike the one from NewSearch.
    return g_windows.isEmpty() ? new SearchWin : g_windows.first();
}

QList<SearchWin *> SearchWin::windows()
{
    return g_windows;
}

bool SearchWin::mayQuit()
{
    // Stops at the first window whose run refuses the close; that window's ToolRun queues its
    // alert, and the windows after it are not asked.
    for (SearchWin *window : std::as_const(g_windows)) {
        if (window->CancelClose())
            return false;
    }
    return true;
}

void SearchWin::closeAll()
{
    // Iterates over a copy: closing a window deletes it, and its destructor removes it from
    // g_windows during the loop.
    const QList<SearchWin *> windows = g_windows;
    for (SearchWin *window : windows) {
        // The thread is deleted before the window closes, so no found rows or done signal can
        // reach a deleted window.
        window->m_run->closeForQuit([window] { delete std::exchange(window->aSearch, nullptr); });
    }
}

SearchWin::SearchWin()
    : QWidget(nullptr, Qt::Tool),
      m_run(new ToolRun(this,
                        {QStringLiteral("SearchInProgress"), tr("Search in Progress"),
                         tr("A search is in progress, please wait until done to close the Search window.")},
                        [this] { Cancel(); }))
{
    // A close that is not refused deletes the window, so every close ends in the destructor.
    setAttribute(Qt::WA_DeleteOnClose);
    setObjectName(QStringLiteral("SearchWin"));
    setWindowTitle(tr("Search Webcam"));
    AccessibleControls::setRole(this, QAccessible::Window);
    resize(397, 313);
    setMinimumSize(350, 285);
    makeControls();
    // With no place stored, it opens over the window it was chosen from.
    Utilidades::opensOverItsWindow(this);
    REALEasyPrefs::GetPrefWindow(QStringLiteral("SearchWin"), this);
    // Listed only after its controls and stored placement are in place.
    g_windows.append(this);
    // Open: the text field takes the keyboard focus.
    textField->setFocus();
}

SearchWin::~SearchWin()
{
    g_windows.removeAll(this);
    // The thread is deleted before the controls it reports to go away with the QWidget base.
    delete std::exchange(aSearch, nullptr);
}

void SearchWin::makeControls()
{
    header.make(this, 397, tr("Search Webcam"));

    GroupBox1 = new QGroupBox(this);
    place(GroupBox1, 8, 34, 381, 42, kLeftTopRight);

    foundGroup = new QGroupBox(tr("Found Cams"), this);
    foundGroup->setObjectName(QStringLiteral("foundGroup"));
    foundGroup->setFont(smallFont(true));
    place(foundGroup, 8, 108, 381, 170, kAll);

    textField = new QLineEdit(this);
    textField->setObjectName(QStringLiteral("textField"));
    textField->setFont(smallFont(false));
    textField->setAccessibleName(tr("Name to Find"));
    place(textField, 18, 44, 278, 22, kLeftTopRight);
    textField->installEventFilter(this);
    connect(textField, &QLineEdit::textChanged, this, &SearchWin::textField_TextChange);

    foundList = new CFileList(this);
    foundList->setObjectName(QStringLiteral("foundList"));
    foundList->setFont(smallFont(false));
    foundList->setAccessibleName(foundGroup->title());
    place(foundList, 16, 128, 365, 142, kAll);
    // Registers the "text" type before any search, because DoFind passes the model's fileTypes()
    // to the thread.
    foundList_Open();
    connect(foundList, &CFileList::NoneSelected, this, &SearchWin::foundList_NoneSelected);
    connect(foundList, &CFileList::FolderSelected, this, &SearchWin::foundList_FolderSelected);
    connect(foundList, &CFileList::FileSelected, this, &SearchWin::foundList_FileSelected);
    connect(foundList, &CFileList::FileDoubleClicked, this, &SearchWin::foundList_FileDoubleClicked);
    connect(foundList, &CFileList::FolderDoubleClicked, this, &SearchWin::foundList_FolderDoubleClicked);

    Timer1 = new QTimer(this);
    Timer1->setSingleShot(true);
    Timer1->setInterval(50);
    connect(Timer1, &QTimer::timeout, this, &SearchWin::Timer1_Action);
    // Fires once, 50 ms after creation, to set the starting button states; see Timer1_Action.
    Timer1->start();

    findBut = new QPushButton(tr("Find"), this);
    findBut->setObjectName(QStringLiteral("findBut"));
    findBut->setFont(smallFont(false));
    findBut->setCursor(Qt::PointingHandCursor);
    place(findBut, 306, 43, 74, 24, kTopRight);
    connect(findBut, &QPushButton::clicked, this, &SearchWin::findBut_Action);

    header.arrows->raise();

    viewBut = new QPushButton(toolColourIcon(129, QStyle::SP_FileIcon), tr("View Webcam"), this);
    viewBut->setObjectName(QStringLiteral("viewBut"));
    viewBut->setFont(smallFont(false));
    place(viewBut, 8, 283, 118, 24, kLeftBottom);
    connect(viewBut, &QPushButton::clicked, this, &SearchWin::viewBut_Action);

    showBut = new QPushButton(toolColourIcon(402, QStyle::SP_DirOpenIcon), tr("Show Location"), this);
    showBut->setObjectName(QStringLiteral("showBut"));
    showBut->setFont(smallFont(false));
    place(showBut, 132, 283, 118, 24, kLeftBottom);
    connect(showBut, &QPushButton::clicked, this, &SearchWin::showBut_Action);

    StaticText1 = new QLabel(tr("Find Cam in"), this);
    StaticText1->setFont(smallFont(true));
    place(StaticText1, 12, 82, 88, 20);

    folderMenu = new LabelledComboBox(this);
    folderMenu->setObjectName(QStringLiteral("folderMenu"));
    folderMenu->setFont(smallFont(false));
    folderMenu->addItems({tr("Oculora Cams"), tr("User Cams")});
    folderMenu->setCurrentIndex(0);
    place(folderMenu, 102, 80, 140, 24);
    StaticText1->setBuddy(folderMenu);
}

void SearchWin::DoFind()
{
    App *app = App::instance();
    if (!app)
        return;
    // Index 0 picks the program's cam folder, index 1 the user's; any other index keeps the folder
    // of the previous search.
    if (folderMenu->currentIndex() == 0)
        searchFolder = app->oculFolder;
    else if (folderMenu->currentIndex() == 1)
        searchFolder = app->userFolder;
    // With no folder known, the list and any earlier thread are left untouched and nothing starts.
    if (searchFolder.isEmpty())
        return;
    // The previous result is cleared before the new thread exists, so old and new rows never mix.
    foundList->fileListModel()->resetRows({});
    foundList->DoChange();
    // Find stays disabled while a walk runs, so the thread deleted here has already reported
    // searchDone.
    delete std::exchange(aSearch, nullptr);
    aSearch = new SearchThread(textField->text(), searchFolder, foundList->fileListModel()->fileTypes(), this);
    connect(aSearch, &SearchThread::found, this, &SearchWin::rowsFound);
    connect(aSearch, &SearchThread::searchDone, this, &SearchWin::searchDone);
    // The walk starts first, so the window's repaint below overlaps it: what the walk
    // finds reaches the window through its event loop, after searchStarted.
    aSearch->start();
    searchStarted();
}

void SearchWin::searchStarted()
{
    m_run->running = true;
    textField->setEnabled(false);
    findBut->setEnabled(false);
    header.arrows->show();
    header.arrows->repaint();
    folderMenu->setEnabled(false);
    foundGroup->setTitle(tr("Searching... (Press %1 to Cancel)").arg(ToolRun::cancelKeyText()));
}

void SearchWin::rowsFound(const std::vector<FileListRow> &rows)
{
    foundList->fileListModel()->appendRows(rows);
}

void SearchWin::searchDone(int itemCount)
{
    header.arrows->hide();
    header.arrows->repaint();
    findBut->setEnabled(true);
    // The text comes from the thread rather than the field, so it is the text that was searched,
    // e.g. a search for cam gives "cam" in quotes.
    const QString quoted = u'"' + (aSearch ? aSearch->searchStr() : QString()) + u'"';
    // One item gives "1 item found for …", 7 give "7 items found for …", and 0 or less gives "No
    // items found for …" with a beep.
    if (itemCount == 1) {
        foundGroup->setTitle(tr("1 item found for ") + quoted);
    } else if (itemCount > 0) {
        foundGroup->setTitle(tr("%1 items found for ").arg(itemCount) + quoted);
    } else {
        foundGroup->setTitle(tr("No items found for ") + quoted);
        Runtime::DialogSeam::beep();
    }
    textField->setEnabled(true);
    // Focus returns to the field with its text selected, so typing at once replaces the last
    // search text.
    textField->setFocus();
    Utilidades::EditFieldSelectAll(textField);
    folderMenu->setEnabled(true);
    // Cleared only now, so a close stays refused until the result and controls are back.
    m_run->running = false;
    // Emitted last, after every control is restored and the running flag is clear.
    Q_EMIT searchFinished();
}

void SearchWin::Cancel()
{
    // A press of the cancel key with no search running does nothing.
    if (aSearch && m_run->running)
        aSearch->Cancel();
}

void SearchWin::viewCam(const QString &f)
{
    BrowserReach::viewCam(f);
}

void SearchWin::showLocation(const QString &item, bool switchTab)
{
    // Uses the folder of the last DoFind, which is the folder the listed items were found in.
    BrowserReach::showLocation(searchFolder, item, switchTab);
}

void SearchWin::Close()
{
    // Guards the saving of the window's place so it happens once, however often the close path
    // runs.
    if (m_closed)
        return;
    m_closed = true;
    REALEasyPrefs::SetPrefWindow(QStringLiteral("SearchWin"), this);
}

void SearchWin::closeEvent(QCloseEvent *event)
{
    // A close while the search runs never gets here (ToolRun refuses it).
    Close();
    event->accept();
}

void SearchWin::keyPressEvent(QKeyEvent *event)
{
    // Return or Enter starts a search only when Find is enabled, that is, when the field holds
    // text and no search runs.
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && findBut->isEnabled())
        DoFind();
    // No key is consumed.
    QWidget::keyPressEvent(event);
}

// Follows focus on the text field alone, so the Edit menu items act on it only while it holds the
// focus.
bool SearchWin::eventFilter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    case QEvent::FocusIn:
        if (watched == textField)
            FocusEditField = textField;
        break;
    case QEvent::FocusOut:
        if (watched == textField)
            FocusEditField = nullptr;
        break;
    default:
        break;
    }
    // Never swallows an event; the field still receives every focus change.
    return false;
}

void SearchWin::EnableMenuItems()
{
    FieldWindowItems::Enable(FocusEditField);
}

bool SearchWin::MenuAction(const QString &name, int)
{
    return FieldWindowItems::Action(name, FocusEditField, this);
}

void SearchWin::textField_TextChange(const QString &text)
{
    // An empty field disables Find, and with it the Return key.
    findBut->setEnabled(!text.isEmpty());
}

void SearchWin::foundList_Open()
{
    foundList->AddType(QStringLiteral("text"));
    foundList->AddFileIconByType(QStringLiteral("text"), toolColourIcon(129, QStyle::SP_FileIcon));
}

void SearchWin::foundList_NoneSelected()
{
    viewBut->setEnabled(false);
    showBut->setEnabled(false);
}

void SearchWin::foundList_FolderSelected()
{
    viewBut->setEnabled(false);
    showBut->setEnabled(true);
}

void SearchWin::foundList_FileSelected()
{
    viewBut->setEnabled(true);
    showBut->setEnabled(true);
}

void SearchWin::foundList_FileDoubleClicked(const QString &item)
{
    viewCam(item);
}

void SearchWin::foundList_FolderDoubleClicked(const QString &item)
{
    showLocation(item, false);
}

// Runs once after opening: Find, View and Show start disabled until text is typed or an item is
// selected.
void SearchWin::Timer1_Action()
{
    findBut->setEnabled(false);
    viewBut->setEnabled(false);
    showBut->setEnabled(false);
}

void SearchWin::findBut_Action()
{
    DoFind();
}

void SearchWin::viewBut_Action()
{
    // With no selection the item is empty and nothing opens.
    const QString item = foundList->GetSelectedItem();
    if (!item.isEmpty())
        viewCam(item);
}

void SearchWin::showBut_Action()
{
    const QString item = foundList->GetSelectedItem();
    if (!item.isEmpty())
        showLocation(item, true);
}
