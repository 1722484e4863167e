/*
 * Runs MailSender's SMTP dialogue as a state machine on m_step. start() checks the mail with
 * refusal(), resets the state and connects. Each reply that SmtpReplies completes in readyRead()
 * goes to reply(), which writes the next command and moves to the next step. A refusal moves to
 * Close and sends QUIT, while a time-out or socket error before Close aborts and emits
 * connectionFailed(). bytesWritten() emits finished() once QUIT has left the buffer. The
 * single-shot timer restarts on connect and after every write, so each step gets a wait of its
 * own.
 */
#include "webservice/mailsender.h"

#include <algorithm>

#include <QTcpSocket>
#include <QTimer>

#include "runtime/dialogseam.h"
#include "runtime/textcodec.h"

namespace {

const QByteArray kCrLf("\r\n");

bool isControl(QChar c)
{
    return c.category() == QChar::Other_Control;
}

bool hasControl(const QString &text)
{
    return std::any_of(text.cbegin(), text.cend(), isControl);
}

// A line of the message as it may go out: the line ends are the sender's own, so a
// control character left in a field (a NUL from a list, a tab, an escape) becomes a
// blank, as a line break inside a field does.
QString withoutControls(QString line)
{
    // Every character of category Other_Control, tab and NUL included, becomes a blank, so the
    // line keeps its length.
    std::replace_if(line.begin(), line.end(), isControl, u' ');
    return line;
}

// One envelope address: a local part, one "@", a domain, in ASCII as the commands
// carry it; nothing a command could be bent with.
bool validAddress(const QString &address)
{
    // "a@b" passes this test; "ab", "@b", "a@" and "a@@b" fail it.
    if (address.count(u'@') != 1 || address.startsWith(u'@') || address.endsWith(u'@'))
        return false;
    for (const QChar c : address) {
        // The 0x7e limit shuts out DEL and all non-ASCII. Blanks, controls and angle brackets
        // would change the "<...>" that MAIL FROM and RCPT TO wrap around the address.
        if (c.isSpace() || isControl(c) || c.unicode() > 0x7e || c == u'<' || c == u'>')
            return false;
    }
    return true;
}

bool validHost(const QString &host)
{
    // Only emptiness, blanks and control characters are checked; the host's syntax is left to
    // connectToHost.
    if (host.isEmpty())
        return false;
    for (const QChar c : host) {
        if (c.isSpace() || isControl(c))
            return false;
    }
    return true;
}

// The same encoding serves the headers, the body and the unsent() check, so what refusal() lets
// through can be encoded by message().
const Runtime::Encoding kEncoding = Runtime::Encoding::Windows1252;

QByteArray ascii(const QString &text)
{
    return Runtime::encode(text, kEncoding);
}

} // namespace

MailSender::MailSender(const QString &sendingText, QObject *parent)
    : QObject(parent), m_socket(new QTcpSocket(this)), m_timer(new QTimer(this)), m_sendingText(sendingText)
{
    m_timer->setSingleShot(true);
    m_timer->setInterval(kStepTimeout);
    connect(m_socket, &QTcpSocket::connected, this, &MailSender::connected);
    connect(m_socket, &QTcpSocket::readyRead, this, &MailSender::readyRead);
    connect(m_socket, &QTcpSocket::bytesWritten, this, &MailSender::bytesWritten);
    connect(m_socket, &QTcpSocket::errorOccurred, this, &MailSender::socketError);
    connect(m_timer, &QTimer::timeout, this, [this] {
        // In Close, a wait that runs out means the server never answered QUIT, and the dialogue
        // still ends normally; in any earlier step it is a failure.
        if (m_step == Step::Close)
            bytesWritten(); // QUIT is as good as gone
        else
            fail();
    });
}

MailSender::~MailSender()
{
    abort();
}

