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
    for (int i = 1; Menu()->item(QStringLiteral("GoMenu"), i); ++i)
        texts << Menu()->item(QStringLiteral("GoMenu"), i)->Text();
    return texts;
}

QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void writeFile(const QString &path, const QByteArray &data)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(data);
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
    lines.removeLast();
    ASSERT_EQ(lines.size(), 1 + 9 * 3);
    EXPECT_EQ(lines.mid(0, 10), (QList<QByteArray>{"3", "Alpha & Co", "http://a.test/cam.jpg", "2", "ann",
                                                   "ann:s\x8e" "cret", "", "", "", "http://a.test/"}));
    EXPECT_EQ(lines.at(10), "Caf\x8e"); // MacRoman
    EXPECT_EQ(QFileInfo(file()).permissions() & 0x7077, QFile::ReadOwner | QFile::WriteOwner);

    relaunch();
    EXPECT_EQ(goMenu(), (QStringList{"Alpha & Co", "Café", "Bravo"}));
    EXPECT_EQ(recent().entry(1)->wcPass, u"ann:sécret");
    EXPECT_EQ(recent().entry(1)->wcRate, 2);
    EXPECT_TRUE(recent().entry(1)->wcLinkFile.isEmpty());

    // Choosing the third entry views it, and it becomes the first.
    m_parts.log.clear();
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
    EXPECT_FALSE(QFile::exists(file()));
    relaunch();
    EXPECT_EQ(recent().count(), 0);
}

TEST_F(RecentList, AdditionsMoveDuplicatesAndKeepAtMost29)
{
    for (int k = 1; k <= 30; ++k)
        recent().AddWebcam(cam(QStringLiteral("cam %1").arg(k), QStringLiteral("http://cam%1.test/").arg(k)));
    EXPECT_EQ(recent().count(), 29);
    EXPECT_EQ(recent().entry(1)->wcName, u"cam 30");
    EXPECT_EQ(recent().entry(29)->wcName, u"cam 2");

    // The first entry's address again, in other letters and another name: nothing changes.
    const CWebCamPtr first = recent().entry(1);
    recent().AddWebcam(cam(QStringLiteral("renamed"), QStringLiteral("HTTP://CAM30.TEST/")));
    EXPECT_EQ(recent().entry(1), first);
    EXPECT_EQ(goMenu().first(), u"cam 30");

    // Entry 5 again: it moves to the top as the new record; 1 to 4 move down.
    const CWebCamPtr again = cam(QStringLiteral("cam 26 again"), QStringLiteral("http://cam26.test/"));
    recent().AddWebcam(again);
    EXPECT_EQ(recent().count(), 29);
    EXPECT_EQ(recent().entry(1), again);
    EXPECT_EQ(recent().entry(2), first);
    EXPECT_EQ(recent().entry(6)->wcName, u"cam 25");
    EXPECT_EQ(goMenu().size(), 29);
}

TEST_F(RecentList, AValueHoldingALineBreakCannotShiftTheLinesAfterIt)
{
    const CWebCamPtr odd = cam(QStringLiteral("Two\nLines"), QStringLiteral("http://odd.test/"));
    odd->wcInfo = QStringLiteral("first\r\nsecond");
    recent().AddWebcam(odd);
    recent().AddWebcam(cam(QStringLiteral("Plain"), QStringLiteral("http://plain.test/")));
    ASSERT_TRUE(recent().SaveRecentFile());
    relaunch();
    ASSERT_EQ(recent().count(), 2);
    EXPECT_EQ(recent().entry(2)->wcName, u"Two Lines");
    EXPECT_EQ(recent().entry(2)->wcURL, u"http://odd.test/");
    EXPECT_EQ(recent().entry(2)->wcInfo.simplified(), u"first second");
}

TEST_F(RecentList, AFailedWriteIsReportedAndLeavesWhatWasThere)
{
    ASSERT_TRUE(QDir().mkpath(file() + QStringLiteral("/kept")));
    recent().AddWebcam(cam(QStringLiteral("A"), QStringLiteral("http://a.test/")));
    QString error;
    EXPECT_FALSE(recent().SaveRecentFile(&error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_TRUE(QFileInfo(file() + QStringLiteral("/kept")).isDir());
    // Cleared, the list cannot remove it either, and says so.
    recent().ClearRecent();
    EXPECT_FALSE(recent().SaveRecentFile(&error));
}

struct FileCase {
    const char *name;
    QByteArray contents;
    QStringList names; // the Go menu after reading
};

QByteArray records(int count, int from = 1)
{
    QByteArray out;
    for (int k = from; k < from + count; ++k)
        out += "cam " + QByteArray::number(k) + "\rhttp://cam" + QByteArray::number(k) + ".test/\r1\r\r\r\r\r\r\r";
    return out;
}

QStringList names(int count)
{
    QStringList out;
    for (int k = 1; k <= count; ++k)
        out << QStringLiteral("cam %1").arg(k);
    return out;
}

class RecentFile : public RecentList, public ::testing::WithParamInterface<FileCase>
{
};

TEST_P(RecentFile, TheReaderTrustsNoCount)
{
    writeFile(file(), GetParam().contents);
    relaunch();
    EXPECT_EQ(goMenu(), GetParam().names);
    EXPECT_EQ(Menu()->item(QStringLiteral("GoMenu"), 0)->isVisible(), !GetParam().names.isEmpty());
}

INSTANTIATE_TEST_SUITE_P(
    Files, RecentFile,
    ::testing::Values(FileCase{"CrLineEnds", "2\r" + records(2), names(2)},
                      FileCase{"CountPastTheEnd", "1000000\n" + records(2).replace('\r', '\n'), names(2)},
                      FileCase{"CountBeyondTheLimit", "40\r" + records(40), names(29)},
                      FileCase{"NegativeCount", "-3\r" + records(2), {}},
                      FileCase{"NoNumber", "many\r" + records(2), {}},
                      FileCase{"Empty", "", {}},
                      FileCase{"CutInsideARecord", "2\r" + records(1) + "cam 2\rhttp://cam2", names(2)}),
    [](const auto &info) { return std::string(info.param.name); });

} // namespace
