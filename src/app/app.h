#pragma once

#include <functional>
#include <memory>

#include <QImage>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include "app/crecentcams.h"

class AppParts;
class QWidget;
class TornOffWindow;
class deskWindow;

// The program's one application object: the folders and lists every window shares,
// the launch (Open) and the shutdown (Close). Reached everywhere through instance().
class App final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(App)

public:
    static constexpr const char *kPrefFileName = "Oculora Prefs.";
    static constexpr const char *kPrefFolderName = "Oculora";
    static constexpr const char *kUserCamsFolderName = "Oculora User Cams";

    explicit App(AppParts &parts, QObject *parent = nullptr);
    ~App() override;

    // The registered application object; null before registration and after it is gone.
    static App *instance();
    // The window a dialog opened now belongs to, as its parent: the window manager keeps
    // the dialog over it and gives it the keyboard back when the dialog closes. That is
    // the window the menu command was chosen in (else the active window), else the
    // browser; none when neither is on screen for the user to type into.
    static QWidget *dialogParent();
    // The window of that widget when the user can type into it now, else none.
    static QWidget *dialogParent(QWidget *window);
    // The text between two straight double quotes, as dialogs quote a name; quotes
    // inside it are left as they are.
    static QString GetQuoted(const QString &text);
    // Installs the menu bar and makes this object the one instance() returns.
    void registerApplication();
    // Binds a menu item, by name, to a handler; true from the handler means handled.
    // The handler of an item array receives the chosen element's index.
    void _AddMenuHandler(const QString &itemName, std::function<bool()> handler);
    void _AddMenuHandler(const QString &itemName, std::function<bool(int)> handler);
    // Binds the application-level handlers of the items the menu bar holds.
    void _ApplicationAddMenuHandlers();

    // The launch: folders, preferences, reopened windows, the browser.
    void Open();
    // The shutdown: windows closed, preferences and recent list written, "Temporary" emptied.
    void Close();
    void Activate();
    void Deactivate();
    // The application's own enabling pass over the program-wide menu items.
    void EnableMenuItems();
    // The texts of the items that name what the Alt and Ctrl keys make of them, for the
    // keys the menus count now ("Show All", "Append State").
    void updateKeyTexts();

    // The quit the user asks for: the default window's close check (which may ask),
    // then Close, then the event loop ends. False when the quit was refused.
    // A modal loop running then is ended first (answered as cancelled) and the quit
    // goes on from the event loop once it has returned; true then.
    bool quit();
    // The same without any question, for a termination signal or a session that
    // ends without letting the program ask.
    void quitWithoutAsking();
    bool isQuitting() const { return m_quitting; }
    bool isClosed() const { return m_closed; }
    // Open has run.
    bool isOpened() const { return m_opened; }
    // The windows above the shell, as the program or a test filled them in.
    AppParts &parts() const { return m_parts; }

    // Menu handlers of the application object. Those of item arrays take the chosen
    // element's index and ignore one that has no entry.
    bool _FilePageSetup_Action();
    bool _ShowWebCams_Action();
    bool _CamsMenu_Action(int index);
    bool _FileQuit_Action();
    bool _AboutWebCam_Action();
    bool _EditPreferences_Action();
    bool _FCamsMenu_Action(int index);
    bool _NewCamsMenu_Action(int index);
    bool _SpecialSubmitaCam_Action();
    bool _DesktopCams_Action();
    bool _LinkMenus_Action(int index);
    bool _EditSearchWebcam_Action();
    bool _GoClearRecent_Action();
    bool _GoMenu_Action(int index);
    bool _TopCamsMenu_Action(int index);
    bool _StateMenu_Action(int index);
    bool _WindowsHideAll_Action();
    bool _WindowsEditStates_Action();
    bool _FileShowUserCamsFolder_Action();
    bool _EditCheckCams_Action();

    // Shows the browser and says so in the Windows menu.
    void ShowBrowser();
    // Puts a webcam on show in the browser and shows it (the recent list's choice).
    void ViewWebCam(const CWebCamPtr &cam);
    void DoNewSearch();
    // Opens the vote dialog for the browser's webcam, or says the user voted for it
    // already (the vote record, compared without regard to case).
    void DoVote();

    // Checks that the standard cams tree is where the install put it. It is installed
    // read-only with the program and cannot be restored from here: a missing one
    // beeps and is logged with its path, and the launch goes on with an empty tree.
    void AddStandardCams();
    static bool hasStandardCams(const QString &folder);
    void SetupStatesMenu();
    // The layer of the desktop webcams below every other window: see
    // AppParts::createDesktopGroup.
    void CreateDesktopGroup();

    // The registry of torn-off windows. A window registers when it starts showing its
    // webcam and leaves when it closes; each change rebuilds that kind's entries of
    // the Windows menu. Removing a window that is not listed does nothing.
    void AddCamWin(TornOffWindow *window);
    void RemoveCamWin(TornOffWindow *window);
    void AddCamFloatWin(TornOffWindow *window);
    void RemoveCamFloatWin(TornOffWindow *window);
    // The Windows menu's entries of the normal (with their icon) and the floating
    // windows, in registration order, each under its separator, hidden when none.
    void SetupCamsMenu();
    void SetupFCamsMenu();
    // Marks the entry of the normal window just activated and no other; null stands
    // for the browser, which clears every mark. A floating window changes nothing.
    void CheckWindowMenu(const TornOffWindow *window);
    // One window per tear file, of the kind its line 8 names, in folder order; then
    // the desktop webcams. Unreadable files are skipped.
    void OpenTearOffCams();
    // Replaces the window by one of the other kind on the same tear file, which the new
    // window rewrites with its own kind at once, and hands it the picture on show.
    void ConvertToFloat(TornOffWindow *window);
    void ConvertToNormal(TornOffWindow *window);
    // Moves every visible torn-off window of both kinds; hidden ones stay, nothing snaps.
    void MoveAllWindows(int dx, int dy);
    // Closes every torn-off window, the normal ones first; each writes its tear file
    // when it changed. Then the desktop webcams' windows.
    void CloseAllWindows();
    // False when a torn-off window records and the user does not want to stop it.
    bool CheckCamsRecording();
    // The picture commands of every window that shows a webcam's picture. Copy puts it
    // on the clipboard. Export asks where to save it (the name proposed) and writes it
    // in the kind its extension names; a failure (a name naming no kind included) is
    // told, a cancel is silent; true when a file was written. Print shows the print dialog with the
    // kept page setup and prints the picture once, at its own size (a pixel a point),
    // centred on one page; nothing happens without a picture.
    static void CopyWebCam(const QImage &p);
    static bool ExportWebCam(const QImage &p, QWidget *parent = nullptr, const QString &proposedName = {});
    static void PrintWebCam(const QImage &p, QWidget *parent = nullptr);
    // The commands above, as a window names the one whose whole picture it could not read;
    // Enlarge is its view's, grown past what it holds of the picture.
    enum class PictureCommand { Copy, Export, Print, Enlarge };
    // What the window says then, in its own status or information text.
    static QString pictureTooLargeText(PictureCommand command);
    // Carries out the command with the picture (the name proposed for an export);
    // Enlarge has nothing to carry out.
    static void runPictureCommand(PictureCommand command, const QImage &p, QWidget *parent,
                                  const QString &proposedName);
    // What a command about to run on a picture of this size keeps beside the picture
    // while it lasts (the PNG of a copy, an export's file, a print's page), to be held in
    // the decode budget with it. A copy lets go of the picture copied before, which it
    // replaces, so that the two are never held at once.
    static qint64 pictureCommandStarts(PictureCommand command, const QSize &size, QImage::Format format);

    // Rebuilds the NewCams menu's entries from NewCamStr; the first NumOfNewCams
    // entries carry the green mark.
    void SetupNewCamsMenu();

    // Replaces the test of whether movies can be written (for tests).
    void setMovieSupportCheck(std::function<bool()> check) { m_movieSupportCheck = std::move(check); }

    // Shared state. Folder items are absolute paths; empty stands for none.
    QString pageSettings;
    QString TearOffWebCams;
    // A tear file that could not be written has been told of in this run.
    bool tearWriteFailureTold = false;
    QList<TornOffWindow *> CamWins{nullptr};  // normal torn-off windows, entries from index 1
    QList<TornOffWindow *> FCamWins{nullptr}; // floating ones, entries from index 1
    QStringList NewCamStr{QString()};           // entries from index 1
    QString monitorsFolder;
    QStringList HelpMenusURLS{QString()};       // entries from index 1
    std::unique_ptr<CRecentCams> RecentList;
    QStringList TopCamsStr{QString()};          // entries from index 1
    QString statesFolder;
    bool active = false;
    QString wcFolder;
    QString oculFolder;
    QString userFolder;
    QList<deskWindow *> DeskCams;               // entries from index 0
    QString gNotSound;
    // "Temporary" in the preferences folder: made at launch, emptied at quit.
    QString storeFolder;

Q_SIGNALS:
    // Open has run: the launch is over.
    void opened();
    // Close has begun: nothing can stop the program ending now.
    void closing();
    // Close has run; the program is about to leave its event loop.
    void closed();

private:
    void setKeyTexts(bool hasStates);
    void userCamsFolderNotice();
    // Deletes what writes cut short by a kill left in the program's folders.
    void removeLeftovers();
    static void endEventLoop();

    AppParts &m_parts;
    std::function<bool()> m_movieSupportCheck;
    bool m_opened = false;
    bool m_quitting = false;
    bool m_closed = false;
    bool m_mayAsk = true;
};
