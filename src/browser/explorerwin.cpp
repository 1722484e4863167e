#include "browser/explorerwin.h"

#include <algorithm>
#include <utility>

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QCursor>
#include <QDropEvent>
#include <QGuiApplication>
#include <QMimeData>
#include <QDir>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QPointer>
#include <QResizeEvent>
#include <QProgressBar>
#include <QShortcut>
#include <QPushButton>
#include <QStackedWidget>
#include <QStyle>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include "app/alerta.h"
#include "app/app.h"
#include "app/contactcommand.h"
#include "app/appparts.h"
#include "app/crecentcams.h"
#include "app/menubar.h"
#include "app/pictures.h"
#include "app/prefwindow.h"
#include "app/tornoffwindow.h"
#include "app/utilidades.h"
#include "browser/addressdrop.h"
#include "browser/browsermenurules.h"
#include "browser/cfilelist.h"
#include "browser/editedwebcam.h"
#include "shared/contactmenu.h"
#include "browser/libraryfiles.h"
#include "browser/librarycommands.h"
#include "browser/clinksbut.h"
#include "browser/picturedownloadcycle.h"
#include "browser/ratemenubutton.h"
#include "controls/accessiblecontrols.h"
#include "controls/contextmenukey.h"
#include "controls/cdivisor.h"
#include "controls/cexpandtext.h"
#include "controls/controlresources.h"
#include "controls/cpictscroller.h"
#include "controls/picturedrag.h"
#include "controls/customtab.h"
#include "controls/customtabpaneltabs.h"
#include "controls/edgelocks.h"
#include "controls/macfont.h"
#include "controls/msxbutton.h"
#include "desktop/deskcamrules.h"
#include "desktop/setdeskcamdlg.h"
#include "runtime/credentials.h"
#include "runtime/dialogseam.h"
#include "runtime/httpsocket.h"
#include "runtime/keyboard.h"
#include "shared/heldstatus.h"
#include "shared/pacedupdate.h"
#include "shared/realeasyprefs.h"
#include "shared/utilidades.h"
#include "shared/webcamlistrecord.h"

namespace {

ExplorerWin *g_explorerWin = nullptr;

const QString kWindowTitle = QStringLiteral("Oculora Browser");

// A download's progress bar and status text, shown and hidden as one: each widget shown
// under the mouse has the display server asked where the mouse is, a round trip that
// waits on the server. The text takes the width the bar leaves it. The bar is drawn over
// the address field without taking its place: the field keeps the focus, the keys and
// the clicks, so a download changes nothing the user does in it.
class FetchBar final : public QWidget
{
public:
    explicit FetchBar(QWidget *parent)
        : QWidget(parent)
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setFocusPolicy(Qt::NoFocus);
        // The field beneath does not show through.
        setAutoFillBackground(true);
    }

    void setText(QWidget *text) { m_text = text; }

protected:
    void resizeEvent(QResizeEvent *) override
    {
        if (m_text)
            m_text->resize(std::max(0, width() - m_text->x()), m_text->height());
    }

private:
    QWidget *m_text = nullptr;
};

// The white ground of the picture view in its grey frame. It paints all of itself, so
// the window does not paint its own background beneath it first each time the picture
// changes.
class ViewGround final : public QWidget
{
public:
    explicit ViewGround(QWidget *parent)
        : QWidget(parent)
    {
        setAttribute(Qt::WA_OpaquePaintEvent);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.fillRect(rect(), Qt::white);
        const QColor frame(0x7D, 0x7D, 0x7D);
        painter.fillRect(0, 0, width(), 1, frame);
        painter.fillRect(0, height() - 1, width(), 1, frame);
        painter.fillRect(0, 0, 1, height(), frame);
        painter.fillRect(width() - 1, 0, 1, height(), frame);
    }
};

// A colour icon of the resources; the desktop's own picture for a number the
// resources lack.
QIcon colourIcon(int id, QStyle::StandardPixmap fallback)
{
    return ControlResources::colorIconOr(id, [fallback] { return QApplication::style()->standardIcon(fallback); });
}

void place(QWidget *control, int left, int top, int width, int height, EdgeLocks::Locks locks = {})
{
    control->setGeometry(left, top, width, height);
    EdgeLocks::set(control, locks);
}

constexpr EdgeLocks::Locks kLeftTop{true, true, false, false};
constexpr EdgeLocks::Locks kLeftTopRight{true, true, true, false};
constexpr EdgeLocks::Locks kTopRight{false, true, true, false};
constexpr EdgeLocks::Locks kAll{true, true, true, true};
constexpr EdgeLocks::Locks kLeftTopBottom{true, true, false, true};
constexpr EdgeLocks::Locks kTopBottom{false, true, false, true};
constexpr EdgeLocks::Locks kLeftBottom{true, false, false, true};
constexpr EdgeLocks::Locks kBottom{false, false, false, true};
constexpr EdgeLocks::Locks kRight{false, false, true, false};

// The window's content, laid out at the window's design size. A hidden widget gets its
// resize events without the size before, which the edge locks need, so this area tells
// them the size its controls were last laid out for.
class ContentArea final : public QWidget
{
public:
    explicit ContentArea(QSize designSize)
        : m_laidOut(designSize)
    {
        resize(designSize);
    }

protected:
    void resizeEvent(QResizeEvent *event) override
    {
        const QSize before = m_laidOut;
        m_laidOut = event->size();
        if (!event->oldSize().isValid() && before != event->size()) {
            QResizeEvent moved(event->size(), before);
            QCoreApplication::sendEvent(this, &moved);
        }
    }

private:
    QSize m_laidOut;
};

} // namespace

ExplorerWin *ExplorerWin::instance()
{
    if (!g_explorerWin)
        g_explorerWin = new ExplorerWin;
    return g_explorerWin;
}

bool ExplorerWin::exists()
{
    return g_explorerWin != nullptr;
}

QString ExplorerWin::rateText(int row)
{
    static const QStringList texts = {tr("15 Seconds"), tr("30 Seconds"), tr("1 Minute"),   tr("2 Minutes"),
                                      tr("5 Minutes"),  tr("15 Minutes"), tr("30 Minutes"), QString(),
                                      tr("Immediately")};
    return texts.value(row);
}

ExplorerWin::ExplorerWin()
{
    g_explorerWin = this;
    setObjectName(QStringLiteral("ExplorerWin"));
    setWindowTitle(kWindowTitle);
    setMinimumSize(500, 300);
    Menu()->attachTo(menuBar());
    makeControls();
    Open();
}

ExplorerWin::~ExplorerWin()
{
    if (g_explorerWin == this)
        g_explorerWin = nullptr;
}

