#include <gtest/gtest.h>

#include <QApplication>
#include <QColor>
#include <QLabel>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include "app/faketornoffwindow.h"
#include "app/modalrun.h"
#include "app/scripteddialogs.h"
#include "controls/curllinkbutton.h"
#include "linkfixture.h"
#include "shared/camsocket.h"
#include "webservice/serverlists.h"
#include "webservice/updatedlog.h"

namespace {

using Fixtures::Reply;
using Fixtures::settle;
using Fixtures::waitUntil;

const QByteArray kNewCams = "Alpha,1,http://a/cam.jpg,Sea\xfc sky,a@example.org,11\r\nBeta,2,http://b/cam.jpg";
const QByteArray kHelp = "Home>http://h/\r\nFAQ>https://f/faq\r\n\r\nHidden>http://x/\r\n";
const QByteArray kTop = "Top1,1,http://t1/\nTop2,2,http://t2/\n";

class OculsTest : public LinkFixture
{
protected:
    // Launch against the servers with one page each; waits until every list is in.
    // What the polls are to get next is queued before the launch: the first poll may
    // come before the wait ends.
    void launch(const std::function<void()> &queueNext = {})
    {
        site.enqueue(Reply::ok(settingsPage()));
        newCams.enqueue(Reply::ok(kNewCams));
        help.enqueue(Reply::ok(kHelp));
        top.enqueue(Reply::ok(kTop));
        if (queueNext)
            queueNext();
        oculs->Open();
        ASSERT_TRUE(waitUntil([this] {
            return m_app->NewCamStr.size() == 3 && m_app->HelpMenusURLS.size() == 3 && m_app->TopCamsStr.size() == 3
                && QFile::exists(cachePath(Oculs::kNewCamsCache));
        }));
    }
};

TEST_F(OculsTest, LaunchAsksTheSettingsThenTheListsAndFillsMenusAndCaches)
{
    ScriptedDialogs dialogs;
    launch();

    ASSERT_EQ(site.requestCount(), 1);
    EXPECT_TRUE(site.requests().at(0).startsWith("GET /ocsettings/ocms/settingsOSX.txt HTTP/1.0\r\n"));
    for (const auto &[server, path] : {std::pair{&newCams, "/new.txt"}, {&help, "/help.txt"}, {&top, "/top.txt"}}) {
        ASSERT_EQ(server->requestCount(), 1) << path;
        EXPECT_TRUE(server->requests().at(0).startsWith(QByteArray(QByteArray("GET ") + path + " HTTP/1.0\r\n")));
    }
    for (Fixtures::ScriptedServer *server : {&site, &newCams, &help, &top})
        EXPECT_FALSE(server->requests().at(0).toLower().contains("referer"));

    EXPECT_EQ(oculs->submitserver, u"smtp.example.org");
    EXPECT_EQ(oculs->submitmail, u"submit@example.org");
    EXPECT_EQ(oculs->version, 200);

    EXPECT_EQ(texts("NewCamsMenu"), (QStringList{"Alpha", "Beta"}));
    EXPECT_TRUE(separatorShown("NewCamsMenu"));
    EXPECT_EQ(texts("TopCamsMenu"), (QStringList{"Top1", "Top2"}));
    EXPECT_TRUE(separatorShown("TopCamsMenu"));
    EXPECT_EQ(texts("LinkMenus"), (QStringList{"Home", "FAQ"}));
    EXPECT_EQ(m_app->HelpMenusURLS, (QStringList{"", "http://h/", "https://f/faq"}));

    // The first list is all new: told once, counted and marked; no ranking notice
    // without an earlier ranking.
    EXPECT_EQ(dialogs.seen(), QStringList{"Notification"});
    EXPECT_EQ(REALEasyPrefs::GetPrefNumber(QStringLiteral("NumOfNewCams"), 0), 2);
    EXPECT_FALSE(Menu()->item(QStringLiteral("NewCamsMenu"), 2)->icon().isNull());

    EXPECT_EQ(cache(Oculs::kTopCamsCache), kTop);
    EXPECT_EQ(cache(Oculs::kHelpMenuCache), kHelp);
    EXPECT_EQ(cache(Oculs::kNewCamsCache), QByteArray(kNewCams).replace("\r", "") + "\n");

    // Entries view their webcams; a link opens in the browser.
    Menu()->choose(Menu()->item(QStringLiteral("NewCamsMenu"), 1));
    Menu()->choose(Menu()->item(QStringLiteral("TopCamsMenu"), 2));
    EXPECT_EQ(m_parts.viewed, (QStringList{m_app->NewCamStr.at(1), "Top2,2,http://t2/"}));
    Menu()->choose(Menu()->item(QStringLiteral("LinkMenus"), 2));
    EXPECT_EQ(dialogs.urls(), QStringList{"https://f/faq"});
}

TEST_F(OculsTest, RelaunchFillsTheMenusFromTheCachesWithoutANotice)
{
    ScriptedDialogs dialogs;
    putCache(Oculs::kNewCamsCache, "One,1,http://o/\nTwo,2,http://t/\n\n");
    putCache(Oculs::kTopCamsCache, kTop);
    putCache(Oculs::kHelpMenuCache, kHelp);
    REALEasyPrefs::SetPrefNumber(QStringLiteral("NumOfNewCams"), 1);
    site.close(); // the maker's server is gone

    oculs->Open();
    EXPECT_EQ(texts("NewCamsMenu"), (QStringList{"One", "Two", ""}));
    EXPECT_FALSE(Menu()->item(QStringLiteral("NewCamsMenu"), 1)->icon().isNull());
    EXPECT_TRUE(Menu()->item(QStringLiteral("NewCamsMenu"), 2)->icon().isNull());
    EXPECT_EQ(texts("TopCamsMenu"), (QStringList{"Top1", "Top2"}));
    EXPECT_EQ(texts("LinkMenus"), (QStringList{"Home", "FAQ"}));
    settle(300);
    EXPECT_TRUE(dialogs.seen().isEmpty());
    EXPECT_EQ(cache(Oculs::kTopCamsCache), kTop);
}

TEST_F(OculsTest, TheFallbackIsAskedOncePerStartAndEveryRequestIsFresh)
{
    ScriptedDialogs dialogs;
    // The fallback carries the same Last-Modified from the same host as the primary:
    // only a socket prepared anew still delivers it.
    const QByteArray modified = "Last-Modified: Sat, 01 Jan 2000 00:00:00 GMT\r\n";
    site.enqueue(Reply::ok("201\nm\nhttp://old/\nsmtp\n\n", modified));
    site.enqueue(Reply::ok(settingsPage(150), modified));
    newCams.setDefaultReply(Reply::raw(QByteArray())); // fails: no poll follows
    oculs->Start();
    ASSERT_TRUE(waitUntil([this] { return newCams.requestCount() == 1; }));
    EXPECT_TRUE(site.requests().at(1).startsWith("GET /ocsettings/ocms/settings.txt HTTP/1.0\r\n"));
    EXPECT_EQ(oculs->version, 150);

    // Neither file names a new-cams list: the fallback once, then the link waits.
    site.setDefaultReply(Reply::ok("300\nm\n\nsmtp\n\n"));
    oculs->Start();
    ASSERT_TRUE(waitUntil([this] { return site.requestCount() >= 4; }));
    settle(300);
    EXPECT_EQ(site.requestCount(), 4);
    EXPECT_TRUE(site.requests().at(3).contains("/settings.txt"));
    EXPECT_EQ(newCams.requestCount(), 1);
    EXPECT_FALSE(dialogs.seen().contains("updateDlog"));
}

TEST_F(OculsTest, LostConnectionsAreRetriedAFewTimesWithGrowingDelays)
{
    site.setDefaultReply(Reply::raw(QByteArray())); // closes before answering
    oculs->Start();
    ASSERT_TRUE(waitUntil([this] { return site.requestCount() == 1 + Oculs::kMaxRetries; }));
    settle(400);
    EXPECT_EQ(site.requestCount(), 1 + Oculs::kMaxRetries);
    EXPECT_EQ(oculs->retrySettings->interval(), 20 << (Oculs::kMaxRetries - 1));
    for (const QByteArray &request : site.requests())
        EXPECT_TRUE(request.startsWith("GET /ocsettings/ocms/settingsOSX.txt "));

    oculs->Start(); // a new start may try again
    ASSERT_TRUE(waitUntil([this] { return site.requestCount() == 2 * (1 + Oculs::kMaxRetries); }));
}

TEST_F(OculsTest, OnlyTwoHundredsCountAndOversizedListsChangeNothing)
{
    ScriptedDialogs dialogs;
    const QByteArray bigList = QByteArray(ServerLists::kMaxPageBytes + 1, 'x');
    QByteArray manyEntries;
    for (int i = 0; i <= ServerLists::kMaxEntries; ++i)
        manyEntries += "Cam" + QByteArray::number(i) + ",1,http://c/\n";

    // An error page is no list, but the poll goes on; a failed download ends it.
    launch([&] {
        newCams.enqueue(Reply::ok("Gone,1,http://g/", {}, 404));
        newCams.enqueue(Reply::ok(bigList));
        top.enqueue(Reply::ok("Error,1,http://e/", {}, 500));
        top.enqueue(Reply::ok(manyEntries));
    });
    ASSERT_TRUE(waitUntil([this] { return newCams.requestCount() == 3 && top.requestCount() == 3; }));
    settle(4 * kPoll);
    EXPECT_EQ(newCams.requestCount(), 3);
    EXPECT_EQ(top.requestCount(), 3);
    EXPECT_EQ(texts("NewCamsMenu"), (QStringList{"Alpha", "Beta"}));
    EXPECT_EQ(texts("TopCamsMenu"), (QStringList{"Top1", "Top2"}));
    EXPECT_EQ(cache(Oculs::kTopCamsCache), kTop);
    EXPECT_EQ(cache(Oculs::kNewCamsCache), QByteArray(kNewCams).replace("\r", "") + "\n");
    EXPECT_EQ(dialogs.seen(), QStringList{"Notification"});

    // Settings that answer with an error change no field and start no list.
    site.setDefaultReply(Reply::ok("999\nx\n\nother\nhttp://other/\n", {}, 503));
    oculs->Start();
    ASSERT_TRUE(waitUntil([this] { return site.requestCount() == 3; }));
    settle(100);
    EXPECT_EQ(site.requestCount(), 3);
    EXPECT_EQ(oculs->version, 200);
    EXPECT_EQ(oculs->submitserver, u"smtp.example.org");
    EXPECT_EQ(help.requestCount(), 1);
}

// The cap counts lines the same way in every list: a final line end ends the last
// entry and adds none.
TEST_F(OculsTest, EveryListTakesAsManyEntriesAsTheCapWhateverItsLastLineEnd)
{
    ScriptedDialogs dialogs;
    QByteArray full;
    for (int i = 0; i < ServerLists::kMaxEntries; ++i)
        full += "Cam" + QByteArray::number(i) + ",1,http://c/\r\n";
    const struct {
        const char *name;
        QByteArray page;
        bool taken;
    } cases[] = {
        {"CR LF after the last line", full, true},
        {"LF after the last line", QByteArray(full).replace("\r\n", "\n"), true},
        {"no line end after the last line", full.chopped(2), true},
        {"one line more", full + "Cam,1,http://c/\n", false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(oculs->SetupNewCamsMenu(c.page), c.taken);
        EXPECT_EQ(oculs->SetupTopCamsMenu(c.page), c.taken);
        if (!c.taken)
            continue;
        EXPECT_EQ(m_app->NewCamStr.size(), 1 + ServerLists::kMaxEntries);
        EXPECT_EQ(m_app->NewCamStr.last(), u"Cam999,1,http://c/");
        EXPECT_EQ(m_app->TopCamsStr.size(), 1 + ServerLists::kMaxEntries);
        EXPECT_EQ(texts("NewCamsMenu").size(), ServerLists::kMaxEntries);
    }
    // What the cache keeps reads back as the same entries at the next launch; the
    // refused list left it as it was.
    const QStringList taken = m_app->NewCamStr;
    m_app->NewCamStr = QStringList{QString()};
    delete Oculs::instance();
    oculs = Oculs::instance();
    site.close();
    oculs->Open();
    EXPECT_EQ(m_app->NewCamStr, taken);
}

TEST_F(OculsTest, PollsAnnounceOnlyNewEntriesAndAChangedRankingBeforeTheRebuild)
{
    ScriptedDialogs dialogs;
    launch();
    QStringList shownRanking;
    QString noticeText;
    for (int i = 0; i < 2; ++i) {
        dialogs.then([&](QDialog &dialog) {
            const QString text = static_cast<QMessageBox &>(dialog).informativeText();
            if (text.contains(u"ranking"))
                shownRanking = texts("TopCamsMenu");
            else
                noticeText = text;
            return 0;
        });
    }
    // The same entries in another order and case, and one new entry; then the same
    // list again, which is no news.
    const QByteArray next = "beta,2,HTTP://B/CAM.JPG\nGamma,3,http://g/\n" + kNewCams.left(kNewCams.indexOf('\r'));
    newCams.setDefaultReply(Reply::ok(next));
    top.setDefaultReply(Reply::ok("Top2,2,http://t2/\nTop1,1,http://t1/\n"));
    ASSERT_TRUE(waitUntil([&] {
        return texts("TopCamsMenu").value(0) == u"Top2" && texts("NewCamsMenu").size() == 3 && newCams.requestCount() >= 4
            && top.requestCount() >= 3;
    }));

    EXPECT_EQ(noticeText, "The following new cams are available under the NewCams menu:\n\n- Gamma");
    EXPECT_EQ(shownRanking, (QStringList{"Top1", "Top2"}));
    EXPECT_EQ(dialogs.seen(), QStringList(3, QStringLiteral("Notification")));
    // Marks go by position: the first entry carries the one new mark.
    EXPECT_EQ(REALEasyPrefs::GetPrefNumber(QStringLiteral("NumOfNewCams"), 0), 1);
    EXPECT_FALSE(Menu()->item(QStringLiteral("NewCamsMenu"), 1)->icon().isNull());
    EXPECT_TRUE(Menu()->item(QStringLiteral("NewCamsMenu"), 2)->icon().isNull());
    EXPECT_EQ(cache(Oculs::kNewCamsCache), next + "\n");

    // Asked not to tell: counted, listed and cached all the same.
    REALEasyPrefs::SetPrefBoolean(QStringLiteral("NotifyMe"), false);
    REALEasyPrefs::SetPrefBoolean(QStringLiteral("NotifyTop"), false);
    newCams.setDefaultReply(Reply::ok("Delta,1,http://d/\nEpsilon,1,http://e/"));
    top.setDefaultReply(Reply::ok("Other,1,http://o/\n"));
    ASSERT_TRUE(waitUntil([] { return texts("NewCamsMenu").size() == 2 && texts("TopCamsMenu") == QStringList{"Other"}; }));
    settle(2 * kPoll);
    EXPECT_EQ(dialogs.seen().size(), 3);
    EXPECT_EQ(REALEasyPrefs::GetPrefNumber(QStringLiteral("NumOfNewCams"), 0), 2);
    EXPECT_EQ(cache(Oculs::kNewCamsCache), "Delta,1,http://d/\nEpsilon,1,http://e/\n");
    EXPECT_EQ(cache(Oculs::kTopCamsCache), "Other,1,http://o/\n");
}

TEST_F(OculsTest, RankedListsStopAtTheFirstEmptyLineAndCacheThePageVerbatim)
{
    ScriptedDialogs dialogs;
    const QByteArray ranking = "First,1,http://f/\r\nSecond\r\n\r\nThird,3,http://t/\r\n";
    ASSERT_TRUE(oculs->SetupTopCamsMenu(ranking));
    EXPECT_EQ(texts("TopCamsMenu"), (QStringList{"First", "Second"}));
    EXPECT_EQ(m_app->TopCamsStr, (QStringList{"", "First,1,http://f/", "Second"}));
    EXPECT_EQ(cache(Oculs::kTopCamsCache), ranking);

    const QByteArray crOnly = "Home>http://h/\rFAQ>http://f/\r";
    ASSERT_TRUE(oculs->SetupHelpMenu(crOnly));
    EXPECT_EQ(texts("LinkMenus"), QStringList{"Home"});
    EXPECT_EQ(m_app->HelpMenusURLS, (QStringList{"", "http://h/FAQ"}));
    EXPECT_EQ(cache(Oculs::kHelpMenuCache), crOnly);

    // An empty ranking after a full one is a change: told, then everything emptied.
    ASSERT_TRUE(oculs->SetupTopCamsMenu(QByteArray()));
    EXPECT_EQ(dialogs.seen(), QStringList{"Notification"});
    EXPECT_TRUE(texts("TopCamsMenu").isEmpty());
    EXPECT_FALSE(separatorShown("TopCamsMenu"));
    EXPECT_EQ(cache(Oculs::kTopCamsCache), QByteArray());
}

TEST_F(OculsTest, OnlyWebLinksOpen)
{
    ScriptedDialogs dialogs;
    ASSERT_TRUE(oculs->SetupHelpMenu("Web>http://w/\nSecure>https://s/\nMail>mailto:x@example.org\nLocal>file:///etc/"
                                     "passwd\nScript>javascript:alert(1)\nNothing\n"));
    for (int i = 1; i <= 6; ++i)
        Menu()->choose(Menu()->item(QStringLiteral("LinkMenus"), i));
    EXPECT_EQ(dialogs.urls(), (QStringList{"http://w/", "https://s/"}));
    EXPECT_EQ(dialogs.seen(), QStringList(4, QStringLiteral("LinkRefused")));
}

TEST_F(OculsTest, TheUpdateNoticeIsBuiltAfreshForEveryNewerRelease)
{
    ScriptedDialogs dialogs;
    QStringList shown;
    auto read = [&shown](QDialog &dialog) {
        auto *notice = qobject_cast<updateDlog *>(&dialog);
        shown << notice->StaticText3->text() << notice->StaticText4->text() << notice->Canvas2->Title;
        notice->PushButton1->click();
        return 0;
    };
    dialogs.then(read);
    dialogs.then(read);
    newCams.setDefaultReply(Reply::raw(QByteArray())); // fails: no poll follows
    site.enqueue(Reply::ok(settingsPage(201)));
    site.enqueue(Reply::ok(settingsPage(1234)));
    site.enqueue(Reply::ok(settingsPage(200)));
    for (int round = 1; round <= 3; ++round) {
        oculs->Start();
        ASSERT_TRUE(waitUntil([&] { return newCams.requestCount() == round; }));
    }
    settle(50);
    EXPECT_EQ(dialogs.seen(), (QStringList{"updateDlog", "updateDlog"}));
    const QString address = site.url(QString());
    EXPECT_EQ(shown, (QStringList{"Your Version is: 2.0.0", "Updated Version is: 2.0.1", address,
                                  "Your Version is: 2.0.0", "Updated Version is: 1.2.3", address}));
    EXPECT_EQ(dialogs.beeps(), 2);
}

// Escape closes the notice as it closes the program's other dialogs; so does Return.
// The key goes where the user's would, to the notice's focus, in its real modal loop.
TEST_F(OculsTest, EscapeOrReturnClosesTheUpdateNotice)
{
    for (const Qt::Key key : {Qt::Key_Escape, Qt::Key_Return}) {
        QPointer<updateDlog> notice;
        const int code = ModalRun::run(
            [&] {
                notice = updateDlog::instance();
                notice->ShowModal();
                QCoreApplication::exit(0);
            },
            [] { return qobject_cast<updateDlog *>(QApplication::activeModalWidget()) != nullptr; },
            [&] {
                QWidget *focus = QApplication::focusWidget();
                QTest::keyClick(focus ? focus : notice.data(), key);
            });
        EXPECT_EQ(code, 0) << key;
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_TRUE(notice.isNull()) << key;
    }
}

// The notice runs the real nested event loop: a Start and a closing server while it
// is up must neither break it nor the link.
TEST_F(OculsTest, StartWhileTheUpdateNoticeIsUpWithTheRealEventLoop)
{
    site.enqueue(Reply::ok(settingsPage(201)));
    site.enqueue(Reply::ok(settingsPage(202)));
    newCams.setDefaultReply(Reply::ok(kNewCams));
    REALEasyPrefs::SetPrefBoolean(QStringLiteral("NotifyMe"), false);

    int notices = 0;
    QStringList versions;
    QTimer answer;
    answer.setInterval(150);
    QObject::connect(&answer, &QTimer::timeout, [&] {
        auto *notice = qobject_cast<updateDlog *>(QApplication::activeModalWidget());
        if (!notice)
            return;
        ++notices;
        versions << notice->StaticText4->text();
        if (notices == 1) {
            // While the first notice is up: the link starts again, its page arrives,
            // and then every server goes away.
            oculs->Start();
            waitUntil([this] { return site.requestCount() == 2; });
            settle(50);
            site.close();
            newCams.close();
            help.close();
            top.close();
        }
        notice->PushButton1->click();
    });
    answer.start();
    oculs->Start();
    ASSERT_TRUE(waitUntil([&] { return notices == 2 && !QApplication::activeModalWidget(); }, 10000));
    answer.stop();
    settle(100);
    EXPECT_EQ(versions, (QStringList{"Updated Version is: 2.0.1", "Updated Version is: 2.0.2"}));
    EXPECT_EQ(oculs->version, 202);
    EXPECT_EQ(site.requestCount(), 2);
}

TEST_F(OculsTest, BadPagesAndAnUnreadableCacheLoseNothing)
{
    ScriptedDialogs dialogs;
    // After the first list: a truncated one, a failed download that ends the poll.
    newCams.setDefaultReply(Reply::raw("HTTP/1.0 200 OK\r\nContent-Length: 100\r\n\r\nShort,1,"));
    top.setDefaultReply(Reply::raw(QByteArray()));
    launch();
    ASSERT_TRUE(waitUntil([this] { return newCams.requestCount() == 2; }));
    settle(3 * kPoll);
    EXPECT_EQ(newCams.requestCount(), 2);
    EXPECT_EQ(texts("NewCamsMenu"), (QStringList{"Alpha", "Beta"}));

    // Binary garbage names no list: the fallback once, nothing else.
    site.setDefaultReply(Reply::ok(QByteArray("\x00\xff\r\x01\n\xfe", 6)));
    oculs->Start();
    ASSERT_TRUE(waitUntil([&] { return site.requestCount() == 3; }));
    settle(100);
    EXPECT_EQ(site.requestCount(), 3);
    EXPECT_EQ(oculs->newcamsURL, QString());
    EXPECT_EQ(texts("TopCamsMenu"), (QStringList{"Top1", "Top2"}));

    // A cache that cannot be read: nothing is announced, the menu still follows the
    // list, and the failed rewrite leaves what is there.
    ASSERT_TRUE(QFile::remove(cachePath(Oculs::kNewCamsCache)));
    ASSERT_TRUE(QDir().mkdir(cachePath(Oculs::kNewCamsCache)));
    ASSERT_TRUE(oculs->SetupNewCamsMenu("Zeta,1,http://z/\rstill one line"));
    EXPECT_EQ(texts("NewCamsMenu"), QStringList{"Zeta"});
    EXPECT_EQ(m_app->NewCamStr.value(1), u"Zeta,1,http://z/still one line");
    EXPECT_EQ(dialogs.seen(), QStringList{"Notification"});
    EXPECT_TRUE(QFileInfo(cachePath(Oculs::kNewCamsCache)).isDir());

    // So does a launch with it.
    delete Oculs::instance();
    m_app->NewCamStr = QStringList{QString()};
    oculs = Oculs::instance();
    oculs->Open();
    EXPECT_EQ(texts("TopCamsMenu"), (QStringList{"Top1", "Top2"}));
}

TEST_F(OculsTest, QuitWhileRecordingAsksAndCancelKeepsEverything)
{
    ScriptedDialogs dialogs;
    launch();
    FakeTornOffWindow recording(QStringLiteral("Recording"), true);
    recording.recording = true;
    m_app->FCamWins << &recording;
    m_parts.canClose = [this] { return oculs->canClose(); };

    dialogs.then(ScriptedDialogs::press(QStringLiteral("Cancel")));
    EXPECT_FALSE(m_app->quit());
    EXPECT_FALSE(m_app->isClosed());
    EXPECT_EQ(dialogs.seen().last(), u"QuitWhileRecording");
    // The link goes on: the next poll still comes.
    const int asked = newCams.requestCount();
    ASSERT_TRUE(waitUntil([&] { return newCams.requestCount() > asked; }));

    dialogs.then(ScriptedDialogs::press(QStringLiteral("Quit")));
    EXPECT_TRUE(oculs->canClose());
    m_app->FCamWins.removeAll(&recording);
}

} // namespace
