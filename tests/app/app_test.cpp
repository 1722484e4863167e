#include <gtest/gtest.h>

#include <csignal>
#include <functional>
#include <ostream>

#include <QAction>
#include <QColorDialog>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QMenu>
#include <QTemporaryDir>
#include <QTest>

#include "app/alerta.h"
#include "app/app.h"
#include "app/appparts.h"
#include "app/filetypes.h"
#include "app/menubar.h"
#include "app/pluginentrypoints.h"
#include "app/pluginloader.h"
#include "app/startup.h"
#include "app/winpassword.h"
#include "modalrun.h"
#include "runtime/dialogseam.h"
#include "scripteddialogs.h"
#include "shared/realeasyprefs.h"

namespace {

QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The later subsystems, as fakes that log each call and check what must already
// (or must not yet) have happened when they are called.
class FakeParts final : public AppParts
{
public:
    QStringList log;
    bool refuseClose = false;
    bool otherWindowVisible = false;
    bool tray = false;
    bool browserShown = false;

    void makeDefaultView() override { log << QStringLiteral("makeDefaultView"); }
    void openDefaultView() override
    {
        // The default window reads the preferences folder, which Open has set up.
        log << (QFileInfo(REALEasyPrefs::prefFolder()).isDir() ? QStringLiteral("openDefaultView")
                                                               : QStringLiteral("openDefaultView(no folder)"));
    }
    bool defaultViewCanClose() override
    {
        log << QStringLiteral("defaultViewCanClose");
        return !refuseClose;
    }
    void showBrowser() override
    {
        log << QStringLiteral("showBrowser");
        browserShown = true;
    }
    bool browserVisible() const override { return browserShown; }
    void closeBrowser() override
    {
        // The browser stores its bounds before the file is written.
        log << (prefsOnDisk().contains("WebCamWin") ? QStringLiteral("closeBrowser(after write)")
                                                    : QStringLiteral("closeBrowser"));
        REALEasyPrefs::SetPrefBounds(QStringLiteral("WebCamWin"), QRect(10, 20, 951, 703));
        browserShown = false;
    }
    void storeBrowserLists() override { log << QStringLiteral("storeBrowserLists"); }
    void closeSearch() override { log << QStringLiteral("closeSearch"); }
    void openTearOffCams() override
    {
        const QDir prefs(REALEasyPrefs::prefFolder());
        const bool ready = prefs.exists(QStringLiteral("TearOff WebCams")) && prefs.exists(QStringLiteral("monitors"));
        log << (ready ? QStringLiteral("openTearOffCams") : QStringLiteral("openTearOffCams(no folders)"));
    }
    void closeAllWindows() override { log << QStringLiteral("closeAllWindows"); }
    bool anyWindowVisible() const override { return otherWindowVisible; }
    bool hasTrayIcon() override { return tray; }
    void createDesktopGroup() override { log << QStringLiteral("createDesktopGroup"); }
    std::unique_ptr<CRecentCams> newRecentList(const QString &prefFolder) override;
    void showAbout() override { log << QStringLiteral("showAbout"); }
    void showPreferences() override { log << QStringLiteral("showPreferences"); }

