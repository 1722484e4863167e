#pragma once

#include <QImage>
#include <QString>

#include "shared/cwebcam.h"
#include "webservice/cammail.h"
#include "webservice/maildialog.h"

class CPictScroller;
class QGroupBox;

// "Submit Vote": shows the webcam on show and its picture, and mails one vote for it
// to the submission address. Once the server has taken the mail, the webcam's
// address (as it was when the dialog opened) joins the vote record; a refused,
// failed or cancelled vote records nothing. A webcam whose fields the mail cannot
// carry is refused with a word before anything is sent.
class VoteCam final : public MailDialog
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(VoteCam)

public:
    // The open dialog, or a new one.
    static VoteCam *instance();
    ~VoteCam() override;

    // Takes the webcam and its picture (a null one leaves the preview empty) and
    // shows the dialog modally over the parent; returns once it has closed.
    void ShowModalWithin(QWidget *parent, const CWebCamPtr &cam, const QImage &picture);
    void fill(const CWebCamPtr &cam, const QImage &picture);

    QString body() const { return m_body; }

    QGroupBox *GroupBox2;
    CPictScroller *preview;

    void subBut_Action();

protected:
    void mailAccepted() override;

private:
    VoteCam();

    CamMail::Fields m_fields;
    QString m_body;
    QString m_url;
};
