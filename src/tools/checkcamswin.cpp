/*
 * The Check Cams window walks a library with a CheckThread and lists the items that failed. Only
 * one window exists at a time, kept in g_checkCamsWin. DoFind puts the folder, age and
 * empty-folder choices into the thread's settings, clears the last results and starts the thread.
 * Its signals then feed counted, addRows and DoProgress, and finally runCompleted, which restores
 * the controls and clears m_run->running. Each row keeps its item's path under kItemRole, which
 * the view, show, double-click and delete actions read back through rowItem.
 */
#include "tools/checkcamswin.h"

#include <algorithm>

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QHeaderView>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QLabel>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QTreeWidget>

#include "app/app.h"
#include "app/menubar.h"
#include "app/menuitem.h"
#include "app/pictures.h"
#include "app/prefwindow.h"
#include "app/screenplacement.h"
#include "browser/cfilelist.h"
#include "browser/explorerwin.h"
#include "browser/libraryfiles.h"
#include "controls/accessiblecontrols.h"
#include "controls/edgelocks.h"
#include "controls/labelledcombobox.h"
#include "controls/listboxextensions.h"
#include "controls/macfont.h"
#include "controls/msxbutton.h"
#include "controls/pictureextensions.h"
#include "runtime/dialogseam.h"
#include "runtime/nativename.h"
#include "shared/realeasyprefs.h"
#include "tools/browserreach.h"

namespace {

// The one window. instance makes it on demand and the destructor clears it, so exists and mayQuit
// see null once the window is deleted on close.
CheckCamsWin *g_checkCamsWin = nullptr;

// kWidth is both the minimum and the maximum width, so only the height can change; kHeight is its
// least height.
constexpr int kWidth = 590;
constexpr int kHeight = 425;
// The reason column's share of the failed list, 570 wide: at least 35%, at most 60%.
constexpr int kReasonShare = 570 * 35 / 100;
// Example: 570 * 60 / 100 is 342 pixels, the widest addRows lets the reason column grow.
// kReasonShare is 19950 / 100, which is 199 in integer division.
constexpr int kReasonMost = 570 * 60 / 100;

// Sets the geometry first, then the edge locks. Without locks, the default-constructed value is
// passed.
void place(QWidget *control, int left, int top, int width, int height, EdgeLocks::Locks locks = {})
{
    control->setGeometry(left, top, width, height);
    EdgeLocks::set(control, locks);
}

// kAll sets all four locks and is given only to the failed list. kLeftBottom sets the first and
// the last and is given to the bottom row of buttons.
constexpr EdgeLocks::Locks kAll{true, true, true, true};
constexpr EdgeLocks::Locks kLeftBottom{true, false, false, true};

// The application's font at 10 points, bold on request; the labels and buttons of this window
// share it.
QFont smallFont(bool bold)
{
    QFont font = QApplication::font();
    font.setPointSize(10);
    font.setBold(bold);
    return font;
}

QLabel *label(const QString &text, QWidget *parent, bool bold)
{
    auto *l = new QLabel(text, parent);
    l->setFont(smallFont(bold));
    return l;
}

// What the status says while a run goes on.
QString progressText(int failed, int handled, int total)
{
    // %4 is ToolRun's text for the cancel key. layOutStatus measures this same text with 99999 in
    // each count to size the status.
    return CheckCamsWin::tr("%1 Cams Failed (%2 Checked of %3) Press %4 to Cancel")
        .arg(failed)
        .arg(handled)
        .arg(total)
        .arg(ToolRun::cancelKeyText());
}

} // namespace

// Builds the window on the first call. Later calls return the same one until it is deleted,
// because WA_DeleteOnClose and the destructor clear g_checkCamsWin.
CheckCamsWin *CheckCamsWin::instance()
{
    if (!g_checkCamsWin)
        g_checkCamsWin = new CheckCamsWin;
    return g_checkCamsWin;
}

bool CheckCamsWin::exists()
{
    return g_checkCamsWin != nullptr;
}

bool CheckCamsWin::mayQuit()
{
    return !g_checkCamsWin || !g_checkCamsWin->CancelClose();
}

void CheckCamsWin::closeForQuit()
{
    // The callback deletes the thread and sets aSearch to null, so the destructor's own delete
    // then finds nothing.
    CheckCamsWin *window = g_checkCamsWin;
    if (!window)
        return;
    // The run ends, a waiting request included, before the window goes.
    window->m_run->closeForQuit([window] { delete std::exchange(window->aSearch, nullptr); });
}

