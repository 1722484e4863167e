#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QTemporaryDir>

#include <memory>

#include "../app/fakeappparts.h"
#include "../app/scripteddialogs.h"
#include "app/app.h"
#include "app/menubar.h"
#include "app/tornoffwindow.h"
#include "runtime/keyboard.h"
#include "tearoff_tools/statefile.h"
#include "tearoff_tools/states.h"
#include "statewindow.h"
#include "common/droppedrights.h"

namespace {

// The message of the alert the dialog script answered.
ScriptedDialogs::Answer noteMessage(QStringList *messages)
{
    return [messages](QDialog &dialog) {
        if (auto *label = dialog.findChild<QLabel *>(QStringLiteral("msgText")))
            messages->append(label->text());
        dialog.accept();
        return 1;
    };
}

class WindowStates : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_root.isValid());
        m_app = std::make_unique<App>(m_parts);
        m_app->registerApplication();
        m_app->_ApplicationAddMenuHandlers();
        m_app->statesFolder = m_root.path();
    }
    void TearDown() override
    {
        Runtime::Keyboard::setModifiersForTests(std::nullopt);
        m_app->CamWins = {nullptr};
        m_app->FCamWins = {nullptr};
        m_app.reset();
    }

    StateWindow &add(const QString &url, QRect bounds, bool shown, bool floating = false)
    {
        m_windows.push_back(std::make_unique<StateWindow>(url, bounds, shown));
        (floating ? m_app->FCamWins : m_app->CamWins).append(m_windows.back().get());
        return *m_windows.back();
    }
    QString path(const QString &name) const { return m_root.filePath(name); }
    QByteArray content(const QString &name) const
    {
        QFile file(path(name));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
    }
    void put(const QString &name, const QByteArray &data) const
    {
        QFile file(path(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(data);
    }

    QTemporaryDir m_root;
    FakeAppParts m_parts;
    std::unique_ptr<App> m_app;
    std::vector<std::unique_ptr<StateWindow>> m_windows;
};

TEST_F(WindowStates, SavesShownWindowsNormalFirstWithNegativesAndSkipsHidden)
{
    add(QStringLiteral("http://float/a.jpg"), QRect(-300, -20, 200, 150), true, true);
    add(QStringLiteral("http://normal/one.jpg"), QRect(120, 44, 275, 214), true);
    add(QStringLiteral("http://normal/hidden.jpg"), QRect(5, 5, 100, 100), false);
    add(QStringLiteral("http://normal/two.jpg?a^b"), QRect(0, 0, 320, 240), true);

    EXPECT_EQ(States::SaveState(QStringLiteral("Morning")), path(QStringLiteral("Morning")));
    EXPECT_EQ(content(QStringLiteral("Morning")), QByteArray("http://normal/one.jpg^120^44^275^214^\n"
                                                             "http://normal/two.jpg?a^b^0^0^320^240^\n"
                                                             "http://float/a.jpg^-300^-20^200^150^\n"));
}

// A state names a window by its address without the login written into it, is
// readable by the user alone, and finds the window again by that address; a state of
// an older run that holds the login still finds it.
TEST_F(WindowStates, ALoginInAnAddressStaysOutOfTheStateAndStillMatches)
{
    StateWindow &window = add(QStringLiteral("http://alice:s3cret@127.0.0.1:8080/cam.jpg"), QRect(10, 20, 300, 200), true);
    ASSERT_FALSE(States::SaveState(QStringLiteral("Desk")).isEmpty());
    EXPECT_EQ(content(QStringLiteral("Desk")), QByteArray("http://127.0.0.1:8080/cam.jpg^10^20^300^200^\n"));
    EXPECT_EQ(QFileInfo(path(QStringLiteral("Desk"))).permissions() & ~(QFile::ReadOwner | QFile::WriteOwner
                                                                         | QFile::ReadUser | QFile::WriteUser),
              QFile::Permissions());

    put(QStringLiteral("Older"), "http://alice:s3cret@127.0.0.1:8080/cam.jpg^50^60^300^200^\n");
    for (const char *state : {"Older", "Desk"}) {
        SCOPED_TRACE(state);
        window.setBounds(QRect(0, 0, 100, 100));
        window.HideMe();
        States::AppendState(QString::fromUtf8(state));
        EXPECT_TRUE(window.isShown());
        EXPECT_EQ(window.bounds().size(), QSize(300, 200));
    }
}

TEST_F(WindowStates, EmptyStateAndExistingOrRefusedNamesWriteNothing)
{
    ScriptedDialogs dialogs;
    QStringList messages;
    add(QStringLiteral("http://cam/a.jpg"), QRect(10, 10, 200, 200), false);
    EXPECT_FALSE(States::SaveState(QStringLiteral("Empty")).isEmpty());
    EXPECT_EQ(content(QStringLiteral("Empty")), QByteArray());

    put(QStringLiteral("Taken"), "old^1^2^3^4^\n");
    add(QStringLiteral("http://cam/b.jpg"), QRect(10, 10, 200, 200), true);
    dialogs.then(noteMessage(&messages));
    EXPECT_TRUE(States::SaveState(QStringLiteral("Taken")).isEmpty());
    EXPECT_EQ(content(QStringLiteral("Taken")), QByteArray("old^1^2^3^4^\n"));
    EXPECT_EQ(messages.value(0), QStringLiteral("A windows state already exists with that name."));

    const QString refused[] = {
        QStringLiteral("."),         QStringLiteral(".."),    QStringLiteral("a/b"),  QStringLiteral("../up"),
        QStringLiteral("x\0y"),      QString(),               QStringLiteral("line\nend"),
        QStringLiteral("tab\t"),     QString(300, u'x'),      QString(128, QChar(0x00e9)), // over 255 bytes
    };
    for (const QString &bad : refused) {
        dialogs.then(noteMessage(&messages));
        EXPECT_TRUE(States::SaveState(bad).isEmpty()) << bad.toStdString();
        EXPECT_TRUE(States::SaveState(bad, true).isEmpty()) << bad.toStdString();
    }
    EXPECT_EQ(messages.size(), 1 + std::size(refused));
    EXPECT_EQ(dialogs.seen().size(), 1 + 2 * std::size(refused));
    EXPECT_EQ(QDir(m_root.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
              QStringList({QStringLiteral("Empty"), QStringLiteral("Taken")}));

    // A leading dot is a name like any other: saved, just not listed.
    EXPECT_FALSE(States::SaveState(QStringLiteral(".quiet")).isEmpty());
}

TEST_F(WindowStates, ReplacingKeepsTheOldStateWhenTheWriteFails)
{
    add(QStringLiteral("http://cam/a.jpg"), QRect(10, 20, 200, 200), true);
    put(QStringLiteral("Work"), "old^1^2^3^4^\n");
    EXPECT_FALSE(States::SaveState(QStringLiteral("Work"), true).isEmpty());
    EXPECT_EQ(content(QStringLiteral("Work")), QByteArray("http://cam/a.jpg^10^20^200^200^\n"));

    ScriptedDialogs dialogs;
    // A states folder that is a file: nothing can be written, and the user is told.
    m_app->statesFolder = path(QStringLiteral("Work"));
    EXPECT_TRUE(States::SaveState(QStringLiteral("New")).isEmpty());
    EXPECT_EQ(dialogs.seen().size(), 1);
    m_app->statesFolder = m_root.path();
    EXPECT_EQ(QDir(m_root.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("Work")});

    QFile::setPermissions(m_root.path(), QFile::ReadOwner | QFile::ExeOwner);
    DroppedFileRights rights;
    ASSERT_TRUE(rights.effective());
    EXPECT_TRUE(States::SaveState(QStringLiteral("Work"), true).isEmpty());
    EXPECT_TRUE(States::SaveState(QStringLiteral("New")).isEmpty());
    rights.restore();
    QFile::setPermissions(m_root.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    EXPECT_EQ(content(QStringLiteral("Work")), QByteArray("http://cam/a.jpg^10^20^200^200^\n"));
    EXPECT_EQ(QDir(m_root.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("Work")});
    EXPECT_EQ(dialogs.seen().size(), 3);
}

// The keys that name each use on the Windows menu's item and the editor's button.
TEST_F(WindowStates, RestoreAppliesTheUseTheKeysName)
{
    struct Case {
        Qt::KeyboardModifiers keys;
        bool otherShown;  // the window the state does not name
        bool namedShown;  // the window it names
        QStringList namedCalls;
    };
    const Case cases[] = {
        {Qt::NoModifier, false, true, {"hide", "show"}},
        {Qt::ControlModifier, false, true, {"hide", "show"}},
        {Qt::AltModifier, true, true, {"show"}},
        {Qt::AltModifier | Qt::ControlModifier, true, false, {"hide"}},
        {Qt::AltModifier | Qt::ShiftModifier, true, true, {"show"}},
    };
    put(QStringLiteral("Desk"), "http://CAM/Named.jpg^300^200^250^180^\n");
    for (const Case &c : cases) {
        m_app->CamWins = {nullptr};
        StateWindow &other = add(QStringLiteral("http://cam/other.jpg"), QRect(0, 0, 200, 200), true);
        StateWindow &named = add(QStringLiteral("http://cam/named.jpg"), QRect(0, 0, 200, 200), true);
        States::RestoreState(QStringLiteral("Desk"), stateUseFor(c.keys));
        EXPECT_EQ(other.isShown(), c.otherShown) << int(c.keys);
        EXPECT_EQ(named.isShown(), c.namedShown) << int(c.keys);
        EXPECT_EQ(named.calls, c.namedCalls) << int(c.keys);
        EXPECT_EQ(named.bounds(), QRect(300, 200, 250, 180)) << int(c.keys);
    }
}

TEST_F(WindowStates, EveryWindowOfAUrlTakesTheLineAndTheKindDoesNotMatter)
{
    put(QStringLiteral("Twins"), "http://cam/a.jpg^50^60^300^200^\nhttp://cam/a^b.jpg^70^80^310^210^\n");
    StateWindow &first = add(QStringLiteral("http://cam/a.jpg"), QRect(0, 0, 200, 200), false);
    StateWindow &floating = add(QStringLiteral("http://cam/A.JPG"), QRect(0, 0, 200, 200), false, true);
    StateWindow &caret = add(QStringLiteral("http://cam/a^b.jpg"), QRect(0, 0, 200, 200), false);
    StateWindow &hidden = add(QStringLiteral("http://cam/unsaved.jpg"), QRect(0, 0, 200, 200), false);
    States::AppendState(QStringLiteral("Twins"));
    for (StateWindow *window : {&first, &floating})
        EXPECT_TRUE(window->isShown() && window->bounds() == QRect(50, 60, 300, 200));
    EXPECT_TRUE(caret.isShown());
    EXPECT_EQ(caret.bounds(), QRect(70, 80, 310, 210));
    EXPECT_TRUE(hidden.calls.isEmpty());
}

TEST_F(WindowStates, LinesAreReadLeniently)
{
    struct Case {
        QString text;
        QString url;
        QRect bounds;
    };
    const Case cases[] = {
        {"http://a^1^2^3^4^", "http://a", QRect(1, 2, 3, 4)},
        {"http://a^b^-5^6^7^8^", "http://a^b", QRect(-5, 6, 7, 8)},
        {"http://a^1^2^", "http://a", QRect(1, 2, 0, 0)},
        {"http://a", "http://a", QRect(0, 0, 0, 0)},
        {"", "", QRect(0, 0, 0, 0)},
        {"u^12px^x^3.9^99999999999^", "u", QRect(12, 0, 3, 1'000'000)},
    };
    for (const Case &c : cases) {
        const StateFile::Line line = StateFile::parseLine(c.text);
        EXPECT_EQ(line.url, c.url) << c.text.toStdString();
        EXPECT_EQ(line.bounds, c.bounds) << c.text.toStdString();
    }
    // What the writer writes reads back as it was.
    const StateFile::Line round{QStringLiteral("http://x/y^z.jpg"), QRect(-40, 30, 320, 240)};
    const StateFile::Line back = StateFile::parseLine(StateFile::formatLine(round));
    EXPECT_EQ(back.url, round.url);
    EXPECT_EQ(back.bounds, round.bounds);
}

// A window's address MacRoman has no code for is kept exactly by a state.
TEST(StateFile, AnAddressOutsideMacRomanComesBackExactly)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Evening"));
    const StateFile::Line line{QString::fromUtf8("http://127.0.0.1/cam.jpg?v=日本"), QRect(10, 20, 300, 200)};
    ASSERT_TRUE(StateFile::write(path, {line, {QStringLiteral("http://127.0.0.1/b.jpg"), QRect(1, 2, 3, 4)}}));
    const std::optional<QStringList> lines = StateFile::readLines(path);
    ASSERT_TRUE(lines);
    ASSERT_GE(lines->size(), 2);
    const StateFile::Line back = StateFile::parseLine(lines->at(0));
    EXPECT_EQ(back.url, line.url);
    EXPECT_EQ(back.bounds, line.bounds);
    EXPECT_EQ(StateFile::parseLine(lines->at(1)).url, u"http://127.0.0.1/b.jpg");
}

TEST_F(WindowStates, ShortLinesAndBadFilesNeverLeaveATinyOrLostWindow)
{
    put(QStringLiteral("Short"), "http://cam/a.jpg^\r\n");
    put(QStringLiteral("Binary"), QByteArray("\0\xff\x01^^^\n\x80\x81", 9));
    put(QStringLiteral("Huge"), QByteArray(3 << 20, 'x'));
    put(QStringLiteral("Empty"), "");
    StateWindow &window = add(QStringLiteral("http://cam/a.jpg"), QRect(10, 10, 200, 200), true);
    StateWindow &other = add(QStringLiteral("http://cam/b.jpg"), QRect(10, 10, 200, 200), true);
    for (const QString &name : {QStringLiteral("Binary"), QStringLiteral("Huge"), QStringLiteral("Empty"),
                                QStringLiteral("Missing")})
        States::AppendState(name);
    EXPECT_TRUE(window.calls.isEmpty());
    EXPECT_TRUE(other.calls.isEmpty());

    States::AppendState(QStringLiteral("Short"));
    EXPECT_GE(window.bounds().width(), 100);
    EXPECT_GE(window.bounds().height(), 100);
    EXPECT_TRUE(window.isShown());

    // A missing state still hides everything when set.
    States::SetState(QStringLiteral("Missing"));
    EXPECT_FALSE(window.isShown() || other.isShown());
}

TEST_F(WindowStates, RenameRefusesTakenNamesAndTellsFailures)
{
    put(QStringLiteral("One"), "a^1^2^3^4^\n");
    put(QStringLiteral("Two"), "b^1^2^3^4^\n");
    struct Case {
        QString from, to;
        bool renamed;
    };
    const Case cases[] = {
        {"One", "Two", false},   // taken
        {"One", "One", false},   // its own name
        {"One", "ONE", true},    // another case is another name on this file system
        {"Gone", "Three", false}, // nothing to rename: told, not reported as done
        {"ONE", "a/b", false},   // refused name
        {"ONE", "Uno", true},
    };
    for (const Case &c : cases) {
        ScriptedDialogs dialogs;
        EXPECT_EQ(States::RenameState(c.from, c.to), c.renamed) << c.from.toStdString() << " " << c.to.toStdString();
        EXPECT_EQ(dialogs.seen().size(), c.renamed ? 0 : 1) << c.to.toStdString();
    }
    EXPECT_EQ(content(QStringLiteral("Uno")), QByteArray("a^1^2^3^4^\n"));
    EXPECT_EQ(content(QStringLiteral("Two")), QByteArray("b^1^2^3^4^\n"));
    EXPECT_EQ(stateMenuNames(), QStringList({QStringLiteral("Two"), QStringLiteral("Uno")}));

    ScriptedDialogs dialogs;
    EXPECT_TRUE(States::DeleteState(QStringLiteral("Two")));
    EXPECT_FALSE(States::DeleteState(QStringLiteral("Two")));
    EXPECT_EQ(dialogs.seen().size(), 1);
    EXPECT_EQ(stateMenuNames(), QStringList{QStringLiteral("Uno")});
}

} // namespace
