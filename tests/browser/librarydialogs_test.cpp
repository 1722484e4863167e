/*
 * Drives the New WebCam and New Folder dialogs through ScriptedDialogs, which queues one handler
 * for each dialog or message box in the order they open and records their object names in seen().
 * A fixture builds a small library tree (two folders, a webcam file Paris and a file Harbour),
 * points the dialog context at it and resets stored preferences before and after each test. Tests
 * check accessible names, keyboard handling, name and text validation, the exact bytes written to
 * webcam files, error notes for failed writes, and the location list.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <functional>
#include <iterator>
#include <memory>

#include <QClipboard>
#include <QComboBox>
#include <QGuiApplication>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTextBoundaryFinder>
#include <QTest>

#include "app/menubar.h"
#include "app/scripteddialogs.h"
#include "common/accessibletree.h"
#include "browser/cfilelist.h"
#include "browser/newcamdlog.h"
#include "browser/newfolddlog.h"
#include "fixtures/textfit.h"
#include "librarytree.h"
#include "shared/realeasyprefs.h"

namespace {

// An unreadable or missing file returns an empty array, so "nothing written" and "file gone"
// compare the same as an empty file.
QByteArray contents(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Looks a child up by object name. A miss is recorded as a failure that names the field, but
// nullptr is still returned.
template <typename Field>
Field *field(QDialog &dialog, const char *name)
{
    auto *result = dialog.findChild<Field *>(QLatin1String(name));
    EXPECT_NE(result, nullptr) << name;
    return result;
}

// The name field is a QLineEdit and the URL field a QPlainTextEdit, so both widget types are tried
// under the one name before the test fails.
void setText(QDialog &dialog, const char *name, const QString &text)
{
    if (auto *line = dialog.findChild<QLineEdit *>(QLatin1String(name)))
        line->setText(text);
    else if (auto *multi = dialog.findChild<QPlainTextEdit *>(QLatin1String(name)))
        multi->setPlainText(text);
    else
        ADD_FAILURE() << "no field " << name;
}

// New WebCam's OK button is "okbut" while New Folder's is "okBut", so the folder tests pass the
// name.
void clickOk(QDialog &dialog, const char *name = "okbut")
{
    field<QPushButton>(dialog, name)->click();
}

// Saves what the dialog looks like when OCULORA_GRAB_DIR names a folder.
void grabTo(QWidget &dialog, const char *file)
{
    const QString folder = qEnvironmentVariable("OCULORA_GRAB_DIR");
    if (folder.isEmpty())
        return;
    dialog.show();
    // Gives the shown window time to paint before it is grabbed.
    QTest::qWait(100);
    dialog.grab().save(QDir(folder).filePath(QLatin1String(file)));
}

class LibraryDialogs : public ::testing::Test
{
protected:
    // Preferences are reset on both sides of each test, so window bounds saved by one test, such
    // as those checked after New WebCam closes, cannot leak into the next.
    LibraryDialogs() : tree({"Europe/", "Europe/Paris", "Europe/Alps/", "Harbour"})
    {
        REALEasyPrefs::ResetForTests();
        context.libraryFolder = tree.root();
    }
    ~LibraryDialogs() override { REALEasyPrefs::ResetForTests(); }

    LibraryTree tree;
    NewCamDlog::Context context;
};

// Each field of New WebCam is named by its label, on whatever page it stands, and the
// location tree by its own; nothing in the dialog is nameless.
TEST_F(LibraryDialogs, NewWebCamNamesEveryFieldByItsLabel)
{
    NewCamDlog dialog(context);
    EXPECT_EQ(AccessibleTree::nameless(&dialog), QStringList());
    const auto named = [&](const char *name, QAccessible::Role role, const QString &heard) {
        return AccessibleTree::Expected{name, dialog.findChild<QWidget *>(QLatin1String(name)), role, heard};
    };
    EXPECT_EQ(AccessibleTree::misread({
                  named("nameField", QAccessible::EditableText, QStringLiteral("Name:")),
                  named("infoField", QAccessible::EditableText, QStringLiteral("Info:")),
                  named("rateMenu", QAccessible::ComboBox, QStringLiteral("Update")),
                  named("urlField", QAccessible::EditableText, QStringLiteral("Picture's URL:")),
                  named("refField", QAccessible::EditableText, QStringLiteral("Referer:")),
                  named("emailField", QAccessible::EditableText, QStringLiteral("Email:")),
                  named("icqField", QAccessible::EditableText, QStringLiteral("ICQ#:")),
                  named("userNameField", QAccessible::EditableText, QStringLiteral("User Name:")),
                  named("passwordField", QAccessible::EditableText, QStringLiteral("Password:")),
                  named("LocList", QAccessible::Tree, QStringLiteral("File Location")),
              }),
              QStringList());
}

// Alt and any letter types nothing into the name of New WebCam or New Folder: a letter a
// control marks takes the focus there (or shows its page), any other does nothing; the
// name keeps its text and the dialog stays up.
TEST_F(LibraryDialogs, AltAndALetterTypesNothingIntoTheName)
{
    // Installs the program's shortcuts so that an Alt+letter shortcut could in principle reach the
    // open dialog.
    Menu(); // the program's keys, as in every run of it
    const struct
    {
        const char *name;
        std::function<std::unique_ptr<QDialog>()> make;
    } rows[] = {
        {"NewWebCam", [this] { return std::unique_ptr<QDialog>(new NewCamDlog(context)); }},
        {"NewFolder", [this] { return std::unique_ptr<QDialog>(new NewFoldDlog(tree.root())); }},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        const std::unique_ptr<QDialog> dialog = row.make();
        // Modal and active, so the key clicks go to this dialog and not to a window behind it.
        dialog->setModal(true);
        dialog->show();
        dialog->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(dialog.get()));
        auto *name = field<QLineEdit>(*dialog, "nameField");
        name->setText(QStringLiteral("Harbour"));
        for (int key = Qt::Key_A; key <= Qt::Key_Z; ++key) {
            for (const Qt::KeyboardModifiers held : {Qt::KeyboardModifiers(Qt::AltModifier), Qt::AltModifier | Qt::ShiftModifier}) {
                // Page 0 is restored before each key, because a letter may switch pages and the
                // name field lives on page 0.
                if (auto *pages = dialog->findChild<QTabWidget *>())
                    pages->setCurrentIndex(0);
                name->setFocus();
                // With the whole text selected, any letter that leaked through would replace
                // "Harbour" and the check below would catch it.
                name->selectAll();
                QTest::keyClick(name, Qt::Key(key), held);
                EXPECT_EQ(name->text(), u"Harbour") << char(key);
            }
        }
        EXPECT_TRUE(dialog->isVisible());
    }
}

// A note's box is as wide as its title needs, so a window manager shows "Invalid Name"
// whole above a short explanation.
TEST_F(LibraryDialogs, ANoteShowsItsWholeTitle)
{
    ScriptedDialogs script;
    // Starts as a non-empty marker, so the check fails if the note never opens and the handler
    // never runs.
    QStringList cut{QStringLiteral("not shown")};
    script.then([&](QDialog &box) {
        box.show();
        cut = TextFit::cutTitle(box);
        box.reject();
        return box.result();
    });
    // A null parent is passed, so the note is shown with no owning window.
    LibraryDialog::showNote(nullptr, QStringLiteral("NameError"), QStringLiteral("Invalid Name"), QStringLiteral("No."));
    EXPECT_EQ(cut, QStringList());
}

TEST_F(LibraryDialogs, NewWebCamWritesTheEightLinesOfTheFieldsIntoTheChosenFolder)
{
    ScriptedDialogs script;
    // Rate 8 is expected to select menu index 8, "Immediately".
    context.browserRate = 8;
    QString written;
    script.then([&](QDialog &dialog) {
        EXPECT_EQ(field<QComboBox>(dialog, "rateMenu")->currentIndex(), 8);
        EXPECT_EQ(field<QComboBox>(dialog, "rateMenu")->currentText(), u"Immediately");
        EXPECT_EQ(field<QPlainTextEdit>(dialog, "urlField")->toPlainText(), u"http://127.0.0.1/cam.jpg");
        // OK starts disabled because the name is empty, even though an address is given.
        EXPECT_FALSE(field<QPushButton>(dialog, "okbut")->isEnabled());
        EXPECT_EQ(dialog.windowTitle(), u"New WebCam");
        setText(dialog, "nameField", QStringLiteral("Plage"));
        EXPECT_EQ(dialog.windowTitle(), u"\"Plage\" WebCam");
        // An empty name titles the window "Untitled" and disables OK again. Typing a name back
        // enables it.
        setText(dialog, "nameField", QString());
        EXPECT_EQ(dialog.windowTitle(), u"\"Untitled\" WebCam");
        EXPECT_FALSE(field<QPushButton>(dialog, "okbut")->isEnabled());
        setText(dialog, "nameField", QStringLiteral("Plage"));
        EXPECT_EQ(dialog.windowTitle(), u"\"Plage\" WebCam");
        EXPECT_TRUE(field<QPushButton>(dialog, "okbut")->isEnabled());
        field<QComboBox>(dialog, "rateMenu")->setCurrentIndex(2);
        setText(dialog, "infoField", QStringLiteral("Sable à perte de vue"));
        setText(dialog, "userNameField", QStringLiteral("guest"));
        setText(dialog, "passwordField", QStringLiteral("pw"));
        // The proposed folder is the parent of the item passed to NewWebCam: Europe/Paris proposes
        // Europe.
        EXPECT_EQ(static_cast<NewCamDlog &>(dialog).locFolder(), tree.path("Europe"));
        clickOk(dialog);
        return dialog.result();
    });
    NewCamDlog dialog(context);
    written = dialog.NewWebCam(QStringLiteral("http://127.0.0.1/cam.jpg"), tree.path("Europe/Paris"));
    ASSERT_EQ(written, tree.path("Europe/Plage"));
    // The expected file has eight lines: the address, the rate index 2, the literal UserID, user
    // and password joined by a colon, the info text, then three empty lines. The "à" in the info
    // text is expected as a single byte, not its two UTF-8 bytes.
    EXPECT_EQ(contents(written), QByteArray("http://127.0.0.1/cam.jpg\n2\nUserID\nguest:pw\nSable \x88 perte de vue\n\n\n\n"));
    EXPECT_EQ(script.seen(), QStringList{"NewCamDlog"});
    // Closing the dialog is expected to store its bounds under its object name.
    EXPECT_EQ(REALEasyPrefs::GetPrefBounds(QStringLiteral("NewCamDlog"), {}).size(), QSize(351, 465));
}

// Blanks alone (spaces, tabs, line ends) are no address: OK stays off, and nothing is
// written.
TEST_F(LibraryDialogs, BlanksAloneAreNoAddressOfAWebCam)
{
    // Covers spaces alone, a tab alone, and a mix with CR and LF, so the check covers every kind
    // of blank, not only spaces.
    for (const char *blanks : {"   ", "\t", " \n\r\n "}) {
        SCOPED_TRACE(blanks);
        ScriptedDialogs script;
        script.then([&](QDialog &dialog) {
            setText(dialog, "nameField", QStringLiteral("Plage"));
            EXPECT_TRUE(field<QPushButton>(dialog, "okbut")->isEnabled());
            setText(dialog, "urlField", QLatin1String(blanks));
            EXPECT_FALSE(field<QPushButton>(dialog, "okbut")->isEnabled());
            // The disabled OK is clicked anyway. The dialog must still not accept, and the reject
            // below ends it.
            clickOk(dialog);
            dialog.reject();
            return dialog.result();
        });
        NewCamDlog dialog(context);
        // The URL argument is overridden by the blank text typed, so nothing is written and an
        // empty path comes back.
        EXPECT_EQ(dialog.NewWebCam(QStringLiteral("http://127.0.0.1/cam.jpg"), tree.path("Europe")), QString());
        EXPECT_FALSE(QFileInfo::exists(tree.path("Europe/Plage")));
    }
}

TEST_F(LibraryDialogs, NamesAreCheckedAtOkAndTheDialogStaysOpenUntilOneIsAccepted)
{
    ScriptedDialogs script;
    QStringList refusals;
    script.then([&](QDialog &dialog) {
        setText(dialog, "urlField", QStringLiteral("http://127.0.0.1/a.jpg"));
        auto *name = field<QLineEdit>(dialog, "nameField");
        // The colon is dropped as it is typed and one beep is heard, so "a:b" becomes "ab".
        QTest::keyClicks(name, QStringLiteral("a:b"));
        EXPECT_EQ(name->text(), u"ab");
        EXPECT_EQ(script.beeps(), 1);
        QTest::keyClicks(name, QString(40, u'x'));
        // The limit counts what is already there: "ab" plus 40 typed x's stops at 31 characters.
        EXPECT_EQ(name->text().size(), 31);
        // Pasted, too: no name is ever too long to be a file's.
        name->setText(QString(300, u'x'));
        EXPECT_EQ(name->text().size(), 31);
        // Ten names are refused. The first nine are invalid as file names (colon, path separators,
        // leading dot, control characters, NUL, an escape sequence) and each gives a NameError
        // note. "Harbour" is valid but already exists in the root, so it gives a FileError note
        // instead.
        for (const QString &refused :
             {QStringLiteral("pasted:colon"), QStringLiteral("../escape"), QStringLiteral(".hidden"),
              QStringLiteral("/"), QStringLiteral(".."), QStringLiteral("a\tb"), QStringLiteral("a\nb"),
              QString(QStringLiteral("a") + QChar(0) + u'b'), QStringLiteral("\x1b[2J"), QStringLiteral("Harbour")}) {
            name->setText(refused);
            clickOk(dialog);
            EXPECT_NE(dialog.result(), QDialog::Accepted) << qPrintable(refused);
        }
        refusals = script.seen();
        // Differs from the existing file "Harbour" only in case, and is accepted as a new file.
        name->setText(QStringLiteral("harbour"));
        clickOk(dialog);
        return dialog.result();
    });
    NewCamDlog dialog(context);
    const QString written = dialog.NewWebCam({}, {});
    EXPECT_EQ(refusals, QStringList{"NewCamDlog"} + QStringList(9, QStringLiteral("NameError")) + QStringList{"FileError"});
    EXPECT_EQ(written, tree.path("harbour"));
    // Neither refused path reached the disk, including the one that would have left the library
    // folder.
    EXPECT_FALSE(QFile::exists(tree.path("pasted:colon")));
    EXPECT_FALSE(QFile::exists(tree.path("../escape")));
}

// A name typed or pasted up to the limit keeps every character whole: the file written
// is named with them, never with half of one ("?").
TEST_F(LibraryDialogs, ANameAtTheLimitNeverHalvesACharacter)
{
    // The emoji is one code point but two UTF-16 units. The flag is two code points that form one
    // character.
    const QString smile = QStringLiteral("\U0001F600");
    const QString flag = QStringLiteral("\U0001F1EB\U0001F1F7");
    const struct
    {
        const char *name;
        bool folder;
        bool paste;
        QString entered;
        // Worked limits of 31 code points: 30 a's plus the emoji make 31 and are kept whole. 16
        // b's plus 16 emojis are cut to 16 plus 15. 40 CJK characters are cut to 31. 30 d's plus
        // the two-code-point flag would reach 32, and since the flag cannot be split it is dropped
        // whole.
        QString written;
    } rows[] = {
        {"webcam, emoji typed at the limit", false, false, QString(30, u'a') + smile, QString(30, u'a') + smile},
        {"webcam, emojis pasted", false, true, QString(16, u'b') + smile.repeated(16),
         QString(16, u'b') + smile.repeated(15)},
        {"webcam, CJK pasted", false, true, QString(40, QChar(0x6771)), QString(31, QChar(0x6771))},
        {"folder, emoji typed at the limit", true, false, QString(30, u'c') + smile, QString(30, u'c') + smile},
        {"folder, flag pasted across the limit", true, true, QString(30, u'd') + flag, QString(30, u'd')},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        ScriptedDialogs script;
        script.then([&](QDialog &dialog) {
            if (!row.folder)
                setText(dialog, "urlField", QStringLiteral("http://127.0.0.1/a.jpg"));
            auto *name = field<QLineEdit>(dialog, "nameField");
            name->setFocus();
            if (row.paste) {
                QGuiApplication::clipboard()->setText(row.entered);
                name->paste();
            } else {
                // Each character as its key press gives it, an emoji's two halves in one.
                QTextBoundaryFinder characters(QTextBoundaryFinder::Grapheme, row.entered);
                // Walks grapheme boundaries: each step sends the text from the previous boundary
                // up to the next one as a single key event's text.
                for (qsizetype from = 0, to = 0; (to = characters.toNextBoundary()) > 0; from = to)
                    QTest::sendKeyEvent(QTest::Click, name, Qt::Key_unknown, row.entered.mid(from, to - from),
                                        Qt::NoModifier);
            }
            clickOk(dialog, row.folder ? "okBut" : "okbut");
            return dialog.result();
        });
        QString written;
        if (row.folder) {
            NewFoldDlog dialog(tree.root());
            // The folder is made in the root, which is the parent of the file Harbour passed in.
            written = dialog.NewFolder(tree.path("Harbour"));
        } else {
            NewCamDlog dialog(context);
            written = dialog.NewWebCam({}, {});
        }
        EXPECT_EQ(written, tree.path(row.written));
        // As the file system has it.
        EXPECT_TRUE(QDir(tree.root()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).contains(row.written));
    }
}

TEST_F(LibraryDialogs, EditingFillsTheFieldsAndKeepingTheNameRewritesTheSameFile)
{
    // A name stored longer than the typing limit (a standard webcam's, copied) is shown
    // whole and kept: the same file is rewritten, no shorter one written beside it.
    for (const QString &name : {QStringLiteral("Harbour"), QStringLiteral("Marseille Vieux-Port, quai du Port"),
                                QString(QString(30, u'a') + QStringLiteral("\U0001F600\U0001F601"))}) {
        SCOPED_TRACE(name.toStdString());
        LinkFileForm stored;
        stored.name = name;
        stored.url = QStringLiteral("http://127.0.0.1/h.jpg");
        stored.rate = 7; // not offered by the menu: shown and written as 0
        stored.user = QStringLiteral("u");
        stored.icq = QStringLiteral("42");
        // Writes the stored form directly, so the dialog edits a file it did not create.
        ASSERT_FALSE(stored.write(tree.root()).isEmpty());
        const QStringList before = QDir(tree.root()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
        ScriptedDialogs script;
        script.then([&](QDialog &dialog) {
            EXPECT_EQ(field<QLineEdit>(dialog, "nameField")->text(), name);
            EXPECT_EQ(dialog.windowTitle(), u'"' + name + u"\" WebCam");
            // The stored rate 7 is shown as menu index 0, as the comment above notes.
            EXPECT_EQ(field<QComboBox>(dialog, "rateMenu")->currentIndex(), 0);
            EXPECT_EQ(field<QLineEdit>(dialog, "userNameField")->text(), u"u");
            EXPECT_EQ(field<QLineEdit>(dialog, "icqField")->text(), u"42");
            EXPECT_TRUE(field<QPushButton>(dialog, "okbut")->isEnabled());
            clickOk(dialog);
            return dialog.result();
        });
        NewCamDlog dialog(context);
        EXPECT_EQ(dialog.EditWebCam(tree.path(name)), tree.path(name));
        // After editing, the rate line reads 0 and the credentials line reads "u:" with an empty
        // password. The ICQ number is on the seventh line.
        EXPECT_EQ(contents(tree.path(name)), QByteArray("http://127.0.0.1/h.jpg\n0\nUserID\nu:\n\n\n42\n\n"));
        // The folder listing is unchanged, so the same file was rewritten in place and no cut-down
        // copy was written beside it.
        EXPECT_EQ(QDir(tree.root()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), before);
        EXPECT_EQ(script.seen(), QStringList{"NewCamDlog"});
    }
}

// A new webcam takes the name of the webcam on show whole, however long.
TEST_F(LibraryDialogs, ANewWebCamProposesTheWholeNameOfTheWebcamOnShow)
{
    const QString name = QStringLiteral("Marseille Vieux-Port, quai du Port");
    // A webcam object whose name (34 characters) is longer than the typing limit of 31.
    context.camOnShow = std::make_shared<CWebCam>(QStringLiteral("http://127.0.0.1/m.jpg"), 0, name, QString(),
                                                  QString(), QString());
    ScriptedDialogs script;
    script.then([&](QDialog &dialog) {
        EXPECT_EQ(field<QLineEdit>(dialog, "nameField")->text(), name);
        clickOk(dialog);
        return dialog.result();
    });
    NewCamDlog dialog(context);
    EXPECT_EQ(dialog.NewWebCam(QStringLiteral("http://127.0.0.1/m.jpg"), {}), tree.path(name));
}

// A field that the file would not give back as typed is refused at OK with a word, on
// its own page, and nothing is written until it holds what the file keeps.
TEST_F(LibraryDialogs, TextTheFileCannotKeepIsRefusedBeforeAnythingIsSaved)
{
    const QByteArray before = contents(tree.path("Harbour"));
    struct Row
    {
        const char *field;
        QString typed;
        int page;
    };
    // Each row gives a field, text the file cannot hold as typed, and the page expected to come
    // forward when OK refuses it.
    const Row rows[] = {
        {"passwordField", QString::fromUtf8("пароль"), 3},
        {"infoField", QString::fromUtf8("✓ 日本"), 0},
        {"emailField", QString::fromUtf8("😀@example.org"), 2},
        {"userNameField", QString::fromUtf8("иван"), 3},
        {"icqField", QString::fromUtf8("１２"), 2},
        // The credentials line would give back the name cut at its colon.
        {"userNameField", QStringLiteral("us:er"), 3},
    };
    // One UnkeptText note is expected per row, so a handler is queued for each of them below.
    const int refused = int(std::size(rows));
    ScriptedDialogs script;
    QStringList told;
    script.then([&](QDialog &dialog) {
        auto *tabs = field<QTabWidget>(dialog, "TabPanel1");
        setText(dialog, "nameField", QStringLiteral("Harbour"));
        // Non-ASCII text in the address is accepted, unlike in the other fields. The file keeps it
        // percent-encoded, as checked at the end.
        setText(dialog, "urlField", QString::fromUtf8("http://127.0.0.1/cam.jpg?v=日本"));
        for (const Row &row : rows) {
            // Page 1 is shown before every OK, so the expected page can only come from the refusal
            // bringing the offending field forward.
            tabs->setCurrentIndex(1);
            setText(dialog, row.field, row.typed);
            clickOk(dialog);
            EXPECT_NE(dialog.result(), QDialog::Accepted) << row.field;
            EXPECT_EQ(tabs->currentIndex(), row.page) << row.field;
            EXPECT_EQ(contents(tree.path("Harbour")), before) << row.field;
            // The field is cleared again so that the next row is the only text that can be
            // refused.
            setText(dialog, row.field, QString());
        }
        // With every other field cleared, this password is the text that must be written. The user
        // name is empty, so the credentials line starts with a colon.
        setText(dialog, "passwordField", QString::fromUtf8("café"));
        clickOk(dialog);
        return dialog.result();
    });
    for (int i = 0; i < refused; ++i) {
        script.then([&](QDialog &box) {
            told << static_cast<QMessageBox &>(box).informativeText();
            return 0;
        });
    }
    NewCamDlog dialog(context);
    EXPECT_EQ(dialog.EditWebCam(tree.path("Harbour")), tree.path("Harbour"));
    EXPECT_EQ(script.seen(), QStringList{"NewCamDlog"} + QStringList(refused, QStringLiteral("UnkeptText")));
    ASSERT_EQ(told.size(), refused);
    // The note for the password must not repeat the typed text. The notes for other fields quote
    // the text that was refused.
    EXPECT_FALSE(told[0].contains(QString::fromUtf8("п"))) << told[0].toStdString();
    EXPECT_TRUE(told[1].contains(QString::fromUtf8("✓日本"))) << told[1].toStdString();
    EXPECT_TRUE(told[2].contains(QString::fromUtf8("😀"))) << told[2].toStdString();
    EXPECT_EQ(told[5], QStringLiteral("A user name can't contain the character \":\"."));
    // What the file keeps is kept exactly: the address as its %XX, the password as typed.
    const QList<QByteArray> lines = contents(tree.path("Harbour")).split('\n');
    EXPECT_EQ(lines.value(0), "http://127.0.0.1/cam.jpg?v=%E6%97%A5%E6%9C%AC");
    // The accented password is written as one byte per character, not as UTF-8.
    EXPECT_EQ(lines.value(3), ":caf\x8e");
}

TEST_F(LibraryDialogs, AFailedWriteIsToldAndKeepsTheDialogAndTheOldFile)
{
    const QByteArray before = contents(tree.path("Harbour"));
    ScriptedDialogs script;
    bool accepted = true;
    script.then([&](QDialog &dialog) {
        // The chosen folder goes away while the dialog is open.
        field<CFileList>(dialog, "LocList")->OpenFolderItem(tree.path("Europe/"));
        field<CFileList>(dialog, "LocList")->SelectFolderItem(tree.path("Europe/Alps/"));
        EXPECT_TRUE(QDir(tree.path("Europe/Alps")).removeRecursively());
        setText(dialog, "nameField", QStringLiteral("Moved"));
        clickOk(dialog);
        accepted = dialog.result() == QDialog::Accepted;
        // OK has failed and left the dialog open, so PushButton2 ends it. EditWebCam therefore
        // returns an empty path.
        field<QPushButton>(dialog, "PushButton2")->click();
        return dialog.result();
    });
    QString told, why;
    script.then([&](QDialog &dialog) {
        told = static_cast<QMessageBox &>(dialog).text();
        why = static_cast<QMessageBox &>(dialog).informativeText();
        return 0;
    });
    NewCamDlog dialog(context);
    EXPECT_TRUE(dialog.EditWebCam(tree.path("Harbour")).isEmpty());
    EXPECT_FALSE(accepted);
    // Where, in the program's words, and why, in the system's.
    EXPECT_EQ(told, u"The webcam file 'Moved' could not be written in the chosen location.");
    // The informative text is the system's own message for a missing path.
    EXPECT_EQ(why, qt_error_string(ENOENT));
    EXPECT_EQ(script.seen(), (QStringList{"NewCamDlog", "WriteError"}));
    // The original file is untouched even though a rename to Moved was asked for.
    EXPECT_EQ(contents(tree.path("Harbour")), before);
}

TEST_F(LibraryDialogs, TabsFocusTheirFirstFieldAndSelectAllFollowsTheFocus)
{
    NewCamDlog dialog(context);
    dialog.show();
    QApplication::setActiveWindow(&dialog);
    auto *tabs = field<QTabWidget>(dialog, "TabPanel1");
    const char *firstFields[] = {"nameField", "urlField", "emailField", "userNameField"};
    // Pages are visited out of order, so each page's focus comes from showing it, not from the
    // page visited before.
    for (int tab : {2, 3, 1, 0}) {
        tabs->setCurrentIndex(tab);
        EXPECT_EQ(QApplication::focusWidget()->objectName(), QLatin1String(firstFields[tab])) << tab;
    }
    setText(dialog, "nameField", QStringLiteral("Name"));
    EXPECT_TRUE(dialog.EditSelectAll());
    EXPECT_EQ(field<QLineEdit>(dialog, "nameField")->selectedText(), u"Name");
    tabs->setCurrentIndex(3);
    // The test expects the password page to offer no edit field, so select-all reports that it did
    // nothing.
    EXPECT_EQ(dialog.FocusEditField(), nullptr);
    EXPECT_FALSE(dialog.EditSelectAll());
    grabTo(dialog, "newcamdlog-password.png");
    tabs->setCurrentIndex(1);
    grabTo(dialog, "newcamdlog-connection.png");
    tabs->setCurrentIndex(0);
    grabTo(dialog, "newcamdlog-info.png");
}

TEST_F(LibraryDialogs, TheLocationListShowsTheLibrarysFolders)
{
    // No handler is queued, so the dialog is dismissed and NewWebCam returns an empty path.
    ScriptedDialogs script; // cancels
    NewCamDlog dialog(context);
    CFileList *list = field<CFileList>(dialog, "LocList");
    EXPECT_TRUE(dialog.NewWebCam({}, tree.path("Europe/Alps/")).isEmpty());
    QStringList rows;
    for (int r = 0; r < list->rowCount(); ++r)
        rows << list->rowPath(r);
    // Only folders are listed: the root, then each folder opened down to the chosen one. The
    // webcam file Paris and the file Harbour do not appear.
    EXPECT_EQ(rows, (QStringList{tree.root(), tree.path("Europe/"), tree.path("Europe/Alps/")}));
    list->SelectNone();
    // With nothing selected, the location falls back to the library root, with the trailing slash
    // removed.
    EXPECT_EQ(dialog.locFolder(), QDir::cleanPath(tree.root()));
}

TEST_F(LibraryDialogs, NewFolderMakesTheFolderOrTellsWhyNot)
{
    ScriptedDialogs script;
    script.then([&](QDialog &dialog) {
        EXPECT_EQ(dialog.windowTitle(), u"\"Untitled\" Folder");
        EXPECT_FALSE(field<QPushButton>(dialog, "okBut")->isEnabled());
        setText(dialog, "nameField", QStringLiteral("Paris"));
        EXPECT_EQ(dialog.windowTitle(), u"\"Paris\" Folder");
        // Paris is a webcam file in Europe, so the folder name is refused with a FileError and the
        // dialog stays open.
        clickOk(dialog, "okBut"); // a webcam of that name is there
        setText(dialog, "nameField", QStringLiteral("Lyon"));
        clickOk(dialog, "okBut");
        return dialog.result();
    });
    NewFoldDlog dialog(tree.root());
    // The folder is made beside the item passed in, in Europe, not in the root the dialog was
    // built with.
    EXPECT_EQ(dialog.NewFolder(tree.path("Europe/Paris")), tree.path("Europe/Lyon"));
    EXPECT_TRUE(QFileInfo(tree.path("Europe/Lyon")).isDir());
    EXPECT_EQ(script.seen(), (QStringList{"NewFoldDlog", "FileError"}));
    grabTo(dialog, "newfolddlog.png");
}

// A name already taken where the item would go is told in plain words, by each dialog
// that makes an item there, and the dialog stays up for another name.
TEST_F(LibraryDialogs, ANameTakenInTheChosenLocationIsTold)
{
    // Each row gives a dialog, how to fill it, its OK button's name, how to run it, and the note
    // expected. The two dialogs word the note in opposite order.
    const struct
    {
        const char *name;
        std::function<void(QDialog &)> fill;
        const char *okName;
        std::function<QString()> run;
        const char *told;
    } rows[] = {
        {"NewWebCam",
         [](QDialog &dialog) {
             setText(dialog, "urlField", QStringLiteral("http://127.0.0.1/a.jpg"));
             setText(dialog, "nameField", QStringLiteral("Harbour"));
         },
         "okbut", [this] { return NewCamDlog(context).NewWebCam({}, {}); },
         "A webcam file or a folder with the same name already exists in the chosen location."},
        {"NewFolder", [](QDialog &dialog) { setText(dialog, "nameField", QStringLiteral("Paris")); }, "okBut",
         [this] { return NewFoldDlog(tree.root()).NewFolder(tree.path("Europe/Paris")); },
         "A folder or a webcam file with the same name already exists in the chosen location."},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        ScriptedDialogs script;
        bool stayed = false;
        script.then([&](QDialog &dialog) {
            row.fill(dialog);
            clickOk(dialog, row.okName);
            stayed = dialog.result() != QDialog::Accepted;
            dialog.reject();
            return dialog.result();
        });
        QString told;
        script.then([&](QDialog &dialog) {
            told = static_cast<QMessageBox &>(dialog).informativeText();
            return 0;
        });
        EXPECT_TRUE(row.run().isEmpty());
        // The second dialog to open must be the FileError note, right after the dialog itself.
        EXPECT_EQ(script.seen().value(1), u"FileError");
        EXPECT_EQ(told, QString::fromUtf8(row.told));
        EXPECT_TRUE(stayed);
    }
}

TEST_F(LibraryDialogs, AFolderThatCannotBeMadeIsToldAndNothingIsReturned)
{
    ScriptedDialogs script;
    script.then([&](QDialog &dialog) {
        // The target folder is deleted while the dialog is open, so making Valais inside it fails
        // with ENOENT.
        EXPECT_TRUE(QDir(tree.path("Europe/Alps")).removeRecursively());
        setText(dialog, "nameField", QStringLiteral("Valais"));
        clickOk(dialog, "okBut");
        // As with the webcam, the failed OK leaves the dialog open, and PushButton2 closes it so
        // NewFolder returns an empty path.
        field<QPushButton>(dialog, "PushButton2")->click();
        return dialog.result();
    });
    QString why;
    script.then([&](QDialog &dialog) {
        why = static_cast<QMessageBox &>(dialog).informativeText();
        return 0;
    });
    NewFoldDlog dialog(tree.root());
    EXPECT_TRUE(dialog.NewFolder(tree.path("Europe/Alps/")).isEmpty());
    EXPECT_EQ(why, qt_error_string(ENOENT));
    EXPECT_EQ(script.seen(), (QStringList{"NewFoldDlog", "FolderError"}));
    EXPECT_FALSE(QFile::exists(tree.path("Europe/Alps/Valais")));
}

TEST(LibraryDialog, ProposedLocations)
{
    LibraryTree tree({"Sub/", "Sub/Cam"});
    struct Row
    {
        const char *name;
        QString item;
        QString location;
    };
    // An empty item gives the cleaned root. A folder path with a trailing slash gives that folder
    // without the slash. A file gives its parent folder.
    const Row rows[] = {
        {"none", QString(), QDir::cleanPath(tree.root())},
        {"a folder row", tree.path("Sub/"), tree.path("Sub")},
        {"a link file", tree.path("Sub/Cam"), tree.path("Sub")},
    };
    for (const Row &row : rows)
        EXPECT_EQ(LibraryDialog::locationFor(row.item, tree.root()), row.location) << row.name;
}

} // namespace
