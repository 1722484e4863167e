/*
 * Tests the new-cams menu built from NewCamStr and the quit check for recording cam windows, using
 * the MenuFixture's app and menu. The NewCamsMenu fixture resets the preference store and opens a
 * fresh pref file before each test, then resets it again afterwards, so a NumOfNewCams set here
 * never reaches another test.
 */
#include <gtest/gtest.h>

#include <QPushButton>

#include "faketornoffwindow.h"
#include "menufixture.h"
#include "scripteddialogs.h"
#include "shared/realeasyprefs.h"

namespace {

class NewCamsMenu : public MenuFixture
{
protected:
    void SetUp() override
    {
        MenuFixture::SetUp();
        REALEasyPrefs::ResetForTests();
        REALEasyPrefs::InitPrefFile(QStringLiteral("Oculora Prefs."), QStringLiteral("Oculora"));
    }
    void TearDown() override
    {
        REALEasyPrefs::ResetForTests();
        MenuFixture::TearDown();
    }
    static QStringList texts()
    {
        QStringList result;
        // Entries are numbered from 1, and the walk stops at the first index that has no entry.
        for (int i = 1; MenuItem *element = item("NewCamsMenu", i); ++i)
            result << element->Text();
        return result;
    }
    static QList<bool> marks()
    {
        QList<bool> result;
        // An entry counts as marked when it carries an icon.
        for (int i = 1; MenuItem *element = item("NewCamsMenu", i); ++i)
            result << !element->icon().isNull();
        return result;
    }
};

TEST_F(NewCamsMenu, TheFirstNumOfNewCamsEntriesAreMarked)
{
    // Each row pairs a NumOfNewCams value with the marks expected on the five entries: zero and
    // negative values mark none, and 9, which is more than there are entries, marks all five.
    const std::pair<int, QList<bool>> rows[] = {
        {2, {true, true, false, false, false}},
        {0, {false, false, false, false, false}},
        {-3, {false, false, false, false, false}},
        {9, {true, true, true, true, true}},
    };
    for (const auto &[count, expected] : rows) {
        REALEasyPrefs::SetPrefNumber(QStringLiteral("NumOfNewCams"), count);
        // The leading null string gives no entry, so six strings make five entries, each titled by
        // its text before the first comma; the empty string still makes an entry with empty text.
        m_app->NewCamStr = {QString(), "One,1,http://1/", "Two,2", "Three", "", "Five,5,u,i,e,q"};
        m_app->SetupNewCamsMenu();
        EXPECT_EQ(texts(), (QStringList{"One", "Two", "Three", "", "Five"})) << count;
        EXPECT_EQ(marks(), expected) << count;
        EXPECT_TRUE(item("NewCamsMenu", 0)->isVisible());
    }
    // The enabling pass enables the entries, which never enable themselves.
    Menu()->updateMenus();
    EXPECT_TRUE(item("NewCamsMenu", 5)->isEnabled());

    // With only the leading null string there are no entries, and the menu is hidden.
    m_app->NewCamStr = {QString()};
    m_app->SetupNewCamsMenu();
    EXPECT_TRUE(texts().isEmpty());
    EXPECT_FALSE(item("NewCamsMenu", 0)->isVisible());
}

TEST_F(MenuFixture, QuitWhileRecordingAsksAndCancelKeepsEverything)
{
    ScriptedDialogs dialogs;
    FakeTornOffWindow idle;
    FakeTornOffWindow recording;
    m_app->CamWins << &idle;
    // When no window is recording, the quit goes ahead without any dialog.
    EXPECT_TRUE(m_app->CheckCamsRecording());
    EXPECT_TRUE(dialogs.seen().isEmpty());

    recording.recording = true;
    m_app->FCamWins << &recording;
    dialogs.then([](QDialog &dialog) {
        // Cancel is the default: Return keeps the recording.
        auto *cancel = dialog.findChild<QPushButton *>(QStringLiteral("Cancel"));
        EXPECT_TRUE(cancel && cancel->isDefault());
        cancel->click();
        return 0;
    });
    // Cancel refuses the quit and leaves the windows in FCamWins as they were.
    EXPECT_FALSE(m_app->CheckCamsRecording());
    EXPECT_EQ(m_app->FCamWins.size(), 2);

    dialogs.then(ScriptedDialogs::press(QStringLiteral("Quit")));
    EXPECT_TRUE(m_app->CheckCamsRecording());
    // Only the two checks with a recording window raised the dialog, once each.
    EXPECT_EQ(dialogs.seen(), (QStringList{"QuitWhileRecording", "QuitWhileRecording"}));
}

} // namespace
