/*
 * Tests the window that lists saved window states and saves, renames, sets, modifies and deletes
 * them. A state is a file in the states folder holding one line per camera window, "url^x^y^w^h^".
 * Each test gets a fresh temporary folder, freshly reset preferences and a new App whose
 * statesFolder points at that folder. StateWindow objects appended to CamWins are the windows a
 * state saves and moves. ScriptedDialogs answers the alerts in the order the answers were queued,
 * setModifiersForTests sets the keys the editor sees as held, and ModalRun drives the nested loop
 * of a question. The files a test reads are written before open(), because the list is read when
 * the editor opens.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFontInfo>
#include <QFontMetrics>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScopeGuard>
#include <QStyle>
#include <QStyleOptionFrame>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <functional>
#include <memory>

#include <sys/stat.h>
#include <unistd.h>

#include "../app/fakeappparts.h"
#include "../app/modalrun.h"
#include "../app/scripteddialogs.h"
#include "app/alerta.h"
#include "app/app.h"
#include "app/menubar.h"
#include "app/menuitem.h"
#include "app/startup.h"
#include "browser/cfilelist.h"
#include "controls/macfont.h"
#include "runtime/keyboard.h"
#include "runtime/nativename.h"
#include "shared/realeasyprefs.h"
#include "tearoff_tools/editstates.h"
#include "statewindow.h"
#include "common/accessibletree.h"

namespace {

// The alert's message, then the button of that object name pressed.
ScriptedDialogs::Answer pressNoting(const QString &button, QStringList *messages)
{
    // The answer records the alert's text, when it has a label named msgText, and then gives the
    // dialog the result of pressing the named button. An alert without that label adds nothing, so
    // the tests that count messages also catch an alert that has none. The list is held by pointer
    // and must outlive every dialog the answer is given to.
    return [button, messages](QDialog &dialog) {
        if (auto *label = dialog.findChild<QLabel *>(QStringLiteral("msgText")))
            messages->append(label->text());
        return ScriptedDialogs::press(button)(dialog);
    };
}

// Owns the camera windows and the editor for one test; CamWins holds only raw pointers into
// m_windows.
class EditStatesTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A temporary folder that could not be made ends the test before any state file is
        // written.
        ASSERT_TRUE(m_root.isValid());
        // Resetting before the init keeps preferences written by an earlier test, such as the
        // StatesWin bounds saved on close, from placing this test's editor.
        REALEasyPrefs::ResetForTests();
        REALEasyPrefs::InitPrefFile(QStringLiteral("Oculora Prefs."), QStringLiteral("Oculora"));
        m_app = std::make_unique<App>(m_parts);
        m_app->registerApplication();
        m_app->_ApplicationAddMenuHandlers();
        // open() lists this folder, so every state file a test writes lands in the temporary
        // folder.
        m_app->statesFolder = m_root.path();
    }
    void TearDown() override
    {
        // The editor goes first, while the App it uses still exists. std::exchange clears the
        // pointer so no later step deletes it again, and the pointer is already null when the
        // editor has closed itself, in which case the delete does nothing. The held keys are
        // cleared so the next test starts with none, and CamWins goes back to a single null entry
        // before the App and then the fixture's windows are destroyed.
        delete std::exchange(m_editor, nullptr).data();
        Runtime::Keyboard::setModifiersForTests(std::nullopt);
        m_app->CamWins = {nullptr};
        m_app->FCamWins = {nullptr};
        m_app.reset();
        REALEasyPrefs::ResetForTests();
    }

    editStates *open()
    {
        // Kept in a QPointer so the tests and TearDown can tell whether the editor has since
        // destroyed itself; instance() hands back the same window while it exists.
        m_editor = editStates::instance();
        return m_editor;
    }
    StateWindow &add(const QString &url, QRect bounds, bool shown)
    {
        // The reference stays valid as more windows are added, because each window sits behind its
        // own unique_ptr and does not move when the vector grows.
        m_windows.push_back(std::make_unique<StateWindow>(url, bounds, shown));
        m_app->CamWins.append(m_windows.back().get());
        return *m_windows.back();
    }
    QString path(const QString &name) const { return m_root.filePath(name); }
    void put(const QString &name, const QByteArray &data) const
    {
        QFile file(path(name));
        // An ASSERT inside a void helper only returns from the helper; the calling test goes on.
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(data);
    }
    QByteArray content(const QString &name) const
    {
        QFile file(path(name));
        // An unreadable file gives "<missing>" rather than an empty array, so a deleted state
        // never matches an expected empty state.
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
    }
    QStringList onDisk() const
    {
        // Hidden entries such as ".quiet" are included and the names are sorted, so the
        // before-and-after comparisons also see files the list hides.
        return QDir(m_root.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden, QDir::Name);
    }
    QStringList rows() const
    {
        QStringList names;
        // Reads the editor's list model, so an editor must be open.
        for (int r = 0; r < m_editor->statesList->fileListModel()->rows(); ++r)
            names << m_editor->statesList->fileListModel()->row(r).name;
        return names;
    }
    void select(const QString &name) { m_editor->statesList->SelectFolderItem(path(name)); }
    // Which of the state controls are enabled, as a word per control.
    QString enabled() const
    {
        QStringList on;
        // The order is fixed, so right after selecting a state whose name is unchanged the result
        // reads "nameField restoreBut modifyBut delBut", and it is empty when every control is
        // off.
        for (QWidget *w : {static_cast<QWidget *>(m_editor->nameField), static_cast<QWidget *>(m_editor->renamBut),
                           static_cast<QWidget *>(m_editor->restoreBut), static_cast<QWidget *>(m_editor->modifyBut),
                           static_cast<QWidget *>(m_editor->delBut)}) {
            if (w->isEnabled())
                on << w->objectName();
        }
        return on.join(u' ');
    }

    QTemporaryDir m_root;
    FakeAppParts m_parts;
    std::unique_ptr<App> m_app;
    std::vector<std::unique_ptr<StateWindow>> m_windows;
    QPointer<editStates> m_editor;
};

TEST_F(EditStatesTest, OpensEmptyWithItsTextsAndEveryStateControlOff)
{
    editStates *editor = open();
    EXPECT_EQ(editStates::instance(), editor);
    EXPECT_TRUE(editor->isVisible());
    EXPECT_EQ(editor->windowTitle(), u"Edit/Save State");
    EXPECT_EQ(editor->size(), QSize(394, 400));
    EXPECT_EQ(editor->minimumSize(), QSize(300, 300));
    EXPECT_EQ(editor->titleText->text(), u"Edit/Save Windows State");
    EXPECT_EQ(editor->GroupBox1->title(), u"New Windows State");
    EXPECT_EQ(editor->GroupBox2->title(), u"Saved States");
    EXPECT_FALSE(editor->icono->pixmap().isNull());

    struct Button {
        QPushButton *button;
        const char *caption;
        const char *helpTag;
    };
    const Button buttons[] = {
        {editor->renamBut, "&Rename", "Rename the selected Windows State."},
        {editor->restoreBut, "&Set", "Set the selected Windows State."},
        {editor->modifyBut, "&Modify", "Modify the selected Windows State with the current windows positions."},
        {editor->delBut, "&Delete", "Delete the selected Windows State."},
        {editor->newStateBut, "New", "Create a New Windows State"},
    };
    for (const Button &b : buttons) {
        EXPECT_EQ(b.button->text(), QString::fromUtf8(b.caption));
        EXPECT_EQ(b.button->toolTip(), QString::fromUtf8(b.helpTag));
        EXPECT_FALSE(b.button->isEnabled()) << b.caption;
        EXPECT_FALSE(b.button->isDefault() || b.button->autoDefault()) << b.caption;
    }
    EXPECT_EQ(rows(), QStringList());
    EXPECT_EQ(enabled(), QString());
    // Timer1 runs from the moment the editor opens; Timer2, which delays the listing of a new
    // state, is idle until New is pressed.
    EXPECT_TRUE(editor->Timer1->isActive());
    EXPECT_EQ(editor->Timer1->interval(), 200);
    EXPECT_FALSE(editor->Timer2->isActive());

    // New follows the field; the fields take 31 characters, no more.
    QTest::keyClick(editor->newStateField, Qt::Key_M);
    EXPECT_TRUE(editor->newStateBut->isEnabled());
    QTest::keyClick(editor->newStateField, Qt::Key_Backspace);
    EXPECT_FALSE(editor->newStateBut->isEnabled());
    // Forty typed characters leave 31.
    QTest::keyClicks(editor->newStateField, QString(40, u'n'));
    EXPECT_EQ(editor->newStateField->text().size(), 31);
    // Characters, never half of one: an emoji typed at the limit is whole or not there.
    const QString smile = QStringLiteral("\U0001F600");
    // U+1F600 lies above U+FFFF and takes two UTF-16 units in a QString. Thirty n plus the emoji
    // is 32 units but 31 characters, so it is kept whole; with 31 n already there it is refused
    // outright rather than cut to one unit.
    for (const auto &[before, after] : {std::pair<QString, QString>{QString(30, u'n'), QString(30, u'n') + smile},
                                        std::pair<QString, QString>{QString(31, u'n'), QString(31, u'n')}}) {
        editor->newStateField->setText(before);
        editor->newStateField->end(false);
        QTest::sendKeyEvent(QTest::Click, editor->newStateField, Qt::Key_unknown, smile, Qt::NoModifier);
        EXPECT_EQ(editor->newStateField->text(), after);
    }
    // The limit holds for text set from code too, not only for typed text.
    editor->newStateField->setText(QString(40, u'n'));
    EXPECT_EQ(editor->newStateField->text(), QString(31, u'n'));

    // "Select All" follows the focus: off in the list, on in a field, where it selects.
    editor->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(editor));
    editor->statesList->setFocus();
    // The editor records the focused edit field and records none while the list has focus; menu
    // items take their enabled state only when the menus are updated, so updateMenus runs before
    // each check.
    EXPECT_EQ(editor->FocusEditField, nullptr);
    Menu()->updateMenus();
    EXPECT_FALSE(Menu()->item(QStringLiteral("EditSelectAll"))->isEnabled());
    EXPECT_TRUE(Menu()->item(QStringLiteral("FileClose"))->isEnabled());
    editor->newStateField->setFocus();
    EXPECT_EQ(editor->FocusEditField, editor->newStateField);
    Menu()->updateMenus();
    EXPECT_TRUE(Menu()->item(QStringLiteral("EditSelectAll"))->isEnabled());
    editor->newStateField->deselect();
    // MenuAction returns true when the editor handles the item; here it selects all 31 characters
    // of the field.
    EXPECT_TRUE(editor->MenuAction(QStringLiteral("EditSelectAll"), -1));
    EXPECT_EQ(editor->newStateField->selectedText().size(), 31);
}

TEST_F(EditStatesTest, SelectingAStateAndTypingANameFollowTheRules)
{
    put(QStringLiteral("Morning"), "");
    put(QStringLiteral("Evening"), "");
    // A hidden file, which the list must leave out.
    put(QStringLiteral(".hidden"), "");
    QDir(m_root.path()).mkpath(QStringLiteral("Folder/Inner"));
    QFile inside(path(QStringLiteral("Folder/Inner/inside")));
    ASSERT_TRUE(inside.open(QIODevice::WriteOnly));
    inside.close();
    editStates *editor = open();
    // Sorted by name, with the folder among the files and ".hidden" absent.
    EXPECT_EQ(rows(), QStringList({QStringLiteral("Evening"), QStringLiteral("Folder"), QStringLiteral("Morning")}));

    select(QStringLiteral("Morning"));
    EXPECT_EQ(editor->currentState, path(QStringLiteral("Morning")));
    EXPECT_EQ(editor->nameField->text(), u"Morning");
    EXPECT_EQ(enabled(), u"nameField restoreBut modifyBut delBut");

    struct Case {
        const char *typed;
        bool rename;
    };
    // Rename turns on only for a name that is not empty and differs from the current one other
    // than in letter case: "MORNING" is off, while "Morning " with its trailing space is on.
    const Case cases[] = {
        {"Noon", true},
        {"MORNING", false}, // the same name in other letter case
        {"", false},
        {"Morning ", true},
        {"Morning", false},
    };
    for (const Case &c : cases) {
        editor->nameField->setText(QString::fromUtf8(c.typed));
        EXPECT_EQ(editor->renamBut->isEnabled(), c.rename) << c.typed;
    }

    // Folders, and files inside them, are not states.
    editor->nameField->setText(QStringLiteral("Noon"));
    editor->statesList->SelectFolderItem(path(QStringLiteral("Folder")));
    EXPECT_EQ(enabled(), QString());
    EXPECT_TRUE(editor->currentState.isEmpty());
    EXPECT_TRUE(editor->nameField->text().isEmpty());
    // The folder is opened so its nested file can be selected; the ASSERT makes sure the selection
    // was really made before its effect is checked.
    editor->statesList->OpenFolderItem(path(QStringLiteral("Folder/Inner/inside")));
    editor->statesList->SelectFolderItem(path(QStringLiteral("Folder/Inner/inside")));
    ASSERT_EQ(editor->statesList->GetSelectedItem(), path(QStringLiteral("Folder/Inner/inside")));
    EXPECT_EQ(enabled(), QString());
    // Nor is a folder whose name is not UTF-8, named without its closing "/".
    select(QStringLiteral("Morning"));
    // The folder is made with the raw bytes through mkdir, and the scope guard removes it even
    // when a later ASSERT returns early; the signal is then sent with the name as decode returns
    // it.
    const QByteArray raw = QFile::encodeName(m_root.path()) + "/Dossier \xe9t\xe9";
    ASSERT_EQ(::mkdir(raw.constData(), 0700), 0);
    const auto removeRaw = qScopeGuard([&raw] { ::rmdir(raw.constData()); });
    Q_EMIT editor->statesList->FileSelected(Runtime::NativeName::decode(raw));
    EXPECT_EQ(enabled(), QString());
    EXPECT_TRUE(editor->currentState.isEmpty());

    // With no state selected, typing in the name field changes nothing.
    editor->nameField->setText(QStringLiteral("Other"));
    EXPECT_FALSE(editor->renamBut->isEnabled());
}

TEST_F(EditStatesTest, ANewStateIsListedAndSelectedAfterTheTimerAndRefusedNamesWriteNothing)
{
    // Lives for the whole test; each case that expects an alert queues its answer just before
    // clicking New.
    ScriptedDialogs dialogs;
    QStringList messages;
    add(QStringLiteral("http://cam/a.jpg"), QRect(120, 44, 275, 214), true);
    put(QStringLiteral("Taken"), "old^1^2^3^4^\n");
    editStates *editor = open();

    struct Case {
        QString typed;
        bool saved;        // a file of that name holds the windows
        QString selected;  // the row selected once the list is read again
        QString message;   // the alert's message, when one shows
    };
    // " Desk 1 " is saved with its spaces and selected; ".quiet" is saved but not listed, so
    // nothing is selected; the other names are refused and leave the folder unchanged.
    const Case cases[] = {
        {QStringLiteral(" Desk 1 "), true, QStringLiteral(" Desk 1 "), {}},
        {QStringLiteral(".quiet"), true, {}, {}},
        {QStringLiteral("Taken"), false, {}, QStringLiteral("A windows state already exists with that name.")},
        {QStringLiteral(".."), false, {}, QStringLiteral("must not be")},
        {QStringLiteral("../../escape"), false, {}, QStringLiteral("must not be")},
        {QStringLiteral("a/b"), false, {}, QStringLiteral("must not be")},
        {QStringLiteral("bell\a"), false, {}, QStringLiteral("control characters")},
    };
    for (const Case &c : cases) {
        const QStringList before = onDisk();
        editor->newStateField->setText(c.typed);
        messages.clear();
        // Cases that expect no alert queue no answer.
        if (!c.message.isEmpty())
            dialogs.then(pressNoting(QStringLiteral("defBut"), &messages));
        // The lower bound of 250 ms against the 300 ms interval leaves room for timer inaccuracy.
        QElapsedTimer clock;
        clock.start();
        editor->newStateBut->click();
        // Not before the timer: the list still shows what it showed.
        EXPECT_TRUE(editor->Timer2->isActive()) << c.typed.toStdString();
        EXPECT_EQ(editor->Timer2->interval(), 300);
        if (c.saved) {
            // Before Timer2 fires the new name is not yet in the list.
            EXPECT_FALSE(rows().contains(c.typed)) << c.typed.toStdString();
        }
        ASSERT_TRUE(QTest::qWaitFor([editor] { return !editor->Timer2->isActive(); }, 3000));
        EXPECT_GE(clock.elapsed(), 250);

        EXPECT_EQ(editor->statesList->GetSelectedItem(), c.selected.isEmpty() ? QString() : path(c.selected))
            << c.typed.toStdString();
        EXPECT_EQ(editor->currentState, c.selected.isEmpty() ? QString() : path(c.selected)) << c.typed.toStdString();
        EXPECT_EQ(editor->nameField->text(), c.selected) << c.typed.toStdString();
        // The new-state field keeps the typed text whether the name was saved or refused.
        EXPECT_EQ(editor->newStateField->text(), c.typed);
        if (c.saved)
            EXPECT_EQ(content(c.typed), QByteArray("http://cam/a.jpg^120^44^275^214^\n")) << c.typed.toStdString();
        else
            EXPECT_EQ(onDisk(), before) << c.typed.toStdString();
        ASSERT_EQ(messages.size(), c.message.isEmpty() ? 0 : 1) << c.typed.toStdString();
        if (!c.message.isEmpty()) {
            EXPECT_TRUE(messages.first().contains(c.message)) << messages.first().toStdString();
        }
        // The menu is rebuilt from the folder every time.
        EXPECT_EQ(stateMenuNames(), QStringList({QStringLiteral(" Desk 1 "), QStringLiteral("Taken")}));
    }
    // The refused "Taken" kept its old content, and "../../escape" created nothing two levels
    // above the states folder.
    EXPECT_EQ(content(QStringLiteral("Taken")), QByteArray("old^1^2^3^4^\n"));
    EXPECT_EQ(QDir(m_root.filePath(QStringLiteral("../.."))).entryList(QStringList{QStringLiteral("escape")}),
              QStringList());
}

TEST_F(EditStatesTest, TheSetButtonsCaptionFollowsTheModifiersWhileAStateIsSelected)
{
    put(QStringLiteral("Desk"), "");
    editStates *editor = open();
    select(QStringLiteral("Desk"));
    struct Case {
        Qt::KeyboardModifiers keys;
        const char *caption;
    };
    // Alt gives Append and Alt with Ctrl gives Hide; Ctrl alone gives Set and Shift changes
    // nothing, so Alt+Shift still reads Append.
    const Case cases[] = {
        {Qt::AltModifier, "&Append"},
        {Qt::AltModifier | Qt::ControlModifier, "Hide"},
        {Qt::ControlModifier, "&Set"},
        {Qt::AltModifier | Qt::ShiftModifier, "&Append"},
        {Qt::NoModifier, "&Set"},
        {Qt::AltModifier | Qt::ControlModifier, "Hide"},
    };
    for (const Case &c : cases) {
        // The caption follows the keys only once events run, so each case polls for up to 1000 ms.
        Runtime::Keyboard::setModifiersForTests(c.keys);
        EXPECT_TRUE(QTest::qWaitFor([&] { return editor->restoreBut->text() == QString::fromUtf8(c.caption); }, 1000))
            << c.caption;
    }
    // With nothing selected the caption keeps its last value.
    editor->statesList->SelectNone();
    Runtime::Keyboard::setModifiersForTests(Qt::NoModifier);
    QTest::qWait(450);
    EXPECT_EQ(editor->restoreBut->text(), u"Hide");
}

TEST_F(EditStatesTest, SetAppendsWithOptionAndBringsTheEditorBack)
{
    // The state places a.jpg at (300, 200, 250, 180); the window named "named" starts hidden and
    // b.jpg, not in the state, starts shown.
    put(QStringLiteral("Desk"), "http://cam/a.jpg^300^200^250^180^\n");
    StateWindow &named = add(QStringLiteral("http://cam/a.jpg"), QRect(0, 0, 200, 200), false);
    StateWindow &other = add(QStringLiteral("http://cam/b.jpg"), QRect(0, 0, 200, 200), true);
    editStates *editor = open();
    select(QStringLiteral("Desk"));
    Runtime::Keyboard::setModifiersForTests(Qt::AltModifier);
    ASSERT_TRUE(QTest::qWaitFor([editor] { return editor->restoreBut->text() == u"&Append"; }, 5000));
    // Hidden so the click can show that Set or Append brings the editor back.
    editor->hide();
    editor->restoreBut->click();
    // Append shows and moves the state's window and leaves the other one shown.
    EXPECT_TRUE(named.isShown());
    EXPECT_EQ(named.bounds(), QRect(300, 200, 250, 180));
    EXPECT_TRUE(other.isShown());
    EXPECT_TRUE(editor->isVisible());

    Runtime::Keyboard::setModifiersForTests(Qt::NoModifier);
    ASSERT_TRUE(QTest::qWaitFor([editor] { return editor->restoreBut->text() == u"&Set"; }, 5000));
    // Set, unlike Append, hides the window that is not in the state.
    editor->restoreBut->click();
    EXPECT_TRUE(named.isShown());
    EXPECT_FALSE(other.isShown());
}

// The button does what its caption reads as it is pressed, though the keys have changed
// since the caption was set (pressed or released just before the click, before the
// caption has followed).
TEST_F(EditStatesTest, TheSetButtonDoesWhatItsCaptionReads)
{
    put(QStringLiteral("Desk"), "http://cam/a.jpg^300^200^250^180^\n");
    const struct
    {
        const char *name;
        Qt::KeyboardModifiers shown;   // the keys the caption was set from
        Qt::KeyboardModifiers pressed; // the keys held as the button is pressed
        const char *caption;
        bool namedShown;
        bool otherShown;
    } rows[] = {
        {"SetThenAltDown", Qt::NoModifier, Qt::AltModifier, "&Set", true, false},
        {"AppendThenAltUp", Qt::AltModifier, Qt::NoModifier, "&Append", true, true},
        {"HideThenCtrlUp", Qt::AltModifier | Qt::ControlModifier, Qt::AltModifier, "Hide", false, true},
        {"SetThenAltAndCtrlDown", Qt::ControlModifier, Qt::AltModifier | Qt::ControlModifier, "&Set", true, false},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        // Only the list is reset here; the windows of earlier rows stay owned by the fixture but
        // are no longer in CamWins.
        m_app->CamWins = {nullptr};
        StateWindow &named = add(QStringLiteral("http://cam/a.jpg"), QRect(0, 0, 200, 200), true);
        StateWindow &other = add(QStringLiteral("http://cam/b.jpg"), QRect(0, 0, 200, 200), true);
        // No editor is deleted between rows, so selecting Desk and waiting for the caption set
        // each row up again. Trace of HideThenCtrlUp: the caption reads Hide from Alt+Ctrl, only
        // Alt is held at the click, and still the named window is hidden while the other stays
        // shown.
        editStates *editor = open();
        select(QStringLiteral("Desk"));
        Runtime::Keyboard::setModifiersForTests(row.shown);
        ASSERT_TRUE(QTest::qWaitFor(
            [editor, &row] { return editor->restoreBut->text() == QLatin1String(row.caption); }, 5000));
        // No event runs between the change and the click: the caption has not followed.
        Runtime::Keyboard::setModifiersForTests(row.pressed);
        editor->restoreBut->click();
        EXPECT_EQ(named.isShown(), row.namedShown);
        EXPECT_EQ(other.isShown(), row.otherShown);
    }
}

// Alt+S sets and Alt+A appends, whatever the caption reads as the letter comes: Alt
// held a moment has already turned it into Append. With Ctrl too, no letter acts, and
// with no state selected neither does. Alt and the letter never type it into the field.
TEST_F(EditStatesTest, AltSSetsAndAltAAppendsWhateverTheCaptionReads)
{
    put(QStringLiteral("Desk"), "http://cam/a.jpg^300^200^250^180^\n");
    enum class Done { Set, Append, Nothing };
    const struct
    {
        const char *name;
        Qt::KeyboardModifiers shown; // the keys the caption was set from
        const char *caption;
        Qt::Key letter;
        Qt::KeyboardModifiers pressed; // held with the letter
        bool selected;
        Done done;
    } rows[] = {
        {"AltSCaptionSet", Qt::NoModifier, "&Set", Qt::Key_S, Qt::AltModifier, true, Done::Set},
        {"AltSAltHeldCaptionAppend", Qt::AltModifier, "&Append", Qt::Key_S, Qt::AltModifier, true, Done::Set},
        {"AltACaptionSet", Qt::NoModifier, "&Set", Qt::Key_A, Qt::AltModifier, true, Done::Append},
        {"AltAAltHeldCaptionAppend", Qt::AltModifier, "&Append", Qt::Key_A, Qt::AltModifier, true, Done::Append},
        {"AltSCtrlUpCaptionHide", Qt::AltModifier | Qt::ControlModifier, "Hide", Qt::Key_S, Qt::AltModifier, true,
         Done::Set},
        {"CtrlAltSCaptionHide", Qt::AltModifier | Qt::ControlModifier, "Hide", Qt::Key_S,
         Qt::AltModifier | Qt::ControlModifier, true, Done::Nothing},
        {"CtrlAltACaptionHide", Qt::AltModifier | Qt::ControlModifier, "Hide", Qt::Key_A,
         Qt::AltModifier | Qt::ControlModifier, true, Done::Nothing},
        {"AltSNothingSelected", Qt::AltModifier, "&Set", Qt::Key_S, Qt::AltModifier, false, Done::Nothing},
        {"AltANothingSelected", Qt::AltModifier, "&Set", Qt::Key_A, Qt::AltModifier, false, Done::Nothing},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        // CamWins is cleared before m_windows, so the list never holds pointers to destroyed
        // windows.
        m_app->CamWins = {nullptr};
        m_windows.clear();
        StateWindow &named = add(QStringLiteral("http://cam/a.jpg"), QRect(0, 0, 200, 200), false);
        StateWindow &other = add(QStringLiteral("http://cam/b.jpg"), QRect(0, 0, 200, 200), true);
        // Cleared before opening, so the caption starts from no keys held.
        Runtime::Keyboard::setModifiersForTests(Qt::NoModifier);
        editStates *editor = open();
        editor->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(editor));
        // With nothing selected the caption stays "&Set" even while Alt is held, as those rows
        // expect.
        if (row.selected)
            select(QStringLiteral("Desk"));
        Runtime::Keyboard::setModifiersForTests(row.shown);
        ASSERT_TRUE(QTest::qWaitFor(
            [editor, &row] { return editor->restoreBut->text() == QLatin1String(row.caption); }, 5000));
        editor->newStateField->setFocus();
        // The letter goes to the focused new-state field, which is why the field must stay empty
        // afterwards.
        QTest::keyClick(editor->newStateField, row.letter, row.pressed);
        // The named window starts hidden and the other shown: Set and Append both show the named
        // one, and only Set hides the other.
        EXPECT_EQ(named.isShown(), row.done != Done::Nothing);
        EXPECT_EQ(other.isShown(), row.done != Done::Set);
        // Ctrl and Alt together may be the key that types a character.
        if (row.pressed == Qt::AltModifier)
            EXPECT_EQ(editor->newStateField->text(), QString());
        EXPECT_TRUE(editor->isVisible());
        // Each row deletes its editor so the next one opens with nothing selected, which the
        // nothing-selected rows need.
        delete std::exchange(m_editor, nullptr).data();
    }
}

TEST_F(EditStatesTest, ModifyAndDeleteAskFirstAndDoOnlyWhenConfirmed)
{
    ScriptedDialogs dialogs;
    QStringList messages;
    add(QStringLiteral("http://cam/now.jpg"), QRect(10, 20, 300, 200), true);
    put(QStringLiteral("Desk"), "http://cam/old.jpg^1^2^3^4^\n");
    put(QStringLiteral("Other"), "");
    editStates *editor = open();
    select(QStringLiteral("Desk"));

    // defBut is the alert's Cancel and leaves the file as it was; but1 confirms, and the state is
    // rewritten from the current window.
    dialogs.then(pressNoting(QStringLiteral("defBut"), &messages));
    editor->modifyBut->click();
    EXPECT_EQ(content(QStringLiteral("Desk")), QByteArray("http://cam/old.jpg^1^2^3^4^\n"));
    dialogs.then(pressNoting(QStringLiteral("but1"), &messages));
    editor->modifyBut->click();
    EXPECT_EQ(content(QStringLiteral("Desk")), QByteArray("http://cam/now.jpg^10^20^300^200^\n"));
    EXPECT_EQ(editor->currentState, path(QStringLiteral("Desk")));
    // Both questions show the same text, one for the cancelled try and one for the confirmed one.
    EXPECT_EQ(messages, QStringList(2, QStringLiteral("Are you sure you want to modify the windows state named "
                                                      "\"Desk\" with the current windows state ?")));

    messages.clear();
    dialogs.then(pressNoting(QStringLiteral("defBut"), &messages));
    editor->delBut->click();
    EXPECT_EQ(onDisk(), QStringList({QStringLiteral("Desk"), QStringLiteral("Other")}));
    dialogs.then(pressNoting(QStringLiteral("but1"), &messages));
    editor->delBut->click();
    EXPECT_EQ(messages,
              QStringList(2, QStringLiteral("Are you sure you want to delete the windows state named \"Desk\"?")));
    EXPECT_EQ(onDisk(), QStringList{QStringLiteral("Other")});
    EXPECT_EQ(rows(), QStringList{QStringLiteral("Other")});
    EXPECT_EQ(stateMenuNames(), QStringList{QStringLiteral("Other")});
    // After a confirmed delete nothing is selected, so every state control is off.
    EXPECT_EQ(enabled(), QString());
    EXPECT_TRUE(editor->currentState.isEmpty());

    // A state removed behind the editor's back: the failure is told and the list
    // shows what is on disk.
    select(QStringLiteral("Other"));
    QFile::remove(path(QStringLiteral("Other")));
    messages.clear();
    // Answers are used in queue order: but1 confirms the delete, then defBut dismisses the alert
    // telling of the failure, the second message.
    dialogs.then(pressNoting(QStringLiteral("but1"), &messages));
    dialogs.then(pressNoting(QStringLiteral("defBut"), &messages));
    editor->delBut->click();
    ASSERT_EQ(messages.size(), 2);
    EXPECT_TRUE(messages.at(1).contains(u"could not be deleted"));
    EXPECT_EQ(rows(), QStringList());
    EXPECT_EQ(stateMenuNames(), QStringList());
}

TEST_F(EditStatesTest, RenameKeepsTheTypedNameWhenRefusedAndSelectsTheRenamedState)
{
    ScriptedDialogs dialogs;
    QStringList messages;
    put(QStringLiteral("One"), "a^1^2^3^4^\n");
    put(QStringLiteral("Two"), "b^1^2^3^4^\n");
    editStates *editor = open();
    select(QStringLiteral("One"));

    // A name taken by another state is refused; the typed name stays in the field and Rename stays
    // on, so it can be edited and tried again.
    editor->nameField->setText(QStringLiteral("Two"));
    dialogs.then(pressNoting(QStringLiteral("defBut"), &messages));
    editor->renamBut->click();
    EXPECT_EQ(messages, QStringList{QStringLiteral("A windows state already exists with that name.")});
    EXPECT_EQ(onDisk(), QStringList({QStringLiteral("One"), QStringLiteral("Two")}));
    EXPECT_EQ(editor->nameField->text(), u"Two");
    EXPECT_TRUE(editor->renamBut->isEnabled());

    // A name that leaves the folder is refused too; the message is recorded but not checked.
    editor->nameField->setText(QStringLiteral("../Uno"));
    dialogs.then(pressNoting(QStringLiteral("defBut"), &messages));
    editor->renamBut->click();
    EXPECT_EQ(onDisk(), QStringList({QStringLiteral("One"), QStringLiteral("Two")}));

    // The rename keeps the file's content and selects the renamed state, and Rename goes off
    // because the field now matches the current name.
    editor->nameField->setText(QStringLiteral("Uno"));
    editor->renamBut->click();
    EXPECT_EQ(onDisk(), QStringList({QStringLiteral("Two"), QStringLiteral("Uno")}));
    EXPECT_EQ(content(QStringLiteral("Uno")), QByteArray("a^1^2^3^4^\n"));
    EXPECT_EQ(editor->statesList->GetSelectedItem(), path(QStringLiteral("Uno")));
    EXPECT_EQ(editor->currentState, path(QStringLiteral("Uno")));
    EXPECT_EQ(editor->nameField->text(), u"Uno");
    EXPECT_FALSE(editor->renamBut->isEnabled());
    EXPECT_EQ(stateMenuNames(), QStringList({QStringLiteral("Two"), QStringLiteral("Uno")}));
}

TEST_F(EditStatesTest, ClosingKeepsTheBoundsAndReopeningStartsAfresh)
{
    put(QStringLiteral("Desk"), "");
    editStates *editor = open();
    editor->setGeometry(40, 50, 420, 360);
    select(QStringLiteral("Desk"));
    editor->newStateField->setText(QStringLiteral("typed"));
    editor->nameField->setText(QStringLiteral("changed"));
    // FileClose destroys the editor later rather than at once, hence the wait of up to 2000 ms for
    // the pointer to go null.
    EXPECT_TRUE(editor->MenuAction(QStringLiteral("FileClose"), -1));
    ASSERT_TRUE(QTest::qWaitFor([this] { return m_editor.isNull(); }, 2000));
    ASSERT_TRUE(m_editor.isNull());
    EXPECT_FALSE(editStates::exists());
    // The bounds are saved as "x,y,width,height" under StatesWin.
    EXPECT_EQ(REALEasyPrefs::GetPrefString(QStringLiteral("StatesWin"), {}), u"40,50,420,360");

    // Written while the editor is closed, so seeing it listed shows that reopening reads the
    // folder again.
    put(QStringLiteral("Later"), "");
    editor = open();
    EXPECT_EQ(editor->geometry(), QRect(40, 50, 420, 360));
    EXPECT_TRUE(editor->newStateField->text().isEmpty());
    EXPECT_TRUE(editor->nameField->text().isEmpty());
    EXPECT_EQ(enabled(), QString());
    EXPECT_EQ(rows(), QStringList({QStringLiteral("Desk"), QStringLiteral("Later")}));
}

// SIGTERM while the editor asks whether to modify a state, in the alert's own nested
// loop: the question ends as Cancel, the state stays as it was, and the program
// closes with its preferences written and leaves its event loop.
TEST_F(EditStatesTest, TerminationWhileAskingToModifyKeepsTheStateAndEndsTheProgram)
{
    add(QStringLiteral("http://cam/now.jpg"), QRect(10, 20, 300, 200), true);
    put(QStringLiteral("Desk"), "http://cam/old.jpg^1^2^3^4^\n");
    editStates *editor = open();
    select(QStringLiteral("Desk"));
    // Hooks the App to the sources that end the program, termination among them.
    Startup::connectQuitSources(*m_app);
    // With the preference file removed, finding a key in it afterwards shows the shutdown wrote
    // it.
    QFile::remove(REALEasyPrefs::prefFile());

    // run is given the click, a condition that is true once an Alerta is the active modal widget,
    // and terminate; the test expects exit code 0, a closed App and the state unchanged.
    const int code = ModalRun::run([editor] { editor->modifyBut->click(); },
                                   [] { return qobject_cast<Alerta *>(QApplication::activeModalWidget()) != nullptr; },
                                   &ModalRun::terminate);
    EXPECT_EQ(code, 0);
    EXPECT_TRUE(m_app->isClosed());
    EXPECT_EQ(content(QStringLiteral("Desk")), QByteArray("http://cam/old.jpg^1^2^3^4^\n"));
    QFile prefs(REALEasyPrefs::prefFile());
    ASSERT_TRUE(prefs.open(QIODevice::ReadOnly));
    EXPECT_TRUE(prefs.readAll().contains("OculWin"));
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

// The question before a delete, in the alert's own nested loop, answered by Escape typed
// on it or by its title bar's close box: both are its Cancel, and the state stays. Its
// Delete button, by its marked letter, deletes.
TEST_F(EditStatesTest, EscapeOrTheCloseBoxOnTheDeleteQuestionKeepsTheState)
{
    const struct
    {
        const char *name;
        std::function<void(QWidget *)> answer;
        bool deleted;
    } rows[] = {
        {"Escape", [](QWidget *alert) { QTest::keyClick(alert, Qt::Key_Escape); }, false},
        {"CloseBox", [](QWidget *alert) { alert->close(); }, false},
        {"AltD", [](QWidget *alert) { QTest::keyClick(alert, Qt::Key_D, Qt::AltModifier); }, true},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        // Written again on every row because the AltD row deletes it.
        put(QStringLiteral("Desk"), "http://cam/old.jpg^1^2^3^4^\n");
        editStates *editor = open();
        select(QStringLiteral("Desk"));
        bool closeBoxShown = false;
        const int code = ModalRun::run(
            [editor] {
                // The click returns only once the question is answered; exit(0) then ends the loop
                // ModalRun runs, which gives the code 0 checked below.
                editor->delBut->click();
                QCoreApplication::exit(0);
            },
            [] { return qobject_cast<Alerta *>(QApplication::activeModalWidget()) != nullptr; },
            [&] {
                // A QPointer, so the wait below sees the alert's destruction as null instead of
                // touching a deleted widget.
                QPointer<QWidget> alert = QApplication::activeModalWidget();
                closeBoxShown = alert->windowFlags().testFlag(Qt::WindowCloseButtonHint);
                // Activated so the keys typed by the answer reach the alert.
                alert->activateWindow();
                QTest::qWaitForWindowActive(alert);
                row.answer(alert);
                // The answer takes the question away (a button's letter clicks it as a
                // click is seen, pressed then let go). One that leaves it up fails here,
                // within the test's time, and its Cancel button ends it.
                if (!QTest::qWaitFor([&alert] { return !alert || !alert->isVisible(); }, 20000)) {
                    ADD_FAILURE() << "the question is still up after the answer";
                    // Pressing Cancel lets the delete's click return, so the run can end and the
                    // test can finish.
                    alert->findChild<QPushButton *>(QStringLiteral("defBut"))->click();
                }
            });
        EXPECT_EQ(code, 0);
        EXPECT_TRUE(closeBoxShown);
        EXPECT_EQ(onDisk().contains(QStringLiteral("Desk")), !row.deleted);
        EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
        // Each row closes its editor so the next opens with a fresh list holding the newly written
        // Desk.
        delete std::exchange(m_editor, nullptr).data();
    }
}

// The editor has no Cancel button: Escape closes it as its close box does, from either
// field or the window itself, and so does Close Window (Ctrl+W, or the menu's item).
TEST_F(EditStatesTest, EscapeAndCloseWindowCloseIt)
{
    const struct
    {
        const char *name;
        const char *field;
        std::function<void(QWidget *)> press;
        bool closes;
    } rows[] = {
        {"EscapeInTheNewField", "newStateField", [](QWidget *w) { QTest::keyClick(w, Qt::Key_Escape); }, true},
        {"EscapeInTheNameField", "nameField", [](QWidget *w) { QTest::keyClick(w, Qt::Key_Escape); }, true},
        {"EscapeInTheWindow", nullptr, [](QWidget *w) { QTest::keyClick(w->window(), Qt::Key_Escape); }, true},
        {"CtrlW", "newStateField",
         [](QWidget *w) {
             QTest::keyClick(w, Qt::Key_W, Qt::ControlModifier);
             QCoreApplication::processEvents(); // the item runs once the key has its answer
         },
         true},
        {"MenuItem", "newStateField",
         [](QWidget *) {
             Menu()->updateMenus();
             MenuItem *close = Menu()->item(QStringLiteral("FileClose"));
             ASSERT_TRUE(close->isEnabled());
             Menu()->choose(close);
         },
         true},
    };
    for (const auto &row : rows) {
        QPointer<editStates> editor(open());
        editor->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(editor)) << row.name;
        // Rows without a field still focus the new-state field but type nothing into it.
        auto *field = editor->findChild<QLineEdit *>(QLatin1String(row.field ? row.field : "newStateField"));
        // The name field is off until a state is selected, so it is turned on here to take focus
        // and typing.
        field->setEnabled(true);
        field->setFocus();
        if (row.field)
            QTest::keyClicks(field, QStringLiteral("Dusk"));
        row.press(field);
        // Runs the pending deferred deletion, so an editor closed by the key is destroyed before
        // the pointer is checked.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_EQ(editor.isNull(), row.closes) << row.name;
        if (!row.closes) {
            EXPECT_TRUE(editor->isVisible()) << row.name;
            if (row.field)
                EXPECT_EQ(field->text(), QStringLiteral("Dusk")) << row.name;
            delete editor.data();
        }
        // Cleared so TearDown has no editor left to delete.
        m_editor = nullptr;
    }
}

// The new-state field's font is the system font at 19 points, 19 pixels high as the
// layout was drawn, and typed text with descenders shows whole: the area the field draws
// its text in holds the font's ascent and descent. The field stays in its group box.
TEST_F(EditStatesTest, TheNewStateFieldShowsItsLargeTextWhole)
{
    editStates *editor = open();
    auto *newState = editor->findChild<QLineEdit *>(QStringLiteral("newStateField"));
    auto *name = editor->findChild<QLineEdit *>(QStringLiteral("nameField"));
    // A pixel size of 19, and larger than the name field's font.
    EXPECT_EQ(newState->font().pixelSize(), 19);
    EXPECT_EQ(newState->font().family(), MacFont::font(QStringLiteral("System"), 19).family());
    EXPECT_FALSE(newState->font().bold());
    EXPECT_GT(QFontInfo(newState->font()).pixelSize(), QFontInfo(name->font()).pixelSize());
    QTest::keyClicks(newState, QStringLiteral("Evening gjpqy"));
    EXPECT_EQ(newState->text(), QStringLiteral("Evening gjpqy"));

    // Rebuilds the rectangle the line edit draws its text in: the frame width from the style when
    // the field has a frame, the style's contents rectangle, then the field's text margins
    // removed.
    QStyleOptionFrame option;
    option.initFrom(newState);
    option.lineWidth = newState->hasFrame()
                           ? newState->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, newState)
                           : 0;
    const QRect textArea = newState->style()
                               ->subElementRect(QStyle::SE_LineEditContents, &option, newState)
                               .marginsRemoved(newState->textMargins());
    // The area must hold both the font's full height and the bounding box of the typed text, whose
    // "gjpqy" reach below the baseline.
    EXPECT_GE(textArea.height(), newState->fontMetrics().height());
    EXPECT_GE(textArea.height(), QFontMetrics(newState->font()).boundingRect(newState->text()).height());

    // Placed at (20, 52), 292 wide and at least 20 high, its bottom above the bottom of its group
    // box.
    EXPECT_EQ(newState->x(), 20);
    EXPECT_EQ(newState->y(), 52);
    EXPECT_EQ(newState->width(), 292);
    EXPECT_GE(newState->height(), 20);
    const QRect box = editor->findChild<QGroupBox *>(QStringLiteral("GroupBox1"))->geometry();
    EXPECT_LT(newState->geometry().bottom(), box.bottom());
}

// The new state's field, the rename field and the list are read by what they hold.
TEST_F(EditStatesTest, AScreenReaderReadsEveryControlByName)
{
    editStates *editor = open();
    // nameless lists the controls that give a screen reader no name; misread lists the given
    // controls whose role or name differ from the expected ones; both must be empty.
    EXPECT_EQ(AccessibleTree::nameless(editor), QStringList());
    EXPECT_EQ(AccessibleTree::misread({
                  {"new", editor->newStateField, QAccessible::EditableText, QStringLiteral("New Windows State")},
                  {"rename", editor->nameField, QAccessible::EditableText,
                   QStringLiteral("Name of the Selected State")},
              }),
              QStringList());
    EXPECT_EQ(QAccessible::queryAccessibleInterface(editor->statesList)->text(QAccessible::Name), u"Saved States");
}

} // namespace
