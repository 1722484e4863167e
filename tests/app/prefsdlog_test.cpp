/*
 * Drives the singleton preferences dialog through its widgets and checks where the choices land:
 * the preferences file, the in-memory store, the App's globals, torn-off windows, the browser and
 * the download proxy. Each test runs against a fresh temporary config home and a fake sounds
 * folder, with modal dialogs, beeps and colour pickers scripted by ScriptedDialogs and sounds
 * recorded instead of played. A test opens the dialog with instance() and open(), then closes it
 * through OK or Cancel. Closing deletes the dialog, and only a later instance() call builds a new
 * one that reads the store again.
 */
#include <gtest/gtest.h>

#include <optional>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMap>
#include <QPushButton>
#include <QSlider>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QToolBar>

#include "app/app.h"
#include "common/accessibletree.h"
#include "app/crecentcams.h"
#include "app/prefsdlog.h"
#include "app/soundplayer.h"
#include "controls/ccolorselector.h"
#include "fakeappparts.h"
#include "faketornoffwindow.h"
#include "fixtures/scriptedserver.h"
#include "scripteddialogs.h"
#include "shared/camsocket.h"
#include "shared/downloadproxy.h"
#include "shared/realeasyprefs.h"

namespace {

// The windows above the shell: only what the preferences dialog reaches of them.
class PrefsParts final : public FakeAppParts
{
public:
    // restarts counts link restarts, proxyAtRestart is the proxy as stored at the latest restart,
    // and liveResize records every value applied, in order.
    int restarts = 0;
    QString proxyAtRestart;
    QList<bool> liveResize;

    // Reading the store here shows whether the restart came after the new proxy settings were
    // stored. A restart that came before the store would capture the old values.
    void restartWebServiceLink() override
    {
        ++restarts;
        // The link's socket reads the proxy settings when it starts again.
        proxyAtRestart = QStringLiteral("%1 %2:%3")
                             .arg(REALEasyPrefs::GetPrefBoolean(QStringLiteral("UseProxy"), false))
                             .arg(REALEasyPrefs::GetPrefString(QStringLiteral("proxyServer"), QString()))
                             .arg(REALEasyPrefs::GetPrefNumber(QStringLiteral("proxyPort"), 0));
    }
    void applyBrowserLiveResize(bool live) override { liveResize.append(live); }
};

// The preferences file on disk: a name line, then its value line.
QMap<QString, QString> readPrefsFile()
{
    // Returns an empty map when the file cannot be opened, which is how the tests see that nothing
    // was written.
    QMap<QString, QString> entries;
    QFile file(REALEasyPrefs::prefFile());
    if (!file.open(QIODevice::ReadOnly))
        return entries;
    QList<QByteArray> lines = file.readAll().split('\n');
    // The final newline leaves an empty last element, which would otherwise shift no pair but
    // could be read as a name.
    if (!lines.isEmpty() && lines.constLast().isEmpty())
        lines.removeLast();
    // Lines are taken in name/value pairs. An odd trailing line has no value and is ignored,
    // because the loop needs i + 1.
    for (qsizetype i = 0; i + 1 < lines.size(); i += 2)
        entries.insert(QString::fromUtf8(lines.at(i)), QString::fromUtf8(lines.at(i + 1)));
    return entries;
}

class PrefsDlogTest : public ::testing::Test
{
protected:
    // XDG_CONFIG_HOME is redirected before the store is reset and initialised, so the preferences
    // file is created under the temporary home. The old value is restored in TearDown.
    void SetUp() override
    {
        ASSERT_TRUE(m_home.isValid());
        m_savedConfig = qgetenv("XDG_CONFIG_HOME");
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_home.filePath(QStringLiteral(".config"))));
        REALEasyPrefs::ResetForTests();
        REALEasyPrefs::InitPrefFile(QLatin1String(App::kPrefFileName), QLatin1String(App::kPrefFolderName));

        m_sounds = m_home.filePath(QStringLiteral("sounds"));
        QDir().mkpath(m_sounds);
        // The hidden file is created so that the sound-menu test can show dot files are left out
        // of the list.
        for (const char *name : {"complete.oga", "Bark.oga", "bell.oga", ".hidden.oga"}) {
            QFile sound(QDir(m_sounds).filePath(QLatin1String(name)));
            ASSERT_TRUE(sound.open(QIODevice::WriteOnly));
        }
        PrefsDlog::setSoundsFolder(m_sounds);
        // Records each file the dialog asks to play and reports success, so no sound is heard.
        SoundPlayer::setPlayerForTesting([this](const QString &file) {
            m_played.append(file);
            return true;
        });
        // m_parts is declared before m_app, so the App it is handed is destroyed first.
        m_app = std::make_unique<App>(m_parts);
        m_app->registerApplication();
    }

    void TearDown() override
    {
        // The check guards against instance(), which would create a dialog just to delete it.
        // Tests that end with the dialog open leave it for this step.
        if (PrefsDlog::exists())
            delete PrefsDlog::instance();
        m_app.reset();
        SoundPlayer::setPlayerForTesting({});
        PrefsDlog::setSoundsFolder(QString());
        REALEasyPrefs::ResetForTests();
        qputenv("XDG_CONFIG_HOME", m_savedConfig);
    }

    // The dialog as the menu item opens it, shown without a modal loop.
    PrefsDlog *openDialog()
    {
        PrefsDlog *dialog = PrefsDlog::instance();
        // Shows the dialog without blocking. ShowModal is kept for the test that goes through the
        // scripted seam.
        dialog->open();
        return dialog;
    }

    template <typename W>
    W *control(PrefsDlog *dialog, const char *name)
    {
        // Looks the widget up by object name and reports the missing name without stopping the
        // test.
        W *widget = dialog->findChild<W *>(QLatin1String(name));
        EXPECT_NE(widget, nullptr) << name;
        return widget;
    }

    void click(PrefsDlog *dialog, const char *button)
    {
        QPointer<PrefsDlog> guard(dialog);
        QTest::mouseClick(control<QPushButton>(dialog, button), Qt::LeftButton);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_TRUE(guard.isNull()) << "the dialog is released when it closes";
    }

    // The user picks the file's row of the sound menu.
    void chooseSound(PrefsDlog *dialog, int row) { control<QComboBox>(dialog, "soundMenu")->setCurrentIndex(row); }

    QString sound(const char *name) const { return QDir(m_sounds).filePath(QLatin1String(name)); }

    // Holds the config folder and the sounds folder, and is removed with the fixture.
    QTemporaryDir m_home;
    QByteArray m_savedConfig;
    QString m_sounds;
    QStringList m_played;
    PrefsParts m_parts;
    std::unique_ptr<App> m_app;
    // Stands in for every modal dialog, beep and colour picker. Handlers queued with then() answer
    // the dialogs in the order they appear, and seen() lists their object names.
    ScriptedDialogs m_dialogs;
};

