/*
 * Checks the small window helpers against real Qt widgets, then the two routes of RevealFileFinder
 * and the movie support dialog. Each dialog or reveal test first builds a ScriptedDialogs, which
 * answers modal dialogs and records the folders and URLs the code asks to open, and reads those
 * records after the call. RevealFileFinder is given a QDBusConnection. On one that never connected
 * it opens the folder that holds the item. On a private dbus-daemon, with FileManagerStandIn
 * registered as the freedesktop file manager, the item itself is sent as a file URI and no folder
 * is opened.
 */
#include <gtest/gtest.h>

#include <QDBusConnection>
#include <QDialog>
#include <QMutex>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>

#include "app/carbondeclares.h"
#include "app/linkopener.h"
#include "app/qtdlog.h"
#include "app/utilidades.h"
#include "controls/curllinkbutton.h"
#include "runtime/dialogseam.h"
#include "runtime/nativename.h"
#include "scripteddialogs.h"

namespace {

TEST(WindowFunctions, AHiddenWindowIsNeverMoved)
{
    QWidget window;
    // The rectangle lies far off any screen, so the unchanged geometry shows that a window not
    // shown is left where it is.
    window.setGeometry(-9000, -9000, 200, 100);
    Utilidades::SetWindowOnScreen(&window);
    EXPECT_EQ(window.geometry(), QRect(-9000, -9000, 200, 100));
}

TEST(WindowFunctions, IgnoringClicksAndBackLeavesTheOtherFlags)
{
    QWidget window(nullptr, Qt::Tool | Qt::FramelessWindowHint);
    const Qt::WindowFlags before = window.windowFlags();
    // Turning the mode on adds both input flags; turning it off must remove just those two, so the
    // Tool and frameless flags given at construction survive the round trip.
    Utilidades::SetWindowIgnoreClicks(&window, true);
    EXPECT_TRUE(window.windowFlags().testFlag(Qt::WindowTransparentForInput));
    EXPECT_TRUE(window.windowFlags().testFlag(Qt::WindowDoesNotAcceptFocus));
    Utilidades::SetWindowIgnoreClicks(&window, false);
    EXPECT_EQ(window.windowFlags(), before);
}

TEST(WindowFunctions, SelectAllStopsAt32000Characters)
{
    QLineEdit field;
    // QLineEdit cuts its text at 32767 characters by default, so the limit is raised first; 33000
    // characters then show that the selection stops at 32000, while a short text is selected
    // whole.
    field.setMaxLength(40000);
    field.setText(QString(33000, u'x'));
    Utilidades::EditFieldSelectAll(&field);
    EXPECT_EQ(field.selectionStart(), 0);
    EXPECT_EQ(field.selectedText().size(), 32000);
    field.setText(QStringLiteral("cam"));
    Utilidades::EditFieldSelectAll(&field);
    EXPECT_EQ(field.selectedText(), u"cam");
}

TEST(WindowFunctions, GrowTabFixesOrFreesTheSize)
{
    QDialog dialog;
    dialog.resize(300, 200);
    // With growing off, the minimum and maximum are pinned to the current 300 by 200; with it on,
    // the maximum is lifted to QWIDGETSIZE_MAX and the size grip is turned on.
    CarbonDeclares::SetWindowGrowTab(&dialog, false);
    EXPECT_EQ(dialog.minimumSize(), QSize(300, 200));
    EXPECT_EQ(dialog.maximumSize(), QSize(300, 200));
    CarbonDeclares::SetWindowGrowTab(&dialog, true);
    EXPECT_EQ(dialog.maximumSize(), QSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX));
    EXPECT_TRUE(dialog.isSizeGripEnabled());
}

