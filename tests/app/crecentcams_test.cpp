/*
 * Tests the recent-webcams list behind the Go menu, using a menu fixture. Viewing webcams adds
 * them newest first. The list is saved to a text file, and a fresh CRecentCams reads it back on
 * relaunch. Choosing an entry views it and moves it to the top, and clearing needs confirmation
 * through a scripted dialog. The helpers build webcam records, collect the Go menu's entry texts
 * and read the saved file. relaunch replaces the app's list, so later checks see only what the
 * file held.
 */
#include <gtest/gtest.h>

#include <QFile>
#include <QFileInfo>

#include "menufixture.h"
#include "scripteddialogs.h"

namespace {

CWebCamPtr cam(const QString &name, const QString &url)
{
    return std::make_shared<CWebCam>(url, 2, name, QString(), QString(), QString());
}

QStringList goMenu()
{
    QStringList texts;
    // Entries are collected from index 1 until item returns null, so item 0, whose visibility the
    // tests check separately, is never included in the texts.
    for (int i = 1; Menu()->item(QStringLiteral("GoMenu"), i); ++i)
        texts << Menu()->item(QStringLiteral("GoMenu"), i)->Text();
    return texts;
}

QByteArray readAll(const QString &path)
{
    QFile file(path);
    // A missing or unreadable file yields an empty array instead of failing here, so the later
    // size and content checks report it.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

class RecentList : public MenuFixture
{
protected:
    CRecentCams &recent() { return *m_app->RecentList; }
    QString file() const { return m_folder.filePath(QStringLiteral("recent.txt")); }
    // The list as a new launch reads it.
    void relaunch() { m_app->RecentList = std::make_unique<CRecentCams>(m_folder.path()); }
};

TEST_F(RecentList, ViewedWebcamsFillTheGoMenuNewestFirstAcrossARestart)
{
    EXPECT_EQ(goMenu(), QStringList());
    EXPECT_FALSE(Menu()->item(QStringLiteral("GoMenu"), 0)->isVisible());

    const CWebCamPtr a = cam(QStringLiteral("Alpha & Co"), QStringLiteral("http://a.test/cam.jpg"));
    a->wcUserID = QStringLiteral("ann");
    a->wcPass = QStringLiteral("ann:sécret");
    a->wcReferer = QStringLiteral("http://a.test/");
    // Alpha is viewed twice. The second viewing moves it back to the top rather than adding a
    // duplicate, which leaves three entries.
    for (const CWebCamPtr &viewed : {a, cam(QStringLiteral("Bravo"), QStringLiteral("http://b.test/")),
                                     cam(QStringLiteral("Café"), QStringLiteral("http://c.test/")), a})
        m_parts.viewWebCam(viewed);
    EXPECT_EQ(goMenu(), (QStringList{"Alpha & Co", "Café", "Bravo"}));
    EXPECT_TRUE(Menu()->item(QStringLiteral("GoMenu"), 0)->isVisible());
    EXPECT_EQ(recent().entry(1), a); // the record itself

    ASSERT_TRUE(recent().SaveRecentFile());
    const QByteArray written = readAll(file());
    QList<QByteArray> lines = written.split('\n');
    EXPECT_TRUE(written.endsWith('\n'));
    EXPECT_FALSE(written.contains('\r'));
    // Splitting text that ends in '\n' leaves a trailing empty piece, and this drops it before
    // counting.
    lines.removeLast();
    // The file holds one count line, then nine lines per webcam: 1 + 9 × 3 = 28.
    ASSERT_EQ(lines.size(), 1 + 9 * 3);
    // The first record's lines are name, address, rate, user, password, three empty fields, then
    // referer. Non-ASCII text is written as MacRoman.
    EXPECT_EQ(lines.mid(0, 10), (QList<QByteArray>{"3", "Alpha & Co", "http://a.test/cam.jpg", "2", "ann",
                                                   "ann:s\x8e" "cret", "", "", "", "http://a.test/"}));
    EXPECT_EQ(lines.at(10), "Caf\x8e"); // MacRoman
    // The mask 0x7077 keeps the owner, group and other bits. The file must therefore be readable
    // and writable by its owner only.
    EXPECT_EQ(QFileInfo(file()).permissions() & 0x7077, QFile::ReadOwner | QFile::WriteOwner);

    relaunch();
    EXPECT_EQ(goMenu(), (QStringList{"Alpha & Co", "Café", "Bravo"}));
    EXPECT_EQ(recent().entry(1)->wcPass, u"ann:sécret");
    EXPECT_EQ(recent().entry(1)->wcRate, 2);
    EXPECT_TRUE(recent().entry(1)->wcLinkFile.isEmpty());

    // Choosing the third entry views it, and it becomes the first.
    m_parts.log.clear();
    // The third entry here is Bravo, whose viewing is logged before it moves to first place.
    choose("GoMenu", 3);
    EXPECT_EQ(m_parts.log, QStringList{QStringLiteral("viewWebCam Bravo")});
    EXPECT_EQ(goMenu(), (QStringList{"Bravo", "Alpha & Co", "Café"}));
}

TEST_F(RecentList, ClearingAsksAndAnEmptyListLeavesNoFile)
{
    m_parts.viewWebCam(cam(QStringLiteral("A"), QStringLiteral("http://a.test/")));
    ASSERT_TRUE(recent().SaveRecentFile());
    ASSERT_TRUE(QFile::exists(file()));

    {
        ScriptedDialogs dialogs;
        dialogs.then(ScriptedDialogs::press(QStringLiteral("Cancel")));
        choose("GoClearRecent");
        EXPECT_EQ(dialogs.seen(), QStringList{QStringLiteral("ClearRecentQuestion")});
        EXPECT_EQ(recent().count(), 1);
    }
    {
        ScriptedDialogs dialogs;
        dialogs.then(ScriptedDialogs::press(QStringLiteral("Delete")));
        choose("GoClearRecent");
        EXPECT_EQ(recent().count(), 0);
    }
    EXPECT_EQ(goMenu(), QStringList());
    EXPECT_FALSE(Menu()->item(QStringLiteral("GoMenu"), 0)->isVisible());
    Menu()->updateMenus();
    EXPECT_FALSE(Menu()->item(QStringLiteral("GoClearRecent"))->isEnabled());
    // The file stays until quit, and is then removed.
    EXPECT_TRUE(QFile::exists(file()));
    ASSERT_TRUE(recent().SaveRecentFile());
    // Saving an empty list removes the file instead of writing a zero count.
    EXPECT_FALSE(QFile::exists(file()));
    relaunch();
    EXPECT_EQ(recent().count(), 0);
}

TEST_F(RecentList, AdditionsMoveDuplicatesAndKeepAtMost29)
{
    for (int k = 1; k <= 30; ++k)
        recent().AddWebcam(cam(QStringLiteral("cam %1").arg(k), QStringLiteral("http://cam%1.test/").arg(k)));
    // Thirty additions keep only 29. The oldest, cam 1, is dropped, so the last entry is cam 2.
    EXPECT_EQ(recent().count(), 29);
    EXPECT_EQ(recent().entry(1)->wcName, u"cam 30");
    EXPECT_EQ(recent().entry(29)->wcName, u"cam 2");

    // The first entry's address again, in other letters and another name: nothing changes.
    const CWebCamPtr first = recent().entry(1);
    // Matching addresses are compared without regard to letter case. A match at the top keeps the
    // existing record and its name.
    recent().AddWebcam(cam(QStringLiteral("renamed"), QStringLiteral("HTTP://CAM30.TEST/")));
    EXPECT_EQ(recent().entry(1), first);
    EXPECT_EQ(goMenu().first(), u"cam 30");

    // Entry 5 again: it moves to the top as the new record; 1 to 4 move down.
    const CWebCamPtr again = cam(QStringLiteral("cam 26 again"), QStringLiteral("http://cam26.test/"));
    // cam 26 sits fifth (30, 29, 28, 27, 26). The new record replaces it at the top, so the count
    // stays 29 and cam 25 stays sixth.
    recent().AddWebcam(again);
    EXPECT_EQ(recent().count(), 29);
    EXPECT_EQ(recent().entry(1), again);
    EXPECT_EQ(recent().entry(2), first);
    EXPECT_EQ(recent().entry(6)->wcName, u"cam 25");
    EXPECT_EQ(goMenu().size(), 29);
}

} // namespace