    static QByteArray prefsOnDisk() { return readAll(REALEasyPrefs::prefFile()); }
};

class FakeRecent final : public CRecentCams
{
public:
    FakeRecent(const QString &folder, FakeParts &parts) : CRecentCams(folder), m_parts(parts) {}
    bool SaveRecentFile(QString *) override
    {
        // Written after the preferences file.
        m_parts.log << (FakeParts::prefsOnDisk().contains("OculWin") ? QStringLiteral("saveRecentList")
                                                                      : QStringLiteral("saveRecentList(too early)"));
        return true;
    }

private:
    FakeParts &m_parts;
};

std::unique_ptr<CRecentCams> FakeParts::newRecentList(const QString &prefFolder)
{
    log << QStringLiteral("newRecentList");
    return std::make_unique<FakeRecent>(prefFolder, *this);
}

class AppLaunch : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_home.isValid());
        m_savedHome = qgetenv("HOME");
        m_savedConfig = qgetenv("XDG_CONFIG_HOME");
        qputenv("HOME", QFile::encodeName(m_home.path()));
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_home.filePath(QStringLiteral(".config"))));
        REALEasyPrefs::ResetForTests();
    }
    void TearDown() override
    {
        m_app.reset();
        PluginEntryPoints::unbind();
        REALEasyPrefs::ResetForTests();
        qputenv("HOME", m_savedHome);
        qputenv("XDG_CONFIG_HOME", m_savedConfig);
    }

    // Start-up up to the event loop, then the launch events.
    void launch(const QString &pluginFolder = QString(), bool movieSupport = true)
    {
        m_parts = std::make_unique<FakeParts>();
        m_app = Startup::_Main(*m_parts, m_loader, pluginFolder.isEmpty() ? m_home.path() : pluginFolder);
        m_app->setMovieSupportCheck([movieSupport] { return movieSupport; });
        m_logBeforeLoop = m_parts->log;
        ASSERT_TRUE(QTest::qWaitFor([this] { return m_parts->log.contains(QStringLiteral("openDefaultView")); }, 5000));
    }

    // The user chooses Quit.
    void chooseQuit() { Menu()->item(QStringLiteral("FileQuit"))->trigger(); }

    QString config(const QString &relative) const { return m_home.filePath(QStringLiteral(".config/Oculora/") + relative); }

    QTemporaryDir m_home;
    QByteArray m_savedHome, m_savedConfig;
    PluginLoader m_loader;
    std::unique_ptr<FakeParts> m_parts;
    std::unique_ptr<App> m_app;
    QStringList m_logBeforeLoop;
};

TEST_F(AppLaunch, FirstLaunchAndQuitRunTheirStepsInOrder)
{
    ScriptedDialogs dialogs;
    EXPECT_EQ(App::instance(), nullptr);
    launch(QStringLiteral(WEFTKIT_FOLDER));

    EXPECT_EQ(m_logBeforeLoop, QStringList{QStringLiteral("makeDefaultView")});
    EXPECT_EQ(App::instance(), m_app.get());
    EXPECT_TRUE(PluginEntryPoints::isBound());
    EXPECT_TRUE(FileTypes::isInitialized());
    EXPECT_EQ(m_parts->log, (QStringList{"makeDefaultView", "newRecentList", "createDesktopGroup",
                                         "openTearOffCams", "showBrowser", "openDefaultView"}));
    EXPECT_EQ(dialogs.seen(), QStringList{QStringLiteral("UserCamsNotice")});

    for (const char *folder : {"", "Temporary", "TearOff WebCams", "monitors", "States"}) {
        const QFileInfo info(config(QLatin1String(folder)));
        EXPECT_TRUE(info.isDir()) << folder;
        EXPECT_EQ(info.permissions() & 0x7077, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner) << folder;
    }
    EXPECT_TRUE(QFileInfo(m_home.filePath(QStringLiteral("Documents/Oculora User Cams"))).isDir());
    EXPECT_EQ(m_app->storeFolder, config(QStringLiteral("Temporary")));
    EXPECT_EQ(m_app->wcFolder, m_app->oculFolder);
    EXPECT_EQ(m_app->CamWins.size(), 1);
    EXPECT_EQ(m_app->TopCamsStr.size(), 1);
    EXPECT_TRUE(m_app->DeskCams.isEmpty());
    EXPECT_EQ(Menu()->item(QStringLiteral("FileQuit"))->text(), u"Quit Oculora");

    m_parts->log.clear();
    chooseQuit();
    EXPECT_TRUE(m_app->isClosed());
    EXPECT_EQ(m_parts->log, (QStringList{"defaultViewCanClose", "closeAllWindows", "closeSearch", "closeBrowser",
                                         "saveRecentList"}));
    const QByteArray prefs = readAll(config(QStringLiteral("Oculora Prefs.")));
    for (const char *key : {"NewPageSettings", "OculWin", "WebCamWin"})
        EXPECT_TRUE(prefs.contains(key)) << key;
    EXPECT_TRUE(prefs.contains("OculWin\ntrue"));
    EXPECT_EQ(QFileInfo(config(QStringLiteral("Oculora Prefs."))).permissions() & 0x7077,
              QFile::ReadOwner | QFile::WriteOwner);
}

