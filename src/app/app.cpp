#include "app/app.h"

#include <algorithm>

#include <QAction>
#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QUrl>
#include <QStandardPaths>

#include "app/alerta.h"
#include "app/appparts.h"
#include "app/linkopener.h"
#include "app/menubar.h"
#include "app/moviesupport.h"
#include "app/programfolders.h"
#include "app/pictures.h"
#include "app/printlayout.h"
#include "app/qtdlog.h"
#include "app/stateuse.h"
#include "app/tornoffwindow.h"
#include "app/utilidades.h"
#include "runtime/atomicfile.h"
#include "runtime/dialogseam.h"
#include "runtime/nativename.h"
#include "shared/downloadfiles.h"
#include "shared/realeasyprefs.h"
#include "shared/tearfile.h"
#include "shared/voterecord.h"
#include "shared/webcamlistrecord.h"

namespace {

App *g_app = nullptr;

constexpr QFile::Permissions kPrivateFolder = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner;

// A folder of the program's own, made owner-only when it is missing.
QString makeFolder(const QString &parent, const QString &name)
{
    const QString path = QDir(parent).filePath(name);
    if (!QFileInfo(path).isDir() && QDir().mkpath(path))
        QFile::setPermissions(path, kPrivateFolder);
    return path;
}

// The window states: the regular, non-hidden files of the "States" folder in folder
// order (names without regard to case); none for a folder that is not there.
QStringList stateFiles(const QString &folder)
{
    if (folder.isEmpty())
        return {};
    // By their bytes: a state whose name is not UTF-8 is still reached.
    return Runtime::NativeName::fileNames(folder, Runtime::NativeName::Links::Follow);
}

void enable(const QString &name, bool on = true)
{
    if (MenuItem *item = Menu()->item(name))
        item->setEnabled(on);
}

// Entry index of a list whose entries start at 1; null when there is none.
template <typename List>
auto entryAt(const List &list, int index) -> typename List::value_type
{
    return index >= 1 && index < list.size() ? list.at(index) : typename List::value_type{};
}

} // namespace

void AppParts::sendICQMessage(const QString &)
{
    // Without the web-service windows there is no message dialog.
    Utilidades::NotImplemented();
}

App::App(AppParts &parts, QObject *parent)
    : QObject(parent)
    , m_parts(parts)
    // The program begins its check long before; here it is begun when the launch asks.
    , m_movieSupportCheck([] { return MovieSupport::StartupCheck().answer(); })
{
}

QString App::GetQuoted(const QString &text)
{
    return u'"' + text + u'"';
}

App::~App()
{
    if (g_app == this)
        g_app = nullptr;
}

App *App::instance()
{
    return g_app;
}

QWidget *App::dialogParent()
{
    QWidget *chosenIn = g_app ? Menu()->chosenIn() : nullptr;
    if (QWidget *window = dialogParent(chosenIn ? chosenIn : QApplication::activeWindow()))
        return window;
    return g_app ? dialogParent(g_app->m_parts.browserWindow()) : nullptr;
}

QWidget *App::dialogParent(QWidget *window)
{
    // A window the user cannot type into now (hidden, minimized, a desktop webcam) would
    // take the dialog off the screen with it, or leave the keyboard nowhere.
    if (!window || !Runtime::DialogSeam::takesKeys(*window->window()))
        return nullptr;
    return window->window();
}

void App::registerApplication()
{
    Menu();
    g_app = this;
}

void App::_AddMenuHandler(const QString &itemName, std::function<bool()> handler)
{
    Menu()->setAppHandler(itemName, this, [handler = std::move(handler)](int) { return handler(); });
}

void App::_AddMenuHandler(const QString &itemName, std::function<bool(int)> handler)
{
    Menu()->setAppHandler(itemName, this, std::move(handler));
}

