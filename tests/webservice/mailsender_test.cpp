/*
 * Tests the mail sender by running its SMTP dialogue against scripted local servers, one real
 * local server, and its static message, refusal and unsent checks. Each network test builds a
 * SendRun, starts the sender toward a fixture port and polls with waitUntil until the sender has
 * finished or failed (and, where needed, the server has closed every connection). It then compares
 * the verbs and commands the server saw, the framed message and the counted signals. The static
 * checks call MailSender::message, refusal and unsent directly, and start only to show that a
 * refused mail opens no connection.
 */
#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QTemporaryDir>

#include "app/scripteddialogs.h"
#include "fixtures/localservers.h"
#include "fixtures/scriptedserver.h"
#include "fixtures/scriptedsmtp.h"
#include "webservice/mailsender.h"

namespace {

using Fixtures::waitUntil;

// Builds a mail to the loopback host on the given port; the fields go host, port, sender,
// recipients, subject, body. The body uses a lone CR between its lines, which the first test
// expects on the wire as "first\r\nsecond\r\n".
MailSender::Mail mailTo(quint16 port, const QString &to = QStringLiteral("votes@example.org"))
{
    return {QStringLiteral("127.0.0.1"), port, QStringLiteral("votes@example.org"), to, QStringLiteral("Vote Cam"),
            QStringLiteral("first\rsecond")};
}

// A sender and what it told, run against one server.
struct SendRun {
    // The label passed to the sender reappears as the "Sending… 6" status. Every connection uses
    // the sender as its context object, so the lambdas are dropped along with the sender. dialogs
    // is declared before sender, so it is built before it and destroyed after it.
    explicit SendRun(int timeoutMs = 5000) : sender(QStringLiteral("Sending…"))
    {
        sender.setStepTimeout(timeoutMs);
        QObject::connect(&sender, &MailSender::status, &sender,
                         [this](const QString &text, int step) { statuses << text + u' ' + QString::number(step); });
        QObject::connect(&sender, &MailSender::refused, &sender, [this](const QString &text) { refusals << text; });
        QObject::connect(&sender, &MailSender::accepted, &sender, [this] { ++accepted; });
        QObject::connect(&sender, &MailSender::finished, &sender, [this] { ++finished; });
        QObject::connect(&sender, &MailSender::connectionFailed, &sender, [this] { ++failed; });
    }
    // A refusal alone does not end a run; the refusal tests expect finished to follow it, so
    // finished or connectionFailed is the end mark.
    bool over() const { return finished + failed > 0; }

