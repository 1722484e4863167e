#include <atomic>
#include <filesystem>

#include <sys/stat.h>
#include <unistd.h>

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QProgressBar>
#include <QRandomGenerator>
#include <QScopeGuard>
#include <QPushButton>
#include <QScrollBar>
#include <QStyle>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTreeWidget>

#include "browser/testpictures.h"
#include "common/accessibletree.h"
#include "controls/customtabpaneltabs.h"
#include "controls/msxbutton.h"
#include "fixtures/localservers.h"
#include "fixtures/scriptedserver.h"
#include "runtime/nativename.h"
#include "tools/checkcamswin.h"
#include "toolsfixture.h"

namespace {

using namespace std::chrono_literals;

class CheckWinTest : public ToolsFixture
{
public:
    CheckWinTest() : ToolsFixture({"Space/Sun"}, {}) {}

    void SetUp() override
    {
        ToolsFixture::SetUp();
        app.storeFolder = temporary.path();
        window = CheckCamsWin::instance();
        window->timeouts.getSilence = 300ms;
        window->timeouts.getLimit = 1500ms;
        window->timeouts.headSilence = 300ms;
        // The waits are measured on the test's clock, which stands still: a server that
        // answers is never given up on, however slowly a busy machine lets it answer.
        window->timeouts.clock = [this] { return m_clock.load(); };
        window->Show();
    }
    void TearDown() override
    {
        delete CheckCamsWin::instance();
        ToolsFixture::TearDown();
    }

    // The server takes each request and never answers it: the test's clock moves an hour
    // on as it takes one, and the silence is over.
    void silentForAnHour(Fixtures::ScriptedServer &server)
    {
        server.setResponder([this](const QByteArray &) {
            m_clock += 3600 * 1000;
            return Fixtures::Reply::hanging();
        });
    }
    std::atomic<qint64> m_clock{0}; // read on the checker's thread

    // A link file of the library whose first line is the address.
    static void addCam(LibraryTree &library, const QString &relative, const QString &address)
    {
        library.add(relative);
        QFile file(library.path(relative));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(address.toUtf8() + "\n0\n");
    }
    static QString ftp(const QString &name) { return QStringLiteral("ftp://127.0.0.1/") + name; }
    // Nothing listens on port 1: the connection is refused at once.
    static QString refused(const QString &name) { return QStringLiteral("http://127.0.0.1:1/") + name; }

    void run(int library)
    {
        window->folderMenu->setCurrentIndex(library);
        QSignalSpy done(window, &CheckCamsWin::checkFinished);
        window->findBut->click();
        ASSERT_TRUE(done.wait(20000));
    }
    // Name and reason of every row.
    QStringList rows() const
    {
        QStringList texts;
        for (int r = 0; r < window->failedList->topLevelItemCount(); ++r) {
            const QTreeWidgetItem *item = window->failedList->topLevelItem(r);
            texts.append(item->text(0) + u'|' + item->text(1));
        }
        return texts;
    }
    void selectRows(std::initializer_list<int> selected)
    {
        window->failedList->clearSelection();
        for (int r : selected)
            window->failedList->topLevelItem(r)->setSelected(true);
    }

