#include "programparts.h"

#include <cstdlib>
#include <memory>

#include <QApplication>
#include <QEvent>
#include <QWindow>
#include <QLineEdit>
#include <QMessageBox>
#include <QSystemTrayIcon>
#include <QTimer>
#include <QToolButton>

#include <xcb/xcb.h>

#include "app/aboutdlog.h"
#include "app/app.h"
#include "app/crecentcams.h"
#include "app/menubar.h"
#include "app/pictures.h"
#include "app/prefsdlog.h"
#include "browser/explorerwin.h"
#include "browser/ratemenubutton.h"
#include "controls/cpictscroller.h"
#include "desktop/deskcams.h"
#include "desktop/deskcamssettings.h"
#include "runtime/dialogseam.h"
#include "tearoff/tearoffwin.h"
#include "tearoff/tearoffwinfloat.h"
#include "tearoff_tools/editstates.h"
#include "tearoff_tools/states.h"
#include "tools/checkcamswin.h"
#include "tools/searchwin.h"
#include "webservice/icqdlog.h"
#include "webservice/oculs.h"
#include "webservice/submitcam.h"
#include "webservice/votecam.h"

void ProgramParts::makeDefaultView()
{
    Oculs::instance();
}

void ProgramParts::openDefaultView()
{
    Oculs::instance()->Open();
}

bool ProgramParts::defaultViewCanClose()
{
    return Oculs::instance()->canClose();
}

namespace {

// Mapped and not minimized: a minimized window is out of the user's sight (and out of
// reach where the desktop has no task bar).
bool onScreen(const QWidget *window)
{
    return window->isVisible() && !window->isMinimized();
}

// The browser window, made on first use. Closing it hides it; with nothing else of
// the program on screen and no tray icon that is a quit, as there would be no way
// back to it.
ExplorerWin *browser(ProgramParts &parts)
{
    const bool made = ExplorerWin::exists();
    ExplorerWin *window = ExplorerWin::instance();
    if (!made) {
        QObject::connect(window, &ExplorerWin::hiddenByClose, window, [&parts] { parts.browserHidden(); },
                         Qt::QueuedConnection); // after the close event: the quit closes the window for good
    }
    return window;
}

} // namespace

void ProgramParts::showNormal(QWidget *window)
{
    // Normal: a minimized window shown or raised stays minimized, and one hidden while
    // minimized maps minimized again.
    window->setWindowState(window->windowState() & ~Qt::WindowMinimized);
    window->show();
    window->raise();
    window->activateWindow();
}

void ProgramParts::showBrowser()
{
    showNormal(::browser(*this));
}

bool ProgramParts::browserVisible() const
{
    return ExplorerWin::exists() && onScreen(ExplorerWin::instance());
}

bool ProgramParts::browserOpen() const
{
    return ExplorerWin::exists() && ExplorerWin::instance()->isVisible();
}

std::optional<QRect> ProgramParts::browserBounds() const
{
    if (!ExplorerWin::exists())
        return std::nullopt;
    return ExplorerWin::instance()->geometry();
}

QWidget *ProgramParts::browserWindow() const
{
    return ExplorerWin::exists() ? ExplorerWin::instance() : nullptr;
}

void ProgramParts::closeBrowser()
{
    if (ExplorerWin::exists())
        ExplorerWin::instance()->close();
}

void ProgramParts::storeBrowserLists()
{
    if (ExplorerWin::exists())
        ExplorerWin::instance()->storeLists();
}

void ProgramParts::closeSearch()
{
    // Every search window stores its bounds; the checker goes too, so that no run
    // outlives the program. A quit that may ask has let them go already.
    SearchWin::closeAll();
    CheckCamsWin::closeForQuit();
    // The states editor keeps its bounds as it closes.
    if (editStates::exists())
        editStates::instance()->close();
}

bool ProgramParts::toolsMayClose()
{
    return SearchWin::mayQuit() && CheckCamsWin::mayQuit();
}

void ProgramParts::openTearOffCams()
{
    // The torn-off windows open in the application object, before these.
    DeskCams::RestoreMonitors();
}

void ProgramParts::closeAllWindows()
{
    // The desktop webcam windows come with their own change.
}

TornOffWindow *ProgramParts::newTornOffWindow(bool floating)
{
    if (floating)
        return new TearOffWinFloat;
    return new TearOffWin;
}

