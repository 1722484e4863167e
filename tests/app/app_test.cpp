#include <gtest/gtest.h>

#include <csignal>
#include <functional>
#include <memory>
#include <ostream>

#include <sys/stat.h>
#include <unistd.h>

#include <QAction>
#include <QColorDialog>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QImage>
#include <QLabel>
#include <QMenu>
#include <QTemporaryDir>
#include <QTest>

#include "app/alerta.h"
#include "app/app.h"
#include "app/appparts.h"
#include "app/filetypes.h"
#include "app/menubar.h"
#include "app/moviesupport.h"
#include "app/pluginentrypoints.h"
#include "app/pluginloader.h"
#include "app/startup.h"
#include "app/winpassword.h"
#include "common/killedwrite.h"
#include "modalrun.h"
#include "runtime/atomicfile.h"
#include "runtime/dialogseam.h"
#include "scripteddialogs.h"
#include "shared/cwebcam.h"
#include "shared/realeasyprefs.h"
#include "shared/recentcamsfile.h"
#include "shared/tearfile.h"
#include "shared/voterecord.h"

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
    bool browserMinimized = false;
    // The recent list's write fails, with this reason.
    QString recentWriteFailure;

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
    bool browserVisible() const override { return browserShown && !browserMinimized; }
    bool browserOpen() const override { return browserShown; }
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
    // Desktop Cams Settings, a modal dialog of its own, up for real in its nested loop.
    void showDeskCamsSettings() override
    {
        QDialog settings;
        settings.setObjectName(QStringLiteral("DeskCamsSettings"));
        log << (Runtime::DialogSeam::showModal(settings) == QDialog::Accepted ? QStringLiteral("settings answered")
                                                                               : QStringLiteral("settings cancelled"));
    }

    static QByteArray prefsOnDisk() { return readAll(REALEasyPrefs::prefFile()); }
};

class FakeRecent final : public CRecentCams
{
public:
    FakeRecent(const QString &folder, FakeParts &parts) : CRecentCams(folder), m_parts(parts) {}
    bool SaveRecentFile(QString *error) override
    {
        // Written after the preferences file.
        m_parts.log << (FakeParts::prefsOnDisk().contains("OculWin") ? QStringLiteral("saveRecentList")
                                                                      : QStringLiteral("saveRecentList(too early)"));
        if (error)
            *error = m_parts.recentWriteFailure;
        return m_parts.recentWriteFailure.isEmpty();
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
        m_savedCache = qgetenv("XDG_CACHE_HOME");
        qputenv("HOME", QFile::encodeName(m_home.path()));
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_home.filePath(QStringLiteral(".config"))));
        qputenv("XDG_CACHE_HOME", QFile::encodeName(m_home.filePath(QStringLiteral(".cache"))));
        REALEasyPrefs::ResetForTests();
    }
    void TearDown() override
    {
        m_app.reset();
        PluginEntryPoints::unbind();
        REALEasyPrefs::ResetForTests();
        qputenv("HOME", m_savedHome);
        qputenv("XDG_CONFIG_HOME", m_savedConfig);
        qputenv("XDG_CACHE_HOME", m_savedCache);
    }

    // Start-up up to the event loop, then the launch events.
    // The movie support's check, the launch's first write, also runs atFirstWrite.
    void launch(const QString &pluginFolder = QString(), bool movieSupport = true,
                std::function<void()> atFirstWrite = {})
    {
        m_parts = std::make_unique<FakeParts>();
        m_app = Startup::_Main(*m_parts, m_loader, pluginFolder.isEmpty() ? m_home.path() : pluginFolder);
        m_app->setMovieSupportCheck([movieSupport, atFirstWrite] {
            if (atFirstWrite)
                atFirstWrite();
            return movieSupport;
        });
        m_logBeforeLoop = m_parts->log;
        ASSERT_TRUE(QTest::qWaitFor([this] { return m_parts->log.contains(QStringLiteral("openDefaultView")); }, 5000));
    }

    // The user chooses Quit, which runs once the choice has its answer.
    void chooseQuit()
    {
        Menu()->item(QStringLiteral("FileQuit"))->trigger();
        QCoreApplication::processEvents();
    }

    QString config(const QString &relative) const { return m_home.filePath(QStringLiteral(".config/Oculora/") + relative); }

    QTemporaryDir m_home;
    QByteArray m_savedHome, m_savedConfig, m_savedCache;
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

