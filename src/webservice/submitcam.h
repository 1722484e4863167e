#pragma once

#include <QString>

#include "shared/cwebcam.h"
#include "webservice/cammail.h"
#include "webservice/maildialog.h"

class QComboBox;
class QLineEdit;
class QPlainTextEdit;

// "Submit WebCam": proposes the webcam on show in the browser for the service's
// list of new webcams, by mail to the submission address of the remote settings.
// Commas cannot enter the fields that the list record separates with them; the
// info keeps its commas, and the address its own in the "%2C" form, so that it still
// names the same picture (a comma typed there is refused). Escape cancels; Return
// submits while Submit is enabled. A field the mail cannot carry is refused with a
// word before anything is sent, and the dialog stays open with the field in focus.
class SubmitCam final : public MailDialog
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SubmitCam)

public:
    static constexpr int kMaxNameLength = 31;

    // The open dialog, or a new one.
    static SubmitCam *instance();
    ~SubmitCam() override;

    // Fills the fields from what the browser shows (cam may be null) and shows the
    // dialog modally, over parent (the window it is opened from) when given; returns
    // once it has closed.
    void ShowModal(const CWebCamPtr &cam, const QString &urlText, int rate, QWidget *parent = nullptr);
    // Fills the fields as ShowModal does, without showing.
    void fill(const CWebCamPtr &cam, const QString &urlText, int rate);

    // The body as Submit composes it now.
    QString composeBody() const;

    QLineEdit *nameField;
    QComboBox *rateMenu;
    QPlainTextEdit *urlField;
    QLineEdit *emailField;
    QLineEdit *icqField;
    QPlainTextEdit *commentField;

    void subBut_Action();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    SubmitCam();

    void urlField_TextChange();
    int rateRow() const;
    CamMail::Fields fields() const;

    bool m_sending = false;
};
