#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <memory>
#include <ostream>

#include <xcb/xcb.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include "common/killedwrite.h"
#include "fixtures/scriptedserver.h"
#include "fixtures/xserver.h"
#include "runtime/atomicfile.h"

// The built program, started with a home of its own the way a user or the desktop
// starts it, and ended with a signal as the desktop ends it.
namespace {

class Program final
{
public:
    // In a home of its own, or in one that another run used.
    explicit Program(const QString &home = {})
        : m_home(home.isEmpty() ? m_ownHome.path() : home)
    {
        // The user cams folder is there already, so no first-launch notice waits.
        QDir().mkpath(m_home.filePath(QStringLiteral("Documents/Oculora User Cams")));
        QDir().mkpath(runtimeFolder());
        QFile::setPermissions(runtimeFolder(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        m_process.setProcessChannelMode(QProcess::MergedChannels);
    }
    ~Program()
    {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.kill();
            m_process.waitForFinished(5000);
        }
    }

    // With no session bus, as in a bare X session or a remote shell.
    void start(const QString &platform, const QString &display = {}, const QStringList &launcher = {},
               const QString &pathFirst = {})
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        if (!pathFirst.isEmpty())
            environment.insert(QStringLiteral("PATH"), pathFirst + u':' + environment.value(QStringLiteral("PATH")));
        environment.insert(QStringLiteral("HOME"), m_home.path());
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"), m_home.filePath(QStringLiteral(".config")));
        environment.insert(QStringLiteral("XDG_DATA_HOME"), m_home.filePath(QStringLiteral(".local/share")));
        environment.insert(QStringLiteral("XDG_CACHE_HOME"), m_home.filePath(QStringLiteral(".cache")));
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtimeFolder());
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), platform);
        environment.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
        environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
        if (!display.isEmpty()) {
            environment.insert(QStringLiteral("DISPLAY"), display);
            environment.remove(QStringLiteral("XAUTHORITY"));
            // Qt's accessibility then asks for the session bus at every start.
            environment.insert(QStringLiteral("QT_LINUX_ACCESSIBILITY_ALWAYS_ON"), QStringLiteral("1"));
        }
        m_process.setProcessEnvironment(environment);
        if (launcher.isEmpty())
            m_process.start(QStringLiteral(OCULORA_PROGRAM), QStringList());
        else
            m_process.start(launcher.first(), launcher.mid(1) << QStringLiteral(OCULORA_PROGRAM));
    }
    // The next start is killed by the kernel at the program's first rename of a file.
    void killAtFirstRename()
    {
        m_process.setChildProcessModifier([] {
            if (!killAtRename())
                ::_exit(2);
        });
    }
    // True when the kill above ended it.
    bool killedAtRename(int timeoutMs = 30000)
    {
        return m_process.waitForFinished(timeoutMs) && m_process.exitStatus() == QProcess::CrashExit
               && m_process.error() == QProcess::Crashed;
    }
    QString home() const { return m_home.path(); }
    // Its launch has run: the settings folder has its "Temporary" folder.
    bool launched() const { return QFileInfo::exists(settings(QStringLiteral("Temporary"))); }
    bool running() const { return m_process.state() == QProcess::Running; }
    qint64 pid() const { return m_process.processId(); }
    void signal(int number) const { ::kill(pid_t(pid()), number); }
    // True when it ended by itself with status 0.
    bool endedCleanly(int timeoutMs = 30000)
    {
        return m_process.waitForFinished(timeoutMs) && m_process.exitStatus() == QProcess::NormalExit
               && m_process.exitCode() == 0;
    }
    QString settings(const QString &name) const
    {
        return m_home.filePath(QStringLiteral(".config/Oculora/") + name);
    }
    QByteArray output() { return m_process.readAll(); }

private:
    QString runtimeFolder() const { return m_home.filePath(QStringLiteral("run")); }

    QTemporaryDir m_ownHome;
    QDir m_home;
    QProcess m_process;
};