TEST_F(AppLaunch, TheNoticeIsShownOnceAndThePageSetupStoredOnce)
{
    {
        ScriptedDialogs dialogs;
        launch();
        EXPECT_EQ(dialogs.seen(), QStringList{QStringLiteral("UserCamsNotice")});
        const QByteArray setup = QByteArray::fromBase64(m_app->pageSettings.toLatin1());
        EXPECT_TRUE(setup.startsWith("PageSize=")) << setup.constData();
        chooseQuit();
    }
    const QString firstSetup = m_app->pageSettings;
    m_app.reset();
    REALEasyPrefs::ResetForTests();
    ScriptedDialogs dialogs;
    launch();
    EXPECT_TRUE(dialogs.seen().isEmpty());
    EXPECT_EQ(m_app->pageSettings, firstSetup);
}

TEST_F(AppLaunch, ABrowserHiddenAtQuitStaysHiddenUnlessNothingLeadsBackToTheProgram)
{
    struct Row
    {
        const char *name;
        bool otherWindow;
        bool tray;
        bool shown;
    };
    const Row rows[] = {
        {"AnotherWindowOnScreen", true, false, false},
        {"ATrayIcon", false, true, false},
        {"NothingElse", false, false, true},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        ScriptedDialogs dialogs;
        QDir().mkpath(config(QString()));
        QFile prefs(config(QStringLiteral("Oculora Prefs.")));
        ASSERT_TRUE(prefs.open(QIODevice::WriteOnly));
        prefs.write("OculWin\nfalse\n");
        prefs.close();

        m_app.reset();
        REALEasyPrefs::ResetForTests();
        m_parts = std::make_unique<FakeParts>();
        m_parts->otherWindowVisible = row.otherWindow;
        m_parts->tray = row.tray;
        m_app = Startup::_Main(*m_parts, m_loader, m_home.path());
        ASSERT_TRUE(QTest::qWaitFor([this] { return m_parts->log.contains(QStringLiteral("openDefaultView")); }, 5000));
        EXPECT_EQ(m_parts->log.contains(QStringLiteral("showBrowser")), row.shown);
        EXPECT_EQ(Menu()->item(QStringLiteral("ShowWebCams"))->text(),
                  row.shown ? u"Hide Oculora Browser" : u"Show Oculora Browser");

        // Quit keeps what the user left.
        chooseQuit();
        EXPECT_EQ(readAll(config(QStringLiteral("Oculora Prefs."))).contains("OculWin\nfalse"), !row.shown);
    }
}

TEST_F(AppLaunch, ARefusedQuitWritesNothing)
{
    ScriptedDialogs dialogs;
    launch();
    QFile junk(config(QStringLiteral("Temporary/download.jpg")));
    ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
    junk.close();
    const QByteArray before = readAll(config(QStringLiteral("Oculora Prefs.")));

    m_parts->refuseClose = true;
    chooseQuit();
    EXPECT_FALSE(m_app->isClosed());
    EXPECT_FALSE(m_app->isQuitting());
    EXPECT_EQ(readAll(config(QStringLiteral("Oculora Prefs."))), before);
    EXPECT_TRUE(QFileInfo::exists(config(QStringLiteral("Temporary/download.jpg"))));
    EXPECT_FALSE(m_parts->log.contains(QStringLiteral("closeBrowser")));

    m_parts->refuseClose = false;
    chooseQuit();
    EXPECT_TRUE(m_app->isClosed());
    EXPECT_FALSE(QFileInfo::exists(config(QStringLiteral("Temporary/download.jpg"))));
}

TEST_F(AppLaunch, QuitEmptiesTemporaryWithoutFollowingLinksOutOfIt)
{
    ScriptedDialogs dialogs;
    launch();
    QTemporaryDir outside;
    QFile precious(outside.filePath(QStringLiteral("precious")));
    ASSERT_TRUE(precious.open(QIODevice::WriteOnly));
    precious.close();
    ASSERT_TRUE(QFile::link(outside.path(), config(QStringLiteral("Temporary/link"))));
    QDir().mkpath(config(QStringLiteral("Temporary/nested")));
    ASSERT_TRUE(QFile::link(outside.path(), config(QStringLiteral("Temporary/nested/link"))));

    chooseQuit();
    EXPECT_TRUE(QDir(config(QStringLiteral("Temporary"))).isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System));
    EXPECT_TRUE(QFileInfo::exists(outside.filePath(QStringLiteral("precious"))));
}

