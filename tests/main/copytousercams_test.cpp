#include <gtest/gtest.h>

#include <csignal>
#include <optional>
#include <ostream>
#include <string>

#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <QTemporaryDir>

#include "common/smalldisk.h"
#include "fixtures/scriptedserver.h"
#include "fixtures/xserver.h"
#include "installed.h"
#include "program.h"
#include "rowmenu.h"
#include "runtime/atomicfile.h"
#include "xdisplay.h"

// Copy To 'User Cams' chosen in the real program from a row's menu: a copy killed by the
// kernel halfway leaves nothing in the user's library and the next copy is whole and the
// user's alone; a copy that cannot be made whole is not placed; what is left out of a
// copy, or why it failed, is named in the "File Error" alert.
namespace {

int modeOf(const QString &path)
{
    struct stat st {};
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 ? int(st.st_mode & 07777) : -1;
}

// Every entry below the folder, with its mode; hidden ones too.
QStringList treeOf(const QString &folder)
{
    QStringList found;
    QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        found << QDir(folder).relativeFilePath(path) + QStringLiteral(" %1").arg(modeOf(path), 0, 8);
    }
    found.sort();
    return found;
}

// A session bus of the test's own, on which the program's windows are read as a screen
// reader reads them (AT-SPI). What the bus starts (the accessibility bus and its registry)
// is on the test's own display too: on a display that tests share, each would publish its
// accessibility bus where the others' programs and readers find it.
class ReadingBus final
{
public:
    explicit ReadingBus(const QString &display)
        : m_display(display)
    {
        const QString daemon = QStandardPaths::findExecutable(QStringLiteral("dbus-daemon"));
        if (daemon.isEmpty() || !QFileInfo::exists(QStringLiteral(OCULORA_WINDOW_TEXT)))
            return;
        m_bus.setProcessEnvironment(environment());
        m_bus.start(daemon, {QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--print-address=1"),
                             QStringLiteral("--address=unix:path=") + m_folder.filePath(QStringLiteral("bus"))});
        if (m_bus.waitForStarted() && m_bus.waitForReadyRead(10000))
            m_address = QString::fromLatin1(m_bus.readLine().trimmed());
        // The accessibility bus is started before the program, which joins it as it starts:
        // one started while the bus itself still starts may never join it.
        if (!m_address.isEmpty()) {
            QProcess reader;
            reader.setProcessEnvironment(environment());
            reader.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral(OCULORA_WINDOW_TEXT)});
            reader.waitForFinished(60000);
        }
    }
    ~ReadingBus()
    {
        m_bus.kill();
        m_bus.waitForFinished(5000);
    }
    QString address() const { return m_address; }

    // Every text a screen reader finds in the window of that title, one a line; empty
    // while no such window shows. Exit status 77: the reader is not installed.
    QByteArray windowText(const QByteArray &title, int *status) const
    {
        QProcess reader;
        reader.setProcessEnvironment(environment());
        reader.start(QStringLiteral("/usr/bin/python3"),
                     {QStringLiteral(OCULORA_WINDOW_TEXT), QString::fromUtf8(title)});
        *status = reader.waitForFinished(30000) && reader.exitStatus() == QProcess::NormalExit ? reader.exitCode() : -1;
        return *status == 0 ? reader.readAllStandardOutput() : QByteArray();
    }

private:
    QProcessEnvironment environment() const
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("DISPLAY"), m_display);
        environment.remove(QStringLiteral("XAUTHORITY"));
        if (m_address.isEmpty())
            environment.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
        else
            environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), m_address);
        return environment;
    }

    QString m_display;
    QTemporaryDir m_folder;
    QProcess m_bus;
    QString m_address;
};

// The standard library the rows copy from: "Harbours" (a folder) is row 0, and "Pier",
// where there is one, row 1.
enum class Library {
    LoginsAndAPier, // "Harbours" with a webcam that holds a login and a larger one; "Pier"
    EightCams,      // "Harbours" with eight webcams, larger together than the small disk
    EightCamsAndAFifo,
};