// The process's signal set from /proc: "SigIgn" (ignored) or "SigCgt" (caught).
bool inSignalSet(qint64 pid, const QByteArray &set, int number)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return false;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith(QByteArray(set + ':')))
            return (line.mid(set.size() + 1).trimmed().toULongLong(nullptr, 16) >> (number - 1)) & 1U;
    }
    return false;
}

struct HangUpCase
{
    const char *name;
    QStringList launcher;
    bool hangUpQuits;
};

void PrintTo(const HangUpCase &row, std::ostream *out)
{
    *out << row.name;
}

class HangUp : public ::testing::TestWithParam<HangUpCase>
{};

TEST_P(HangUp, QuitsUnlessStartedWithTheSignalIgnored)
{
    Program program;
    program.start(QStringLiteral("offscreen"), {}, GetParam().launcher);
    ASSERT_TRUE(Fixtures::waitUntil(
        [&] { return program.launched() && inSignalSet(program.pid(), "SigCgt", SIGTERM); }, 30000))
        << program.output().constData();
    EXPECT_EQ(inSignalSet(program.pid(), "SigCgt", SIGHUP), GetParam().hangUpQuits);
    EXPECT_EQ(inSignalSet(program.pid(), "SigIgn", SIGHUP), !GetParam().hangUpQuits);

    program.signal(SIGHUP);
    if (GetParam().hangUpQuits) {
        EXPECT_TRUE(program.endedCleanly()) << program.output().constData();
    } else {
        // Time to quit, were it going to; a slow machine could only hide a fault here.
        Fixtures::settle(1000);
        ASSERT_TRUE(program.running()) << program.output().constData();
        program.signal(SIGTERM);
        EXPECT_TRUE(program.endedCleanly()) << program.output().constData();
    }
    EXPECT_TRUE(QFileInfo::exists(program.settings(QStringLiteral("Oculora Prefs."))));
}

INSTANTIATE_TEST_SUITE_P(Launchers, HangUp,
                         ::testing::Values(HangUpCase{"Directly", {}, true},
                                           HangUpCase{"UnderNohup", {QStringLiteral("nohup")}, false}),
                         [](const auto &info) { return std::string(info.param.name); });

// The hidden files below a folder with the program's marker in their names.
QStringList leftoversBelow(const QString &folder)
{
    QStringList found;
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        if (Runtime::isLeftoverName(QFile::encodeName(QFileInfo(path).fileName())))
            found << path;
    }
    return found;
}