// The ToolRun gets the object name, title and text of its message about a check in progress, and
// Cancel as the way to stop the thread.
CheckCamsWin::CheckCamsWin()
    : QWidget(nullptr, Qt::Window),
      m_run(new ToolRun(this,
                        {QStringLiteral("CheckInProgress"), tr("Check in Progress"),
                         tr("A check is in progress, please wait until done to close the Check window.")},
                        [this] { Cancel(); }))
{
    // Closing deletes the window. The destructor then clears g_checkCamsWin, so the next instance
    // call builds a new one.
    setAttribute(Qt::WA_DeleteOnClose);
    setObjectName(QStringLiteral("CheckCamsWin"));
    setWindowTitle(tr("Check Cams"));
    AccessibleControls::setRole(this, QAccessible::Window);
    resize(kWidth, kHeight);
    setMinimumSize(kWidth, kHeight);
    // The width stays at kWidth; only the height grows, up to 32000.
    setMaximumSize(kWidth, 32000);
    makeControls();
    // With no place stored, it opens over the window it was chosen from.
    Utilidades::opensOverItsWindow(this);
    REALEasyPrefs::GetPrefWindow(QStringLiteral("CheckWin"), this);
}

CheckCamsWin::~CheckCamsWin()
{
    if (g_checkCamsWin == this)
        g_checkCamsWin = nullptr;
    delete std::exchange(aSearch, nullptr);
}