// A keyboard user reaches every page: Tab takes the focus to the page buttons and the
// space bar turns the page. A screen reader names every control, the pop-up menus, the
// slider and the fields by the labels beside them.
TEST_F(PrefsDlogTest, EveryPageAndControlIsReachedAndNamed)
{
    PrefsDlog *dialog = openDialog();
    dialog->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(dialog));
    // nameless lists controls that a screen reader would announce with no name, so an empty list
    // means all are named.
    EXPECT_EQ(AccessibleTree::nameless(dialog), QStringList());
    // Each Expected pairs a control with the role and spoken name it must have. misread returns
    // the ones that differ.
    const auto named = [&](const char *name, QAccessible::Role role, const QString &heard) {
        return AccessibleTree::Expected{name, control<QWidget>(dialog, name), role, heard};
    };
    EXPECT_EQ(AccessibleTree::misread({
                  named("dateMenu", QAccessible::ComboBox, QStringLiteral("Modification Date Format")),
                  named("soundMenu", QAccessible::ComboBox, QStringLiteral("Notification Sound")),
                  named("timeOutMenu", QAccessible::ComboBox, QStringLiteral("Time out Connections in seconds.")),
                  named("spaceSlider", QAccessible::Slider, QStringLiteral("Spacing:")),
                  named("spaceEdit", QAccessible::EditableText, QStringLiteral("Spacing in Pixels")),
                  named("serverField", QAccessible::EditableText, QStringLiteral("Server:")),
                  named("portField", QAccessible::EditableText, QStringLiteral("Port:")),
                  named("BackCol", QAccessible::Button, QStringLiteral("Back Color")),
              }),
              QStringList());

    auto *toolbar = control<QToolBar>(dialog, "toolbar");
    auto *panel = control<QStackedWidget>(dialog, "panel");
    // The page actions are named prefSelector0 to prefSelector2. Their toolbar buttons are what
    // Tab reaches.
    QWidget *general = toolbar->widgetForAction(toolbar->findChild<QAction *>(QStringLiteral("prefSelector0")));
    ASSERT_NE(general, nullptr);
    general->setFocus(Qt::TabFocusReason);
    ASSERT_EQ(QApplication::focusWidget(), general);
    // Tab moves from page button N-1 to N and Space presses it. Turning a page can move the focus
    // into that page (see PageItemsSwitchPagesAndFocus), so the focus is put back on the page
    // button before the next Tab.
    for (const int page : {1, 2}) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
        EXPECT_EQ(panel->currentIndex(), page);
        toolbar->widgetForAction(toolbar->findChild<QAction *>(QStringLiteral("prefSelector%1").arg(page)))->setFocus(Qt::TabFocusReason);
    }
}

TEST_F(PrefsDlogTest, WithoutAPreferencesFileEveryPageShowsTheDefaults)
{
    PrefsDlog *dialog = openDialog();
    EXPECT_EQ(dialog->windowTitle(), u"Oculora Preferences");
    EXPECT_EQ(control<QStackedWidget>(dialog, "panel")->currentIndex(), 0);
    EXPECT_TRUE(dialog->prefSelector(0)->isChecked());

    // The default state of each check box when the file holds none of its keys.
    struct CheckRow { const char *name; bool on; };
    for (const CheckRow &row : {CheckRow{"AutoAdd", false}, {"NotifyMe", true}, {"NotifyTop", true},
                                {"BackColCheck", false}, {"snapCheck", true}, {"invisCheck", false},
                                {"browsCheck", true}, {"doLiveResizeCheck", true}, {"doTimeOutCheck", true},
                                {"useProxyCheck", false}})
        EXPECT_EQ(control<QCheckBox>(dialog, row.name)->isChecked(), row.on) << row.name;

    EXPECT_EQ(control<QComboBox>(dialog, "dateMenu")->currentText(), u"Local Time");
    EXPECT_EQ(control<QComboBox>(dialog, "soundMenu")->currentText(), u"System");
    EXPECT_EQ(control<QComboBox>(dialog, "timeOutMenu")->currentText(), u"30");
    EXPECT_TRUE(control<QComboBox>(dialog, "timeOutMenu")->isEnabled());
    EXPECT_EQ(control<CColorSelector>(dialog, "BackCol")->GetItsColor(), QColor(255, 255, 255));
    EXPECT_EQ(control<QSlider>(dialog, "spaceSlider")->value(), 3);
    EXPECT_EQ(control<QLineEdit>(dialog, "spaceEdit")->text(), u"3");
    EXPECT_TRUE(control<QLineEdit>(dialog, "spaceEdit")->isReadOnly());
    EXPECT_EQ(control<QLineEdit>(dialog, "serverField")->text(), QString());
    EXPECT_EQ(control<QLineEdit>(dialog, "portField")->text(), u"80");
    // Filling the menu must not count as a choice, which would play a sound.
    EXPECT_TRUE(m_played.isEmpty()) << "filling the sound menu plays nothing";
    EXPECT_EQ(m_dialogs.beeps(), 0);
}

TEST_F(PrefsDlogTest, OkWritesExactlyItsKeysToTheFileAtOnce)
{
    // OK straight after opening stores the defaults shown by the test above.
    click(openDialog(), "okBut");
    // Exactly sixteen keys, no more. The two menus are stored as row indexes: DateFormat 0 is
    // "Local Time", and TimeOut 1 is the row shown as "30".
    const QMap<QString, QString> expected{
        {"AutoAdd", "false"},      {"NotifyMe", "true"},     {"NotifyTop", "true"},  {"BackColEnabled", "false"},
        {"BackCol", "255,255,255"}, {"DateFormat", "0"},      {"AutoSnap", "true"},   {"incInvisible", "false"},
        {"incBrowser", "true"},    {"SnapSpacing", "3"},     {"UseProxy", "false"},  {"proxyServer", ""},
        {"proxyPort", "80"},       {"DoTimeOut", "true"},    {"TimeOut", "1"},       {"UseLiveResize", "true"}};
    QMap<QString, QString> written = readPrefsFile();
    // Beside the settings, where the dialog was left, for its next opening.
    EXPECT_EQ(written.take(QStringLiteral("PrefsDlog")).split(u',').size(), 4);
    EXPECT_EQ(written, expected);
    EXPECT_EQ(m_parts.restarts, 0) << "no proxy control was touched";
    // Live resize is applied on every OK, even unchanged.
    EXPECT_EQ(m_parts.liveResize, QList<bool>{true});
    EXPECT_TRUE(m_dialogs.seen().isEmpty()) << "no alert";
}

