#include <gtest/gtest.h>

#include <csignal>
#include <functional>
#include <optional>

#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

#include "common/smalldisk.h"
#include "fixtures/scriptedserver.h"
#include "fixtures/xserver.h"
#include "installed.h"
#include "program.h"
#include "runtime/atomicfile.h"
#include "xdisplay.h"

// Copy To 'User Cams' chosen in the real program from a row's menu, and the program
// killed by the kernel in the middle of the copy: nothing that looks like the item is
// left in the user's library, and the next start copies it whole, for the user alone.
namespace {

// Opens the menu of a row of the standard list (counted from 0) with the pointer and
// clicks its item (counted from 0 of count). False when no menu came up.
bool chooseFromRowMenu(XDisplay &x, int row, int item, int count)
{
    for (int attempt = 0; attempt < 10; ++attempt) {
        if (!Fixtures::waitUntil([&] { return !x.window("Oculora Browser").geometry.isEmpty(); }, 30000))
            return false;
        const QPoint at = x.window("Oculora Browser").geometry.topLeft() + QPoint(60, 101 + 18 * row);
        x.click(at, 3);
        if (!Fixtures::waitUntil([&] { return x.popups().size() == 1; }, 3000))
            continue;
        const QRect menu = x.popups().constFirst().geometry;
        x.click(
            QPoint(menu.left() + menu.width() / 3, menu.top() + menu.height() * (2 * item + 1) / (2 * count)));
        return true;
    }
    return false;
}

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

struct CopyCase
{
    const char *name;
    int row;       // in the standard list
    int menuItem;  // "Copy To 'User Cams'" in the row's menu
    int menuItems;
    QStringList copied; // what the user's library holds after the copy
};

void PrintTo(const CopyCase &row, std::ostream *out)
{
    *out << row.name;
}

class CopyToUserCams : public ::testing::TestWithParam<CopyCase>
{};

TEST_P(CopyToUserCams, AKillDuringTheCopyLeavesNothingAndTheNextCopyIsWholeAndPrivate)
{
    if (!Fixtures::XServer::available())
        GTEST_SKIP() << "Xvfb is not installed";
    Fixtures::XServer server;
    ASSERT_TRUE(server.start());
    XDisplay x(server.display());
    if (!x.canType())
        GTEST_SKIP() << "the X server has no XTEST";
    Installed installed;
    // Rows: "Harbours" (a folder), then "Pier".
    const QByteArray login = "http://127.0.0.1:1/cam.jpg\n0\n\nanna:secret\n";
    installed.addCam(QStringLiteral("Harbours/North"), login);
    installed.addCam(QStringLiteral("Harbours/South"), QByteArray(200 * 1024, 's'));
    installed.addCam(QStringLiteral("Pier"), login);
    QFile::setPermissions(installed.standardCams() + QStringLiteral("/Harbours"),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner
                              | QFileDevice::ReadGroup | QFileDevice::ExeGroup | QFileDevice::ReadOther
                              | QFileDevice::ExeOther);
    const CopyCase &row = GetParam();

    Program killed;
    const QString library = killed.home(QStringLiteral("Documents/Oculora User Cams"));
    killed.setProgram(installed.program());
    killed.killAtFirstCopy();
    killed.start(QStringLiteral("xcb"), server.display());
    ASSERT_TRUE(chooseFromRowMenu(x, row.row, row.menuItem, row.menuItems)) << killed.output().constData();
    ASSERT_TRUE(killed.killedAtRename()) << killed.howItEnded().toStdString() << killed.output().constData();
    // Nothing the browser would list, nothing that takes the name.
    EXPECT_EQ(QDir(library).entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot).join(u", ").toStdString(),
              "");