void App::_ApplicationAddMenuHandlers()
{
    _AddMenuHandler(QStringLiteral("FilePageSetup"), [this] { return _FilePageSetup_Action(); });
    _AddMenuHandler(QStringLiteral("ShowWebCams"), [this] { return _ShowWebCams_Action(); });
    _AddMenuHandler(QStringLiteral("CamsMenu"), [this](int index) { return _CamsMenu_Action(index); });
    _AddMenuHandler(QStringLiteral("FileQuit"), [this] { return _FileQuit_Action(); });
    _AddMenuHandler(QStringLiteral("AboutWebCam"), [this] { return _AboutWebCam_Action(); });
    _AddMenuHandler(QStringLiteral("EditPreferences"), [this] { return _EditPreferences_Action(); });
    _AddMenuHandler(QStringLiteral("FCamsMenu"), [this](int index) { return _FCamsMenu_Action(index); });
    _AddMenuHandler(QStringLiteral("NewCamsMenu"), [this](int index) { return _NewCamsMenu_Action(index); });
    _AddMenuHandler(QStringLiteral("SpecialSubmitaCam"), [this] { return _SpecialSubmitaCam_Action(); });
    _AddMenuHandler(QStringLiteral("DesktopCams"), [this] { return _DesktopCams_Action(); });
    _AddMenuHandler(QStringLiteral("LinkMenus"), [this](int index) { return _LinkMenus_Action(index); });
    _AddMenuHandler(QStringLiteral("EditSearchWebcam"), [this] { return _EditSearchWebcam_Action(); });
    _AddMenuHandler(QStringLiteral("GoClearRecent"), [this] { return _GoClearRecent_Action(); });
    _AddMenuHandler(QStringLiteral("GoMenu"), [this](int index) { return _GoMenu_Action(index); });
    _AddMenuHandler(QStringLiteral("TopCamsMenu"), [this](int index) { return _TopCamsMenu_Action(index); });
    _AddMenuHandler(QStringLiteral("StateMenu"), [this](int index) { return _StateMenu_Action(index); });
    _AddMenuHandler(QStringLiteral("WindowsHideAll"), [this] { return _WindowsHideAll_Action(); });
    _AddMenuHandler(QStringLiteral("WindowsEditStates"), [this] { return _WindowsEditStates_Action(); });
    _AddMenuHandler(QStringLiteral("FileShowUserCamsFolder"), [this] { return _FileShowUserCamsFolder_Action(); });
    _AddMenuHandler(QStringLiteral("EditCheckCams"), [this] { return _EditCheckCams_Action(); });
    Menu()->updateMenus();
}

void App::Open()
{
    AddStandardCams();
    oculFolder = ProgramFolders::standardCams();

    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    userFolder = QDir(documents).filePath(QLatin1String(kUserCamsFolderName));
    removeLeftovers();
    if (!QFileInfo(userFolder).isDir()) {
        userCamsFolderNotice();
        QDir().mkpath(documents);
        makeFolder(documents, QLatin1String(kUserCamsFolderName));
    }

    if (!m_movieSupportCheck()) {
        qtDlog dialog;
        dialog.ShowModal();
    }

    REALEasyPrefs::InitPrefFile(QLatin1String(kPrefFileName), QLatin1String(kPrefFolderName));
    const QString prefFolder = REALEasyPrefs::prefFolder();
    if (const QString reason = REALEasyPrefs::unreadable(); !reason.isEmpty()) {
        // The user's settings may all be in it: never replaced by the defaults unsaid.
        Alerta alert;
        alert.setWindowTitle(tr("Preferences"));
        alert.showStop(tr("The preferences file \"%1\" cannot be read: %2.\n\nOculora runs with its default "
                          "settings and leaves the file as it is: settings changed now are not saved.")
                           .arg(QDir::toNativeSeparators(REALEasyPrefs::prefFile()), reason));
    }

    pageSettings = REALEasyPrefs::GetPrefString(QStringLiteral("NewPageSettings"), QString());
    if (pageSettings.isEmpty()) {
        pageSettings = PrintLayout::defaultSetting();
        REALEasyPrefs::SetPrefString(QStringLiteral("NewPageSettings"), pageSettings);
    }
    gNotSound = REALEasyPrefs::GetPrefFolderItem(QStringLiteral("NotSound"), QString());

    storeFolder = makeFolder(prefFolder, QStringLiteral("Temporary"));
    for (const char *array : {"CamsMenu", "FCamsMenu", "NewCamsMenu", "LinkMenus", "TopCamsMenu"}) {
        if (MenuItem *separator = Menu()->item(QLatin1String(array), 0))
            separator->setVisible(false);
    }
    TearOffWebCams = makeFolder(prefFolder, QStringLiteral("TearOff WebCams"));
    wcFolder = oculFolder;
    monitorsFolder = makeFolder(prefFolder, QStringLiteral("monitors"));
    statesFolder = makeFolder(prefFolder, QStringLiteral("States"));
    SetupStatesMenu();
    RecentList = m_parts.newRecentList(prefFolder);
    CreateDesktopGroup();
    OpenTearOffCams();

    bool showBrowser = REALEasyPrefs::GetPrefBoolean(QStringLiteral("OculWin"), true);
    // With the browser hidden, nothing else on screen and no tray icon the program
    // could not be reached at all: it has no menu bar of its own outside its windows.
    if (!showBrowser && !m_parts.hasTrayIcon() && !m_parts.anyWindowVisible())
        showBrowser = true;
    if (showBrowser)
        ShowBrowser();
    else
        Menu()->setText(QStringLiteral("ShowWebCams"), tr("Show Oculora Browser"));
    Menu()->setText(QStringLiteral("FileQuit"), tr("Quit Oculora"));
    Menu()->updateMenus();
    m_opened = true;
    Q_EMIT opened();
}

