#include "app/app.h"

#include <QAction>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QLocale>
#include <QMessageBox>
#include <QPageSize>
#include <QStandardPaths>

#include "app/alerta.h"
#include "app/appparts.h"
#include "app/filetree.h"
#include "app/menubar.h"
#include "app/moviesupport.h"
#include "app/programfolders.h"
#include "app/qtdlog.h"
#include "runtime/dialogseam.h"
#include "shared/realeasyprefs.h"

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

// The page setup a new user starts with: the paper of the locale, upright.
QString defaultPageSetup()
{
    const QPageSize::PageSizeId paper =
        QLocale().measurementSystem() == QLocale::ImperialUSSystem ? QPageSize::Letter : QPageSize::A4;
    const QByteArray setup = "PageSize=" + QPageSize::key(paper).toLatin1() + "\nOrientation=Portrait\n";
    return QString::fromLatin1(setup.toBase64());
}

} // namespace

App::App(AppParts &parts, QObject *parent)
    : QObject(parent), m_parts(parts), m_movieSupportCheck(&MovieSupport::canWriteMovies)
{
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

void App::registerApplication()
{
    Menu();
    g_app = this;
}

void App::_AddMenuHandler(const QString &itemName, std::function<bool()> handler)
{
    QAction *item = Menu()->item(itemName);
    if (!item)
        return;
    connect(item, &QAction::triggered, this, [this, itemName, handler = std::move(handler)] {
        // Quit is the runtime's own item: when the handler leaves it untaken, the quit runs.
        if (!handler() && itemName == u"FileQuit")
            quit();
    });
}

void App::_ApplicationAddMenuHandlers()
{
    _AddMenuHandler(QStringLiteral("FileQuit"), [this] { return _FileQuit_Action(); });
    _AddMenuHandler(QStringLiteral("AboutWebCam"), [this] { return _AboutWebCam_Action(); });
    _AddMenuHandler(QStringLiteral("EditPreferences"), [this] { return _EditPreferences_Action(); });
}

void App::Open()
{
    AddStandardCams();
    oculFolder = ProgramFolders::standardCams();

    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    userFolder = QDir(documents).filePath(QLatin1String(kUserCamsFolderName));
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

    pageSettings = REALEasyPrefs::GetPrefString(QStringLiteral("NewPageSettings"), QString());
    if (pageSettings.isEmpty()) {
        pageSettings = defaultPageSetup();
        REALEasyPrefs::SetPrefString(QStringLiteral("NewPageSettings"), pageSettings);
    }
    gNotSound = REALEasyPrefs::GetPrefFolderItem(QStringLiteral("NotSound"), QString());

    storeFolder = makeFolder(prefFolder, QStringLiteral("Temporary"));
    TearOffWebCams = makeFolder(prefFolder, QStringLiteral("TearOff WebCams"));
    wcFolder = oculFolder;
    monitorsFolder = makeFolder(prefFolder, QStringLiteral("monitors"));
    statesFolder = makeFolder(prefFolder, QStringLiteral("States"));
    SetupStatesMenu();
    RecentList = m_parts.newRecentList(prefFolder);
    CreateDesktopGroup();
    OpenTearOffCams();

    bool showBrowser = REALEasyPrefs::GetPrefBoolean(QStringLiteral("OculWin"), true);
    // With the browser hidden and nothing else on screen the program could not be
    // reached at all: it has no menu bar of its own outside its windows.
    if (!showBrowser && !m_parts.anyWindowVisible())
        showBrowser = true;
    if (showBrowser)
        m_parts.showBrowser();
    Menu()->setText(QStringLiteral("ShowWebCams"),
                    showBrowser ? tr("Hide Oculora Browser") : tr("Show Oculora Browser"));
    Menu()->setText(QStringLiteral("FileQuit"), tr("Quit Oculora"));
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
    CloseAllWindows();
    m_parts.closeSearch();
    m_parts.closeBrowser();
    REALEasyPrefs::SetPrefString(QStringLiteral("NewPageSettings"), pageSettings);

    QString error;
    if (!REALEasyPrefs::WritePrefsFile(&error)) {
        qWarning("Oculora: cannot write the preferences: %s", qUtf8Printable(error));
        // A program told to end cannot wait for an answer; the warning above stays.
        if (m_mayAsk) {
            Alerta alert;
            alert.setWindowTitle(tr("Preferences"));
            alert.showStop(tr("The preferences could not be saved: %1").arg(error));
        }
    }
    if (RecentList && !RecentList->SaveRecentFile(&error))
        qWarning("Oculora: cannot write the recent list: %s", qUtf8Printable(error));
    if (!storeFolder.isEmpty())
        Utilidades::deleteFolderContents(storeFolder);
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
    m_quitting = true;
    if (!m_parts.defaultViewCanClose()) {
        m_quitting = false;
        return false;
    }
    Close();
    QCoreApplication::quit();
    return true;
}

void App::quitWithoutAsking()
{
    if (m_closed)
        return;
    m_mayAsk = false;
    _FileQuit_Action();
    Close();
    QCoreApplication::quit();
}

bool App::_FileQuit_Action()
{
    REALEasyPrefs::SetPrefBoolean(QStringLiteral("OculWin"), m_parts.browserVisible());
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
    m_parts.setupStatesMenu();
}

void App::CreateDesktopGroup()
{
    m_parts.createDesktopGroup();
}

void App::OpenTearOffCams()
{
    m_parts.openTearOffCams();
}

void App::CloseAllWindows()
{
    m_parts.closeAllWindows();
}

bool App::CheckCamsRecording()
{
    // Torn-off windows cannot record yet: the registry change fills this in.
    return true;
}
