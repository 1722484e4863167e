/*
 * Drives the tear-off webcam edit dialog through scripted answers and a fake tool window. Most
 * tests queue steps on a ScriptedDialogs, which answers each dialog the code opens in order: first
 * the edit dialog, then any alert it raises. The FakeToolWindow supplies the stored fields, the
 * title and the tear file folder that the dialog reads and writes back. Tests check what each
 * control shows, what OK writes, what Cancel leaves alone, how the tear file is renamed or
 * refused, the name's character limit, the remembered bounds, accessible names and the change
 * flags from TearTools::edit. The last test calls TearRename::clashes directly on a temporary
 * folder of files made with raw byte names.
 */
#include <gtest/gtest.h>

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

#include <filesystem>

#include <fcntl.h>
#include <unistd.h>

#include "app/scripteddialogs.h"
#include "faketoolwindow.h"
#include "shared/realeasyprefs.h"
#include "controls/characterlimit.h"
#include "tearoff_tools/editteardlog.h"
#include "tearoff_tools/tearrename.h"
#include "tearoff_tools/teartools.h"
#include "runtime/nativename.h"
#include "common/accessibletree.h"

namespace {

template <typename Control>
Control *control(QDialog &dialog, const char *name)
{
    // A miss is recorded as a failure that names the control, and the test goes on with whatever
    // was found, null included.
    auto *found = dialog.findChild<Control *>(QLatin1String(name));
    EXPECT_NE(found, nullptr) << name;
    return found;
}

// Shorthands for the three controls most tests touch, looked up by their object names in the
// dialog.
QLineEdit *nameField(QDialog &d) { return control<QLineEdit>(d, "nameField"); }
QPlainTextEdit *urlField(QDialog &d) { return control<QPlainTextEdit>(d, "urlField"); }
QPushButton *okbut(QDialog &d) { return control<QPushButton>(d, "okbut"); }

// The stop alert the dialog raised, as the user reads it.
ScriptedDialogs::Answer readAlert(QString *message)
{
    // The lambda keeps only the pointer, so the string must outlive the script run. If the alert
    // has no "msgText" label, the message is left as it was and the default button is still
    // pressed.
    return [message](QDialog &alert) {
        if (auto *text = alert.findChild<QLabel *>(QStringLiteral("msgText")))
            *message = text->text();
        return ScriptedDialogs::press(QStringLiteral("defBut"))(alert);
    };
}

// OK with the name typed (set as a paste would), then, when an alert comes, the
// dialog is cancelled.
class EditTearCam : public ::testing::Test
{
protected:
    // Runs the edit dialog once: fill acts on the open dialog, then the named button is pressed
    // (OK unless told otherwise). The result is what EditTearCam returns, which is true only when
    // the edit was confirmed.
    bool runWith(std::function<void(QDialog &)> fill, const char *button = "okbut")
    {
        // The step must be queued before EditTearCam runs, because the dialog is answered as soon
        // as it opens.
        m_script.then(ScriptedDialogs::fillAndPress(std::move(fill), QLatin1String(button)));
        EditTearDlog dialog(&m_window);
        return dialog.EditTearCam(m_window);
    }