TEST(WindowFunctions, TabDataLabelsTheTabByNumberFromOne)
{
    QTabWidget panel;
    for (int i = 0; i < 4; ++i)
        panel.addTab(new QWidget, QString());
    // Tab numbers count from 1: number 1 labels index 0 and number 4 labels index 3. Number 5 on a
    // four-tab panel changes nothing, and tabs not named keep their empty text. The last argument
    // is not checked here.
    TabUtils::SetTabData(&panel, 1, QStringLiteral("Info"), 1250);
    TabUtils::SetTabData(&panel, 4, QStringLiteral("Password"), 1252);
    TabUtils::SetTabData(&panel, 5, QStringLiteral("None"), 1250); // no fifth tab: nothing happens
    EXPECT_EQ(panel.tabText(0), u"Info");
    EXPECT_EQ(panel.tabText(3), u"Password");
    EXPECT_EQ(panel.tabText(1), QString());
}

TEST(WindowFunctions, FileReferenceOnlyForItemsOnDisk)
{
    // The root folder exists and gives a non-empty reference; a path with no file behind it gives
    // an empty one.
    EXPECT_FALSE(CarbonDeclares::FolderItemToFSRef(QStringLiteral("/")).isEmpty());
    EXPECT_TRUE(CarbonDeclares::FolderItemToFSRef(QStringLiteral("/no/such/sound.oga")).isEmpty());
}

TEST(WindowFunctions, RevealWithoutAFileManagerServiceOpensTheFolderThatHoldsTheItem)
{
    // No bus: the file manager cannot be asked to select the item.
    const QDBusConnection none =
        QDBusConnection::connectToBus(QStringLiteral("unix:path=/nonexistent/bus"), QStringLiteral("none"));
    // The address names a socket in a folder that does not exist, so the connection stays
    // unconnected and stands for a session with no bus.
    ASSERT_FALSE(none.isConnected());
    ScriptedDialogs dialogs;
    Utilidades::RevealFileFinder(QStringLiteral("/tmp/Oculora User Cams/Harbour"), none);
    // A folder whose name is not UTF-8 keeps its bytes.
    Utilidades::RevealFileFinder(Runtime::NativeName::decode("/tmp/Caf\xe9/Harbour"), none);
    // Each reveal opens the parent of the item, which is the path with its last element dropped:
    // ".../Harbour" gives the folder above it.
    ASSERT_EQ(dialogs.folders().size(), 2);
    EXPECT_EQ(dialogs.folders().at(0), QStringLiteral("/tmp/Oculora User Cams"));
    // Compared through encode, so the check is on the bytes of the folder name rather than on a
    // decoded string.
    EXPECT_EQ(Runtime::NativeName::encode(dialogs.folders().at(1)), QByteArray("/tmp/Caf\xe9"));
}

// The file manager's side of the freedesktop call, on a thread of its own so that it
// answers while the caller waits.
class FileManagerStandIn final : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.FileManager1")

public:
    // Returns a copy taken under the lock, because ShowItems appends on the object's own thread
    // while the test reads from the main thread.
    QStringList items() const
    {
        QMutexLocker lock(&m_mutex);
        return m_items;
    }

public Q_SLOTS:
    // Q_SCRIPTABLE together with ExportScriptableSlots makes this slot callable over the bus. Each
    // call appends all its URIs, so two reveals give two entries in call order; the startup id is
    // not looked at.
    Q_SCRIPTABLE void ShowItems(const QStringList &uris, const QString &startupId)
    {
        Q_UNUSED(startupId)
        QMutexLocker lock(&m_mutex);
        m_items += uris;
    }

private:
    // Mutable so that the const items() can lock it.
    mutable QMutex m_mutex;
    QStringList m_items;
};

