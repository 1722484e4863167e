/*
 * Sets up each torn-off window test with fresh preferences, a registered application with its menu
 * handlers and camera menus, a temporary tear-file folder, and a local scripted server. By default
 * the server answers every request with a red 64×48 JPEG. The helpers build cameras whose URLs
 * point at that server and open windows either directly or from tear files written into the
 * folder. TearDown closes every window and then flushes the deferred deletions, so no window
 * outlives the application object or the preferences reset that follows.
 */
#pragma once

#include <gtest/gtest.h>

#include <memory>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "app/app.h"
#include "app/fakeappparts.h"
#include "app/menubar.h"
#include "fixtures/scriptedserver.h"
#include "fixtures/testpictures.h"
#include "shared/realeasyprefs.h"
#include "shared/tearfile.h"
#include "tearoff/tearoffwin.h"
#include "tearoff/tearoffwinfloat.h"

using Fixtures::Reply;
using Fixtures::ScriptedServer;

// The program's parts as the torn-off windows reach them: new windows of either kind,
// and the pager's number noted.
class Parts final : public FakeAppParts
{
public:
    void sendICQMessage(const QString &number) override { icqNumbers << number; }
    QStringList icqNumbers;
    TornOffWindow *newTornOffWindow(bool floating) override
    {
        // Floating requests get the floating window class; every other request gets the ordinary
        // docked one.
        if (floating)
            return new TearOffWinFloat;
        return new TearOffWin;
    }
};

// The application object with a tear-file folder of its own, a local server, and
// windows that are closed (and so deleted) at the end of each test.
class TornOff : public ::testing::Test
{
protected:
    void SetUp() override
    {
        REALEasyPrefs::ResetForTests();
        REALEasyPrefs::InitPrefFile(QStringLiteral("Oculora Prefs."), QStringLiteral("Oculora"));
        app.registerApplication();
        app._ApplicationAddMenuHandlers();
        app.SetupCamsMenu();
        app.SetupFCamsMenu();
        app.TearOffWebCams = folder.path();
        ASSERT_TRUE(server.listenLocal());
        server.setDefaultReply(Reply::ok(jpegOf(Qt::red, {64, 48})));
    }
    void TearDown() override
    {
        app.CloseAllWindows();
        // Windows closed by CloseAllWindows are only queued with deleteLater; this flush runs
        // those deletions now, while the app and server members are still alive.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        REALEasyPrefs::ResetForTests();
    }

    // The two libraries the browser lists, the standard one shown.
    void setLibraries(const QString &standard, const QString &user)
    {
        app.oculFolder = standard;
        app.userFolder = user;
        app.wcFolder = app.oculFolder;
    }
    CWebCamPtr cam(const QString &name, const QString &path = QStringLiteral("/cam.jpg"))
    {
        // The URL comes from the local server, so any fetch the window makes reaches the default
        // or scripted reply rather than the network.
        return std::make_shared<CWebCam>(server.url(path), 0, name, QStringLiteral("info"), QString(), QString());
    }
    TearOffWinBase *tearOff(const CWebCamPtr &webcam, const QImage &pic = {}, int rate = 2)
    {
        auto *window = new TearOffWin;
        window->ViewWebCam(webcam, pic, rate);
        return window;
    }
    TearOffWinBase *reopen(const QString &path)
    {
        const std::optional<TearFile::Record> record = TearFile::read(path);
        // The window class follows the record's floating flag, and a file that cannot be read
        // falls back to the docked class. OpenTearFile is still expected to succeed for whichever
        // class is built.
        TearOffWinBase *window = record && record->floating ? static_cast<TearOffWinBase *>(new TearOffWinFloat)
                                                            : new TearOffWin;
        EXPECT_TRUE(window->OpenTearFile(path));
        return window;
    }
    QString writeTearFile(const QString &name, const TearFile::Record &record)
    {
        const QString path = QDir(folder.path()).filePath(name);
        EXPECT_TRUE(TearFile::write(path, record));
        return path;
    }
    TearFile::Record record(bool visible = true, bool floating = false)
    {
        TearFile::Record r;
        r.title = QStringLiteral("Pier");
        // Pointing the record at the server's path means a reopened window fetches the default red
        // picture.
        r.url = server.url(QStringLiteral("/cam.jpg"));
        r.bounds = QRect(40, 50, 300, 250);
        r.visible = visible;
        r.floating = floating;
        return r;
    }
    static QByteArray contents(const QString &path)
    {
        QFile f(path);
        // A file that cannot be opened reads as an empty array, so a missing file compares unequal
        // to any expected content.
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    // Members are built in declaration order, so parts exists before app takes it, and destroyed
    // in reverse, so app goes before parts and the folder.
    QTemporaryDir folder;
    Parts parts;
    App app{parts};
    ScriptedServer server;
};