void ExplorerWin::makeControls()
{
    auto *content = new ContentArea(QSize(951, 703));
    const QFont geneva9 = MacFont::font(QStringLiteral("Geneva"), 9);

    HBar = new CPictScrollerBar(Qt::Horizontal, content);
    place(HBar, 340, 688, 100, 16, kBottom);
    VBar = new CPictScrollerBar(Qt::Vertical, content);
    place(VBar, 935, 214, 16, 137, kRight);

    urlText = new QLineEdit(content);
    urlText->setObjectName(QStringLiteral("urlText"));
    urlText->setFont(MacFont::font(QStringLiteral("System"), 10));
    place(urlText, 214, 9, 677, 18, kLeftTopRight);
    urlText->installEventFilter(this);
    connect(urlText, &QLineEdit::textChanged, this, &ExplorerWin::urlText_TextChange);
    // The user changed the address, by whichever key or menu: a key that changes nothing
    // (an arrow, Delete at the end) forgets nothing.
    connect(urlText, &QLineEdit::textEdited, this, &ExplorerWin::urlText_KeyDown);
    connect(urlText, &QLineEdit::returnPressed, this, [this] {
        if (getBut->isEnabled() && getBut->text() == tr("View"))
            DoView();
    });

    getBut = new QPushButton(tr("View"), content);
    getBut->setFont(geneva9);
    place(getBut, 899, 9, 43, 18, kTopRight);
    getBut->setCheckable(false);
    connect(getBut, &QPushButton::clicked, this, &ExplorerWin::getBut_Action);

    auto *bar = new FetchBar(content);
    fetchBar = bar;
    // Over the whole field: made after it, so drawn above it.
    place(fetchBar, 213, 9, 679, 18, kLeftTopRight);
    fetchBar->hide();

    progBar = new QProgressBar(fetchBar);
    progBar->setTextVisible(false);
    progBar->setAccessibleName(tr("Download Progress"));
    AccessibleControls::setReadOnlyProgress(progBar);
    progBar->setRange(0, 100);
    progBar->setValue(0);
    progBar->setGeometry(0, 3, 92, 13);

    statusText = new QLabel(QStringLiteral("status"), fetchBar);
    statusText->setFont(geneva9);
    statusText->setGeometry(96, 1, 583, 15);
    bar->setText(statusText);
    statusText->setText(QString()); // statusText_Open

    backRect = new ViewGround(content);
    backRect->setEnabled(false);
    place(backRect, 184, 67, 751, 620, kAll);

    imagen = new CPictScroller(content);
    imagen->setObjectName(QStringLiteral("imagen"));
    // Inside the frame, a pixel in from each of its sides: a picture that fills the view
    // leaves the frame showing all round.
    place(imagen, 185, 68, 749, 618, kAll);
    connect(imagen, &CPictScroller::Open, this, &ExplorerWin::imagen_Open);
    connect(imagen, &CPictScroller::DoContextualClick, this, &ExplorerWin::imagen_DoContextualClick);

    fitBut = new QToolButton(content);
    fitBut->setCheckable(true);
    fitBut->setToolTip(tr("Fit/Expand Picture"));
    place(fitBut, 936, 67, 16, 17, kTopRight);
    connect(fitBut, &QToolButton::toggled, this, &ExplorerWin::fitBut_Action);

    camTabs = new QStackedWidget(content);
    place(camTabs, -1, 73, 173, 631, kLeftTopBottom);
    auto addPage = [this]() {
        auto *page = new QWidget;
        auto *layout = new QVBoxLayout(page);
        layout->setContentsMargins(0, 0, 0, 0);
        camTabs->addWidget(page);
        return layout;
    };
    camsList = new CFileList;
    camsList->setObjectName(QStringLiteral("camsList"));
    addPage()->addWidget(camsList);
    userCamsList = new CFileList;
    userCamsList->setObjectName(QStringLiteral("userCamsList"));
    addPage()->addWidget(userCamsList);
    addPage();
    connect(camTabs, &QStackedWidget::currentChanged, this, &ExplorerWin::camTabs_Change);

    cycle = new PictureDownloadCycle(this);
    infoHold = new HeldStatus(this);
    connect(cycle, &PictureDownloadCycle::fetching, this, &ExplorerWin::setFetchingLook);
    connect(cycle, &PictureDownloadCycle::idle, this, &ExplorerWin::setIdleLook);
    // A download's progress is shown at the pace of the screen, not of its chunks.
    statusPace = new PacedUpdate(PacedUpdate::kFrameMs, this);
    progressPace = new PacedUpdate(PacedUpdate::kFrameMs, this);
    paintHold = new QTimer(this);
    paintHold->setSingleShot(true);
    paintHold->setInterval(PacedUpdate::kFrameMs);
    connect(paintHold, &QTimer::timeout, this, &ExplorerWin::releaseHeldPaint);
    connect(cycle, &PictureDownloadCycle::statusChanged, this, [this](const QString &text) {
        statusPace->post([this, text] { statusText->setText(text); });
    });
    connect(cycle, &PictureDownloadCycle::progressChanged, this, [this](int maximum, int value) {
        progressPace->post([this, maximum, value] {
            progBar->setRange(0, maximum);
            progBar->setValue(value);
        });
    });
    connect(cycle, &PictureDownloadCycle::pictureShown, this, &ExplorerWin::Conexion_PictureShown);
    // In fit mode a picture larger than the view is read at its fitted size; commands
    // that hand it on read it whole again.
    cycle->setPictureBound([this] { return imagen->pictureBound(); });
    connect(cycle, &PictureDownloadCycle::loginRefused, this,
            [this] { showError(PictureDownloadCycle::loginRefusedText()); });
    connect(imagen, &CPictScroller::largerPictureRefused, this,
            [this] { showTooLarge(App::PictureCommand::Enlarge); });
    connect(cycle, &PictureDownloadCycle::failed, this, &ExplorerWin::Conexion_Failed);

    auto toolButton = [content](int left, int top, int size, const QString &help, EdgeLocks::Locks locks) {
        auto *button = new MSXButton(content);
        button->setToolTip(help);
        place(button, left, top, size, size, locks);
        return button;
    };
    newCamBut = toolButton(6, 5, 27, tr("New/Add Webcam"), kLeftTop);
    connect(newCamBut, &MSXButton::Action, this, &ExplorerWin::newCamBut_Action);
    searchBut = toolButton(79, 5, 27, tr("New Search"), kLeftTop);
    connect(searchBut, &MSXButton::Action, this, &ExplorerWin::searchBut_Action);

    timeMenu = new RateMenuButton(content);
    timeMenu->setFont(geneva9);
    timeMenu->setText(tr("10 Seconds"));
    place(timeMenu, 184, 688, 91, 16, kLeftBottom);

    editbut = toolButton(38, 5, 27, tr("Edit Webcam"), kLeftTop);
    connect(editbut, &MSXButton::Action, this, &ExplorerWin::editbut_Action);
    newFoldBut = toolButton(112, 5, 27, tr("New Folder"), kLeftTop);
    connect(newFoldBut, &MSXButton::Action, this, &ExplorerWin::newFoldBut_Action);

    tearBut = new QToolButton(content);
    tearBut->setIcon(colourIcon(132, QStyle::SP_TitleBarNormalButton));
    tearBut->setToolTip(tr("Tear off WebCam"));
    place(tearBut, 936, 83, 16, 17, kTopRight);
    connect(tearBut, &QToolButton::clicked, this, &ExplorerWin::tearBut_Action);

    delBut = toolButton(145, 5, 27, tr("Delete Folder/WebCam"), kLeftTop);
    connect(delBut, &MSXButton::Action, this, &ExplorerWin::delBut_Action);

    Separator1 = new QFrame(content);
    Separator1->setFrameShape(QFrame::VLine);
    Separator1->setFrameShadow(QFrame::Sunken);
    place(Separator1, 70, 5, 5, 27, kLeftTop);

    linksBut = new CLinksBut(content);
    place(linksBut, 189, 9, 18, 18, kLeftTop);
    linksBut->setIcon(colourIcon(137, QStyle::SP_DirLinkIcon)); // linksBut_Open

    mailBut = toolButton(924, 37, 22, tr("Send a Message to this Webcam Owner"), kTopRight);
    connect(mailBut, &MSXButton::MouseDown, this, &ExplorerWin::mailBut_MouseDown);

    infoIcon = new QLabel(content);
    place(infoIcon, 191, 42, 14, 14, kLeftTop);
    infoText = new CExpandText(content);
    place(infoText, 213, 43, 632, 41, kLeftTopRight);
    connect(infoText, &CExpandText::Open, this, &ExplorerWin::infoText_Open);

    messageMenu = new QMenu(this);
    // Each row keeps its kind and value; what is done never depends on the text read back.
    // A row runs once whatever chose it (a click, a screen reader) has its answer: it may
    // open a modal dialog.
    connect(messageMenu, &QMenu::triggered, this, [this](QAction *a) {
        const QStringList kept = a->data().toStringList();
        QMetaObject::invokeMethod(
            this, [this, row = ContactMenu::Row{a->text(), kept.value(0), kept.value(1)}] { messageMenu_Action(row); },
            Qt::QueuedConnection);
    });

    deskBut = toolButton(899, 37, 22, tr("Set Webcam as Desktop Picture"), kTopRight);
    connect(deskBut, &MSXButton::Action, this, &ExplorerWin::deskBut_Action);

    divider = new CDivisor(content);
    place(divider, 174, 67, 8, 632, kTopBottom);
    connect(divider, &CDivisor::Open, this, &ExplorerWin::divider_Open);
    connect(divider, &CDivisor::PosChanged, this, &ExplorerWin::divider_PosChanged);

    voteBut = toolButton(874, 37, 22, tr("Vote this webcam"), kTopRight);
    connect(voteBut, &MSXButton::Action, this, &ExplorerWin::voteBut_Action);

    openTimer = new QTimer(this);
    openTimer->setSingleShot(true);
    connect(openTimer, &QTimer::timeout, this, &ExplorerWin::openTimer_Action);
    openTimer->start(100);

    dragBut = toolButton(849, 37, 22, tr("Create Clip"), kTopRight);
    connect(dragBut, &MSXButton::MouseDown, this, &ExplorerWin::dragBut_MouseDown);

    WinContextMenu = new QMenu(this);
    connect(WinContextMenu, &QMenu::triggered, this, [this](QAction *a) {
        QMetaObject::invokeMethod(this, [this, text = a->text()] { WinContextMenu_Action(text); }, Qt::QueuedConnection);
    });

    Tabs = new CustomTabPanelTabs(content);
    place(Tabs, -1, 47, 173, 27, kLeftTop);

    for (CFileList *list : {camsList, userCamsList}) {
        connect(list, &CFileList::GotFocus, list, &CFileList::DoChange);
        connect(list, &CFileList::InitializeEvent, this, [this, list] { list_InitializeEvent(list); });
        connect(list, &CFileList::FolderDoubleClicked, this, [this, list] { list_FolderDoubleClicked(list); });
        connect(list, &CFileList::FileDoubleClicked, this, &ExplorerWin::list_FileDoubleClicked);
        connect(list, &CFileList::NoneSelected, this, &ExplorerWin::list_NoneSelected);
        connect(list, &CFileList::FolderSelected, this, &ExplorerWin::list_FolderSelected);
        connect(list, &CFileList::FileSelected, this, &ExplorerWin::list_FileSelected);
        connect(list, &CFileList::CellContextClick, this,
                [this, list](int row, const QPoint &at) { list_CellContextClick(list, row, at); });
    }

    m_library = new LibraryCommands(camsList, userCamsList, [this] { return currList ? currList : camsList; }, this);
    m_library->setDialogContext([this] {
        NewCamDlog::Context context;
        context.browserRate = updateRate;
        context.camOnShow = currCam();
        return context;
    });
    connect(m_library, &LibraryCommands::camOnShowEdited, this, &ExplorerWin::camOnShowEdited);
    connect(messageMenu, &QMenu::aboutToHide, this, &ExplorerWin::messageMenu_Closed);
    for (MSXButton *button : {newCamBut, searchBut, editbut, newFoldBut, delBut, mailBut, deskBut, voteBut, dragBut})
        connect(button, &MSXButton::Open, this, [this, button] { toolButton_Open(button); });
    // Dropped text is the browser's, not the address field's.
    urlText->setAcceptDrops(false);

    setCentralWidget(content);
    resize(951, 703);

    // The controls' own opening steps, in creation order; the window's opening follows.
    imagen->open();
    fitBut_Open();
    list_Open(camsList);
    for (MSXButton *button : {newCamBut, searchBut, editbut, newFoldBut, delBut, mailBut, deskBut, voteBut, dragBut})
        button->open();
    timeMenu_Open();
    infoIcon_Open();
    infoText->open();
    divider->open();
    list_Open(userCamsList);
    Tabs_Open();
}

