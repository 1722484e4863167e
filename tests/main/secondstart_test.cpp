#include <gtest/gtest.h>

#include <csignal>
#include <cstring>
#include <optional>
#include <ostream>
#include <string>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "common/otheruserslistener.h"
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
    // Copy To 'User Cams' of a folder of 3 GB is under way, held in the middle of a file.
    bool copying = false;
};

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
    if (row.readOnly && ::geteuid() != 0)
        GTEST_SKIP() << "a read-only settings folder is mounted by root";
    startDesktop(QStringLiteral("1280x1024"));
    Program first;
    // Each start sees the settings folder read-only, in a mount namespace of its own.
    QStringList launcher;
    if (row.readOnly) {
        // As a run left it: its lock file, and the folder that tells the launch is over.
        const QString folder = first.settings(QString());
        ASSERT_TRUE(QDir().mkpath(first.settings(QStringLiteral("Temporary"))));
        write(first, QStringLiteral(".config/Oculora/.lock"), {});
        launcher = QStringList{QStringLiteral("unshare"), QStringLiteral("-m"), QStringLiteral("--propagation"),
                               QStringLiteral("private"), QStringLiteral("sh"), QStringLiteral("-c"),
                               QStringLiteral("mount --bind '%1' '%1' && mount -o remount,bind,ro '%1' && exec \"$0\"")
                                   .arg(folder)};
    }
    if (row.longPath)
        first.setEnvironment(QStringLiteral("XDG_CONFIG_HOME"),
                             first.home(QString(140, u'c') + QStringLiteral("/") + QString(40, u'd')));
    if (row.notice)
        ASSERT_TRUE(QDir(first.home(QStringLiteral("Documents/Oculora User Cams"))).removeRecursively());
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
    ASSERT_TRUE(Fixtures::waitUntil([&] { return m_x->window(shown).id != 0 && (row.notice || first.launched()); },
                                    60000))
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

    m_x->watchStartupMessages();
    Program second(first.home());
    if (row.longPath)
        second.setEnvironment(QStringLiteral("XDG_CONFIG_HOME"),
                              first.home(QString(140, u'c') + QStringLiteral("/") + QString(40, u'd')));
    if (!row.startupId.isEmpty())
        second.setEnvironment(QStringLiteral("DESKTOP_STARTUP_ID"), QString::fromLatin1(row.startupId));
    second.start(QStringLiteral("xcb"), m_server.display(), launcher);
    EXPECT_TRUE(second.endedCleanly(20000)) << qPrintable(second.howItEnded()) << "; " << second.output().constData();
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
        m_x->key(kReturn);
        EXPECT_TRUE(Fixtures::waitUntil([&] { return browserFramed() && first.launched(); }, 60000));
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
                      AnsweredCase{"ACopyToUserCamsIsUnderWay", false, false, false, {}, false, true}),
    [](const auto &info) { return std::string(info.param.name); });

// A start while the program quits, its alert that the preferences could not be saved
// up: the quitting program is not asked, and once the alert is closed it ends and the
// new start is the program.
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
    m_x->key(kQ, kControl);
    ASSERT_TRUE(Fixtures::waitUntil([&] { return m_x->window("Preferences").id != 0; }, 30000))
        << first.output().constData();

    Program second(first.home());
    start(second);
    QByteArray said;
    ASSERT_TRUE(Fixtures::waitUntil(
        [&] {
            said += second.output();
            return said.contains("waiting for it to end") || !second.running();
        },
        30000));
    ASSERT_TRUE(second.running()) << qPrintable(second.howItEnded()) << "; " << said.constData();
    ASSERT_TRUE(QDir(prefs).removeRecursively());
    m_x->key(kReturn);
    EXPECT_TRUE(first.endedCleanly()) << first.output().constData();
    EXPECT_TRUE(Fixtures::waitUntil([&] { return browserFramed() && second.launched(); }, 60000))
        << said.constData() << second.output().constData();
    second.signal(SIGTERM);
    EXPECT_TRUE(second.endedCleanly()) << second.output().constData();
}

// With XDG_CONFIG_HOME on a folder another user prepared, their lock held and their
// socket answering, the start neither asks them nor ends: it is the program, on screen.
TEST_F(UnderAWindowManager, AStartInAnotherUsersSettingsFolderTellsThemNothingAndRuns)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "another user's folder is made by root";
    startDesktop(QStringLiteral("1280x1024"));
    constexpr uid_t kNobody = 65534;
    Program program;
    const QString config = program.home(QStringLiteral("theirs"));
    const QString folder = config + QStringLiteral("/Oculora");
    ASSERT_TRUE(QDir().mkpath(folder));
    for (const QString &path : {config, folder})
        ASSERT_EQ(::chown(QFile::encodeName(path).constData(), kNobody, kNobody), 0);
    const int lock = ::open(QFile::encodeName(folder + QStringLiteral("/.lock")).constData(),
                            O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    ASSERT_GE(lock, 0);
    ASSERT_EQ(::fchown(lock, kNobody, kNobody), 0);
    ASSERT_EQ(::flock(lock, LOCK_EX | LOCK_NB), 0);
    OtherUsersListener listener(folder + QStringLiteral("/.socket"), kNobody);
    ASSERT_EQ(listener.told(true), "L");

    program.setEnvironment(QStringLiteral("XDG_CONFIG_HOME"), config);
    start(program);
    EXPECT_TRUE(Fixtures::waitUntil([&] { return browserFramed() || !program.running(); }, 60000));
    EXPECT_TRUE(program.running()) << qPrintable(program.howItEnded()) << "; " << program.output().constData();
    EXPECT_EQ(listener.told(false), "");
    program.signal(SIGTERM);
    EXPECT_TRUE(program.endedCleanly()) << program.output().constData();
    ::close(lock);
}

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

} // namespace
