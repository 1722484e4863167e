/*
 * Checks the message dialog against a scripted pager on the loopback address, whose URL SetUp
 * stores as the PagerAddress preference. Each test queues replies on the server in the order the
 * dialog will ask. It opens the dialog through run(), which hands a callback to the scripted
 * dialogs to act inside the modal dialog. Afterwards it checks the requests the server saw, the
 * preferences written and how many Alerta dialogs appeared. Two tests turn the scripting off and
 * drive the real nested event loops from timers. UnansweredConnects supplies a proxy port whose
 * connects never complete, for the timeout case.
 */
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QApplication>
#include <QBuffer>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include "app/alerta.h"
#include "app/scripteddialogs.h"
#include "fixtures/localservers.h"
#include "fixtures/scriptedserver.h"
#include "fixtures/textfit.h"
#include "privateprefs.h"
#include "runtime/httpsocket.h"
#include "shared/realeasyprefs.h"
#include "webservice/icqdlog.h"
#include "common/accessibletree.h"

namespace {

using Fixtures::Reply;
using Fixtures::waitUntil;

// Builds a solid 16x16 PNG of one colour as the body of a status reply; the screen-reader test
// below pairs green, red and gray with Online, Offline and Unavailable.
QByteArray statusPicture(const QColor &colour)
{
    QImage picture(16, 16, QImage::Format_RGB32);
    picture.fill(colour);
    QByteArray png;
    // The QBuffer writes straight into png, so the returned bytes are the whole encoded image.
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    picture.save(&buffer, "PNG");
    return png;
}

// Pairs of a form as the pager reads them.
QStringList formValues(const QByteArray &body)
{
    QStringList values;
    // Each pair is taken by value so that replace() does not touch the body being split.
    for (QByteArray pair : body.split('&')) {
        // '+' becomes a space before percent-decoding, so a literal plus sent as %2B survives;
        // decoding first would turn %2B into '+' and then into a space.
        pair.replace('+', ' ');
        // The value is what follows the first '='; a pair with no '=' gives indexOf -1, so mid(0)
        // keeps the whole pair. Example: "subject=Hi+%26+bye" gives "Hi & bye".
        values << QString::fromUtf8(QByteArray::fromPercentEncoding(pair.mid(pair.indexOf('=') + 1)));
    }
    return values;
}

bool statusDone(const icqDlog &dialog)
{
    // A check counts as over only when all three hold: the button is back, the spinner is hidden
    // and the light is shown. The light may still hold no picture, as in the failed-check test.
    return dialog.checkBut->isEnabled() && dialog.ChasingArrows1->isHidden() && !dialog.imagen->isHidden();
}

class IcqTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The private preference store must exist before any preference is written here.
        ASSERT_TRUE(m_prefs.isValid());
        ASSERT_TRUE(pager.listenLocal());
        // An empty path gives the server's base URL, which the dialog extends with /scripts/...
        // paths.
        REALEasyPrefs::SetPrefString(QStringLiteral("PagerAddress"), pager.url(QString()));
    }
    void TearDown() override
    {
        // Lets the closed dialog's deferred deletion run, so the next test gets a new instance.
        Fixtures::settle(10); // the closed dialog goes
    }

    // Opens the dialog for the number and runs inside while it is up.
    void run(const QString &number, const std::function<void(icqDlog &)> &inside, int timeoutMs = icqDlog::kTimeout)
    {
        // Registered before SendICQMessage, which opens the dialog, so the callback is in place
        // when it shows; the dialog's result is returned as the modal's outcome.
        dialogs.then([inside](QDialog &dialog) {
            inside(static_cast<icqDlog &>(dialog));
            return dialog.result();
        });
        // Set on the instance before the message is sent, so the status check that starts on
        // opening already uses this timeout.
        icqDlog::instance()->setTimeout(timeoutMs);
        icqDlog::instance()->SendICQMessage(number);
    }

    PrivatePrefs m_prefs;
    Fixtures::ScriptedServer pager;
    ScriptedDialogs dialogs;
};