// What the mouse reaches, the keyboard and a screen reader reach as well: every control
// has a name, Tab goes through the window from the tool bar to the picture,
// Ctrl+Tab, Ctrl+Shift+Tab, Ctrl+Page Down and Ctrl+Page Up turn the library tabs, and
// Shift+F10 opens a contextual menu as the Menu key does.
// Made once the window is on screen, off the road to its first showing.
void ExplorerWin::makeReachable()
{
    if (m_reachable)
        return;
    m_reachable = true;
    ContextMenuKey::install();
    urlText->setAccessibleName(tr("Address"));
    for (QWidget *button : {static_cast<QWidget *>(fitBut), static_cast<QWidget *>(tearBut),
                            static_cast<QWidget *>(linksBut)})
        button->setAccessibleName(button->toolTip());
    camsList->setAccessibleName(tr("Oculora Cams"));
    userCamsList->setAccessibleName(tr("User Cams"));
    imagen->setAccessibleName(tr("Picture"));
    divider->setAccessibleName(tr("Divider"));
    HBar->setAccessibleName(tr("Horizontal"));
    VBar->setAccessibleName(tr("Vertical"));
    infoIcon->setAccessibleName(tr("Info"));

    QWidget *const order[] = {newCamBut, editbut, searchBut, newFoldBut, delBut, Tabs, camsList, userCamsList,
                              linksBut, urlText, getBut, dragBut, voteBut, deskBut, mailBut, fitBut, tearBut,
                              timeMenu};
    for (size_t i = 1; i < std::size(order); ++i)
        setTabOrder(order[i - 1], order[i]);

    const auto turnTabs = [this](QKeySequence keys, int direction) {
        auto *shortcut = new QShortcut(keys, this);
        connect(shortcut, &QShortcut::activated, this, [this, direction] {
            if (!Tabs->stepValue(direction))
                Tabs->setValue(direction > 0 ? 0 : Tabs->tabCount() - 1);
        });
    };
    turnTabs(QKeySequence(Qt::CTRL | Qt::Key_Tab), 1);
    turnTabs(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Backtab), -1);
    turnTabs(QKeySequence(Qt::CTRL | Qt::Key_PageDown), 1);
    turnTabs(QKeySequence(Qt::CTRL | Qt::Key_PageUp), -1);
}

