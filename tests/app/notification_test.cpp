/*
 * Checks that a notification plays its sound before its message box, and shows the message even
 * when the sound fails. The fixture's player and scripted dialogs both append to one event list,
 * so the order of the entries is the order of the calls. The last test covers the sound player
 * alone: "System" gives one beep, and a missing file gives none.
 */
#include <gtest/gtest.h>

#include <QMessageBox>

#include "app/notification.h"
#include "app/soundplayer.h"
#include "scripteddialogs.h"

namespace {

class NotificationTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        SoundPlayer::setPlayerForTesting([this](const QString &file) {
            m_events.append(QStringLiteral("sound ") + file);
            return file != u"/missing.oga";
        });
        // The box's text and informative text are joined by '|'; answering 0 keeps any dialog from
        // waiting.
        m_dialogs.then([this](QDialog &dialog) {
            auto &box = static_cast<QMessageBox &>(dialog);
            m_events.append(QStringLiteral("dialog ") + box.text() + u'|' + box.informativeText());
            return 0;
        });
    }
    // The player lambda captures this, so it is cleared before the fixture goes away.
    void TearDown() override { SoundPlayer::setPlayerForTesting({}); }

    ScriptedDialogs m_dialogs;
    QStringList m_events;
};

TEST_F(NotificationTest, WithoutASoundOnlyTheMessageShows)
{
    Notification::Notify(QStringLiteral("New Cams"), QStringLiteral("3 new webcams"), QString());
    EXPECT_EQ(m_events, QStringList{QStringLiteral("dialog New Cams|3 new webcams")});
}

TEST_F(NotificationTest, TheSoundStartsBeforeTheMessage)
{
    Notification::Notify(QStringLiteral("Top Cams"), QStringLiteral("changed"), QStringLiteral("/bell.oga"));
    EXPECT_EQ(m_events, (QStringList{QStringLiteral("sound /bell.oga"), QStringLiteral("dialog Top Cams|changed")}));
}

TEST_F(NotificationTest, AMissingSoundFileStillShowsTheMessage)
{
    Notification::Notify(QStringLiteral("New Cams"), QStringLiteral("x"), QStringLiteral("/missing.oga"));
    // The failed sound is still recorded first; the message follows it as event two.
    ASSERT_EQ(m_events.size(), 2);
    EXPECT_EQ(m_events.at(1), u"dialog New Cams|x");
}

TEST(SoundPlayer, SystemIsThePlainBeepAndMissingFilesPlayNothing)
{
    ScriptedDialogs dialogs;
    EXPECT_TRUE(SoundPlayer::play(QStringLiteral("System")));
    EXPECT_EQ(dialogs.beeps(), 1);
    // The beep count stays at 1, so a missing file beeps nothing in its place.
    EXPECT_FALSE(SoundPlayer::play(QStringLiteral("/nonexistent/sound.oga")));
    EXPECT_EQ(dialogs.beeps(), 1);
}

} // namespace