void CheckCamsWin::makeControls()
{
    header.make(this, kWidth, tr("Check Cams"));

    failedList = new QTreeWidget(this);
    failedList->setObjectName(QStringLiteral("failedList"));
    failedList->setColumnCount(2);
    failedList->setHeaderLabels({tr("Failed Cams"), tr("Reason")});
    failedList->setAccessibleName(tr("Failed Cams"));
    failedList->setRootIsDecorated(false);
    failedList->setUniformRowHeights(true);
    failedList->setSelectionMode(QAbstractItemView::ExtendedSelection);
    failedList->setIconSize(QSize(16, 16));
    place(failedList, 10, 114, 570, 266, kAll);
    // The names take what the reasons leave: a reason is never cut, a long name is.
    failedList->header()->setStretchLastSection(false);
    failedList->header()->setSectionResizeMode(0, QHeaderView::Stretch);
    failedList->header()->setSectionResizeMode(1, QHeaderView::Fixed);
    // The reason column starts at its header's width or 199 pixels, whichever is more. addRows
    // widens it later, up to 342, and never narrows it.
    failedList->setColumnWidth(1, std::max(kReasonShare, failedList->header()->sectionSizeHint(1)));
    // A press records its row, so a double-click acts on the row last pressed.
    connect(failedList, &QTreeWidget::itemPressed, this, [this](QTreeWidgetItem *item) { failedList_CellClick(item); });
    connect(failedList, &QTreeWidget::itemDoubleClicked, this, &CheckCamsWin::failedList_DoubleClick);
    connect(failedList, &QTreeWidget::itemSelectionChanged, this, &CheckCamsWin::failedList_Change);

    findBut = new QPushButton(tr("Check"), this);
    findBut->setObjectName(QStringLiteral("findBut"));
    findBut->setFont(smallFont(false));
    findBut->setCursor(Qt::PointingHandCursor);
    place(findBut, 498, 36, 82, 24);
    connect(findBut, &QPushButton::clicked, this, &CheckCamsWin::findBut_Action);

    // Raised so that the header's arrows, shown during a run, stay above the controls made before
    // this line, findBut among them.
    header.arrows->raise();

    viewBut = new QPushButton(toolColourIcon(129, QStyle::SP_FileIcon), tr("View Webcam"), this);
    viewBut->setObjectName(QStringLiteral("viewBut"));
    viewBut->setToolTip(tr("View Selected Webcam"));
    viewBut->setFont(smallFont(false));
    place(viewBut, 10, 391, 116, 22, kLeftBottom);
    connect(viewBut, &QPushButton::clicked, this, &CheckCamsWin::viewBut_Action);

    showBut = new QPushButton(toolColourIcon(402, QStyle::SP_DirOpenIcon), tr("Show Location"), this);
    showBut->setObjectName(QStringLiteral("showBut"));
    showBut->setToolTip(tr("Show Selected Webcam in the Browser"));
    showBut->setFont(smallFont(false));
    place(showBut, 132, 391, 116, 22, kLeftBottom);
    connect(showBut, &QPushButton::clicked, this, &CheckCamsWin::showBut_Action);

    StaticText1 = label(tr("Check Cams in"), this, true);
    place(StaticText1, 10, 39, 92, 18);

    folderMenu = new LabelledComboBox(this);
    folderMenu->setObjectName(QStringLiteral("folderMenu"));
    folderMenu->setFont(smallFont(false));
    // Index 0 is the standard library and 1 the user's; DoFind maps them to oculFolder and
    // userFolder.
    folderMenu->addItems({tr("Oculora Cams"), tr("User Cams")});
    place(folderMenu, 104, 36, 118, 24);

    StaticText2 = label(tr("Status:"), this, true);
    place(StaticText2, 10, 68, 50, 18);
    MacFont::fitText(*StaticText2);

    statusText = label(tr("Idle"), this, false);
    statusText->setObjectName(QStringLiteral("statusText"));
    // A run's counts and the key that cancels it take more than the room left of "Include
    // Empty Folders": the text goes on under itself (layOutStatus makes the room).
    statusText->setWordWrap(true);
    statusText->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    StaticText2->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    place(statusText, 66, 68, 326, 18);

    delAllBut = new QPushButton(QApplication::style()->standardIcon(QStyle::SP_TrashIcon), tr("Delete"), this);
    delAllBut->setObjectName(QStringLiteral("delAllBut"));
    delAllBut->setToolTip(tr("Delete Selected Webcams"));
    delAllBut->setFont(smallFont(false));
    delAllBut->setIcon(QIcon::fromTheme(QStringLiteral("user-trash"), delAllBut->icon()));
    place(delAllBut, 254, 391, 100, 22, kLeftBottom);
    connect(delAllBut, &QPushButton::clicked, this, &CheckCamsWin::delAllBut_Action);

    outDatedMenu = new LabelledComboBox(this);
    outDatedMenu->setObjectName(QStringLiteral("outDatedMenu"));
    outDatedMenu->setFont(smallFont(false));
    outDatedMenu->addItem(tr("Only Unavailable"));
    outDatedMenu->insertSeparator(1);
    outDatedMenu->addItems({tr("1 Week"), tr("1 Month"), tr("3 Months"), tr("6 Months"), tr("1 Year")});
    // The separator takes index 1, so the rows are 0 Only Unavailable, 2 1 Week, 3 1 Month, up to
    // 6 1 Year. Index 3, 1 Month, is the default. DoFind passes the index as it stands to
    // WebCamCheck::ageLimitOfRow.
    outDatedMenu->setCurrentIndex(3);
    place(outDatedMenu, 372, 36, 118, 24);

    StaticText3 = label(tr("Outdated more than"), this, true);
    place(StaticText3, 228, 39, 142, 18);
    StaticText1->setBuddy(folderMenu);
    StaticText3->setBuddy(outDatedMenu);
    // Runs once both labels, both menus and findBut exist, because it reads findBut's x to know
    // where the row must end.
    layOutChoices();

    progress = new QProgressBar(this);
    progress->setObjectName(QStringLiteral("progress"));
    progress->setTextVisible(false);
    progress->setAccessibleName(tr("Checking Progress"));
    AccessibleControls::setReadOnlyProgress(progress);
    // The range is 0 to 100 until a run starts. DoFind sets the maximum to 0, which shows a busy
    // bar, and the counted signal sets it to the total.
    progress->setRange(0, 100);
    progress->setValue(0);
    place(progress, 10, 92, 570, 14);

    selAllBut = new MSXButton(this);
    selAllBut->setToolTip(tr("Select All"));
    selNoneBut = new MSXButton(this);
    selNoneBut->setToolTip(tr("Select None"));
    selInvertBut = new MSXButton(this);
    selInvertBut->setToolTip(tr("Invert Selection"));
    int left = 484;
    for (MSXButton *button : {selAllBut, selNoneBut, selInvertBut}) {
        // Three 28-pixel buttons 32 pixels apart, at x 484, 516 and 548; the last ends at 576,
        // inside the list's right edge at 580.
        place(button, left, 388, 28, 28, kLeftBottom);
        left += 32;
        // Open gives each button its picture through selectionButton_Open.
        connect(button, &MSXButton::Open, this, [this, button] { selectionButton_Open(button); });
    }
    connect(selAllBut, &MSXButton::Action, this, &CheckCamsWin::selAllBut_Action);
    connect(selNoneBut, &MSXButton::Action, this, &CheckCamsWin::selNoneBut_Action);
    connect(selInvertBut, &MSXButton::Action, this, &CheckCamsWin::selInvertBut_Action);

    EmptyCheck = new QCheckBox(tr("Include Empty Folders"), this);
    EmptyCheck->setObjectName(QStringLiteral("EmptyCheck"));
    EmptyCheck->setToolTip(tr("Includes Empty Folders in the Failed Cams List."));
    EmptyCheck->setFont(smallFont(false));
    place(EmptyCheck, 398, 66, 182, 22);
    // Runs last, once statusText, progress and failedList exist, because it moves the last two
    // down.
    layOutStatus();

    // Nothing is selected yet. failedList_Change enables these buttons as rows get selected.
    viewBut->setEnabled(false);
    showBut->setEnabled(false);
    delAllBut->setEnabled(false);
}