    QTemporaryDir temporary;
    CheckCamsWin *window = nullptr;
};

TEST_F(CheckWinTest, OpensIdle)
{
    EXPECT_EQ(window->windowTitle(), u"Check Cams");
    EXPECT_EQ(window->statusText->text(), u"Idle");
    EXPECT_EQ(window->folderMenu->currentText(), u"Oculora Cams");
    EXPECT_EQ(window->outDatedMenu->currentText(), u"1 Month");
    EXPECT_FALSE(window->EmptyCheck->isChecked());
    EXPECT_FALSE(window->header.arrows->isVisible());
    EXPECT_EQ(window->failedList->topLevelItemCount(), 0);
    for (QPushButton *button : {window->viewBut, window->showBut, window->delAllBut})
        EXPECT_FALSE(button->isEnabled());
    EXPECT_EQ(window->minimumWidth(), 590);
    EXPECT_EQ(window->maximumWidth(), 590);
    EXPECT_EQ(window->minimumHeight(), 425);
    EXPECT_EQ(CheckCamsWin::instance(), window) << "one checker window";
}

// A screen reader reads the checker as a window, its menus named by their labels.
TEST_F(CheckWinTest, AScreenReaderReadsAWindowWithNamedControls)
{
    EXPECT_EQ(AccessibleTree::nameless(window), QStringList());
    EXPECT_EQ(AccessibleTree::misread({
                  {"Window", window, QAccessible::Window, QStringLiteral("Check Cams")},
                  {"Library", window->folderMenu, QAccessible::ComboBox, QStringLiteral("Check Cams in")},
                  {"Age", window->outDatedMenu, QAccessible::ComboBox, QStringLiteral("Outdated more than")},
              }),
              QStringList());
}

TEST_F(CheckWinTest, ListsEachFailingWebcamWithItsReasonBesideTheGoodOnes)
{
    Fixtures::ScriptedServer good, missing, hanging, old;
    for (Fixtures::ScriptedServer *server : {&good, &missing, &hanging, &old})
        ASSERT_TRUE(server->listenLocal());
    good.setDefaultReply(Fixtures::Reply::ok(jpegOf(Qt::blue)));
    missing.setDefaultReply(Fixtures::Reply::ok("<html>gone</html>", {}, 404));
    silentForAnHour(hanging);
    const QDateTime modified = QDateTime::currentDateTimeUtc().addDays(-45).addSecs(-60);
    old.setDefaultReply(Fixtures::Reply::ok(
        jpegOf(Qt::red),
        "Last-Modified: " + QLocale::c().toString(modified, u"ddd, dd MMM yyyy hh:mm:ss 'GMT'").toLatin1() + "\r\n"));

    addCam(user, QStringLiteral("A good"), good.url(QStringLiteral("/a.jpg")));
    addCam(user, QStringLiteral("B missing"), missing.url(QStringLiteral("/b.jpg")));
    addCam(user, QStringLiteral("C hanging"), hanging.url(QStringLiteral("/c.jpg")));
    // Link files that name no web address, which no later run can reach either.
    user.add(QStringLiteral("D empty"));
    QFile(user.path("D empty")).resize(0);
    addCam(user, QStringLiteral("D ftp"), ftp(QStringLiteral("d.jpg")));
    user.add(QStringLiteral("D noise"));
    {
        QFile noise(user.path("D noise"));
        ASSERT_TRUE(noise.open(QIODevice::WriteOnly));
        QRandomGenerator bytes(95);
        for (int k = 0; k < 512; ++k)
            noise.putChar(char(bytes.bounded(256)));
    }
    addCam(user, QStringLiteral("E old"), old.url(QStringLiteral("/e.jpg")));
    // A link file over the reader's cap cannot be read: listed with that reason.
    user.add(QStringLiteral("F unreadable"));
    QFile(user.path("F unreadable")).resize(CWebCam::maxLinkFileSize + 1);
    user.add(QStringLiteral("Empty/"));
    user.add(QStringLiteral("Hidden only/.secret"));
    addCam(user, QStringLiteral("Full/G good"), good.url(QStringLiteral("/g.jpg")));

    window->EmptyCheck->setChecked(true);
    run(1);
    EXPECT_EQ(rows(), QStringList({"B missing|No Picture", "C hanging|Unavailable (May be Temporarily)",
                                   "D empty|No Web Address", "D ftp|No Web Address", "D noise|No Web Address",
                                   "E old|Outdated 1 Months, 15 Days", "Empty|Folder is Empty",
                                   "F unreadable|Link File Too Large", "Hidden only|Folder is Empty"}));
    // Empty folders are rows but not failures.
    EXPECT_EQ(window->statusText->text(), u"7 Cams Failed (9 Checked of 9)");
    EXPECT_EQ(window->progress->value(), 0);
    EXPECT_EQ(window->failedList->topLevelItem(0)->data(0, CheckCamsWin::kItemRole).toString(), user.path("B missing"));
    EXPECT_EQ(window->failedList->topLevelItem(6)->data(0, CheckCamsWin::kItemRole).toString(), user.path("Empty/"));
    EXPECT_FALSE(window->failedList->topLevelItem(0)->icon(0).isNull());
    EXPECT_EQ(old.requestCount(), 2);
    EXPECT_TRUE(old.requests().at(1).startsWith("HEAD "));
    EXPECT_TRUE(window->findBut->isEnabled());
    EXPECT_TRUE(window->folderMenu->isEnabled());
    EXPECT_FALSE(window->header.arrows->isVisible());
    EXPECT_TRUE(QDir(temporary.path()).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot))
        << "no download outlives its test";

    // Only unavailable webcams, without empty folders: no HEAD request, however old.
    window->outDatedMenu->setCurrentIndex(0);
    window->EmptyCheck->setChecked(false);
    run(1);
    EXPECT_EQ(rows(), QStringList({"B missing|No Picture", "C hanging|Unavailable (May be Temporarily)",
                                   "D empty|No Web Address", "D ftp|No Web Address", "D noise|No Web Address",
                                   "F unreadable|Link File Too Large"}));
    EXPECT_EQ(old.requestCount(), 3);
    EXPECT_TRUE(old.requests().at(2).startsWith("GET "));
    EXPECT_EQ(window->statusText->text(), u"6 Cams Failed (9 Checked of 9)");
    for (Fixtures::ScriptedServer *server : {&good, &missing, &old})
        for (const QByteArray &request : server->requests())
            EXPECT_FALSE(request.contains("Authorization") || request.contains("Referer")) << request.constData();
}

// A new run shows nothing of the last one: the counts start again from nothing, on a
// bar that follows the new run.
TEST_F(CheckWinTest, ASecondRunStartsFromNothing)
{
    addCam(user, QStringLiteral("A refused"), refused(QStringLiteral("a.jpg")));
    addCam(user, QStringLiteral("B refused"), refused(QStringLiteral("b.jpg")));
    run(1);
    ASSERT_EQ(window->statusText->text(), u"2 Cams Failed (2 Checked of 2)");

    window->folderMenu->setCurrentIndex(1);
    QSignalSpy done(window, &CheckCamsWin::checkFinished);
    window->findBut->click();
    EXPECT_EQ(window->statusText->text(), u"Counting Cams…");
    EXPECT_EQ(window->progress->value(), 0);
    EXPECT_EQ(window->failedList->topLevelItemCount(), 0);
    QStringList counted;
    ASSERT_NE(window->aSearch, nullptr);
    // After the window's own answer to the count: what it shows then.
    QObject::connect(window->aSearch, &CheckThread::counted, window, [&] {
        counted << window->statusText->text() << QString::number(window->progress->value()) + u'/'
                       + QString::number(window->progress->maximum());
    });
    ASSERT_TRUE(done.wait(20000));
    EXPECT_EQ(counted, QStringList({"0 Cams Failed (0 Checked of 2) Press Ctrl+. to Cancel", "0/2"}));
    EXPECT_EQ(window->statusText->text(), u"2 Cams Failed (2 Checked of 2)");
}

