#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFontMetrics>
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
#include "common/accessibletree.h"
#include "controls/cpictscroller.h"
#include "fixtures/capturedmessages.h"
#include "fixtures/scriptedserver.h"
#include "fixtures/scriptedsmtp.h"
#include "privateprefs.h"
#include "runtime/credentials.h"
#include "runtime/httpsocket.h"
#include "shared/realeasyprefs.h"
#include "shared/voterecord.h"
#include "shared/webcamlistrecord.h"
#include "webservice/cammail.h"
#include "webservice/mailsender.h"
#include "webservice/oculs.h"
#include "webservice/submitcam.h"
#include "webservice/votecam.h"

namespace {

using Fixtures::waitUntil;

const QChar kCr(13);

CWebCamPtr harbour()
{
    return std::make_shared<CWebCam>(QStringLiteral("http://cams.example.org/harbour.jpg"), 8,
                                     QStringLiteral("Harbour"), QStringLiteral("Boats, gulls\rand the pier"),
                                     QStringLiteral("ann@example.org"), QStringLiteral("12345"));
}

TEST(CamMail, TheSubmissionKeepsEachFieldOnItsLineAndTheRecordWhole)
{
    struct Case {
        const char *name;
        CamMail::Fields fields;
        QString record;
    };
    const Case cases[] = {
        {"empty fields", {QString(), 0, QStringLiteral("http://x/a.jpg"), {}, {}, {}}, ",0,http://x/a.jpg,,,"},
        {"immediately", {QStringLiteral("Cam"), 8, QStringLiteral("u"), QStringLiteral("i"), QStringLiteral("e"),
                         QStringLiteral("1")},
         "Cam,8,u,i,e,1"},
        {"pasted commas and breaks",
         {QStringLiteral("A,B"), 2, QStringLiteral("http://x/a,b.jpg"), QStringLiteral("sun, sea\r\nsand"),
          QStringLiteral("a,b@c"), QStringLiteral("1,2")},
         QStringLiteral("AB,2,http://x/a%2Cb.jpg,sun") + QChar(0xFC) + QStringLiteral(" sea sand,ab@c,12")},
        {"login in the address",
         {QStringLiteral("Cam"), 0, QStringLiteral("http://alice:s3cret@x/a.jpg"), {}, {}, {}},
         "Cam,0,http://x/a.jpg,,,"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(CamMail::listRecord(c.fields), c.record);
        const QStringList lines = CamMail::submissionBody(c.fields, QStringLiteral("1.0")).split(kCr);
        ASSERT_EQ(lines.size(), 9);
        EXPECT_EQ(lines.at(1), QString::number(c.fields.rate));
        EXPECT_FALSE(lines.join(u' ').contains(u"s3cret"));
        EXPECT_FALSE(lines.at(3).contains(u'\n'));
        EXPECT_EQ(lines.at(6), u"*****New Format*****");
        EXPECT_EQ(lines.at(7), c.record);
        EXPECT_EQ(lines.at(8), u"Oculora MacX Version: 1.0");
    }
}

TEST(CamMail, TheVoteNamesTheWebcam)
{
    const QStringList lines = CamMail::voteBody(*harbour(), QStringLiteral("2.0")).split(kCr);
    EXPECT_EQ(lines, QStringList({"*****Vote For*****", "VName:Harbour", "VURL:http://cams.example.org/harbour.jpg",
                                  "VRate:8", "VInfo:Boats, gulls and the pier", "VEmail:ann@example.org",
                                  "VICQ:12345", "", "*****New Format*****",
                                  QStringLiteral("Harbour,8,http://cams.example.org/harbour.jpg,Boats") + QChar(0xFC)
                                      + QStringLiteral(" gulls and the pier,ann@example.org,12345"),
                                  "Oculora MacX Version: 2.0"}));

    // A comma in the address: the record still names the same picture.
    CWebCam commas = *harbour();
    commas.wcURL = QStringLiteral("http://cams.example.org/cam.cgi?w=640,h=480");
    const QStringList vote = CamMail::voteBody(commas, QStringLiteral("2.0")).split(kCr);
    EXPECT_EQ(vote.at(2), u"VURL:http://cams.example.org/cam.cgi?w=640,h=480");
    EXPECT_EQ(vote.at(9).split(u',').at(2), u"http://cams.example.org/cam.cgi?w=640%2Ch=480");

    CWebCam withLogin = *harbour();
    withLogin.wcURL = QStringLiteral("http://alice:s3cret@cams.example.org/harbour.jpg");
    const QString body = CamMail::voteBody(withLogin, QStringLiteral("2.0"));
    EXPECT_FALSE(body.contains(u"s3cret"));
    EXPECT_TRUE(body.contains(u"VURL:http://cams.example.org/harbour.jpg"));
}

// The address goes in ASCII as a link file writes it, in both mails and in the list
// record they carry, so that it arrives naming the same picture.
TEST(CamMail, TheAddressGoesAsALinkFileKeepsIt)
{
    struct Case {
        const char *name;
        QString url;
        QString sent;
    };
    const Case cases[] = {
        {"Cyrillic path", QString::fromUtf8("http://cams.example/\u0436\u0443\u043a.jpg"),
         "http://cams.example/%D0%B6%D1%83%D0%BA.jpg"},
        {"CJK and emoji in the query", QString::fromUtf8("http://cams.example/c.cgi?n=\u65e5\U0001F600"),
         "http://cams.example/c.cgi?n=%E6%97%A5%F0%9F%98%80"},
        {"Windows-1252 letters too", QString::fromUtf8("http://cams.example/Z\u00fcrich.jpg"),
         "http://cams.example/Z%C3%BCrich.jpg"},
        {"escapes kept", "http://cams.example/a%20b.jpg?x=%D0%B6", "http://cams.example/a%20b.jpg?x=%D0%B6"},
        {"blank and lone percent", "http://cams.example/a b/100%.jpg", "http://cams.example/a%20b/100%25.jpg"},
        {"escapes beside a lone percent", QString::fromUtf8("http://cams.example/\u043a/%D0%BA/100%.jpg?n=%41"),
         "http://cams.example/%D0%BA/%25D0%25BA/100%25.jpg?n=%41"},
        {"login before a Cyrillic host", QString::fromUtf8("http://alice:s3cret@\u0436.example/cam.jpg"),
         "http://%D0%B6.example/cam.jpg"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(CWebCam::linkFileLines({Credentials::withoutUserInfo(c.url)}).first(), c.sent);
        // The very picture the webcam's own request asks for.
        EXPECT_EQ(Runtime::HTTPSocket::addressOf(c.sent).toEncoded(),
                  Runtime::HTTPSocket::addressOf(Credentials::withoutUserInfo(c.url)).toEncoded());
        CWebCam cam = *harbour();
        cam.wcURL = c.url;
        const QString vote = CamMail::voteBody(cam, QStringLiteral("2.0"));
        const QStringList voteLines = vote.split(kCr);
        EXPECT_EQ(voteLines.at(2), u"VURL:" + c.sent);
        EXPECT_EQ(voteLines.at(9).split(u',').at(2), c.sent);
        const QString submission = CamMail::submissionBody(CamMail::fieldsOf(cam), QStringLiteral("2.0"));
        const QStringList submissionLines = submission.split(kCr);
        EXPECT_EQ(submissionLines.at(2), c.sent);
        EXPECT_EQ(submissionLines.at(7).split(u',').at(2), c.sent);
        EXPECT_EQ(MailSender::unsent(vote + submission), QString());
    }
}

// Every field of the mails but the address, which always goes, is checked before
// sending; the first one the mail cannot carry is named with what it cannot carry.
TEST(CamMail, AFieldTheMailCannotCarryIsNamed)
{
    struct Case {
        const char *name;
        CamMail::Fields fields;
        CamMail::Field unsent;
        QString message;
    };
    const QString bug = QString::fromUtf8("\u0416\u0443\u043a");
    const QString address = QString::fromUtf8("http://cams.example/\u0436\u0443\u043a.jpg");
    const auto told = [](const char *field, const QString &characters) {
        return QStringLiteral("The %1 holds characters that the mail cannot carry: %2\nPlease use other characters.")
            .arg(QLatin1String(field), characters);
    };
    const Case cases[] = {
        {"all Windows-1252",
         {QString::fromUtf8("Z\u00fcrich \u20ac"), 2, address, QString::fromUtf8("\u0153uvre"),
          QStringLiteral("ann@example.org"), QStringLiteral("123")},
         CamMail::Field::None, {}},
        {"name", {bug, 0, address, {}, {}, {}}, CamMail::Field::Name, told("name", bug)},
        {"info", {{}, 0, address, QString::fromUtf8("sun \U0001F600 sea \U0001F600"), {}, {}},
         CamMail::Field::Info, told("info", QString::fromUtf8("\U0001F600"))},
        {"e-mail", {{}, 0, address, {}, QString::fromUtf8("\u65e5\u672c@example.org"), {}}, CamMail::Field::Email,
         told("e-mail address", QString::fromUtf8("\u65e5\u672c"))},
        {"ICQ", {{}, 0, address, {}, {}, QString::fromUtf8("\u0661\u0662")}, CamMail::Field::ICQ,
         told("ICQ number", QString::fromUtf8("\u0661\u0662"))},
        {"the first of two", {bug, 0, address, bug, {}, {}}, CamMail::Field::Name, told("name", bug)},
        {"S caron, Windows-1252's alone", {QString::fromUtf8("\u0160koda"), 0, address, {}, {}, {}},
         CamMail::Field::None, {}},
        {"pi, MacRoman's alone", {{}, 0, address, QString::fromUtf8("2\u03c0r"), {}, {}}, CamMail::Field::Info,
         told("info", QString::fromUtf8("\u03c0"))},
        {"control characters go as blanks",
         {{}, 0, address, QStringLiteral("a") + QChar(0x85) + QStringLiteral("\tb"), {}, {}}, CamMail::Field::None,
         {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QString message;
        EXPECT_EQ(CamMail::unsentField(c.fields, &message), c.unsent);
        EXPECT_EQ(message, c.message);
        // What the check lets through, the mail carries.
        if (c.unsent == CamMail::Field::None) {
            EXPECT_EQ(MailSender::unsent(CamMail::submissionBody(c.fields, QStringLiteral("1.0"))), QString());
        }
    }
}

class MailDialogs : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_prefs.isValid());
        ASSERT_TRUE(server.listenLocal());
        REALEasyPrefs::SetPrefString(QStringLiteral("MailServer"),
                                     QStringLiteral("127.0.0.1:%1").arg(server.serverPort()));
        Oculs::instance()->submitmail = QStringLiteral("cams@example.org");
        Oculs::instance()->submitserver = QStringLiteral("mail.invalid");
    }
    void TearDown() override { Fixtures::settle(20); }

    QByteArray record() const
    {
        QFile file(VoteRecord::path());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<none>");
    }

    PrivatePrefs m_prefs;
    Fixtures::ScriptedSmtp server;
};

TEST_F(MailDialogs, SubmitCamOpensFromTheBrowserAndSendsTheFields)
{
    ScriptedDialogs dialogs;
    dialogs.then([&](QDialog &dialog) {
        auto &submit = static_cast<SubmitCam &>(dialog);
        EXPECT_EQ(submit.nameField->text(), u"Harbour");
        EXPECT_EQ(submit.rateMenu->currentIndex(), 8);
        EXPECT_EQ(submit.urlField->toPlainText(), u"http://typed/cam.jpg");
        EXPECT_TRUE(submit.subBut->isEnabled());
        submit.subBut->click();
        EXPECT_FALSE(submit.subBut->isEnabled());
        EXPECT_TRUE(submit.nameField->isReadOnly());
        EXPECT_FALSE(submit.rateMenu->isEnabled());
        EXPECT_FALSE(submit.ProgressBar1->isHidden());
        EXPECT_TRUE(waitUntil([&] { return dialog.isHidden() && dialog.result() == QDialog::Accepted; }));
        EXPECT_EQ(submit.statusText->text(), u"Finishing…");
        EXPECT_EQ(submit.ProgressBar1->value(), 7);
        return dialog.result();
    });
    SubmitCam::instance()->ShowModal(harbour(), QStringLiteral("http://typed/cam.jpg"), 8);
    EXPECT_EQ(dialogs.seen(), QStringList{"SubmitCam"});
    EXPECT_TRUE(server.message().contains("\r\nSubject: Submited Cam\r\nMIME-Version: 1.0\r\n"
                                          "Content-Type: text/plain; charset=windows-1252\r\n"
                                          "Content-Transfer-Encoding: 8bit\r\n\r\n"
                                          "Harbour\r\n8\r\nhttp://typed/cam.jpg\r\n"));
    EXPECT_TRUE(server.message().contains("\r\nHarbour,8,http://typed/cam.jpg,Boats\xfc gulls and the pier,"));
    EXPECT_EQ(server.commands().at(0), "HELO cams");
}

TEST_F(MailDialogs, ControlCharactersFromAListNeverReachTheMail)
{
    // A new-cams entry as the server sent it, viewed in the browser and submitted.
    const QString entry = QStringLiteral("Hostile") + QChar(0) + QStringLiteral("Cam,1,http://h/cam.jpg,bell")
                        + QChar(7) + QStringLiteral("tab\tesc") + QChar(0x1b) + QStringLiteral(",e@h.org,")
                        + QChar(0x7f) + QStringLiteral("42");
    const CWebCamPtr cam = WebCamListRecord::parse(entry).webCam();
    ScriptedDialogs dialogs;
    dialogs.then([&](QDialog &dialog) {
        auto &submit = static_cast<SubmitCam &>(dialog);
        submit.subBut->click();
        EXPECT_TRUE(waitUntil([&] { return dialog.isHidden() && dialog.result() == QDialog::Accepted; }));
        return dialog.result();
    });
    SubmitCam::instance()->ShowModal(cam, cam->wcURL, cam->wcRate);
    const QByteArray message = server.message();
    EXPECT_EQ(dialogs.seen(), QStringList{"SubmitCam"});
    ASSERT_TRUE(message.contains("\r\nHostile Cam\r\n1\r\nhttp://h/cam.jpg\r\nbell tab esc \r\ne@h.org\r\n 42\r\n"))
        << QByteArray(message).replace('\0', "<NUL>").toPercentEncoding(" \r\n<>,:/@*").constData();
    EXPECT_TRUE(message.contains("\r\nHostile Cam,1,http://h/cam.jpg,bell tab esc ,e@h.org, 42\r\n"));
    // A named copy: replace() answers a reference into its temporary, which a range-for
    // would read after it is gone.
    QByteArray withoutLineEnds = message;
    withoutLineEnds.replace("\r\n", "");
    for (const char c : std::as_const(withoutLineEnds))
        EXPECT_FALSE((uchar(c) < 0x20 || uchar(c) == 0x7f)) << "control byte " << int(c);
}

TEST_F(MailDialogs, SubmitCamFieldsRefuseWhatWouldBreakTheRecord)
{
    ScriptedDialogs dialogs;
    SubmitCam *submit = SubmitCam::instance();
    submit->fill(nullptr, QString(), 3);
    EXPECT_TRUE(submit->nameField->text().isEmpty());
    EXPECT_EQ(submit->rateMenu->currentIndex(), 3);
    EXPECT_FALSE(submit->subBut->isEnabled());

    QTest::keyClicks(submit->nameField, QStringLiteral("a,b"));
    EXPECT_EQ(submit->nameField->text(), u"ab");
    submit->nameField->setText(QString(40, u'x'));
    EXPECT_EQ(submit->nameField->text().size(), SubmitCam::kMaxNameLength);
    // Characters, never half of one.
    const QString smile = QStringLiteral("\U0001F600");
    submit->nameField->setText(QString(30, u'x') + smile + smile);
    EXPECT_EQ(submit->nameField->text(), QString(30, u'x') + smile);
    QTest::keyClicks(submit->urlField, QStringLiteral("http://x,y"));
    EXPECT_EQ(submit->urlField->toPlainText(), u"http://xy");
    EXPECT_TRUE(submit->subBut->isEnabled());
    QTest::keyClicks(submit->commentField, QStringLiteral("a,b"));
    QTest::keyClick(submit->commentField, Qt::Key_Return);
    QTest::keyClick(submit->commentField, Qt::Key_Enter);
    EXPECT_EQ(submit->commentField->toPlainText(), u"a,b");
    EXPECT_GE(dialogs.beeps(), 4);
    // Blanks alone are no address.
    for (const char *blanks : {"   ", "\t", " \n\r\n "}) {
        submit->urlField->setPlainText(QLatin1String(blanks));
        EXPECT_FALSE(submit->subBut->isEnabled()) << blanks;
    }
    submit->urlField->clear();
    EXPECT_FALSE(submit->subBut->isEnabled());

    // Return with Submit disabled sends nothing; Escape cancels.
    QTest::keyClick(submit->nameField, Qt::Key_Return);
    Fixtures::settle(50);
    EXPECT_EQ(server.connections(), 0);
    QPointer<SubmitCam> guard(submit);
    QTest::keyClick(submit, Qt::Key_Escape);
    EXPECT_EQ(submit->result(), QDialog::Rejected);
    delete guard.data();
}

// The address keeps naming the same picture whichever way its commas came in, in the
// field and in the mail; a comma typed there is refused.
TEST_F(MailDialogs, TheSubmittedAddressKeepsItsCommas)
{
    const struct
    {
        const char *name;
        QString filled;
        std::function<void(QPlainTextEdit *)> enter;
        QString shown;
        int beeps;
    } rows[] = {
        {"filled from the browser", QStringLiteral("http://h/a,b.jpg?x=1,2"), [](QPlainTextEdit *) {},
         QStringLiteral("http://h/a%2Cb.jpg?x=1%2C2"), 0},
        {"pasted in the middle, then typed after", QStringLiteral("http://h/?x=1"),
         [](QPlainTextEdit *field) {
             QTextCursor cursor = field->textCursor();
             cursor.setPosition(9);
             field->setTextCursor(cursor);
             field->insertPlainText(QStringLiteral("a,b.jpg"));
             QTest::keyClicks(field, QStringLiteral("Z"));
         },
         QStringLiteral("http://h/a%2Cb.jpgZ?x=1"), 0},
        {"typed", QString(), [](QPlainTextEdit *field) { QTest::keyClicks(field, QStringLiteral("http://h/a,b.jpg")); },
         QStringLiteral("http://h/ab.jpg"), 1},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        ScriptedDialogs dialogs;
        dialogs.then([&](QDialog &dialog) {
            auto &submit = static_cast<SubmitCam &>(dialog);
            row.enter(submit.urlField);
            EXPECT_EQ(submit.urlField->toPlainText().toStdString(), row.shown.toStdString());
            submit.subBut->click();
            EXPECT_TRUE(waitUntil([&] { return dialog.isHidden() && dialog.result() == QDialog::Accepted; }));
            return dialog.result();
        });
        SubmitCam::instance()->ShowModal(harbour(), row.filled, 0);
        EXPECT_EQ(dialogs.beeps(), row.beeps);
        const QByteArray shown = row.shown.toLatin1();
        EXPECT_TRUE(server.message().contains(QByteArray("\r\nHarbour\r\n0\r\n" + shown + "\r\n"))) << server.message().constData();
        EXPECT_TRUE(server.message().contains(QByteArray("\r\nHarbour,0," + shown + ",Boats"))) << server.message().constData();
        Fixtures::settle(20);
    }
}

// The name of the webcam on show is proposed and sent whole, also past the typing limit.
TEST_F(MailDialogs, SubmitCamProposesTheWholeNameOfTheWebcamOnShow)
{
    const QString name = QStringLiteral("Marseille Vieux-Port quai du Port");
    CWebCamPtr cam = harbour();
    cam->wcName = name;
    SubmitCam *submit = SubmitCam::instance();
    submit->fill(cam, cam->wcURL, 0);
    EXPECT_EQ(submit->nameField->text(), name);
    EXPECT_TRUE(submit->composeBody().startsWith(name + u'\r'));
    delete submit;
}

TEST_F(MailDialogs, UnusableSettingsStopBeforeConnecting)
{
    Oculs::instance()->submitmail = QStringLiteral("no-at-sign");
    ScriptedDialogs dialogs;
    dialogs.then([](QDialog &dialog) {
        static_cast<VoteCam &>(dialog).subBut->click();
        return dialog.result();
    });
    VoteCam::instance()->ShowModalWithin(nullptr, harbour(), QImage());
    EXPECT_EQ(dialogs.seen(), QStringList({"VoteCam", "Alerta"}));
    Fixtures::settle(50);
    EXPECT_EQ(server.connections(), 0);
    EXPECT_EQ(record(), "<none>");
}

// A webcam whose address Windows-1252 cannot hold, voted for and submitted through a real
// server: the address arrives as a link file keeps it, and the vote record keeps the
// true address, so the webcam counts as voted for. Both mails say their charset, so a
// mail reader reads the info as it was typed.
TEST_F(MailDialogs, AnAddressBeyondWindows1252ArrivesWhole)
{
    QTemporaryDir maildir;
    Fixtures::AioSmtpd smtpd;
    QString error;
    ASSERT_TRUE(smtpd.start(maildir.path(), &error)) << qPrintable(error);
    REALEasyPrefs::SetPrefString(QStringLiteral("MailServer"), QStringLiteral("127.0.0.1:%1").arg(smtpd.port()));
    const QString url = QString::fromUtf8("http://cams.example/\u0436\u0443\u043a.jpg");
    const QByteArray sent = "http://cams.example/%D0%B6%D1%83%D0%BA.jpg";
    CWebCamPtr cam = harbour();
    cam->wcURL = url;
    cam->wcInfo = QString::fromUtf8("Boats at the café");
    QFile::remove(VoteRecord::path());

    ScriptedDialogs dialogs;
    const auto submitted = [&](QDialog &dialog) {
        auto *mail = qobject_cast<MailDialog *>(&dialog);
        if (!mail) {
            ADD_FAILURE() << "unexpected " << qPrintable(dialog.objectName());
            dialog.reject();
            return dialog.result();
        }
        bool closed = false;
        QObject::connect(&dialog, &QDialog::finished, [&] { closed = true; });
        mail->subBut->click();
        EXPECT_TRUE(waitUntil([&] { return closed; }, 15000));
        return dialog.result();
    };
    dialogs.then(submitted);
    dialogs.then(submitted);
    VoteCam::instance()->ShowModalWithin(nullptr, cam, QImage());
    SubmitCam::instance()->ShowModal(cam, url, 3);
    EXPECT_EQ(dialogs.seen(), QStringList({"VoteCam", "SubmitCam"}));
    ASSERT_TRUE(waitUntil([&] { return smtpd.mails().size() == 2; }, 5000));
    const auto mailWith = [&](const QByteArray &subject) {
        for (const QByteArray &mail : smtpd.mails()) {
            if (mail.contains(QByteArray("Subject: " + subject)))
                return mail;
        }
        return QByteArray();
    };
    const QByteArray vote = mailWith("Vote Cam");
    EXPECT_TRUE(vote.contains(QByteArray("\nVURL:" + sent + "\n"))) << vote.constData();
    EXPECT_TRUE(vote.contains(QByteArray("\nHarbour,8," + sent + ","))) << vote.constData();
    const QByteArray submission = mailWith("Submited Cam");
    EXPECT_TRUE(submission.contains(QByteArray("\nHarbour\n3\n" + sent + "\n"))) << submission.constData();
    EXPECT_TRUE(submission.contains(QByteArray("\nHarbour,3," + sent + ","))) << submission.constData();
    for (const QByteArray &mail : {vote, submission}) {
        const QString read = Fixtures::AioSmtpd::readAsMailReader(mail);
        EXPECT_TRUE(read.startsWith(u"text/plain|windows-1252|")) << qPrintable(read);
        EXPECT_TRUE(read.contains(QString::fromUtf8(",Boats at the café,"))) << qPrintable(read);
    }
    EXPECT_TRUE(VoteRecord::hasVoted(url));
}

// A field the mail cannot carry is refused before anything is sent, naming it; the
// dialog stays open with that field in focus and nothing locked, and once mended the
// webcam goes.
TEST_F(MailDialogs, ASubmittedFieldTheMailCannotCarryIsRefusedWithTheDialogOpen)
{
    struct Case {
        const char *name;
        const char *field; // object name
        QString told;
    };
    const QString bug = QString::fromUtf8("\u0416\u0443\u043a");
    const QString unsent = QStringLiteral(" holds characters that the mail cannot carry: ") + bug
                         + QStringLiteral("\nPlease use other characters.");
    const Case cases[] = {
        {"name", "nameField", u"The name" + unsent},
        {"info", "commentField", u"The info" + unsent},
        {"e-mail", "emailField", u"The e-mail address" + unsent},
        {"ICQ", "icqField", u"The ICQ number" + unsent},
    };
    const auto setText = [](QWidget *field, const QString &text) {
        if (auto *line = qobject_cast<QLineEdit *>(field))
            line->setText(text);
        else
            static_cast<QPlainTextEdit *>(field)->setPlainText(text);
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Fixtures::ScriptedSmtp server;
        ASSERT_TRUE(server.listenLocal());
        REALEasyPrefs::SetPrefString(QStringLiteral("MailServer"),
                                     QStringLiteral("127.0.0.1:%1").arg(server.serverPort()));
        ScriptedDialogs dialogs;
        QString told;
        dialogs.then([&](QDialog &dialog) {
            auto &submit = static_cast<SubmitCam &>(dialog);
            QWidget *field = dialog.findChild<QWidget *>(QLatin1String(c.field));
            bool closed = false;
            QObject::connect(&dialog, &QDialog::finished, [&] { closed = true; });
            setText(field, bug);
            submit.subBut->click(); // the alert is answered below
            EXPECT_EQ(submit.focusWidget(), field);
            EXPECT_FALSE(closed);
            EXPECT_TRUE(submit.subBut->isEnabled());
            for (QWidget *edited : {static_cast<QWidget *>(submit.nameField), static_cast<QWidget *>(submit.urlField),
                                    static_cast<QWidget *>(submit.commentField)})
                EXPECT_FALSE(edited->property("readOnly").toBool()) << qPrintable(edited->objectName());
            EXPECT_TRUE(submit.rateMenu->isEnabled());
            EXPECT_TRUE(submit.ProgressBar1->isHidden());
            Fixtures::settle(50);
            EXPECT_EQ(server.connections(), 0);

            setText(field, QStringLiteral("Beetle"));
            submit.subBut->click();
            EXPECT_TRUE(waitUntil([&] { return closed && dialog.result() == QDialog::Accepted; }));
            return dialog.result();
        });
        dialogs.then([&](QDialog &alert) {
            told = alert.findChild<QLabel *>(QStringLiteral("msgText"))->text();
            alert.reject();
            return alert.result();
        });
        SubmitCam::instance()->ShowModal(harbour(), QStringLiteral("http://typed/cam.jpg"), 8);
        EXPECT_EQ(dialogs.seen(), QStringList({"SubmitCam", "Alerta"}));
        EXPECT_EQ(told, u"The webcam could not be sent.\n\n" + c.told);
        EXPECT_EQ(server.connections(), 1);
        EXPECT_TRUE(server.message().contains("Beetle")) << server.message().constData();
        Fixtures::settle(20);
    }
}

// The vote's fields are the webcam's: one the mail cannot carry ends the vote before
// anything is sent, with a word, and records nothing.
TEST_F(MailDialogs, AVoteTheMailCannotCarryIsRefusedBeforeSending)
{
    struct Case {
        const char *name;
        QString CWebCam::*field;
        QString told;
    };
    const QString bug = QString::fromUtf8("\u0416\u0443\u043a");
    const QString unsent = QStringLiteral(" holds characters that the mail cannot carry: ") + bug
                         + QStringLiteral("\nPlease use other characters.");
    const Case cases[] = {
        {"name", &CWebCam::wcName, u"The name" + unsent},
        {"info", &CWebCam::wcInfo, u"The info" + unsent},
        {"e-mail", &CWebCam::wcEmail, u"The e-mail address" + unsent},
        {"ICQ", &CWebCam::wcICQ, u"The ICQ number" + unsent},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QFile::remove(VoteRecord::path());
        CWebCamPtr cam = harbour();
        (*cam).*c.field = bug;
        ScriptedDialogs dialogs;
        QString told;
        dialogs.then([](QDialog &dialog) {
            static_cast<VoteCam &>(dialog).subBut->click();
            return dialog.result();
        });
        dialogs.then([&](QDialog &alert) {
            told = alert.findChild<QLabel *>(QStringLiteral("msgText"))->text();
            alert.reject();
            return alert.result();
        });
        QPointer<VoteCam> vote(VoteCam::instance());
        vote->ShowModalWithin(nullptr, cam, QImage());
        Fixtures::settle(50);
        EXPECT_FALSE(vote);
        EXPECT_EQ(dialogs.seen(), QStringList({"VoteCam", "Alerta"}));
        EXPECT_EQ(told, u"The vote could not be sent.\n\n" + c.told);
        EXPECT_EQ(server.connections(), 0);
        EXPECT_EQ(record(), "<none>");
    }
}

// Through the dialog against the scripted server: only a vote the server took joins
// the record; a refusal (with its message) or Cancel records nothing.
TEST_F(MailDialogs, OnlyADeliveredVoteIsRecorded)
{
    struct Case {
        const char *name;
        QByteArray verb;  // the server answers this step with `reply`
        QByteArray reply; // empty: it says nothing, and the user cancels meanwhile
        QStringList seen;
        int result;
        bool recorded;
    };
    const Case cases[] = {
        {"refused recipient", "RCPT", "550 no such user\r\n", {"VoteCam", "Alerta"}, QDialog::Rejected, false},
        {"refused message", ".", "554 rejected\r\n", {"VoteCam", "Alerta"}, QDialog::Rejected, false},
        {"cancelled", "DATA", {}, {"VoteCam"}, QDialog::Rejected, false},
        {"delivered", {}, {}, {"VoteCam"}, QDialog::Accepted, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QFile::remove(VoteRecord::path());
        Fixtures::ScriptedSmtp server;
        ASSERT_TRUE(server.listenLocal());
        REALEasyPrefs::SetPrefString(QStringLiteral("MailServer"),
                                     QStringLiteral("127.0.0.1:%1").arg(server.serverPort()));
        if (!c.verb.isEmpty())
            server.replies[c.verb] = c.reply;
        ScriptedDialogs dialogs;
        dialogs.then([&](QDialog &dialog) {
            auto &vote = static_cast<VoteCam &>(dialog);
            bool closed = false;
            QObject::connect(&vote, &QDialog::finished, [&] { closed = true; });
            vote.subBut->click();
            if (c.verb.isEmpty() || !c.reply.isEmpty()) {
                EXPECT_TRUE(waitUntil([&] { return closed; }));
                return dialog.result();
            }
            EXPECT_TRUE(waitUntil([&] { return server.verbs().contains(c.verb); }));
            vote.canBut->click();
            EXPECT_TRUE(closed);
            return dialog.result();
        });
        QPointer<VoteCam> vote(VoteCam::instance());
        vote->ShowModalWithin(nullptr, harbour(), QImage());
        Fixtures::settle(50);
        EXPECT_FALSE(vote);
        EXPECT_EQ(dialogs.seen(), c.seen);
        if (c.recorded) {
            EXPECT_TRUE(record().contains("http://cams.example.org/harbour.jpg")) << record().constData();
        } else {
            EXPECT_EQ(record(), "<none>");
        }
        if (c.verb == "RCPT") {
            EXPECT_FALSE(server.verbs().contains("DATA"));
        }
    }
}

// A vote that went out but cannot be recorded says so, naming the record's file, in the
// window and on stderr, with no login of the webcam's address in either.
TEST_F(MailDialogs, AnUnrecordedVoteSaysSoWithoutTheLogin)
{
    QFile::remove(VoteRecord::path());
    ASSERT_TRUE(QDir().mkpath(VoteRecord::path())); // a folder where the record goes
    CWebCamPtr cam = harbour();
    cam->wcURL = QStringLiteral("http://alice:s3cret@cams.example.org/harbour.jpg");
    Fixtures::CapturedMessages messages;
    ScriptedDialogs dialogs;
    QString told;
    dialogs.then([&](QDialog &dialog) {
        auto &vote = static_cast<VoteCam &>(dialog);
        bool closed = false;
        QObject::connect(&vote, &QDialog::finished, [&] { closed = true; });
        vote.subBut->click();
        EXPECT_TRUE(waitUntil([&] { return closed; }));
        return dialog.result();
    });
    dialogs.then([&](QDialog &dialog) {
        told = dialog.findChild<QLabel *>(QStringLiteral("msgText"))->text();
        dialog.reject();
        return dialog.result();
    });
    VoteCam::instance()->ShowModalWithin(nullptr, cam, QImage());
    EXPECT_TRUE(waitUntil([&] { return dialogs.seen().size() == 2; }, 30000));
    QDir(VoteRecord::path()).removeRecursively();

    EXPECT_EQ(dialogs.seen(), QStringList({"VoteCam", "Alerta"}));
    EXPECT_TRUE(told.startsWith(QStringLiteral("The vote was sent but could not be recorded in the file \"%1\".\n\n")
                                    .arg(VoteRecord::path())))
        << qPrintable(told);
    const QStringList lines = messages.holding(QStringLiteral("not recorded"));
    ASSERT_EQ(lines.size(), 1) << qPrintable(messages.lines().join(u'\n'));
    EXPECT_TRUE(lines.first().contains(u"http://cams.example.org/harbour.jpg")) << qPrintable(lines.first());
    const QStringList everything = messages.lines() << told;
    for (const QString &text : everything)
        EXPECT_FALSE(text.contains(u"s3cret") || text.contains(u"alice")) << qPrintable(text);
}

// A second vote asked for before the event loop has run again (the first dialog not yet
// deleted) gets a dialog of its own, and its mail goes.
TEST_F(MailDialogs, AVoteRightAfterAnotherGetsAFreshDialog)
{
    ScriptedDialogs dialogs;
    QPointer<VoteCam> first(VoteCam::instance());
    first->ShowModalWithin(nullptr, harbour(), QImage()); // no answer: cancelled
    ASSERT_TRUE(first);
    bool closed = false;
    dialogs.then([&](QDialog &dialog) {
        EXPECT_NE(&dialog, first.data());
        auto &vote = static_cast<VoteCam &>(dialog);
        QObject::connect(&vote, &QDialog::finished, [&] { closed = true; });
        vote.subBut->click();
        EXPECT_TRUE(waitUntil([&] { return closed; }));
        return dialog.result();
    });
    VoteCam::instance()->ShowModalWithin(nullptr, harbour(), QImage());
    EXPECT_TRUE(closed);
    EXPECT_TRUE(record().contains("http://cams.example.org/harbour.jpg")) << record().constData();

    // The submission dialog the same way.
    QPointer<SubmitCam> submission(SubmitCam::instance());
    submission->ShowModal(harbour(), QStringLiteral("http://typed/cam.jpg"), 8);
    EXPECT_NE(SubmitCam::instance(), submission.data());
}

// On screen: the vote shows the browser's picture, and both dialogs' notes end above
// their buttons and are drawn whole.
TEST_F(MailDialogs, ThePictureAndTheNoteShow)
{
    QImage picture(320, 240, QImage::Format_RGB32);
    picture.fill(Qt::darkCyan);
    ScriptedDialogs dialogs;
    QList<MailDialog *> seen;
    const auto look = [&](QDialog &dialog) {
        dialog.show();
        auto &mail = static_cast<MailDialog &>(dialog);
        seen << &mail;
        const QLabel *note = mail.StaticText5;
        EXPECT_LT(note->geometry().bottom(), mail.canBut->y()) << qPrintable(dialog.objectName());
        const QRect needed = QFontMetrics(note->font())
                                 .boundingRect(QRect(0, 0, note->width(), 1000), Qt::TextWordWrap, note->text());
        EXPECT_LE(needed.height(), note->height()) << qPrintable(dialog.objectName());
        // Every field's label is drawn whole.
        for (const QLabel *label : dialog.findChildren<QLabel *>()) {
            if (label->wordWrap() || label->text().isEmpty() || label == mail.titleText)
                continue;
            const QSize needed = QFontMetrics(label->font()).size(0, label->text());
            EXPECT_LE(needed.height(), label->height()) << qPrintable(label->text());
        }
        if (auto *vote = qobject_cast<VoteCam *>(&dialog)) {
            EXPECT_EQ(vote->preview->GetPicture(), picture);
        }
        dialog.reject();
        return dialog.result();
    };
    dialogs.then(look);
    dialogs.then(look);
    VoteCam::instance()->ShowModalWithin(nullptr, harbour(), picture);
    SubmitCam::instance()->ShowModal(harbour(), QStringLiteral("http://typed/cam.jpg"), 8);
    EXPECT_EQ(seen.size(), 2);
}

// Every field of both mail dialogs is read by its own label, not by the title of the box
// that holds it.
TEST_F(MailDialogs, AScreenReaderReadsEveryFieldByItsLabel)
{
    ScriptedDialogs dialogs;
    QStringList nameless{QStringLiteral("not read")};
    QStringList misread;
    dialogs.then([&](QDialog &dialog) {
        nameless = AccessibleTree::namelessShown(&dialog);
        auto &submit = static_cast<SubmitCam &>(dialog);
        misread = AccessibleTree::misread({
            {"name", submit.nameField, QAccessible::EditableText, QStringLiteral("Name:")},
            {"rate", submit.rateMenu, QAccessible::ComboBox, QStringLiteral("Update")},
            {"url", submit.urlField, QAccessible::EditableText, QStringLiteral("Picture's URL:")},
            {"email", submit.emailField, QAccessible::EditableText, QStringLiteral("Email:")},
            {"icq", submit.icqField, QAccessible::EditableText, QStringLiteral("ICQ#:")},
            {"info", submit.commentField, QAccessible::EditableText, QStringLiteral("Webcam Info:")},
        });
        dialog.reject();
        return dialog.result();
    });
    SubmitCam::instance()->ShowModal(nullptr, QStringLiteral("http://typed/cam.jpg"), 8);
    EXPECT_EQ(nameless, QStringList()) << qPrintable(nameless.join(u'|'));
    EXPECT_EQ(misread, QStringList()) << qPrintable(misread.join(u'|'));

    nameless = QStringList{QStringLiteral("not read")};
    dialogs.then([&](QDialog &dialog) {
        nameless = AccessibleTree::namelessShown(&dialog);
        dialog.reject();
        return dialog.result();
    });
    QImage picture(32, 24, QImage::Format_RGB32);
    picture.fill(Qt::darkCyan);
    VoteCam::instance()->ShowModalWithin(nullptr, harbour(), picture);
    EXPECT_EQ(nameless, QStringList());
}

// The real modal loops: the alerts are answered from a timer while they run, and the
// server goes away meanwhile.
TEST_F(MailDialogs, AlertsRunTheirOwnLoopWhileTheServerGoes)
{
    struct Case {
        const char *name;
        QByteArray silentVerb; // the server hangs here: the step times out
        QByteArray refusedVerb; // or refuses here and closes
        QString title;
    };
    const Case cases[] = {
        {"time-out", "RCPT", {}, "Connection Problem"},
        {"refusal", {}, "MAIL", "Alerta"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        auto *smtp = new Fixtures::ScriptedSmtp;
        ASSERT_TRUE(smtp->listenLocal());
        REALEasyPrefs::SetPrefString(QStringLiteral("MailServer"),
                                     QStringLiteral("127.0.0.1:%1").arg(smtp->serverPort()));
        if (!c.silentVerb.isEmpty())
            smtp->replies[c.silentVerb] = QByteArray();
        if (!c.refusedVerb.isEmpty()) {
            smtp->replies[c.refusedVerb] = "550 go away\r\n";
            smtp->closeAfter = c.refusedVerb;
        }
        QPointer<Fixtures::ScriptedSmtp> server(smtp);
        QPointer<VoteCam> vote(VoteCam::instance());
        vote->setStepTimeout(300);
        QStringList alerts;
        bool voted = false;
        QTimer answer;
        answer.setInterval(20);
        QObject::connect(&answer, &QTimer::timeout, [&] {
            QWidget *modal = QApplication::activeModalWidget();
            if (!voted && modal == vote.data()) {
                voted = true;
                vote->subBut->click();
            } else if (auto *alert = qobject_cast<Alerta *>(modal)) {
                alerts << (alert->windowTitle().isEmpty() ? QStringLiteral("Alerta") : alert->windowTitle());
                delete server.data(); // the server goes while the alert is up
                alert->findChild<QPushButton *>(QStringLiteral("defBut"))->click();
            }
        });
        answer.start();
        vote->ShowModalWithin(nullptr, harbour(), QImage());
        answer.stop();
        delete server.data();
        Fixtures::settle(50);
        ASSERT_EQ(alerts.size(), 1);
        EXPECT_TRUE(alerts.first() == c.title || (c.title == u"Alerta" && !alerts.first().contains(u"Connection")))
            << qPrintable(alerts.first());
        EXPECT_FALSE(vote);
        EXPECT_EQ(record(), "<none>");
        EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    }
}

} // namespace
