#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QStringList>

#include "webservice/smtpreplies.h"

class QTcpSocket;
class QTimer;

// Delivers one mail to an SMTP server over plain TCP: greeting, HELO, RSET, MAIL FROM,
// one RCPT TO per recipient, DATA, the message, QUIT. No extension, login or TLS.
//
// Replies are read as whole lines joined across reads; a multi-line reply counts at
// its last line. Each step expects its own code (220 to the greeting, 2xx to HELO,
// RSET, MAIL, RCPT and the end of data, 354 to DATA); anything else, garbage
// included, is a refusal: QUIT goes out, the connection closes and refused() tells
// the message to show. Every step has a time-out that ends like a failed connection.
// Signals come straight from the socket's handlers: whoever shows a modal on them
// connects with Qt::QueuedConnection.
class MailSender final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(MailSender)

public:
    static constexpr quint16 kDefaultPort = 25;
    static constexpr int kStepTimeout = 60000;
    // A reply longer than this is garbage, not a reply.
    static constexpr qsizetype kMaxReplyBytes = SmtpReplies::kMaxReplyBytes;

    struct Mail {
        QString host;
        quint16 port = kDefaultPort;
        QString from;
        QString to; // addresses separated by ","
        QString subject;
        QString body; // lines separated by CR, LF or CR LF
    };

    // sendingText is the status shown while the message goes out.
    explicit MailSender(const QString &sendingText, QObject *parent = nullptr);
    ~MailSender() override;

    // Why the mail cannot go (no host, an address without exactly one "@" or with
    // more than printable ASCII, a line break, NUL or other control character in a
    // header, a character in the subject or body that the mail cannot carry), or
    // empty when it can.
    static QString refusal(const Mail &mail);
    // The characters of the text that the mail cannot carry (Windows-1252 has no code
    // for them), each once, in order. Control characters go as blanks: none counts.
    static QString unsent(const QString &text);
    // The message as it goes after DATA: headers (From, To, Subject, and the MIME headers
    // that declare a Windows-1252 text body in 8 bits), the body with CR LF line ends and
    // dot-stuffed, every other control character of it a blank, in Windows-1252, and
    // the final ".".
    static QByteArray message(const Mail &mail);

    // Connects and runs the dialogue; false, with nothing done, when refusal() has a
    // reason.
    bool start(const Mail &mail);
    // Drops the connection at once: no QUIT, no more signals.
    void abort();
    void setStepTimeout(int ms);
    bool running() const;

Q_SIGNALS:
    void status(const QString &text, int step);
    // The server refused a step; the text to show ("Error: " with the code and reply).
    void refused(const QString &message);
    // The connection could not be made, broke, or a step timed out.
    void connectionFailed();
    // The server took the message (its reply to the end of data).
    void accepted();
    // The dialogue is over, QUIT sent; the dialog may close.
    void finished();

private:
    enum class Step { Idle, Greeting, Helo, Rset, MailFrom, RcptTo, Data, Send, Quit, Close };

    void connected();
    void readyRead();
    void reply(const QByteArray &code, const QByteArray &text);
    void refuse(const QByteArray &code, const QByteArray &text);
    void fail();
    void write(const QByteArray &line);
    void bytesWritten();
    void socketError();

    QTcpSocket *m_socket;
    QTimer *m_timer;
    QString m_sendingText;
    Mail m_mail;
    QStringList m_recipients;
    Step m_step = Step::Idle;
    int m_count = 0;
    SmtpReplies m_replies;
    bool m_finished = false;
};