TEST_F(PrefsDlogTest, CancelAfterChangesLeavesEverythingAsItWas)
{
    const QString stored = sound("bell.oga");
    REALEasyPrefs::SetPrefFolderItem(QStringLiteral("NotSound"), stored);
    m_app->gNotSound = stored;
    FakeTornOffWindow window;
    // A torn-off window whose applied count would show any colour change reaching it.
    m_app->CamWins.append(&window);
    // Makes the swatch click below really change the colour.
    m_dialogs.answerColorsWith(QColor(10, 20, 30));

    PrefsDlog *dialog = openDialog();
    control<QCheckBox>(dialog, "AutoAdd")->click();
    control<QCheckBox>(dialog, "BackColCheck")->click();
    QTest::mouseClick(control<CColorSelector>(dialog, "BackCol"), Qt::LeftButton);
    control<QCheckBox>(dialog, "useProxyCheck")->click();
    control<QCheckBox>(dialog, "doLiveResizeCheck")->click();
    // Accepted, the System row would remove the stored sound.
    chooseSound(dialog, PrefsDlog::kSystemRow);
    click(dialog, "canBut");

    EXPECT_TRUE(readPrefsFile().isEmpty());
    // The fallback comes back, so AutoAdd never reached the store.
    EXPECT_EQ(REALEasyPrefs::GetPrefString(QStringLiteral("AutoAdd"), QStringLiteral("missing")), u"missing");
    EXPECT_EQ(REALEasyPrefs::GetPrefFolderItem(QStringLiteral("NotSound"), QString()), stored);
    EXPECT_EQ(m_app->gNotSound, stored);
    EXPECT_EQ(window.applied, 0);
    EXPECT_EQ(m_parts.restarts, 0);
    EXPECT_TRUE(m_parts.liveResize.isEmpty());
    // Drops the App's pointer to the local window before it goes out of scope.
    m_app->CamWins.removeLast();
}

TEST_F(PrefsDlogTest, EscapeIsCancel)
{
    PrefsDlog *dialog = openDialog();
    QPointer<PrefsDlog> guard(dialog);
    control<QCheckBox>(dialog, "NotifyMe")->click();
    QTest::keyClick(dialog, Qt::Key_Escape);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(guard.isNull());
    EXPECT_FALSE(PrefsDlog::exists());
    EXPECT_TRUE(readPrefsFile().isEmpty());
    // NotifyMe defaults to true, and the click undone by Escape would have made it false.
    EXPECT_TRUE(REALEasyPrefs::GetPrefBoolean(QStringLiteral("NotifyMe"), true));
}

TEST_F(PrefsDlogTest, OneDialogAtATimeAndANewOneReadsTheStoreAfresh)
{
    PrefsDlog *first = openDialog();
    EXPECT_EQ(PrefsDlog::instance(), first);
    control<QCheckBox>(first, "AutoAdd")->click();
    // Leaves the dialog on the last page to show that the next one starts on the first again.
    first->SelectTab(2);
    click(first, "okBut");

    // Closing deleted the singleton, so the next instance() builds a dialog that reads the stored
    // AutoAdd.
    EXPECT_FALSE(PrefsDlog::exists());
    PrefsDlog *second = openDialog();
    EXPECT_TRUE(control<QCheckBox>(second, "AutoAdd")->isChecked());
    EXPECT_EQ(control<QStackedWidget>(second, "panel")->currentIndex(), 0) << "always opens on General";
}

TEST_F(PrefsDlogTest, ShowModalGoesThroughTheSeam)
{
    // The scripted handler ticks NotifyMe off inside the modal loop and then presses OK, which
    // ends the loop.
    m_dialogs.then(ScriptedDialogs::fillAndPress(
        [](QDialog &dialog) { dialog.findChild<QCheckBox *>(QStringLiteral("NotifyMe"))->click(); },
        QStringLiteral("okBut")));
    PrefsDlog::instance()->ShowModal();
    EXPECT_EQ(m_dialogs.seen(), QStringList{QStringLiteral("PrefsDlog")});
    EXPECT_EQ(readPrefsFile().value(QStringLiteral("NotifyMe")), u"false");
}

// A keyboard user reaches the back colour swatch with Tab from its check box and opens
// the picker, through the seam, with Space.
TEST_F(PrefsDlogTest, TabReachesTheBackColourAndSpacePicksIt)
{
    m_dialogs.answerColorsWith(QColor(0, 128, 255));
    PrefsDlog *dialog = openDialog();
    dialog->activateWindow();
    // Keyboard focus only moves inside the active window, hence the wait before using Tab.
    ASSERT_TRUE(QTest::qWaitForWindowActive(dialog));
    dialog->SelectTab(1);
    control<QCheckBox>(dialog, "BackColCheck")->setFocus(Qt::TabFocusReason);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    auto *swatch = control<CColorSelector>(dialog, "BackCol");
    EXPECT_EQ(QApplication::focusWidget(), swatch);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
    EXPECT_EQ(m_dialogs.colorPicks(), 1);
    EXPECT_EQ(swatch->GetItsColor(), QColor(0, 128, 255));
}

TEST_F(PrefsDlogTest, AChangedBackColourReachesEveryTornOffWindow)
{
    FakeTornOffWindow first(QStringLiteral("first"));
    FakeTornOffWindow second(QStringLiteral("second"));
    FakeTornOffWindow floating(QStringLiteral("floating"));
    // Two windows in CamWins and one in FCamWins: the colour must reach both lists.
    m_app->CamWins << &first << &second;
    m_app->FCamWins << &floating;
    m_dialogs.answerColorsWith(QColor(0, 128, 255));

    PrefsDlog *dialog = openDialog();
    dialog->SelectTab(1);
    QTest::mouseClick(control<CColorSelector>(dialog, "BackCol"), Qt::LeftButton);
    EXPECT_EQ(m_dialogs.colorPicks(), 1) << "the picker goes through the seam";
    click(dialog, "okBut");

    for (FakeTornOffWindow *window : std::initializer_list<FakeTornOffWindow *>{&first, &second, &floating}) {
        EXPECT_EQ(window->backColor(), QColor(0, 128, 255)) << window->objectName().toStdString();
        // Only the colour changed. The enabling check box was left off, so every window gets
        // false.
        EXPECT_FALSE(window->backColorEnabled());
    }
    EXPECT_EQ(readPrefsFile().value(QStringLiteral("BackCol")), u"0,128,255");

    // OK with both back-colour controls as they were touches no window.
    click(openDialog(), "okBut");
    // The first OK applied once to each of the three windows. The second OK, with nothing changed,
    // adds nothing, so the total stays 3.
    EXPECT_EQ(first.applied + second.applied + floating.applied, 3);
    m_app->CamWins.resize(1);
    m_app->FCamWins.resize(1);
}

