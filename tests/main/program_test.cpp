#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <memory>
#include <ostream>

#include <sys/resource.h>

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
#include "program.h"
#include "runtime/atomicfile.h"
#include "xdisplay.h"

namespace {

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

// The browser gives the window manager the program's icon, packed into the program when
// it was built, at the two sizes a title bar and a window switcher use.
TEST(WindowIcon, TheBrowserCarriesTheProgramsIcon)
{
    if (!Fixtures::XServer::available())
        GTEST_SKIP() << "Xvfb is not installed";
    Fixtures::XServer server;
    ASSERT_TRUE(server.start());
    Program program;
    program.start(QStringLiteral("xcb"), server.display());
    const XDisplay display(server.display());
    ASSERT_TRUE(Fixtures::waitUntil([&] { return display.window("Oculora Browser").id != 0; }, 30000))
        << program.output().constData();
    const QList<QPair<QSize, bool>> icons = display.icons(display.window("Oculora Browser").id);
    EXPECT_EQ(icons, (QList<QPair<QSize, bool>>{{QSize(48, 48), true}, {QSize(128, 128), true}}))
        << program.output().constData();
    program.signal(SIGTERM);
    EXPECT_TRUE(program.endedCleanly()) << program.output().constData();
}

// Started with few open files allowed, as `ulimit -n` leaves a shell's programs: a low
// soft limit is raised to the hard one and the program runs; where the hard limit is too
// low for it, it says so on standard error and in a window, and ends with status 1.
struct FileLimitCase
{
    const char *name;
    rlim_t soft;
    rlim_t hard; // 0: the test's own
    bool runs;
};

void PrintTo(const FileLimitCase &row, std::ostream *out)
{
    *out << row.name;
}

class FileLimit : public ::testing::TestWithParam<FileLimitCase>
{};

TEST_P(FileLimit, IsRaisedOrTheProgramSaysItIsTooLowAndEnds)
{
    if (!Fixtures::XServer::available())
        GTEST_SKIP() << "Xvfb is not installed";
    const FileLimitCase &row = GetParam();
    struct rlimit own {};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &own), 0);
    const rlim_t hard = row.hard > 0 ? row.hard : own.rlim_max;
    if (row.runs && hard < 1024)
        GTEST_SKIP() << "the test itself may open only " << hard << " files";
    Fixtures::XServer server;
    ASSERT_TRUE(server.start());
    XDisplay x(server.display());
    ASSERT_TRUE(x.connected());

    Program program;
    program.limitFiles(row.soft, hard);
    program.start(QStringLiteral("xcb"), server.display());
    if (row.runs) {
        ASSERT_TRUE(Fixtures::waitUntil(
            [&] { return (x.window("Oculora Browser").id != 0 && program.launched()) || !program.running(); }, 60000));
        ASSERT_TRUE(program.running()) << qPrintable(program.howItEnded()) << "; " << program.output().constData();
        program.signal(SIGTERM);
        EXPECT_TRUE(program.endedCleanly()) << program.output().constData();
        return;
    }
    QByteArray said;
    ASSERT_TRUE(Fixtures::waitUntil(
        [&] {
            said += program.output();
            return x.window("Oculora").id != 0 || !program.running();
        },
        60000));
    const XDisplay::Window told = x.window("Oculora");
    if (told.id != 0) {
        // Without a window manager the keyboard follows the pointer.
        x.moveTo(told.geometry.center());
        x.key(0xff0d); // XK_Return
    }
    EXPECT_EQ(program.exitStatus(), 1) << qPrintable(program.howItEnded()) << "; " << said.constData();
    said += program.output();
    EXPECT_TRUE(said.contains(QByteArray("cannot run with " + QByteArray::number(qulonglong(hard)) + " open files")))
        << said.constData();
    EXPECT_FALSE(QFileInfo::exists(program.settings(QStringLiteral("Oculora Prefs."))));
}

INSTANTIATE_TEST_SUITE_P(Limits, FileLimit,
                         ::testing::Values(FileLimitCase{"ALowSoftLimit", 20, 0, true},
                                           FileLimitCase{"AHardLimitOf20", 20, 20, false},
                                           FileLimitCase{"AHardLimitOf12", 12, 12, false}),
                         [](const auto &info) { return std::string(info.param.name); });

} // namespace
