#include <gtest/gtest.h>

#include <csignal>
#include <memory>
#include <cstring>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>
#include <QTemporaryDir>

#include "common/otheruserslistener.h"
#include "common/otheruserslock.h"
#include "installed.h"
#include "rowmenu.h"
#include "underawindowmanager.h"

// A later start of the program, as the user or a launcher makes it, while one runs.
namespace {

// What runs when the second start comes, and what the user finds on screen then.
struct AnsweredCase
{
    const char *name;
    // The first start shows the first-launch "User Cams Folder" notice and waits.
    bool notice = false;
    // The settings folder's path is longer than a local socket's.
    bool longPath = false;
    // The user minimized the browser.
    bool minimized = false;
    // The launcher's start-up notice the second start comes with.
    QByteArray startupId;
    // The settings folder was made read-only after a run, its lock file left in it.
    bool readOnly = false;
    // The settings folder is a link to a folder of the user's, as dotfile managers make.
    bool linked = false;
    // XDG_RUNTIME_DIR of the first start and of the second: the test's, unset, 122
    // bytes long, or naming a folder that is not there.
    enum Runtime { Tests, Unset, Long, Missing };
    Runtime firstRuntime = Tests;
    Runtime secondRuntime = Tests;
    // Another user made the program's own runtime folder in /tmp before the first start
    // (each start sees a /tmp of its own, prepared so).
    bool takenTmp = false;
    // Copy To 'User Cams' of a folder of 3 GB is under way, held in the middle of a file.
    bool copying = false;
    // Where no lock file can be had: the read-only settings folder holds no lock file; the
    // settings folder is a link to a folder that is not there (an unmounted drive);
    // ~/.config is a file; the home is not there (below a folder of the system's).
    enum Settings { Usual, NoLockFile, LinkToMissing, ConfigIsAFile, NoHome };
    Settings settings = Usual;
    // Another user holds the lock of the settings folder's lock file, which others may
    // open (the folder 0755, the file 0644, as the user or another program left them).
    bool othersLock = false;
    // The read-only settings folder is open to all to read.
    bool openToAll = false;
    // Before the second start the settings folder can hold a lock file: the folder the
    // link names is made, the read-only folder made writable.
    bool madeMeanwhile = false;
};

// The row's settings folder, made so before the first start, and the environment of a
// start in that home. False when the start has no settings folder to launch in.
bool hasSettingsFolder(const AnsweredCase &row)
{
    return row.settings == AnsweredCase::Usual || row.settings == AnsweredCase::NoLockFile;
}

void setSettings(Program &program, const AnsweredCase &row)
{
    if (row.settings != AnsweredCase::NoHome)
        return;
    program.setEnvironment(QStringLiteral("HOME"), QStringLiteral("/proc/oculora-no-home"));
    for (const char *name : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME"})
        program.setEnvironment(QLatin1String(name), QString());
}

// XDG_RUNTIME_DIR as the row has it for a start of the program in that home.
void setRuntime(Program &program, AnsweredCase::Runtime runtime)
{
    switch (runtime) {
    case AnsweredCase::Tests:
        return;
    case AnsweredCase::Unset:
        program.setEnvironment(QStringLiteral("XDG_RUNTIME_DIR"), QString());
        return;
    case AnsweredCase::Long: {
        const QString home = program.home(QString());
        const QString folder = home + u'/' + QString(121 - home.size(), u'r');
        ASSERT_EQ(QFile::encodeName(folder).size(), 122);
        ASSERT_TRUE(QDir().mkpath(folder));
        ASSERT_TRUE(QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        program.setEnvironment(QStringLiteral("XDG_RUNTIME_DIR"), folder);
        return;
    }
    case AnsweredCase::Missing:
        program.setEnvironment(QStringLiteral("XDG_RUNTIME_DIR"), program.home(QStringLiteral("not-there")));
        return;
    }
}

void PrintTo(const AnsweredCase &row, std::ostream *out)
{
    *out << row.name;
}

class SecondStart : public UnderAWindowManager, public ::testing::WithParamInterface<AnsweredCase>
{};

// The second start ends with status 0 at once, and what the user must answer, or else
// the browser, is on screen (mapped, not minimized).
TEST_P(SecondStart, IsAnsweredAtOnceAndBringsTheProgramForward)
{
    const AnsweredCase &row = GetParam();
    if ((row.takenTmp || row.othersLock) && ::geteuid() != 0)
        GTEST_SKIP() << "another user's folder is made by root";
    startDesktop(QStringLiteral("1280x1024"));
    // A home outside /tmp where each start has a /tmp of its own.
    QTemporaryDir outsideTmp(QStringLiteral("/var/tmp/oculora-home-XXXXXX"));
    Program first(row.takenTmp ? outsideTmp.path() : QString());
    // Each start sees the settings folder read-only, in a mount namespace of its own.
    QStringList launcher;
    if (row.takenTmp) {
        // A checkout in /tmp (a clone or a copy there) stays in sight through the new /tmp:
        // its folder is shown there again, from a view of the old /tmp kept outside it.
        const QString checkout = QFileInfo(QStringLiteral(OCULORA_PROGRAM)).canonicalFilePath();
        const QString inTmp = checkout.startsWith(QStringLiteral("/tmp/")) ? checkout.section(u'/', 2, 2) : QString();
        const QString oldTmp = outsideTmp.filePath(QStringLiteral("old-tmp"));
        ASSERT_TRUE(QDir().mkpath(oldTmp));
        // The folder to keep and the view are the script's $0 and $1; the program is $2.
        launcher = QStringList{QStringLiteral("unshare"), QStringLiteral("-m"), QStringLiteral("--propagation"),
                               QStringLiteral("private"), QStringLiteral("sh"), QStringLiteral("-c"),
                               QStringLiteral("set -e; "
                                              "if [ -n \"$0\" ]; then mount --bind /tmp \"$1\"; fi; "
                                              "mount -t tmpfs -o mode=1777 tmpfs /tmp; "
                                              "mkdir -m 700 /tmp/oculora-runtime-%1; "
                                              "chown 65534:65534 /tmp/oculora-runtime-%1; "
                                              "if [ -n \"$0\" ]; then mkdir \"/tmp/$0\"; "
                                              "mount --bind \"$1/$0\" \"/tmp/$0\"; fi; exec \"$2\"")
                                   .arg(::geteuid()),
                               inTmp, oldTmp};
    }
    if (row.linked) {
        const QString real = first.home(QStringLiteral("dotfiles/Oculora"));
        ASSERT_TRUE(QDir().mkpath(real));
        ASSERT_TRUE(QDir().mkpath(first.home(QStringLiteral(".config"))));
        ASSERT_TRUE(QFile::link(real, first.home(QStringLiteral(".config/Oculora"))));
    }
    setRuntime(first, row.firstRuntime);
    setSettings(first, row);
    const QString folder = QDir::cleanPath(first.settings(QString()));
    const auto writable = qScopeGuard([&folder] { QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner
                                                                                | QFile::ExeOwner); });
    if (row.readOnly) {
        // As a run left it: the preferences, the folder that tells the launch is over and
        // (unless the row says not) its lock file.
        ASSERT_TRUE(QDir().mkpath(first.settings(QStringLiteral("Temporary"))));
        writeSettings(first, "OculWin\ntrue\n");
        if (row.settings != AnsweredCase::NoLockFile)
            write(first, QStringLiteral(".config/Oculora/.lock"), {});
        // Root writes in any folder it may not write in: each of its starts sees it mounted
        // read-only.
        if (::geteuid() == 0 && row.openToAll)
            ASSERT_TRUE(QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner
                                                          | QFile::ReadGroup | QFile::ExeGroup | QFile::ReadOther
                                                          | QFile::ExeOther));
        if (::geteuid() == 0)
            launcher = QStringList{QStringLiteral("unshare"), QStringLiteral("-m"), QStringLiteral("--propagation"),
                                   QStringLiteral("private"), QStringLiteral("sh"), QStringLiteral("-c"),
                                   QStringLiteral("mount --bind '%1' '%1' && mount -o remount,bind,ro '%1' && exec \"$0\"")
                                       .arg(folder)};
        else
            ASSERT_TRUE(QFile::setPermissions(folder, QFile::ReadOwner | QFile::ExeOwner
                                                          | (row.openToAll ? QFile::ReadGroup | QFile::ExeGroup
                                                                                 | QFile::ReadOther | QFile::ExeOther
                                                                           : QFile::Permissions())));
    }
    std::optional<OtherUsersLock> theirs;
    if (row.othersLock) {
        ASSERT_TRUE(QDir().mkpath(folder));
        write(first, QStringLiteral(".config/Oculora/.lock"), {});
        ASSERT_EQ(::chmod(QFile::encodeName(folder).constData(), 0755), 0);
        ASSERT_EQ(::chmod(QFile::encodeName(folder + QStringLiteral("/.lock")).constData(), 0644), 0);
        theirs.emplace(folder + QStringLiteral("/.lock"), 65534);
        ASSERT_TRUE(theirs->held());
    }
    if (row.settings == AnsweredCase::LinkToMissing) {
        ASSERT_TRUE(QDir().mkpath(first.home(QStringLiteral(".config"))));
        ASSERT_TRUE(QFile::link(first.home(QStringLiteral("unmounted/Oculora")), folder));
    }
    if (row.settings == AnsweredCase::ConfigIsAFile)
        write(first, QStringLiteral(".config"), "not a folder\n");
    // Its launch is over: where there is no settings folder, the browser tells it.
    const auto launched = [&] { return hasSettingsFolder(row) ? first.launched() : browser().id != 0; };
    if (row.longPath)
        first.setEnvironment(QStringLiteral("XDG_CONFIG_HOME"),
                             first.home(QString(140, u'c') + QStringLiteral("/") + QString(40, u'd')));
    if (row.notice) {
        ASSERT_TRUE(QDir(first.home(QStringLiteral("Documents/Oculora User Cams"))).removeRecursively());
    }
    std::optional<Installed> installed;
    const QString copyStarted = first.home(QStringLiteral("copy started"));
    const QString copyGoesOn = first.home(QStringLiteral("copy goes on"));
    if (row.copying) {
        // Sparse: the folder costs the disk nothing until it is copied.
        installed.emplace();
        for (const char *name : {"Harbours/One", "Harbours/Two", "Harbours/Three"}) {
            installed->addCam(QString::fromLatin1(name), "x");
            QFile file(installed->standardCams() + u'/' + QString::fromLatin1(name));
            ASSERT_TRUE(file.open(QIODevice::ReadWrite) && file.resize(qint64(1) << 30));
        }
        first.setProgram(installed->program());
        first.setEnvironment(QStringLiteral("LD_PRELOAD"), QStringLiteral(OCULORA_HELDCOPY));
        first.setEnvironment(QStringLiteral("HELDCOPY_STARTED"), copyStarted);
        first.setEnvironment(QStringLiteral("HELDCOPY_GATE"), copyGoesOn);
    }
    first.start(QStringLiteral("xcb"), m_server.display(), launcher);
    const QByteArray shown = row.notice ? "User Cams Folder" : "Oculora Browser";
    ASSERT_TRUE(Fixtures::waitUntil([&] { return m_x->window(shown).id != 0 && (row.notice || launched()); }, 60000))
        << first.output().constData();
    if (row.minimized) {
        m_x->minimize(browser().id);
        ASSERT_TRUE(Fixtures::waitUntil([&] { return browser().id == 0; }, 30000));
    }
    if (row.copying) {
        ASSERT_TRUE(chooseFromRowMenu(*m_x, 0, 1, 3)) << first.output().constData();
        ASSERT_TRUE(Fixtures::waitUntil([&] { return QFileInfo::exists(copyStarted); }, 30000))
            << first.output().constData();
    }

    if (row.madeMeanwhile && row.settings == AnsweredCase::LinkToMissing)
        ASSERT_TRUE(QDir().mkpath(first.home(QStringLiteral("unmounted/Oculora"))));
    if (row.madeMeanwhile && row.readOnly) {
        ASSERT_TRUE(QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner
                                                      | QFile::ReadGroup | QFile::ExeGroup | QFile::ReadOther
                                                      | QFile::ExeOther));
        launcher.clear();
    }
    m_x->watchStartupMessages();
    Program second(first.home());
    setRuntime(second, row.secondRuntime);
    setSettings(second, row);
    if (row.longPath)
        second.setEnvironment(QStringLiteral("XDG_CONFIG_HOME"),
                              first.home(QString(140, u'c') + QStringLiteral("/") + QString(40, u'd')));
    if (!row.startupId.isEmpty())
        second.setEnvironment(QStringLiteral("DESKTOP_STARTUP_ID"), QString::fromLatin1(row.startupId));
    second.start(QStringLiteral("xcb"), m_server.display(), launcher);
    EXPECT_TRUE(second.endedCleanly(20000)) << qPrintable(second.howItEnded()) << "; " << second.output().constData();
    if (row.othersLock) {
        // Made the user's alone where the folder lets it be; else left as it was, and unused.
        struct stat lock = {};
        ASSERT_EQ(::stat(QFile::encodeName(folder + QStringLiteral("/.lock")).constData(), &lock), 0);
        EXPECT_EQ(lock.st_mode & 07777, row.readOnly ? 0644u : 0600u);
    }
    ASSERT_TRUE(Fixtures::waitUntil([&] { return m_x->window(shown).id != 0; }, 30000));
    EXPECT_EQ(count("Oculora Browser"), row.notice ? 0 : 1);
    if (!row.startupId.isEmpty()) {
        EXPECT_TRUE(Fixtures::waitUntil(
            [&] { return m_x->textProperty(m_x->window(shown).id, "_NET_STARTUP_ID") == row.startupId; }, 30000));
        // The launcher is told the start is over.
        EXPECT_TRUE(Fixtures::waitUntil(
            [&] { return m_x->startupMessages().contains("remove: ID=\"" + row.startupId + '"'); }, 30000))
            << m_x->startupMessages().join('|').constData();
    }
    if (row.notice) {
        ASSERT_NO_FATAL_FAILURE(waitForTheKeyboard({shown}));
        m_x->key(kReturn);
        EXPECT_TRUE(Fixtures::waitUntil([&] { return browserFramed() && launched(); }, 60000));
    }
    if (row.copying) {
        // Its progress is on screen; a quit in the middle of the copy ends the program
        // cleanly and leaves nothing of the copy in the user's library.
        EXPECT_TRUE(Fixtures::waitUntil([&] { return m_x->window("Copy To 'User Cams'").id != 0; }, 30000));
        first.signal(SIGTERM);
        write(first, QStringLiteral("copy goes on"), {});
        EXPECT_TRUE(first.endedCleanly()) << first.output().constData();
        EXPECT_EQ(QDir(first.home(QStringLiteral("Documents/Oculora User Cams")))
                      .entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot),
                  QStringList());
        return;
    }
    first.signal(SIGTERM);
    EXPECT_TRUE(first.endedCleanly()) << first.output().constData();
}