    ScriptedDialogs m_script;
    // A test's loop rows share this window, so a row sees whatever the rows before it wrote.
    FakeToolWindow m_window;
};

// OK depends on two fields: the name needs any text, even a single space, and the address needs
// more than whitespace. Every row ends with Cancel ("PushButton2"), so nothing is written.
TEST_F(EditTearCam, OkIsEnabledExactlyWhileNameAndAddressAreFilled)
{
    const struct {
        const char *name;
        QString title;
        QString url;
        bool enabled;
    } rows[] = {
        {"BothFilled", QStringLiteral("Cam"), QStringLiteral("http://a/b.jpg"), true},
        {"NoName", QString(), QStringLiteral("http://a/b.jpg"), false},
        {"NoAddress", QStringLiteral("Cam"), QString(), false},
        {"Neither", QString(), QString(), false},
        {"BlankNameIsText", QStringLiteral(" "), QStringLiteral("http://a/b.jpg"), true},
        {"SpacesAreNoAddress", QStringLiteral("Cam"), QStringLiteral("   "), false},
        {"TabAndLineEndsAreNoAddress", QStringLiteral("Cam"), QStringLiteral("\t\n\r\n"), false},
    };
    for (const auto &row : rows) {
        // Starts as the opposite of the expected value, so a step that never ran fails the check
        // instead of passing by chance.
        bool enabled = !row.enabled;
        QString title;
        runWith(
            [&](QDialog &d) {
                nameField(d)->setText(row.title);
                urlField(d)->setPlainText(row.url);
                enabled = okbut(d)->isEnabled();
                title = d.windowTitle();
                // Return does nothing while OK is off.
                if (!enabled) {
                    // While OK is off, Return must not accept the dialog, so its result stays
                    // Rejected, the value QDialog holds before it is accepted.
                    QTest::keyClick(&d, Qt::Key_Return);
                    EXPECT_EQ(d.result(), QDialog::Rejected) << row.name;
                }
            },
            "PushButton2");
        EXPECT_EQ(enabled, row.enabled) << row.name;
        // The title quotes the name and appends " WebCam". For example, "Cam" gives "\"Cam\"
        // WebCam", an empty name gives "\"Untitled\" WebCam" and a single space gives "\" \"
        // WebCam".
        EXPECT_EQ(title, (row.title.isEmpty() ? QStringLiteral("\"Untitled\"") : u'"' + row.title + u'"')
                             + QStringLiteral(" WebCam"))
            << row.name;
    }
}

TEST_F(EditTearCam, FillsEveryFieldAndWritesEveryFieldBack)
{
    // The last four values have no control in the dialog, so they must come back exactly as
    // stored.
    m_window.fields = {QStringLiteral("http://127.0.0.1/a.jpg"), 4, QStringLiteral("ann:secret"),
                       QStringLiteral("Info"), QStringLiteral("a@b.c"), QStringLiteral("123"),
                       QStringLiteral("http://ref/"), 60, false, 20, -5};
    QStringList shown;
    const bool ok = runWith([&](QDialog &d) {
        // The stored "ann:secret" is shown split into a user field and a password field. The rate
        // is shown as menu row 4, and the name is the window's current title.
        shown = {nameField(d)->text(), urlField(d)->toPlainText(),
                 QString::number(control<QComboBox>(d, "rateMenu")->currentIndex()),
                 control<QLineEdit>(d, "userNameField")->text(), control<QLineEdit>(d, "passwordField")->text(),
                 control<QPlainTextEdit>(d, "infoField")->toPlainText(), control<QLineEdit>(d, "emailField")->text(),
                 control<QLineEdit>(d, "icqField")->text(), control<QLineEdit>(d, "refField")->text()};
        urlField(d)->setPlainText(QStringLiteral("http://127.0.0.1/b.jpg"));
        control<QPlainTextEdit>(d, "infoField")->setPlainText(QStringLiteral("New info"));
        control<QLineEdit>(d, "emailField")->setText(QStringLiteral("x@y.z"));
        control<QLineEdit>(d, "icqField")->setText(QStringLiteral("456"));
        // Clearing the referer writes an empty string instead of keeping the old one.
        control<QLineEdit>(d, "refField")->setText(QString());
    });
    ASSERT_TRUE(ok);
    EXPECT_EQ(shown, QStringList({"Harbour", "http://127.0.0.1/a.jpg", "4", "ann", "secret", "Info", "a@b.c", "123",
                                  "http://ref/"}));
    const TearToolFields expected{QStringLiteral("http://127.0.0.1/b.jpg"), 4, QStringLiteral("ann:secret"),
                                  QStringLiteral("New info"), QStringLiteral("x@y.z"), QStringLiteral("456"),
                                  QString(), 60, false, 20, -5};
    EXPECT_EQ(m_window.fields, expected);
    // The name was left as it was, so no rename happens: the title and the single file "Harbour"
    // stay.
    EXPECT_EQ(m_window.toolTitle(), QStringLiteral("Harbour"));
    EXPECT_EQ(m_window.files(), QStringList{QStringLiteral("Harbour")});
}

// The stored rate is a menu row index. A choosable row round-trips, and any other value shows row
// 0. For example, a stored 7 (a separator row) shows "15 Seconds", and a stored 42 also shows row
// 0; choosing row 2, "1 Minute", then writes 2.
TEST_F(EditTearCam, RatesRoundTripAndOthersAreHeldToAChoosableRow)
{
    const struct {
        const char *name;
        int stored;
        int shown;
        int chosen;
        QString chosenText;
    } rows[] = {
        {"StoppedToImmediately", 10, 10, 8, QStringLiteral("Immediately")},
        {"ImmediatelyToStopped", 8, 8, 10, QStringLiteral("Stopped")},
        {"TimedKept", 6, 6, 6, QStringLiteral("30 Minutes")},
        {"SeparatorRowShowsTheFirst", 7, 0, 0, QStringLiteral("15 Seconds")},
        {"BeyondTheMenuShowsTheFirst", 42, 0, 2, QStringLiteral("1 Minute")},
        {"NegativeShowsTheFirst", -1, 0, 0, QStringLiteral("15 Seconds")},
    };
    for (const auto &row : rows) {
        // Set again on each row, because the window keeps the rate the previous row wrote.
        m_window.fields.currRate = row.stored;
        int shown = -1;
        QString text;
        runWith([&](QDialog &d) {
            auto *menu = control<QComboBox>(d, "rateMenu");
            shown = menu->currentIndex();
            menu->setCurrentIndex(row.chosen);
            text = menu->currentText();
        });
        EXPECT_EQ(shown, row.shown) << row.name;
        EXPECT_EQ(text, row.chosenText) << row.name;
        // The rate written back is the chosen row index itself.
        EXPECT_EQ(m_window.fields.currRate, row.chosen) << row.name;
    }
}

// Credentials are split at the first colon and joined with one colon, which is written only when
// either part has text. For example, "ann:a:b:" shows "ann" and "a:b:" and is written back
// unchanged. "ann" with no colon comes back as "ann:". ":" splits into two empty parts and comes
// back empty.
TEST_F(EditTearCam, CredentialsSplitAtTheFirstColonAndJoinWithOne)
{
    const struct {
        const char *name;
        QString stored;
        QString user;
        QString password;
        QString written;
    } rows[] = {
        {"None", QString(), QString(), QString(), QString()},
        {"UserAndPassword", QStringLiteral("ann:pw"), QStringLiteral("ann"), QStringLiteral("pw"),
         QStringLiteral("ann:pw")},
        {"PasswordKeepsItsColons", QStringLiteral("ann:a:b:"), QStringLiteral("ann"), QStringLiteral("a:b:"),
         QStringLiteral("ann:a:b:")},
        {"PasswordOnly", QStringLiteral(":pw"), QString(), QStringLiteral("pw"), QStringLiteral(":pw")},
        {"UserOnly", QStringLiteral("ann:"), QStringLiteral("ann"), QString(), QStringLiteral("ann:")},
        {"NoColonIsAUser", QStringLiteral("ann"), QStringLiteral("ann"), QString(), QStringLiteral("ann:")},
        {"LoneColonIsNone", QStringLiteral(":"), QString(), QString(), QString()},
    };
    for (const auto &row : rows) {
        // Reset on each row, since OK wrote the previous row's joined value back into the shared
        // window.
        m_window.fields.camPass = row.stored;
        QString user, password;
        ASSERT_TRUE(runWith([&](QDialog &d) {
            user = control<QLineEdit>(d, "userNameField")->text();
            password = control<QLineEdit>(d, "passwordField")->text();
        })) << row.name;
        EXPECT_EQ(user, row.user) << row.name;
        EXPECT_EQ(password, row.password) << row.name;
        EXPECT_EQ(m_window.fields.camPass, row.written) << row.name;
    }
}

// A colon in the user name would change where the split falls on the next read, so OK refuses it,
// raises an alert and shows tab page 3.
TEST_F(EditTearCam, AColonInTheUserNameIsRefusedAndTheDialogStays)
{
    m_window.fields.camPass = QStringLiteral("ann:pw");
    QString alert;
    bool stillOpen = false;
    m_script.then([&](QDialog &d) {
        control<QLineEdit>(d, "userNameField")->setText(QStringLiteral("an:n"));
        // The alert this click raises is modal and is answered by the next queued step, readAlert,
        // before click returns. The checks that follow therefore see the edit dialog after the
        // alert is gone.
        okbut(d)->click();
        stillOpen = d.result() != QDialog::Accepted;
        EXPECT_EQ(control<QTabWidget>(d, "TabPanel1")->currentIndex(), 3);
        // Cancelling afterwards makes EditTearCam return false, and the stored credentials stay
        // "ann:pw".
        control<QPushButton>(d, "PushButton2")->click();
        return d.result();
    });
    m_script.then(readAlert(&alert));
    EditTearDlog dialog(&m_window);
    EXPECT_FALSE(dialog.EditTearCam(m_window));
    EXPECT_TRUE(stillOpen);
    EXPECT_EQ(alert, QStringLiteral("A user name can't contain the character \":\"."));
    EXPECT_EQ(m_window.fields.camPass, QStringLiteral("ann:pw"));
}

// Renaming moves the window's own tear file, content and all, to the new name in the same folder,
// and the title follows. The other window's "Beach" file is untouched.
TEST_F(EditTearCam, ANewNameRenamesTheTearFileInItsFolder)
{
    const QString other = m_window.addFile(QStringLiteral("Beach"), "other window");
    ASSERT_TRUE(runWith([](QDialog &d) { nameField(d)->setText(QStringLiteral("Harbour Nord")); }));
    EXPECT_EQ(m_window.toolTitle(), QStringLiteral("Harbour Nord"));
    EXPECT_EQ(m_window.toolTearFile(), QDir(m_window.folder()).filePath(QStringLiteral("Harbour Nord")));
    EXPECT_EQ(m_window.files(), QStringList({"Beach", "Harbour Nord"}));
    EXPECT_EQ(m_window.contentOf(QStringLiteral("Harbour Nord")), "own tear file");
    EXPECT_EQ(m_window.contentOf(QStringLiteral("Beach")), "other window");
}

// A name that differs from the title only in letter case is not a rename. The title keeps its old
// case, and an existing file "HARBOUR" neither raises the clash alert nor gets overwritten.
TEST_F(EditTearCam, OnlyTheLetterCaseChangedIsNoRename)
{
    m_window.addFile(QStringLiteral("HARBOUR"), "a file the check would find");
    ASSERT_TRUE(runWith([](QDialog &d) { nameField(d)->setText(QStringLiteral("HARBOUR")); }));
    EXPECT_EQ(m_window.toolTitle(), QStringLiteral("Harbour"));
    EXPECT_EQ(m_window.contentOf(QStringLiteral("Harbour")), "own tear file");
    EXPECT_EQ(m_window.contentOf(QStringLiteral("HARBOUR")), "a file the check would find");
}

// The clash check ignores case, so "bEACH" matches the file "Beach". The alert leaves the dialog
// open with the typed text still in the name field; Cancel then closes it, and okPressed reports
// false.
TEST_F(EditTearCam, ANameAnotherTearFileHasIsRefusedIgnoringCaseAndTheDialogStays)
{
    m_window.addFile(QStringLiteral("Beach"), "other window");
    QString alert;
    QString nameAfterAlert;
    m_script.then([&](QDialog &d) {
        nameField(d)->setText(QStringLiteral("bEACH"));
        okbut(d)->click();
        nameAfterAlert = nameField(d)->text();
        EXPECT_NE(d.result(), QDialog::Accepted);
        control<QPushButton>(d, "PushButton2")->click();
        return d.result();
    });
    m_script.then(readAlert(&alert));
    EditTearDlog dialog(&m_window);
    EXPECT_FALSE(dialog.EditTearCam(m_window));
    EXPECT_FALSE(dialog.okPressed());
    EXPECT_EQ(alert, QStringLiteral("A torn off webcam with the same name already exists."));
    EXPECT_EQ(nameAfterAlert, QStringLiteral("bEACH"));
    EXPECT_EQ(m_window.toolTitle(), QStringLiteral("Harbour"));
    EXPECT_EQ(m_window.files(), QStringList({"Beach", "Harbour"}));
}

// Each row types one name that could leave the folder, hide the file, or carry a colon or a
// control character. OK must raise an alert, and Cancel then closes the dialog. Each row uses a
// new dialog but the same window, so the folder has to stay unchanged after every row.
TEST_F(EditTearCam, NamesThatWouldLeaveTheFolderOrHideAreRefused)
{
    const struct {
        const char *name;
        QString typed;
    } rows[] = {
        {"Slash", QStringLiteral("../Escape")},
        {"Dot", QStringLiteral(".")},
        {"DotDot", QStringLiteral("..")},
        {"Hidden", QStringLiteral(".cam")},
        {"PastedColon", QStringLiteral("Cam: Main")},
        {"OnlyColons", QStringLiteral("::")},
        {"LineBreak", QStringLiteral("Cam\nMain")},
        {"Nul", QStringLiteral("Cam") + QChar(0) + QStringLiteral("x")},
        {"Tab", QStringLiteral("Cam\tMain")},
    };
    for (const auto &row : rows) {
        QString alert;
        m_script.then([&](QDialog &d) {
            nameField(d)->setText(row.typed);
            okbut(d)->click();
            control<QPushButton>(d, "PushButton2")->click();
            return d.result();
        });
        m_script.then(readAlert(&alert));
        EditTearDlog dialog(&m_window);
        EXPECT_FALSE(dialog.EditTearCam(m_window)) << row.name;
        EXPECT_FALSE(alert.isEmpty()) << row.name;
        EXPECT_EQ(m_window.files(), QStringList{QStringLiteral("Harbour")}) << row.name;
        // Hidden entries are listed too, so a dot file left by a wrong rename would show up here.
        EXPECT_EQ(QDir(m_window.folder()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
                  QStringList{QStringLiteral("Harbour")})
            << row.name;
        EXPECT_EQ(m_window.toolTitle(), QStringLiteral("Harbour")) << row.name;
    }
}

// The clash check at OK passes, because "Beach" does not exist yet. The edit is still confirmed,
// but the rename that follows fails and reports it in an alert, leaving the title, the tear file
// path and both contents as they were.
TEST_F(EditTearCam, ARenameThatFailsIsToldAndKeepsTitleFileAndTheOtherFile)
{
    // Another window writes its file under the new name while the dialog closes.
    QString alert;
    m_script.then([&](QDialog &d) {
        nameField(d)->setText(QStringLiteral("Beach"));
        okbut(d)->click();
        // This runs after OK but before the rename, which happens only after this step returns; so
        // the other window's file is already in place when the rename is tried.
        m_window.addFile(QStringLiteral("Beach"), "other window");
        return d.result();
    });
    m_script.then(readAlert(&alert));
    EditTearDlog dialog(&m_window);
    EXPECT_TRUE(dialog.EditTearCam(m_window));
    EXPECT_TRUE(alert.startsWith(QStringLiteral("The torn off webcam could not be renamed"))) << qPrintable(alert);
    EXPECT_EQ(m_window.toolTitle(), QStringLiteral("Harbour"));
    EXPECT_EQ(m_window.toolTearFile(), QDir(m_window.folder()).filePath(QStringLiteral("Harbour")));
    EXPECT_EQ(m_window.contentOf(QStringLiteral("Harbour")), "own tear file");
    EXPECT_EQ(m_window.contentOf(QStringLiteral("Beach")), "other window");
}

// Cancel writes no field, title or file, but the dialog's bounds are still saved under
// "EditTearCamDlog" as "x,y,width,height".
TEST_F(EditTearCam, CancelChangesNothingAndKeepsTheBounds)
{
    const TearToolFields before = m_window.fields;
    const bool ok = runWith(
        [](QDialog &d) {
            nameField(d)->setText(QStringLiteral("Elsewhere"));
            urlField(d)->setPlainText(QStringLiteral("http://127.0.0.1/other.jpg"));
            control<QComboBox>(d, "rateMenu")->setCurrentIndex(10);
            control<QLineEdit>(d, "userNameField")->setText(QStringLiteral("eve"));
            // Only the position changes, so the stored size is the dialog's own, 387 by 263.
            d.setGeometry(50, 60, d.width(), d.height());
        },
        "PushButton2");
    EXPECT_FALSE(ok);
    EXPECT_EQ(m_window.fields, before);
    EXPECT_EQ(m_window.toolTitle(), QStringLiteral("Harbour"));
    EXPECT_EQ(m_window.files(), QStringList{QStringLiteral("Harbour")});
    EXPECT_EQ(REALEasyPrefs::GetPrefString(QStringLiteral("EditTearCamDlog"), QString()),
              QStringLiteral("50,60,387,263"));

    // The older form comes back where either form was last closed.
    EditTearDlog older(&m_window, EditTearDlog::Style::Older);
    // The older form reads the same key, so it opens at the rectangle the sheet form saved.
    EXPECT_EQ(older.geometry(), QRect(50, 60, 387, 263));
    EXPECT_EQ(older.objectName(), QStringLiteral("EditTearDlog9"));
}

// Typing stops well short of 40 characters, yet a 40-character stored name is shown in full.
// Confirming it unchanged is not taken as a rename, so the title and the one file keep the long
// name.
TEST_F(EditTearCam, ALongStoredNameIsShownWholeAndNeverTakenForAChange)
{
    const QString longName(40, u'x');
    FakeToolWindow window(longName);
    int shownLength = 0;
    m_script.then(ScriptedDialogs::fillAndPress(
        [&](QDialog &d) { shownLength = nameField(d)->text().size(); }, QStringLiteral("okbut")));
    EditTearDlog dialog(&window);
    ASSERT_TRUE(dialog.EditTearCam(window));
    EXPECT_EQ(shownLength, 40);
    EXPECT_EQ(window.toolTitle(), longName);
    EXPECT_EQ(window.files(), QStringList{longName});
}

// The name field takes at most 31 characters, and a colon is refused with a beep. Starting from 29
// 'a': "b" makes 30, ":" beeps, "c" makes 31, and "d" is dropped without a beep. This gives 29 'a'
// plus "bc" and one beep in total.
TEST_F(EditTearCam, TypingStopsAtTheLimitAndAColonOnlyBeeps)
{
    QString afterTyping;
    runWith(
        [&](QDialog &d) {
            d.show();
            QLineEdit *field = nameField(d);
            field->setText(QString(29, u'a'));
            field->setFocus();
            field->end(false);
            QTest::keyClicks(field, QStringLiteral("b:cd"));
            afterTyping = field->text();
            // An emoji typed as the last character counts one, and a second is refused whole.
            const QString smile = QStringLiteral("\U0001F600");
            field->setText(QString(30, u'a'));
            field->end(false);
            for (int twice = 0; twice < 2; ++twice)
                QTest::sendKeyEvent(QTest::Click, field, Qt::Key_unknown, smile, Qt::NoModifier);
            EXPECT_EQ(field->text(), QString(30, u'a') + smile);
            // A longer stored name may still be shortened.
            CharacterLimit *limit = CharacterLimit::of(field);
            ASSERT_NE(limit, nullptr);
            // setTextWhole puts in 35 characters, past the limit. Backspace still shortens it to
            // 34, so a stored name that is too long can be edited down.
            limit->setTextWhole(QString(35, u'z'));
            field->end(false);
            QTest::keyClick(field, Qt::Key_Backspace);
            EXPECT_EQ(field->text().size(), 34);
        },
        "PushButton2");
    EXPECT_EQ(afterTyping, QString(29, u'a') + QStringLiteral("bc"));
    // Counts beeps over the whole step, so the dropped "d" and the second emoji, which made no
    // sound, leave it at one.
    EXPECT_EQ(m_script.beeps(), 1);
}

// TearTools::edit reports which parts changed. Email and URL edits that differ only in letter case
// count as no change, yet the edit is still confirmed.
TEST(TearTools, EditTellsWhatChangedIgnoringCase)
{
    ScriptedDialogs script;
    FakeToolWindow window;
    window.fields.camEmail = QStringLiteral("a@b.c");
    script.then(ScriptedDialogs::fillAndPress(
        [](QDialog &d) {
            control<QLineEdit>(d, "emailField")->setText(QStringLiteral("A@B.C"));
            urlField(d)->setPlainText(QStringLiteral("HTTP://127.0.0.1/CAM.JPG"));
        },
        QStringLiteral("okbut")));
    // The second argument is false here and true below, and both calls open the same form.
    TearTools::EditOutcome same = TearTools::edit(window, false);
    EXPECT_TRUE(same.confirmed);
    EXPECT_FALSE(same.renamed || same.contactChanged || same.rateChanged || same.urlChanged);

    script.then(ScriptedDialogs::fillAndPress(
        [](QDialog &d) {
            nameField(d)->setText(QStringLiteral("Pier"));
            control<QLineEdit>(d, "icqField")->setText(QStringLiteral("99"));
            control<QComboBox>(d, "rateMenu")->setCurrentIndex(8);
            urlField(d)->setPlainText(QStringLiteral("http://127.0.0.1/new.jpg"));
        },
        QStringLiteral("okbut")));
    TearTools::EditOutcome changed = TearTools::edit(window, true);
    // A new name, ICQ number, rate row and URL set the renamed, contact, rate and URL flags
    // together.
    EXPECT_TRUE(changed.confirmed && changed.renamed && changed.contactChanged && changed.rateChanged
                && changed.urlChanged);
    // The current system never picks the older form.
    EXPECT_EQ(script.seen(), QStringList({"EditTearDlog", "EditTearDlog"}));

    script.then(ScriptedDialogs::press(QStringLiteral("PushButton2")));
    // Cancel gives an outcome that is not confirmed.
    EXPECT_FALSE(TearTools::edit(window, false).confirmed);
}

// Every field is read by its label, on whatever page it stands, in both forms.
TEST_F(EditTearCam, AScreenReaderReadsEveryFieldByItsLabel)
{
    // Both forms are built without being shown. No accessible node may lack a name, and each of
    // the nine controls must report its role and the label text given here, wherever it sits.
    for (const EditTearDlog::Style style : {EditTearDlog::Style::Sheet, EditTearDlog::Style::Older}) {
        EditTearDlog dialog(&m_window, style);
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
                  }),
                  QStringList());
    }
}