void install(const Installed &installed, Library library)
{
    const QByteArray login = "http://127.0.0.1:1/cam.jpg\n0\n\nanna:secret\n";
    if (library == Library::LoginsAndAPier) {
        installed.addCam(QStringLiteral("Harbours/North"), login);
        installed.addCam(QStringLiteral("Harbours/South"), QByteArray(200 * 1024, 's'));
        installed.addCam(QStringLiteral("Pier"), login);
    } else {
        for (int i = 0; i < 8; ++i)
            installed.addCam(QStringLiteral("Harbours/Cam %1").arg(i), QByteArray(64 * 1024, 'c'));
    }
    if (library == Library::EightCamsAndAFifo) {
        const QString pipe = installed.standardCams() + QStringLiteral("/Harbours/Pipe");
        ASSERT_EQ(::mkfifo(QFile::encodeName(pipe).constData(), 0644), 0);
    }
    QFile::setPermissions(installed.standardCams() + QStringLiteral("/Harbours"),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner
                              | QFileDevice::ReadGroup | QFileDevice::ExeGroup | QFileDevice::ReadOther
                              | QFileDevice::ExeOther);
}

struct CopyCase
{
    const char *name;
    Library library;
    int row;       // in the standard list
    int menuItem;  // "Copy To 'User Cams'" in the row's menu
    int menuItems;
    // A first program is killed by the kernel in the middle of the copy.
    bool killedFirst = false;
    // The user's library holds a folder of the item's name already.
    bool nameTaken = false;
    // The user's library on a disk this small, when set.
    qint64 diskBytes = 0;
    // What the "File Error" alert says, when one comes up; and what it must not say.
    QStringList said;
    QStringList notSaid;
    QStringList copied; // what the user's library holds after the copy
};

void PrintTo(const CopyCase &row, std::ostream *out)
{
    *out << row.name;
}

class CopyToUserCams : public ::testing::TestWithParam<CopyCase>
{};

TEST_P(CopyToUserCams, IsPlacedWholeOrNotAtAllAndTheAlertNamesWhatFailed)
{
    if (!Fixtures::XServer::available())
        GTEST_SKIP() << "Xvfb is not installed";
    Fixtures::XServer server;
    ASSERT_TRUE(server.start());
    XDisplay x(server.display());
    if (!x.canType())
        GTEST_SKIP() << "the X server has no XTEST";
    const CopyCase &row = GetParam();
    Installed installed;
    install(installed, row.library);
    if (HasFatalFailure())
        return;

    Program program;
    const QString library = program.home(QStringLiteral("Documents/Oculora User Cams"));
    ReadingBus bus(server.display());
    if (!row.said.isEmpty()) {
        if (bus.address().isEmpty())
            GTEST_SKIP() << "dbus-daemon is not installed";
        program.setEnvironment(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), bus.address());
    }
    std::optional<SmallDisk> disk;
    if (row.diskBytes > 0) {
        disk.emplace(library, row.diskBytes);
        if (!disk->mounted())
            GTEST_SKIP() << "mounting a small file system is not permitted here";
    }
    if (row.nameTaken) {
        ASSERT_TRUE(QDir().mkdir(library + QStringLiteral("/Harbours"),
                                 QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner));
    }
    if (row.killedFirst) {
        Program killed(program.home());
        killed.setProgram(installed.program());
        killed.killAtFirstCopy();
        killed.start(QStringLiteral("xcb"), server.display());
        ASSERT_TRUE(chooseFromRowMenu(x, row.row, row.menuItem, row.menuItems)) << killed.output().constData();
        ASSERT_TRUE(killed.killedAtRename()) << killed.howItEnded().toStdString() << killed.output().constData();
        // Nothing the browser would list, nothing that takes the name.
        EXPECT_EQ(QDir(library).entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot).join(u", ").toStdString(),
                  "");
    }

    program.setProgram(installed.program());
    program.start(QStringLiteral("xcb"), server.display());
    ASSERT_TRUE(Fixtures::waitUntil([&] { return program.launched(); }, 30000)) << program.output().constData();
    ASSERT_TRUE(chooseFromRowMenu(x, row.row, row.menuItem, row.menuItems)) << program.output().constData();
    if (row.said.isEmpty()) {
        const QString copy = library + u'/' + row.copied.constFirst().section(u' ', 0, 0);
        ASSERT_TRUE(Fixtures::waitUntil([&] { return QFileInfo::exists(copy); }, 30000)) << program.output().constData();
    } else {
        ASSERT_TRUE(Fixtures::waitUntil([&] { return !x.window("File Error").geometry.isEmpty(); }, 30000))
            << program.output().constData();
    }
    // What was copied is checked before the alert is read: a reader that cannot be had
    // leaves out its own part alone.
    Fixtures::waitUntil([&] { return treeOf(library) == row.copied; }, 10000);
    EXPECT_EQ(treeOf(library).join(u", ").toStdString(), row.copied.join(u", ").toStdString());
    if (row.library == Library::LoginsAndAPier && row.row == 0) {
        QFile source(installed.standardCams() + QStringLiteral("/Harbours/South"));
        QFile copied(library + QStringLiteral("/Harbours/South"));
        ASSERT_TRUE(source.open(QIODevice::ReadOnly) && copied.open(QIODevice::ReadOnly));
        EXPECT_EQ(copied.readAll(), source.readAll());
    }
    std::string unread;
    if (!row.said.isEmpty()) {
        // The alert's text, as a screen reader reads it to the user.
        QByteArray alert;
        int status = 0;
        // The first read starts the accessibility bus, which takes its time on a busy
        // machine, and the program joins it in its own time: a read that finds no program
        // there yet, or hangs and gives up after 30 s, is tried again.
        const bool read = Fixtures::waitUntil(
            [&] {
                alert = bus.windowText("File Error", &status);
                return status == 0 || status == 77;
            },
            80000);
        if (!read && status == 75)
            unread = "the program never joined the accessibility bus, so its alert cannot be read";
        else if (status == 77)
            unread = "python3-pyatspi is not installed";
        else
            EXPECT_TRUE(read) << "the reader's status " << status << "; " << program.output().constData();
        for (const QString &text : read && status == 0 ? row.said : QStringList())
            EXPECT_TRUE(alert.contains(text.toUtf8())) << text.toStdString() << " not in: " << alert.constData();
        for (const QString &text : read && status == 0 ? row.notSaid : QStringList())
            EXPECT_FALSE(alert.contains(text.toUtf8())) << text.toStdString() << " in: " << alert.constData();
    }
    program.signal(SIGTERM);
    EXPECT_TRUE(program.endedCleanly()) << program.output().constData();
    if (!unread.empty())
        GTEST_SKIP() << unread;
}

