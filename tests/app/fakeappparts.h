#pragma once

#include <memory>

#include "app/appparts.h"
#include "app/crecentcams.h"

// The windows above the application shell, doing nothing: a test derives from it and
// overrides only what it watches.
class FakeAppParts : public AppParts
{
public:
    void makeDefaultView() override {}
    void openDefaultView() override {}
    bool defaultViewCanClose() override { return true; }
    void showBrowser() override {}
    bool browserVisible() const override { return false; }
    void closeBrowser() override {}
    void storeBrowserLists() override {}
    void closeSearch() override {}
    void openTearOffCams() override {}
    void closeAllWindows() override {}
    bool anyWindowVisible() const override { return false; }
    void createDesktopGroup() override {}
    std::unique_ptr<CRecentCams> newRecentList(const QString &prefFolder) override
    {
        return std::make_unique<CRecentCams>(prefFolder);
    }
    void showAbout() override {}
    void showPreferences() override {}
};