// The window's opening, after every control has run its own.
void ExplorerWin::Open()
{
    REALEasyPrefs::GetPrefWindow(QStringLiteral("WebCamWin"), this);
    cycle->Conexion().Init();
    updateRate = REALEasyPrefs::GetPrefNumber(QStringLiteral("GenUpdate"), 0);
    updateTimeMenu(updateRate);
    imagen->SetFitPicture(true);
    fitBut->setChecked(true);
    setAcceptDrops(true);
    for (MSXButton *button : {editbut, dragBut, voteBut, deskBut, mailBut, delBut})
        button->enable(false);
    camsList->Initialize();
    userCamsList->Initialize();
    currList = camsList;
}

void ExplorerWin::Close()
{
    if (m_closed)
        return;
    m_closed = true;
    cycle->Conexion().Close();
    cycle->updateTimer().stop();
    cycle->timeout().Stop();
    REALEasyPrefs::SetPrefWindow(QStringLiteral("WebCamWin"), this);
    list_Close(camsList);
    list_Close(userCamsList);
}

void ExplorerWin::showEvent(QShowEvent *event)
{
    QMainWindow::showEvent(event);
    if (!m_reachable)
        QMetaObject::invokeMethod(this, &ExplorerWin::makeReachable, Qt::QueuedConnection);
    // Back as it was hidden: the webcam on show is fetched again, after whatever showed
    // the window, which may take on another webcam instead.
    if (cycle->suspended()) {
        QMetaObject::invokeMethod(
            this,
            [this] {
                if (isVisible())
                    cycle->Resume();
            },
            Qt::QueuedConnection);
    }
}

void ExplorerWin::closeEvent(QCloseEvent *event)
{
    const App *app = App::instance();
    if (app && !app->isQuitting()) {
        hide();
        Menu()->setText(QStringLiteral("ShowWebCams"), tr("Show Oculora Browser"));
        Suspend();
        event->ignore();
        Q_EMIT hiddenByClose();
        return;
    }
    Close();
    event->accept();
}

void ExplorerWin::resizeEvent(QResizeEvent *event)
{
    QMainWindow::resizeEvent(event);
    divider->SetMaxPos(width() - 50);
    if (currList)
        currList->viewport()->update();
}

void ExplorerWin::changeEvent(QEvent *event)
{
    QMainWindow::changeEvent(event);
    // Activate: the Windows menu's marks are the application's; the tab strip redraws
    // in its active look.
    if (event->type() == QEvent::ActivationChange && isActiveWindow())
        Tabs->Repaint();
}

bool ExplorerWin::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == urlText) {
        switch (event->type()) {
        case QEvent::FocusIn:
            FocusEditField = urlText;
            break;
        case QEvent::FocusOut:
            FocusEditField = nullptr;
            break;
        default:
            break;
        }
    }
    return QMainWindow::eventFilter(watched, event);
}

CWebCamPtr ExplorerWin::currCam() const
{
    return cycle->currCam();
}

void ExplorerWin::applyLiveResize(bool live)
{
    m_liveResize = live;
    divider->SetLiveResize(live);
}

void ExplorerWin::storeLists()
{
    REALEasyPrefs::SetPrefFileList(QStringLiteral("camsList"), *camsList);
    REALEasyPrefs::SetPrefFileList(QStringLiteral("userList"), *userCamsList);
}

// The looks of the download controls.

void ExplorerWin::setIdleLook()
{
    statusPace->reset();
    progressPace->reset();
    getBut->setText(tr("View"));
    fetchBar->hide();
    progBar->setValue(0);
    releaseHeldPaint();
}

void ExplorerWin::setFetchingLook(const QString &url)
{
    // The fetching look waits a frame for the download, and the status and progress that
    // follow it within that frame come in the same paint: a download over sooner shows
    // the idle look again, and the window is painted once, while its picture decodes,
    // instead of between the download's steps.
    paintHold->start();
    statusPace->startPeriod();
    progressPace->startPeriod();
    getBut->setText(tr("Stop"));
    progBar->setRange(0, 0);
    progBar->setValue(0);
    statusText->setText(QString());
    fetchBar->show();
    // Set without a key press, so the webcam on show is kept; the same address keeps the
    // caret, the selection and the undo steps the user has in it.
    if (urlText->text() != url) {
        const QSignalBlocker quiet(urlText);
        urlText->setText(url);
    }
    getBut->setEnabled(!url.isEmpty());
}

void ExplorerWin::releaseHeldPaint()
{
    paintHold->stop();
    // The dirty parts wait in the window's backing store for this request.
    if (std::exchange(paintHeld, false))
        QCoreApplication::postEvent(this, new QEvent(QEvent::UpdateRequest), Qt::LowEventPriority);
}

bool ExplorerWin::event(QEvent *event)
{
    if (event->type() == QEvent::UpdateRequest && paintHold->isActive()) {
        paintHeld = true;
        return true;
    }
    return QMainWindow::event(event);
}

void ExplorerWin::showInfo(const QString &text, bool italic)
{
    infoHold->refreshSays([this, text, italic] {
        infoText->setItalic(italic);
        infoText->SetText(text);
    });
}

void ExplorerWin::showError(const QString &text)
{
    infoHold->refreshSays([this, text] {
        infoText->setItalic(true);
        infoText->SetTextAsError(text);
    });
}

// The webcam on show.

void ExplorerWin::GetNewWebCam(const CWebCamPtr &cam)
{
    // Addresses from link files, lists and the recent menu get the check that typed
    // ones get; the webcam on show stays.
    if (!cam || refuseAddress(cam->wcURL))
        return;
    // Another webcam: what was refused of the one before has had its say.
    infoHold->commandStarts();
    // Words that are no address are said to fail, and not kept to be chosen again.
    if (App *app = App::instance();
        app && app->RecentList && Runtime::HTTPSocket::refusalOf(Utilidades::FormatURL(cam->wcURL)).isEmpty())
        app->RecentList->AddWebcam(cam);
    ForgetCurrentCam();
    imagen->SetPicture(QImage());
    cycle->TakeOn(cam);
    updateTimeMenu(cam->wcRate);
    showRecord(*cam);
    UpdateCurrentWebCam();
}