void App::removeLeftovers()
{
    // A run killed while it rewrote a file leaves its complete temporary copy beside
    // it, maybe holding a password. Only names with the program's marker go, in every
    // folder of the user's it writes in, before this run writes anything: the walk of
    // the library reads each folder once and looks closer only at marked names. The
    // standard cams tree is the install's, and no business of a user's start.
    Runtime::removeLeftovers(REALEasyPrefs::folderFor(QLatin1String(kPrefFolderName)));
    Runtime::removeLeftoversOf(VoteRecord::path());
    Runtime::removeLeftovers(QFileInfo(MovieSupport::rememberedFile()).path());
    Runtime::removeLeftovers(userFolder);
    // Downloads of a killed run, in the temporary folder every program shares.
    Utilidades::RemoveDownloadLeftovers();
}

void App::userCamsFolderNotice()
{
    QMessageBox notice(QMessageBox::Information, tr("User Cams Folder"), tr("User Cams Folder"), QMessageBox::Ok);
    notice.setObjectName(QStringLiteral("UserCamsNotice"));
    notice.setInformativeText(tr("A new folder named 'Oculora User Cams' will be created in the 'Documents' "
                                 "folder of your 'Home' folder. All your saved cams will be placed on that "
                                 "folder."));
    Runtime::DialogSeam::showModal(notice);
}

void App::Close()
{
    if (m_closed)
        return;
    m_closed = true;
    m_quitting = true;
    Q_EMIT closing();
    CloseAllWindows();
    m_parts.closeSearch();
    m_parts.closeBrowser();
    REALEasyPrefs::SetPrefString(QStringLiteral("NewPageSettings"), pageSettings);

    QString error;
    // A file that could not be read was kept, as the user was told at the start.
    if (REALEasyPrefs::unreadable().isEmpty() && !REALEasyPrefs::WritePrefsFile(&error)) {
        qWarning("Oculora: cannot write the preferences: %s", qUtf8Printable(error));
        // A program told to end cannot wait for an answer; the warning above stays.
        if (m_mayAsk) {
            Alerta alert;
            alert.setWindowTitle(tr("Preferences"));
            alert.showStop(tr("The preferences could not be saved in the file \"%1\": %2")
                               .arg(QDir::toNativeSeparators(REALEasyPrefs::prefFile()), error));
        }
    }
    if (RecentList && !RecentList->SaveRecentFile(&error)) {
        qWarning("Oculora: cannot write the recent list: %s", qUtf8Printable(error));
        if (m_mayAsk) {
            Alerta alert;
            alert.setWindowTitle(tr("Recent WebCams"));
            alert.showStop(tr("The list of recent webcams could not be saved in the file \"%1\": %2")
                               .arg(QDir::toNativeSeparators(RecentList->filePath()), error));
        }
    }
    // Only what the program put there: the folder may hold anything of anyone else's.
    if (!storeFolder.isEmpty())
        Runtime::removeLeftovers(storeFolder);
    Q_EMIT closed();
}

