#pragma once

#include <memory>
#include <optional>

#include <QRect>
#include <QString>

#include "app/stateuse.h"
#include "shared/cwebcam.h"

class CRecentCams;
class QWidget;
class TornOffWindow;

// What the application object's launch and quit ask of the windows and lists that
// sit above the application shell. The program fills it in when it starts (each
// window's own change fills in its part); tests fill it with fakes.
class AppParts
{
public:
    virtual ~AppParts() = default;

    // The hidden default window that holds the link to the maker's server: created
    // before the event loop, opened after the application object's Open.
    virtual void makeDefaultView() = 0;
    virtual void openDefaultView() = 0;
    // Its close check at quit: false refuses the quit (a torn-off window records and
    // the user does not confirm).
    virtual bool defaultViewCanClose() = 0;

    // The browser window.
    virtual void showBrowser() = 0;
    // On screen: mapped and not minimized.
    virtual bool browserVisible() const = 0;
    // Not hidden by the user: shown, minimized or not. This is what a launch restores.
    virtual bool browserOpen() const { return browserVisible(); }
    // Its content area on the screen, which dragged torn-off windows snap to; none
    // while it has not been made.
    virtual std::optional<QRect> browserBounds() const { return std::nullopt; }
    // Closes it for good: it stops its download and stores its bounds.
    virtual void closeBrowser() = 0;
    // The window itself; null while it has not been made.
    virtual QWidget *browserWindow() const { return nullptr; }
    // Stores the open folders and selections of its two library lists.
    virtual void storeBrowserLists() = 0;

    // The search window, closed at quit; it stores its bounds.
    virtual void closeSearch() = 0;
    // Whether the search and checker windows let a quit that may ask go on: false
    // while one of them runs its walk, after telling the user so.
    virtual bool toolsMayClose() { return true; }

    // The desktop webcams of the monitors that have a settings file, opened at launch
    // after the torn-off windows.
    virtual void openTearOffCams() = 0;
    // Closes the windows of the desktop webcams at quit, after the torn-off windows.
    virtual void closeAllWindows() = 0;
    // A new, hidden torn-off window of that kind; null when none can be made. The
    // window owns itself and goes when it is closed.
    virtual TornOffWindow *newTornOffWindow(bool floating) { Q_UNUSED(floating) return nullptr; }
    // Whether any window of the program other than dialogs is on screen.
    virtual bool anyWindowVisible() const = 0;
    // Whether the program has an icon that a tray of the desktop really shows (or may
    // still take, in the few seconds a tray has after the start), a way back to its menus
    // while no window is on screen. The icon may be made at this first question.
    virtual bool hasTrayIcon() { return false; }

    // The window group of the desktop webcams, below every other window.
    virtual void createDesktopGroup() = 0;

    // The recent list, read from the preferences folder.
    virtual std::unique_ptr<CRecentCams> newRecentList(const QString &prefFolder) = 0;

    virtual void showAbout() = 0;
    virtual void showPreferences() = 0;

    // What the menu commands ask of the windows above the shell. A window that is
    // not built yet answers nothing and does nothing.

    // Hides the browser after stopping its download and refresh.
    virtual void hideBrowser() {}
    // Puts the webcam on show in the browser (which adds it to the recent list), then
    // shows the browser.
    virtual void viewWebCam(const CWebCamPtr &cam) { Q_UNUSED(cam) }
    // Views the webcam of one line of the server's webcam lists, showing the browser.
    virtual void viewOcul(const QString &record) { Q_UNUSED(record) }
    // The mail server that the maker's settings name; empty until they have arrived.
    virtual QString submitServer() const { return {}; }
    virtual void showSubmitCam() {}
    // The browser's webcam on show, or null; and the vote dialog for it.
    virtual CWebCamPtr currentCam() const { return {}; }
    virtual void showVoteCam() {}
    virtual void showDeskCamsSettings() {}
    // A new search window every time.
    virtual void newSearch() {}
    virtual void showCheckCams() {}
    // The window states: one by name, applied as its menu item named it; all torn-off
    // windows hidden or shown, and the editor.
    virtual void restoreState(const QString &name, StateUse use)
    {
        Q_UNUSED(name)
        Q_UNUSED(use)
    }
    virtual void hideAll() {}
    virtual void showAll() {}
    virtual void showStatesEditor() {}
    // Opens the message dialog for a webcam owner's ICQ number.
    virtual void sendICQMessage(const QString &number);
    // What the preferences dialog applies at once to the windows above the shell.
    // The link to the maker's server starts again, reading the proxy settings anew.
    virtual void restartWebServiceLink() {}
    // The browser window and its splitter follow live while resized, or not.
    virtual void applyBrowserLiveResize(bool live) { (void)live; }
};