TEST_F(PrefsDlogTest, ColourComponentsAreHeldToTheirRange)
{
    struct Row { const char *name; const char *stored; QColor shown; };
    // Each component is clamped to 0..255 and a missing one reads 0. For example, "300,256,1000"
    // gives white, "-5,-1,128" gives 0,0,128 and "12" gives 12,0,0. OK writes the clamped value
    // back.
    for (const Row &row : {Row{"too large", "300,256,1000", QColor(255, 255, 255)},
                           Row{"negative", "-5,-1,128", QColor(0, 0, 128)},
                           Row{"missing fields", "12", QColor(12, 0, 0)}}) {
        REALEasyPrefs::SetPrefString(QStringLiteral("BackCol"), QLatin1String(row.stored));
        PrefsDlog *dialog = openDialog();
        EXPECT_EQ(control<CColorSelector>(dialog, "BackCol")->GetItsColor(), row.shown) << row.name;
        click(dialog, "okBut");
        EXPECT_EQ(readPrefsFile().value(QStringLiteral("BackCol")),
                  QStringLiteral("%1,%2,%3").arg(row.shown.red()).arg(row.shown.green()).arg(row.shown.blue()))
            << row.name;
    }
}

TEST_F(PrefsDlogTest, TheCheckBoxesEnableWhatDependsOnThem)
{
    PrefsDlog *dialog = openDialog();
    auto *snap = control<QCheckBox>(dialog, "snapCheck");
    // The controls that only matter while snapping is on.
    const char *snapping[] = {"invisCheck", "browsCheck", "spaceSlider", "spaceEdit"};
    snap->click();
    for (const char *name : snapping)
        EXPECT_FALSE(control<QWidget>(dialog, name)->isEnabled()) << name;
    snap->click();
    for (const char *name : snapping)
        EXPECT_TRUE(control<QWidget>(dialog, name)->isEnabled()) << name;

    control<QCheckBox>(dialog, "doTimeOutCheck")->click();
    EXPECT_FALSE(control<QComboBox>(dialog, "timeOutMenu")->isEnabled());

    auto *slider = control<QSlider>(dialog, "spaceSlider");
    // Holding the slider down makes the position change a drag, during which the edit must already
    // show 17 rather than wait for release.
    slider->setSliderDown(true);
    slider->setSliderPosition(17);
    EXPECT_EQ(control<QLineEdit>(dialog, "spaceEdit")->text(), u"17") << "the number follows the thumb";
    slider->setSliderDown(false);
    click(dialog, "okBut");
    EXPECT_EQ(readPrefsFile().value(QStringLiteral("SnapSpacing")), u"17");
    EXPECT_EQ(readPrefsFile().value(QStringLiteral("DoTimeOut")), u"false");
}

TEST_F(PrefsDlogTest, StoredValuesOutOfRangeShowTheNearestChoice)
{
    // Each stored value lies outside what its control can show. Spacing 99 is held to the slider's
    // top of 20, DateFormat -1 to row 0, and TimeOut 7 to row 1. Port 70000 falls back to 80, and
    // the server keeps only its trimmed first line.
    REALEasyPrefs::SetPrefNumber(QStringLiteral("SnapSpacing"), 99);
    REALEasyPrefs::SetPrefNumber(QStringLiteral("TimeOut"), 7);
    REALEasyPrefs::SetPrefNumber(QStringLiteral("DateFormat"), -1);
    REALEasyPrefs::SetPrefNumber(QStringLiteral("proxyPort"), 70000);
    REALEasyPrefs::SetPrefString(QStringLiteral("proxyServer"), QStringLiteral("  proxy.lan\r\nX-Evil: 1"));
    PrefsDlog *dialog = openDialog();
    EXPECT_EQ(control<QLineEdit>(dialog, "spaceEdit")->text(), u"20");
    EXPECT_EQ(control<QComboBox>(dialog, "timeOutMenu")->currentIndex(), 1);
    EXPECT_EQ(control<QComboBox>(dialog, "dateMenu")->currentIndex(), 0);
    EXPECT_EQ(control<QLineEdit>(dialog, "portField")->text(), u"80");
    EXPECT_EQ(control<QLineEdit>(dialog, "serverField")->text(), u"proxy.lan");
}

// Whatever the preferences file holds as the port, the dialog shows the port that the
// downloads go through, and OK keeps it.
TEST_F(PrefsDlogTest, TheDialogShowsThePortTheDownloadsUse)
{
    struct Row { const char *name; QString stored; int port; };
    // The field and the socket must agree. Zero, anything above 65535, a negative, letters or
    // nothing fall back to 80, and an 11-digit number does not wrap into range. Leading digits
    // before letters give 3128, and a leading blank is skipped.
    const Row rows[] = {
        {"a port", QStringLiteral("8080"), 8080},
        {"zero", QStringLiteral("0"), 80},
        {"the highest port", QStringLiteral("65535"), 65535},
        {"one above", QStringLiteral("65536"), 80},
        {"far above", QStringLiteral("99999"), 80},
        {"beyond 32 bits", QStringLiteral("99999999999"), 80},
        {"negative", QStringLiteral("-1"), 80},
        {"letters", QStringLiteral("abc"), 80},
        {"empty", QString(), 80},
        {"digits then letters", QStringLiteral("3128abc"), 3128},
        {"a blank before", QStringLiteral(" 3128"), 3128},
    };
    // With the proxy on and a server named, the socket has a proxy port to take.
    REALEasyPrefs::SetPrefBoolean(QStringLiteral("UseProxy"), true);
    REALEasyPrefs::SetPrefString(QStringLiteral("proxyServer"), QStringLiteral("127.0.0.1"));
    for (const Row &row : rows) {
        REALEasyPrefs::SetPrefString(QStringLiteral("proxyPort"), row.stored);
        PrefsDlog *dialog = openDialog();
        EXPECT_EQ(control<QLineEdit>(dialog, "portField")->text(), QString::number(row.port)) << row.name;
        // A download reads the setting as it starts.
        CAMSocket socket;
        socket.Get(QStringLiteral("http://cams.example/cam.jpg"));
        EXPECT_EQ(socket.httpProxyPort, row.port) << row.name;
        socket.Disconnect();
        // OK with the port as shown keeps it, for the downloads and the dialog alike.
        click(dialog, "okBut");
        EXPECT_EQ(readPrefsFile().value(QStringLiteral("proxyPort")), QString::number(row.port)) << row.name;
    }
}

