/*
 * Tests when the session bus would be autolaunched, and how the program prevents it. A table pairs
 * a bus address and the runtime folder's contents with the answer SessionBus::wouldAutolaunch
 * should give. A fixture clears the bus address and points XDG_RUNTIME_DIR at an empty temporary
 * folder, restoring both afterwards. Its tests check two things: preventAutolaunch writes a
 * disabled address only when none was set, and revealing a file then opens its parent folder
 * through the scripted seam.
 */
#include <gtest/gtest.h>

#include <ostream>

#include <QFile>
#include <QLocalServer>
#include <QTemporaryDir>

#include "app/sessionbus.h"
#include "app/utilidades.h"
#include "scripteddialogs.h"

namespace {

// None passes an empty runtime path rather than the temporary folder's.
enum class Folder { None, Empty, UserBusSocket, PlainFileNamedBus };

struct BusCase
{
    const char *name;
    QByteArray address;
    Folder folder;
    bool autolaunch;
};

void PrintTo(const BusCase &row, std::ostream *out)
{
    *out << row.name;
}

class WouldAutolaunch : public ::testing::TestWithParam<BusCase>
{};

TEST_P(WouldAutolaunch, OnlyWithNoAddressAndNoBusOfTheSession)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    QLocalServer bus;
    // A listening QLocalServer makes "bus" a real socket, unlike the plain file of the next case.
    if (GetParam().folder == Folder::UserBusSocket) {
        ASSERT_TRUE(bus.listen(folder.filePath(QStringLiteral("bus"))));
    }
    if (GetParam().folder == Folder::PlainFileNamedBus) {
        QFile file(folder.filePath(QStringLiteral("bus")));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    const QString runtimeFolder = GetParam().folder == Folder::None ? QString() : folder.path();
    EXPECT_EQ(SessionBus::wouldAutolaunch(GetParam().address, runtimeFolder), GetParam().autolaunch);
}

// A set address never autolaunches, even beside no socket. Without an address, only a socket named
// bus in the runtime folder prevents autolaunch; an empty folder, no folder or a plain file does
// not.
INSTANTIATE_TEST_SUITE_P(
    Cases, WouldAutolaunch,
    ::testing::Values(BusCase{"AnAddress", "unix:path=/run/user/1000/bus", Folder::None, false},
                      BusCase{"AnAddressBesideASocket", "unix:path=/elsewhere", Folder::UserBusSocket, false},
                      BusCase{"NoAddressNoRuntimeFolder", "", Folder::None, true},
                      BusCase{"NoAddressEmptyRuntimeFolder", "", Folder::Empty, true},
                      BusCase{"NoAddressTheSessionsBusSocket", "", Folder::UserBusSocket, false},
                      BusCase{"NoAddressAFileThatIsNoSocket", "", Folder::PlainFileNamedBus, true}),
    [](const auto &info) { return std::string(info.param.name); });

// The environment of the test process, put back at the end.
class NoSessionBus : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_runtime.isValid());
        qunsetenv("DBUS_SESSION_BUS_ADDRESS");
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(m_runtime.path()));
    }
    void TearDown() override
    {
        // A null saved value means the variable was unset, so it is unset again rather than set to
        // an empty value.
        for (const auto &[name, value] : {std::pair{"DBUS_SESSION_BUS_ADDRESS", m_address},
                                          std::pair{"XDG_RUNTIME_DIR", m_runtimeFolder}}) {
            if (value.isNull())
                qunsetenv(name);
            else
                qputenv(name, value);
        }
    }

private:
    // An unset variable gives a default-constructed array, which TearDown reads as unset.
    QByteArray saved(const char *name) { return qEnvironmentVariableIsSet(name) ? qgetenv(name) : QByteArray(); }
    QTemporaryDir m_runtime;
    // Member initializers run before SetUp changes the environment, so these keep the process's
    // own values.
    QByteArray m_address = saved("DBUS_SESSION_BUS_ADDRESS");
    QByteArray m_runtimeFolder = saved("XDG_RUNTIME_DIR");
};

TEST_F(NoSessionBus, TheBusIsDisabledAndRevealOpensTheFolder)
{
    // An empty runtime folder holds no bus, so none is available either before or after the
    // address becomes disabled:.
    EXPECT_FALSE(SessionBus::available());
    SessionBus::preventAutolaunch();
    EXPECT_EQ(qgetenv("DBUS_SESSION_BUS_ADDRESS"), QByteArray("disabled:"));
    EXPECT_FALSE(SessionBus::available());

    // Created before the reveal so that opening the folder is recorded in folders(). With no bus,
    // the path's parent folder is what opens.
    ScriptedDialogs dialogs;
    Utilidades::RevealFileFinder(QStringLiteral("/tmp/Oculora User Cams/Harbour"));
    EXPECT_EQ(dialogs.folders(), QStringList{QStringLiteral("/tmp/Oculora User Cams")});
}

TEST_F(NoSessionBus, AnAddressIsLeftAsItIs)
{
    qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/bus");
    SessionBus::preventAutolaunch();
    EXPECT_EQ(qgetenv("DBUS_SESSION_BUS_ADDRESS"), QByteArray("unix:path=/nonexistent/bus"));
    // A set address counts as available even though its path does not exist.
    EXPECT_TRUE(SessionBus::available());
}

} // namespace