// Minimized is not hidden: the next launch shows the browser again.
TEST_F(AppLaunch, ABrowserMinimizedAtQuitIsRecordedAsShown)
{
    ScriptedDialogs dialogs;
    launch();
    ASSERT_TRUE(m_parts->browserShown);
    m_parts->browserMinimized = true;
    chooseQuit();
    EXPECT_TRUE(readAll(config(QStringLiteral("Oculora Prefs."))).contains("OculWin\ntrue"));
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
    QFile junk(config(QStringLiteral("Temporary/.check.oculora-temp-Ab12Cd")));
    ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
    junk.close();
    const QByteArray before = readAll(config(QStringLiteral("Oculora Prefs.")));

    m_parts->refuseClose = true;
    chooseQuit();
    EXPECT_FALSE(m_app->isClosed());
    EXPECT_FALSE(m_app->isQuitting());
    EXPECT_EQ(readAll(config(QStringLiteral("Oculora Prefs."))), before);
    EXPECT_TRUE(QFileInfo::exists(config(QStringLiteral("Temporary/.check.oculora-temp-Ab12Cd"))));
    EXPECT_FALSE(m_parts->log.contains(QStringLiteral("closeBrowser")));

    m_parts->refuseClose = false;
    chooseQuit();
    EXPECT_TRUE(m_app->isClosed());
    EXPECT_FALSE(QFileInfo::exists(config(QStringLiteral("Temporary/.check.oculora-temp-Ab12Cd"))));
}

// At quit "Temporary" loses the program's own files and nothing else: what anyone else
// put there stays, and no link is followed out of it.
TEST_F(AppLaunch, QuitEmptiesTemporaryOfTheProgramsOwnFilesOnly)
{
    ScriptedDialogs dialogs;
    launch();
    QTemporaryDir outside;
    QFile precious(outside.filePath(QStringLiteral("precious")));
    ASSERT_TRUE(precious.open(QIODevice::WriteOnly));
    precious.close();
    const auto put = [this](const char *name) {
        QFile file(config(QStringLiteral("Temporary/") + QLatin1String(name)));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("x");
    };
    const struct
    {
        const char *name;
        std::function<void(const char *)> make;
        bool kept;
    } rows[] = {
        {".check.oculora-temp-Ab12Cd", put, false},
        {"nested/.check.oculora-temp-Zz9Yy8", put, false},
        {"nested", [this](const char *name) { QDir().mkpath(config(QStringLiteral("Temporary/") + QLatin1String(name))); },
         true},
        {"notes.txt", put, true},
        {".notes.Ab12Cd", put, true},
        {"fifo", [this](const char *name) {
             ASSERT_EQ(::mkfifo(QFile::encodeName(config(QStringLiteral("Temporary/") + QLatin1String(name))).constData(), 0600), 0);
         },
         true},
        {"link", [&](const char *name) {
             ASSERT_TRUE(QFile::link(outside.path(), config(QStringLiteral("Temporary/") + QLatin1String(name))));
         },
         true},
        {".link.oculora-temp-AbCdEf", [&](const char *name) {
             ASSERT_TRUE(QFile::link(outside.filePath(QStringLiteral("precious")),
                                     config(QStringLiteral("Temporary/") + QLatin1String(name))));
         },
         true},
    };
    QDir().mkpath(config(QStringLiteral("Temporary/nested")));
    for (const auto &row : rows)
        row.make(row.name);

    chooseQuit();
    for (const auto &row : rows) {
        const QFileInfo info(config(QStringLiteral("Temporary/") + QLatin1String(row.name)));
        EXPECT_EQ(info.exists() || info.isSymLink(), row.kept) << row.name;
    }
    EXPECT_TRUE(QFileInfo::exists(outside.filePath(QStringLiteral("precious"))));
}