// Typing and pasting into the port field: only a port from 1 to 65535 gets in.
TEST_F(PrefsDlogTest, ThePortFieldTakesOnlyAPort)
{
    // Typed text is filtered key by key: a letter is refused with a beep, a space is dropped
    // silently and a leading 0 is refused. For "65536", the final 6 would pass 65535, so it is
    // refused and "6553" remains. Pasted text is trimmed and then taken whole or not at all, so
    // "31ab" and "99999" leave the field empty.
    struct Row { const char *name; const char *typed; const char *pasted; const char *shown; int beeps; };
    const Row rows[] = {
        {"digits", "8080", nullptr, "8080", 0},
        {"a letter", "80a", nullptr, "80", 1},
        {"a space", "8 0", nullptr, "80", 0},
        {"zero alone", "0", nullptr, "", 1},
        {"above 65535", "65536", nullptr, "6553", 1},
        {"highest port", "65535", nullptr, "65535", 0},
        {"a sixth digit", "123456", nullptr, "12345", 1},
        {"pasted with blanks", nullptr, " 3128\n", "3128", 0},
        {"pasted with letters", nullptr, "31ab", "", 1},
        {"pasted too large", nullptr, "99999", "", 1},
    };
    for (const Row &row : rows) {
        PrefsDlog *dialog = openDialog();
        auto *port = control<QLineEdit>(dialog, "portField");
        // Removes the default "80" so the row's text starts from an empty field.
        port->clear();
        const int beepsBefore = m_dialogs.beeps();
        if (row.typed) {
            QTest::keyClicks(port, QLatin1String(row.typed));
        } else {
            QGuiApplication::clipboard()->setText(QLatin1String(row.pasted));
            port->paste();
        }
        EXPECT_EQ(port->text(), QLatin1String(row.shown)) << row.name;
        EXPECT_EQ(m_dialogs.beeps() - beepsBefore, row.beeps) << row.name;
        click(dialog, "okBut");
        // A field left empty is stored as the default port 80.
        const QString expected = QString::fromLatin1(row.shown).isEmpty() ? QStringLiteral("80")
                                                                           : QLatin1String(row.shown);
        EXPECT_EQ(readPrefsFile().value(QStringLiteral("proxyPort")), expected) << row.name;
    }
}

TEST_F(PrefsDlogTest, TheProxyHostIsOneTrimmedLine)
{
    struct Row { const char *name; QString pasted; const char *shown; const char *stored; int beeps; };
    // Blanks typed around the host stay in the field but are trimmed on storing. A trailing line
    // break is dropped at paste. A line break or NUL inside refuses the whole paste with a beep,
    // and an empty server is stored.
    const Row rows[] = {
        {"plain", QStringLiteral("proxy.lan"), "proxy.lan", "proxy.lan", 0},
        {"blanks around", QStringLiteral("  proxy.lan  "), "  proxy.lan  ", "proxy.lan", 0},
        {"a trailing line break", QStringLiteral("proxy.lan\r\n"), "proxy.lan", "proxy.lan", 0},
        {"a line break inside", QStringLiteral("proxy.lan\r\nHost: x"), "", "", 1},
        {"a NUL inside", QStringLiteral("proxy\0lan"), "", "", 1},
    };
    for (const Row &row : rows) {
        PrefsDlog *dialog = openDialog();
        auto *server = control<QLineEdit>(dialog, "serverField");
        server->clear();
        const int beepsBefore = m_dialogs.beeps();
        QGuiApplication::clipboard()->setText(row.pasted);
        server->paste();
        EXPECT_EQ(server->text(), QLatin1String(row.shown)) << row.name;
        EXPECT_EQ(m_dialogs.beeps() - beepsBefore, row.beeps) << row.name;
        click(dialog, "okBut");
        // The "?" fallback tells a missing key apart from a stored empty string.
        EXPECT_EQ(REALEasyPrefs::GetPrefString(QStringLiteral("proxyServer"), QStringLiteral("?")),
                  QLatin1String(row.stored))
            << row.name;
    }
}

TEST_F(PrefsDlogTest, TouchingAProxyControlRestartsTheLinkOnceWithTheNewSettings)
{
    PrefsDlog *dialog = openDialog();
    dialog->SelectTab(2);
    control<QCheckBox>(dialog, "useProxyCheck")->click();
    QTest::keyClicks(control<QLineEdit>(dialog, "serverField"), QStringLiteral("proxy.lan"));
    auto *port = control<QLineEdit>(dialog, "portField");
    // Select all so the typed port replaces the default 80 instead of adding to it.
    port->selectAll();
    QTest::keyClicks(port, QStringLiteral("3128"));
    // proxyWasChanged is the flag behind the restart, set only by the user's edits to the proxy
    // controls.
    EXPECT_TRUE(dialog->proxyWasChanged());
    click(dialog, "okBut");
    EXPECT_EQ(m_parts.restarts, 1);
    // The switch prints as 1, and the new server and port are already stored when the link
    // restarts, so the restart follows the store.
    EXPECT_EQ(m_parts.proxyAtRestart, u"1 proxy.lan:3128");

    // Filling the fields when the dialog opens is no change of the proxy.
    click(openDialog(), "okBut");
    EXPECT_EQ(m_parts.restarts, 1);
}