QString MailSender::refusal(const Mail &mail)
{
    // A port of 0 counts as no server.
    if (!validHost(mail.host) || mail.port == 0)
        return tr("No mail server is set up.");
    // The addresses come from the web service's settings: none until it has answered once.
    if (mail.from.isEmpty() || mail.to.isEmpty())
        return tr("The web service has not yet said where to send this mail. "
                  "Try again once it can be reached.");
    if (!validAddress(mail.from))
        return tr("The sender address \"%1\" is not valid.").arg(mail.from);
    // The split does not trim: "a@b, c@d" gives " c@d", which fails on its blank. The message then
    // quotes the whole To field.
    const QStringList recipients = mail.to.split(u',');
    for (const QString &address : recipients) {
        if (!validAddress(address))
            return tr("The recipient address \"%1\" is not valid.").arg(mail.to);
    }
    if (hasControl(mail.subject))
        return tr("The subject holds a line break or another control character.");
    // Subject and body are checked together, so a character missing from both is listed only once.
    // Body line breaks are blanks to unsent() and never count.
    if (const QString unsent = MailSender::unsent(mail.subject + mail.body); !unsent.isEmpty())
        return tr("The mail holds characters that it cannot carry: %1\nPlease use other characters.").arg(unsent);
    return {};
}

QString MailSender::unsent(const QString &text)
{
    return Runtime::outside(withoutControls(text), kEncoding);
}

QByteArray MailSender::message(const Mail &mail)
{
    QString body = mail.body;
    // CR LF is folded first, so "a\r\nb" gives two lines, not the three that replacing CR alone
    // would give.
    body.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    body.replace(u'\r', u'\n');
    QStringList lines = body.split(u'\n');
    for (QString &line : lines) {
        line = withoutControls(line);
        // Dot-stuffing: ".x" goes out as "..x", so only the final line "." ends the data.
        if (line.startsWith(u'.'))
            line.prepend(u'.');
    }
    QByteArray text;
    // message() checks nothing here; it relies on refusal() having ruled out line breaks in from,
    // to and subject.
    text += "From: " + ascii(mail.from) + kCrLf;
    text += "To: " + ascii(mail.to) + kCrLf;
    text += "Subject: " + ascii(mail.subject) + kCrLf;
    // The body's encoding, said: a reader takes its bytes for Windows-1252, not for ASCII.
    text += "MIME-Version: 1.0" + kCrLf;
    text += "Content-Type: text/plain; charset=windows-1252" + kCrLf;
    text += "Content-Transfer-Encoding: 8bit" + kCrLf;
    text += kCrLf;
    text += Runtime::encode(lines.join(QLatin1String("\r\n")), kEncoding);
    // With the final "." this ends the data with CR LF "." CR LF.
    text += kCrLf;
    text += "." + kCrLf;
    return text;
}

bool MailSender::start(const Mail &mail)
{
    if (!refusal(mail).isEmpty())
        return false;
    // Any earlier dialogue is dropped first, so its late replies cannot reach the new one.
    abort();
    m_mail = mail;
    m_recipients = mail.to.split(u',');
    m_count = 0;
    m_replies.clear();
    m_finished = false;
    m_step = Step::Greeting;
    // Started before connecting, the timer covers the connection and the greeting; connected()
    // restarts it.
    m_timer->start();
    m_socket->connectToHost(mail.host, mail.port);
    return true;
}

void MailSender::abort()
{
    m_step = Step::Idle;
    m_timer->stop();
    m_socket->abort();
}

void MailSender::setStepTimeout(int ms)
{
    m_timer->setInterval(ms);
}

bool MailSender::running() const
{
    return m_step != Step::Idle;
}

void MailSender::connected()
{
    if (m_step == Step::Idle)
        return;
    m_timer->start();
    Q_EMIT status(tr("Connected"), 0);
}

void MailSender::readyRead()
{
    m_replies.add(m_socket->readAll());
    // reply() can refuse or abort, and after that no further reply is handled; what is left in the
    // buffer is thrown away below.
    while (m_step != Step::Idle && m_step != Step::Close) {
        std::optional<SmtpReplies::Reply> next = m_replies.next();
        if (!next)
            break;
        reply(next->code, next->text);
    }
    if (m_step == Step::Idle || m_step == Step::Close) {
        m_replies.clear();
        return;
    }
    if (m_replies.overflowing()) {
        const QByteArray garbage = m_replies.garbage();
        // The first three bytes of the garbage stand in for the code in the refusal text.
        refuse(garbage.left(3), garbage);
    }
}

