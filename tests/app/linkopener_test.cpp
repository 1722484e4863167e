#include <gtest/gtest.h>

#include <optional>

#include <QDBusConnection>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

#include "app/alerta.h"
#include "app/linkopener.h"
#include "app/utilidades.h"
#include "modalrun.h"
#include "runtime/credentials.h"
#include "runtime/desktopopener.h"
#include "scripteddialogs.h"

namespace {

// What the alert of a link that nothing opened says, or empty when none showed.
QString toldAfterOpening(const QUrl &url, bool nothingOpens, bool *opened)
{
    ScriptedDialogs dialogs;
    if (nothingOpens)
        dialogs.refuseUrls();
    QString told;
    dialogs.then(ScriptedDialogs::fillAndPress(
        [&told](QDialog &dialog) {
            EXPECT_EQ(dialog.objectName(), u"LinkNotOpened");
            told = dialog.findChild<QLabel *>(QStringLiteral("msgText"))->text();
        },
        QStringLiteral("defBut")));
    *opened = LinkOpener::open(url);
    return told;
}

// Without a browser or mail program a link says so in the window, naming the address
// but never a login written into it; an opened link says nothing.
TEST(LinkOpener, WhatNothingOpenedIsToldInTheWindow)
{
    const struct
    {
        const char *name;
        const char *address;
        bool nothingOpens;
        const char *told; // a part of the message; empty: no alert
        const char *neverTold;
    } rows[] = {
        {"help page", "https://help.example.org/cams", true, "https://help.example.org/cams", ""},
        {"mail", "mailto:owner@example.org", true, "owner@example.org", "mailto"},
        {"login in the address", "http://anna:secret@cams.example.org/", true, "cams.example.org", "secret"},
        {"another kind", "ftp://files.example.org/", false, "ftp://files.example.org/", ""},
        {"opened", "https://help.example.org/cams", false, "", ""},
    };
    for (const auto &row : rows) {
        bool opened = true;
        const QString told = toldAfterOpening(QUrl(QString::fromUtf8(row.address)), row.nothingOpens, &opened);
        EXPECT_EQ(opened, *row.told == 0) << row.name;
        if (*row.told == 0) {
            EXPECT_TRUE(told.isEmpty()) << row.name;
        } else {
            EXPECT_TRUE(told.contains(QString::fromUtf8(row.told))) << row.name << ": " << qPrintable(told);
        }
        if (*row.neverTold != 0) {
            EXPECT_FALSE(told.contains(QString::fromUtf8(row.neverTold))) << row.name;
        }
    }
}

// The desktop's opener for the life of the object: a script named xdg-open, alone on
// PATH, that notes the address it was given and then runs the given shell lines; with
// none, PATH holds no opener at all.
class FakeOpener
{
public:
    explicit FakeOpener(const QByteArray &then = {})
        : m_path(qgetenv("PATH")), m_browser(qgetenv("BROWSER"))
    {
        EXPECT_TRUE(m_dir.isValid());
        if (!then.isEmpty()) {
            QFile script(m_dir.filePath(QStringLiteral("xdg-open")));
            EXPECT_TRUE(script.open(QIODevice::WriteOnly));
            script.write("#!/bin/sh\nprintf '%s' \"$1\" > '" + QFile::encodeName(argumentFile()) + "'\n" + then + "\n");
            script.close();
            script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        }
        qputenv("PATH", QFile::encodeName(m_dir.path()));
        qunsetenv("BROWSER");
    }
    ~FakeOpener()
    {
        qputenv("PATH", m_path);
        if (!m_browser.isEmpty())
            qputenv("BROWSER", m_browser);
    }
    FakeOpener(const FakeOpener &) = delete;
    FakeOpener &operator=(const FakeOpener &) = delete;

    // The address the opener was given; empty before it ran.
    QString argument() const
    {
        QFile file(argumentFile());
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }

private:
    QString argumentFile() const { return m_dir.filePath(QStringLiteral("argument")); }

    QTemporaryDir m_dir;
    QByteArray m_path;
    QByteArray m_browser;
};

// How the opener ended reaches the caller: an opener that finds nothing to open the
// address with exits with failure, or dies.
TEST(DesktopOpener, TellsHowTheOpenerEnded)
{
    const struct
    {
        const char *name;
        QByteArray then;
        bool succeeded;
    } rows[] = {
        {"opened", "exit 0", true},
        {"nothing to open it with", "exit 3", false},
        {"killed", "kill -9 $$", false},
    };
    const QUrl url(QStringLiteral("https://help.example.org/cams?a=1&b=%C3%A9"));
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        FakeOpener opener(row.then);
        std::optional<bool> ended;
        ASSERT_TRUE(Runtime::startDesktopOpener(url, [&ended](bool succeeded) { ended = succeeded; }));
        ASSERT_TRUE(QTest::qWaitFor([&ended] { return ended.has_value(); }, 30000));
        EXPECT_EQ(*ended, row.succeeded);
        EXPECT_EQ(opener.argument(), u"https://help.example.org/cams?a=1&b=%C3%A9");
    }
    FakeOpener none;
    bool called = false;
    EXPECT_FALSE(Runtime::startDesktopOpener(url, [&called](bool) { called = true; }));
    // Whatever the call left for the event loop comes before this.
    bool drained = false;
    QMetaObject::invokeMethod(qApp, [&drained] { drained = true; }, Qt::QueuedConnection);
    ASSERT_TRUE(QTest::qWaitFor([&drained] { return drained; }, 30000));
    EXPECT_FALSE(called);
}