// A file in "Temporary" named as the program's own but another user's is theirs: the
// quit leaves it.
TEST_F(AppLaunch, QuitLeavesAnotherUsersFileInTemporary)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "giving a file to another user needs root";
    ScriptedDialogs dialogs;
    launch();
    const QString ours = config(QStringLiteral("Temporary/.check.oculora-temp-Ab12Cd"));
    const QString theirs = config(QStringLiteral("Temporary/.other.oculora-temp-q1w2e3"));
    ASSERT_TRUE(QDir().mkpath(config(QStringLiteral("Temporary"))));
    for (const QString &path : {ours, theirs}) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("x");
    }
    ASSERT_EQ(::chown(QFile::encodeName(theirs).constData(), 65534, 65534), 0);

    chooseQuit();
    EXPECT_FALSE(QFileInfo::exists(ours)) << "the quit emptied Temporary";
    EXPECT_TRUE(QFileInfo::exists(theirs));
}

// Every kind of file the program rewrites, each written by a run killed as it renames
// its temporary file into place, and what the user keeps in the same folders under names
// like temporary files: the next launch deletes the leftovers before it writes anything,
// and keeps the user's files.
struct KilledWrite {
    const char *name;
    // Where the leftover lies, under HOME.
    const char *folder;
    std::function<void(const QString &folder)> write;
};

void writeOwnerOnlyLine(const QString &path, const char *line)
{
    (void)Runtime::writeTextLines(path, {QLatin1String(line)}, Runtime::Encoding::MacRoman,
                                  Runtime::FileAccess::Private);
}

void writeLinkFile(const QString &path, const char *url)
{
    CWebCam cam;
    cam.wcURL = QLatin1String(url);
    cam.wcLinkFile = path;
    (void)cam.WriteToItsLinkFile();
}

const KilledWrite kKilledWrites[] = {
    {"Preferences", ".config/Oculora",
     [](const QString &) {
         REALEasyPrefs::InitPrefFile(QLatin1String(App::kPrefFileName), QLatin1String(App::kPrefFolderName));
         REALEasyPrefs::SetPrefString(QStringLiteral("proxyServer"), QStringLiteral("proxy.example"));
         (void)REALEasyPrefs::WritePrefsFile();
     }},
    {"RecentList", ".config/Oculora",
     [](const QString &folder) {
         auto cam = std::make_shared<CWebCam>();
         cam->wcURL = QStringLiteral("http://alice:s3cret@127.0.0.1/cam.jpg");
         (void)RecentCamsFile::write(folder + QStringLiteral("/recent.txt"), {cam});
     }},
    {"TearFile", ".config/Oculora/TearOff WebCams",
     [](const QString &folder) {
         TearFile::Record record;
         record.title = QStringLiteral("Harbour");
         record.url = QStringLiteral("http://127.0.0.1/cam.jpg");
         (void)TearFile::write(folder + QStringLiteral("/Harbour"), record);
     }},
    // The window states, the list caches and the monitor files are written by the
    // later layers through the same writer, as here.
    {"WindowState", ".config/Oculora/States",
     [](const QString &folder) {
         writeOwnerOnlyLine(folder + QStringLiteral("/Morning"), "http://127.0.0.1/a^0^0^9^9^");
     }},
    {"ListCache", ".config/Oculora",
     [](const QString &folder) {
         (void)Runtime::writeFileAtomically(folder + QStringLiteral("/newcams.txt"), "list");
     }},
    {"MonitorSettings", ".config/Oculora/monitors",
     [](const QString &folder) { writeOwnerOnlyLine(folder + QStringLiteral("/mon0.inf"), "http://127.0.0.1/a"); }},
    {"MonitorPicture", ".config/Oculora/monitors",
     [](const QString &folder) { (void)Runtime::writeFileAtomically(folder + QStringLiteral("/mon0.jpg"), "jpeg"); }},
    {"VoteRecord", ".config", [](const QString &) { (void)VoteRecord::record(QStringLiteral("http://127.0.0.1/a")); }},
    {"LinkFileAtTheTop", "Documents/Oculora User Cams",
     [](const QString &folder) {
         writeLinkFile(folder + QStringLiteral("/Harbour"), "http://alice:s3cret@127.0.0.1/a");
     }},
    {"LinkFileInAFolder", "Documents/Oculora User Cams/Harbours/North",
     [](const QString &folder) { writeLinkFile(folder + QStringLiteral("/Pier"), "http://127.0.0.1/north.jpg"); }},
    // A new picture comes into place under its own name: only one exported over another
    // is renamed into place.
    {"ExportedPictureOverAnother", "Documents/Oculora User Cams/Harbours",
     [](const QString &folder) {
         QFile old(folder + QStringLiteral("/Harbour.png"));
         if (old.open(QIODevice::WriteOnly))
             old.write("the picture exported before");
         old.close();
         ScriptedDialogs dialogs;
         dialogs.answerFileChoosersWith({folder + QStringLiteral("/Harbour.png")});
         QImage picture(4, 4, QImage::Format_RGB32);
         picture.fill(Qt::blue);
         (void)App::ExportWebCam(picture);
     }},
    {"MovieSupport", ".cache/Oculora",
     [](const QString &) { (void)Runtime::writeFileAtomically(MovieSupport::rememberedFile(), "libraries"); }},
};