// The progress bar only shows: a screen reader finds no value it could set, so none of
// the Increase and Decrease that would change nothing, and it reads the progress.
TEST_F(CheckWinTest, AScreenReaderReadsTheProgressAndCannotChangeIt)
{
    QAccessibleInterface *bar = QAccessible::queryAccessibleInterface(window->progress);
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(bar->role(), QAccessible::ProgressBar);
    EXPECT_EQ(bar->text(QAccessible::Name), u"Checking Progress");
    EXPECT_EQ(bar->valueInterface(), nullptr);
    EXPECT_EQ(AccessibleTree::actionsOf(window->progress), QStringList());
    EXPECT_TRUE(bar->state().readOnly);
    window->progress->setMaximum(8);
    window->progress->setValue(2);
    EXPECT_EQ(bar->text(QAccessible::Description), u"25%");
}

// A webcam that asks for a login is checked with the one its link file keeps, as the
// browser shows it, sent in "Authorization" to its own host alone: with it the webcam
// passes; a wrong or missing login still fails it.
TEST_F(CheckWinTest, AWebcamWithALoginIsCheckedWithIt)
{
    Fixtures::ScriptedServer guarded, other;
    for (Fixtures::ScriptedServer *server : {&guarded, &other})
        ASSERT_TRUE(server->listenLocal());
    const QByteArray login = "\r\nAuthorization: Basic " + QByteArray("anna:s3cret:x").toBase64() + "\r\n";
    guarded.setResponder([login](const QByteArray &request) {
        if (request.contains(login))
            return Fixtures::Reply::ok(jpegOf(Qt::blue));
        return Fixtures::Reply::ok("<html>login</html>", "WWW-Authenticate: Basic realm=\"cams\"\r\n", 401);
    });
    other.setDefaultReply(Fixtures::Reply::ok(jpegOf(Qt::green)));
    const auto addLoginCam = [this](const QString &name, const QString &address, const QByteArray &login) {
        user.add(name);
        QFile file(user.path(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(address.toUtf8() + "\n0\n\n" + login + "\n");
    };
    const struct
    {
        const char *name;
        QString address;
        QByteArray login;
    } cams[] = {
        {"A login", guarded.url(QStringLiteral("/a.jpg")), "anna:s3cret:x"},
        {"B another host", other.url(QStringLiteral("/b.jpg")), ""},
        {"C wrong login", guarded.url(QStringLiteral("/c.jpg")), "anna:wrong"},
        {"D no login", guarded.url(QStringLiteral("/d.jpg")), ""},
        {"E login in the address",
         QStringLiteral("http://anna:s3cret%3Ax@127.0.0.1:%1/e.jpg").arg(guarded.serverPort()), ""},
    };
    for (const auto &cam : cams)
        addLoginCam(QLatin1String(cam.name), cam.address, cam.login);
    window->outDatedMenu->setCurrentIndex(0);
    run(1);
    // A login the server does not take, or none, is no dead webcam.
    EXPECT_EQ(rows(), QStringList({"C wrong login|Needs a Login", "D no login|Needs a Login"}));
    EXPECT_EQ(window->statusText->text(), u"2 Cams Failed (5 Checked of 5)");
    // The host that asked got the login once it asked; no other ever did.
    ASSERT_GE(guarded.requestCount(), 2);
    EXPECT_FALSE(guarded.requests().at(0).contains("Authorization")) << guarded.requests().at(0).constData();
    EXPECT_TRUE(guarded.requests().at(1).contains("Authorization: Basic ")) << guarded.requests().at(1).constData();
    for (const QByteArray &request : other.requests())
        EXPECT_FALSE(request.contains("Authorization")) << request.constData();
}

// With the proxy of the preferences the only way out, every webcam is checked through
// it; a proxy changed while the check runs holds from the next webcam on.
TEST_F(CheckWinTest, TheCheckGoesThroughTheProxyOfThePreferences)
{
    Fixtures::ScriptedServer first, second;
    ASSERT_TRUE(first.listenLocal());
    ASSERT_TRUE(second.listenLocal());
    REALEasyPrefs::SetPrefBoolean(QStringLiteral("UseProxy"), true);
    REALEasyPrefs::SetPrefString(QStringLiteral("proxyServer"), QStringLiteral("127.0.0.1"));
    REALEasyPrefs::SetPrefNumber(QStringLiteral("proxyPort"), first.serverPort());
    // The user sets another proxy (on the GUI thread) while the first webcam is checked.
    first.setResponder([&second](const QByteArray &) {
        REALEasyPrefs::SetPrefNumber(QStringLiteral("proxyPort"), second.serverPort());
        return Fixtures::Reply::ok(jpegOf(Qt::blue));
    });
    second.setDefaultReply(Fixtures::Reply::ok(jpegOf(Qt::green)));
    addCam(user, QStringLiteral("A behind the proxy"), refused(QStringLiteral("a.jpg")));
    addCam(user, QStringLiteral("B behind the proxy"), refused(QStringLiteral("b.jpg")));
    window->outDatedMenu->setCurrentIndex(0);
    run(1);
    EXPECT_EQ(rows(), QStringList());
    ASSERT_EQ(first.requestCount(), 1);
    EXPECT_TRUE(first.requests().at(0).startsWith("GET http://127.0.0.1:1/a.jpg HTTP/1.0\r\n"))
        << first.requests().at(0).constData();
    ASSERT_EQ(second.requestCount(), 1);
    EXPECT_TRUE(second.requests().at(0).startsWith("GET http://127.0.0.1:1/b.jpg HTTP/1.0\r\n"))
        << second.requests().at(0).constData();
}

// One webcam ("A cam") in front of a good one: the reason it is listed for, if any. A
// webcam that asks for a login the link file does not hold is no dead webcam, and a link
// file that cannot be read is listed, not passed. A proxy that fails itself fails no
// webcam: the run stops at the first webcam, says so naming the proxy, and lists nothing.
// What a working proxy relays about the webcam is the webcam's: listed, and the run goes on.
struct CheckRow
{
    const char *name;
    enum class Proxy { None, Refused, Answers } proxy;
    // The answer of the camera's server, or of the proxy that answers.
    std::function<Fixtures::Reply(const QByteArray &request)> answer;
    enum class LinkFile { Plain, WithLogin, TooLarge, NotReadable } linkFile;
    QStringList rows;
    // What follows the counts and "Stopped: " where the proxy stopped the run (empty where
    // the run went to its end); PROXY is its host:port.
    const char *proxyFailure;
    const char *counts;
};

void PrintTo(const CheckRow &row, std::ostream *out) { *out << row.name; }

class CheckTable : public CheckWinTest, public ::testing::WithParamInterface<CheckRow>
{
};

TEST_P(CheckTable, GivesTheReasonOrNamesTheProxy)
{
    const CheckRow &row = GetParam();
    if (row.linkFile == CheckRow::LinkFile::NotReadable && ::geteuid() == 0)
        GTEST_SKIP() << "root reads every file";
    Fixtures::ScriptedServer camera, proxy;
    ASSERT_TRUE(camera.listenLocal());
    ASSERT_TRUE(proxy.listenLocal());
    Fixtures::ScriptedServer &answering = row.proxy == CheckRow::Proxy::None ? camera : proxy;
    answering.setResponder([this, &row](const QByteArray &request) {
        if (request.contains("/good.jpg"))
            return Fixtures::Reply::ok(jpegOf(Qt::green));
        Fixtures::Reply reply = row.answer(request);
        if (reply.hang)
            m_clock += 3600 * 1000;
        return reply;
    });
    quint16 proxyPort = 0;
    if (row.proxy != CheckRow::Proxy::None) {
        proxyPort = row.proxy == CheckRow::Proxy::Refused ? Fixtures::freeLocalPort() : proxy.serverPort();
        REALEasyPrefs::SetPrefBoolean(QStringLiteral("UseProxy"), true);
        REALEasyPrefs::SetPrefString(QStringLiteral("proxyServer"), QStringLiteral("127.0.0.1"));
        REALEasyPrefs::SetPrefNumber(QStringLiteral("proxyPort"), proxyPort);
    }
    const QString cam = QStringLiteral("A cam");
    user.add(cam);
    {
        QFile file(user.path(cam));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(camera.url(QStringLiteral("/a.jpg")).toUtf8() + "\n0\n\n");
        if (row.linkFile == CheckRow::LinkFile::WithLogin)
            file.write("anna:s3cret\n");
    }
    if (row.linkFile == CheckRow::LinkFile::TooLarge)
        ASSERT_TRUE(QFile(user.path(cam)).resize(CWebCam::maxLinkFileSize + 1));
    if (row.linkFile == CheckRow::LinkFile::NotReadable)
        ASSERT_EQ(::chmod(QFile::encodeName(user.path(cam)).constData(), 0), 0);
    addCam(user, QStringLiteral("B good"), camera.url(QStringLiteral("/good.jpg")));

    window->outDatedMenu->setCurrentIndex(0);
    run(1);
    EXPECT_EQ(rows(), row.rows);
    const QString counts = QLatin1String(row.counts);
    if (!*row.proxyFailure) {
        EXPECT_EQ(window->statusText->text(), counts);
        return;
    }
    const QString stopped = counts + QStringLiteral(" Stopped: ")
        + QString::fromUtf8(row.proxyFailure)
              .replace(QStringLiteral("PROXY"), QStringLiteral("127.0.0.1:") + QString::number(proxyPort));
    EXPECT_TRUE(window->statusText->text().startsWith(stopped)) << window->statusText->text().toStdString();
    // The run stopped at the first webcam: the good one behind it was never asked for.
    EXPECT_LE(proxy.requestCount(), 1);
    EXPECT_EQ(camera.requestCount(), 0);
}

Fixtures::Reply pictureAnswer(const QByteArray &)
{
    return Fixtures::Reply::ok(jpegOf(Qt::blue));
}

Fixtures::Reply loginAsked(const QByteArray &request)
{
    const QByteArray login = "\r\nAuthorization: Basic " + QByteArray("anna:s3cret").toBase64() + "\r\n";
    if (request.contains(login))
        return Fixtures::Reply::ok(jpegOf(Qt::blue));
    return Fixtures::Reply::ok("<html>login</html>", "WWW-Authenticate: Basic realm=\"cams\"\r\n", 401);
}

using Proxy = CheckRow::Proxy;
using LinkFile = CheckRow::LinkFile;
const QStringList kNoRow;

INSTANTIATE_TEST_SUITE_P(
    Reasons, CheckTable,
    ::testing::Values(
        CheckRow{"a_picture", Proxy::None, pictureAnswer, LinkFile::Plain, kNoRow, "",
                 "0 Cams Failed (2 Checked of 2)"},
        CheckRow{"not_found",
                 Proxy::None, [](const QByteArray &) { return Fixtures::Reply::ok("<html>gone</html>", {}, 404); },
                 LinkFile::Plain, {"A cam|No Picture"}, "", "1 Cams Failed (2 Checked of 2)"},
        CheckRow{"a_login_it_does_not_hold", Proxy::None, loginAsked, LinkFile::Plain, {"A cam|Needs a Login"}, "",
                 "1 Cams Failed (2 Checked of 2)"},
        CheckRow{"a_login_it_holds", Proxy::None, loginAsked, LinkFile::WithLogin, kNoRow, "",
                 "0 Cams Failed (2 Checked of 2)"},
        CheckRow{"a_body_cut_short", Proxy::None,
                 [](const QByteArray &) {
                     return Fixtures::Reply::raw("HTTP/1.0 200 OK\r\nContent-Length: 5000\r\n\r\nabc");
                 },
                 LinkFile::Plain, {"A cam|Unavailable (May be Temporarily)"}, "", "1 Cams Failed (2 Checked of 2)"},
        CheckRow{"a_link_file_too_large", Proxy::None, pictureAnswer, LinkFile::TooLarge,
                 {"A cam|Link File Too Large"}, "", "1 Cams Failed (2 Checked of 2)"},
        CheckRow{"a_link_file_not_readable", Proxy::None, pictureAnswer, LinkFile::NotReadable,
                 {"A cam|Link File Cannot be Read"}, "", "1 Cams Failed (2 Checked of 2)"},
        CheckRow{"the_proxy_refused", Proxy::Refused, pictureAnswer, LinkFile::Plain, kNoRow,
                 "The proxy PROXY could not be reached: ", "0 Cams Failed (0 Checked of 2)"},
        CheckRow{"the_proxy_closing", Proxy::Answers, [](const QByteArray &) { return Fixtures::Reply::raw(""); },
                 LinkFile::Plain, kNoRow, "The proxy PROXY closed the connection without an answer.",
                 "0 Cams Failed (0 Checked of 2)"},
        CheckRow{"the_proxy_answering_no_http", Proxy::Answers,
                 [](const QByteArray &) { return Fixtures::Reply::raw("SSH-2.0-OpenSSH\r\n\r\n"); },
                 LinkFile::Plain, kNoRow, "The proxy PROXY did not answer with HTTP.",
                 "0 Cams Failed (0 Checked of 2)"},
        // A working proxy is silent while the webcam is, and says when it cannot reach it.
        CheckRow{"silent_behind_the_proxy", Proxy::Answers,
                 [](const QByteArray &) { return Fixtures::Reply::hanging(); }, LinkFile::Plain,
                 {"A cam|Unavailable (May be Temporarily)"}, "", "1 Cams Failed (2 Checked of 2)"},
        CheckRow{"the_proxy_answering_502", Proxy::Answers,
                 [](const QByteArray &) { return Fixtures::Reply::ok("<html>Bad Gateway</html>", {}, 502); },
                 LinkFile::Plain, {"A cam|Unavailable (May be Temporarily)"}, "", "1 Cams Failed (2 Checked of 2)"},
        CheckRow{"the_proxy_passing_a_403_on", Proxy::Answers,
                 [](const QByteArray &) { return Fixtures::Reply::ok("<html>Access Denied</html>", {}, 403); },
                 LinkFile::Plain, {"A cam|No Picture"}, "", "1 Cams Failed (2 Checked of 2)"},
        CheckRow{"the_proxy_answering_407", Proxy::Answers,
                 [](const QByteArray &) {
                     return Fixtures::Reply::ok("<html>login</html>", "Proxy-Authenticate: Basic realm=\"p\"\r\n", 407);
                 },
                 LinkFile::Plain, kNoRow, "The proxy PROXY answered with status 407.",
                 "0 Cams Failed (0 Checked of 2)"}),
    [](const ::testing::TestParamInfo<CheckRow> &info) { return std::string(info.param.name); });

// Dead webcams checked directly and through Debian's squid get the same verdicts, and the
// run through the proxy checks every webcam: what a working proxy relays (its 502 for a
// name it cannot find or a server that closed, its 503 for a refused port, a tunnel it
// will not open, its silence while the webcam is silent) is the webcam's failure.
TEST_F(CheckWinTest, DeadWebcamsGetTheSameVerdictThroughAProxy)
{
    Fixtures::ScriptedServer camera;
    ASSERT_TRUE(camera.listenLocal());
    camera.setResponder([this](const QByteArray &request) {
        if (request.contains("/silent.jpg")) {
            m_clock += 3600 * 1000;
            return Fixtures::Reply::hanging();
        }
        if (request.contains("/closing.jpg"))
            return Fixtures::Reply::raw("");
        if (request.contains("/gone.jpg"))
            return Fixtures::Reply::ok("<html>gone</html>", {}, 404);
        if (request.contains("/login.jpg"))
            return loginAsked(request);
        return Fixtures::Reply::ok(jpegOf(Qt::green));
    });
    // A name longer than a name may be: found by no resolver, and asked of none directly.
    QString unknownHost;
    for (const char label : {'a', 'b', 'c', 'd', 'e'})
        unknownHost += QString(60, QLatin1Char(label)) + u'.';
    unknownHost += QStringLiteral("invalid");
    const QString unavailable = WebCamCheck::unavailable();
    const struct
    {
        const char *name;
        QString address;
        QString reason; // empty: it passes
    } webcams[] = {
        {"A refused port", QStringLiteral("http://127.0.0.1:%1/cam.jpg").arg(Fixtures::freeLocalPort()), unavailable},
        {"B name that does not resolve", QStringLiteral("http://%1/cam.jpg").arg(unknownHost), unavailable},
        {"C server that never answers", camera.url(QStringLiteral("/silent.jpg")), unavailable},
        {"D server that closes at once", camera.url(QStringLiteral("/closing.jpg")), unavailable},
        {"E https on a refused port", QStringLiteral("https://127.0.0.1:%1/cam.jpg").arg(Fixtures::freeLocalPort()),
         unavailable},
        {"F not found", camera.url(QStringLiteral("/gone.jpg")), WebCamCheck::noPicture()},
        {"G login asked", camera.url(QStringLiteral("/login.jpg")), WebCamCheck::needsLogin()},
        {"H good", camera.url(QStringLiteral("/good.jpg")), QString()},
    };
    QStringList expected;
    for (const auto &webcam : webcams) {
        addCam(user, QLatin1String(webcam.name), webcam.address);
        if (!webcam.reason.isEmpty())
            expected << QLatin1String(webcam.name) + u'|' + webcam.reason;
    }
    const QString counts = QStringLiteral("%1 Cams Failed (8 Checked of 8)").arg(expected.size());
    window->outDatedMenu->setCurrentIndex(0);

    run(1);
    EXPECT_EQ(rows(), expected) << "directly";
    EXPECT_EQ(window->statusText->text(), counts) << "directly";

    Fixtures::SquidProxy squid;
    QString error;
    ASSERT_TRUE(squid.start(&error)) << error.toStdString();
    REALEasyPrefs::SetPrefBoolean(QStringLiteral("UseProxy"), true);
    REALEasyPrefs::SetPrefString(QStringLiteral("proxyServer"), QStringLiteral("127.0.0.1"));
    REALEasyPrefs::SetPrefNumber(QStringLiteral("proxyPort"), squid.port());
    const int asked = camera.requestCount();
    run(1);
    EXPECT_EQ(rows(), expected) << "through squid";
    EXPECT_EQ(window->statusText->text(), counts) << "through squid";
    // The webcams behind it were asked for through it.
    EXPECT_GE(camera.requestCount() - asked, 5);
}

TEST_F(CheckWinTest, AnEmptyLibraryIsOneRowOnlyWithTheOption)
{
    run(1);
    EXPECT_TRUE(rows().isEmpty());
    EXPECT_EQ(window->statusText->text(), u"0 Cams Failed (0 Checked of 0)");
    window->EmptyCheck->setChecked(true);
    run(1);
    QString rootName = user.root();
    rootName.chop(1);
    EXPECT_EQ(rows(), QStringList({rootName.mid(rootName.lastIndexOf(u'/') + 1) + QStringLiteral("|Folder is Empty")}));
    EXPECT_EQ(window->statusText->text(), u"0 Cams Failed (0 Checked of 0)");
}

// Every reason shows whole, also once the rows need a scroll bar; the names take the rest.
TEST_F(CheckWinTest, ReasonsAreNeverCut)
{
    for (int i = 0; i < 30; ++i)
        addCam(standard, QStringLiteral("Space/Cam %1").arg(i, 2, 10, QLatin1Char('0')), refused(QStringLiteral("cam")));
    browser->camsList->Explore(standard.root());
    window->EmptyCheck->setChecked(true);
    run(0);
    ASSERT_GE(window->failedList->topLevelItemCount(), 30);
    QApplication::processEvents();
    ASSERT_TRUE(window->failedList->verticalScrollBar()->isVisible());
    // The room the list's rows give their text: the item's width less a margin each side.
    const int margin = window->failedList->style()->pixelMetric(QStyle::PM_FocusFrameHMargin) + 1;
    const QFontMetrics metrics(window->failedList->font());
    for (int row = 0; row < window->failedList->topLevelItemCount(); ++row) {
        const QString reason = window->failedList->topLevelItem(row)->text(1);
        const QRect cell = window->failedList->visualRect(window->failedList->model()->index(row, 1));
        EXPECT_GE(cell.width(), metrics.horizontalAdvance(reason) + 2 * margin) << qPrintable(reason);
    }
    EXPECT_GE(window->failedList->columnWidth(0), window->failedList->viewport()->width() * 4 / 10);
    EXPECT_EQ(window->failedList->columnWidth(0) + window->failedList->columnWidth(1),
              window->failedList->viewport()->width());
}

TEST_F(CheckWinTest, RowButtonsFollowTheSelectionAndReachTheBrowser)
{
    addCam(standard, QStringLiteral("Space/Moon"), refused(QStringLiteral("moon")));
    addCam(standard, QStringLiteral("Space/Mars"), refused(QStringLiteral("mars")));
    standard.add(QStringLiteral("Void/"));
    browser->camsList->Explore(standard.root());
    window->EmptyCheck->setChecked(true);
    run(0);
    // "Sun" names a server that is not there.
    ASSERT_EQ(rows(), QStringList({"Mars|Unavailable (May be Temporarily)", "Moon|Unavailable (May be Temporarily)",
                                   "Sun|Unavailable (May be Temporarily)", "Void|Folder is Empty"}));
    struct Case
    {
        std::initializer_list<int> selected;
        bool single;
        bool any;
    };
    for (const Case &c : {Case{{}, false, false}, Case{{1}, true, true}, Case{{0, 2}, false, true}}) {
        selectRows(c.selected);
        EXPECT_EQ(window->viewBut->isEnabled(), c.single);
        EXPECT_EQ(window->showBut->isEnabled(), c.single);
        EXPECT_EQ(window->delAllBut->isEnabled(), c.any);
    }
    Q_EMIT window->selInvertBut->Action(QString(), -2);
    EXPECT_EQ(window->failedList->selectedItems().size(), 2);
    Q_EMIT window->selAllBut->Action(QString(), -2);
    EXPECT_EQ(window->failedList->selectedItems().size(), 4);
    Q_EMIT window->selNoneBut->Action(QString(), -2);
    EXPECT_TRUE(window->failedList->selectedItems().isEmpty());

    // Show Location turns the browser to the checked library.
    browser->Tabs->setValue(1);
    selectRows({1});
    window->showBut->click();
    EXPECT_EQ(browser->Tabs->value(), 0);
    EXPECT_EQ(browser->camsList->GetSelectedItem(), standard.path("Space/Moon"));
    window->viewBut->click();
    ASSERT_TRUE(browser->currCam());
    EXPECT_EQ(browser->currCam()->wcName, u"Moon");

    // A double-click acts on the last clicked row: an empty folder is shown.
    window->lastClickCell = 3;
    Q_EMIT window->failedList->itemDoubleClicked(window->failedList->topLevelItem(3), 0);
    EXPECT_EQ(browser->camsList->GetSelectedItem(), standard.path("Void/"));

    // A link file gone since the run: nothing happens.
    QFile::remove(standard.path("Space/Mars"));
    browser->ForgetCurrentCam();
    selectRows({0});
    window->viewBut->click();
    window->lastClickCell = 0;
    Q_EMIT window->failedList->itemDoubleClicked(window->failedList->topLevelItem(0), 0);
    EXPECT_FALSE(browser->currCam());
}

// A failed folder opens in the browser when double-clicked, whatever the bytes of its
// name or of a folder above it, and View reads none of them as a webcam: a folder is no
// link file, and its emptiness no empty address to refuse.
TEST_F(CheckWinTest, ADoubleClickedFolderOpensInTheBrowserWhateverItsName)
{
    struct Row
    {
        const char *name;
        QByteArray folder; // below the user's library, by its bytes
        QString shown;     // the row's name
    };
    const Row cases[] = {
        {"UnderAUtf8Parent", "Dossier \xc3\xa9t\xc3\xa9/Un", QStringLiteral("Un")},
        {"UnderARawParent", "Dossier \xe9t\xe9/Deux", QStringLiteral("Deux")},
        {"ARawNameItself", "Trois \xe9t\xe9", QStringLiteral("Trois \uFFFDt\uFFFD")},
    };
    const QByteArray root = QFile::encodeName(user.root());
    // Qt cannot reach the names that are not UTF-8 to remove them.
    const auto removeRaw = qScopeGuard([&root] {
        for (const char *made : {"Dossier \xe9t\xe9", "Trois \xe9t\xe9"}) {
            std::error_code ignored;
            std::filesystem::remove_all(QByteArray(root + made).toStdString(), ignored);
        }
    });
    for (const Row &row : cases) {
        const QByteArray path = root + row.folder;
        ::mkdir(path.left(path.lastIndexOf('/')).constData(), 0700);
        ASSERT_EQ(::mkdir(path.constData(), 0700), 0) << row.name;
    }
    window->EmptyCheck->setChecked(true);
    run(1);
    browser->userCamsList->Explore(user.root());
    for (const Row &row : cases) {
        SCOPED_TRACE(row.name);
        int found = -1;
        for (int r = 0; r < window->failedList->topLevelItemCount(); ++r) {
            if (window->failedList->topLevelItem(r)->text(0) == row.shown)
                found = r;
        }
        ASSERT_GE(found, 0) << qPrintable(rows().join(u'\n'));
        EXPECT_EQ(window->failedList->topLevelItem(found)->text(1), u"Folder is Empty");
        browser->Tabs->setValue(0);
        window->lastClickCell = found;
        Q_EMIT window->failedList->itemDoubleClicked(window->failedList->topLevelItem(found), 0);
        EXPECT_EQ(browser->Tabs->value(), 1);
        EXPECT_EQ(browser->userCamsList->GetSelectedItem(), Runtime::NativeName::decode(root + row.folder) + u'/');
        // View reads no folder as a webcam: nothing happens.
        selectRows({found});
        window->viewBut->click();
    }
    EXPECT_EQ(dialogs->seen(), QStringList()) << "no webcam was viewed";
    EXPECT_FALSE(browser->currCam());
}

TEST_F(CheckWinTest, DeleteAsksThenTrashesTheSelectedRowsAndRebuildsTheLists)
{
    for (const char *name : {"Coast/One", "Coast/Two", "Coast/Three", "Four"})
        addCam(user, QString::fromUtf8(name), ftp(QStringLiteral("x")));
    run(1);
    ASSERT_EQ(window->failedList->topLevelItemCount(), 4);
    browser->userCamsList->Explore(user.root());
    browser->userCamsList->OpenFolderItem(user.path("Coast/Two"));
    browser->userCamsList->SelectFolderItem(user.path("Coast/Two"));

    selectRows({0, 3});
    dialogs->then(ScriptedDialogs::press(QStringLiteral("Cancel")));
    window->delAllBut->click();
    EXPECT_EQ(dialogs->seen(), QStringList({"TrashFailedWebcams"}));
    EXPECT_EQ(window->failedList->topLevelItemCount(), 4);
    EXPECT_TRUE(QFile::exists(user.path("Coast/One")));

    dialogs->then(ScriptedDialogs::press(QStringLiteral("Trash")));
    window->delAllBut->click();
    EXPECT_EQ(rows(), QStringList({"Three|No Web Address", "Two|No Web Address"}))
        << "the unselected rows stay in order";
    EXPECT_FALSE(QFile::exists(user.path("Four")));
    EXPECT_FALSE(QFile::exists(user.path("Coast/One")));
    EXPECT_EQ(rowsOf(browser->userCamsList),
              QStringList({user.path("Coast/"), user.path("Coast/Three"), user.path("Coast/Two")}));
    EXPECT_EQ(browser->userCamsList->GetSelectedItem(), user.path("Coast/Two"));

    // A move that fails keeps its row, and the user is told.
    const QByteArray dataHome = qgetenv("XDG_DATA_HOME");
    const QString blocker = temporary.filePath(QStringLiteral("not-a-folder"));
    QFile(blocker).open(QIODevice::WriteOnly);
    qputenv("XDG_DATA_HOME", QFile::encodeName(blocker));
    selectRows({1});
    dialogs->then(ScriptedDialogs::press(QStringLiteral("Trash")));
    window->delAllBut->click();
    qputenv("XDG_DATA_HOME", dataHome);
    EXPECT_TRUE(dialogs->seen().contains(u"TrashError"));
    EXPECT_EQ(window->failedList->topLevelItemCount(), 2);
    EXPECT_TRUE(QFile::exists(user.path("Coast/Two")));
}

TEST_F(CheckWinTest, CtrlPeriodCancelsAfterTheWebcamInHandAndCloseWaitsForTheEnd)
{
    Fixtures::ScriptedServer hanging;
    ASSERT_TRUE(hanging.listenLocal());
    Fixtures::Reply hang;
    hang.hang = true;
    hanging.setDefaultReply(hang);
    for (int i = 0; i < 6; ++i)
        addCam(user, QStringLiteral("Cam %1").arg(i), hanging.url());
    window->folderMenu->setCurrentIndex(1);
    QSignalSpy done(window, &CheckCamsWin::checkFinished);
    window->findBut->click();
    ASSERT_TRUE(window->IsRunning());
    EXPECT_FALSE(window->findBut->isEnabled());
    EXPECT_FALSE(window->outDatedMenu->isEnabled());

    EXPECT_FALSE(window->close());
    EXPECT_FALSE(CheckCamsWin::mayQuit());
    ASSERT_TRUE(QTest::qWaitFor([&] { return hanging.requestCount() >= 1; }, 5000));
    // The test's clock stands still: the first webcam is in hand when the key comes, and
    // until its silence is over, an hour on.
    QTest::keyClick(window->failedList, Qt::Key_Period, Qt::ControlModifier);
    m_clock += 3600 * 1000;
    ASSERT_TRUE(done.wait(30000));
    EXPECT_EQ(dialogs->seen(), QStringList({"CheckInProgress"}));
    EXPECT_EQ(hanging.requestCount(), 1) << "the webcam in hand was finished, no other begun";
    EXPECT_EQ(window->statusText->text(), u"1 Cams Failed (1 Checked of 6)");
    EXPECT_TRUE(window->isVisible());
    EXPECT_TRUE(window->close());
}

TEST_F(CheckWinTest, TheRefusalRunsInARealModalLoopWhileTheCheckGoesOn)
{
    dialogs.reset();
    Fixtures::ScriptedServer hanging;
    ASSERT_TRUE(hanging.listenLocal());
    silentForAnHour(hanging);
    for (int i = 0; i < 2; ++i)
        addCam(user, QStringLiteral("Cam %1").arg(i), hanging.url());
    window->folderMenu->setCurrentIndex(1);
    QSignalSpy done(window, &CheckCamsWin::checkFinished);
    window->findBut->click();
    QString seen;
    // Answered only once the run has ended under the alert, server connections and all.
    answerRealModal(QString(), &seen, [&done] { return !done.isEmpty(); });
    EXPECT_FALSE(window->close());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !seen.isEmpty(); }, 10000));
    EXPECT_EQ(seen, u"CheckInProgress");
    EXPECT_EQ(window->statusText->text(), u"2 Cams Failed (2 Checked of 2)");
    EXPECT_TRUE(window->isVisible());
}

TEST_F(CheckWinTest, AQuitWithoutAskingBreaksOffAWaitingRequest)
{
    Fixtures::ScriptedServer hanging;
    ASSERT_TRUE(hanging.listenLocal());
    Fixtures::Reply hang;
    hang.hang = true;
    hanging.setDefaultReply(hang);
    addCam(user, QStringLiteral("Cam"), hanging.url());
    // Longer than the test may run: a quit that waited for the request would never end.
    window->timeouts.getSilence = 24h;
    window->timeouts.getLimit = 24h;
    window->folderMenu->setCurrentIndex(1);
    window->findBut->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return hanging.requestCount() >= 1; }, 30000));
    CheckCamsWin::closeForQuit();
    ASSERT_TRUE(QTest::qWaitFor([] { return !CheckCamsWin::exists(); }, 30000));
    EXPECT_FALSE(REALEasyPrefs::GetPrefString(QStringLiteral("CheckWin"), QString()).isEmpty());
}

} // namespace
