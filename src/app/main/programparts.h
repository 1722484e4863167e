#pragma once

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
    void closeBrowser() override;
    void storeBrowserLists() override;

    void closeSearch() override;
    void openTearOffCams() override;
    void closeAllWindows() override;
    bool anyWindowVisible() const override;

    void createDesktopGroup() override;
    std::unique_ptr<CRecentCams> newRecentList(const QString &prefFolder) override;

    void showAbout() override;
    void showPreferences() override;
};