    Program again(killed.home());
    again.setProgram(installed.program());
    again.start(QStringLiteral("xcb"), server.display());
    ASSERT_TRUE(Fixtures::waitUntil([&] { return again.launched(); }, 30000)) << again.output().constData();
    ASSERT_TRUE(chooseFromRowMenu(x, row.row, row.menuItem, row.menuItems)) << again.output().constData();
    const QString copy = library + u'/' + row.copied.constFirst().section(u' ', 0, 0);
    ASSERT_TRUE(Fixtures::waitUntil([&] { return QFileInfo::exists(copy); }, 30000)) << again.output().constData();
    again.signal(SIGTERM);
    EXPECT_TRUE(again.endedCleanly()) << again.output().constData();
    // Whole, the user's alone, and what the kill left is gone.
    EXPECT_EQ(treeOf(library).join(u", ").toStdString(), row.copied.join(u", ").toStdString());
    QFile source(installed.standardCams() + QStringLiteral("/Harbours/South"));
    QFile copied(library + QStringLiteral("/Harbours/South"));
    if (row.row == 0 && source.open(QIODevice::ReadOnly) && copied.open(QIODevice::ReadOnly)) {
        EXPECT_EQ(copied.readAll(), source.readAll());
    }
}

INSTANTIATE_TEST_SUITE_P(
    Items, CopyToUserCams,
    ::testing::Values(CopyCase{"Folder", 0, 1, 3, {"Harbours 700", "Harbours/North 600", "Harbours/South 600"}},
                      CopyCase{"LinkFile", 1, 2, 4, {"Pier 600"}}),
    [](const auto &info) { return std::string(info.param.name); });

// A folder that cannot be copied whole is not placed, and the "File Error" alert says
// why; one copied without what has no place in a library (a FIFO) is placed, and the
// same alert names what was left out.
struct IncompleteCase
{
    const char *name;
    qint64 diskBytes;   // the user's library on a disk this small, when set
    QStringList copied; // what the user's library holds after the copy
};

void PrintTo(const IncompleteCase &row, std::ostream *out)
{
    *out << row.name;
}

class IncompleteCopy : public ::testing::TestWithParam<IncompleteCase>
{};

TEST_P(IncompleteCopy, IsNotPlacedOrNamesWhatItLeftOut)
{
    if (!Fixtures::XServer::available())
        GTEST_SKIP() << "Xvfb is not installed";
    Fixtures::XServer server;
    ASSERT_TRUE(server.start());
    XDisplay x(server.display());
    if (!x.canType())
        GTEST_SKIP() << "the X server has no XTEST";
    const IncompleteCase &row = GetParam();
    Installed installed;
    // Row 0: "Harbours", a folder of webcams larger than the small disk.
    for (int i = 0; i < 8; ++i)
        installed.addCam(QStringLiteral("Harbours/Cam %1").arg(i), QByteArray(64 * 1024, 'c'));
    const QString pipe = installed.standardCams() + QStringLiteral("/Harbours/Pipe");
    ASSERT_EQ(::mkfifo(QFile::encodeName(pipe).constData(), 0644), 0);

    Program program;
    const QString library = program.home(QStringLiteral("Documents/Oculora User Cams"));
    std::optional<SmallDisk> disk;
    if (row.diskBytes > 0) {
        disk.emplace(library, row.diskBytes);
        if (!disk->mounted())
            GTEST_SKIP() << "mounting a small file system is not permitted here";
    }
    program.setProgram(installed.program());
    program.start(QStringLiteral("xcb"), server.display());
    ASSERT_TRUE(Fixtures::waitUntil([&] { return program.launched(); }, 30000)) << program.output().constData();
    ASSERT_TRUE(chooseFromRowMenu(x, 0, 1, 3)) << program.output().constData();
    EXPECT_TRUE(Fixtures::waitUntil([&] { return !x.window("File Error").geometry.isEmpty(); }, 30000))
        << program.output().constData();
    EXPECT_EQ(treeOf(library).join(u", ").toStdString(), row.copied.join(u", ").toStdString());
    program.signal(SIGTERM);
    EXPECT_TRUE(program.endedCleanly()) << program.output().constData();
}

INSTANTIATE_TEST_SUITE_P(
    Folders, IncompleteCopy,
    ::testing::Values(IncompleteCase{"FullDisk", 256 * 1024, {}},
                      IncompleteCase{"Fifo", 0,
                                     {"Harbours 700", "Harbours/Cam 0 600", "Harbours/Cam 1 600", "Harbours/Cam 2 600",
                                      "Harbours/Cam 3 600", "Harbours/Cam 4 600", "Harbours/Cam 5 600",
                                      "Harbours/Cam 6 600", "Harbours/Cam 7 600"}}),
    [](const auto &info) { return std::string(info.param.name); });

} // namespace
