#pragma once

#include <functional>
#include <memory>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "app/app.h"
#include "app/fakeappparts.h"
#include "app/menubar.h"
#include "app/tornoffwindow.h"
#include "fixtures/scriptedserver.h"
#include "privateprefs.h"
#include "shared/realeasyprefs.h"
#include "webservice/oculs.h"

// The windows above the shell: the webcams that list entries asked to view.
class LinkParts final : public FakeAppParts
{
public:
    QStringList viewed;
    std::function<bool()> canClose;
    void viewOcul(const QString &record) override { viewed << record; }
    bool defaultViewCanClose() override { return canClose ? canClose() : true; }
};

// An application object and its menus, preferences of their own, the default window
// with short waits, and four local servers: the maker's site (settings) and one for
// each list, so that each server sees only its own requests in order.
class LinkFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_prefs.isValid());
        for (const char *array : {"NewCamsMenu", "TopCamsMenu", "LinkMenus"}) {
            Menu()->removeElements(QLatin1String(array));
            Menu()->item(QLatin1String(array), 0)->setVisible(false);
        }
        m_app = std::make_unique<App>(m_parts);
        m_app->registerApplication();
        m_app->_ApplicationAddMenuHandlers();
        for (Fixtures::ScriptedServer *server : {&site, &newCams, &help, &top})
            ASSERT_TRUE(server->listenLocal());
        REALEasyPrefs::SetPrefString(QStringLiteral("ServerAddress"), site.url(QString()));
        oculs = Oculs::instance();
        oculs->setIntervals(kPoll, kPoll, 20);
    }
    void TearDown() override
    {
        delete Oculs::instance();
        m_app.reset();
    }

    static constexpr int kPoll = 60;

    // A remote settings page naming the three lists on their servers.
    QByteArray settingsPage(int version = 200) const
    {
        return QByteArray::number(version) + "\nsubmit@example.org\n\nsmtp.example.org\n"
            + newCams.url(QStringLiteral("/new.txt")).toLatin1() + "\n" + help.url(QStringLiteral("/help.txt")).toLatin1()
            + "\n\n\n" + top.url(QStringLiteral("/top.txt")).toLatin1() + "\n";
    }

    QString cachePath(const char *name) const { return QDir(REALEasyPrefs::prefFolder()).filePath(QLatin1String(name)); }
    QByteArray cache(const char *name) const
    {
        QFile file(cachePath(name));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
    }
    void putCache(const char *name, const QByteArray &bytes) const
    {
        QFile file(cachePath(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }

    // The texts of an item array's entries, element 1 onward.
    static QStringList texts(const char *array)
    {
        QStringList result;
        for (int i = 1; MenuItem *item = Menu()->item(QLatin1String(array), i); ++i)
            result << item->Text();
        return result;
    }
    static bool separatorShown(const char *array) { return Menu()->item(QLatin1String(array), 0)->isVisible(); }

    PrivatePrefs m_prefs;
    LinkParts m_parts;
    std::unique_ptr<App> m_app;
    Fixtures::ScriptedServer site;
    Fixtures::ScriptedServer newCams;
    Fixtures::ScriptedServer help;
    Fixtures::ScriptedServer top;
    Oculs *oculs = nullptr;
};