void App::Activate()
{
    active = true;
}

void App::Deactivate()
{
    if (!m_closed)
        m_parts.storeBrowserLists();
    active = false;
}

bool App::quit()
{
    if (m_closed)
        return true;
    // A dialog, chooser or menu still up is answered as cancelled first; the quit then
    // goes on, asking as usual, once the code that opened it has returned.
    if (Runtime::DialogSeam::endModalLoops([app = QPointer<App>(this)] {
            if (app)
                app->quit();
        }))
        return true;
    if (!m_parts.toolsMayClose())
        return false;
    m_quitting = true;
    if (!m_parts.defaultViewCanClose()) {
        m_quitting = false;
        return false;
    }
    Close();
    endEventLoop();
    return true;
}

void App::quitWithoutAsking()
{
    if (m_closed) {
        // The close is under way (a quit that may ask, telling of a failed write): what
        // it shows ends as cancelled and the close goes on.
        Runtime::DialogSeam::endModalLoops({});
        return;
    }
    m_mayAsk = false;
    m_quitting = true;
    // No window may close under a modal loop that is still running: they all end
    // first, as cancelled, and the quit goes on from the event loop.
    if (Runtime::DialogSeam::endModalLoops([app = QPointer<App>(this)] {
            if (app)
                app->quitWithoutAsking();
        }))
        return;
    _FileQuit_Action();
    Close();
    endEventLoop();
}

void App::endEventLoop()
{
    // Everything is written and closed: no window may hold the program back now, as
    // QCoreApplication::quit would let one that refuses to close do.
    QCoreApplication::exit(0);
}

bool App::_FileQuit_Action()
{
    REALEasyPrefs::SetPrefBoolean(QStringLiteral("OculWin"), m_parts.browserOpen());
    return false;
}

void App::EnableMenuItems()
{
    MenuBar *bar = Menu();
    for (int i = 1; i < CamWins.size(); ++i) {
        if (MenuItem *element = bar->item(QStringLiteral("CamsMenu"), i)) {
            element->setEnabled(true);
            const TornOffWindow *window = CamWins.at(i);
            element->setIcon(window && window->isShown() ? Pictures::cammenuicon() : Pictures::cammenuicondis());
        }
    }
    for (int i = 1; i < FCamWins.size(); ++i) {
        if (MenuItem *element = bar->item(QStringLiteral("FCamsMenu"), i)) {
            element->setEnabled(true);
            const TornOffWindow *window = FCamWins.at(i);
            element->setIcon(window && window->isShown() ? Pictures::cammenuicon() : Pictures::cammenuicondis());
        }
    }
    for (const char *name : {"AboutWebCam", "EditPreferences", "EditSearchWebcam", "EditCheckCams", "FilePageSetup",
                             "ShowWebCams", "FileShowUserCamsFolder"})
        enable(QLatin1String(name));
    if (!m_parts.submitServer().isEmpty())
        enable(QStringLiteral("SpecialSubmitaCam"));
    for (int i = 1; i < NewCamStr.size(); ++i) {
        if (MenuItem *element = bar->item(QStringLiteral("NewCamsMenu"), i))
            element->setEnabled(true);
    }
    for (int i = 1; i < TopCamsStr.size(); ++i) {
        if (MenuItem *element = bar->item(QStringLiteral("TopCamsMenu"), i))
            element->setEnabled(true);
    }
    enable(QStringLiteral("DesktopCams"), !DeskCams.isEmpty());
    for (int i = 1; i < HelpMenusURLS.size(); ++i) {
        if (MenuItem *element = bar->item(QStringLiteral("LinkMenus"), i))
            element->setEnabled(true);
    }
    if (RecentList)
        RecentList->EnableMenuItems();

    enable(QStringLiteral("WindowsHideAll"));
    enable(QStringLiteral("WindowsEditStates"));
    const qsizetype states = stateFiles(statesFolder).size();
    setKeyTexts(states > 0);
    if (states > 0) {
        enable(QStringLiteral("WindowsRestoreState"));
        for (int i = 1; i <= states; ++i) {
            if (MenuItem *element = bar->item(QStringLiteral("StateMenu"), i))
                element->setEnabled(true);
        }
    }
}