// The row of choices left of Check: each menu as wide as its longest row needs (the
// desktop's fonts are wider than the layout's), each label beside its menu, and the
// labels' text made smaller only when the row would reach the Check button.
void CheckCamsWin::layOutChoices()
{
    constexpr int kLabelGap = 2;
    constexpr int kMenuGap = 6;
    const std::pair<QLabel *, QComboBox *> row[] = {{StaticText1, folderMenu}, {StaticText3, outDatedMenu}};
    int menus = 0;
    int labels = 0;
    for (const auto &[name, menu] : row) {
        // A menu only grows to its size hint; it is never made narrower than the layout's width.
        menu->resize(std::max(menu->width(), menu->sizeHint().width()), menu->height());
        menus += menu->width();
        labels += name->sizeHint().width();
    }
    // Example: findBut at 498, the first label at 10 and menus of 118 each give room = 498 - 6 -
    // 10 - 236 - 6 - 4 = 236 pixels for both labels. The two menu gaps are the one between the
    // first menu and the second label, and the one before findBut.
    const int room = findBut->x() - kMenuGap - StaticText1->x() - menus - kMenuGap - 2 * kLabelGap;
    int x = StaticText1->x();
    for (const auto &[name, menu] : row) {
        const int wanted = name->sizeHint().width();
        // When the labels need more than room, each gets its share of it. Example: hints of 180
        // and 120 (300 in all) with room 236 give 141 and 94. max(1, …) keeps the width positive
        // and the divisor non-zero.
        const int width = labels <= room ? wanted : std::max(1, wanted * room / std::max(1, labels));
        place(name, x, name->y(), width, name->height());
        MacFont::fitText(*name);
        x += width + kLabelGap;
        place(menu, x, menu->y(), menu->width(), menu->height());
        x += menu->width() + kMenuGap;
    }
}

// The status is as tall as the longest a run shows needs in its font, a large library's
// counts with the key that cancels, and a line more for what stopped a run after its
// counts (the whole of a longer one is its tooltip); the progress bar and the list move
// down by what that takes beyond the one line of the layout.
void CheckCamsWin::layOutStatus()
{
    // Measured at statusText's present width with an unbounded height, so the result is the
    // wrapped height. One more line spacing gives the line for a stop reason.
    const QString longest = progressText(99999, 99999, 99999);
    const QFontMetrics metrics(statusText->font());
    const int needed =
        metrics.boundingRect(QRect(0, 0, statusText->width(), 1 << 20), Qt::TextWordWrap, longest).height()
        + metrics.lineSpacing();
    // Example: two wrapped lines of 15 pixels plus 15 of spacing need 45. With the layout's 18
    // pixels, more is 27, so the bar and the list's top move down 27 while the list's bottom
    // stays.
    const int more = std::max(0, needed - statusText->height());
    statusText->resize(statusText->width(), statusText->height() + more);
    progress->move(progress->x(), progress->y() + more);
    failedList->setGeometry(failedList->geometry().adjusted(0, more, 0, 0));
}

void CheckCamsWin::Show()
{
    show();
    raise();
    activateWindow();
}

