/*
 * Lists the monitors in numbering order, assigns a webcam to a monitor's window, and rebuilds
 * windows from the settings files at launch. Without an App nothing is restored, and every
 * assignment makes a new window.
 */
#include "desktop/deskcams.h"

#include <QFileInfo>
#include <QGuiApplication>
#include <QScreen>

#include "app/app.h"
#include "desktop/deskcaminfo.h"
#include "desktop/deskwindow.h"

namespace DeskCams {

QList<QScreen *> monitors()
{
    QList<QScreen *> screens = QGuiApplication::screens();
    QScreen *primary = QGuiApplication::primaryScreen();
    // removeOne fails when the primary is not in the list, and then nothing is prepended.
    if (primary && screens.removeOne(primary))
        screens.prepend(primary);
    return screens;
}

deskWindow *SetupNewDeskCam(int monitor, int position, const QImage &picture, const QString &url, int rate)
{
    deskWindow *found = nullptr;
    if (App *app = App::instance()) {
        // The whole list is scanned, so if two windows share a monitor the later one is updated.
        for (deskWindow *window : std::as_const(app->DeskCams)) {
            if (window && window->monitor == monitor)
                found = window;
        }
    }
    if (found) {
        found->UpdateInfo(position, picture, url, rate);
        return found;
    }
    return new deskWindow(monitor, position, picture, url, rate);
}

void RestoreMonitors()
{
    App *app = App::instance();
    if (!app || app->monitorsFolder.isEmpty())
        return;
    for (int n = 0; n < kMaxMonitors; ++n) {
        const QString file = DeskCamInfo::infoPath(app->monitorsFolder, n);
        if (!QFileInfo(file).isFile())
            continue;
        auto *window = new deskWindow;
        // A window that could not read its file is not kept.
        if (!window->OpenMonitorFile(file, n))
            delete window;
    }
}

} // namespace DeskCams