INSTANTIATE_TEST_SUITE_P(
    While, SecondStart,
    ::testing::Values(AnsweredCase{"TheUserCamsNoticeIsUp", true, false, false, {}},
                      AnsweredCase{"TheSettingsPathIsLong", false, true, false, {}},
                      AnsweredCase{"TheBrowserIsMinimized", false, false, true, {}},
                      AnsweredCase{"ALauncherWaits", false, false, false, "oculora-test-1_TIME4242"},
                      AnsweredCase{"ALauncherWaitsOnTheNotice", true, false, false, "oculora-test-2_TIME4243"},
                      AnsweredCase{"TheSettingsFolderIsReadOnly", false, false, false, {}, true},
                      AnsweredCase{.name = "TheSettingsFolderIsALink", .linked = true},
                      AnsweredCase{.name = "TheRuntimeFolderIsLong",
                                   .firstRuntime = AnsweredCase::Long,
                                   .secondRuntime = AnsweredCase::Long},
                      AnsweredCase{.name = "TheRuntimeFolderIsMissing",
                                   .firstRuntime = AnsweredCase::Missing,
                                   .secondRuntime = AnsweredCase::Missing},
                      AnsweredCase{.name = "OnlyTheFirstHasARuntimeFolder", .secondRuntime = AnsweredCase::Unset},
                      AnsweredCase{.name = "OnlyTheSecondHasARuntimeFolder", .firstRuntime = AnsweredCase::Unset},
                      AnsweredCase{.name = "AnotherUserTookTheProgramsRuntimeFolder",
                                   .firstRuntime = AnsweredCase::Unset,
                                   .secondRuntime = AnsweredCase::Unset,
                                   .takenTmp = true},
                      AnsweredCase{.name = "ACopyToUserCamsIsUnderWay", .copying = true},
                      AnsweredCase{.name = "TheReadOnlySettingsFolderHasNoLockFile",
                                   .readOnly = true,
                                   .settings = AnsweredCase::NoLockFile},
                      AnsweredCase{.name = "TheSettingsFolderIsALinkToAFolderThatIsNotThere",
                                   .settings = AnsweredCase::LinkToMissing},
                      AnsweredCase{.name = "TheConfigFolderIsAFile", .settings = AnsweredCase::ConfigIsAFile},
                      AnsweredCase{.name = "TheHomeIsNotThere", .notice = true, .settings = AnsweredCase::NoHome},
                      AnsweredCase{.name = "AnotherUserHoldsTheLockOfALockFileOpenToAll", .othersLock = true},
                      AnsweredCase{.name = "AnotherUserHoldsTheLockOfALockFileOpenToAllInTheReadOnlySettingsFolder",
                                   .readOnly = true,
                                   .othersLock = true},
                      AnsweredCase{.name = "TheFolderOfTheLinkIsMadeAndOnlyTheFirstHasARuntimeFolder",
                                   .secondRuntime = AnsweredCase::Unset,
                                   .settings = AnsweredCase::LinkToMissing,
                                   .madeMeanwhile = true},
                      AnsweredCase{.name = "TheReadOnlySettingsFolderOpenToAllIsMadeWritable",
                                   .readOnly = true,
                                   .settings = AnsweredCase::NoLockFile,
                                   .openToAll = true,
                                   .madeMeanwhile = true}),
    [](const auto &info) { return std::string(info.param.name); });