// Complete temporary copies that a kill left beside the files they were to replace go
// at the next launch, in the program's own folders; nothing else does.
TEST_F(AppLaunch, TheLaunchDeletesWhatKilledWritesLeftAndNothingElse)
{
    const QString documents = m_home.filePath(QStringLiteral("Documents/Oculora User Cams"));
    const QString outside = m_home.filePath(QStringLiteral("Documents/Other"));
    const auto put = [](const QString &path, int mode) {
        ASSERT_TRUE(QDir().mkpath(QFileInfo(path).path()));
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("http://127.0.0.1/cam.jpg\n0\nUserID\nuser:secret\n");
        file.close();
        ASSERT_TRUE(file.setPermissions(QFileDevice::Permissions(mode)));
    };
    const int ownerOnly = QFile::ReadOwner | QFile::WriteOwner;
    const int shared = ownerOnly | QFile::ReadGroup | QFile::ReadOther;
    const QStringList gone{config(QStringLiteral(".Oculora Prefs..AbCdEf")),
                           config(QStringLiteral("TearOff WebCams/.Harbour.x1Y2z3")),
                           config(QStringLiteral("States/.Morning.Zz9Yy8")),
                           m_home.filePath(QStringLiteral(".config/.ivt.q1w2e3")),
                           documents + QStringLiteral("/Europe/.Harbour.AbCdEf")};
    const QStringList kept{m_home.filePath(QStringLiteral(".config/.other.q1w2e3")),
                           documents + QStringLiteral("/.notes.Shared"),
                           documents + QStringLiteral("/.Harbour.AbCdEfG"),
                           outside + QStringLiteral("/.Harbour.AbCdEf")};
    for (const QString &path : gone)
        put(path, path.contains(u"States") ? shared : ownerOnly);
    for (const QString &path : kept)
        put(path, path.contains(u"Shared") ? shared : ownerOnly);

    ScriptedDialogs dialogs;
    launch();
    for (const QString &path : gone)
        EXPECT_TRUE(QTest::qWaitFor([&path] { return !QFile::exists(path); }, 5000)) << qPrintable(path);
    for (const QString &path : kept)
        EXPECT_TRUE(QFile::exists(path)) << qPrintable(path);
}

TEST(App, AMissingStandardCamsTreeBeepsAndIsNotMade)
{
    QTemporaryDir dir;
    ScriptedDialogs dialogs;
    EXPECT_TRUE(App::hasStandardCams(dir.path()));
    EXPECT_EQ(dialogs.beeps(), 0);
    const QString missing = dir.filePath(QStringLiteral("WebCams"));
    EXPECT_FALSE(App::hasStandardCams(missing));
    EXPECT_EQ(dialogs.beeps(), 1);
    EXPECT_FALSE(QFileInfo::exists(missing));
}

TEST_F(AppLaunch, MissingMovieSupportIsToldAndTheLaunchGoesOn)
{
    ScriptedDialogs dialogs;
    dialogs.then(ScriptedDialogs::press(QString())); // the notice
    dialogs.then(ScriptedDialogs::press(QStringLiteral("PushButton1")));
    launch(QString(), false);
    EXPECT_EQ(dialogs.seen(), (QStringList{"UserCamsNotice", "qtDlog"}));
    EXPECT_TRUE(m_parts->log.contains(QStringLiteral("showBrowser")));
}

TEST_F(AppLaunch, TerminationRunsTheSameClosePathAsQuit)
{
    ScriptedDialogs dialogs;
    launch();
    Startup::connectQuitSources(*m_app);
    m_parts->log.clear();
    ASSERT_EQ(std::raise(SIGTERM), 0);
    ASSERT_TRUE(QTest::qWaitFor([this] { return m_app->isClosed(); }, 5000));
    EXPECT_EQ(m_parts->log.mid(m_parts->log.indexOf(QStringLiteral("closeAllWindows"))),
              (QStringList{"closeAllWindows", "closeSearch", "closeBrowser", "saveRecentList"}));
    EXPECT_TRUE(readAll(config(QStringLiteral("Oculora Prefs."))).contains("OculWin\ntrue"));
}

