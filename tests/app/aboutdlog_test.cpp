#include <gtest/gtest.h>

#include <functional>

#include <QApplication>
#include <QCoreApplication>
#include <QLabel>
#include <QPointer>
#include <QTest>

#include "app/aboutdlog.h"
#include "app/menubar.h"
#include "app/menuitem.h"
#include "controls/curllinkbutton.h"
#include "scripteddialogs.h"
#include "shared/realeasyprefs.h"

namespace {

class AboutDlogTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        REALEasyPrefs::ResetForTests();
        m_savedVersion = QCoreApplication::applicationVersion();
        QCoreApplication::setApplicationVersion(QStringLiteral("2.4.1"));
    }
    void TearDown() override
    {
        closeAll();
        QCoreApplication::setApplicationVersion(m_savedVersion);
        REALEasyPrefs::ResetForTests();
    }

    static QList<AboutDlog *> openAboutBoxes()
    {
        QList<AboutDlog *> boxes;
        for (QWidget *window : QApplication::topLevelWidgets()) {
            if (auto *about = qobject_cast<AboutDlog *>(window); about && about->isVisible())
                boxes << about;
        }
        return boxes;
    }
    static void closeAll()
    {
        for (AboutDlog *about : openAboutBoxes())
            about->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    static CURLLinkButton *link(AboutDlog *about, const char *name)
    {
        return about->findChild<CURLLinkButton *>(QLatin1String(name));
    }

    QString m_savedVersion;
    ScriptedDialogs m_dialogs;
};

TEST_F(AboutDlogTest, ChoosingAboutTwiceGivesOneWindowWithTheVersion)
{
    AboutDlog *first = AboutDlog::present();
    AboutDlog *second = AboutDlog::present();
    EXPECT_EQ(first, second);
    EXPECT_EQ(openAboutBoxes().size(), 1);
    EXPECT_EQ(first->windowTitle(), u"About Oculora");
    EXPECT_EQ(first->size(), QSize(327, 394));
    EXPECT_EQ(first->findChild<QLabel *>(QStringLiteral("StaticText5"))->text(), u"Oculora 2.4.1");

    // Closed with its close box, it is released; the next choice makes a new one.
    QPointer<AboutDlog> closed(first);
    first->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(closed.isNull());
    EXPECT_TRUE(openAboutBoxes().isEmpty());
    EXPECT_NE(AboutDlog::present(), nullptr);
    EXPECT_EQ(openAboutBoxes().size(), 1);
}

TEST_F(AboutDlogTest, TheLinksShowTheAddressesAndOpenThemThroughTheSeam)
{
    AboutDlog *about = AboutDlog::present();
    CURLLinkButton *site = link(about, "Canvas2");
    CURLLinkButton *mail = link(about, "Canvas3");
    EXPECT_EQ(site->Title, QLatin1String(AboutDlog::kDefaultWebSite));
    EXPECT_EQ(mail->Title, QLatin1String(AboutDlog::kDefaultSupportEmail)) << "the bare address is shown";
    EXPECT_EQ(mail->URL, QStringLiteral("mailto:") + QLatin1String(AboutDlog::kDefaultSupportEmail));

    QTest::mouseClick(site, Qt::LeftButton, {}, site->rect().center());
    QTest::mouseClick(mail, Qt::LeftButton, {}, mail->rect().center());
    EXPECT_EQ(m_dialogs.urls(), (QStringList{QLatin1String(AboutDlog::kDefaultWebSite),
                                             QStringLiteral("mailto:") + AboutDlog::kDefaultSupportEmail}));
    EXPECT_TRUE(about->isVisible()) << "the about box stays open";
}

// The addresses are settings; whatever they hold, only web and mail addresses open.
TEST_F(AboutDlogTest, TheAddressesComeFromTheSettingsAndOnlyWebAndMailOpen)
{
    struct Row { const char *name; const char *site; const char *opened; };
    const Row rows[] = {
        {"another web site", "https://cams.example.net/", "https://cams.example.net/"},
        {"a local file", "file:///etc/passwd", nullptr},
        {"a script", "javascript:alert(1)", nullptr},
    };
    for (const Row &row : rows) {
        closeAll();
        REALEasyPrefs::SetPrefString(QLatin1String(AboutDlog::kWebSiteKey), QLatin1String(row.site));
        REALEasyPrefs::SetPrefString(QLatin1String(AboutDlog::kSupportEmailKey), QStringLiteral("help@example.net"));
        AboutDlog *about = AboutDlog::present();
        CURLLinkButton *site = link(about, "Canvas2");
        EXPECT_EQ(site->Title, QLatin1String(row.site)) << row.name;
        EXPECT_EQ(link(about, "Canvas3")->Title, u"help@example.net") << row.name;
        const qsizetype before = m_dialogs.urls().size();
        QTest::mouseClick(site, Qt::LeftButton, {}, site->rect().center());
        const QStringList opened = m_dialogs.urls().mid(before);
        EXPECT_EQ(opened, row.opened ? QStringList{QLatin1String(row.opened)} : QStringList()) << row.name;
    }
}

// Escape and Close Window (Ctrl+W, or the menu's item) close the about box as they
// close the program's other windows.
TEST_F(AboutDlogTest, EscapeAndCloseWindowCloseIt)
{
    const struct {
        const char *name;
        std::function<void(AboutDlog *)> press;
    } rows[] = {
        {"Escape", [](AboutDlog *about) { QTest::keyClick(about, Qt::Key_Escape); }},
        {"CtrlW",
         [](AboutDlog *about) {
             QTest::keyClick(about, Qt::Key_W, Qt::ControlModifier);
             QCoreApplication::processEvents(); // the item runs once the key has its answer
         }},
        {"MenuItem",
         [](AboutDlog *) {
             Menu()->updateMenus();
             MenuItem *close = Menu()->item(QStringLiteral("FileClose"));
             ASSERT_TRUE(close->isEnabled());
             Menu()->choose(close);
         }},
    };
    // The menu bar hears every key, as in the program.
    ASSERT_NE(Menu(), nullptr);
    for (const auto &row : rows) {
        QPointer<AboutDlog> about(AboutDlog::present());
        about->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(about)) << row.name;
        row.press(about);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_TRUE(about.isNull()) << row.name;
        EXPECT_TRUE(openAboutBoxes().isEmpty()) << row.name;
    }
}

} // namespace