TEST_F(AppLaunch, TheLaunchDeletesWhatKilledWritesLeftBeforeItWritesAndKeepsTheUsersFiles)
{
    const QDir home(m_home.path());
    const auto hidden = [](const QString &folder) {
        return QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    };
    // The folders of a program that ran before, each with a file of its own in it (the
    // leftover of a first write is beside nothing).
    for (const KilledWrite &kind : kKilledWrites)
        ASSERT_TRUE(home.mkpath(QLatin1String(kind.folder)));
    REALEasyPrefs::InitPrefFile(QLatin1String(App::kPrefFileName), QLatin1String(App::kPrefFolderName));
    REALEasyPrefs::ResetForTests();

    QStringList leftovers;
    for (const KilledWrite &kind : kKilledWrites) {
        SCOPED_TRACE(kind.name);
        const QString folder = home.filePath(QLatin1String(kind.folder));
        const QStringList before = hidden(folder);
        ASSERT_TRUE(writeKilledBeforeRename([&kind, &folder] { kind.write(folder); }));
        QStringList added = hidden(folder);
        for (const QString &name : before)
            added.removeOne(name);
        // Beside what the write itself put in place (the picture an export replaces).
        added.removeIf([](const QString &name) { return !name.startsWith(u'.'); });
        ASSERT_EQ(added.size(), 1) << added.join(u' ').toStdString();
        EXPECT_TRUE(added.first().startsWith(u'.')) << added.first().toStdString();
        leftovers << QDir(folder).filePath(added.first());
    }

    // The user's own files, named as temporary files are by other programs (and were by
    // this one before), owner-only or not, and a file with the program's marker outside
    // the folders it writes.
    struct UserFile {
        const char *path;
        int mode;
    };
    const UserFile userFiles[] = {
        {".config/Oculora/.notes.Ab12Cd", 0600},
        {".config/Oculora/.notes.Zz9Yy8", 0644},
        {".config/Oculora/.recent.txt.AbCdEf", 0600},
        {".config/Oculora/TearOff WebCams/.Harbour.x1Y2z3", 0600},
        {".config/Oculora/States/.notes.Ab12Cd", 0644},
        {".config/.ivt.q1w2e3", 0600},
        {".config/.other.oculora-temp-q1w2e3", 0600},
        {"Documents/Oculora User Cams/.notes.Ab12Cd", 0600},
        {"Documents/Oculora User Cams/.notes.Zz9Yy8", 0644},
        {"Documents/Oculora User Cams/Harbours/.notes.Ab12Cd", 0600},
        {"Documents/Oculora User Cams/Harbours/.notes.Zz9Yy8", 0644},
        {"Documents/Oculora User Cams/Harbours/North/.Pier.AbCdEf", 0600},
        {"Documents/Other/.Harbour.oculora-temp-AbCdEf", 0600},
    };
    for (const UserFile &user : userFiles) {
        const QString path = home.filePath(QLatin1String(user.path));
        ASSERT_TRUE(home.mkpath(QFileInfo(path).path()));
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("the user's own\n");
        file.close();
        ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), mode_t(user.mode)), 0);
    }

    ScriptedDialogs dialogs;
    // The first write of a launch: the movie support's note in the cache.
    QStringList leftAtFirstWrite;
    launch(QString(), true, [&leftovers, &leftAtFirstWrite] {
        for (const QString &path : leftovers) {
            if (QFileInfo::exists(path))
                leftAtFirstWrite << path;
        }
    });
    EXPECT_TRUE(leftAtFirstWrite.isEmpty()) << leftAtFirstWrite.join(u'\n').toStdString();
    for (const QString &path : leftovers)
        EXPECT_FALSE(QFileInfo::exists(path)) << path.toStdString();
    for (const UserFile &user : userFiles) {
        const QString path = home.filePath(QLatin1String(user.path));
        EXPECT_EQ(readAll(path), "the user's own\n") << user.path;
        struct stat st {};
        EXPECT_EQ(::stat(QFile::encodeName(path).constData(), &st) == 0 ? int(st.st_mode & 0777) : -1, user.mode)
            << user.path;
    }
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