TEST_F(AppLaunch, AFailedWriteOfThePreferencesIsToldAndLosesNothingElse)
{
    ScriptedDialogs dialogs;
    launch();
    // Something that cannot be replaced by a file now stands where the file goes.
    const QString prefs = config(QStringLiteral("Oculora Prefs."));
    ASSERT_TRUE(QFile::remove(prefs));
    ASSERT_TRUE(QDir().mkpath(prefs + QStringLiteral("/kept")));
    chooseQuit();
    EXPECT_TRUE(m_app->isClosed());
    EXPECT_TRUE(dialogs.seen().contains(QStringLiteral("Alerta")));
    EXPECT_TRUE(QFileInfo(prefs + QStringLiteral("/kept")).isDir());
    // The rest of the quit still runs: the recent list is written all the same.
    EXPECT_TRUE(m_parts->log.last().startsWith(QStringLiteral("saveRecentList")));
}

TEST_F(AppLaunch, AnEventLoopEndedAnotherWayStillCloses)
{
    ScriptedDialogs dialogs;
    launch();
    Startup::connectQuitSources(*m_app);
    ASSERT_TRUE(QMetaObject::invokeMethod(QCoreApplication::instance(), "aboutToQuit", Qt::DirectConnection));
    EXPECT_TRUE(m_app->isClosed());
    EXPECT_TRUE(readAll(config(QStringLiteral("Oculora Prefs."))).contains("WebCamWin"));
}

TEST_F(AppLaunch, AboutAndPreferencesItemsReachTheirWindows)
{
    ScriptedDialogs dialogs;
    launch();
    QAction *about = Menu()->item(QStringLiteral("AboutWebCam"));
    QAction *preferences = Menu()->item(QStringLiteral("EditPreferences"));
    ASSERT_NE(about, nullptr);
    ASSERT_NE(preferences, nullptr);
    EXPECT_EQ(about->text(), u"About Oculora…");
    EXPECT_EQ(preferences->text(), u"Preferences…");
    m_parts->log.clear();
    about->trigger();
    preferences->trigger();
    EXPECT_EQ(m_parts->log, (QStringList{"showAbout", "showPreferences"}));
}

TEST_F(AppLaunch, SwitchingAwayStoresTheBrowserListsInMemoryOnly)
{
    ScriptedDialogs dialogs;
    launch();
    const QByteArray before = readAll(config(QStringLiteral("Oculora Prefs.")));
    m_app->Activate();
    EXPECT_TRUE(m_app->active);
    m_app->Deactivate();
    EXPECT_FALSE(m_app->active);
    EXPECT_TRUE(m_parts->log.contains(QStringLiteral("storeBrowserLists")));
    EXPECT_EQ(readAll(config(QStringLiteral("Oculora Prefs."))), before);
}

} // namespace