void ExplorerWin::showRecord(const CWebCam &cam)
{
    setWindowTitle(cam.wcName.isEmpty() ? kWindowTitle : kWindowTitle + QStringLiteral(": ") + cam.wcName);
    linksBut->SetURL(Credentials::withoutUserInfo(Utilidades::FormatURL(cam.wcURL)));
    if (!cam.wcInfo.isEmpty())
        showInfo(cam.wcName + QStringLiteral(": ") + cam.wcInfo, false);
    else if (!cam.wcName.isEmpty())
        showInfo(cam.wcName, false);
    else
        showInfo(tr("No info available for this webcam."), true);
    messageMenu->clear();
    mailBut->enable(false);
    for (const ContactMenu::Row &row : ContactMenu::entries(cam.wcEmail, cam.wcICQ)) {
        messageMenu->addAction(row.text)->setData(QStringList{row.kind, row.value});
        mailBut->enable(true);
    }
}

void ExplorerWin::camOnShowEdited(const CWebCamPtr &cam, const CWebCam &before, const QString &file)
{
    // Another webcam may have been taken on, or this one dropped, while the dialog was up.
    if (!cam || cam != currCam())
        return;
    CWebCam after;
    if (!after.ReadFromLinkFile(file))
        return;
    const bool givenUp = cycle->loginGivenUp();
    const EditedWebCam::Changes changes = EditedWebCam::take(*cam, before, after);
    if (changes.rate)
        updateTimeMenu(cam->wcRate);
    showRecord(*cam);
    // The recent list holds this record: its Go menu names it anew.
    if (App *app = App::instance(); app && app->RecentList && changes.any)
        app->RecentList->SetupMenu();
    // Asked for again with what the edit changed, or with the login the user had given
    // up, which nothing else would ask for; the picture on show stays until the next.
    if (changes.request || givenUp) {
        cycle->TakeOn(cam);
        UpdateCurrentWebCam();
    } else if (pictureShown()) {
        showPictureInfo(PictureDownloadCycle::pictureInfo(
            cam.get(), cycle->Conexion().GetHeaderVal(QStringLiteral("Last-Modified")),
            REALEasyPrefs::GetPrefNumber(QStringLiteral("DateFormat"), 0)));
    }
}

void ExplorerWin::showPictureInfo(const QString &info)
{
    if (info.isEmpty())
        showInfo(tr("No Info available for this webcam."), true);
    else
        showInfo(info, false);
}

void ExplorerWin::ViewOcul(const QString &record)
{
    const CWebCamPtr cam = WebCamListRecord::parse(record).webCam();
    show();
    GetNewWebCam(cam);
}

bool ExplorerWin::refuseAddress(const QString &address)
{
    const QString reason = Utilidades::AddressRefusal(address);
    if (reason.isEmpty())
        return false;
    Alerta alert(this);
    alert.setWindowTitle(tr("Oculora Browser"));
    alert.showStop(reason);
    return true;
}

void ExplorerWin::DoView()
{
    // Blanks around a typed, pasted or dropped address are not part of it: the webcam
    // made of it is fetched, named and remembered without them.
    const QString address = urlText->text().trimmed();
    if (refuseAddress(address))
        return;
    const CWebCamPtr cam = currCam();
    // The field shows the address without a login written into it.
    auto shown = [](const QString &url) { return Credentials::withoutUserInfo(Utilidades::FormatURL(url)); };
    if (cam && shown(address).compare(shown(cam->wcURL), Qt::CaseInsensitive) == 0) {
        UpdateCurrentWebCam();
        return;
    }
    GetNewWebCam(std::make_shared<CWebCam>(address));
}

void ExplorerWin::Stop()
{
    cycle->Stop();
    setIdleLook();
    ForgetCurrentCam();
}

void ExplorerWin::Suspend()
{
    cycle->Suspend();
    setIdleLook();
}

void ExplorerWin::ForgetCurrentCam()
{
    cycle->Forget();
    linksBut->setEnabled(false);
    for (MSXButton *button : {deskBut, mailBut, voteBut, dragBut})
        button->enable(false);
    setWindowTitle(kWindowTitle);
    // A picture left in the view keeps what was said of it: the words of no webcam stand
    // only over an empty view.
    if (!pictureShown())
        showInfo(tr("No webcam being displayed."), true);
    messageMenu->clear();
}

void ExplorerWin::setTimeMenuRow(int row)
{
    timeMenu->setProperty("menuValue", row);
    timeMenu->setText(rateText(row));
    updateRate = row;
    cycle->setRate(row);
}

void ExplorerWin::updateTimeMenu(int rate)
{
    // A rate no row stands for (a malformed link file) shows the first row.
    setTimeMenuRow(rate < 0 || rate > 8 ? 0 : rate);
}

void ExplorerWin::UpdateCurrentWebCam()
{
    cycle->UpdateCurrentWebCam();
}

// Handlers, in the order of the controls.

void ExplorerWin::urlText_KeyDown()
{
    // The field is under the download's bar, where the user goes on editing: the download
    // of the webcam forgotten is dropped, and the field shows again.
    if (getBut->text() != tr("View"))
        Stop();
    else
        ForgetCurrentCam();
}

void ExplorerWin::urlText_TextChange(const QString &text)
{
    getBut->setEnabled(!Utilidades::isBlank(text));
}

void ExplorerWin::getBut_Action()
{
    if (getBut->text() == tr("View"))
        DoView();
    else
        Stop();
}

void ExplorerWin::imagen_Open()
{
    imagen->SetTopMargin(32);
    imagen->SetLeftMargin(90);
    imagen->SetScrollBars(HBar, VBar);
    // The bars stand beside the frame, not on it: where they would stand beside a view the
    // frame's size, a pixel right of and below the frame.
    VBar->setGeometry(VBar->geometry().adjusted(2, 0, 2, 2));
    HBar->setGeometry(HBar->geometry().adjusted(0, 2, 2, 2));
    imagen->SetHandScroll(false);
    // A picture that fills the view keeps a pixel off its edges, so its frame shows all round.
    imagen->setFrameRoom(true);
}

void ExplorerWin::imagen_DoContextualClick()
{
    if (!pictureShown())
        return;
    WinContextMenu->clear();
    WinContextMenu->addAction(tr("Copy Picture"));
    WinContextMenu->addAction(QStringLiteral("Export Picture\u2026"));
    WinContextMenu->popup(QCursor::pos());
}