const QStringList kEightCams{"Harbours 700",        "Harbours/Cam 0 600", "Harbours/Cam 1 600",
                             "Harbours/Cam 2 600",  "Harbours/Cam 3 600", "Harbours/Cam 4 600",
                             "Harbours/Cam 5 600",  "Harbours/Cam 6 600", "Harbours/Cam 7 600"};

INSTANTIATE_TEST_SUITE_P(
    Items, CopyToUserCams,
    ::testing::Values(
        // Killed halfway, then copied again: whole, and for the user alone.
        CopyCase{"KilledFolder", Library::LoginsAndAPier, 0, 1, 3, true, false, 0, {}, {},
                 {"Harbours 700", "Harbours/North 600", "Harbours/South 600"}},
        CopyCase{"KilledLinkFile", Library::LoginsAndAPier, 1, 2, 4, true, false, 0, {}, {}, {"Pier 600"}},
        // The one case where the old guess is true: said, with the system's reason.
        CopyCase{"NameTaken", Library::EightCams, 0, 1, 3, false, true, 0,
                 {"'Harbours'", "Probably already exists", "File exists"}, {}, {"Harbours 700"}},
        // A disk too small for the folder: not placed, and the alert gives the system's
        // reason and the file it met, not a name taken.
        CopyCase{"FullDisk",
                 Library::EightCams,
                 0,
                 1,
                 3,
                 false,
                 false,
                 256 * 1024,
                 {"'Harbours'", "No space left on device", "Harbours/Cam "},
                 {"Probably already exists"},
                 {}},
        // Copied without the FIFO, which the alert names.
        CopyCase{"Fifo", Library::EightCamsAndAFifo, 0, 1, 3, false, false, 0,
                 {"'Harbours'", "Left out: Harbours/Pipe"}, {}, kEightCams}),
    [](const auto &info) { return std::string(info.param.name); });

} // namespace