TEST_F(IcqTest, TheStatusShowsAndTheMessageGoesAsTyped)
{
    // Two replies in order: the status picture for the GET, then the page for the POST.
    pager.enqueue(Reply::ok(statusPicture(Qt::green)));
    pager.enqueue(Reply::ok("<html>Your message was sent.</html>"));
    run(QStringLiteral(" 12345 "), [](icqDlog &dialog) {
        // The title keeps the number as given, spaces included, while the requests below carry it
        // trimmed.
        EXPECT_EQ(dialog.GroupBox2->title(), u"Message for  12345 ");
        ASSERT_TRUE(waitUntil([&] { return statusDone(dialog); }));
        EXPECT_EQ(dialog.checkBut->text(), u"&Check Status");
        EXPECT_FALSE(dialog.imagen->pixmap().isNull());
        dialog.from->setText(QStringLiteral("Ann"));
        dialog.fromemail->setText(QStringLiteral("ann@example.org"));
        dialog.subject->setText(QStringLiteral("Hi & bye"));
        dialog.body->setPlainText(QString::fromUtf8("a&b=c+d 100%\nZürich"));
        dialog.sendBut->click();
        // The send button stays off while the POST is in flight, so a second click cannot send
        // twice.
        EXPECT_FALSE(dialog.sendBut->isEnabled());
        EXPECT_TRUE(waitUntil([&] { return dialog.result() == QDialog::Accepted; }));
    });
    ASSERT_EQ(pager.requestCount(), 2);
    // The status GET carries the number and img=5.
    EXPECT_TRUE(pager.requests().at(0).startsWith("GET /scripts/online.dll?icq=12345&img=5 HTTP/1.0\r\n"));
    const QByteArray post = pager.requests().at(1);
    EXPECT_TRUE(post.startsWith("POST /scripts/WWWPMsg.dll HTTP/1.0\r\n"));
    EXPECT_TRUE(post.contains("\r\nContent-Type: application/x-www-form-urlencoded\r\n"));
    // The Content-Length header must match the body the server actually received.
    EXPECT_TRUE(post.contains(QByteArray("\r\nContent-Length: " + QByteArray::number(pager.bodies().at(1).size()) + "\r\n")));
    EXPECT_TRUE(pager.bodies().at(1).startsWith("from=Ann&to=12345&subject=Hi+%26+bye&fromemail=ann@example.org&body="));
    // Decoding each field gives back exactly what was typed, including &, =, +, %, a newline and
    // non-ASCII text.
    EXPECT_EQ(formValues(pager.bodies().at(1)),
              (QStringList{"Ann", "12345", "Hi & bye", "ann@example.org", QString::fromUtf8("a&b=c+d 100%\nZürich")}));
    EXPECT_EQ(dialogs.beeps(), 1);
    // A delivered message stores the sender's name and email for later dialogs.
    EXPECT_EQ(REALEasyPrefs::GetPrefString(QStringLiteral("icqNick"), QString()), u"Ann");
    EXPECT_EQ(REALEasyPrefs::GetPrefString(QStringLiteral("icqEmail"), QString()), u"ann@example.org");

    // The next contact gets a fresh dialog that remembers the sender.
    Fixtures::settle(10);
    pager.enqueue(Reply::ok(statusPicture(Qt::red)));
    run(QStringLiteral("777"), [](icqDlog &dialog) {
        EXPECT_EQ(dialog.GroupBox2->title(), u"Message for 777");
        EXPECT_EQ(dialog.from->text(), u"Ann");
        EXPECT_EQ(dialog.fromemail->text(), u"ann@example.org");
        EXPECT_TRUE(waitUntil([&] { return statusDone(dialog); }));
        dialog.PushButton2->click();
    });
}

TEST_F(IcqTest, OnlyASuccessWithoutErrorInItCountsAsDelivered)
{
    // A delivery counts only with status 200 and a body with no "error" in any case. "terror"
    // contains it and fails; a 500 or a 302 fails whatever the body says.
    const struct {
        const char *reply;
        int status;
        bool delivered;
    } rows[] = {
        {"Message sent", 200, true},
        {"<p class=x>An ERROR occurred</p>", 200, false},
        {"terror", 200, false},
        {"Message sent", 500, false},
        {"", 302, false},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.reply);
        pager.enqueue(Reply::ok(statusPicture(Qt::yellow)));
        pager.enqueue(Reply::ok(row.reply, {}, row.status));
        // Counted before each row, so each failure must add exactly one Alerta.
        const int alerts = int(dialogs.seen().count(QStringLiteral("Alerta")));
        bool delivered = false;
        run(QStringLiteral("42"), [&](icqDlog &dialog) {
            ASSERT_TRUE(waitUntil([&] { return statusDone(dialog); }));
            dialog.body->setPlainText(QStringLiteral("kept"));
            dialog.sendBut->click();
            // Waits for either outcome: the dialog accepted, or the send button given back after a
            // failure.
            ASSERT_TRUE(waitUntil([&] { return dialog.result() == QDialog::Accepted || dialog.sendBut->isEnabled(); }));
            delivered = dialog.result() == QDialog::Accepted;
            if (!delivered) {
                // A failed send keeps the typed text, so it can be sent again.
                EXPECT_EQ(dialog.body->toPlainText(), u"kept");
                EXPECT_TRUE(statusDone(dialog));
                dialog.PushButton2->click();
            }
        });
        EXPECT_EQ(delivered, row.delivered);
        EXPECT_EQ(dialogs.seen().count(QStringLiteral("Alerta")), alerts + (row.delivered ? 0 : 1));
        Fixtures::settle(10);
    }
}