// Each file that could not be written at quit is told, by its name, and loses nothing
// else: the recent list is written all the same.
TEST_F(AppLaunch, AFailedWriteOfThePreferencesIsToldAndLosesNothingElse)
{
    ScriptedDialogs dialogs;
    launch();
    QStringList told;
    for (int k = 0; k < 2; ++k) {
        dialogs.then([&told](QDialog &dialog) {
            told << dialog.windowTitle() + u'|' + dialog.findChild<QLabel *>(QStringLiteral("msgText"))->text();
            dialog.reject();
            return dialog.result();
        });
    }
    // Something that cannot be replaced by a file now stands where the file goes.
    const QString prefs = config(QStringLiteral("Oculora Prefs."));
    ASSERT_TRUE(QFile::remove(prefs));
    ASSERT_TRUE(QDir().mkpath(prefs + QStringLiteral("/kept")));
    m_parts->recentWriteFailure = QStringLiteral("No space left on device");
    chooseQuit();
    EXPECT_TRUE(m_app->isClosed());
    ASSERT_EQ(told.size(), 2);
    EXPECT_TRUE(told.at(0).startsWith(QStringLiteral("Preferences|The preferences could not be saved in the file \"")
                                      + prefs + QStringLiteral("\": ")))
        << qPrintable(told.at(0));
    EXPECT_EQ(told.at(1), QStringLiteral("Recent WebCams|The list of recent webcams could not be saved in the file "
                                         "\"%1\": No space left on device")
                              .arg(config(QStringLiteral("recent.txt"))));
    EXPECT_TRUE(QFileInfo(prefs + QStringLiteral("/kept")).isDir());
    EXPECT_TRUE(m_parts->log.last().startsWith(QStringLiteral("saveRecentList")));
}

// A preferences file the program cannot read (one root left, mode 0600, or one far too
// large) may hold all of the user's settings: the launch says so in a window and runs
// with the defaults, and neither the quit nor anything else writes the defaults over it.
class UnreadablePreferences : public AppLaunch, public ::testing::WithParamInterface<const char *>
{};

