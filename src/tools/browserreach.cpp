/*
 * Two helpers that hand work to the App and the browser window. viewCam builds a webcam from a
 * link file and passes it to the App; showLocation picks the browser's list for the given library
 * and opens and selects an item in it.
 */
#include "tools/browserreach.h"

#include "app/app.h"
#include "browser/cfilelist.h"
#include "browser/explorerwin.h"
#include "controls/customtabpaneltabs.h"
#include "shared/cwebcam.h"

namespace BrowserReach {

void viewCam(const QString &linkFile)
{
    auto cam = std::make_shared<CWebCam>();
    if (linkFile.isEmpty() || !cam->ReadFromLinkFile(linkFile))
        return;
    if (App *app = App::instance())
        app->ViewWebCam(cam);
}

void showLocation(const QString &library, const QString &item, bool switchTab)
{
    App *app = App::instance();
    if (!app || library.isEmpty())
        return;
    ExplorerWin *browser = ExplorerWin::instance();
    // Only exact matches with the App's two library folders choose a list. The tab turns to 0 for
    // the standard library and to 1 for the user's, and only when it shows the other one.
    const bool standard = library == app->oculFolder;
    const bool user = library == app->userFolder;
    if (switchTab) {
        if (standard && browser->Tabs->value() == 1)
            browser->Tabs->setValue(0);
        else if (user && browser->Tabs->value() == 0)
            browser->Tabs->setValue(1);
    }
    app->ShowBrowser();
    CFileList *list = standard ? browser->camsList : user ? browser->userCamsList : nullptr;
    if (!list)
        return;
    list->OpenFolderItem(item);
    list->SelectFolderItem(item);
}

} // namespace BrowserReach