TEST_F(IcqTest, SilenceAndSocketErrorsGiveTheButtonsBack)
{
    // The five replies are taken in order. A hanging status GET is ended by the 150 ms timeout.
    // The sends then meet a connection closed unanswered, another hang and a body cut to 9 of 50
    // bytes. The last send gets a body one byte over the socket's limit.
    pager.enqueue(Reply::hanging());
    pager.enqueue(Reply::raw(QByteArray())); // the post's connection closes unanswered
    pager.enqueue(Reply::hanging());
    pager.enqueue(Reply::raw("HTTP/1.0 200 OK\r\nContent-Length: 50\r\n\r\ntruncated"));
    pager.enqueue(Reply::ok(QByteArray(Runtime::HTTPSocket::kListBodyLimit + 1, 'x')));
    run(
        QStringLiteral("42"),
        [this](icqDlog &dialog) {
            // While the first check runs, its button is relabelled and disabled.
            EXPECT_EQ(dialog.checkBut->text(), u"&Checking Status");
            EXPECT_FALSE(dialog.checkBut->isEnabled());
            ASSERT_TRUE(waitUntil([&] { return statusDone(dialog); }));
            EXPECT_EQ(dialog.checkBut->text(), u"&Check Status");
            dialog.body->setPlainText(QStringLiteral("typed text"));
            // Each of the four failed sends adds one Alerta and gives the button back with the
            // text kept.
            for (int attempt = 1; attempt <= 4; ++attempt) {
                dialog.sendBut->click();
                ASSERT_TRUE(waitUntil([&] { return dialog.sendBut->isEnabled(); })) << attempt;
                EXPECT_TRUE(statusDone(dialog));
                EXPECT_EQ(dialog.body->toPlainText(), u"typed text");
                EXPECT_EQ(dialogs.seen().count(QStringLiteral("Alerta")), attempt);
            }
            dialog.PushButton2->click();
        },
        150);
    // One status request and four sends.
    EXPECT_EQ(pager.requestCount(), 5);
}

// A status that could not be checked says so, and what failed, where the dialog's
// refusals show; the button is given back.
TEST_F(IcqTest, AFailedStatusCheckSaysWhatFailed)
{
    // No server listens on this port, so connecting to it is refused. It serves as the proxy port,
    // and is used only when UseProxy is on.
    const quint16 closedPort = Fixtures::freeLocalPort();
    const struct
    {
        const char *name;
        bool listening;
        bool throughAProxyThatRefuses;
        QString told;
    } rows[] = {
        {"a pager that never answers", true, false,
         QStringLiteral("The status could not be checked. The pager did not answer.")},
        // The proxy is what failed, and is named: not the pager.
        {"a proxy that refuses", true, true,
         QStringLiteral("The status could not be checked. The proxy 127.0.0.1:%1 could not be reached: ")
             .arg(closedPort)},
        {"nothing listening", false, false,
         QStringLiteral("The status could not be checked. The pager could not be reached.")},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        REALEasyPrefs::SetPrefBoolean(QStringLiteral("UseProxy"), row.throughAProxyThatRefuses);
        REALEasyPrefs::SetPrefString(QStringLiteral("proxyServer"), QStringLiteral("127.0.0.1"));
        REALEasyPrefs::SetPrefNumber(QStringLiteral("proxyPort"), closedPort);
        // The direct rows either leave the pager hanging or close it so its connect is refused.
        // The proxy row queues nothing, since the pager is never reached.
        if (!row.throughAProxyThatRefuses) {
            if (row.listening)
                pager.enqueue(Reply::hanging());
            else
                pager.close();
        }
        run(
            QStringLiteral("42"),
            [&](icqDlog &dialog) {
                if (row.listening && !row.throughAProxyThatRefuses) {
                    // The pager has the request: its time is up at once.
                    ASSERT_TRUE(waitUntil([&] { return pager.requestCount() == 1; }));
                    // The timeout is cut to zero only once the pager holds the request, so the
                    // message is about silence, not about a connect that never happened.
                    dialog.setTimeout(0);
                }
                ASSERT_TRUE(waitUntil([&] { return statusDone(dialog); }));
                EXPECT_EQ(dialog.checkBut->text(), u"&Check Status");
                EXPECT_TRUE(dialog.statusText->text().startsWith(row.told)) << dialog.statusText->text().toStdString();
                EXPECT_TRUE(dialog.statusText->toolTip().isEmpty()) << "shown whole";
                EXPECT_TRUE(dialog.sendBut->isEnabled());
                dialog.PushButton2->click();
            },
            icqDlog::kTimeout);
        Fixtures::settle(10);
    }
}