// A start while the program quits, its alert that the preferences could not be saved
// up (minimized by the user): the quitting program answers that it quits and brings the
// alert forward, and once the alert is closed it ends and the new start is the program.
TEST_F(UnderAWindowManager, ASecondStartWhileTheProgramQuitsRunsOnceItHasEnded)
{
    startDesktop(QStringLiteral("1280x1024"));
    Program first;
    start(first);
    ASSERT_TRUE(Fixtures::waitUntil([&] { return browserFramed() && first.launched(); }, 60000))
        << first.output().constData();
    // The preferences cannot be put in place: a folder with something in it has their name.
    const QString prefs = first.settings(QStringLiteral("Oculora Prefs."));
    QFile::remove(prefs);
    ASSERT_TRUE(QDir().mkpath(prefs + QStringLiteral("/in the way")));
    ASSERT_NO_FATAL_FAILURE(waitForTheKeyboard());
    m_x->key(kQ, kControl);
    ASSERT_TRUE(Fixtures::waitUntil([&] { return m_x->window("Preferences").id != 0; }, 30000))
        << first.output().constData();
    m_x->minimize(m_x->window("Preferences").id);
    ASSERT_TRUE(Fixtures::waitUntil([&] { return m_x->window("Preferences").id == 0; }, 30000));

    Program second(first.home());
    start(second);
    QByteArray said;
    ASSERT_TRUE(Fixtures::waitUntil(
        [&] {
            said += second.output();
            return said.contains("is quitting; waiting for it to end") || !second.running();
        },
        30000));
    ASSERT_TRUE(second.running()) << qPrintable(second.howItEnded()) << "; " << said.constData();
    EXPECT_TRUE(Fixtures::waitUntil([&] { return m_x->window("Preferences").id != 0; }, 30000));
    ASSERT_TRUE(QDir(prefs).removeRecursively());
    ASSERT_NO_FATAL_FAILURE(waitForTheKeyboard({"Preferences"}));
    m_x->key(kReturn);
    EXPECT_TRUE(first.endedCleanly()) << first.output().constData();
    EXPECT_TRUE(Fixtures::waitUntil([&] { return browserFramed() && second.launched(); }, 60000))
        << said.constData() << second.output().constData();
    second.signal(SIGTERM);
    EXPECT_TRUE(second.endedCleanly()) << second.output().constData();
}

