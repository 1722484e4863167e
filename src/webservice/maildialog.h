#pragma once

#include <QDialog>
#include <QString>

#include "webservice/mailsender.h"

class GradientCanvas;
class QGroupBox;
class QLabel;
class QProgressBar;
class QPushButton;

// What the submission and the vote dialogs share: the header band, the status line
// and progress bar, Cancel and the action button, and one mail sent through a
// MailSender. Every ending (delivered, refused, failed) is handled from a queued
// call once the socket is done with it, so a message can wait for the user, and
// closes the dialog through one path.
class MailDialog : public QDialog
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(MailDialog)

public:
    ~MailDialog() override;

    // Sets the status text and the progress bar (maximum 7).
    void updateStatus(const QString &text, int step);
    // A shorter wait for every step, for tests.
    void setStepTimeout(int ms) { m_sender->setStepTimeout(ms); }

    MailSender *sender() const { return m_sender; }

    GradientCanvas *CPattern1;
    QLabel *icono;
    QLabel *titleText;
    QGroupBox *GroupBox1;
    QLabel *statusText;
    QProgressBar *ProgressBar1;
    QLabel *Canvas1;
    QLabel *StaticText5;
    QPushButton *canBut;
    QPushButton *subBut;

public Q_SLOTS:
    void done(int result) override;

protected:
    // sendingText: the status while the message goes; failureText: the first line of
    // the connection-failure alert.
    MailDialog(const QString &title, const QSize &size, int iconNumber, const QString &sendingText,
               const QString &failureText);

    // Places the status group, the note and the buttons from the given top.
    void layoutLower(int top, const QString &note);
    // The mail to the submission address with that subject and body; a stop alert
    // and false when the settings do not allow one.
    bool send(const QString &subject, const QString &body);
    // Tells why the mail cannot go, under the failure text, in a stop alert; false
    // when the dialog closed meanwhile.
    bool tellRefusal(const QString &reason);
    // The server took the message.
    virtual void mailAccepted() {}

    void canBut_Action();

private:
    void ended();
    void failed();
    void stop(const QString &message, const QString &title = {});

    MailSender *m_sender;
    QString m_failureText;
    QString m_refusal;
    bool m_closed = false;
};