// A port where connections are never taken: its queue is full, so a connect to it waits.
class UnansweredConnects
{
public:
    UnansweredConnects()
    {
        // Binding to port 0 lets the system pick a free port, which getsockname reads back below.
        sockaddr_in address {};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        m_listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        // Any failure leaves m_port at 0, which the test asserts against before using the port.
        if (m_listener < 0 || ::bind(m_listener, reinterpret_cast<sockaddr *>(&address), length) != 0
            || ::listen(m_listener, 0) != 0
            || ::getsockname(m_listener, reinterpret_cast<sockaddr *>(&address), &length) != 0)
            return;
        m_port = ntohs(address.sin_port);
        // Connections that fill the queue, never accepted.
        for (int &filler : m_fillers) {
            // Nonblocking, so the constructor does not wait; the return values of connect go
            // unchecked, as a nonblocking connect may report that it is still in progress.
            filler = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
            ::connect(filler, reinterpret_cast<sockaddr *>(&address), length);
        }
    }
    ~UnansweredConnects()
    {
        // Only descriptors that were opened are closed; a failed socket() left -1.
        for (const int fd : m_fillers)
            if (fd >= 0)
                ::close(fd);
        if (m_listener >= 0)
            ::close(m_listener);
    }
    // Copying is deleted because the destructor closes the descriptors; a copy would close them
    // twice.
    UnansweredConnects(const UnansweredConnects &) = delete;
    UnansweredConnects &operator=(const UnansweredConnects &) = delete;
    quint16 port() const { return m_port; }

private:
    int m_listener = -1;
    int m_fillers[2] = {-1, -1};
    quint16 m_port = 0;
};

