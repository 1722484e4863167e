#pragma once

#include <memory>

#include <QDir>
#include <QStringList>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "app/app.h"
#include "app/crecentcams.h"
#include "app/menubar.h"
#include "fakeappparts.h"
#include "runtime/keyboard.h"

// The windows above the shell as a log of what the menu commands asked of them.
class MenuParts final : public FakeAppParts
{
public:
    QStringList log;
    bool browserShown = true;
    QString server;
    QWidget *browser = nullptr;

    void showBrowser() override
    {
        log << QStringLiteral("showBrowser");
        browserShown = true;
    }
    bool browserVisible() const override { return browserShown; }
    bool anyWindowVisible() const override { return browserShown; }
    QWidget *browserWindow() const override { return browser; }
    void showAbout() override { log << QStringLiteral("showAbout"); }
    void showPreferences() override { log << QStringLiteral("showPreferences"); }

    void hideBrowser() override
    {
        log << QStringLiteral("hideBrowser");
        browserShown = false;
    }
    void viewWebCam(const CWebCamPtr &cam) override
    {
        // As the browser does: the webcam on show joins the recent list.
        log << QStringLiteral("viewWebCam ") + cam->wcName;
        if (App::instance() && App::instance()->RecentList)
            App::instance()->RecentList->AddWebcam(cam);
    }
    void viewOcul(const QString &record) override { log << QStringLiteral("viewOcul ") + record; }
    QString submitServer() const override { return server; }
    void showSubmitCam() override { log << QStringLiteral("showSubmitCam"); }
    void showDeskCamsSettings() override { log << QStringLiteral("showDeskCamsSettings"); }
    void newSearch() override { log << QStringLiteral("newSearch"); }
    void showCheckCams() override { log << QStringLiteral("showCheckCams"); }
    void restoreState(const QString &name, StateUse use) override
    {
        const char *how = use == StateUse::Hide ? "hideState " : use == StateUse::Append ? "appendState " : "setState ";
        log << QLatin1String(how) + name;
    }
    void hideAll() override { log << QStringLiteral("hideAll"); }
    void showAll() override { log << QStringLiteral("showAll"); }
    void showStatesEditor() override { log << QStringLiteral("showStatesEditor"); }
};

// Adds elements to the array until it has one of that index.
inline void ensureElement(const char *array, int index)
{
    while (index > 0 && !Menu()->item(QLatin1String(array), index))
        Menu()->_InstallClone(QLatin1String(array))->setText(QStringLiteral("stale entry"));
}

// Adds count elements to the array, texts "entry 1", "entry 2", …
inline void addElements(const char *array, int count)
{
    for (int k = 0; k < count; ++k)
        Menu()->_InstallClone(QLatin1String(array))->setText(QStringLiteral("entry %1").arg(k + 1));
}

// An application object with its handlers bound, a preferences folder of its own
// and an empty recent list; the shared menu bar's arrays emptied.
class MenuFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_folder.isValid());
        for (const char *array : {"NewCamsMenu", "TopCamsMenu", "GoMenu", "StateMenu", "CamsMenu", "FCamsMenu",
                                  "LinkMenus"})
            Menu()->removeElements(QLatin1String(array));
        m_app = std::make_unique<App>(m_parts);
        m_app->registerApplication();
        m_app->_ApplicationAddMenuHandlers();
        m_app->statesFolder = m_folder.filePath(QStringLiteral("States"));
        QDir().mkpath(m_app->statesFolder);
        m_app->RecentList = std::make_unique<CRecentCams>(m_folder.path());
        m_parts.log.clear();
        // The keys the menus count start from none held.
        Runtime::Keyboard::setModifiersForTests(Qt::NoModifier);
        Menu()->updateMenus();
        Runtime::Keyboard::setModifiersForTests(std::nullopt);
    }
    void TearDown() override
    {
        Runtime::Keyboard::setModifiersForTests(std::nullopt);
        m_app.reset();
    }

    static MenuItem *item(const char *name) { return Menu()->item(QLatin1String(name)); }
    static MenuItem *item(const char *name, int index) { return Menu()->item(QLatin1String(name), index); }
    // The user chooses the item (whether or not the menus enable it).
    static void choose(const char *name, int index = -1)
    {
        Menu()->choose(index < 0 ? item(name) : item(name, index));
    }

    QTemporaryDir m_folder;
    MenuParts m_parts;
    std::unique_ptr<App> m_app;
};
