#pragma once

#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "app/app.h"
#include "app/fakeappparts.h"
#include "app/faketornoffwindow.h"
#include "browser/explorerwin.h"
#include "shared/realeasyprefs.h"

// Only the quit flag and the folders of the application object matter to the browser,
// and the torn-off windows it tears webcams off into.
class NoParts final : public FakeAppParts
{
public:
    void closeBrowser() override { ExplorerWin::instance()->close(); }
    TornOffWindow *newTornOffWindow(bool floating) override
    {
        if (refuseWindows)
            return nullptr;
        auto *window = new FakeTornOffWindow(QStringLiteral("TearOffWin"), floating);
        window->madeByParts = true;
        return window;
    }
    bool refuseWindows = false;
};

// Fresh preferences and the application object registered with the two libraries.
inline void openApplication(App &app, const QString &standardLibrary, const QString &userLibrary)
{
    REALEasyPrefs::ResetForTests();
    REALEasyPrefs::InitPrefFile(QStringLiteral("Oculora Prefs."), QStringLiteral("Oculora"));
    app.registerApplication();
    app.oculFolder = standardLibrary;
    app.userFolder = userLibrary;
    app.wcFolder = app.oculFolder;
}

// The name of a table row as a test name: its words joined by "_".
template <typename Case>
std::string caseName(const ::testing::TestParamInfo<Case> &info)
{
    QString name = QString::fromUtf8(info.param.name);
    name.replace(u' ', u'_').remove(u',');
    return name.toStdString();
}