// Through a proxy, the status check and the send say what failed: the proxy's own
// failures in the socket's words, which name the proxy, from the socket's failures and
// from the dialog's own timers alike; a proxy that cannot reach the pager names both.
TEST_F(IcqTest, AProxyThatFailsIsNamed)
{
    UnansweredConnects unanswered;
    ASSERT_NE(unanswered.port(), 0);
    Fixtures::ScriptedServer gateway;
    ASSERT_TRUE(gateway.listenLocal());
    gateway.setDefaultReply(Reply::ok("<html>Bad Gateway</html>", {}, 502));
    // The first row uses the queue-filled port and 300 ms, so the dialog's own timer fails, naming
    // the proxy and the wait. The second row is refused by the socket. The third proxy answers
    // 502, so the status names both the pager URL and the proxy, while the send just asks to try
    // again.
    const struct
    {
        const char *name;
        quint16 proxyPort;
        int timeoutMs;
        QString statusTold; // PORT is the proxy's port
        QString statusAlsoTells;
        QString sendTold;
    } rows[] = {
        {"a proxy not reached in time", unanswered.port(), 300,
         QStringLiteral("The status could not be checked. No answer from the proxy 127.0.0.1:PORT within 300 ms"),
         QString(), QStringLiteral("The message could not be sent. No answer from the proxy 127.0.0.1:PORT within 300 ms")},
        {"a proxy that refuses", Fixtures::freeLocalPort(), icqDlog::kTimeout,
         QStringLiteral("The status could not be checked. The proxy 127.0.0.1:PORT could not be reached: "), QString(),
         QStringLiteral("The message could not be sent. The proxy 127.0.0.1:PORT could not be reached: ")},
        {"a proxy that cannot reach the pager", gateway.serverPort(), icqDlog::kTimeout,
         QStringLiteral("The status could not be checked. ") + pager.url(QStringLiteral("/scripts/online.dll?icq=42&img=5")),
         QStringLiteral(" could not be reached through the proxy 127.0.0.1:PORT (status 502)."),
         QStringLiteral("The message could not be sent. Please try again.")},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        // Fills the PORT placeholder with this row's proxy port.
        const auto withPort = [&row](QString text) {
            return text.replace(QStringLiteral("PORT"), QString::number(row.proxyPort));
        };
        REALEasyPrefs::SetPrefBoolean(QStringLiteral("UseProxy"), true);
        REALEasyPrefs::SetPrefString(QStringLiteral("proxyServer"), QStringLiteral("127.0.0.1"));
        REALEasyPrefs::SetPrefNumber(QStringLiteral("proxyPort"), row.proxyPort);
        QString alerted;
        run(
            QStringLiteral("42"),
            [&](icqDlog &dialog) {
                ASSERT_TRUE(waitUntil([&] { return statusDone(dialog); }, 10000));
                // A long status may sit in the tooltip when the label cannot show it all, so the
                // tooltip is preferred when set.
                const QString status =
                    dialog.statusText->toolTip().isEmpty() ? dialog.statusText->text() : dialog.statusText->toolTip();
                EXPECT_TRUE(status.startsWith(withPort(row.statusTold))) << status.toStdString();
                EXPECT_TRUE(status.contains(withPort(row.statusAlsoTells))) << status.toStdString();
                // Registered before the click, so the Alerta raised by the failed send is captured
                // and accepted.
                dialogs.then([&alerted](QDialog &alert) {
                    alerted = alert.findChild<QLabel *>(QStringLiteral("msgText"))->text();
                    alert.accept();
                    return alert.result();
                });
                dialog.sendBut->click();
                ASSERT_TRUE(waitUntil([&] { return dialog.sendBut->isEnabled(); }, 10000));
                dialog.PushButton2->click();
            },
            row.timeoutMs);
        EXPECT_TRUE(alerted.startsWith(withPort(row.sendTold))) << alerted.toStdString();
        Fixtures::settle(10);
    }
    // No row reaches the pager directly; the gateway answers 502 itself and forwards nothing.
    EXPECT_EQ(pager.requestCount(), 0) << "never asked but through the proxy";
}

TEST_F(IcqTest, NoPagerOrNoValidNumberMakesNoRequest)
{
    // Rows: a non-digit number, an empty one, one that would add an img parameter to the query,
    // and a valid number with no pager set. The pager preference is deleted only in the last row.
    const std::pair<bool, QString> rows[] = {{true, "12a"}, {true, ""}, {true, "1&img=9"}, {false, "12345"}};
    for (const auto &[pagerSet, number] : rows) {
        SCOPED_TRACE(number.toStdString());
        if (!pagerSet)
            REALEasyPrefs::DeletePref(QStringLiteral("PagerAddress"));
        const qsizetype alerts = dialogs.seen().count(QStringLiteral("Alerta"));
        run(number, [](icqDlog &dialog) {
            EXPECT_FALSE(dialog.statusText->text().isEmpty());
            // The reason shows whole, no line of it cut at the top or bottom.
            QStringList cut;
            TextFit::checkLabel(dialog.statusText, cut);
            EXPECT_EQ(cut, QStringList());
            EXPECT_TRUE(dialog.statusText->toolTip().isEmpty()) << qPrintable(dialog.statusText->toolTip());
            dialog.checkBut->click();
            dialog.sendBut->click();
            EXPECT_TRUE(dialog.sendBut->isEnabled());
            dialog.PushButton2->click();
        });
        // Each row ends with exactly two more Alerta than it began with, and sends nothing.
        EXPECT_EQ(dialogs.seen().count(QStringLiteral("Alerta")), alerts + 2);
        Fixtures::settle(10);
    }
    EXPECT_EQ(pager.requestCount(), 0);
}