void MailSender::reply(const QByteArray &code, const QByteArray &text)
{
    if (!SmtpReplies::isCode(code)) {
        refuse(code, text);
        return;
    }
    const bool positive = code.startsWith('2');
    switch (m_step) {
    case Step::Greeting:
        if (code != "220")
            return refuse(code, text);
        Q_EMIT status(tr("Negotiating…"), 1);
        // The local part of the sender serves as the HELO name: "me@host" gives "me".
        write("HELO " + ascii(m_mail.from.section(u'@', 0, 0)));
        m_step = Step::Helo;
        return;
    case Step::Helo:
        if (!positive)
            return refuse(code, text);
        write("RSET");
        m_step = Step::Rset;
        return;
    case Step::Rset:
        if (!positive)
            return refuse(code, text);
        write("MAIL FROM: <" + ascii(m_mail.from) + ">");
        m_step = Step::MailFrom;
        return;
    case Step::MailFrom:
    case Step::RcptTo:
        if (!positive)
            return refuse(code, text);
        // m_count walks the recipients. With two recipients, the MAIL reply sends RCPT 0, its
        // reply sends RCPT 1, and the next reply finds m_count == 2 and sends DATA.
        if (m_count < m_recipients.size()) {
            write("RCPT TO: <" + ascii(m_recipients.at(m_count++)) + ">");
            m_step = Step::RcptTo;
        } else {
            m_count = 0;
            write("DATA");
            m_step = Step::Data;
        }
        return;
    case Step::Data:
        if (code != "354")
            return refuse(code, text);
        Q_EMIT status(m_sendingText, 6);
        // The message carries its own terminator, so it bypasses write(), and the timer is
        // restarted here.
        m_socket->write(message(m_mail));
        m_timer->start();
        m_step = Step::Send;
        return;
    case Step::Send:
        if (!positive)
            return refuse(code, text);
        Q_EMIT accepted();
        // accepted() is emitted directly, so a handler may call abort(), which leaves m_step Idle.
        if (m_step != Step::Send)
            return; // aborted meanwhile
        Q_EMIT status(tr("Finishing…"), 7);
        write("QUIT");
        m_step = Step::Close;
        return;
    case Step::Quit:
    case Step::Close:
    case Step::Idle:
        return;
    }
}

void MailSender::refuse(const QByteArray &code, const QByteArray &text)
{
    QByteArray shown = text;
    // Each LF is dropped from the server's text, so the message shows on one line.
    shown.replace('\n', QByteArray());
    // Close is set before QUIT, so later replies are ignored and bytesWritten() can end the
    // dialogue.
    m_step = Step::Close;
    m_replies.clear();
    write("QUIT");
    Q_EMIT refused(tr("Error: ") + Runtime::decode(code, Runtime::Encoding::Windows1252)
                 + Runtime::decode(shown, Runtime::Encoding::Windows1252));
}

void MailSender::fail()
{
    // Once aborted, a second error or time-out reports nothing more.
    if (m_step == Step::Idle)
        return;
    abort();
    Q_EMIT connectionFailed();
}

void MailSender::write(const QByteArray &line)
{
    m_socket->write(line + kCrLf);
    m_timer->start();
}

void MailSender::bytesWritten()
{
    // Ends only in Close, only once, and only when QUIT has fully left the buffer; bytesWritten
    // can fire for each chunk.
    if (m_step != Step::Close || m_finished || m_socket->bytesToWrite() > 0)
        return;
    m_finished = true;
    m_step = Step::Idle;
    m_timer->stop();
    m_socket->disconnectFromHost();
    Q_EMIT finished();
}

void MailSender::socketError()
{
    if (m_step == Step::Idle)
        return;
    // Any socket error beeps while a dialogue runs, even the close that follows QUIT.
    Runtime::DialogSeam::beep();
    if (m_step == Step::Close) {
        // The server closed after QUIT: the dialogue is over.
        m_socket->abort();
        m_step = Step::Close;
        bytesWritten();
        return;
    }
    fail();
}