void ExplorerWin::fitBut_Open()
{
    fitBut->setIcon(colourIcon(259, QStyle::SP_TitleBarMaxButton));
    fitBut->setCursor(Qt::PointingHandCursor);
    imagen->AddOwnedControl(fitBut);
    fitBut->setChecked(false);
}

void ExplorerWin::fitBut_Action(bool down)
{
    imagen->SetFitPicture(down);
}

void ExplorerWin::camTabs_Change(int page)
{
    App *app = App::instance();
    if (page == 0) {
        if (app)
            app->wcFolder = app->oculFolder;
        currList = camsList;
    } else if (page == 1) {
        if (app)
            app->wcFolder = app->userFolder;
        currList = userCamsList;
    }
    if (currList)
        currList->setFocus(Qt::OtherFocusReason);
}

void ExplorerWin::list_Open(CFileList *list)
{
    list->AddType(QStringLiteral("text"));
    list->AddFileIconByType(QStringLiteral("text"), colourIcon(129, QStyle::SP_FileLinkIcon));
    list->setFont(MacFont::font(QStringLiteral("System"), 10));
}

void ExplorerWin::list_InitializeEvent(CFileList *list)
{
    const App *app = App::instance();
    const bool standard = list == camsList;
    const QString root = app ? (standard ? app->oculFolder : app->userFolder) : QString();
    if (root.isEmpty())
        return;
    list->Explore(root);
    const bool restored =
        REALEasyPrefs::GetPrefFileList(standard ? QStringLiteral("camsList") : QStringLiteral("userList"), *list);
    if (standard && !restored)
        list->OpenFolderItem(QDir(root).filePath(QStringLiteral("ZozodEved")) + u'/');
}

void ExplorerWin::list_Close(CFileList *list)
{
    REALEasyPrefs::SetPrefFileList(list == camsList ? QStringLiteral("camsList") : QStringLiteral("userList"), *list);
}

void ExplorerWin::list_FolderDoubleClicked(CFileList *list)
{
    const int row = list->GetSelection();
    if (row >= 0)
        list->setRowExpanded(row, !list->isRowExpanded(row));
}

void ExplorerWin::list_FileDoubleClicked(const QString &item)
{
    if (Runtime::Keyboard::OptionKey()) {
        EditWebCam();
        return;
    }
    auto cam = std::make_shared<CWebCam>();
    if (!cam->ReadFromLinkFile(item)) {
        // The webcam on show stays; the file was removed or made unreadable since the
        // list was read.
        Alerta alert(this);
        alert.setWindowTitle(tr("Oculora Browser"));
        alert.showStop(tr("The webcam file \"%1\" cannot be read.").arg(LibraryFiles::itemName(item)));
        return;
    }
    GetNewWebCam(cam);
}

void ExplorerWin::list_NoneSelected()
{
    editbut->enable(false);
    delBut->enable(false);
}

void ExplorerWin::list_FolderSelected()
{
    editbut->enable(false);
    delBut->enable(true);
}

void ExplorerWin::list_FileSelected()
{
    editbut->enable(true);
    delBut->enable(true);
}

void ExplorerWin::list_CellContextClick(CFileList *list, int row, const QPoint &at)
{
    if (row < 0)
        return;
    WinContextMenu->clear();
    list->SelectNone();
    list->selectRow(row);
    const bool folder = list->rowPath(row).endsWith(u'/');
    for (const QString &text : LibraryCommands::rowMenuRows(list == camsList, folder))
        WinContextMenu->addAction(text);
    WinContextMenu->popup(at);
}

void ExplorerWin::newCamBut_Action()
{
    Tabs->setValue(1);
    NewWebCam();
}

void ExplorerWin::searchBut_Action()
{
    if (App *app = App::instance())
        app->DoNewSearch();
}

void ExplorerWin::timeMenu_Open()
{
    timeMenu->setIcon(colourIcon(135, QStyle::SP_BrowserReload));
    auto *menu = new QMenu(timeMenu);
    QStringList captions;
    for (int row = 0; row < PictureDownloadCycle::kRateRows; ++row)
        captions << rateText(row);
    timeMenu->setCaptions(captions);
    for (int row = 0; row < PictureDownloadCycle::kRateRows; ++row) {
        if (rateText(row).isEmpty()) {
            menu->addSeparator();
            continue;
        }
        QAction *action = menu->addAction(rateText(row));
        connect(action, &QAction::triggered, this, [this, row] { timeMenu_Action(row); });
    }
    timeMenu->setMenu(menu);
    imagen->AddOwnedControl(timeMenu);
}

void ExplorerWin::timeMenu_Action(int row)
{
    setTimeMenuRow(row);
}

void ExplorerWin::editbut_Action()
{
    EditWebCam();
}

void ExplorerWin::newFoldBut_Action()
{
    Tabs->setValue(1);
    NewFolder();
}

void ExplorerWin::tearBut_Action()
{
    if (currCam() && pictureShown()) {
        TearOffWebCam();
        return;
    }
    const QCursor kept = tearBut->cursor();
    tearBut->setCursor(Qt::ArrowCursor);
    LibraryDialog::showNote(this, QStringLiteral("NoWebCamToTearOff"), tr("Tear Off WebCam"),
                            tr("No WebCam is being displayed. Connect to a WebCam before Tearing it Off."),
                            QMessageBox::Critical);
    tearBut->setCursor(kept);
}

void ExplorerWin::delBut_Action()
{
    const QCursor kept = delBut->cursor();
    delBut->setCursor(Qt::ArrowCursor);
    DeleteItem();
    delBut->setCursor(kept);
}

void ExplorerWin::mailBut_MouseDown()
{
    mailBut->setCursor(Qt::ArrowCursor);
    messageMenu->popup(QCursor::pos());
}

void ExplorerWin::messageMenu_Closed()
{
    // The button is drawn up again, unless the webcam went meanwhile.
    if (!messageMenu->isEmpty())
        mailBut->enable(true);
}

void ExplorerWin::toolButton_Open(MSXButton *button)
{
    struct Look
    {
        MSXButton *button;
        int icon;
        const char *themeIcon;
        QStyle::StandardPixmap fallback;
        bool small; // the buttons over the picture have backgrounds of their own
    };
    const Look looks[] = {
        {newCamBut, 128, "list-add", QStyle::SP_FileIcon, false},
        {editbut, 131, "document-edit", QStyle::SP_FileDialogDetailedView, false},
        {searchBut, 154, "edit-find", QStyle::SP_FileDialogContentsView, false},
        {newFoldBut, 0, "folder-new", QStyle::SP_FileDialogNewFolder, false},
        {delBut, 0, "user-trash", QStyle::SP_TrashIcon, false},
        {dragBut, 157, "edit-copy", QStyle::SP_FileLinkIcon, true},
        {voteBut, 156, "emblem-favorite", QStyle::SP_DialogYesButton, true},
        {deskBut, 143, "preferences-desktop-wallpaper", QStyle::SP_DesktopIcon, true},
        {mailBut, 148, "mail-message-new", QStyle::SP_MessageBoxQuestion, true},
    };
    for (const Look &look : looks) {
        if (look.button != button)
            continue;
        // The theme's icon stands in for a missing colour icon, and the style's for both;
        // each is looked up only when the one before it is missing.
        const QImage colour = look.icon ? ControlResources::colorIcon(look.icon) : QImage();
        QIcon icon = colour.isNull() ? QIcon::fromTheme(QLatin1String(look.themeIcon)) : QIcon(QPixmap::fromImage(colour));
        if (icon.isNull() || icon.availableSizes().isEmpty())
            icon = QApplication::style()->standardIcon(look.fallback);
        button->setIcon(icon.pixmap(16, 16).toImage());
        button->setCaption(QString());
        button->setTextFont(QStringLiteral("Geneva"));
        button->setTextSize(9);
        button->setCursor(Qt::PointingHandCursor);
        if (look.small)
            button->setBackgrounds(5000, 5001, 5002);
    }
}