namespace {

// A window on screen that the user can bring the browser back from: one that takes the
// keyboard and the mouse, whose shortcuts and menus reach the program. A desktop
// webcam takes neither, dialogs and menus end, and the browser itself is no way back
// to itself. The tray icon's window (one that bypasses the window manager) is counted
// apart, where a tray really shows it: Qt calls it visible before any tray took it.
bool wayBackOnScreen(const QWidget *except)
{
    for (QWidget *window : QApplication::topLevelWidgets()) {
        if (window != except && onScreen(window) && window->isWindow() && !window->inherits("QDialog")
            && !window->inherits("QMenu")
            && !window->windowFlags().testAnyFlags(Qt::WindowTransparentForInput | Qt::WindowDoesNotAcceptFocus
                                                   | Qt::BypassWindowManagerHint))
            return true;
    }
    return false;
}

} // namespace

bool ProgramParts::anyWindowVisible() const
{
    return wayBackOnScreen(nullptr);
}

void ProgramParts::createDesktopGroup()
{
    // Nothing to make on X11: it has no window groups with a level of their own. Qt
    // already gives every window of the program one client leader (the group the
    // default window would name), and each desktop webcam window takes the desktop
    // window type and stays below the others itself when it is made (deskWindow), so
    // the layer exists as soon as its first window does.
}

std::unique_ptr<CRecentCams> ProgramParts::newRecentList(const QString &prefFolder)
{
    return std::make_unique<CRecentCams>(prefFolder);
}

void ProgramParts::showAbout()
{
    AboutDlog::present();
}

void ProgramParts::showPreferences()
{
    PrefsDlog::instance(App::dialogParent())->ShowModal();
}

void ProgramParts::restartWebServiceLink()
{
    Oculs::instance()->Start();
}

void ProgramParts::applyBrowserLiveResize(bool live)
{
    // A browser not made yet reads the setting when it opens.
    if (ExplorerWin::exists())
        ExplorerWin::instance()->applyLiveResize(live);
}

void ProgramParts::hideBrowser()
{
    if (!ExplorerWin::exists())
        return;
    // Hidden with nothing else on screen and no tray icon, the program could not be
    // reached again: it stays.
    if (!trayIconLeadsBack(true) && !wayBackOnScreen(ExplorerWin::instance())) {
        showBrowser();
        QMessageBox note(QMessageBox::Information, QObject::tr("Hide Oculora Browser"),
                         QObject::tr("Oculora Browser stays on screen."), QMessageBox::Ok, ExplorerWin::instance());
        note.setObjectName(QStringLiteral("BrowserStays"));
        note.setInformativeText(
            QObject::tr("Hidden, it could not be brought back: no other window of Oculora that takes the keyboard "
                        "and the mouse is on screen (a desktop webcam takes neither), and the desktop shows no icon "
                        "of Oculora in a system tray."));
        note.setWindowModality(Qt::ApplicationModal);
        Runtime::DialogSeam::showModal(note);
        return;
    }
    // Nothing is fetched while hidden; shown again, it fetches the webcam it showed.
    ExplorerWin::instance()->Suspend();
    ExplorerWin::instance()->hide();
}

void ProgramParts::keepAWayBack()
{
    // The windows that were the way back to the hidden browser have gone: it comes back,
    // also when the launch left it hidden and it was never made. A browser the user
    // minimized is no hidden one: it is where they put it.
    App *app = App::instance();
    if (!app || !app->isOpened() || app->isQuitting())
        return;
    // Through the application, so that the Windows menu offers to hide it again.
    if (!browserOpen() && !trayIconLeadsBack(true) && !anyWindowVisible())
        app->ShowBrowser();
    // A modal that left the screen (the window manager minimizes it with the window it
    // belongs to) would leave every window on screen refusing the user: it comes back.
    QWidget *modal = QApplication::activeModalWidget();
    if (modal && modal->windowModality() == Qt::ApplicationModal && modal->isVisible() && modal->isMinimized()
        && anyWindowVisible())
        showNormal(modal);
}