    ScriptedDialogs dialogs;
    MailSender sender;
    QStringList statuses;
    QStringList refusals;
    int accepted = 0;
    int finished = 0;
    int failed = 0;
};

// The verbs a one-recipient send shows the server when every reply is as expected. A refusal of
// the message text itself gives the same list, since that reply comes only after DATA.
const QList<QByteArray> kWholeDialogue{"HELO", "RSET", "MAIL", "RCPT", "DATA", "QUIT"};

TEST(MailSender, RunsTheDialogueAndSendsTheMessageAsFramed)
{
    struct Case {
        const char *name;
        QByteArray greeting;
        bool singleBytes;
        QByteArray heloReply;
    };
    // singleBytes has the server send each reply one byte at a time, so the sender must gather a
    // line over many reads. Multi-line replies use "code-" continuation lines until a line whose
    // code is followed by a blank.
    const Case cases[] = {
        {"plain", "220 hi\r\n", false, "250 ok\r\n"},
        {"every byte apart", "220 hi\r\n", true, "250 ok\r\n"},
        {"multi-line greeting and reply", "220-first\r\n220-second\r\n220 last\r\n", false,
         "250-one\r\n250-two\r\n250 three\r\n"},
        {"multi-line, byte by byte", "220-first\r\n220 last\r\n", true, "250-one\r\n250 two\r\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Fixtures::ScriptedSmtp server;
        server.greeting = c.greeting;
        server.singleBytes = c.singleBytes;
        server.replies["HELO"] = c.heloReply;
        ASSERT_TRUE(server.listenLocal());
        SendRun run;
        ASSERT_TRUE(run.sender.start(mailTo(server.serverPort())));
        // Waiting for the server to close too makes sure the QUIT and message are recorded before
        // they are compared.
        ASSERT_TRUE(waitUntil([&] { return run.over() && server.allClosed(); }));
        EXPECT_EQ(server.verbs(), kWholeDialogue);
        // The expected HELO argument "votes" matches the local part of the sender address mailTo
        // sets.
        EXPECT_EQ(server.commands().at(0), "HELO votes");
        EXPECT_EQ(server.commands().at(2), "MAIL FROM: <votes@example.org>");
        EXPECT_EQ(server.commands().at(3), "RCPT TO: <votes@example.org>");
        EXPECT_EQ(server.message(), "From: votes@example.org\r\nTo: votes@example.org\r\nSubject: Vote Cam\r\n"
                                    "MIME-Version: 1.0\r\nContent-Type: text/plain; charset=windows-1252\r\n"
                                    "Content-Transfer-Encoding: 8bit\r\n\r\n"
                                    "first\r\nsecond\r\n");
        // Only steps 0, 1, 6 and 7 are reported as status; the other dialogue steps send no
        // status.
        EXPECT_EQ(run.statuses, QStringList({"Connected 0", "Negotiating… 1", "Sending… 6", "Finishing… 7"}));
        EXPECT_EQ(run.accepted, 1);
        EXPECT_EQ(run.finished, 1);
        EXPECT_EQ(run.failed, 0);
        EXPECT_TRUE(run.refusals.isEmpty());
        EXPECT_EQ(server.connections(), 1);
    }
}

TEST(MailSender, NamesEachRecipientInTurn)
{
    Fixtures::ScriptedSmtp server;
    ASSERT_TRUE(server.listenLocal());
    SendRun run;
    // A comma-separated list gives one RCPT per address, in the order written, while the To header
    // keeps the list as typed.
    ASSERT_TRUE(run.sender.start(mailTo(server.serverPort(), QStringLiteral("a@x.org,b@y.org"))));
    ASSERT_TRUE(waitUntil([&] { return run.over(); }));
    EXPECT_EQ(server.verbs(), QList<QByteArray>({"HELO", "RSET", "MAIL", "RCPT", "RCPT", "DATA", "QUIT"}));
    EXPECT_EQ(server.commands().at(3), "RCPT TO: <a@x.org>");
    EXPECT_EQ(server.commands().at(4), "RCPT TO: <b@y.org>");
    EXPECT_TRUE(server.message().contains("\r\nTo: a@x.org,b@y.org\r\n"));
}

TEST(MailSender, AReplyOtherThanTheStepExpectsEndsWithQuitAndNoMore)
{
    struct Case {
        const char *name;
        QByteArray verb; // whose reply is replaced ("" for the greeting)
        QByteArray reply;
        QList<QByteArray> sent;
        QString shown;
    };
    // The shown text is "Error: " plus the reply's first three bytes, then the whole reply with LF
    // dropped and CR kept, e.g. "421 busy\r\n" gives "Error: 421421 busy\r". For garbage, the
    // three bytes are simply "hel". A well-formed code that the step does not expect, such as 354
    // to HELO or 250 to DATA, is refused like any error. The verb "." stands for the reply to the
    // end of the message.
    const Case cases[] = {
        {"greeting 421", "", "421 busy\r\n", {"QUIT"}, "Error: 421421 busy\r"},
        {"greeting 120", "", "120 wait\r\n", {"QUIT"}, "Error: 120120 wait\r"},
        {"helo refused", "HELO", "501 who\r\n", {"HELO", "QUIT"}, "Error: 501501 who\r"},
        {"354 to helo", "HELO", "354 what\r\n", {"HELO", "QUIT"}, "Error: 354354 what\r"},
        {"garbage to rset", "RSET", "hello there\r\n", {"HELO", "RSET", "QUIT"}, "Error: helhello there\r"},
        {"mail refused", "MAIL", "553 no\r\n", {"HELO", "RSET", "MAIL", "QUIT"}, "Error: 553553 no\r"},
        {"rcpt refused: no data", "RCPT", "550-no such\r\n550 user\r\n", {"HELO", "RSET", "MAIL", "RCPT", "QUIT"},
         "Error: 550550-no such\r550 user\r"},
        {"data refused", "DATA", "554 no data\r\n", {"HELO", "RSET", "MAIL", "RCPT", "DATA", "QUIT"},
         "Error: 554554 no data\r"},
        {"250 to data", "DATA", "250 sure\r\n", {"HELO", "RSET", "MAIL", "RCPT", "DATA", "QUIT"},
         "Error: 250250 sure\r"},
        {"message refused", ".", "552 too big\r\n", kWholeDialogue, "Error: 552552 too big\r"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Fixtures::ScriptedSmtp server;
        if (c.verb.isEmpty())
            server.greeting = c.reply;
        else
            server.replies[c.verb] = c.reply;
        ASSERT_TRUE(server.listenLocal());
        SendRun run;
        ASSERT_TRUE(run.sender.start(mailTo(server.serverPort())));
        ASSERT_TRUE(waitUntil([&] { return run.over() && server.allClosed(); }));
        // The dialogue stops at the step that got the wrong reply and adds only QUIT.
        EXPECT_EQ(server.verbs(), c.sent);
        EXPECT_EQ(run.refusals, QStringList{c.shown});
        EXPECT_EQ(run.accepted, 0);
        // A refused dialogue ends through finished, never connectionFailed, and nothing is counted
        // as accepted.
        EXPECT_EQ(run.finished, 1);
        EXPECT_EQ(run.failed, 0);
    }
}

TEST(MailSender, SilenceEndlessRepliesAndRefusedConnectionsEndTheSending)
{
    {
        SCOPED_TRACE("silent after MAIL");
        Fixtures::ScriptedSmtp server;
        // An empty reply makes the server stay silent after MAIL; the 200 ms step timeout then
        // ends the run through connectionFailed rather than finished, and running() turns false.
        server.replies["MAIL"] = QByteArray();
        ASSERT_TRUE(server.listenLocal());
        SendRun run(200);
        ASSERT_TRUE(run.sender.start(mailTo(server.serverPort())));
        ASSERT_TRUE(waitUntil([&] { return run.over() && server.allClosed(); }));
        EXPECT_EQ(run.failed, 1);
        EXPECT_EQ(run.finished, 0);
        EXPECT_FALSE(run.sender.running());
    }
    {
        SCOPED_TRACE("endless greeting");
        Fixtures::ScriptedSmtp server;
        // A continuation line twice kMaxReplyBytes long with no line end never completes a reply;
        // the sender gives up with one refusal and still sends QUIT.
        server.greeting = QByteArray("220-").append(QByteArray(MailSender::kMaxReplyBytes * 2, 'x'));
        ASSERT_TRUE(server.listenLocal());
        SendRun run;
        ASSERT_TRUE(run.sender.start(mailTo(server.serverPort())));
        ASSERT_TRUE(waitUntil([&] { return run.over() && server.allClosed(); }));
        EXPECT_EQ(run.refusals.size(), 1);
        EXPECT_EQ(server.verbs(), QList<QByteArray>{"QUIT"});
    }
    {
        SCOPED_TRACE("nobody listens");
        SendRun run;
        // With no listener on the port, the connection fails and at least one beep is expected.
        ASSERT_TRUE(run.sender.start(mailTo(Fixtures::freeLocalPort())));
        ASSERT_TRUE(waitUntil([&] { return run.over(); }));
        EXPECT_EQ(run.failed, 1);
        EXPECT_GE(run.dialogs.beeps(), 1);
    }
}

TEST(MailSender, TheServerClosingAfterQuitOnlyEndsIt)
{
    Fixtures::ScriptedSmtp server;
    server.replies["QUIT"] = "221 bye\r\n";
    server.closeAfter = "QUIT";
    // The server answers QUIT and then closes. The close must count as the normal end, not as a
    // failure or refusal.
    server.singleBytes = true; // the close comes while the client may still wait
    ASSERT_TRUE(server.listenLocal());
    SendRun run;
    ASSERT_TRUE(run.sender.start(mailTo(server.serverPort())));
    ASSERT_TRUE(waitUntil([&] { return run.over() && server.allClosed(); }));
    // The pause lets any late signal from the close arrive before the counts are checked.
    Fixtures::settle(100);
    EXPECT_EQ(run.finished, 1);
    EXPECT_EQ(run.failed, 0);
    EXPECT_TRUE(run.refusals.isEmpty());
}

TEST(MailSender, AbortSendsNoQuit)
{
    Fixtures::ScriptedSmtp server;
    // An empty reply to RCPT leaves the sender waiting at that step, so abort comes mid-dialogue.
    server.replies["RCPT"] = QByteArray(); // holds the dialogue there
    ASSERT_TRUE(server.listenLocal());
    SendRun run;
    ASSERT_TRUE(run.sender.start(mailTo(server.serverPort())));
    ASSERT_TRUE(waitUntil([&] { return server.verbs().contains("RCPT"); }));
    run.sender.abort();
    ASSERT_TRUE(waitUntil([&] { return server.allClosed(); }));
    Fixtures::settle(100);
    EXPECT_FALSE(server.verbs().contains("QUIT"));
    // abort emits neither finished nor connectionFailed, so the run never counts as over.
    EXPECT_FALSE(run.over());
}

TEST(MailSender, TheBodyGetsCrLfAndDotStuffingInWindows1252)
{
    struct Case {
        const char *name;
        QString body;
        QByteArray sent; // after the header's empty line
    };
    // Each expectation is the text after the header's empty line. CR, LF and CR LF each become CR
    // LF, and a line starting with a dot gets one more dot. The end mark ".\r\n" is appended. In
    // the control-character case NUL, tab, ESC, 0x7f, 0x85 and form feed each become one blank,
    // giving "Hostile Cam  [1m  ". Because the form feed became a blank, ".x" no longer starts its
    // line and is not doubled.
    const Case cases[] = {
        {"CR, LF and CR LF", QStringLiteral("a\rb\nc\r\nd"), "a\r\nb\r\nc\r\nd\r\n.\r\n"},
        {"a lone dot", QStringLiteral("a\r.\rb"), "a\r\n..\r\nb\r\n.\r\n"},
        {"a leading dot", QStringLiteral(".hidden\r..two"), "..hidden\r\n...two\r\n.\r\n"},
        {"an early end smuggled by LF", QStringLiteral("x\n.\nQUIT"), "x\r\n..\r\nQUIT\r\n.\r\n"},
        {"Windows-1252", QString::fromUtf8("Zürich €"), "Z\xfcrich \x80\r\n.\r\n"},
        {"control characters", QStringLiteral("Hostile") + QChar(0) + QStringLiteral("Cam\t\x1b[1m") + QChar(0x7f)
                                   + QChar(0x85) + QStringLiteral("\r") + QChar(0x0c) + QStringLiteral(".x"),
         "Hostile Cam  [1m  \r\n .x\r\n.\r\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        MailSender::Mail mail = mailTo(25);
        mail.body = c.body;
        const QByteArray message = MailSender::message(mail);
        EXPECT_EQ(message.mid(message.indexOf("\r\n\r\n") + 4), c.sent);
    }
}

TEST(MailSender, RefusesSettingsThatCouldBendTheDialogue)
{
    struct Case {
        const char *name;
        QString host, from, to, subject;
        bool refused;
    };
    // refusal is empty for a sound mail and a text otherwise. These cases refuse an empty host or
    // one with a blank, and an address without exactly one @ or with an empty local part. Control
    // or non-ASCII characters in an address are refused, as is an empty item in the recipient
    // list. So are a subject with any control character, tab included, or with characters
    // Windows-1252 lacks. A Windows-1252 subject passes.
    const Case cases[] = {
        {"sound", "127.0.0.1", "a@b.org", "a@b.org,c@d.org", "Vote Cam", false},
        {"no host", "", "a@b.org", "a@b.org", "s", true},
        {"host with blank", "mail host", "a@b.org", "a@b.org", "s", true},
        {"no @", "h", "ab.org", "a@b.org", "s", true},
        {"two @", "h", "a@b@c", "a@b.org", "s", true},
        {"empty local part", "h", "@b.org", "a@b.org", "s", true},
        {"CR LF in sender", "h", "a@b.org\r\nRCPT TO: <x@y>", "a@b.org", "s", true},
        {"LF in recipient", "h", "a@b.org", "a@b.org\nDATA", "s", true},
        {"NUL in recipient", "h", "a@b.org", QStringLiteral("a@b.org") + QChar(0), "s", true},
        {"empty second recipient", "h", "a@b.org", "a@b.org,", "s", true},
        {"line break in subject", "h", "a@b.org", "a@b.org", "Vote\r\nBcc: x@y", true},
        {"tab in subject", "h", "a@b.org", "a@b.org", "Vote\tCam", true},
        {"escape in sender", "h", "a\x1b@b.org", "a@b.org", "s", true},
        {"accent in sender", "h", QString::fromUtf8("jos\u00e9@b.org"), "a@b.org", "s", true},
        {"Cyrillic recipient", "h", "a@b.org", QString::fromUtf8("a@b.org,\u0436@b.org"), "s", true},
        {"Windows-1252 subject", "h", "a@b.org", "a@b.org", QString::fromUtf8("Z\u00fcrich \u20ac"), false},
        {"Cyrillic subject", "h", "a@b.org", "a@b.org", QString::fromUtf8("\u0436\u0443\u043a"), true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const MailSender::Mail mail{c.host, 25, c.from, c.to, c.subject, QStringLiteral("body")};
        EXPECT_EQ(!MailSender::refusal(mail).isEmpty(), c.refused);
    }
    // Before the web service has answered there are no addresses: the user is told why.
    const QString known = QStringLiteral("a@b.org");
    // Either address being empty gives the text explaining that the web service has not answered
    // yet.
    for (const auto &[from, to] : {std::pair{QString(), known}, std::pair{known, QString()}}) {
        const QString text = MailSender::refusal({QStringLiteral("127.0.0.1"), 25, from, to, {}, {}});
        EXPECT_TRUE(text.startsWith(QLatin1String("The web service has not yet said"))) << qPrintable(text);
    }
    Fixtures::ScriptedSmtp server;
    ASSERT_TRUE(server.listenLocal());
    MailSender sender(QStringLiteral("Sending…"));
    MailSender::Mail bad = mailTo(server.serverPort());
    bad.from = QStringLiteral("a@b.org\r\nQUIT");
    // start returns false for a refused mail; the pause gives a wrongly opened connection time to
    // show on the server.
    EXPECT_FALSE(sender.start(bad));
    Fixtures::settle(100);
    EXPECT_EQ(server.connections(), 0);
}

// What Windows-1252 has no code for would arrive as "?": such a mail never goes, and
// the refusal names the characters. Control characters go as blanks, so they pass.
TEST(MailSender, RefusesABodyItCannotCarry)
{
    struct Case {
        const char *name;
        QString body;
        QString unsent;
    };
    // unsent lists the characters Windows-1252 cannot encode, once each, in order of first
    // appearance. The emoji, written twice, is reported once, and both CJK characters are named.
    // Control characters are not counted, since they travel as blanks.
    const Case cases[] = {
        {"Windows-1252", QString::fromUtf8("Z\u00fcrich \u20ac \u0153uvre \u2122"), {}},
        // Windows-1252 is the measure, not MacRoman: each holds one of these alone.
        {"S caron, Windows-1252's alone", QString::fromUtf8("\u0160koda"), {}},
        {"pi, MacRoman's alone", QString::fromUtf8("2\u03c0r"), QString::fromUtf8("\u03c0")},
        {"Cyrillic", QString::fromUtf8("VURL:http://cams.example/\u0436\u0443\u043a.jpg"),
         QString::fromUtf8("\u0436\u0443\u043a")},
        {"emoji, twice", QString::fromUtf8("sun \U0001F600 sea \U0001F600"), QString::fromUtf8("\U0001F600")},
        {"CJK among held", QString::fromUtf8("caf\u00e9 \u65e5\u672c"), QString::fromUtf8("\u65e5\u672c")},
        {"control characters", QStringLiteral("a") + QChar(0x85) + QChar(0x81) + QStringLiteral("\tb"), {}},
    };
    Fixtures::ScriptedSmtp server;
    ASSERT_TRUE(server.listenLocal());
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        MailSender::Mail mail = mailTo(server.serverPort());
        mail.body = c.body;
        EXPECT_EQ(MailSender::unsent(c.body), c.unsent);
        const QString refusal = MailSender::refusal(mail);
        if (c.unsent.isEmpty()) {
            EXPECT_EQ(refusal, QString());
            continue;
        }
        // The refusal wraps the unsent characters between a fixed lead-in and a request to use
        // other characters.
        EXPECT_EQ(refusal, QStringLiteral("The mail holds characters that it cannot carry: ") + c.unsent
                               + QStringLiteral("\nPlease use other characters."));
        MailSender sender(QStringLiteral("Sending…"));
        EXPECT_FALSE(sender.start(mail));
    }
    Fixtures::settle(100);
    EXPECT_EQ(server.connections(), 0);
}

// A real server takes the mail, and a mail reader reads its body in the charset the mail
// declares: "Zürich café €" arrives as it was typed.
TEST(MailSender, DeliversToAioSmtpd)
{
    // The fixture runs a real SMTP server that stores mail under the temporary directory, and
    // reports why if it cannot start.
    QTemporaryDir maildir;
    Fixtures::AioSmtpd smtpd;
    QString error;
    ASSERT_TRUE(smtpd.start(maildir.path(), &error)) << qPrintable(error);
    SendRun run;
    MailSender::Mail mail = mailTo(smtpd.port());
    mail.body = QString::fromUtf8("*****Vote For*****\rVName:Zürich\rVInfo:café €\r.\rOculora MacX Version: 1.0");
    ASSERT_TRUE(run.sender.start(mail));
    // The long wait allows for the real server's start-up and reply time.
    ASSERT_TRUE(waitUntil([&] { return run.over(); }, 15000));
    EXPECT_EQ(run.accepted, 1);
    EXPECT_TRUE(run.refusals.isEmpty()) << qPrintable(run.refusals.join(u'|'));
    ASSERT_TRUE(waitUntil([&] { return smtpd.mails().size() == 1; }, 5000));
    const QByteArray delivered = smtpd.mails().first();
    EXPECT_TRUE(delivered.contains("Subject: Vote Cam")) << delivered.constData();
    // The stored mail shows bare LF line ends and raw Windows-1252 bytes. The lone "." line from
    // the body arrives as a plain ".", so the stuffing the sender added was removed on delivery.
    EXPECT_TRUE(delivered.contains("*****Vote For*****\nVName:Z\xfcrich\nVInfo:caf\xe9 \x80\n.\nOculora MacX Version: 1.0"))
        << delivered.constData();
    // readAsMailReader returns content type, charset and decoded body joined by "|", showing that
    // the declared charset restores the typed text.
    EXPECT_EQ(Fixtures::AioSmtpd::readAsMailReader(delivered),
              QString::fromUtf8("text/plain|windows-1252|*****Vote For*****\nVName:Zürich\nVInfo:café €\n.\n"
                                "Oculora MacX Version: 1.0\n"));
}

} // namespace
