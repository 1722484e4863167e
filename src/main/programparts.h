#pragma once

#include <memory>

#include <QSystemTrayIcon>

#include "app/appparts.h"

// The program's windows as the application object's launch and quit reach them.
// Windows that are not built yet are left out here, each with a note; their own
// changes fill them in.
class ProgramParts final : public AppParts
{
public:
    void makeDefaultView() override;
    void openDefaultView() override;
    bool defaultViewCanClose() override;

    void showBrowser() override;
    bool browserVisible() const override;
    bool browserOpen() const override;
    std::optional<QRect> browserBounds() const override;
    void closeBrowser() override;
    QWidget *browserWindow() const override;
    void storeBrowserLists() override;

    void closeSearch() override;
    bool toolsMayClose() override;
    void openTearOffCams() override;
    void closeAllWindows() override;
    TornOffWindow *newTornOffWindow(bool floating) override;
    bool anyWindowVisible() const override;
    bool hasTrayIcon() override;

    void createDesktopGroup() override;
    std::unique_ptr<CRecentCams> newRecentList(const QString &prefFolder) override;

    void showAbout() override;
    void showPreferences() override;

    void hideBrowser() override;
    void viewWebCam(const CWebCamPtr &cam) override;
    void viewOcul(const QString &record) override;
    QString submitServer() const override;
    void showSubmitCam() override;
    CWebCamPtr currentCam() const override;
    void showVoteCam() override;
    void showDeskCamsSettings() override;
    void newSearch() override;
    void showCheckCams() override;
    void restoreState(const QString &name, StateUse use) override;
    void hideAll() override;
    void showAll() override;
    void showStatesEditor() override;
    void sendICQMessage(const QString &number) override;

    // A tray icon whose menu is the program's menus: the way back to the menus while no
    // window with a menu bar is on screen. Made after the launch has shown the browser,
    // or when asked for before, whether or not the desktop has a tray yet (on X11): it
    // docks whenever a tray comes. A tray has a few seconds from the launch to take it;
    // where none has by then, or where the tray that showed it goes, the browser comes
    // back if nothing else leads to the program.
    void makeTrayIcon();
    // The browser was hidden; with no way back to the program, it quits.
    void browserHidden();
    // With the browser hidden and no window left on screen that could bring it back
    // (nor a tray icon), the browser shows again.
    // A modal minimized while a window it blocks is on screen comes back too.
    void keepAWayBack();
    // Shown normal (not minimized), raised and active.
    static void showNormal(QWidget *window);
    // From now on keepAWayBack follows every window that leaves the screen.
    void watchWaysBack();

    void restartWebServiceLink() override;
    void applyBrowserLiveResize(bool live) override;

private:
    // Whether the tray icon is a way back to the program: a tray shows it, or it is still
    // in its time to be taken (by a tray there now, where that is needed).
    bool trayIconLeadsBack(bool trayNeededNow);

    std::unique_ptr<QSystemTrayIcon> m_tray;
    // The icon is shown, no tray has shown it yet, and one may still take it in time.
    bool m_trayTaking = false;
    // A tray of the session bus shows the icon, not one that embeds a window of ours.
    bool m_trayOnBus = false;
    // Ends with the parts, which its checks use; the application outlives them.
    std::unique_ptr<QObject> m_watch;
};