// With a file manager on the session bus, it is asked to show the item itself, named
// by its bytes, also when they are not UTF-8.
TEST(WindowFunctions, RevealAsksTheFileManagerForTheItemByItsBytes)
{
    const QString daemon = QStandardPaths::findExecutable(QStringLiteral("dbus-daemon"));
    // The test needs a dbus-daemon on the path and fails, rather than skips, where there is none.
    ASSERT_FALSE(daemon.isEmpty()) << "dbus-daemon is needed";
    QTemporaryDir folder;
    QProcess bus;
    // A private session bus on a socket in the temporary folder. --print-address=1 writes its
    // address to standard output as the first line, and --nofork keeps the daemon as this child
    // process, so kill ends it.
    bus.start(daemon, {QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--print-address=1"),
                       QStringLiteral("--address=unix:path=") + folder.filePath(QStringLiteral("bus"))});
    ASSERT_TRUE(bus.waitForStarted());
    ASSERT_TRUE(bus.waitForReadyRead(5000));
    const QByteArray address = bus.readLine().trimmed();

    QThread thread;
    FileManagerStandIn fileManager;
    // Moved before the thread starts, so the bus calls on the registered object are run by that
    // thread's event loop.
    fileManager.moveToThread(&thread);
    thread.start();
    {
        // The service and the caller use two separately named connections, so the call goes
        // through the daemon from one to the other.
        QDBusConnection service = QDBusConnection::connectToBus(QString::fromLatin1(address), QStringLiteral("fm"));
        ASSERT_TRUE(service.isConnected());
        ASSERT_TRUE(service.registerObject(QStringLiteral("/org/freedesktop/FileManager1"), &fileManager,
                                           QDBusConnection::ExportScriptableSlots));
        ASSERT_TRUE(service.registerService(QStringLiteral("org.freedesktop.FileManager1")));

        const QDBusConnection caller =
            QDBusConnection::connectToBus(QString::fromLatin1(address), QStringLiteral("caller"));
        ASSERT_TRUE(caller.isConnected());
        ScriptedDialogs dialogs;
        Utilidades::RevealFileFinder(QStringLiteral("/tmp/Oculora User Cams/Harbour"), caller);
        Utilidades::RevealFileFinder(Runtime::NativeName::decode("/tmp/Caf\xe9/Vue \xe0 l'est"), caller);
        EXPECT_TRUE(dialogs.folders().isEmpty());
        // Spaces and the apostrophe are percent-encoded, and each raw byte of the non-UTF-8 name
        // becomes one %XX of that same byte.
        EXPECT_EQ(fileManager.items(), QStringList({"file:///tmp/Oculora%20User%20Cams/Harbour",
                                                    "file:///tmp/Caf%E9/Vue%20%E0%20l%27est"}));
    }
    QDBusConnection::disconnectFromBus(QStringLiteral("caller"));
    QDBusConnection::disconnectFromBus(QStringLiteral("fm"));
    thread.quit();
    thread.wait();
    bus.kill();
    bus.waitForFinished();
}

// The link opens the download page while the dialog stays up, and PushButton1 closes it; the
// answer script does both while ShowModal waits.
TEST(MovieSupportDialog, TheLinkOpensTheDownloadPageAndContinueCloses)
{
    ScriptedDialogs dialogs;
    bool stillOpenAfterLink = false;
    dialogs.then([&](QDialog &dialog) {
        dialog.show();
        auto *link = dialog.findChild<CURLLinkButton *>(QStringLiteral("Canvas2"));
        // Sends the link's clicks through LinkOpener::open, whose openings ScriptedDialogs records
        // in urls().
        link->setUrlOpener([](const QUrl &url) { return LinkOpener::open(url); });
        // Clicked 5 pixels in and halfway down, inside the button.
        QTest::mouseClick(link, Qt::LeftButton, {}, QPoint(5, link->height() / 2));
        stillOpenAfterLink = dialog.isVisible();
        dialog.findChild<QPushButton *>(QStringLiteral("PushButton1"))->click();
        return dialog.result();
    });
    qtDlog dialog;
    dialog.ShowModal();
    EXPECT_TRUE(stillOpenAfterLink);
    EXPECT_FALSE(dialog.isVisible());
    // Exactly one URL was opened: the dialog's kDownloadAddress.
    EXPECT_EQ(dialogs.urls(), QStringList{QString::fromLatin1(qtDlog::kDownloadAddress)});
    // The Canvas1 label must carry a picture.
    EXPECT_FALSE(dialog.findChild<QLabel *>(QStringLiteral("Canvas1"))->pixmap().isNull());
}

} // namespace

#include "windowfunctions_test.moc"