TEST_F(IcqTest, ReturnInAFieldKeepsTheDialogAndClosingRemovesTheStatusFile)
{
    // The status check hangs, so the status file still exists while the dialog is up.
    pager.enqueue(Reply::hanging());
    QString statusFile;
    run(QStringLiteral("42"), [&](icqDlog &dialog) {
        statusFile = dialog.statusFile();
        EXPECT_TRUE(waitUntil([&] { return pager.requestCount() == 1; }));
        EXPECT_TRUE(QFile::exists(statusFile));
        dialog.from->setText(QStringLiteral("Bo"));
        // Return and Enter in the fields neither close the dialog nor press a default button; only
        // Escape rejects it.
        QTest::keyClick(dialog.subject, Qt::Key_Return);
        QTest::keyClick(dialog.from, Qt::Key_Enter);
        EXPECT_EQ(dialog.result(), 0);
        EXPECT_FALSE(dialog.PushButton2->isDefault());
        QTest::keyClick(dialog.body, Qt::Key_Escape);
        EXPECT_EQ(dialog.result(), int(QDialog::Rejected));
    });
    EXPECT_FALSE(statusFile.isEmpty());
    // Closing, even by rejecting, deletes the status file and still saves the sender's name.
    EXPECT_FALSE(QFile::exists(statusFile));
    EXPECT_EQ(REALEasyPrefs::GetPrefString(QStringLiteral("icqNick"), QString()), u"Bo");
    EXPECT_FALSE(REALEasyPrefs::GetPrefString(QStringLiteral("SendICQDlog"), QString()).isEmpty());
}

// An answer that tells no state says the check failed and what failed, and shows no
// light: neither in a fresh dialog nor the green of an earlier check.
TEST_F(IcqTest, AnAnswerThatTellsNoStateIsAFailedCheck)
{
    const struct
    {
        const char *name;
        Reply reply;
        const char *told;
    } rows[] = {
        {"500 with a page", Reply::ok("<html><body>Internal Server Error</body></html>", "Content-Type: text/html\r\n", 500),
         "The pager answered with the HTTP status 500."},
        {"404 with a green picture", Reply::ok(statusPicture(Qt::green), {}, 404),
         "The pager answered with the HTTP status 404."},
        {"200 with no picture", Reply::ok("GIF89a but garbage after it"), "The pager's answer is no status picture."},
    };
    for (const auto &row : rows) {
        // Each bad answer is tried in a fresh dialog and after a green check. The second case
        // proves that the earlier light is cleared, not left showing Online.
        for (const bool afterOnline : {false, true}) {
            SCOPED_TRACE(std::string(row.name) + (afterOnline ? ", after Online" : ", fresh"));
            // The first reply serves the check made on opening; the bad reply serves the second
            // check started by checkBut.
            if (afterOnline)
                pager.enqueue(Reply::ok(statusPicture(Qt::green)));
            pager.enqueue(row.reply);
            run(QStringLiteral("42"), [&](icqDlog &dialog) {
                ASSERT_TRUE(waitUntil([&] { return statusDone(dialog); }));
                if (afterOnline) {
                    ASSERT_EQ(dialog.imagen->accessibleName(), u"ICQ Status: Online");
                    dialog.checkBut->click();
                    ASSERT_TRUE(waitUntil([&] { return statusDone(dialog); }));
                }
                EXPECT_EQ(dialog.statusText->text(),
                          QStringLiteral("The status could not be checked. ") + QString::fromUtf8(row.told));
                // No picture is kept from the earlier check, even when the 404 body is itself a
                // green PNG.
                EXPECT_TRUE(dialog.imagen->pixmap().isNull());
                EXPECT_EQ(dialog.imagen->accessibleName(), u"ICQ Status: Not Checked");
                EXPECT_EQ(dialog.checkBut->text(), u"&Check Status");
                dialog.PushButton2->click();
            });
            Fixtures::settle(10);
        }
    }
}