// Root started with a user's HOME, as sudo can: in the user's settings folder, with
// their program running (its lock held, its socket answering) or not yet ever started.
// The start tells them nothing and writes nothing there: it says why in a window and ends.
class InAnotherUsersFolder : public UnderAWindowManager, public ::testing::WithParamInterface<bool>
{};

TEST_P(InAnotherUsersFolder, AStartTellsThemNothingWritesNothingAndSaysWhy)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "another user's folder is made by root";
    const bool theirsRuns = GetParam();
    startDesktop(QStringLiteral("1280x1024"));
    constexpr uid_t kNobody = 65534;
    Program program;
    const QString config = program.home(QStringLiteral("theirs"));
    const QString folder = config + QStringLiteral("/Oculora");
    ASSERT_TRUE(QDir().mkpath(theirsRuns ? folder : config));
    ASSERT_EQ(::chown(QFile::encodeName(config).constData(), kNobody, kNobody), 0);
    int lock = -1;
    std::unique_ptr<OtherUsersListener> listener;
    if (theirsRuns) {
        ASSERT_EQ(::chown(QFile::encodeName(folder).constData(), kNobody, kNobody), 0);
        lock = ::open(QFile::encodeName(folder + QStringLiteral("/.lock")).constData(), O_RDWR | O_CREAT | O_CLOEXEC,
                      0600);
        ASSERT_GE(lock, 0);
        ASSERT_EQ(::fchown(lock, kNobody, kNobody), 0);
        ASSERT_EQ(::flock(lock, LOCK_EX | LOCK_NB), 0);
        write(program, QStringLiteral("theirs/Oculora/Oculora Prefs."), "OculWin\ntrue\n");
        ASSERT_EQ(::chown(QFile::encodeName(folder + QStringLiteral("/Oculora Prefs.")).constData(), kNobody, kNobody), 0);
        listener = std::make_unique<OtherUsersListener>(folder + QStringLiteral("/.socket"), kNobody);
        ASSERT_EQ(listener->told(true), "L");
    }
    const auto contents = [&] {
        QStringList all;
        QDirIterator it(config, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                        QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QFileInfo info = it.nextFileInfo();
            all << QStringLiteral("%1 %2 %3").arg(info.filePath()).arg(info.ownerId()).arg(info.size());
        }
        return all;
    };
    const QStringList before = contents();

    program.setEnvironment(QStringLiteral("XDG_CONFIG_HOME"), config);
    start(program);
    ASSERT_TRUE(Fixtures::waitUntil([&] { return m_x->window("Oculora").id != 0 || !program.running(); }, 60000))
        << program.output().constData();
    const XDisplay::Window told = m_x->window("Oculora");
    ASSERT_NE(told.id, 0u) << qPrintable(program.howItEnded()) << "; " << program.output().constData();
    EXPECT_EQ(count("Oculora Browser"), 0);
    m_x->closeByWindowManager(told.id);
    ASSERT_TRUE(Fixtures::waitUntil([&] { return !program.running(); }, 30000));
    const QByteArray said = program.output();
    EXPECT_EQ(program.howItEnded(), QStringLiteral("status 1")) << said.constData();
    EXPECT_TRUE(said.contains("belongs to another user (nobody)")) << said.constData();
    EXPECT_EQ(contents(), before);
    if (listener) {
        EXPECT_EQ(listener->told(false), "");
    }
    if (lock >= 0)
        ::close(lock);
}