void CheckCamsWin::DoFind()
{
    App *app = App::instance();
    // Ignored while a run is on, so a second press cannot start another thread.
    if (!app || m_run->running)
        return;
    if (folderMenu->currentIndex() == 0)
        searchFolder = app->oculFolder;
    else if (folderMenu->currentIndex() == 1)
        searchFolder = app->userFolder;
    // An empty library folder (one that was not found) ends here, before the last results are
    // cleared.
    if (searchFolder.isEmpty())
        return;
    CheckThread::Settings settings;
    settings.baseFolder = searchFolder;
    // The standard list's filter for both libraries, so the run sees what the browser lists.
    settings.fileTypes = ExplorerWin::instance()->camsList->fileListModel()->fileTypes();
    settings.outDatedTime = WebCamCheck::ageLimitOfRow(outDatedMenu->currentIndex());
    settings.doCheckFolders = EmptyCheck->isChecked();
    settings.tempFolder = app->storeFolder;
    settings.timeouts = timeouts;

    // Nothing of the last run stays on show: the bar is busy and the status says what
    // happens until the count is known.
    progress->setMaximum(0);
    progress->setValue(0);
    statusText->setText(tr("Counting Cams…"));
    totalCams = 0;
    proxyFailure.clear();
    statusText->setToolTip(QString());
    failedList->clear();
    // The last run's thread goes before the new one is made, and its connections go with it.
    // running is false here, so that run has already completed.
    delete std::exchange(aSearch, nullptr);
    aSearch = new CheckThread(settings, this);
    // Until counted arrives, totalCams is 0 and the bar is busy. Then the maximum becomes the
    // total and the status shows 0 of it.
    connect(aSearch, &CheckThread::counted, this, [this](int total) {
        totalCams = total;
        progress->setMaximum(total);
        DoProgress(0, 0);
    });
    connect(aSearch, &CheckThread::failed, this, &CheckCamsWin::addRows);
    connect(aSearch, &CheckThread::progressed, this, &CheckCamsWin::DoProgress);
    connect(aSearch, &CheckThread::proxyFailed, this, [this](const QString &message) { proxyFailure = message; });
    connect(aSearch, &CheckThread::completed, this, &CheckCamsWin::runCompleted);

    // Set before start, so Cancel and the close guard see the run; runCompleted clears it.
    m_run->running = true;
    findBut->setEnabled(false);
    header.arrows->show();
    header.arrows->repaint();
    folderMenu->setEnabled(false);
    outDatedMenu->setEnabled(false);
    aSearch->start();
}

void CheckCamsWin::addRows(const std::vector<CheckThread::FailedRow> &rows)
{
    CFileList *camsList = ExplorerWin::instance()->camsList;
    for (const CheckThread::FailedRow &row : rows) {
        // The name as people read it: a byte that is not UTF-8 shows as U+FFFD.
        auto *item = new QTreeWidgetItem(failedList, {Runtime::NativeName::shown(row.name), row.reason});
        item->setIcon(0, camsList->GetFileIcon(row.path));
        // The path stored here is what rowItem returns for view, show, double-click and delete.
        item->setData(0, kItemRole, row.path);
        // The row just added is the last top-level item. Its reason cell's hint widens column 1 up
        // to kReasonMost. Example: a reason needing 250 pixels takes the column from 199 to 250,
        // and one needing 400 stops at 342.
        const QModelIndex reason = failedList->model()->index(failedList->topLevelItemCount() - 1, 1);
        const int wanted = std::min(failedList->sizeHintForIndex(reason).width(), kReasonMost);
        if (wanted > failedList->columnWidth(1))
            failedList->setColumnWidth(1, wanted);
    }
}

void CheckCamsWin::DoProgress(int failed, int handled)
{
    statusText->setText(progressText(failed, handled, totalCams));
    // Held to the maximum, which is 0 (busy) until counted arrives; then min(handled, 0) keeps the
    // value at 0.
    progress->setValue(std::min(handled, progress->maximum()));
}

void CheckCamsWin::DoComplete(int failed, int handled)
{
    // The bar empties when a run ends.
    progress->setValue(0);
    const QString counts = tr("%1 Cams Failed (%2 Checked of %3)").arg(failed).arg(handled).arg(totalCams);
    // The proxy's failure stopped the run: said here, after the counts.
    statusText->setText(proxyFailure.isEmpty() ? counts : tr("%1 Stopped: %2").arg(counts, proxyFailure));
    statusText->setToolTip(proxyFailure.isEmpty() ? QString() : statusText->text());
}

