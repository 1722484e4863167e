/*
 * Drives ExplorerWin, the webcam browser, through its commands against two libraries on disk. The
 * standard library is listed by camsList on tab 0 and is never written to. The user's library is
 * listed by userCamsList on tab 1. BrowserFixture supplies both trees, a ScriptedServer that
 * answers picture requests, a fake App with its parts, and ScriptedDialogs. A test queues answers
 * with dialogs.then before a command; the modal dialogs run them, and their names gather in
 * dialogs.seen(). Link files are line records: address, rate index, "UserID", login, info, then
 * contacts.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <functional>
#include <vector>

#include <QApplication>
#include <QBuffer>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <QClipboard>
#include <QComboBox>
#include <QTest>
#include <QCursor>
#include <QContextMenuEvent>
#include <QDir>
#include <QTemporaryDir>
#include <QDropEvent>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTimer>
#include <QToolButton>

#include "app/app.h"
#include "app/pictures.h"
#include "app/scripteddialogs.h"
#include "browser/cfilelist.h"
#include "common/heldstatusclock.h"
#include "browser/clinksbut.h"
#include "browser/ratemenubutton.h"
#include "browser/explorerwin.h"
#include "browser/picturedownloadcycle.h"
#include "controls/controlresources.h"
#include "controls/cpictscroller.h"
#include "controls/customtabpaneltabs.h"
#include "controls/cexpandtext.h"
#include "controls/msxbutton.h"
#include "fixtures/scriptedserver.h"
#include "runtime/atomicfile.h"
#include "runtime/dialogseam.h"
#include "librarytree.h"
#include "browserfixture.h"
#include "shared/heldstatus.h"
#include "shared/realeasyprefs.h"
#include "shared/refreshrate.h"
#include "testpictures.h"

using Fixtures::Reply;
using Fixtures::ScriptedServer;

namespace {

// A file that cannot be opened reads as empty, so a missing file compares equal to an empty array.
QByteArray contents(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Row paths in display order; folder rows end in "/", as the expected rows show.
QStringList rowsOf(const CFileList *list)
{
    QStringList rows;
    for (int row = 0; row < list->rowCount(); ++row)
        rows << list->rowPath(row);
    return rows;
}

QStringList textsOf(const QMenu *menu)
{
    QStringList texts;
    for (const QAction *action : menu->actions())
        texts << action->text();
    return texts;
}

// Chooses the row; with run, lets it run, as it does once the choice has its answer.
void trigger(QMenu *menu, const QString &text, bool run = true)
{
    for (QAction *action : menu->actions()) {
        if (action->text() == text) {
            // With run false, posted events are left alone, so a test can see that the command has
            // not run yet.
            action->trigger();
            if (run)
                QCoreApplication::processEvents();
            return;
        }
    }
    // A text that no row carries fails the test instead of passing silently.
    ADD_FAILURE() << "no row " << qPrintable(text);
}

// The informative text of the last message box shown, taken as it is answered.
ScriptedDialogs::Answer readBox(QString *text, const QString &button = {})
{
    // A QMessageBox gives up its informative text. Then the named button is clicked, or, when no
    // button has that name, the dialog is rejected.
    return [text, button](QDialog &dialog) {
        if (auto *box = qobject_cast<QMessageBox *>(&dialog))
            *text = box->informativeText();
        if (auto *pressed = dialog.findChild<QAbstractButton *>(button))
            pressed->click();
        else
            dialog.reject();
        return dialog.result();
    };
}

class BrowserCommands : public BrowserFixture
{
public:
    // The standard library holds Buoy, Sun and Corona under two folders and a second Sun under a
    // third. The user's library holds Harbour and the folder Trips, with Alps and the hidden
    // .notes inside it.
    BrowserCommands()
        : BrowserFixture({"Oceans/Buoy", "Space/Sun", "Space/Corona", "ZozodEved/Sun"},
                         {"Harbour", "Trips/", "Trips/Alps", "Trips/.notes"})
    {
    }

    void showUserLibrary()
    {
        browser->Tabs->setValue(1);
        // Fails the test at once if tab 1 did not bring up the user's list.
        ASSERT_EQ(browser->currList, browser->userCamsList);
    }
};

// The new link file goes into the user library, which comes on show. Its row is added at the end
// and selected, and Edit and Delete turn on.
TEST_F(BrowserCommands, NewWebCamWritesTheLinkFileInTheUserLibraryAndSelectsItsRow)
{
    const QString address = server.url(QStringLiteral("/cam.jpg"));
    browser->urlText->setText(address);
    dialogs.then([&](QDialog &dialog) {
        dialog.findChild<QLineEdit *>(QStringLiteral("nameField"))->setText(QStringLiteral("Plage"));
        dialog.findChild<QComboBox *>(QStringLiteral("rateMenu"))->setCurrentIndex(4);
        dialog.findChild<QPlainTextEdit *>(QStringLiteral("infoField"))->setPlainText(QStringLiteral("Là-bas"));
        dialog.findChild<QLineEdit *>(QStringLiteral("userNameField"))->setText(QStringLiteral("guest"));
        dialog.findChild<QLineEdit *>(QStringLiteral("passwordField"))->setText(QStringLiteral("pw"));
        dialog.findChild<QPushButton *>(QStringLiteral("okbut"))->click();
        return dialog.result();
    });
    Q_EMIT browser->newCamBut->Action(QString(), -2);

    EXPECT_EQ(browser->currList, browser->userCamsList);
    const QString path = user.path("Plage");
    // The file holds the address, rate index 4, "UserID", the login joined by a colon, the info,
    // then three empty lines. The info's non-ASCII letter is stored as one byte, not as UTF-8.
    EXPECT_EQ(contents(path), address.toUtf8() + "\n4\nUserID\nguest:pw\nL\x88-bas\n\n\n\n");
    EXPECT_EQ(rowsOf(browser->userCamsList).constLast(), path);
    EXPECT_EQ(browser->userCamsList->GetSelectedItem(), path);
    EXPECT_TRUE(browser->editbut->isEnabled());
    EXPECT_TRUE(browser->delBut->isEnabled());
}

TEST_F(BrowserCommands, CancellingTheDialogChangesNothing)
{
    showUserLibrary();
    const QStringList before = rowsOf(browser->userCamsList);
    Q_EMIT browser->newFoldBut->Action(QString(), -2);
    Q_EMIT browser->newCamBut->Action(QString(), -2);
    // No answer is queued for either dialog. Both are shown, and the library keeps its two top
    // entries, Harbour and Trips.
    EXPECT_EQ(dialogs.seen(), (QStringList{"NewFoldDlog", "NewCamDlog"}));
    EXPECT_EQ(rowsOf(browser->userCamsList), before);
    EXPECT_EQ(QDir(user.root()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).size(), 2);
}

// A link file whose name is not UTF-8 shows under its decoded name, opens, and edits in
// place: its name keeps its bytes while the user leaves it as it shows.
TEST_F(BrowserCommands, ALinkFileNamedInAnotherEncodingOpensAndEdits)
{
    // The name is made of raw bytes and created with open(2), so no QString conversion can change
    // it; O_EXCL refuses a file that is already there.
    const QByteArray raw = QFile::encodeName(user.root()) + "Caf\xe9";
    const QByteArray lines = server.url(QStringLiteral("/cafe.jpg")).toUtf8() + "\n0\n";
    const int fd = ::open(raw.constData(), O_WRONLY | O_CREAT | O_EXCL, 0600);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::write(fd, lines.constData(), size_t(lines.size())), lines.size());
    ::close(fd);
    // A new browser, so its lists read the folder with the new file in it.
    delete ExplorerWin::instance();
    browser = ExplorerWin::instance();
    showUserLibrary();
    const QStringList rows = rowsOf(browser->userCamsList);
    const qsizetype row = std::find_if(rows.begin(), rows.end(), [](const QString &path) {
                              return path.contains(QStringLiteral("Caf"));
                          }) - rows.begin();
    ASSERT_LT(row, rows.size());
    // The byte that is not UTF-8 shows as U+FFFD.
    const QString shownName = QStringLiteral("Caf\uFFFD");
    EXPECT_EQ(browser->userCamsList->model()->index(int(row), 0).data().toString(), shownName);

    // A double-click opens the webcam, and the server sees one request.
    Q_EMIT browser->userCamsList->FileDoubleClicked(rows.at(row));
    ASSERT_TRUE(browser->currCam());
    EXPECT_EQ(browser->currCam()->wcName, shownName);
    EXPECT_TRUE(Fixtures::waitUntil([this] { return server.requestCount() == 1; }));
    browser->Stop();

    select(browser->userCamsList, rows.at(row));
    dialogs.then([&](QDialog &dialog) {
        EXPECT_EQ(dialog.findChild<QLineEdit *>(QStringLiteral("nameField"))->text(), shownName);
        dialog.findChild<QPushButton *>(QStringLiteral("okbut"))->click();
        return dialog.result();
    });
    // The dialog shows the decoded name, which is left as it is.
    Q_EMIT browser->editbut->Action(QString(), -2);
    struct stat info;
    // The edit neither writes a file under the shown name nor renames the original. The raw name
    // is still there and still selected, and its record is rewritten in full.
    EXPECT_NE(::lstat(QFile::encodeName(user.path(shownName)).constData(), &info), 0) << "no file named with U+FFFD";
    ASSERT_EQ(::lstat(raw.constData(), &info), 0) << "the file keeps its bytes";
    EXPECT_EQ(browser->userCamsList->GetSelectedItem(), rows.at(row));
    QByteArray written;
    ASSERT_TRUE(Runtime::readWholeFile(rows.at(row), &written, 4096));
    // The two original lines, followed by "UserID" and the empty lines of the other fields.
    EXPECT_EQ(written, lines + "UserID\n\n\n\n\n\n");
    ::unlink(raw.constData()); // the temporary folder cannot reach the name
}

// A new name moves the file. The old name is gone, the record is saved under the new one, and its
// row moves to the end of the list, selected.
TEST_F(BrowserCommands, EditingUnderANewNameRenamesTheFile)
{
    showUserLibrary();
    select(browser->userCamsList, user.path("Harbour"));
    dialogs.then([](QDialog &dialog) {
        dialog.findChild<QLineEdit *>(QStringLiteral("nameField"))->setText(QStringLiteral("Old Port"));
        dialog.findChild<QPushButton *>(QStringLiteral("okbut"))->click();
        return dialog.result();
    });
    Q_EMIT browser->editbut->Action(QString(), -2);

    EXPECT_FALSE(QFile::exists(user.path("Harbour")));
    // The fixture's Harbour holds this address and rate index 0.
    EXPECT_EQ(contents(user.path("Old Port")), QByteArray("http://127.0.0.1/cam.jpg\n0\nUserID\n\n\n\n\n\n"));
    const QStringList rows = rowsOf(browser->userCamsList);
    EXPECT_FALSE(rows.contains(user.path("Harbour")));
    EXPECT_EQ(rows.constLast(), user.path("Old Port"));
    EXPECT_EQ(browser->userCamsList->GetSelectedItem(), user.path("Old Port"));
}

TEST_F(BrowserCommands, NewFolderInsideAFolderShowsThereSelected)
{
    showUserLibrary();
    // Alps is selected, so the new folder is made in Trips, the folder that holds Alps, and its
    // row is selected with the trailing "/". Edit turns off for a folder while Delete stays on.
    select(browser->userCamsList, user.path("Trips/Alps"));
    dialogs.then(ScriptedDialogs::fillAndPress(
        [](QDialog &dialog) {
            dialog.findChild<QLineEdit *>(QStringLiteral("nameField"))->setText(QStringLiteral("Coast"));
        },
        QStringLiteral("okBut")));
    browser->NewFolder();
    EXPECT_TRUE(QFileInfo(user.path("Trips/Coast")).isDir());
    EXPECT_EQ(browser->userCamsList->GetSelectedItem(), user.path("Trips/Coast/"));
    EXPECT_FALSE(browser->editbut->isEnabled());
    EXPECT_TRUE(browser->delBut->isEnabled());
}

TEST_F(BrowserCommands, NewItemsMadeWhileTheStandardLibraryIsOnShowGoToTheUserLibrary)
{
    select(browser->camsList, standard.path("Space/Sun"));
    dialogs.then(ScriptedDialogs::fillAndPress(
        [this](QDialog &dialog) {
            // The location list's first row is the user library's root, whatever list is on show.
            EXPECT_EQ(dialog.findChild<CFileList *>(QStringLiteral("LocList"))->rowPath(0), user.root());
            dialog.findChild<QLineEdit *>(QStringLiteral("nameField"))->setText(QStringLiteral("Mine"));
        },
        QStringLiteral("okBut")));
    browser->NewFolder();
    EXPECT_TRUE(QFileInfo(user.path("Mine")).isDir());
    EXPECT_FALSE(QFile::exists(standard.path("Space/Mine")));
    // The standard list stays on show with its own selection, and the folder's row joins the end
    // of the user list.
    EXPECT_EQ(browser->currList, browser->camsList);
    EXPECT_EQ(rowsOf(browser->userCamsList).constLast(), user.path("Mine/"));
    EXPECT_EQ(browser->camsList->GetSelectedItem(), standard.path("Space/Sun"));
}

TEST_F(BrowserCommands, DeleteAsksAndMovesTheItemToTheTrash)
{
    showUserLibrary();
    select(browser->userCamsList, user.path("Trips/"));
    QString question;
    dialogs.then(readBox(&question, QStringLiteral("Cancel")));
    Q_EMIT browser->delBut->Action(QString(), -2);
    // The count takes in the hidden .notes, so Trips is said to hold 2 items.
    EXPECT_EQ(question, u"Are you sure you want to delete the \"Trips\" Folder and all its items. The Folder "
                        u"contains 2 Items.");
    EXPECT_TRUE(QFile::exists(user.path("Trips")));
    // One item is told as one.
    ASSERT_TRUE(QFile::remove(user.path("Trips/.notes")));
    dialogs.then(readBox(&question, QStringLiteral("Cancel")));
    Q_EMIT browser->delBut->Action(QString(), -2);
    // With one item the word is singular.
    EXPECT_TRUE(question.endsWith(u" The Folder contains 1 Item.")) << qPrintable(question);

    dialogs.then(ScriptedDialogs::press(QStringLiteral("Trash")));
    Q_EMIT browser->delBut->Action(QString(), -2);
    // Deleted items go, with their contents, to Trash/files under XDG_DATA_HOME, as the
    // freedesktop Trash layout has it.
    const QString trash = qEnvironmentVariable("XDG_DATA_HOME") + QStringLiteral("/Trash/files/");
    EXPECT_FALSE(QFile::exists(user.path("Trips")));
    EXPECT_TRUE(QFile::exists(trash + QStringLiteral("Trips/Alps")));
    EXPECT_EQ(rowsOf(browser->userCamsList), QStringList{user.path("Harbour")});

    select(browser->userCamsList, user.path("Harbour"));
    dialogs.then(readBox(&question, QStringLiteral("Trash")));
    browser->DeleteItem();
    // A link file is named as a WebCam and gets no count.
    EXPECT_EQ(question, u"Are you sure you want to delete the \"Harbour\" WebCam.");
    EXPECT_TRUE(QFile::exists(trash + QStringLiteral("Harbour")));
    EXPECT_TRUE(rowsOf(browser->userCamsList).isEmpty());
}

TEST_F(BrowserCommands, ALinkToAFolderGoesToTheTrashAloneAndAFailedMoveKeepsTheRow)
{
    // Sky is a symbolic link to the standard Space folder.
    user.link(QStringLiteral("Sky"), standard.path("Space"));
    showUserLibrary();
    // Read afresh, so the link shows as a folder row, "Sky/".
    browser->userCamsList->Explore(user.root());
    select(browser->userCamsList, user.path("Sky/"));
    QString question;
    dialogs.then(readBox(&question, QStringLiteral("Trash")));
    browser->DeleteItem();
    // Only the link goes; the folder it points to and its files stay.
    EXPECT_EQ(question, u"Are you sure you want to delete the \"Sky\" link? The folder it points to stays where it is.");
    EXPECT_FALSE(QFileInfo(user.path("Sky")).isSymLink());
    EXPECT_TRUE(QFile::exists(standard.path("Space/Sun")));
    EXPECT_FALSE(rowsOf(browser->userCamsList).contains(user.path("Sky/")));

    // No Trash can be made: the item and its row stay, and the user is told.
    const QByteArray dataHome = qgetenv("XDG_DATA_HOME");
    const QString blocker = user.path("not-a-folder");
    QFile(blocker).open(QIODevice::WriteOnly);
    // XDG_DATA_HOME points at a plain file, so no Trash folder can be made under it; the old value
    // is put back right after the delete.
    qputenv("XDG_DATA_HOME", QFile::encodeName(blocker));
    select(browser->userCamsList, user.path("Harbour"));
    dialogs.then(ScriptedDialogs::press(QStringLiteral("Trash")));
    browser->DeleteItem();
    qputenv("XDG_DATA_HOME", dataHome);
    EXPECT_TRUE(dialogs.seen().contains(u"TrashError"));
    // A relative "info" here would mean a Trash was started in the working folder.
    EXPECT_FALSE(QFile::exists(QStringLiteral("info"))) << "no Trash made in the current folder";
    EXPECT_TRUE(QFile::exists(user.path("Harbour")));
    EXPECT_TRUE(rowsOf(browser->userCamsList).contains(user.path("Harbour")));
}

// Edit WebCam on the link file of the webcam on show holds at once: the title, info text,
// contact menu and refresh menu show the new record, which is what Vote sends, and a new
// address, login or referer is asked for at once. Anything else is not fetched again,
// and an edit of another link file leaves the webcam on show as it was.
TEST_F(BrowserCommands, AnEditOfTheWebcamOnShowHoldsAtOnce)
{
    server.setDefaultReply(Reply::ok(jpegOf(Qt::red)));
    const QString address = server.url(QStringLiteral("/cam.jpg"));
    // Four rows change only what is shown and make no request: info, name, contacts and rate.
    // Address, login and referer each bring a new request, recognised by a piece of it: the path,
    // the request line or the Referer header. The last row edits Alps and must leave Harbour on
    // show as it was.
    const struct
    {
        const char *name;
        const char *item; // the link file edited
        // Fills the edit dialog before its OK is pressed.
        std::function<void(QDialog &)> edit;
        const char *title;
        const char *info;
        QStringList contacts;
        const char *rate;
        const char *fetched; // what the request after the edit carries; none: no request
    } rows[] = {
        {"Info", "Harbour",
         [](QDialog &d) {
             d.findChild<QPlainTextEdit *>(QStringLiteral("infoField"))->setPlainText(QStringLiteral("The new port"));
         },
         "Oculora Browser: Harbour", "Harbour: The new port", {"email: owner@example.org"}, "2 Minutes", nullptr},
        {"Renamed", "Harbour",
         [](QDialog &d) { d.findChild<QLineEdit *>(QStringLiteral("nameField"))->setText(QStringLiteral("Quay")); },
         "Oculora Browser: Quay", "Quay: The old port", {"email: owner@example.org"}, "2 Minutes", nullptr},
        {"Contacts", "Harbour",
         [](QDialog &d) { d.findChild<QLineEdit *>(QStringLiteral("icqField"))->setText(QStringLiteral("123")); },
         "Oculora Browser: Harbour", "Harbour: The old port", {"email: owner@example.org", "ICQ: 123"}, "2 Minutes",
         nullptr},
        {"Rate", "Harbour",
         [](QDialog &d) { d.findChild<QComboBox *>(QStringLiteral("rateMenu"))->setCurrentIndex(1); },
         "Oculora Browser: Harbour", "Harbour: The old port", {"email: owner@example.org"}, "30 Seconds", nullptr},
        {"Address", "Harbour",
         [this](QDialog &d) {
             d.findChild<QPlainTextEdit *>(QStringLiteral("urlField"))
                 ->setPlainText(server.url(QStringLiteral("/other.jpg")));
         },
         "Oculora Browser: Harbour", "Harbour: The old port", {"email: owner@example.org"}, "2 Minutes",
         "GET /other.jpg "},
        {"Login", "Harbour",
         [](QDialog &d) {
             d.findChild<QLineEdit *>(QStringLiteral("userNameField"))->setText(QStringLiteral("ann"));
             d.findChild<QLineEdit *>(QStringLiteral("passwordField"))->setText(QStringLiteral("secret"));
         },
         "Oculora Browser: Harbour", "Harbour: The old port", {"email: owner@example.org"}, "2 Minutes",
         "GET /cam.jpg "},
        {"Referer", "Harbour",
         [](QDialog &d) {
             d.findChild<QLineEdit *>(QStringLiteral("refField"))->setText(QStringLiteral("http://example.org/cams"));
         },
         "Oculora Browser: Harbour", "Harbour: The old port", {"email: owner@example.org"}, "2 Minutes",
         "\r\nReferer: http://example.org/cams\r\n"},
        {"AnotherWebcam", "Trips/Alps",
         [](QDialog &d) {
             d.findChild<QPlainTextEdit *>(QStringLiteral("infoField"))->setPlainText(QStringLiteral("Snow"));
         },
         "Oculora Browser: Harbour", "Harbour: The old port", {"email: owner@example.org"}, "2 Minutes", nullptr},
    };
    showUserLibrary();
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        user.write(QStringLiteral("Harbour"),
                   address.toUtf8() + "\n3\n\n\nThe old port\nowner@example.org\n\n\n");
        // Read afresh, so a row renamed in an earlier row is gone.
        browser->userCamsList->Explore(user.root());
        Q_EMIT browser->userCamsList->FileDoubleClicked(user.path("Harbour"));
        // Waits for the first picture, so the webcam is fully on show before the edit.
        ASSERT_TRUE(Fixtures::waitUntil([&] { return !browser->imagen->GetPicture().isNull(); }));
        const CWebCamPtr cam = browser->currCam();
        ASSERT_TRUE(cam);
        select(browser->userCamsList, user.path(QString::fromUtf8(row.item)));
        const int before = server.requestCount();
        dialogs.then(ScriptedDialogs::fillAndPress(row.edit, QStringLiteral("okbut")));
        browser->EditWebCam();

        // The edit changes the record in place rather than replacing it.
        EXPECT_EQ(browser->currCam(), cam) << "the same record, which the recent list holds too";
        EXPECT_EQ(browser->windowTitle(), QLatin1String(row.title));
        QStringList contacts;
        for (const QAction *action : browser->messageMenu->actions())
            contacts << action->text();
        EXPECT_EQ(contacts, row.contacts);
        EXPECT_EQ(browser->timeMenu->text(), QLatin1String(row.rate));
        // What Vote sends is the record on show.
        EXPECT_EQ(cam->wcInfo, QString::fromUtf8(row.info).section(QStringLiteral(": "), 1));
        // Only the Login row puts a login in the record, joined as "ann:secret".
        EXPECT_EQ(cam->wcPass, QLatin1String(row.name) == u"Login" ? QStringLiteral("ann:secret") : QString());
        if (row.fetched) {
            ASSERT_TRUE(Fixtures::waitUntil([&] { return server.requestCount() > before; }));
            EXPECT_TRUE(server.requests().constLast().contains(row.fetched))
                << server.requests().constLast().toStdString();
            // Waits for the fetch bar to hide, which means the fetch is over, before the row ends.
            ASSERT_TRUE(Fixtures::waitUntil([&] { return !browser->fetchBar->isVisible(); }));
        } else {
            // No request is expected, so after 100 ms the count must be unchanged.
            Fixtures::settle(100);
            EXPECT_EQ(server.requestCount(), before);
        }
        ASSERT_TRUE(Fixtures::waitUntil([&] { return browser->infoText->text() == QLatin1String(row.info); }))
            << browser->infoText->text().toStdString();
        EXPECT_FALSE(browser->imagen->GetPicture().isNull());
        browser->Stop();
        // Leaves no "Quay" for the next row; in the other rows this removes nothing.
        QFile::remove(user.path("Quay"));
    }
}

// A webcam whose login the user cancelled: Edit WebCam and OK asks for it again at once,
// with nothing changed (the prompt again) or with the login typed into the dialog (the
// picture, and the refresh after it).
TEST_F(BrowserCommands, AnEditOfAWebcamWhoseLoginWasCancelledAsksAgain)
{
    // The header a request carries once the login "ann:secret" is given. Any request without it is
    // answered with a 401 and a Basic challenge.
    const QByteArray login = "\r\nAuthorization: Basic " + QByteArray("ann:secret").toBase64() + "\r\n";
    server.setResponder([login](const QByteArray &request) {
        return request.contains(login) ? Reply::ok(jpegOf(Qt::red))
                                       : Reply::ok("denied", "WWW-Authenticate: Basic realm=\"cam\"\r\n", 401);
    });
    user.write(QStringLiteral("Harbour"),
               server.url(QStringLiteral("/cam.jpg")).toUtf8() + "\n3\n\n\nThe old port\n\n\n\n");
    showUserLibrary();
    browser->userCamsList->Explore(user.root());
    Q_EMIT browser->userCamsList->FileDoubleClicked(user.path("Harbour"));
    // No answer is queued, so the login prompt ends without a login and the information line says
    // the login was refused.
    ASSERT_TRUE(Fixtures::waitUntil(
        [&] { return browser->infoText->text() == PictureDownloadCycle::loginRefusedText(); }));
    EXPECT_EQ(dialogs.seen(), QStringList{"winPassword"});
    select(browser->userCamsList, user.path("Harbour"));

    // OK on an edit with nothing changed asks again at once: a new request, refused again, then
    // the prompt again. That makes two requests and three dialogs in all.
    dialogs.then(ScriptedDialogs::press(QStringLiteral("okbut")));
    browser->EditWebCam();
    ASSERT_TRUE(Fixtures::waitUntil([&] { return dialogs.seen().size() == 3; }));
    EXPECT_EQ(dialogs.seen(), (QStringList{"winPassword", "NewCamDlog", "winPassword"}));
    ASSERT_TRUE(Fixtures::waitUntil(
        [&] { return browser->infoText->text() == PictureDownloadCycle::loginRefusedText(); }));
    EXPECT_EQ(server.requestCount(), 2);

    select(browser->userCamsList, user.path("Harbour"));
    // A login typed in the edit dialog is sent with the next request. The picture comes, the info
    // returns and the refresh timer runs, with no prompt in between.
    dialogs.then(ScriptedDialogs::fillAndPress(
        [](QDialog &d) {
            d.findChild<QLineEdit *>(QStringLiteral("userNameField"))->setText(QStringLiteral("ann"));
            d.findChild<QLineEdit *>(QStringLiteral("passwordField"))->setText(QStringLiteral("secret"));
        },
        QStringLiteral("okbut")));
    browser->EditWebCam();
    ASSERT_TRUE(Fixtures::waitUntil([&] { return !browser->imagen->GetPicture().isNull(); }));
    EXPECT_TRUE(server.requests().constLast().contains(login));
    EXPECT_EQ(browser->infoText->text(), u"Harbour: The old port");
    EXPECT_TRUE(browser->cycle->updateTimer().isActive()) << "refreshed at its rate";
    EXPECT_EQ(dialogs.seen().size(), 4);
    browser->Stop();
}

TEST_F(BrowserCommands, TheStandardLibraryIsCopiedFromButNeverChanged)
{
    select(browser->camsList, standard.path("Space/Sun"));
    // Edit and Delete on a standard row are each refused with ReadOnlyError, and the file stays.
    browser->EditWebCam();
    browser->DeleteItem();
    EXPECT_EQ(dialogs.seen(), (QStringList{"ReadOnlyError", "ReadOnlyError"}));
    EXPECT_TRUE(QFile::exists(standard.path("Space/Sun")));

    const QStringList userRows = rowsOf(browser->userCamsList);
    browser->MoveToUsers();
    // Copied on a thread of its own; the row comes once the copy is there.
    ASSERT_TRUE(Fixtures::waitUntil([&] { return rowsOf(browser->userCamsList).size() > userRows.size(); }));
    // The copy has the same bytes, sits at the user library's root and is appended as its last
    // row. The standard list keeps what it showed and selected.
    EXPECT_EQ(contents(user.path("Sun")), contents(standard.path("Space/Sun")));
    EXPECT_EQ(rowsOf(browser->userCamsList), userRows + QStringList{user.path("Sun")});
    EXPECT_EQ(browser->currList, browser->camsList);
    EXPECT_EQ(browser->camsList->GetSelectedItem(), standard.path("Space/Sun"));

    QString refusal, reason;
    // A second copy of the same item meets a file of that name. The answer reads the box and
    // returns 0.
    dialogs.then([&](QDialog &dialog) {
        refusal = static_cast<QMessageBox &>(dialog).text();
        reason = static_cast<QMessageBox &>(dialog).informativeText();
        return 0;
    });
    browser->MoveToUsers();
    ASSERT_TRUE(Fixtures::waitUntil([&] { return !refusal.isEmpty(); }));
    EXPECT_EQ(refusal, u"A problem ocurred while copying the 'Sun' file or folder. Probably already exists a "
                       u"item with the same name in the 'User Cams' folder.");
    // The reason is the system's text for EEXIST.
    EXPECT_EQ(reason, qt_error_string(EEXIST));
    // No second row was added.
    EXPECT_EQ(rowsOf(browser->userCamsList).size(), userRows.size() + 1);
}

TEST_F(BrowserCommands, ARowsMenuOffersWhatItsListAllows)
{
    struct Row
    {
        const char *name;
        bool standardList;
        const char *item;
        QStringList texts;
    };
    // Edit is offered only for link files, and Copy To 'User Cams' only in the standard list; Show
    // in File Manager and Delete appear on every row.
    const Row rows[] = {
        {"link file, standard", true, "Space/Sun", {"Edit…", "Show in File Manager", "Copy To 'User Cams'", "Delete"}},
        {"folder, standard", true, "Space/", {"Show in File Manager", "Copy To 'User Cams'", "Delete"}},
        {"link file, user", false, "Harbour", {"Edit…", "Show in File Manager", "Delete"}},
        {"folder, user", false, "Trips/", {"Show in File Manager", "Delete"}},
    };
    for (const Row &row : rows) {
        CFileList *list = row.standardList ? browser->camsList : browser->userCamsList;
        browser->Tabs->setValue(row.standardList ? 0 : 1);
        const QString item = (row.standardList ? standard : user).path(QString::fromUtf8(row.item));
        // Opens the folders on the path so the row is listed, then clears the selection, so the
        // check below shows that the context click selected the row.
        list->OpenFolderItem(item);
        list->SelectNone();
        Q_EMIT list->CellContextClick(rowsOf(list).indexOf(item), QPoint());
        EXPECT_EQ(textsOf(browser->WinContextMenu), row.texts) << row.name;
        EXPECT_EQ(list->GetSelectedItem(), item) << row.name;
        browser->WinContextMenu->hide();
    }
    // The chosen row runs its command on the selected item, once whatever chose it (a
    // click, a screen reader's press) has its answer.
    trigger(browser->WinContextMenu, QStringLiteral("Delete"), false);
    EXPECT_FALSE(dialogs.seen().contains(QStringLiteral("TrashQuestion")));
    QCoreApplication::processEvents();
    EXPECT_EQ(dialogs.seen().constLast(), u"TrashQuestion");
}

// From the keyboard, the Menu key (as the platform tells it) and Shift+F10 open the menu
// of the row the keys are on, over that row, wherever the pointer is.
TEST_F(BrowserCommands, TheKeyboardOpensTheMenuOfItsRowOverIt)
{
    // Shown and active, so key events and focus reach the list.
    browser->show();
    browser->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(browser));
    QCoreApplication::sendPostedEvents(browser, QEvent::MetaCall); // made reachable once on screen
    CFileList *list = browser->camsList;
    const QString item = standard.path(QStringLiteral("Space/Sun"));
    select(list, item);
    list->setFocus(Qt::TabFocusReason);
    // The selected row's cell, in global coordinates.
    const QRect cell(list->viewport()->mapToGlobal(list->visualRect(list->currentIndex()).topLeft()),
                     list->visualRect(list->currentIndex()).size());

    const struct
    {
        const char *name;
        std::function<void()> ask;
    } rows[] = {
        {"MenuKey",
         [list] {
             // The Menu key as the platform reports it: a keyboard context event at the centre of
             // the list's cursor rectangle.
             const QPoint at = list->inputMethodQuery(Qt::ImCursorRectangle).toRect().center();
             QContextMenuEvent asked(QContextMenuEvent::Keyboard, at, list->mapToGlobal(at));
             QCoreApplication::sendEvent(list, &asked);
         }},
        {"ShiftF10", [list] { QTest::keyClick(list, Qt::Key_F10, Qt::ShiftModifier); }},
    };
    for (const auto &row : rows) {
        // The pointer is put far from the cell, so a menu over the cell cannot be following the
        // pointer.
        QCursor::setPos(cell.bottomRight() + QPoint(300, 200));
        row.ask();
        EXPECT_TRUE(browser->WinContextMenu->isVisible()) << row.name;
        EXPECT_EQ(textsOf(browser->WinContextMenu),
                  (QStringList{"Edit…", "Show in File Manager", "Copy To 'User Cams'", "Delete"}))
            << row.name;
        // The menu's top-left corner falls inside the row's cell.
        EXPECT_TRUE(cell.contains(browser->WinContextMenu->geometry().topLeft())) << row.name;
        EXPECT_EQ(list->GetSelectedItem(), item) << row.name;
        browser->WinContextMenu->hide();
    }
}

TEST_F(BrowserCommands, ThePicturesMenuNeedsAPicture)
{
    // With no picture the menu does not open; with one it offers Copy and Export.
    browser->imagen->SetPicture(QImage());
    Q_EMIT browser->imagen->DoContextualClick();
    EXPECT_FALSE(browser->WinContextMenu->isVisible());
    QImage picture(8, 8, QImage::Format_RGB32);
    picture.fill(Qt::blue);
    browser->imagen->SetPicture(picture);
    Q_EMIT browser->imagen->DoContextualClick();
    EXPECT_EQ(textsOf(browser->WinContextMenu), (QStringList{"Copy Picture", "Export Picture…"}));
    browser->WinContextMenu->hide();
    trigger(browser->WinContextMenu, QStringLiteral("Copy Picture"));
    // Copy Picture puts the blue picture on the clipboard.
    EXPECT_EQ(QGuiApplication::clipboard()->image().pixelColor(0, 0), QColor(Qt::blue));
}

// Export writes the shown picture where the chooser says; a name the system refuses
// (too long, in no folder, of no picture kind) is told and nothing is written.
TEST_F(BrowserCommands, ExportToldWhenTheChosenFileCannotBeWritten)
{
    QTemporaryDir target;
    QImage picture(8, 8, QImage::Format_RGB32);
    picture.fill(Qt::blue);
    browser->imagen->SetPicture(picture);
    // A 300-character name is longer than common file systems allow, a missing folder cannot hold
    // the file, and a name with no suffix names no picture format. Only the "Good" row is written.
    const struct {
        const char *name;
        QString chosen;
        bool written;
    } rows[] = {
        {"TooLong", target.filePath(QString(300, u'x') + u".png"), false},
        {"NoSuchFolder", target.filePath(QStringLiteral("missing/cam.png")), false},
        {"NoPictureKind", target.filePath(QStringLiteral("cam")), false},
        {"Good", target.filePath(QStringLiteral("cam.png")), true},
    };
    for (const auto &row : rows) {
        ScriptedDialogs script;
        // The file chooser answers with the row's path.
        script.answerFileChoosersWith({row.chosen});
        Q_EMIT browser->imagen->DoContextualClick();
        browser->WinContextMenu->hide();
        trigger(browser->WinContextMenu, QStringLiteral("Export Picture…"));
        // A failed export shows ExportError alone. A file that was never written reads as a null
        // image, whose colour is the invalid QColor().
        EXPECT_EQ(script.seen(), row.written ? QStringList() : QStringList{QStringLiteral("ExportError")}) << row.name;
        EXPECT_EQ(QImage(row.chosen).pixelColor(0, 0), row.written ? QColor(Qt::blue) : QColor()) << row.name;
    }
    EXPECT_EQ(QDir(target.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList{"cam.png"});
}

// Every button shows the colour icon its table names, from our own artwork.
TEST_F(BrowserCommands, ButtonsShowTheirColourIcons)
{
    // The colour icons are registered before a browser is built, so the browser is made afresh.
    delete ExplorerWin::instance();
    Pictures::registerColorIcons();
    browser = ExplorerWin::instance();
    // Compares a shown image with the icon scaled to the same size, both in one pixel format; a
    // missing icon never matches.
    auto same = [](const QImage &shown, int id) {
        const QImage icon = Pictures::colorIcon(id);
        return !icon.isNull()
            && shown.convertToFormat(QImage::Format_ARGB32_Premultiplied)
                   == icon.scaled(shown.size()).convertToFormat(QImage::Format_ARGB32_Premultiplied);
    };
    const std::pair<MSXButton *, int> toolBar[] = {
        {browser->newCamBut, 128}, {browser->editbut, 131}, {browser->searchBut, 154}, {browser->dragBut, 157},
        {browser->voteBut, 156},   {browser->deskBut, 143}, {browser->mailBut, 148},
    };
    for (const auto &[button, id] : toolBar)
        EXPECT_TRUE(same(button->Icon(), id)) << id;
    const std::pair<QToolButton *, int> others[] = {
        {browser->linksBut, 137}, {browser->tearBut, 132}, {browser->timeMenu, 135}, {browser->fitBut, 259},
    };
    for (const auto &[button, id] : others)
        EXPECT_TRUE(same(button->icon().pixmap(16, 16).toImage(), id)) << id;
    EXPECT_TRUE(browser->newCamBut->isEnabled());
    // These icons must also exist, though neither table puts them on a button.
    for (const int id : {129, 145, 147, 153, 400, 403})
        EXPECT_FALSE(ControlResources::colorIcon(id).isNull()) << id;
}

TEST_F(BrowserCommands, ContactRowsWriteMailOrSayThePagerIsNotThereYet)
{
    // The arguments in order are address, rate index, name, info, email and ICQ number, as the
    // menu rows below show.
    auto cam = std::make_shared<CWebCam>(server.url(QStringLiteral("/cam.jpg")), 0, QStringLiteral("Harbour"),
                                         QString(), QStringLiteral("owner@example.org"), QStringLiteral("123456"));
    browser->GetNewWebCam(cam);
    // One row for each contact the record has, each named by its kind.
    EXPECT_EQ(textsOf(browser->messageMenu), (QStringList{"email: owner@example.org", "ICQ: 123456"}));
    EXPECT_TRUE(browser->mailBut->isEnabled());
    trigger(browser->messageMenu, QStringLiteral("email: owner@example.org"));
    // Once its choice has its answer.
    trigger(browser->messageMenu, QStringLiteral("ICQ: 123456"), false);
    EXPECT_TRUE(dialogs.seen().isEmpty());
    QCoreApplication::processEvents();
    // The email row opened a mailto URL, and the ICQ row said that feature is not there.
    EXPECT_EQ(dialogs.urls(), QStringList{"mailto:owner@example.org"});
    EXPECT_EQ(dialogs.seen(), QStringList{"NotImplemented"});

    // An address that would add to the mail is not handed on.
    auto crafted = std::make_shared<CWebCam>(server.url(QStringLiteral("/cam.jpg")), 0, QStringLiteral("Trap"),
                                             QString(), QStringLiteral("a@b.example?attach=/etc/passwd"), QString());
    browser->GetNewWebCam(crafted);
    trigger(browser->messageMenu, QStringLiteral("email: a@b.example?attach=/etc/passwd"));
    EXPECT_EQ(dialogs.urls().size(), 1);
    EXPECT_EQ(dialogs.seen().constLast(), u"MailAddressError");
}

TEST_F(BrowserCommands, TearingOffHandsTheWebcamAndItsPictureToAWindowOfItsOwn)
{
    browser->tearBut->click();
    Q_EMIT browser->voteBut->Action(QString(), -2);
    // With no webcam on show, both Tear Off and Vote say so instead of acting.
    EXPECT_EQ(dialogs.seen(), (QStringList{"NoWebCamToTearOff", "NoWebCamToVote"}));

    server.setDefaultReply(Reply::ok(jpegOf(Qt::green)));
    auto cam = std::make_shared<CWebCam>(server.url(QStringLiteral("/cam.jpg")), 0, QStringLiteral("Harbour"),
                                         QString(), QString(), QString());
    browser->GetNewWebCam(cam);
    ASSERT_TRUE(Fixtures::waitUntil([this] { return !browser->imagen->GetPicture().isNull(); }));
    browser->timeMenu->menu()->actions().constLast()->trigger(); // "Immediately"
    browser->tearBut->click();
    // One window joined CamWins, at index 1 after the list's own entry. It carries the webcam's
    // address, name and picture, and the rate chosen.
    ASSERT_EQ(app.CamWins.size(), 2);
    auto *window = dynamic_cast<FakeTornOffWindow *>(app.CamWins.at(1));
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->url(), cam->wcURL);
    EXPECT_EQ(window->title(), u"Harbour");
    EXPECT_EQ(window->picture().size(), QSize(64, 48));
    EXPECT_EQ(window->rate, 8);
    EXPECT_TRUE(window->isVisible());
    // The webcam left the browser, taking its picture with it.
    EXPECT_EQ(browser->currCam(), nullptr);
    // The picture went with the webcam: no picture stands under the words of none.
    EXPECT_TRUE(browser->imagen->GetPicture().isNull());
    EXPECT_EQ(browser->infoText->text(), u"No webcam being displayed.");
    // Deleting the window takes it off the list.
    delete window;
    EXPECT_EQ(app.CamWins.size(), 1);

    // Tear Off WebCam of the Windows menu (Ctrl+T), the same.
    browser->GetNewWebCam(cam);
    ASSERT_TRUE(Fixtures::waitUntil([this] { return !browser->imagen->GetPicture().isNull(); }));
    // MenuAction returns true for a command it handled.
    EXPECT_TRUE(browser->MenuAction(QStringLiteral("WindowsTearoffWebCam"), 0));
    ASSERT_EQ(app.CamWins.size(), 2);
    EXPECT_TRUE(browser->imagen->GetPicture().isNull());
    EXPECT_EQ(browser->infoText->text(), u"No webcam being displayed.");
    delete app.CamWins.at(1);

    // No window can be made: the user is told and the browser goes on.
    browser->GetNewWebCam(cam);
    ASSERT_TRUE(Fixtures::waitUntil([this] { return !browser->imagen->GetPicture().isNull(); }));
    // The parts now refuse to make windows.
    parts.refuseWindows = true;
    browser->tearBut->click();
    EXPECT_EQ(dialogs.seen().constLast(), u"Alerta");
    // The webcam stays on show in the browser.
    EXPECT_EQ(browser->currCam(), cam);
}

// A browser smaller than the picture shows a smaller copy of it; the torn-off window is
// made for the picture itself.
TEST_F(BrowserCommands, TearingOffFromASmallBrowserSizesTheWindowForThePictureItself)
{
    QImage picture(1280, 960, QImage::Format_RGB32);
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x)
            picture.setPixel(x, y, qRgb(x / 5, y / 4, (x + y) / 9));
    QByteArray jpeg;
    QBuffer buffer(&jpeg);
    buffer.open(QIODevice::WriteOnly);
    ASSERT_TRUE(picture.save(&buffer, "JPEG", 85));
    server.setDefaultReply(Reply::ok(jpeg));
    // Shown at 500 by 400 with fit on, so the browser shows a smaller copy of the 1280 by 960
    // picture.
    browser->show();
    browser->resize(500, 400);
    browser->fitBut->setChecked(true);
    auto cam = std::make_shared<CWebCam>(server.url(QStringLiteral("/cam.jpg")), 0, QStringLiteral("Harbour"),
                                         QString(), QString(), QString());
    browser->GetNewWebCam(cam);
    ASSERT_TRUE(Fixtures::waitUntil([this] { return !browser->imagen->GetPicture().isNull(); }));
    ASSERT_LT(browser->imagen->GetPicture().width(), 1280) << "the browser shows a smaller copy";
    browser->tearBut->click();
    ASSERT_EQ(app.CamWins.size(), 2);
    auto *window = dynamic_cast<FakeTornOffWindow *>(app.CamWins.at(1));
    ASSERT_NE(window, nullptr);
    // The window is sized for the full picture, not for the browser's copy.
    EXPECT_EQ(window->pictureSize, QSize(1280, 960));
    delete window;
}

TEST_F(BrowserCommands, ToolBarButtonsHaveTheirLook)
{
    // Two groups of buttons, each with its own background ids; every button has an icon.
    for (MSXButton *button : {browser->newCamBut, browser->editbut, browser->searchBut, browser->newFoldBut,
                              browser->delBut}) {
        EXPECT_FALSE(button->Icon().isNull());
        EXPECT_EQ(button->upBackground(), 6000);
        EXPECT_EQ(button->textSize(), 9);
    }
    for (MSXButton *button : {browser->dragBut, browser->voteBut, browser->deskBut, browser->mailBut}) {
        EXPECT_FALSE(button->Icon().isNull());
        EXPECT_EQ(button->upBackground(), 5000);
        EXPECT_EQ(button->downBackground(), 5001);
        EXPECT_EQ(button->toggledBackground(), 5002);
    }
}

TEST_F(BrowserCommands, AClipNeedsAPicture)
{
    browser->imagen->SetPicture(QImage());
    // A drag from the clip button with no picture beeps once.
    Q_EMIT browser->dragBut->MouseDown(3, 3);
    EXPECT_EQ(dialogs.beeps(), 1);
}

struct DropCase
{
    const char *name;
    // Puts the address in as plain text.
    bool text;
    // Puts the address in as a URL. When text is there too, the URL gets "?other", so the checks
    // show which of the two the browser took.
    bool link;
    // Sets the AutoAdd preference, under which the dropped address is offered for adding.
    bool autoAdd;
};

void PrintTo(const DropCase &row, std::ostream *out) { *out << row.name; }

class AddressDrops : public BrowserCommands, public ::testing::WithParamInterface<DropCase>
{
};

TEST_P(AddressDrops, AreViewedOnceAndOfferedForAddingWhenAsked)
{
    const DropCase &drop = GetParam();
    REALEasyPrefs::SetPrefBoolean(QStringLiteral("AutoAdd"), drop.autoAdd);
    const QString address = server.url(QStringLiteral("/dropped.jpg"));
    QMimeData data;
    if (drop.text)
        data.setText(address);
    if (drop.link)
        data.setUrls({QUrl(drop.text ? address + QStringLiteral("?other") : address)});
    // Sent as a drag enter and then a drop at the same point, as a real drag would send them.
    QDragEnterEvent enter(QPoint(400, 300), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(browser, &enter);
    EXPECT_TRUE(enter.isAccepted());
    QDropEvent dropped(QPointF(400, 300), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(browser, &dropped);

    // The text wins over the URL when both are there: the field and the opened webcam carry the
    // plain address.
    EXPECT_EQ(browser->urlText->text(), address);
    ASSERT_NE(browser->currCam(), nullptr);
    EXPECT_EQ(browser->currCam()->wcURL, address);
    // The NewCamDlog comes only with AutoAdd on.
    EXPECT_EQ(dialogs.seen(), drop.autoAdd ? QStringList{"NewCamDlog"} : QStringList());
    // The drop does not switch to the user's library.
    EXPECT_EQ(browser->currList, browser->camsList);
}

// caseName names each instance by its name field.
INSTANTIATE_TEST_SUITE_P(Browser, AddressDrops,
                         ::testing::Values(DropCase{"text", true, false, false}, DropCase{"link", false, true, false},
                                           DropCase{"text and link", true, true, true},
                                           DropCase{"text, adding", true, false, true}),
                         caseName<DropCase>);

TEST_F(BrowserCommands, ARefusedDroppedAddressIsNotOfferedForAdding)
{
    REALEasyPrefs::SetPrefBoolean(QStringLiteral("AutoAdd"), true);
    QMimeData data;
    // An ftp address is shown in the field but is not offered for adding.
    data.setText(QStringLiteral("ftp://127.0.0.1/cam.jpg"));
    QDragEnterEvent enter(QPoint(400, 300), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(browser, &enter);
    QDropEvent dropped(QPointF(400, 300), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(browser, &dropped);
    EXPECT_EQ(browser->urlText->text(), u"ftp://127.0.0.1/cam.jpg");
    EXPECT_FALSE(dialogs.seen().contains(u"NewCamDlog"));
}

// Nearly every webcam's address ends in ".jpg", and so does the name proposed for it: the
// webcam saved under that name is a webcam in the list at once and after a fresh read,
// as at the next start.
TEST_F(BrowserCommands, AWebcamSavedUnderTheNameProposedForADroppedAddressIsListed)
{
    REALEasyPrefs::SetPrefBoolean(QStringLiteral("AutoAdd"), true);
    const QString address = server.url(QStringLiteral("/p/cam.jpg"));
    QString proposed;
    dialogs.then([&](QDialog &dialog) {
        proposed = dialog.findChild<QLineEdit *>(QStringLiteral("nameField"))->text();
        dialog.findChild<QPushButton *>(QStringLiteral("okbut"))->click();
        return dialog.result();
    });
    dropText(browser, address);

    ASSERT_EQ(dialogs.seen(), QStringList{"NewCamDlog"});
    EXPECT_EQ(proposed, QStringLiteral("127.0.0.1-%1-p-cam.jpg").arg(server.serverPort()));
    const QString path = user.path(proposed);
    ASSERT_TRUE(contents(path).startsWith(QByteArray(address.toUtf8() + '\n')));
    CFileList *list = browser->userCamsList;
    // The type of the row with this path, or "no row" when there is none.
    const auto typeOfRow = [list](const QString &item) {
        for (int r = 0; r < list->rowCount(); ++r) {
            if (list->rowPath(r) == item)
                return list->fileListModel()->row(r).typeName;
        }
        return QStringLiteral("no row");
    };
    EXPECT_EQ(list->GetSelectedItem(), path);
    // Although the name ends in ".jpg", the new file is typed "text", like the other link files.
    EXPECT_EQ(typeOfRow(path), u"text") << "shown with the webcam's icon";

    list->Explore(user.root());
    EXPECT_EQ(typeOfRow(path), u"text") << "read afresh";
    CFileList fresh;
    fresh.AddType(QStringLiteral("text"));
    fresh.Explore(user.root());
    EXPECT_TRUE(rowsOf(&fresh).contains(path));
}

TEST_F(BrowserCommands, FilesDroppedOnTheWindowAreRefused)
{
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(user.path("Harbour"))});
    data.setText(user.path("Harbour"));
    QDragEnterEvent enter(QPoint(400, 300), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    // Marked not accepted beforehand, so only the browser's handler could have accepted it.
    enter.setAccepted(false);
    QApplication::sendEvent(browser, &enter);
    EXPECT_FALSE(enter.isAccepted());
    QDropEvent dropped(QPointF(400, 300), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(browser, &dropped);
    // Neither the address field nor the webcam on show takes the file.
    EXPECT_TRUE(browser->urlText->text().isEmpty());
    EXPECT_EQ(browser->currCam(), nullptr);
}

// Where a new, edited or copied row goes, in a user library with an open folder and
// rows that sort after every new name: at the top level a row joins the end of the
// list; inside a folder the folder is read afresh, in name order, its open folders
// closed. Read afresh, the library is in name order whatever was added last.
enum class Command { NewWebCam, NewFolder, Edit, CopyToUser };

struct PlacementCase
{
    const char *name;
    Command command;
    const char *item; // the row selected first: a user row, or a standard one to copy
    const char *typed; // the name typed in the dialog; empty keeps the name
    // The user rows expected right after the command, in display order.
    std::vector<const char *> rows;
    // The selection expected afterwards; empty means the selection from before the command is
    // kept.
    const char *selected;
    std::vector<const char *> afresh; // after listing the library again, "Trips" open
};

void PrintTo(const PlacementCase &row, std::ostream *out) { *out << row.name; }

// Traced: at the top level, "beach" joins the end after Wharf. Read afresh, name order puts it
// first, and "Trips/nendaz" sorts before "Trips/Zoo/", so upper and lower case sort together.
// Inside a folder, the new "Bay" lands between Alps and Matterhorn, and Zoo closes and loses its
// Cam row.
const PlacementCase kPlacements[] = {
    {"NewWebCamAtTheTop", Command::NewWebCam, "", "beach",
     {"Harbour", "Trips/", "Trips/Alps", "Trips/Matterhorn", "Trips/Zoo/", "Trips/Zoo/Cam", "Wharf", "beach"},
     "beach",
     {"beach", "Harbour", "Trips/", "Trips/Alps", "Trips/Matterhorn", "Trips/Zoo/", "Wharf"}},
    {"NewFolderAtTheTop", Command::NewFolder, "Harbour", "Cove",
     {"Harbour", "Trips/", "Trips/Alps", "Trips/Matterhorn", "Trips/Zoo/", "Trips/Zoo/Cam", "Wharf", "Cove/"},
     "Cove/",
     {"Cove/", "Harbour", "Trips/", "Trips/Alps", "Trips/Matterhorn", "Trips/Zoo/", "Wharf"}},
    {"EditedAtTheTopUnchanged", Command::Edit, "Harbour", "",
     {"Trips/", "Trips/Alps", "Trips/Matterhorn", "Trips/Zoo/", "Trips/Zoo/Cam", "Wharf", "Harbour"},
     "Harbour",
     {"Harbour", "Trips/", "Trips/Alps", "Trips/Matterhorn", "Trips/Zoo/", "Wharf"}},
    {"EditedAtTheTopRenamed", Command::Edit, "Harbour", "Anchorage",
     {"Trips/", "Trips/Alps", "Trips/Matterhorn", "Trips/Zoo/", "Trips/Zoo/Cam", "Wharf", "Anchorage"},
     "Anchorage",
     {"Anchorage", "Trips/", "Trips/Alps", "Trips/Matterhorn", "Trips/Zoo/", "Wharf"}},
    {"CopiedWebCam", Command::CopyToUser, "Space/Sun", "",
     {"Harbour", "Trips/", "Trips/Alps", "Trips/Matterhorn", "Trips/Zoo/", "Trips/Zoo/Cam", "Wharf", "Sun"},
     "",
     {"Harbour", "Sun", "Trips/", "Trips/Alps", "Trips/Matterhorn", "Trips/Zoo/", "Wharf"}},
    {"CopiedFolder", Command::CopyToUser, "Space/", "",
     {"Harbour", "Trips/", "Trips/Alps", "Trips/Matterhorn", "Trips/Zoo/", "Trips/Zoo/Cam", "Wharf", "Space/"},
     "",
     {"Harbour", "Space/", "Trips/", "Trips/Alps", "Trips/Matterhorn", "Trips/Zoo/", "Wharf"}},
    // Named as most webcams' addresses end: a webcam all the same, from the moment it is added.
    {"NewWebCamNamedLikeAPicture", Command::NewWebCam, "", "x.jpg",
     {"Harbour", "Trips/", "Trips/Alps", "Trips/Matterhorn", "Trips/Zoo/", "Trips/Zoo/Cam", "Wharf", "x.jpg"},
     "x.jpg",
     {"Harbour", "Trips/", "Trips/Alps", "Trips/Matterhorn", "Trips/Zoo/", "Wharf", "x.jpg"}},
    {"CopiedWebCamNamedLikeAPicture", Command::CopyToUser, "Space/x.jpg", "",
     {"Harbour", "Trips/", "Trips/Alps", "Trips/Matterhorn", "Trips/Zoo/", "Trips/Zoo/Cam", "Wharf", "x.jpg"},
     "",
     {"Harbour", "Trips/", "Trips/Alps", "Trips/Matterhorn", "Trips/Zoo/", "Wharf", "x.jpg"}},
    {"NewWebCamInAFolder", Command::NewWebCam, "Trips/", "Bay",
     {"Harbour", "Trips/", "Trips/Alps", "Trips/Bay", "Trips/Matterhorn", "Trips/Zoo/", "Wharf"},
     "Trips/Bay",
     {"Harbour", "Trips/", "Trips/Alps", "Trips/Bay", "Trips/Matterhorn", "Trips/Zoo/", "Wharf"}},
    {"NewFolderInAFolder", Command::NewFolder, "Trips/Zoo/Cam", "Lake",
     {"Harbour", "Trips/", "Trips/Alps", "Trips/Matterhorn", "Trips/Zoo/", "Trips/Zoo/Cam", "Trips/Zoo/Lake/", "Wharf"},
     "Trips/Zoo/Lake/",
     {"Harbour", "Trips/", "Trips/Alps", "Trips/Matterhorn", "Trips/Zoo/", "Wharf"}},
    {"EditedInAFolderUnchanged", Command::Edit, "Trips/Alps", "",
     {"Harbour", "Trips/", "Trips/Alps", "Trips/Matterhorn", "Trips/Zoo/", "Wharf"},
     "Trips/Alps",
     {"Harbour", "Trips/", "Trips/Alps", "Trips/Matterhorn", "Trips/Zoo/", "Wharf"}},
    {"EditedInAFolderRenamed", Command::Edit, "Trips/Alps", "nendaz",
     {"Harbour", "Trips/", "Trips/Matterhorn", "Trips/nendaz", "Trips/Zoo/", "Wharf"},
     "Trips/nendaz",
     {"Harbour", "Trips/", "Trips/Matterhorn", "Trips/nendaz", "Trips/Zoo/", "Wharf"}},
};

class RowPlacement : public BrowserFixture, public ::testing::WithParamInterface<PlacementCase>
{
public:
    // Space/x.jpg gives a standard link file whose name ends in ".jpg", and Trips/Zoo/Cam gives a
    // folder inside a folder to open.
    RowPlacement()
        : BrowserFixture({"Space/Sun", "Space/Corona", "Space/x.jpg", "ZozodEved/Sun"},
                         {"Harbour", "Trips/", "Trips/Alps", "Trips/Matterhorn", "Trips/Zoo/", "Trips/Zoo/Cam", "Wharf"})
    {
    }

    // Full user paths for the table's relative items.
    QStringList userPaths(const std::vector<const char *> &items) const
    {
        QStringList paths;
        for (const char *item : items)
            paths << user.path(QString::fromUtf8(item));
        return paths;
    }
};

TEST_P(RowPlacement, FollowsTheListAndTheFolderOrder)
{
    const PlacementCase &c = GetParam();
    const QString typed = QString::fromUtf8(c.typed);
    browser->Tabs->setValue(1);
    CFileList *list = browser->userCamsList;
    // Opens Trips and Trips/Zoo, so the rows under Zoo are listed before the command.
    list->OpenFolderItem(user.path("Trips/Zoo/Cam"));
    const QString item = QString::fromUtf8(c.item);
    if (c.command == Command::CopyToUser)
        select(browser->camsList, standard.path(item));
    else if (item.isEmpty())
        list->SelectNone();
    else
        select(list, user.path(item));
    const QString selectedBefore = list->GetSelectedItem();

    dialogs.then([&typed](QDialog &dialog) {
        if (!typed.isEmpty())
            dialog.findChild<QLineEdit *>(QStringLiteral("nameField"))->setText(typed);
        auto *ok = dialog.findChild<QPushButton *>(QStringLiteral("okbut"));
        (ok ? ok : dialog.findChild<QPushButton *>(QStringLiteral("okBut")))->click();
        return dialog.result();
    });
    switch (c.command) {
    case Command::NewWebCam:
        // NewWebCam takes its address from the address field.
        browser->urlText->setText(QStringLiteral("http://127.0.0.1/new.jpg"));
        browser->NewWebCam();
        break;
    case Command::NewFolder:
        browser->NewFolder();
        break;
    case Command::Edit:
        browser->EditWebCam();
        break;
    case Command::CopyToUser:
        browser->MoveToUsers();
        // Copied on a thread of its own: the rows below are checked once it is there.
        Fixtures::waitUntil([&] { return rowsOf(list) == userPaths(c.rows); });
        break;
    }

    EXPECT_EQ(rowsOf(list), userPaths(c.rows));
    const QString selected = QString::fromUtf8(c.selected);
    EXPECT_EQ(list->GetSelectedItem(), selected.isEmpty() ? selectedBefore : user.path(selected));
    // Every file row is a webcam's, shown with a webcam's icon, whatever its name ends with.
    for (int r = 0; r < list->rowCount(); ++r) {
        const FileListRow &row = list->fileListModel()->row(r);
        if (!row.folder)
            EXPECT_EQ(row.typeName, u"text") << qPrintable(list->rowPath(r));
    }

    // Read afresh with only Trips open, so the table's afresh rows show the library's name order.
    list->Explore(user.root());
    list->OpenFolderItem(user.path("Trips/"));
    EXPECT_EQ(rowsOf(list), userPaths(c.afresh));
}

INSTANTIATE_TEST_SUITE_P(BrowserCommands, RowPlacement, ::testing::ValuesIn(kPlacements),
                         [](const auto &info) { return std::string(info.param.name); });

} // namespace

namespace {

// Shows a picture smaller than it is, too large to be read whole.
void showTooLargeToReadWhole(ExplorerWin &browser)
{
    // An 80 by 60 blue copy is shown for a source said to be 16000 by 12000. The source's read
    // gives a null image, so no full read can succeed.
    QImage held(80, 60, QImage::Format_RGB32);
    held.fill(Qt::blue);
    Utilidades::PictureSource source;
    source.size = {16000, 12000};
    source.read = [](const QSize &) { return QImage(); };
    browser.imagen->SetPicture(held, source);
}

// A picture shown smaller than it is and too large to read whole: Copy puts nothing
// smaller in its place and the information text says so.
TEST_F(BrowserCommands, CopyOfAPictureTooLargeToReadWholeIsTold)
{
    showTooLargeToReadWhole(*browser);
    // Cleared first, so a null clipboard image after the copy shows that nothing was put there.
    QGuiApplication::clipboard()->clear();
    browser->MenuAction(QStringLiteral("EditCopy"), 0);
    // Waits until the information line shows the refusal.
    ASSERT_TRUE(Fixtures::waitUntil([&] { return browser->infoText->text() == u"This picture is too large to be copied."; }));
    EXPECT_TRUE(QGuiApplication::clipboard()->image().isNull());
}

// The refusal stays over the next picture's information for a few seconds, or until
// the next command; then the webcam's information is back.
TEST_F(BrowserCommands, ARefusalStaysReadableOverTheRefresh)
{
    // A refresh one millisecond before kHoldMs keeps the refusal, and a refresh at kHoldMs finds
    // it gone. A Copy that goes through ends the refusal at once.
    const struct
    {
        const char *name;
        qint64 later;     // on the window's clock, when the refresh comes
        bool nextCommand; // a Copy that goes through comes first
        bool stays;
    } rows[] = {
        {"refresh within the hold", HeldStatus::kHoldMs - 1, false, true},
        {"refresh after the hold", HeldStatus::kHoldMs, false, false},
        {"the next command", 0, true, false},
    };
    server.setDefaultReply(Reply::ok(jpegOf(Qt::green)));
    // A stopped rate, so pictures come only when the test asks for them with UpdateCurrentWebCam.
    auto cam = std::make_shared<CWebCam>(server.url(QStringLiteral("/cam.jpg")), RefreshRate::kStopped,
                                         QStringLiteral("Harbour"), QStringLiteral("The old port"), QString(),
                                         QString());
    const QString refusal = QStringLiteral("This picture is too large to be copied.");
    qint64 now = 0;
    // The hold reads now as its clock, so the test moves time by hand.
    browser->infoHold->setClock([&now] { return now; });
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        browser->GetNewWebCam(cam);
        ASSERT_TRUE(Fixtures::waitUntil([this] { return !browser->imagen->GetPicture().isNull(); }));
        EXPECT_EQ(browser->infoText->text(), u"Harbour: The old port");
        // The clock is set to 0 before the refusal is shown, so each row's later offset counts
        // from it.
        now = 0;
        const QImage readable = browser->imagen->GetPicture();
        showTooLargeToReadWhole(*browser);
        browser->MenuAction(QStringLiteral("EditCopy"), 0);
        ASSERT_TRUE(Fixtures::waitUntil([&] { return browser->infoText->text() == refusal; }));

        now += row.later;
        if (row.nextCommand) {
            // A picture that can be read whole, so this Copy goes through.
            browser->imagen->SetPicture(readable);
            QGuiApplication::clipboard()->clear();
            browser->MenuAction(QStringLiteral("EditCopy"), 0);
            ASSERT_TRUE(Fixtures::waitUntil([] { return !QGuiApplication::clipboard()->image().isNull(); }));
        }
        // Counts the pictures the refresh cycle shows.
        QSignalSpy refreshed(browser->cycle, &PictureDownloadCycle::pictureShown);
        browser->UpdateCurrentWebCam();
        // The information is said as the picture is shown, before the wait ends.
        ASSERT_TRUE(Fixtures::waitUntil([&] { return refreshed.size() == 1; }));
        EXPECT_EQ(browser->infoText->text(), row.stays ? refusal : QStringLiteral("Harbour: The old port"));
        if (!row.stays)
            continue;
        // The hold ends at its time with nothing more from the refresh: its last word is back.
        now = HeldStatus::kHoldMs - 1;
        // wake makes the hold check its clock now. One millisecond before kHoldMs the refusal
        // stays; at kHoldMs the webcam's information is back and the hold is over.
        TestHold::wake(*browser->infoHold);
        EXPECT_EQ(browser->infoText->text(), refusal) << "a moment before the hold's end";
        now = HeldStatus::kHoldMs;
        TestHold::wake(*browser->infoHold);
        EXPECT_EQ(browser->infoText->text(), u"Harbour: The old port") << "at the hold's end";
        EXPECT_FALSE(browser->infoHold->isHolding());
    }
}

} // namespace