INSTANTIATE_TEST_SUITE_P(WhileTheirs, InAnotherUsersFolder, ::testing::Bool(),
                         [](const auto &info) { return std::string(info.param ? "Runs" : "HasNoSettingsYet"); });

// A second start on another display of the user's: the running program stays where it
// is, and the user is told so on the display they started from.
TEST_F(UnderAWindowManager, ASecondStartOnAnotherDisplayIsToldThere)
{
    startDesktop(QStringLiteral("1280x1024"));
    Program first;
    start(first);
    ASSERT_TRUE(Fixtures::waitUntil([&] { return browserFramed() && first.launched(); }, 60000))
        << first.output().constData();
    Fixtures::XServer other;
    ASSERT_TRUE(other.start());
    XDisplay there(other.display());
    ASSERT_TRUE(there.connected());

    Program second(first.home());
    second.start(QStringLiteral("xcb"), other.display());
    ASSERT_TRUE(Fixtures::waitUntil([&] { return there.window("Oculora").id != 0 || !second.running(); }, 60000));
    const XDisplay::Window told = there.window("Oculora");
    ASSERT_NE(told.id, 0u) << qPrintable(second.howItEnded()) << "; " << second.output().constData();
    EXPECT_EQ(count("Oculora Browser"), 1);
    // Without a window manager the keyboard follows the pointer.
    there.moveTo(told.geometry.center());
    there.key(kReturn);
    EXPECT_TRUE(second.endedCleanly()) << qPrintable(second.howItEnded()) << "; " << second.output().constData();
    EXPECT_TRUE(first.running());
    first.signal(SIGTERM);
    EXPECT_TRUE(first.endedCleanly()) << first.output().constData();
}