void CheckCamsWin::runCompleted(int failed, int handled)
{
    header.arrows->hide();
    header.arrows->repaint();
    findBut->setEnabled(true);
    DoComplete(failed, handled);
    folderMenu->setEnabled(true);
    outDatedMenu->setEnabled(true);
    // Cleared after the controls are restored. checkFinished comes last, when the window is ready
    // for another run.
    m_run->running = false;
    Q_EMIT checkFinished();
}

void CheckCamsWin::Cancel()
{
    // Only asks the thread to stop. running stays true until runCompleted clears it.
    if (aSearch && m_run->running)
        aSearch->Cancel();
}

QString CheckCamsWin::rowItem(int row) const
{
    // Empty for a row out of range, -1 included, so every caller checks isEmpty or existence.
    const QTreeWidgetItem *item = failedList->topLevelItem(row);
    return item ? item->data(0, kItemRole).toString() : QString();
}

void CheckCamsWin::viewCam(const QString &f)
{
    BrowserReach::viewCam(f);
}

void CheckCamsWin::showLocation(const QString &item)
{
    // searchFolder is the library of the last run, so the browser turns to that library's tab.
    BrowserReach::showLocation(searchFolder, item, true);
}

void CheckCamsWin::DoDeleteCams()
{
    QMessageBox box(QMessageBox::Warning, tr("Trash Failed Webcams"), tr("Trash Failed Webcams"), QMessageBox::NoButton,
                    this);
    box.setObjectName(QStringLiteral("TrashFailedWebcams"));
    box.setInformativeText(tr("Are you sure you want to delete selected webcams? This action can not be undone but "
                              "the webcams will be placed on the Trash."));
    QPushButton *trash = box.addButton(tr("&Trash"), QMessageBox::AcceptRole);
    trash->setObjectName(QStringLiteral("Trash"));
    QPushButton *cancel = box.addButton(QMessageBox::Cancel);
    cancel->setObjectName(QStringLiteral("Cancel"));
    // Cancel is both the default and the escape button, so Return or Escape leaves the files
    // alone.
    box.setDefaultButton(cancel);
    box.setEscapeButton(cancel);
    // The window may be deleted while the box is up; self tells whether it still exists.
    const QPointer<CheckCamsWin> self(this);
    Runtime::DialogSeam::showModal(box);
    if (!self || box.clickedButton() != trash)
        return;

    QStringList stayed;
    // Walks from the bottom up, so deleting a row does not shift the rows still to visit.
    for (int row = failedList->topLevelItemCount() - 1; row >= 0; --row) {
        QTreeWidgetItem *item = failedList->topLevelItem(row);
        if (!item || !item->isSelected())
            continue;
        const QString path = LibraryFiles::itemPath(item->data(0, kItemRole).toString());
        QString error;
        // A row whose path is empty or no longer exists is dropped without a trash attempt. Only a
        // failed move keeps its row.
        if (!path.isEmpty() && LibraryFiles::exists(path) && !LibraryFiles::moveToTrash(path, &error)) {
            qWarning("Cannot move %s to the Trash: %s", qPrintable(path), qPrintable(error));
            // Prepending during the bottom-up walk leaves the names in the list's order.
            stayed.prepend(item->text(0));
            continue;
        }
        delete item;
    }

    ExplorerWin *browser = ExplorerWin::instance();
    App *app = App::instance();
    const std::pair<const char *, CFileList *> lists[] = {{"camsList", browser->camsList},
                                                          {"userList", browser->userCamsList}};
    // Each list is stored under its pref key, the library root is explored again, and the list is
    // read back from the same key.
    for (const auto &[key, list] : lists) {
        // A library that was not found (the program's own folder, for the standard cams)
        // shows nothing, as in the browser.
        const QString root = list == browser->camsList ? app->oculFolder : app->userFolder;
        if (root.isEmpty())
            continue;
        const QString name = QLatin1String(key);
        REALEasyPrefs::SetPrefFileList(name, *list);
        list->Explore(root);
        REALEasyPrefs::GetPrefFileList(name, *list);
    }

    if (!stayed.isEmpty() && self) {
        QMessageBox note(QMessageBox::Warning, tr("Trash"), tr("Trash"), QMessageBox::Ok, this);
        note.setObjectName(QStringLiteral("TrashError"));
        note.setInformativeText(tr("These items could not be moved to the Trash and stay in the list: %1")
                                    .arg(stayed.join(QStringLiteral(", "))));
        Runtime::DialogSeam::showModal(note);
    }
}

