/*
 * Gives each desktop webcam test a fresh preference store, a registered application whose monitors
 * folder is a temporary directory, and a local scripted server. SetUp prepares these in order, and
 * TearDown deletes every window still listed in the application before resetting preferences
 * again, so no window or setting outlives its test.
 */
#pragma once

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include "app/app.h"
#include "app/fakeappparts.h"
#include "app/scripteddialogs.h"
#include "browser/testpictures.h"
#include "desktop/deskcaminfo.h"
#include "desktop/deskwindow.h"
#include "fixtures/scriptedserver.h"
#include "shared/camsocket.h"
#include "shared/realeasyprefs.h"

// The application object with its "monitors" folder, every modal dialog scripted,
// and a local server that takes requests and never answers unless told to.
class DeskFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        REALEasyPrefs::ResetForTests();
        REALEasyPrefs::InitPrefFile(QStringLiteral("Oculora Prefs."), QStringLiteral("Oculora"));
        app.registerApplication();
        ASSERT_TRUE(folder.isValid());
        app.monitorsFolder = folder.path();
        Fixtures::Reply hang;
        hang.hang = true;
        // A hanging default means any request without an enqueued reply stays unanswered, so each
        // test decides when a download ends.
        server.setDefaultReply(hang);
        ASSERT_TRUE(server.listenLocal());
    }
    void TearDown() override
    {
        qDeleteAll(QList<deskWindow *>(app.DeskCams));
        // Preferences a test set, such as a proxy, would otherwise carry into the next test.
        REALEasyPrefs::ResetForTests();
    }

    QString info(int monitor) const { return DeskCamInfo::infoPath(folder.path(), monitor); }
    QString jpg(int monitor) const { return DeskCamInfo::picturePath(folder.path(), monitor); }

    static void writeFile(const QString &path, const QByteArray &bytes)
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(bytes);
    }
    static QByteArray readFile(const QString &path)
    {
        QFile file(path);
        // The marker makes a missing file fail comparisons visibly instead of equalling an empty
        // one.
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
    }

    // Waits until the window's download is over: the socket idle again.
    static bool settled(deskWindow *window) { return Fixtures::waitUntil([window] { return !window->conexion->isBusy(); }); }

    ScriptedDialogs dialogs;
    FakeAppParts parts;
    // Members are built in declaration order, so parts exists before app is constructed from it.
    App app{parts};
    QTemporaryDir folder;
    Fixtures::ScriptedServer server;
};