void ExplorerWin::infoIcon_Open()
{
    infoIcon->setPixmap(colourIcon(145, QStyle::SP_MessageBoxInformation).pixmap(14, 14));
}

void ExplorerWin::infoText_Open()
{
    infoText->setItalic(true);
    infoText->SetText(tr("No webcam being displayed."));
    infoText->resize(infoText->width(), std::max(13, infoText->oneLineHeight()));
}

void ExplorerWin::messageMenu_Action(const ContactMenu::Row &row)
{
    ContactCommand::run(ContactMenu::choose(row), this);
}

void ExplorerWin::deskBut_Action()
{
    // After a cancelled download the button stays enabled with no webcam on show.
    const CWebCamPtr cam = currCam();
    if (!cam || imagen->currPicture().isNull()) {
        Runtime::DialogSeam::beep();
        return;
    }
    // The browser's row 8 refreshes at once; the desktop has no such row.
    const int row = updateRate == 8 ? 0 : updateRate;
    SetDeskCamDlg::SetupDlg(imagen->GetPicture(), DeskCamRules::keptAddress(cam->wcURL, cam->wcPass), row, this);
}

void ExplorerWin::divider_Open()
{
    divider->SetMinPos(kMinDivisor);
    divider->SetMaxPos(width() - 50);
    divider->SetLeftRightControls(camTabs, nullptr);
    divider->AppendLeftControl(Tabs);
    for (QWidget *control : std::initializer_list<QWidget *>{backRect, imagen, HBar, timeMenu, urlText, fetchBar,
                                                             linksBut, infoIcon, infoText})
        divider->AppendRightControl(control);
    m_liveResize = REALEasyPrefs::GetPrefBoolean(QStringLiteral("UseLiveResize"), true);
    divider->SetLiveResize(m_liveResize);
    divider->SaveInitPositions();
    // A stored position is taken as it is, only held above the minimum; dragging
    // holds it below the maximum.
    const int stored = REALEasyPrefs::GetPrefNumber(QStringLiteral("Divisor"), divider->x());
    divider->move(std::max(stored, kMinDivisor), divider->y());
    divider->SetEndPositions();
}

void ExplorerWin::divider_PosChanged()
{
    REALEasyPrefs::SetPrefNumber(QStringLiteral("Divisor"), divider->x());
}

void ExplorerWin::voteBut_Action()
{
    const QCursor kept = voteBut->cursor();
    voteBut->setCursor(Qt::ArrowCursor);
    if (currCam() && pictureShown()) {
        if (App *app = App::instance())
            app->DoVote();
    } else {
        LibraryDialog::showNote(this, QStringLiteral("NoWebCamToVote"), tr("Vote This Webcam"),
                                tr("Please wait for the webcam to be viewed before sending your vote."));
    }
    voteBut->setCursor(kept);
}

void ExplorerWin::openTimer_Action()
{
    // A webcam taken on right after the window was made (the recent menu does so
    // before showing it) keeps its links and its Stop button.
    if (currCam())
        return;
    linksBut->setEnabled(false);
    // An address typed, pasted or dropped before now keeps View on offer.
    getBut->setEnabled(!Utilidades::isBlank(urlText->text()));
}

void ExplorerWin::dragBut_MouseDown()
{
    // A drag starts now and cannot wait for a read: the picture as the view holds it.
    PictureDrag::DragPicture(imagen, imagen->GetPicture());
}

void ExplorerWin::WinContextMenu_Action(const QString &text)
{
    if (m_library->runMenuRow(text))
        return;
    if (text == tr("Copy Picture"))
        _EditCopy_Action();
    else if (text == u"Export Picture\u2026")
        _FileExport_Action();
}

void ExplorerWin::Tabs_Open()
{
    Tabs->attachPanel(camTabs);
    Tabs->appendTab(tr("Oculora Cams"), Pictures::mincam().toImage());
    Tabs->appendTab(tr("User Cams"), Pictures::miniuser().toImage());
    Tabs->setValue(0);
}

void ExplorerWin::Conexion_PictureShown(const QImage &picture, const QString &info)
{
    imagen->SetPicture(picture, cycle->shownSource());
    for (MSXButton *button : {deskBut, voteBut, dragBut})
        button->enable(true);
    showPictureInfo(info);
}

void ExplorerWin::Conexion_Failed(const DownloadFailure &failure)
{
    // Where fetching again cannot help, the cycle has forgotten the webcam: nothing that
    // needs one stays on.
    if (!failure.mayPass)
        Stop();
    showError(PictureDownloadCycle::failureText(failure));
}

// The library commands.

void ExplorerWin::NewWebCam()
{
    // Blanks alone are no address to propose.
    const QString address = urlText->text();
    m_library->NewWebCam(Utilidades::isBlank(address) ? QString() : address);
}

void ExplorerWin::EditWebCam()
{
    m_library->EditWebCam();
}

void ExplorerWin::NewFolder()
{
    m_library->NewFolder();
}

void ExplorerWin::DeleteItem()
{
    m_library->DeleteItem();
}

void ExplorerWin::MoveToUsers()
{
    m_library->MoveToUsers();
}

void ExplorerWin::TearOffWebCam()
{
    const CWebCamPtr cam = currCam();
    if (!cam)
        return;
    App *app = App::instance();
    TornOffWindow *window = app ? app->parts().newTornOffWindow(false) : nullptr;
    if (!window) {
        Alerta alert(this);
        alert.setWindowTitle(tr("Memory Problem"));
        alert.showStop(tr("Not enought memory to tear off the webcam."));
        return;
    }
    // The picture as the view holds it, maybe a smaller copy: the window is sized for
    // the picture itself.
    window->ViewWebCam(cam, imagen->GetPicture(), updateRate, imagen->pictureSize());
    // The picture went with the webcam: the browser shows neither.
    imagen->SetPicture(QImage());
    Stop();
}

bool ExplorerWin::pictureShown() const
{
    return !imagen->currPicture().isNull();
}

// The menu bar.