namespace {

TEST(AppGetQuoted, PutsTheTextBetweenStraightQuotesAsItIs)
{
    const struct {
        QString in;
        QString out;
    } cases[] = {
        {QStringLiteral("Harbour"), QStringLiteral("\"Harbour\"")},
        {QString(), QStringLiteral("\"\"")},
        {QStringLiteral("say \"hi\""), QStringLiteral("\"say \"hi\"\"")},
        {QStringLiteral(" Café "), QStringLiteral("\" Café \"")},
    };
    for (const auto &row : cases)
        EXPECT_EQ(App::GetQuoted(row.in), row.out) << qPrintable(row.in);
}

using ModalRun::Kind;
using ModalRun::modalIs;

class TerminationWhileModal : public AppLaunch, public ::testing::WithParamInterface<Kind>
{};

// SIGTERM while a modal waits in its own nested loop: the modal comes back as
// cancelled first, then the program closes as Quit does, writes its files and leaves
// its event loop.
TEST_P(TerminationWhileModal, TheModalEndsAsCancelledAndTheProgramEndsWithItsFilesWritten)
{
    const Kind &kind = GetParam();
    {
        ScriptedDialogs launchNotices;
        launch();
    }
    Startup::connectQuitSources(*m_app);
    m_parts->browserShown = true;
    m_parts->log.clear();
    const int code = ModalRun::run(
        [&] { m_parts->log << (kind.runCancelled() ? QStringLiteral("cancelled") : QStringLiteral("answered")); },
        kind.up, &ModalRun::terminate);
    EXPECT_EQ(code, 0);
    EXPECT_TRUE(m_app->isClosed());
    EXPECT_EQ(m_parts->log.join(u", "), u"cancelled, closeAllWindows, closeSearch, closeBrowser, saveRecentList");
    EXPECT_TRUE(readAll(config(QStringLiteral("Oculora Prefs."))).contains("OculWin\ntrue"));
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, TerminationWhileModal,
    ::testing::Values(
        Kind{"Alert",
                  [] {
                      Alerta alert;
                      return alert.showQuestion(Alerta::Caution, QStringLiteral("\"Harbour\" webcam authentication failed."),
                                                QStringLiteral("Retry"), QStringLiteral("Cancel"), QString())
                             != 1;
                  },
                  modalIs<Alerta>},
        Kind{"PasswordPrompt",
                  [] {
                      winPassword prompt;
                      return prompt.AskPassword(QString(), QStringLiteral("kept:as-is")) == u"kept:as-is";
                  },
                  modalIs<winPassword>},
        Kind{"FileChooser",
                  [] { return Runtime::DialogSeam::getSaveFileName(nullptr, QStringLiteral("Save Picture")).isEmpty(); },
                  modalIs<QFileDialog>},
        Kind{"ColourPicker",
                  [] { return !Runtime::DialogSeam::getColor(Qt::blue, nullptr).isValid(); },
                  modalIs<QColorDialog>},
        Kind{"PopUpMenu",
                  [] {
                      QMenu menu;
                      menu.addAction(QStringLiteral("Edit..."));
                      return Runtime::DialogSeam::execMenu(menu, QPoint(30, 30)) == nullptr;
                  },
                  [] { return QApplication::activePopupWidget() != nullptr; }}),
    ModalRun::kindName);

// Quit chosen from the menu while a modal is up (the tray's menu, or another window's
// beside a window-modal sheet): the modal comes back cancelled, then the quit runs as
// usual, asking first.
TEST_F(AppLaunch, QuitChosenWhileAModalIsUpEndsTheModalFirst)
{
    {
        ScriptedDialogs launchNotices;
        launch();
    }
    m_parts->log.clear();
    const int code = ModalRun::run(
        [&] {
            Alerta alert;
            const int reply = alert.showQuestion(Alerta::Note, QStringLiteral("Delete?"), QStringLiteral("Cancel"),
                                                 QStringLiteral("Delete"), QString());
            m_parts->log << QStringLiteral("reply %1").arg(reply);
        },
        modalIs<Alerta>, [this] { chooseQuit(); });
    EXPECT_EQ(code, 0);
    EXPECT_TRUE(m_app->isClosed());
    EXPECT_EQ(m_parts->log.join(u", "),
              u"reply 0, defaultViewCanClose, closeAllWindows, closeSearch, closeBrowser, saveRecentList");
}

// SIGTERM while a quit from the menu tells that the preferences could not be written:
// the alert ends, and the rest of the close still runs before the program leaves.
TEST_F(AppLaunch, TerminationWhileTheQuitTellsOfAFailedWriteStillEnds)
{
    {
        ScriptedDialogs launchNotices;
        launch();
    }
    Startup::connectQuitSources(*m_app);
    const QString prefs = config(QStringLiteral("Oculora Prefs."));
    ASSERT_TRUE(QFile::remove(prefs));
    ASSERT_TRUE(QDir().mkpath(prefs + QStringLiteral("/kept")));
    bool told = false;
    const int code = ModalRun::run([this] { chooseQuit(); }, modalIs<Alerta>, [&] {
        told = true;
        ModalRun::terminate();
    });
    EXPECT_TRUE(told);
    EXPECT_EQ(code, 0);
    EXPECT_TRUE(m_app->isClosed());
    EXPECT_TRUE(m_parts->log.last().startsWith(QStringLiteral("saveRecentList")));
    EXPECT_TRUE(QFileInfo(prefs + QStringLiteral("/kept")).isDir());
}

} // namespace