// A proxy server as users paste it, typed into Preferences or written into the
// preferences file by hand: the host and port every download then goes through, and
// what Preferences shows. A port after the host wins over the port field. What names
// no server Preferences refuses at OK with a word; from a file by hand the downloads
// take the text as it is and so fail at the proxy, never going around it. Nothing at
// all, or a login, no download takes: each fails, saying why, and sends nothing.
TEST_F(PrefsDlogTest, AProxyServerAsUsersTypeItIsTheHostAndPortTheDownloadsUse)
{
    // A loopback server stands in for the proxy. Rows write PORT for its port, and withPort
    // substitutes the real number.
    Fixtures::ScriptedServer proxy;
    ASSERT_TRUE(proxy.listenLocal());
    proxy.setDefaultReply(Fixtures::Reply::ok("picture"));
    const QString port = QString::number(proxy.serverPort());
    struct Row {
        const char *name;
        const char *server; // PORT: the loopback proxy's port
        const char *portField;
        const char *host;   // what the downloads use
        const char *usedPort;
        const char *refusal = nullptr; // a word of the message at OK; then host and port are a file's
        const char *downloadsFail = nullptr; // a word of every download's failure, from a file
    };
    const Row rows[] = {
        {"a host", "127.0.0.1", "PORT", "127.0.0.1", "PORT"},
        {"a scheme", "http://127.0.0.1", "PORT", "127.0.0.1", "PORT"},
        {"a trailing slash", "127.0.0.1/", "PORT", "127.0.0.1", "PORT"},
        {"scheme, port and slash", "http://127.0.0.1:PORT/", "", "127.0.0.1", "PORT"},
        {"a port, the field empty", "127.0.0.1:PORT", "", "127.0.0.1", "PORT"},
        {"a port, the field another", "127.0.0.1:PORT", "3128", "127.0.0.1", "PORT"},
        {"a path and a query", "HTTP://127.0.0.1:PORT/proxy.pac?x=1#top", "1", "127.0.0.1", "PORT"},
        {"a colon and no port", "127.0.0.1:", "PORT", "127.0.0.1", "PORT"},
        {"blanks around", " \t127.0.0.1:PORT  ", "", "127.0.0.1", "PORT"},
        {"IPv6 in brackets", "[::1]", "3128", "::1", "3128"},
        {"IPv6 in brackets with a port", "[::1]:8118/", "3128", "::1", "8118"},
        {"IPv6 bare", "::1", "3128", "::1", "3128"},
        {"an https scheme", "https://127.0.0.1:PORT", "", "127.0.0.1", "PORT", "plain HTTP"},
        {"a scheme alone", "http://", "PORT", "http://", "PORT", "names no proxy server"},
        {"a port alone", ":3128", "PORT", ":3128", "PORT", "names no proxy server"},
        {"a port out of range", "127.0.0.1:65536", "PORT", "127.0.0.1:65536", "PORT", "1 to 65535"},
        {"nothing", "", "PORT", "", "PORT", "No proxy server is named", "No proxy server is named in Preferences"},
        {"blanks alone", " \t ", "PORT", "", "PORT", "No proxy server is named",
         "No proxy server is named in Preferences"},
        {"a user name", "me@127.0.0.1", "PORT", "me@127.0.0.1", "PORT", "A login cannot be typed", "typed with a login"},
        {"a login", "me:secret@127.0.0.1", "PORT", "me:secret@127.0.0.1", "PORT", "A login cannot be typed",
         "typed with a login"},
        {"a bracket not closed", "[::1", "PORT", "[::1", "PORT", "not the name or address"},
    };
    const auto withPort = [&port](const char *text) {
        return QString::fromLatin1(text).replace(QLatin1String("PORT"), port);
    };
    const QString camera = QStringLiteral("http://cams.example/cam.jpg");

    // What a download takes now, and for the loopback proxy that it reaches it.
    const auto expectDownloadsUse = [&](const Row &row, const char *how) {
        const Runtime::HTTPProxy used = DownloadProxy::fromPreferences();
        if (row.downloadsFail) {
            EXPECT_TRUE(used.address.isEmpty()) << row.name << how;
            EXPECT_TRUE(used.refusal.contains(QLatin1String(row.downloadsFail)))
                << row.name << how << ": " << used.refusal.toStdString();
            // Not sent anywhere, the proxy named or the webcam.
            const int before = proxy.requestCount();
            CAMSocket socket;
            socket.Init();
            std::optional<int> failure;
            QObject::connect(&socket, &CAMSocket::Error, &socket, [&failure](int code) { failure = code; });
            socket.Get(camera);
            ASSERT_TRUE(Fixtures::waitUntil([&] { return failure.has_value(); })) << row.name << how;
            EXPECT_EQ(socket.lastErrorCode(), CAMSocket::NoProxyServer) << row.name << how;
            EXPECT_EQ(socket.errorString(), used.refusal) << row.name << how;
            EXPECT_EQ(proxy.requestCount(), before) << row.name << how;
            return;
        }
        EXPECT_EQ(used.address.toStdString(), row.host) << row.name << how;
        EXPECT_EQ(QString::number(used.port).toStdString(), withPort(row.usedPort).toStdString()) << row.name << how;
        // Any other host or port is checked by value only, since nothing listens there.
        if (used.address != u"127.0.0.1" || used.port != proxy.serverPort())
            return;
        const int before = proxy.requestCount();
        CAMSocket socket;
        socket.Init();
        socket.Get(camera);
        ASSERT_TRUE(Fixtures::waitUntil([&] { return proxy.requestCount() > before; })) << row.name << how;
        // A request sent through an HTTP proxy names the full camera URL, not just its path.
        EXPECT_TRUE(proxy.requests().last().startsWith(QByteArray("GET " + camera.toLatin1() + " HTTP/1.0\r\n")))
            << row.name << how;
        socket.Disconnect();
    };
    // Reopens Preferences and expects it to show the host and port that the downloads use. Cancel
    // then leaves the store as it is.
    const auto expectPreferencesShow = [&](const Row &row, const char *how) {
        PrefsDlog *dialog = openDialog();
        EXPECT_TRUE(control<QCheckBox>(dialog, "useProxyCheck")->isChecked()) << row.name << how;
        EXPECT_EQ(control<QLineEdit>(dialog, "serverField")->text().toStdString(), row.host) << row.name << how;
        EXPECT_EQ(control<QLineEdit>(dialog, "portField")->text().toStdString(), withPort(row.usedPort).toStdString())
            << row.name << how;
        click(dialog, "canBut");
    };

    for (const Row &row : rows) {
        // Typed into Preferences.
        DownloadProxy::store({false, QStringLiteral("before.example"), 8080});
        PrefsDlog *dialog = openDialog();
        dialog->SelectTab(2);
        // The stored switch is off, so this click turns the proxy on.
        control<QCheckBox>(dialog, "useProxyCheck")->click();
        auto *server = control<QLineEdit>(dialog, "serverField");
        server->clear();
        QGuiApplication::clipboard()->setText(withPort(row.server));
        server->paste();
        control<QLineEdit>(dialog, "portField")->setText(withPort(row.portField));
        if (row.refusal) {
            QString told;
            // Records the alert's message and presses its default button, closing only the alert.
            m_dialogs.then([&told](QDialog &alert) {
                told = alert.findChild<QLabel *>(QStringLiteral("msgText"))->text();
                return ScriptedDialogs::press(QStringLiteral("defBut"))(alert);
            });
            QPointer<PrefsDlog> guard(dialog);
            QTest::mouseClick(control<QPushButton>(dialog, "okBut"), Qt::LeftButton);
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            // A refused OK keeps the dialog open, so DeferredDelete must not have removed it.
            ASSERT_FALSE(guard.isNull()) << row.name << ": the dialog stays for the user to mend the server";
            EXPECT_TRUE(told.contains(QLatin1String(row.refusal))) << row.name << ": " << told.toStdString();
            EXPECT_FALSE(told.contains(u"secret")) << row.name << ": a password is never shown";
            EXPECT_EQ(server->text(), withPort(row.server)) << row.name << ": what was typed is kept";
            EXPECT_EQ(DownloadProxy::stored().server, u"before.example") << row.name << ": nothing stored";
            EXPECT_FALSE(DownloadProxy::stored().use) << row.name;
            click(dialog, "canBut");
        } else {
            click(dialog, "okBut");
            expectDownloadsUse(row, " (typed)");
            expectPreferencesShow(row, " (typed)");
        }

        // Written into the preferences file by hand.
        REALEasyPrefs::ResetForTests();
        {
            QFile file(REALEasyPrefs::folderFor(QLatin1String(App::kPrefFolderName)) + u'/'
                       + QLatin1String(App::kPrefFileName));
            ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
            file.write("UseProxy\ntrue\nproxyServer\n" + withPort(row.server).toUtf8() + "\nproxyPort\n"
                       + withPort(row.portField).toUtf8() + "\n");
        }
        REALEasyPrefs::InitPrefFile(QLatin1String(App::kPrefFileName), QLatin1String(App::kPrefFolderName));
        // For the rows refused at OK, the downloads take the text as written, so the expected host
        // is the raw text and nothing is sent to the loopback proxy unless it matches.
        expectDownloadsUse(row, " (by hand)");
        expectPreferencesShow(row, " (by hand)");
    }
}