void App::updateKeyTexts()
{
    setKeyTexts(!stateFiles(statesFolder).isEmpty());
}

void App::setKeyTexts(bool hasStates)
{
    MenuBar *bar = Menu();
    const Qt::KeyboardModifiers keys = bar->keysShown();
    bar->setText(QStringLiteral("WindowsHideAll"), keys.testFlag(Qt::AltModifier) ? tr("Show All") : tr("Hide All"));
    // With no state to choose, the item keeps the text it had.
    if (!hasStates)
        return;
    QString restore;
    switch (stateUseFor(keys)) {
    case StateUse::Hide:
        restore = tr("Hide State");
        break;
    case StateUse::Append:
        restore = tr("Append State");
        break;
    case StateUse::Set:
        restore = tr("Set State");
        break;
    }
    bar->setText(QStringLiteral("WindowsRestoreState"), restore);
}

void App::ShowBrowser()
{
    m_parts.showBrowser();
    Menu()->setText(QStringLiteral("ShowWebCams"), tr("Hide Oculora Browser"));
}

void App::ViewWebCam(const CWebCamPtr &cam)
{
    m_parts.viewWebCam(cam);
    Menu()->setText(QStringLiteral("ShowWebCams"), tr("Hide Oculora Browser"));
}

void App::DoNewSearch()
{
    m_parts.newSearch();
}

void App::DoVote()
{
    const CWebCamPtr cam = m_parts.currentCam();
    if (!cam || cam->wcURL.isEmpty()) {
        // Nothing on show to vote for: the browser asks the user to wait for it.
        Runtime::DialogSeam::beep();
        return;
    }
    if (VoteRecord::hasVoted(cam->wcURL)) {
        Alerta alert(dialogParent());
        alert.setObjectName(QStringLiteral("AlreadyVoted"));
        alert.setWindowTitle(tr("Vote Cam"));
        alert.showQuestion(Alerta::Note, tr("Vote Cam") + QLatin1String("\n\n") + tr("You have already voted for this cam."),
                           tr("OK"), QString(), QString());
        return;
    }
    m_parts.showVoteCam();
}

bool App::_ShowWebCams_Action()
{
    if (m_parts.browserVisible()) {
        m_parts.hideBrowser();
        // The browser stays when hiding it would leave no way back to the program.
        Menu()->setText(QStringLiteral("ShowWebCams"),
                        m_parts.browserVisible() ? tr("Hide Oculora Browser") : tr("Show Oculora Browser"));
    } else {
        ShowBrowser();
    }
    return false;
}

bool App::_CamsMenu_Action(int index)
{
    if (TornOffWindow *window = entryAt(CamWins, index))
        window->ShowMe();
    return false;
}

bool App::_FCamsMenu_Action(int index)
{
    if (TornOffWindow *window = entryAt(FCamWins, index))
        window->ShowMe();
    return false;
}

bool App::_NewCamsMenu_Action(int index)
{
    // The list may have been reloaded with fewer lines than the menu still shows.
    if (index < 1 || index >= NewCamStr.size())
        return false;
    m_parts.viewOcul(NewCamStr.at(index));
    Menu()->setText(QStringLiteral("ShowWebCams"), tr("Hide Oculora Browser"));
    return false;
}

bool App::_TopCamsMenu_Action(int index)
{
    if (index < 1 || index >= TopCamsStr.size())
        return false;
    m_parts.viewOcul(TopCamsStr.at(index));
    Menu()->setText(QStringLiteral("ShowWebCams"), tr("Hide Oculora Browser"));
    return false;
}