// A new name, always text, clashes with no name that is not UTF-8, the window's own or
// another whose name only shows like it; it does clash with any other item of that name
// in any case, a link that leads nowhere included.
TEST(TearRename, ClashesOnlyWithTheNamesATitleCanGive)
{
    QTemporaryDir dir;
    // The root path in its native bytes, so raw byte names can be joined onto it.
    const QByteArray root = QFile::encodeName(dir.path());
    // Qt cannot reach the names that are not UTF-8 to remove them.
    const auto removeAll = qScopeGuard([&root] {
        std::error_code ignored;
        std::filesystem::remove_all(root.toStdString(), ignored);
    });
    // Creates an empty file with POSIX open, so the name's bytes reach the file system exactly as
    // written, without going through QString.
    const auto put = [&root](QByteArrayView name) {
        const QByteArray path = root + '/' + name.toByteArray();
        const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
        return fd >= 0 && ::close(fd) == 0;
    };
    // Turns a raw path into the QString form used as the ownFile argument.
    const auto native = [&root](QByteArrayView name) {
        return Runtime::NativeName::decode(root + '/' + name.toByteArray());
    };
    ASSERT_TRUE(put("Caf\xe9") && put("Quai\xe9") && put("Port") && put("Plage \xef\xbf\xbd"));
    // "Gone" is a link to a target that does not exist.
    ASSERT_EQ(::symlink("gone", QByteArray(root + "/Gone").constData()), 0);
    const struct
    {
        const char *name;
        QString fileName, ownFile;
        bool clash;
    } rows[] = {
        {"TheOwnRawFileShownAsTheNewName", QStringLiteral("CAF\uFFFD"), native("Caf\xe9"), false},
        {"AnotherRawFileShownAsTheNewName", QStringLiteral("Quai\uFFFD"), native("Port"), false},
        {"AnotherFileInOtherCase", QStringLiteral("port"), native("Caf\xe9"), true},
        {"AnotherFileNamedSoInUtf8", QStringLiteral("plage \uFFFD"), native("Caf\xe9"), true},
        {"TheOwnFileInOtherCase", QStringLiteral("PORT"), native("Port"), false},
        {"ALinkThatLeadsNowhere", QStringLiteral("gone"), native("Port"), true},
    };
    for (const auto &row : rows)
        EXPECT_EQ(TearRename::clashes(dir.path(), row.fileName, row.ownFile), row.clash) << row.name;
}

} // namespace