void CheckCamsWin::Close()
{
    // m_closed makes the place get stored only once, even when Close runs again.
    if (m_closed)
        return;
    m_closed = true;
    REALEasyPrefs::SetPrefWindow(QStringLiteral("CheckWin"), this);
}

void CheckCamsWin::closeEvent(QCloseEvent *event)
{
    // A close while the check runs never gets here (ToolRun refuses it).
    Close();
    event->accept();
}

void CheckCamsWin::EnableMenuItems()
{
    // Only FileClose is enabled for this window.
    if (MenuItem *item = Menu()->item(QStringLiteral("FileClose")))
        item->setEnabled(true);
}

bool CheckCamsWin::MenuAction(const QString &name, int index)
{
    Q_UNUSED(index)
    if (name != u"FileClose")
        return false;
    // Only the FileClose name is handled and answered with true; any other name goes back to the
    // caller with false.
    _FileClose_Action();
    return true;
}

bool CheckCamsWin::_FileClose_Action()
{
    // close() goes through closeEvent, so ToolRun can still refuse the close during a run.
    close();
    return false;
}

void CheckCamsWin::failedList_CellClick(QTreeWidgetItem *item)
{
    // indexOfTopLevelItem gives -1 for an item it does not hold, and rowItem then gives empty.
    lastClickCell = failedList->indexOfTopLevelItem(item);
}

void CheckCamsWin::failedList_DoubleClick()
{
    // The row of the last click, not the selection.
    const QString item = LibraryFiles::itemPath(rowItem(lastClickCell));
    if (item.isEmpty() || !LibraryFiles::exists(item))
        return;
    // A folder row, as listed with Include Empty Folders, opens in the browser; a file is viewed.
    if (LibraryFiles::isFolder(item))
        showLocation(rowItem(lastClickCell));
    else
        viewCam(item);
}

void CheckCamsWin::failedList_Change()
{
    const int selected = int(failedList->selectedItems().size());
    // View and Show act on one row, so they need exactly one selected; Delete takes any number.
    viewBut->setEnabled(selected == 1);
    showBut->setEnabled(selected == 1);
    delAllBut->setEnabled(selected >= 1);
}

void CheckCamsWin::findBut_Action()
{
    DoFind();
}

void CheckCamsWin::viewBut_Action()
{
    const int row = ListBoxExtensions::GetSelectedRow(failedList);
    // A negative row means no selected row was found, and nothing happens.
    if (row < 0)
        return;
    const QString item = LibraryFiles::itemPath(rowItem(row));
    if (!item.isEmpty() && LibraryFiles::exists(item))
        viewCam(item);
}

void CheckCamsWin::showBut_Action()
{
    const int row = ListBoxExtensions::GetSelectedRow(failedList);
    if (row < 0)
        return;
    const QString item = rowItem(row);
    // showLocation gets the stored item as it is; only the existence check uses itemPath's form of
    // it.
    if (!item.isEmpty() && LibraryFiles::exists(LibraryFiles::itemPath(item)))
        showLocation(item);
}

void CheckCamsWin::delAllBut_Action()
{
    DoDeleteCams();
}

void CheckCamsWin::selAllBut_Action()
{
    ListBoxExtensions::SelectAll(failedList);
}

void CheckCamsWin::selNoneBut_Action()
{
    ListBoxExtensions::SelectNone(failedList);
}

void CheckCamsWin::selInvertBut_Action()
{
    ListBoxExtensions::SelectInvert(failedList);
}

void CheckCamsWin::selectionButton_Open(MSXButton *button)
{
    // The picture follows which of the three buttons opened: Select All, Select None, or else
    // Invert Selection.
    const QPixmap picture = button == selAllBut    ? Pictures::SelectAllsmall()
                            : button == selNoneBut ? Pictures::SelectNonesmall()
                                                   : Pictures::InvertSelectionsmall();
    button->setIcon(PictureExtensions::GetPictureAndMask(picture.toImage()));
    // An empty caption leaves the picture alone on the button.
    button->setCaption(QString());
    button->setTextFont(QStringLiteral("Geneva"));
    button->setTextSize(9);
    button->setCursor(Qt::PointingHandCursor);
}