TEST_P(UnreadablePreferences, AreToldAndKept)
{
    const bool tooLarge = QByteArrayView(GetParam()) == "TooLarge";
    if (!tooLarge && ::geteuid() == 0)
        GTEST_SKIP() << "root reads every file";
    ASSERT_TRUE(QDir().mkpath(m_home.filePath(QStringLiteral("Documents/Oculora User Cams"))));
    const QString prefs = config(QStringLiteral("Oculora Prefs."));
    ASSERT_TRUE(QDir().mkpath(config(QString())));
    const QByteArray kept = "OculWin\nfalse\n" + QByteArray(tooLarge ? 2 << 20 : 0, 'x');
    {
        QFile file(prefs);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(kept);
    }
    if (!tooLarge)
        ASSERT_TRUE(QFile::setPermissions(prefs, QFileDevice::WriteOwner));
    ScriptedDialogs dialogs;
    QString told;
    dialogs.then([&told](QDialog &dialog) {
        for (const QLabel *label : dialog.findChildren<QLabel *>())
            told += label->text();
        dialog.reject();
        return dialog.result();
    });
    launch();
    EXPECT_EQ(dialogs.seen(), QStringList{QStringLiteral("Alerta")});
    EXPECT_TRUE(told.contains(prefs)) << qPrintable(told);
    EXPECT_TRUE(told.contains(tooLarge ? QStringLiteral("larger than") : QStringLiteral("Permission denied")))
        << qPrintable(told);
    // The defaults rule this run: the browser shows.
    EXPECT_TRUE(m_parts->browserShown);
    chooseQuit();
    EXPECT_TRUE(m_app->isClosed());
    // Told once, at the start; the quit adds nothing.
    EXPECT_EQ(dialogs.seen(), QStringList{QStringLiteral("Alerta")});
    ASSERT_TRUE(QFile::setPermissions(prefs, QFileDevice::ReadOwner | QFileDevice::WriteOwner));
    EXPECT_EQ(readAll(prefs), kept);
    QString error;
    EXPECT_FALSE(REALEasyPrefs::WritePrefsFile(&error));
    EXPECT_TRUE(error.contains(QStringLiteral("kept as it is"))) << qPrintable(error);
    EXPECT_EQ(readAll(prefs), kept);
}

INSTANTIATE_TEST_SUITE_P(Files, UnreadablePreferences, ::testing::Values("TooLarge", "NotReadable"),
                         [](const auto &info) { return std::string(info.param); });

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
    // Each opens once its choice has returned.
    EXPECT_TRUE(m_parts->log.isEmpty());
    QCoreApplication::processEvents();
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

// A road to a menu item's modal dialog and a quit while it is up.
struct ChosenDialogCase
{
    const char *name;
    bool byKey; // else chosen in its menu, as a click or a screen reader's press
    bool terminated; // else Quit is chosen
    const char *log;
};

void PrintTo(const ChosenDialogCase &row, std::ostream *out)
{
    *out << row.name;
}

class ChosenDialog : public AppLaunch, public ::testing::WithParamInterface<ChosenDialogCase>
{};

// A modal dialog opened by a menu item runs once whatever chose it has its answer: a
// second choice meanwhile opens no second dialog over the first, and a quit while it is
// up ends it as cancelled before the program closes.
TEST_P(ChosenDialog, RunsAfterTheChoiceAndAQuitEndsItFirst)
{
    const ChosenDialogCase &row = GetParam();
    {
        ScriptedDialogs launchNotices;
        launch();
    }
    Startup::connectQuitSources(*m_app);
    m_app->DeskCams << nullptr; // so that the item is enabled
    m_parts->browserShown = true;
    QWidget window;
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    const auto chooseSettings = [&] {
        if (row.byKey) {
            QTest::keyClick(&window, Qt::Key_D, Qt::ControlModifier);
        } else {
            Menu()->updateMenus();
            Menu()->item(QStringLiteral("DesktopCams"))->trigger();
        }
    };
    m_parts->log.clear();
    const int code = ModalRun::run(
        [&] {
            chooseSettings();
            m_parts->log << (ModalRun::modalUp() ? QStringLiteral("held") : QStringLiteral("answered"));
            chooseSettings();
        },
        [] {
            return QApplication::activeModalWidget()
                && QApplication::activeModalWidget()->objectName() == u"DeskCamsSettings";
        },
        [&] {
            if (row.terminated)
                ModalRun::terminate();
            else
                chooseQuit();
        });
    EXPECT_EQ(code, 0);
    EXPECT_TRUE(m_app->isClosed());
    EXPECT_EQ(m_parts->log.join(u", ").toStdString(), row.log);
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

INSTANTIATE_TEST_SUITE_P(
    Roads, ChosenDialog,
    ::testing::Values(
        ChosenDialogCase{"KeyThenTermination", true, true,
                         "answered, settings cancelled, closeAllWindows, closeSearch, closeBrowser, saveRecentList"},
        ChosenDialogCase{"MenuThenQuit", false, false,
                         "answered, settings cancelled, defaultViewCanClose, closeAllWindows, closeSearch, "
                         "closeBrowser, saveRecentList"}),
    [](const auto &info) { return std::string(info.param.name); });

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