// OK stores the proxy's switch, server and port as one: a download starting on another
// thread meanwhile takes the old proxy or the new, never a new server with the old port.
TEST_F(PrefsDlogTest, OkStoresTheProxyAsOne)
{
    // An old proxy in use, so a torn read would show as new.example with 1111 or old.example with
    // 2222.
    DownloadProxy::store({true, QStringLiteral("old.example"), 1111});
    PrefsDlog *dialog = openDialog();
    auto *server = control<QLineEdit>(dialog, "serverField");
    server->selectAll();
    QTest::keyClicks(server, QStringLiteral("new.example"));
    auto *port = control<QLineEdit>(dialog, "portField");
    port->selectAll();
    QTest::keyClicks(port, QStringLiteral("2222"));

    // A download's reading of the proxy, put right after each time the server is stored.
    QStringList seen;
    bool inside = false;
    // The hook is called with the key names each time the store is touched. When proxyServer is
    // among them, it reads the proxy as a starting download would. The inside flag stops the store
    // accesses made by that reading from calling the hook again.
    REALEasyPrefs::setAccessHookForTests([&](const QStringList &names) {
        if (inside || !names.contains(QStringLiteral("proxyServer")))
            return;
        inside = true;
        const Runtime::HTTPProxy proxy = DownloadProxy::fromPreferences();
        seen.append(QStringLiteral("%1:%2").arg(proxy.address).arg(proxy.port));
        inside = false;
    });
    click(dialog, "okBut");
    REALEasyPrefs::setAccessHookForTests({});
    ASSERT_FALSE(seen.isEmpty());
    // Every reading is all old or all new, never a new server with the old port.
    for (const QString &proxy : seen)
        EXPECT_TRUE(proxy == u"old.example:1111" || proxy == u"new.example:2222") << proxy.toStdString();
    // The last reading, after the store, is the new proxy.
    EXPECT_EQ(seen.last(), u"new.example:2222");
}

// Downloads read the proxy setting whenever their socket is prepared, so turning the
// proxy off in the dialog holds for the next download.
TEST_F(PrefsDlogTest, TurningTheProxyOffHoldsForNewDownloads)
{
    REALEasyPrefs::SetPrefBoolean(QStringLiteral("UseProxy"), true);
    REALEasyPrefs::SetPrefString(QStringLiteral("proxyServer"), QStringLiteral("proxy.lan"));
    REALEasyPrefs::SetPrefNumber(QStringLiteral("proxyPort"), 3128);
    CAMSocket socket;
    // Init reads the proxy from the store, as each download's socket does when prepared.
    socket.Init();
    EXPECT_EQ(socket.httpProxyAddress, u"proxy.lan");
    EXPECT_EQ(socket.httpProxyPort, 3128);

    PrefsDlog *dialog = openDialog();
    control<QCheckBox>(dialog, "useProxyCheck")->click();
    click(dialog, "okBut");
    socket.Init();
    // Once the proxy is off, Init leaves an empty address and port 0.
    EXPECT_TRUE(socket.httpProxyAddress.isEmpty());
    EXPECT_EQ(socket.httpProxyPort, 0);
}

TEST_F(PrefsDlogTest, OkAppliesLiveResizeToTheBrowser)
{
    PrefsDlog *dialog = openDialog();
    // Live resize starts on, so this click turns it off.
    control<QCheckBox>(dialog, "doLiveResizeCheck")->click();
    click(dialog, "okBut");
    EXPECT_EQ(m_parts.liveResize, QList<bool>{false});
    EXPECT_EQ(readPrefsFile().value(QStringLiteral("UseLiveResize")), u"false");
}