// The failure alert with the real nested event loop, inside the dialog's own, while
// the pager closes: answered from a timer.
TEST_F(IcqTest, AFailedSendAlertsWithTheRealEventLoop)
{
    // Turns the dialog scripting off, so SendICQMessage runs real modal loops.
    Runtime::ScopedDialogScript noScript(nullptr);
    pager.enqueue(Reply::ok(statusPicture(Qt::green)));
    pager.enqueue(Reply::ok("error: try later"));
    int step = 0;
    bool alerted = false;
    QString bodyAfter;
    QTimer driver;
    driver.setInterval(50);
    // Every 50 ms the driver inspects the top modal widget. Step 0 sends once the status is in.
    // The alert closes the pager and is dismissed. Step 1 reads the kept text and closes the
    // dialog once the button is back.
    QObject::connect(&driver, &QTimer::timeout, [&] {
        QWidget *modal = QApplication::activeModalWidget();
        if (auto *alert = qobject_cast<Alerta *>(modal)) {
            alerted = true;
            pager.close();
            alert->findChild<QPushButton *>(QStringLiteral("defBut"))->click();
            return;
        }
        auto *dialog = qobject_cast<icqDlog *>(modal);
        if (!dialog)
            return;
        if (step == 0 && statusDone(*dialog)) {
            dialog->body->setPlainText(QStringLiteral("still here"));
            dialog->sendBut->click();
            step = 1;
        } else if (step == 1 && alerted && dialog->sendBut->isEnabled()) {
            bodyAfter = dialog->body->toPlainText();
            dialog->PushButton2->click();
            step = 2;
        }
    });
    driver.start();
    // Returns only after the dialog has closed, since the driver works inside its nested loop;
    // step 2 proves every stage ran.
    icqDlog::instance()->SendICQMessage(QStringLiteral("42"));
    driver.stop();
    EXPECT_EQ(step, 2);
    EXPECT_TRUE(alerted);
    EXPECT_EQ(bodyAfter, u"still here");
}

// Run for real, twice: closing leaves nothing behind that the next call, or the
// caller, would touch, and the next contact gets a fresh dialog.
TEST_F(IcqTest, ClosesCleanlyAndOpensAgainWithTheRealEventLoop)
{
    Runtime::ScopedDialogScript noScript(nullptr);
    // The status never arrives, so the 50 ms timer's reject is what ends each run.
    pager.setDefaultReply(Reply::hanging());
    for (const char *number : {"123456", "654321"}) {
        QTimer::singleShot(50, [] {
            if (auto *dialog = qobject_cast<QDialog *>(QApplication::activeModalWidget()))
                dialog->reject();
        });
        // QPointer becomes null when the dialog is deleted, which the check below relies on.
        QPointer<icqDlog> shown = icqDlog::instance();
        shown->SendICQMessage(QString::fromUtf8(number));
        EXPECT_EQ(shown->ICQnum, QString::fromUtf8(number));
        EXPECT_FALSE(shown->isVisible());
        // Runs the pending deleteLater, so the closed dialog is destroyed now and instance() must
        // build a new one with no number set.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_TRUE(shown.isNull());
        EXPECT_TRUE(icqDlog::instance()->ICQnum.isEmpty());
    }
}

// The status light says its state in words, not only as a colour, and every field is
// read by its label.
TEST_F(IcqTest, AScreenReaderHearsTheStatusAndEveryField)
{
    const struct
    {
        QColor colour;
        const char *heard;
    } rows[] = {
        {Qt::green, "ICQ Status: Online"},
        {Qt::red, "ICQ Status: Offline"},
        {Qt::gray, "ICQ Status: Unavailable"},
    };
    for (const auto &row : rows) {
        pager.enqueue(Reply::ok(statusPicture(row.colour)));
        run(QStringLiteral("12345"), [&](icqDlog &dialog) {
            ASSERT_TRUE(waitUntil([&] { return statusDone(dialog); }));
            // Every shown widget has an accessible name.
            EXPECT_EQ(AccessibleTree::namelessShown(&dialog), QStringList());
            EXPECT_EQ(AccessibleTree::misread({
                          {"light", dialog.imagen, QAccessible::Graphic, QString::fromLatin1(row.heard)},
                          {"from", dialog.from, QAccessible::EditableText, QStringLiteral("From:")},
                          {"email", dialog.fromemail, QAccessible::EditableText, QStringLiteral("Email:")},
                          {"subject", dialog.subject, QAccessible::EditableText, QStringLiteral("Subject:")},
                          {"body", dialog.body, QAccessible::EditableText, QStringLiteral("Message:")},
                      }),
                      QStringList());
            // The spinner offers screen readers no actions.
            EXPECT_EQ(AccessibleTree::actionsOf(dialog.ChasingArrows1), QStringList());
            dialog.PushButton2->click();
        });
    }
}

} // namespace