// An opener that runs and fails is told in the window as a missing one is, later, from
// the event loop: the real alert, in its own loop. The opener gets the address without
// the login written into it, and the alert never shows it.
TEST(LinkOpener, AFailingOpenerIsToldAsAMissingOne)
{
    const struct
    {
        const char *name;
        const char *address;
        QByteArray then; // empty: no opener at all
        bool opened;
        const char *told;
    } rows[] = {
        {"no opener", "http://alice:s3cret@cams.example.org/live.jpg", {}, false,
         "No web browser could be started to show \"http://cams.example.org/live.jpg\"."},
        {"failing opener", "http://alice:s3cret@cams.example.org/live.jpg", "exit 1", true,
         "No web browser could be started to show \"http://cams.example.org/live.jpg\"."},
        {"failing mail opener", "mailto:owner@example.org", "exit 3", true,
         "No mail program could be started to write to \"owner@example.org\"."},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        FakeOpener opener(row.then);
        std::optional<bool> opened;
        QString told;
        const int code = ModalRun::run(
            [&] { opened = LinkOpener::open(QUrl(QString::fromUtf8(row.address))); },
            [] { return ModalRun::modalIs<Alerta>(); },
            [&] {
                auto *alert = QApplication::activeModalWidget();
                EXPECT_EQ(alert->objectName(), u"LinkNotOpened");
                told = alert->findChild<QLabel *>(QStringLiteral("msgText"))->text();
                alert->findChild<QPushButton *>(QStringLiteral("defBut"))->click();
                QCoreApplication::exit(0);
            });
        EXPECT_EQ(code, 0);
        EXPECT_EQ(opened, row.opened);
        EXPECT_TRUE(told.startsWith(QString::fromUtf8(row.told))) << qPrintable(told);
        EXPECT_FALSE(told.contains(u"s3cret") || told.contains(u"alice")) << qPrintable(told);
        if (!row.then.isEmpty()) {
            EXPECT_EQ(opener.argument(), Credentials::withoutUserInfo(QString::fromUtf8(row.address)));
        }
    }
}

// Showing a folder in the file manager takes the same road as a link: a folder that no
// opener shows is told in the same alert, from Show in File Manager as from Show 'User Cams'
// Folder, whose item is the folder itself.
TEST(LinkOpener, AFolderThatNothingShowsIsToldAsALinkIs)
{
    // No bus: the file manager cannot be asked to select the item.
    const QDBusConnection none =
        QDBusConnection::connectToBus(QStringLiteral("unix:path=/nonexistent/bus"), QStringLiteral("none"));
    ASSERT_FALSE(none.isConnected());
    QTemporaryDir home;
    const QString folder = home.filePath(QStringLiteral("Oculora User Cams"));
    ASSERT_TRUE(QDir().mkpath(folder + QStringLiteral("/Harbours")));
    const struct
    {
        const char *name;
        QByteArray then; // empty: no opener at all
        QString item;
        QString shown;
    } rows[] = {
        {"no opener", {}, folder + QStringLiteral("/Harbours"), folder},
        {"failing opener", "exit 3", folder + QStringLiteral("/Harbours"), folder},
        {"failing opener for the user cams folder", "exit 3", folder, home.path()},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        FakeOpener opener(row.then);
        QString told;
        const int code = ModalRun::run([&] { Utilidades::RevealFileFinder(row.item, none); },
                                       [] { return ModalRun::modalIs<Alerta>(); },
                                       [&] {
                                           auto *alert = QApplication::activeModalWidget();
                                           EXPECT_EQ(alert->objectName(), u"LinkNotOpened");
                                           EXPECT_EQ(alert->windowTitle(), u"Open Link");
                                           told = alert->findChild<QLabel *>(QStringLiteral("msgText"))->text();
                                           alert->findChild<QPushButton *>(QStringLiteral("defBut"))->click();
                                           QCoreApplication::exit(0);
                                       });
        EXPECT_EQ(code, 0);
        EXPECT_EQ(told, QStringLiteral("No file manager could be started to show the folder \"%1\". Install or set up "
                                       "a file manager on this computer, or open that folder in yours.")
                            .arg(row.shown));
        if (!row.then.isEmpty()) {
            EXPECT_EQ(QUrl(opener.argument()).toLocalFile(), row.shown);
        }
    }
}

} // namespace