void ExplorerWin::EnableMenuItems()
{
    BrowserMenuRules::State state;
    state.addressEmpty = Utilidades::isBlank(urlText->text());
    state.editButtonEnabled = editbut->isEnabled();
    state.deleteButtonEnabled = delBut->isEnabled();
    state.pictureShown = pictureShown();
    if (const CWebCamPtr cam = currCam()) {
        state.camOnShow = true;
        state.camName = cam->wcName;
    }
    state.editFieldFocused = FocusEditField != nullptr;
    CFileList *list = currList ? currList : camsList;
    state.listIsStandard = list == camsList;
    const QString selected = list->GetSelectedItem();
    state.selection = list->GetSelection() >= 0 && !selected.isEmpty();
    state.selectedName = LibraryFiles::itemName(selected);
    // Every item starts the update disabled, and a text field may have enabled its
    // own edit items: only ever enable.
    for (const BrowserMenuRules::Item &rule : BrowserMenuRules::items(state)) {
        MenuItem *item = Menu()->item(rule.name);
        if (!item)
            continue;
        if (rule.enabled)
            item->setEnabled(true);
        if (!rule.text.isEmpty())
            item->setText(rule.text);
    }
}

bool ExplorerWin::MenuAction(const QString &name, int index)
{
    Q_UNUSED(index)
    using Handler = bool (ExplorerWin::*)();
    static const QList<std::pair<QString, Handler>> handlers = {
        {QStringLiteral("FileClose"), &ExplorerWin::_FileClose_Action},
        {QStringLiteral("WebCamNewWebCam"), &ExplorerWin::_WebCamNewWebCam_Action},
        {QStringLiteral("WebCamEditWebCam"), &ExplorerWin::_WebCamEditWebCam_Action},
        {QStringLiteral("EditCopy"), &ExplorerWin::_EditCopy_Action},
        {QStringLiteral("FileExport"), &ExplorerWin::_FileExport_Action},
        {QStringLiteral("WebCamNewFolder"), &ExplorerWin::_WebCamNewFolder_Action},
        {QStringLiteral("WindowsTearoffWebCam"), &ExplorerWin::_WindowsTearoffWebCam_Action},
        {QStringLiteral("WebCamDelete"), &ExplorerWin::_WebCamDelete_Action},
        {QStringLiteral("FilePrint"), &ExplorerWin::_FilePrint_Action},
        {QStringLiteral("EditSelectAll"), &ExplorerWin::_EditSelectAll_Action},
        {QStringLiteral("sendVote"), &ExplorerWin::_sendVote_Action},
        {QStringLiteral("FileRevealinFinder"), &ExplorerWin::_FileRevealinFinder_Action},
        {QStringLiteral("FileMoveToMyCams"), &ExplorerWin::_FileMoveToMyCams_Action},
    };
    for (const auto &[itemName, handler] : handlers) {
        if (itemName == name) {
            (this->*handler)();
            return true;
        }
    }
    return false;
}

namespace {

// The menu items for a new webcam or folder keep the library on show while the Mac's
// Control key is held; Linux has no such key beside Command, so Ctrl stands in. Held as
// the item was chosen, as its menu counted it.
bool controlKey()
{
    return Menu()->chosenWith().testFlag(Qt::ControlModifier);
}

} // namespace

bool ExplorerWin::_FileClose_Action()
{
    hide();
    Menu()->setText(QStringLiteral("ShowWebCams"), tr("Show Oculora Browser"));
    Suspend();
    return false;
}

bool ExplorerWin::_WebCamNewWebCam_Action()
{
    if (!controlKey())
        Tabs->setValue(1);
    NewWebCam();
    return false;
}

bool ExplorerWin::_WebCamEditWebCam_Action()
{
    EditWebCam();
    return false;
}

bool ExplorerWin::_EditCopy_Action()
{
    if (pictureShown())
        pictureCommand(App::PictureCommand::Copy);
    return false;
}

bool ExplorerWin::_FileExport_Action()
{
    if (pictureShown())
        pictureCommand(App::PictureCommand::Export);
    return false;
}

void ExplorerWin::showTooLarge(App::PictureCommand command)
{
    infoHold->refuse([this, text = App::pictureTooLargeText(command)] {
        infoText->setItalic(true);
        infoText->SetTextAsError(text);
    });
}

void ExplorerWin::pictureCommand(App::PictureCommand command)
{
    infoHold->commandStarts();
    // Handed on only while the view, and so the window, is there.
    const qint64 kept = App::pictureCommandStarts(command, imagen->pictureSize(), imagen->currPicture().format());
    imagen->withWholePicture(kept, [this, command](const QImage &whole) {
        if (whole.isNull()) {
            showTooLarge(command);
            return;
        }
        const CWebCamPtr cam = currCam();
        App::runPictureCommand(command, whole, this, cam ? cam->wcName : QString());
    });
}

bool ExplorerWin::_WebCamNewFolder_Action()
{
    if (!controlKey())
        Tabs->setValue(1);
    NewFolder();
    return false;
}

bool ExplorerWin::_WindowsTearoffWebCam_Action()
{
    TearOffWebCam();
    return false;
}

bool ExplorerWin::_WebCamDelete_Action()
{
    DeleteItem();
    return false;
}

bool ExplorerWin::_FilePrint_Action()
{
    if (pictureShown())
        pictureCommand(App::PictureCommand::Print);
    return false;
}

bool ExplorerWin::_EditSelectAll_Action()
{
    if (FocusEditField)
        Utilidades::EditFieldSelectAll(FocusEditField);
    return false;
}

bool ExplorerWin::_sendVote_Action()
{
    voteBut_Action();
    return false;
}

bool ExplorerWin::_FileRevealinFinder_Action()
{
    m_library->RevealSelected();
    return false;
}

bool ExplorerWin::_FileMoveToMyCams_Action()
{
    MoveToUsers();
    return false;
}

// Drag and drop.

void ExplorerWin::dragEnterEvent(QDragEnterEvent *event)
{
    if (AddressDrop::canAccept(*event->mimeData()))
        event->acceptProposedAction();
}

void ExplorerWin::dragMoveEvent(QDragMoveEvent *event)
{
    if (AddressDrop::canAccept(*event->mimeData()))
        event->acceptProposedAction();
}

void ExplorerWin::dropEvent(QDropEvent *event)
{
    const AddressDrop::Decision decision =
        AddressDrop::decide(*event->mimeData(), REALEasyPrefs::GetPrefBoolean(QStringLiteral("AutoAdd"), false));
    if (!decision.accepted)
        return;
    event->acceptProposedAction();
    urlText->setText(decision.address);
    DoView();
    // An address that was refused is not offered for adding either.
    const CWebCamPtr cam = currCam();
    if (!decision.offerAdd || !cam
        || Utilidades::FormatURL(cam->wcURL).compare(Utilidades::FormatURL(decision.address), Qt::CaseInsensitive) != 0)
        return;
    raise();
    activateWindow();
    NewWebCam();
}