namespace {

// Every road by which a window leaves the screen: hidden, closed (by its own command, the
// window manager's or Close Window) or minimized, with or without the focus.
class WayBackWatch final : public QObject
{
public:
    explicit WayBackWatch(ProgramParts &parts) : m_parts(parts) {}

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        const QEvent::Type type = event->type();
        // The tray icon's window is exposed as a tray docks it, and no longer as the tray
        // goes or lets it go: then it is, or is no longer, a way back.
        const bool left = (type == QEvent::Hide || type == QEvent::WindowStateChange) && watched->isWidgetType()
                          && static_cast<QWidget *>(watched)->isWindow();
        if ((left || (type == QEvent::Expose && watched->isWindowType())) && !m_queued) {
            // After the change is over: a window hidden to be shown again, or closed
            // while another opens, is not a way lost.
            m_queued = true;
            QMetaObject::invokeMethod(
                this,
                [this] {
                    m_queued = false;
                    m_parts.keepAWayBack();
                },
                Qt::QueuedConnection);
        }
        return false;
    }

private:
    ProgramParts &m_parts;
    bool m_queued = false;
};

} // namespace

void ProgramParts::watchWaysBack()
{
    if (!qApp || m_watch)
        return;
    m_watch = std::make_unique<WayBackWatch>(*this);
    qApp->installEventFilter(m_watch.get());
    // A window that hides or closes takes the focus with it.
    QObject::connect(qApp, &QGuiApplication::focusWindowChanged, m_watch.get(), [this] { keepAWayBack(); },
                     Qt::QueuedConnection);
}

void ProgramParts::browserHidden()
{
    // With nothing of the program on screen and no tray icon there would be no way
    // back to it: that is a quit.
    App *app = App::instance();
    if (app && !trayIconLeadsBack(true) && !anyWindowVisible() && !app->quit())
        showBrowser();
}

namespace {

// The window Qt shows the icon in on X11, once a tray is there to dock it.
QWidget *trayIconWindow()
{
    for (QWidget *window : QApplication::topLevelWidgets()) {
        if (window->objectName() == u"QSystemTrayIconSys")
            return window;
    }
    return nullptr;
}

// Whether the X server shows the window now inside another one: viewable (mapped, and
// every window around it too) and no longer a child of the root window. Asked of the server
// itself: a tray docks the icon there, and the expose the program hears of it comes later,
// after a key the user pressed on seeing the icon.
bool embeddedAndViewable(const QWidget *window)
{
    auto *x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    const auto id = xcb_window_t(window->internalWinId());
    if (!x11 || !x11->connection() || id == 0)
        return false;
    xcb_connection_t *connection = x11->connection();
    const xcb_get_window_attributes_cookie_t attributesAsked = xcb_get_window_attributes(connection, id);
    const xcb_query_tree_cookie_t treeAsked = xcb_query_tree(connection, id);
    // A window the server no longer has (the icon let go of meanwhile) answers with an
    // error, which is ours to drop.
    xcb_generic_error_t *attributesError = nullptr;
    xcb_generic_error_t *treeError = nullptr;
    const std::unique_ptr<xcb_get_window_attributes_reply_t, decltype(&std::free)> attributes(
        xcb_get_window_attributes_reply(connection, attributesAsked, &attributesError), &std::free);
    const std::unique_ptr<xcb_query_tree_reply_t, decltype(&std::free)> tree(
        xcb_query_tree_reply(connection, treeAsked, &treeError), &std::free);
    std::free(attributesError);
    std::free(treeError);
    return attributes && tree && attributes->map_state == XCB_MAP_STATE_VIEWABLE && tree->parent != tree->root;
}

// Whether the tray icon is really on screen. Qt shows it on X11 in a window of its own
// that the tray embeds and maps: the window shows once a tray has taken it, not when the
// tray that answered takes nothing, and it goes with the tray (back on the root window,
// or unmapped). A tray reached through the session bus (StatusNotifierItem) has no window
// of ours to look at: its host shows the icon.
bool trayIconShown(bool onBus)
{
    if (onBus)
        return true;
    const QWidget *window = trayIconWindow();
    return window && embeddedAndViewable(window);
}

// How long a tray has to take the icon once it is made (by the launch, which the event
// loop runs, at the latest): a tray that answered may still dock nothing, and says nothing
// of it, and a panel started with the session may bring its tray a moment after the program.
constexpr int kTrayTakesIconMs = 5000;

} // namespace

bool ProgramParts::hasTrayIcon()
{
    return trayIconLeadsBack(false);
}