// The program killed between writing a file and renaming it into place leaves its
// temporary file; the next start deletes it and keeps the user's own files of such names.
TEST(KilledWhileWriting, TheNextStartDeletesTheLeftoverAndKeepsTheUsersFiles)
{
    Program killed;
    killed.killAtFirstRename();
    killed.start(QStringLiteral("offscreen"));
    ASSERT_TRUE(killed.killedAtRename()) << killed.output().constData();
    const QStringList leftovers = leftoversBelow(killed.home());
    ASSERT_FALSE(leftovers.isEmpty());

    const QStringList userFiles{QStringLiteral(".config/Oculora/.notes.Ab12Cd"),
                                QStringLiteral(".config/Oculora/States/.notes.Ab12Cd"),
                                QStringLiteral("Documents/Oculora User Cams/.notes.Ab12Cd"),
                                QStringLiteral("Documents/Oculora User Cams/Harbours/.notes.Ab12Cd")};
    const QDir home(killed.home());
    for (const QString &name : userFiles) {
        ASSERT_TRUE(home.mkpath(QFileInfo(home.filePath(name)).path()));
        QFile file(home.filePath(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("the user's own\n");
        file.close();
        file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    }

    // The same home, started again.
    Program again(killed.home());
    again.start(QStringLiteral("offscreen"));
    ASSERT_TRUE(Fixtures::waitUntil([&] { return again.launched(); }, 30000)) << again.output().constData();
    again.signal(SIGTERM);
    EXPECT_TRUE(again.endedCleanly()) << again.output().constData();
    EXPECT_EQ(leftoversBelow(killed.home()), QStringList()) << leftovers.join(u' ').toStdString();
    for (const QString &name : userFiles) {
        QFile file(home.filePath(name));
        EXPECT_TRUE(file.open(QIODevice::ReadOnly) && file.readAll() == "the user's own\n") << name.toStdString();
    }
    EXPECT_TRUE(QFileInfo::exists(again.settings(QStringLiteral("Oculora Prefs."))));
}

// Whether a mapped top-level window of the display has this title.
bool windowShown(const QString &display, const QByteArray &title)
{
    xcb_connection_t *connection = xcb_connect(display.toLocal8Bit().constData(), nullptr);
    std::unique_ptr<xcb_connection_t, void (*)(xcb_connection_t *)> closer(connection, xcb_disconnect);
    if (xcb_connection_has_error(connection))
        return false;
    const xcb_screen_t *screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
    std::unique_ptr<xcb_query_tree_reply_t, decltype(&std::free)> tree(
        xcb_query_tree_reply(connection, xcb_query_tree(connection, screen->root), nullptr), std::free);
    if (!tree)
        return false;
    const xcb_window_t *windows = xcb_query_tree_children(tree.get());
    for (int i = 0; i < xcb_query_tree_children_length(tree.get()); ++i) {
        std::unique_ptr<xcb_get_window_attributes_reply_t, decltype(&std::free)> attributes(
            xcb_get_window_attributes_reply(connection, xcb_get_window_attributes(connection, windows[i]), nullptr),
            std::free);
        if (!attributes || attributes->map_state != XCB_MAP_STATE_VIEWABLE)
            continue;
        std::unique_ptr<xcb_get_property_reply_t, decltype(&std::free)> name(
            xcb_get_property_reply(connection,
                                   xcb_get_property(connection, 0, windows[i], XCB_ATOM_WM_NAME,
                                                    XCB_GET_PROPERTY_TYPE_ANY, 0, 256),
                                   nullptr),
            std::free);
        if (name && QByteArray(static_cast<const char *>(xcb_get_property_value(name.get())),
                               xcb_get_property_value_length(name.get()))
                        .startsWith(title))
            return true;
    }
    return false;
}

// No session bus: nothing may autolaunch one, so every start reaches the browser. Where
// the system has no dbus-launch of its own, libdbus looks for one on the PATH: ours
// notes the call and blocks, as the helper that hung the start did.
TEST(NoSessionBus, EveryStartReachesTheBrowser)
{
    if (!Fixtures::XServer::available())
        GTEST_SKIP() << "Xvfb is not installed";
    QTemporaryDir helpers;
    const QString called = helpers.filePath(QStringLiteral("dbus-launch was called"));
    {
        QFile launcher(helpers.filePath(QStringLiteral("dbus-launch")));
        ASSERT_TRUE(launcher.open(QIODevice::WriteOnly));
        launcher.write("#!/bin/sh\ntouch '" + QFile::encodeName(called) + "'\nexec sleep 60\n");
        launcher.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }
    Fixtures::XServer server;
    ASSERT_TRUE(server.start());
    for (int start = 1; start <= 20; ++start) {
        Program program;
        program.start(QStringLiteral("xcb"), server.display(), {}, helpers.path());
        ASSERT_TRUE(Fixtures::waitUntil([&] { return windowShown(server.display(), "Oculora Browser"); }, 30000))
            << "start " << start << ": " << program.output().constData();
        program.signal(SIGTERM);
        ASSERT_TRUE(program.endedCleanly()) << "start " << start << ": " << program.output().constData();
        EXPECT_FALSE(QFileInfo::exists(called)) << "start " << start;
    }
}

} // namespace
