#include <gtest/gtest.h>

#include <QDialog>
#include <QSignalSpy>

#include "app/app.h"
#include "app/appparts.h"
#include "browser/explorerwin.h"
#include "runtime/dialogseam.h"
#include "shared/realeasyprefs.h"

namespace {

// Only the quit flag of the application object matters to the browser here.
class NoParts final : public AppParts
{
public:
    void makeDefaultView() override {}
    void openDefaultView() override {}
    bool defaultViewCanClose() override { return true; }
    void showBrowser() override {}
    bool browserVisible() const override { return false; }
    void closeBrowser() override { ExplorerWin::instance()->close(); }
    void storeBrowserLists() override {}
    void closeSearch() override {}
    void openTearOffCams() override {}
    void closeAllWindows() override {}
    bool anyWindowVisible() const override { return false; }
    void createDesktopGroup() override {}
    std::unique_ptr<CRecentCams> newRecentList(const QString &folder) override
    {
        return std::make_unique<CRecentCams>(folder);
    }
    void showAbout() override {}
    void showPreferences() override {}
};

// Any dialog is dismissed at once, so that nothing waits for a user.
class DismissAll final : public Runtime::DialogScript
{
public:
    int answerModal(QDialog &dialog) override
    {
        dialog.reject();
        return dialog.result();
    }
};

TEST(ExplorerWin, ClosingHidesItAndOnlyTheQuitClosesItStoringItsBounds)
{
    DismissAll script;
    Runtime::ScopedDialogScript scope(&script);
    REALEasyPrefs::ResetForTests();
    REALEasyPrefs::InitPrefFile(QStringLiteral("Oculora Prefs."), QStringLiteral("Oculora"));
    NoParts parts;
    App app(parts);
    app.registerApplication();

    ExplorerWin *browser = ExplorerWin::instance();
    EXPECT_EQ(ExplorerWin::instance(), browser);
    EXPECT_EQ(browser->windowTitle(), u"Oculora Browser");
    EXPECT_EQ(browser->size(), QSize(951, 703));
    QSignalSpy hidden(browser, &ExplorerWin::hiddenByClose);
    browser->show();

    EXPECT_FALSE(browser->close());
    EXPECT_FALSE(browser->isVisible());
    EXPECT_EQ(hidden.count(), 1);
    EXPECT_EQ(REALEasyPrefs::GetPrefBounds(QStringLiteral("WebCamWin"), {}), QRect());

    browser->setGeometry(40, 50, 951, 703);
    app.Close();
    EXPECT_EQ(REALEasyPrefs::GetPrefBounds(QStringLiteral("WebCamWin"), {}), QRect(40, 50, 951, 703));
    EXPECT_EQ(hidden.count(), 1);
    delete browser;
    EXPECT_FALSE(ExplorerWin::exists());
    REALEasyPrefs::ResetForTests();
}

} // namespace