bool App::_SpecialSubmitaCam_Action()
{
    m_parts.showSubmitCam();
    return false;
}

bool App::_DesktopCams_Action()
{
    m_parts.showDeskCamsSettings();
    return false;
}

bool App::_LinkMenus_Action(int index)
{
    if (index < 1 || index >= HelpMenusURLS.size())
        return false;
    const QString address = HelpMenusURLS.at(index).trimmed();
    const QUrl url(address, QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    // The address comes from the server: only web pages are opened.
    if (url.isValid() && !url.host().isEmpty() && (scheme == u"http" || scheme == u"https")) {
        LinkOpener::open(url);
        return false;
    }
    QMessageBox refused(QMessageBox::Warning, tr("Links"), tr("This link cannot be opened."), QMessageBox::Ok,
                        dialogParent());
    refused.setObjectName(QStringLiteral("LinkRefused"));
    refused.setInformativeText(tr("Only web addresses (http and https) are opened: \"%1\"").arg(address));
    Runtime::DialogSeam::showModal(refused);
    return false;
}

bool App::_EditSearchWebcam_Action()
{
    DoNewSearch();
    return false;
}

bool App::_GoClearRecent_Action()
{
    QMessageBox question(QMessageBox::Warning, tr("Clear Recent"), tr("Clear Recent"), QMessageBox::NoButton,
                         dialogParent());
    question.setObjectName(QStringLiteral("ClearRecentQuestion"));
    question.setInformativeText(tr("Are you sure you want to delete the recent visited webcams list ?"));
    QPushButton *remove = question.addButton(tr("&Delete"), QMessageBox::DestructiveRole);
    remove->setObjectName(QStringLiteral("Delete"));
    QPushButton *cancel = question.addButton(QMessageBox::Cancel);
    cancel->setObjectName(QStringLiteral("Cancel"));
    question.setDefaultButton(cancel);
    question.setEscapeButton(cancel);
    Runtime::DialogSeam::showModal(question);
    if (question.clickedButton() == remove && RecentList)
        RecentList->ClearRecent();
    return false;
}

bool App::_GoMenu_Action(int index)
{
    if (RecentList)
        RecentList->GoWebCam(index);
    return false;
}

bool App::_StateMenu_Action(int index)
{
    if (index < 1)
        return false;
    // As "Set State", "Append State" or "Hide State" read when the state was chosen.
    if (MenuItem *element = Menu()->item(QStringLiteral("StateMenu"), index))
        m_parts.restoreState(element->data().isValid() ? element->data().toString() : element->Text(),
                             stateUseFor(Menu()->chosenWith()));
    return false;
}

bool App::_WindowsHideAll_Action()
{
    // As the item read when it was chosen: "Show All" with Alt.
    if (Menu()->chosenWith().testFlag(Qt::AltModifier))
        m_parts.showAll();
    else
        m_parts.hideAll();
    return false;
}

bool App::_WindowsEditStates_Action()
{
    m_parts.showStatesEditor();
    return false;
}

bool App::_FileShowUserCamsFolder_Action()
{
    Utilidades::RevealFileFinder(userFolder);
    return false;
}

bool App::_EditCheckCams_Action()
{
    m_parts.showCheckCams();
    return false;
}

bool App::_AboutWebCam_Action()
{
    m_parts.showAbout();
    return true;
}

bool App::_EditPreferences_Action()
{
    m_parts.showPreferences();
    return false;
}

void App::SetupStatesMenu()
{
    MenuBar *bar = Menu();
    if (MenuItem *templ = bar->item(QStringLiteral("StateMenu"), 0))
        templ->setVisible(false);
    bar->removeElements(QStringLiteral("StateMenu"));
    for (const QString &name : stateFiles(statesFolder)) {
        if (name.startsWith(u'.'))
            continue;
        MenuItem *element = bar->_InstallClone(QStringLiteral("StateMenu"));
        if (!element)
            break;
        // The file's own name goes with the entry; its text is the one people read.
        element->setText(Runtime::NativeName::shown(name));
        element->setData(name);
        element->setVisible(true);
    }
}

void App::AddStandardCams()
{
    hasStandardCams(ProgramFolders::standardCams());
}

bool App::hasStandardCams(const QString &folder)
{
    if (QFileInfo(folder).isDir())
        return true;
    Runtime::DialogSeam::beep();
    if (folder.isEmpty())
        qWarning("Oculora: the program's own folder cannot be found; the standard webcams are not shown");
    else
        qWarning("Oculora: the standard webcams are missing from %s; install the program again to have them back",
                 qUtf8Printable(folder));
    return false;
}

void App::CreateDesktopGroup()
{
    m_parts.createDesktopGroup();
}

void App::AddCamWin(TornOffWindow *window)
{
    CamWins.append(window);
    SetupCamsMenu();
}

void App::RemoveCamWin(TornOffWindow *window)
{
    const qsizetype at = CamWins.indexOf(window, 1);
    if (at < 1)
        return;
    CamWins.removeAt(at);
    SetupCamsMenu();
}

void App::AddCamFloatWin(TornOffWindow *window)
{
    FCamWins.append(window);
    SetupFCamsMenu();
}

void App::RemoveCamFloatWin(TornOffWindow *window)
{
    const qsizetype at = FCamWins.indexOf(window, 1);
    if (at < 1)
        return;
    FCamWins.removeAt(at);
    SetupFCamsMenu();
}

namespace {

void setupWindowEntries(const QString &arrayName, const QList<TornOffWindow *> &windows, bool withIcon)
{
    MenuBar *bar = Menu();
    // The entries there are kept and retitled, the missing ones added, the extra ones
    // closed: remade whole, opening a hundred windows one after another would make and
    // delete some five thousand entries.
    int present = 0;
    while (present < 1000 && bar->item(arrayName, present + 1))
        ++present;
    const int wanted = int(std::max<qsizetype>(windows.size() - 1, 0));
    for (int index = present; index > wanted; --index)
        bar->Close(bar->item(arrayName, index));
    if (MenuItem *separator = bar->item(arrayName, 0))
        separator->setVisible(wanted > 0);
    if (wanted == 0)
        return;
    for (int k = 1; k <= wanted; ++k) {
        MenuItem *element = k <= present ? bar->item(arrayName, k) : bar->_InstallClone(arrayName);
        if (!element)
            break;
        const TornOffWindow *window = windows.at(k);
        element->setText(window ? window->title() : QString());
        if (withIcon && k > present)
            element->setIcon(Pictures::cammenuicon());
        element->setCheckable(true);
        element->setChecked(false);
        element->setVisible(true);
    }
    bar->updateMenus();
}

} // namespace

void App::SetupCamsMenu()
{
    setupWindowEntries(QStringLiteral("CamsMenu"), CamWins, true);
}

void App::SetupFCamsMenu()
{
    setupWindowEntries(QStringLiteral("FCamsMenu"), FCamWins, false);
}

void App::CheckWindowMenu(const TornOffWindow *window)
{
    if (window && window->isFloating())
        return;
    MenuBar *bar = Menu();
    if (MenuItem *browser = bar->item(QStringLiteral("ShowWebCams")))
        browser->setChecked(false);
    for (qsizetype k = 1; k < CamWins.size(); ++k) {
        if (MenuItem *element = bar->item(QStringLiteral("CamsMenu"), int(k)))
            element->setChecked(window && CamWins.at(k) == window);
    }
}

void App::OpenTearOffCams()
{
    for (const QString &path : TearFile::tearFiles(TearOffWebCams)) {
        QString error;
        const std::optional<TearFile::Record> record = TearFile::read(path, &error);
        if (!record) {
            qWarning("Oculora: skipping the tear file %s: %s", qUtf8Printable(path), qUtf8Printable(error));
            continue;
        }
        TornOffWindow *window = m_parts.newTornOffWindow(record->floating);
        if (!window)
            break;
        if (!window->OpenTearFile(path))
            window->closeWindow();
    }
    m_parts.openTearOffCams();
}

namespace {

void convert(AppParts &parts, TornOffWindow *window, bool toFloating)
{
    if (!window || window->isFloating() == toFloating)
        return;
    const QImage picture = window->picture();
    const QImage unadjusted = window->unadjustedPicture();
    if (!window->CreateTearFile())
        return; // told by the window; the old window stays as it was
    const QString file = window->tearFile();
    TornOffWindow *replacement = parts.newTornOffWindow(toFloating);
    if (!replacement)
        return;
    if (!replacement->OpenTearFile(file)) {
        replacement->closeWindow();
        return;
    }
    // The file still names the old kind: the new window writes its own at once, so a
    // launch brings back the kind now on screen.
    replacement->CreateTearFile();
    replacement->takeRecordingFrom(*window);
    if (!picture.isNull()) {
        replacement->setPicture(picture);
        replacement->setUnadjustedPicture(unadjusted);
    }
    window->closeWindow();
}

} // namespace

void App::ConvertToFloat(TornOffWindow *window)
{
    convert(m_parts, window, true);
}

void App::ConvertToNormal(TornOffWindow *window)
{
    convert(m_parts, window, false);
}

void App::MoveAllWindows(int dx, int dy)
{
    for (const QList<TornOffWindow *> *list : {&CamWins, &FCamWins}) {
        for (qsizetype k = 1; k < list->size(); ++k) {
            TornOffWindow *window = list->at(k);
            if (window && window->isShown())
                window->setBounds(window->bounds().translated(dx, dy));
        }
    }
}

void App::CloseAllWindows()
{
    // Each close takes its window out of the list being walked.
    const QList<TornOffWindow *> normal = CamWins.mid(1);
    const QList<TornOffWindow *> floating = FCamWins.mid(1);
    for (TornOffWindow *window : normal) {
        if (window)
            window->closeWindow();
    }
    for (TornOffWindow *window : floating) {
        if (window)
            window->closeWindow();
    }
    m_parts.closeAllWindows();
}

bool App::CheckCamsRecording()
{
    bool recording = false;
    for (const QList<TornOffWindow *> *windows : {&CamWins, &FCamWins}) {
        for (int i = 1; i < windows->size(); ++i)
            recording = recording || (windows->at(i) && windows->at(i)->isRecording());
    }
    if (!recording)
        return true;
    QMessageBox question(QMessageBox::Warning, tr("Quit Oculora"), tr("Quit Oculora"), QMessageBox::NoButton,
                         dialogParent());
    question.setObjectName(QStringLiteral("QuitWhileRecording"));
    question.setInformativeText(
        tr("One or more cams are being recorded, quitting stops recording. Are you sure you want to Quit ?"));
    QPushButton *quitButton = question.addButton(tr("&Quit"), QMessageBox::AcceptRole);
    quitButton->setObjectName(QStringLiteral("Quit"));
    QPushButton *cancel = question.addButton(QMessageBox::Cancel);
    cancel->setObjectName(QStringLiteral("Cancel"));
    question.setDefaultButton(cancel);
    question.setEscapeButton(cancel);
    Runtime::DialogSeam::showModal(question);
    return question.clickedButton() == quitButton;
}

void App::SetupNewCamsMenu()
{
    MenuBar *bar = Menu();
    bar->removeElements(QStringLiteral("NewCamsMenu"));
    MenuItem *separator = bar->item(QStringLiteral("NewCamsMenu"), 0);
    if (NewCamStr.size() <= 1) {
        if (separator)
            separator->setVisible(false);
        return;
    }
    if (separator)
        separator->setVisible(true);
    const qint32 marked = REALEasyPrefs::GetPrefNumber(QStringLiteral("NumOfNewCams"), 0);
    for (int k = 1; k < NewCamStr.size(); ++k) {
        MenuItem *element = bar->_InstallClone(QStringLiteral("NewCamsMenu"));
        if (!element)
            break;
        element->setText(WebCamListRecord::nameOf(NewCamStr.at(k)));
        element->setVisible(true);
        element->setIcon(k <= marked ? QIcon(Pictures::green()) : QIcon());
    }
    bar->updateMenus();
}