// The running program stopped (SIGSTOP) takes no callers: twenty starts at once each
// end by themselves, saying that it does not answer, none waiting for it to go on.
TEST(AStoppedProgram, LeavesNoStartWaiting)
{
    Program first;
    first.start(QStringLiteral("offscreen"));
    ASSERT_TRUE(Fixtures::waitUntil([&] { return first.launched() || !first.running(); }, 60000));
    ASSERT_TRUE(first.running()) << qPrintable(first.howItEnded()) << "; " << first.output().constData();
    first.signal(SIGSTOP);
    std::vector<std::unique_ptr<Program>> starts;
    for (int i = 0; i < 20; ++i) {
        starts.push_back(std::make_unique<Program>(first.home()));
        starts.back()->start(QStringLiteral("offscreen"));
    }
    for (const std::unique_ptr<Program> &later : starts) {
        EXPECT_TRUE(Fixtures::waitUntil([&] { return !later->running(); }, 60000));
        const QByteArray said = later->output();
        EXPECT_EQ(later->howItEnded(), QStringLiteral("status 1")) << said.constData();
        EXPECT_TRUE(said.contains("Oculora is already running and does not answer.")) << said.constData();
    }
    first.signal(SIGCONT);
    first.signal(SIGTERM);
    EXPECT_TRUE(first.endedCleanly()) << first.output().constData();
}

} // namespace