TEST_F(PrefsDlogTest, TheSoundMenuListsTheThemeAndPlaysTheChoice)
{
    PrefsDlog *dialog = openDialog();
    auto *menu = control<QComboBox>(dialog, "soundMenu");
    QStringList rows;
    for (int row = 0; row < menu->count(); ++row)
        rows << menu->itemText(row);
    // System, then an empty-text separator row, then the theme's files by base name in
    // case-insensitive order. The hidden file is left out.
    EXPECT_EQ(rows, (QStringList{"System", "", "Bark", "bell", "complete"}));

    // Row 3 is "bell", and it plays by full path.
    chooseSound(dialog, 3);
    EXPECT_EQ(m_played, QStringList{sound("bell.oga")});
    chooseSound(dialog, PrefsDlog::kSystemRow);
    // The System row plays the name "System" itself.
    EXPECT_EQ(m_played.last(), u"System");
    chooseSound(dialog, 4);
    click(dialog, "okBut");
    EXPECT_EQ(REALEasyPrefs::GetPrefFolderItem(QStringLiteral("NotSound"), QString()), sound("complete.oga"));
    EXPECT_EQ(m_app->gNotSound, sound("complete.oga"));

    // The stored sound is the one selected next time; "System" removes it.
    dialog = openDialog();
    EXPECT_EQ(control<QComboBox>(dialog, "soundMenu")->currentText(), u"complete");
    chooseSound(dialog, PrefsDlog::kSystemRow);
    click(dialog, "okBut");
    // System removes the key from the file entirely, not storing an empty value, and clears
    // gNotSound.
    EXPECT_FALSE(readPrefsFile().contains(QStringLiteral("NotSound")));
    EXPECT_TRUE(m_app->gNotSound.isEmpty());
}

// A sound chosen outside the listed theme stays the choice until the user changes it.
TEST_F(PrefsDlogTest, AStoredSoundMissingFromTheListIsKept)
{
    // A stored sound outside the theme is shown by base name. A file since removed gets a
    // "(missing)" suffix. In both cases OK stores the path unchanged and nothing is played.
    struct Row { const char *name; QString stored; const char *shown; };
    QFile custom(m_home.filePath(QStringLiteral("chime.wav")));
    ASSERT_TRUE(custom.open(QIODevice::WriteOnly));
    custom.close();
    const Row rows[] = {
        {"a file elsewhere", custom.fileName(), "chime"},
        {"a file since removed", m_home.filePath(QStringLiteral("gone.oga")), "gone (missing)"},
    };
    for (const Row &row : rows) {
        REALEasyPrefs::SetPrefFolderItem(QStringLiteral("NotSound"), row.stored);
        m_app->gNotSound = row.stored;
        PrefsDlog *dialog = openDialog();
        EXPECT_EQ(control<QComboBox>(dialog, "soundMenu")->currentText(), QLatin1String(row.shown)) << row.name;
        click(dialog, "okBut");
        EXPECT_EQ(readPrefsFile().value(QStringLiteral("NotSound")), row.stored) << row.name;
        EXPECT_EQ(m_app->gNotSound, row.stored) << row.name;
        EXPECT_TRUE(m_played.isEmpty()) << row.name;
    }
}

TEST_F(PrefsDlogTest, PageItemsSwitchPagesAndFocus)
{
    struct Row { int item; const char *focus; };
    PrefsDlog *dialog = openDialog();
    // Each page moves the focus to its first field, and the General page to OK. Only the selected
    // page item stays checked.
    for (const Row &row : {Row{1, "spaceEdit"}, Row{2, "serverField"}, Row{0, "okBut"}}) {
        dialog->prefSelector(row.item)->trigger();
        EXPECT_EQ(control<QStackedWidget>(dialog, "panel")->currentIndex(), row.item);
        for (int other = 0; other < 3; ++other)
            EXPECT_EQ(dialog->prefSelector(other)->isChecked(), other == row.item) << row.item;
        ASSERT_NE(dialog->focusWidget(), nullptr);
        EXPECT_EQ(dialog->focusWidget()->objectName(), QLatin1String(row.focus));
    }
}

// A failed write is told, naming the file, and the changes hold in memory.
TEST_F(PrefsDlogTest, AFailedWriteTellsTheUserAndKeepsTheChangesInMemory)
{
    // A folder where the file should be: no rename can replace it, whoever runs the test.
    ASSERT_TRUE(QFile::remove(REALEasyPrefs::prefFile()));
    // The earlier remove succeeding shows that InitPrefFile in SetUp had already created the file.
    ASSERT_TRUE(QDir().mkdir(REALEasyPrefs::prefFile()));
    QString told;
    // Records the alert's message and dismisses it.
    m_dialogs.then([&told](QDialog &alert) {
        told = alert.findChild<QLabel *>(QStringLiteral("msgText"))->text();
        alert.reject();
        return alert.result();
    });
    PrefsDlog *dialog = openDialog();
    control<QCheckBox>(dialog, "AutoAdd")->click();
    click(dialog, "okBut");
    // The alert's object name is "Alerta", and it is the only dialog run.
    EXPECT_EQ(m_dialogs.seen(), QStringList{QStringLiteral("Alerta")});
    EXPECT_TRUE(told.startsWith(QStringLiteral("The preferences could not be saved in the file \"%1\" (")
                                    .arg(REALEasyPrefs::prefFile())))
        << qPrintable(told);
    EXPECT_TRUE(told.endsWith(u"). The changes hold until Oculora quits.")) << qPrintable(told);
    // The failed write leaves AutoAdd true in the in-memory store.
    EXPECT_TRUE(REALEasyPrefs::GetPrefBoolean(QStringLiteral("AutoAdd"), false));
}

// The dialog belongs to the window it was opened from, a torn-off window as much as the
// browser: the window manager keeps it over that window and gives the keyboard back to it
// as it closes. The alert of a failed write, told once the dialog has closed, belongs to
// that window too, not to the dialog that has gone.
TEST_F(PrefsDlogTest, ItAndItsAlertBelongToTheWindowItWasOpenedFrom)
{
    ASSERT_TRUE(QFile::remove(REALEasyPrefs::prefFile()));
    // The same failing write, so that an alert follows the dialog's closing.
    ASSERT_TRUE(QDir().mkdir(REALEasyPrefs::prefFile()));
    QWidget tornOff;
    tornOff.setWindowTitle(QStringLiteral("torn-off"));
    tornOff.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&tornOff));
    QStringList belongTo;
    // Notes each dialog's object name and the title of its transient parent, or "none".
    const auto note = [&belongTo](QDialog &dialog) {
        const QWindow *parent = ScriptedDialogs::transientParent(dialog);
        belongTo << dialog.objectName() + u' ' + (parent ? parent->title() : QStringLiteral("none"));
    };
    // The two handlers answer in order: the preferences dialog is pressed OK, and the alert that
    // follows is answered with an empty button name.
    m_dialogs.then(ScriptedDialogs::fillAndPress(note, QStringLiteral("okBut")));
    m_dialogs.then(ScriptedDialogs::fillAndPress(note, QString()));
    // instance() with a window opens the dialog from that window rather than the browser.
    PrefsDlog::instance(&tornOff)->ShowModal();
    EXPECT_EQ(belongTo, (QStringList{"PrefsDlog torn-off", "Alerta torn-off"}));
}

} // namespace