bool ProgramParts::trayIconLeadsBack(bool trayNeededNow)
{
    makeTrayIcon();
    if (!m_tray || !m_tray->isVisible())
        return false;
    // Once a tray has shown it, the icon counts only while one does: a tray that goes
    // takes the way back with it.
    if (trayIconShown(m_trayOnBus)) {
        m_trayTaking = false;
        return true;
    }
    // Until the tray has had its chance the icon counts as shown for the launch: no tray
    // can take it before the event loop runs, a panel may bring its tray a moment after
    // the program, and the browser hidden at the last quit stays so meanwhile. A window
    // that leaves the screen later takes a tray there now, that may still take the icon.
    return m_trayTaking && (!trayNeededNow || QSystemTrayIcon::isSystemTrayAvailable());
}

void ProgramParts::makeTrayIcon()
{
    // On X11 the icon is made whatever the tray's state: Qt follows the screen's
    // system-tray selection and docks a shown icon whenever a tray comes. Elsewhere
    // only a tray there now takes it.
    if (m_tray)
        return;
    const bool trayNow = QSystemTrayIcon::isSystemTrayAvailable();
    if (!trayNow && QGuiApplication::platformName() != u"xcb")
        return;
    m_tray = std::make_unique<QSystemTrayIcon>(QIcon(Pictures::mincam()));
    m_tray->setToolTip(QStringLiteral("Oculora"));
    m_tray->setContextMenu(Menu()->trayMenu());
    QObject::connect(m_tray.get(), &QSystemTrayIcon::activated, m_tray.get(),
                     [](QSystemTrayIcon::ActivationReason reason) {
                         App *app = App::instance();
                         if (app && reason == QSystemTrayIcon::Trigger)
                             app->ShowBrowser();
                     });
    m_tray->show();
    // A tray there now that gave the icon no window of ours is one of the session bus.
    m_trayOnBus = trayNow && !trayIconWindow();
    m_trayTaking = true;
    QTimer::singleShot(kTrayTakesIconMs, m_tray.get(), [this] {
        // What the window system has said of the icon by now is heard first, however
        // busy the program was meanwhile: a tray's word that it embedded the icon, on
        // which the icon maps itself.
        QGuiApplication::sync();
        m_trayTaking = false;
        if (!trayIconShown(m_trayOnBus) && QSystemTrayIcon::isSystemTrayAvailable())
            qWarning("Oculora: the system tray shows no icon of Oculora; its windows are the way back to it.");
        keepAWayBack();
    });
}

void ProgramParts::viewWebCam(const CWebCamPtr &cam)
{
    ::browser(*this)->GetNewWebCam(cam);
    showBrowser();
}

void ProgramParts::viewOcul(const QString &record)
{
    ::browser(*this)->ViewOcul(record);
}

QString ProgramParts::submitServer() const
{
    return Oculs::instance()->submitserver;
}

void ProgramParts::showSubmitCam()
{
    ExplorerWin *window = ::browser(*this);
    SubmitCam::instance()->ShowModal(window->currCam(), window->urlText->text(),
                                     window->timeMenu->property("menuValue").toInt(), App::dialogParent());
}

CWebCamPtr ProgramParts::currentCam() const
{
    return ExplorerWin::exists() ? ExplorerWin::instance()->currCam() : CWebCamPtr();
}

void ProgramParts::showVoteCam()
{
    ExplorerWin *window = ::browser(*this);
    // A sheet of the browser, whose webcam it is, while the browser is on screen.
    QWidget *parent = App::dialogParent(window);
    VoteCam::instance()->ShowModalWithin(parent ? parent : App::dialogParent(), window->currCam(),
                                         window->imagen->currPicture());
}

void ProgramParts::showDeskCamsSettings()
{
    DeskCamsSettings::ShowModal(App::dialogParent());
}

void ProgramParts::newSearch()
{
    SearchWin::NewSearch();
}

void ProgramParts::showCheckCams()
{
    CheckCamsWin::instance()->Show();
}

void ProgramParts::restoreState(const QString &name, StateUse use)
{
    States::RestoreState(name, use);
}

void ProgramParts::hideAll()
{
    States::HideAll();
    keepAWayBack();
}

void ProgramParts::showAll()
{
    States::ShowAll();
}

void ProgramParts::showStatesEditor()
{
    editStates::instance()->Show();
}

void ProgramParts::sendICQMessage(const QString &number)
{
    icqDlog::instance()->SendICQMessage(number, App::dialogParent());
}
