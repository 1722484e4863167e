#pragma once

#include <QDialog>
#include <QFont>
#include <QString>

#include "webservice/icqform.h"

class CAMSocket;
class DecodePool;
class GradientCanvas;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QTimer;

// "Send ICQ Message": shows whether a webcam's ICQ contact is online and sends
// it a message through the web pager that the setting "PagerAddress" names. One at
// a time; the sender's nick name, e-mail and the dialog's place are remembered.
//
// Both requests time out; every ending (answer, failure, silence) gives the buttons
// and the indicator back. A status check that failed (no answer, an HTTP error, an
// answer that is no status picture) says what failed and shows no light. Alerts are
// raised from a queued call, never inside a socket's own signal.
class icqDlog final : public QDialog
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(icqDlog)

public:
    static constexpr int kTimeout = 30000;

    // The open dialog, or a new one.
    static icqDlog *instance();
    ~icqDlog() override;

    // Takes the contact's number, asks for its state and shows the dialog modally, over
    // parent (the window it is opened from) when given; returns once it has closed.
    void SendICQMessage(const QString &icqNumber, QWidget *parent = nullptr);
    // One status request; none, and the user told why, without a pager or a valid
    // number.
    void DoCheckStatus();
    // Posts the message form.
    void DoSendMessage();

    // A shorter wait, for tests.
    void setTimeout(int ms);

    QString ICQnum;

    GradientCanvas *CPattern1;
    QLabel *icono;
    QLabel *titleText;
    QPushButton *checkBut;
    QLabel *imagen;
    QProgressBar *ChasingArrows1;
    QLabel *statusText;
    QGroupBox *GroupBox2;
    QLineEdit *from;
    QLineEdit *fromemail;
    QLineEdit *subject;
    QPlainTextEdit *body;
    QPushButton *PushButton2;
    QPushButton *sendBut;
    CAMSocket *estado;
    CAMSocket *icqSend;

    // The status file being downloaded, empty when none.
    QString statusFile() const { return m_statusFile; }

public Q_SLOTS:
    void done(int result) override;

private:
    icqDlog();

    void checkBut_Action();
    void sendBut_Action();
    void PushButton2_Action();
    // The pager's answer: a state from a status picture of a successful answer, a
    // failure told from anything else.
    void estado_DownloadComplete(int httpStatus, const QString &file);
    // The light of a state; none when no check told one.
    void showLight(std::optional<IcqForm::Status> status);
    void icqSend_PageReceived(int status, const QByteArray &content);
    void statusEnded();
    // The status request failed; the reason shows where the dialog's refusals do.
    void statusFailed(const QString &reason);
    // The reason, when there is one, says what failed: the proxy, in the socket's words.
    void sendFailed(const QString &reason = {});
    // The reason no request can go, or empty.
    QString refusal() const;
    void tell(const QString &message);
    // The status line's text, in a font small enough for the whole of it to show.
    void showStatus(const QString &text);

    QTimer *m_statusTimer;
    QTimer *m_sendTimer;
    QString m_statusFile;
    QFont m_statusFont;
    bool m_closed = false;
    bool m_statusConnected = false; // the status request reached the pager
    DecodePool *m_decodes; // the status picture, read off the GUI thread
};
