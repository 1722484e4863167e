/*
 * A mail dialog that proposes a webcam. instance() returns the live dialog or makes one; ShowModal
 * fills it, runs it modally, then detaches it from instance() and deletes it later. Commas are
 * kept out in three ways: a textChanged handler strips them from the single-line fields, the event
 * filter refuses a typed comma in the address, and the address handler encodes commas that get in
 * by other means. Submit is enabled only while the address is not blank; subBut_Action checks the
 * fields with CamMail, locks them and hands the subject and body to MailDialog::send.
 */
#include "webservice/submitcam.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>

#include "controls/characterlimit.h"
#include "controls/labelledcombobox.h"
#include "runtime/dialogseam.h"
#include "shared/utilidades.h"

namespace {

// The QPointer clears itself once the dialog is destroyed, so instance() builds a fresh one after
// deleteLater has run.
QPointer<SubmitCam> g_submitCam;

// Drops the commas a paste brought into a field that must hold none.
void dropCommas(QLineEdit *field)
{
    // setText below emits textChanged again; this early return ends that second call.
    if (!field->text().contains(u','))
        return;
    const int cursor = field->cursorPosition();
    field->setText(QString(field->text()).remove(u','));
    // The cursor is clamped to the shorter text: "ab,c" with the cursor at 4 becomes "abc" with
    // the cursor at 3.
    field->setCursorPosition(std::min(cursor, int(field->text().size())));
    Runtime::DialogSeam::beep();
}

} // namespace

SubmitCam *SubmitCam::instance()
{
    if (!g_submitCam)
        g_submitCam = new SubmitCam;
    return g_submitCam;
}

SubmitCam::SubmitCam()
    : MailDialog(tr("Submit WebCam"), QSize(366, 372), 136, tr("Sending WebCam Data…"),
                 tr("The webcam could not be sent."))
{
    setObjectName(QStringLiteral("SubmitCam"));
    titleText->setText(tr("Submit a New WebCam"));

    auto *box = new QGroupBox(tr("WebCam Information"), this);
    box->setObjectName(QStringLiteral("GroupBox2"));
    box->setGeometry(10, 34, 346, 186);
    // Each label names its field for a screen reader, which would read the box's title
    // for every field otherwise.
    auto label = [box](const QString &text, int y, QWidget *field) {
        auto *label = new QLabel(text, box);
        // A label of two lines gets the height of two.
        label->setGeometry(8, y, 82, 20 * int(text.count(u'\n') + 1));
        label->setAlignment(Qt::AlignRight | Qt::AlignTop);
        label->setBuddy(field);
        if (text.contains(u'\n'))
            field->setAccessibleName(QString(text).remove(u'&').simplified());
    };
    nameField = new QLineEdit(box);
    nameField->setObjectName(QStringLiteral("nameField"));
    nameField->setGeometry(94, 22, 130, 22);
    CharacterLimit::install(nameField, kMaxNameLength);
    label(tr("&Name:"), 24, nameField);
    rateMenu = new LabelledComboBox(box);
    rateMenu->setObjectName(QStringLiteral("rateMenu"));
    rateMenu->setAccessibleName(tr("Update"));
    rateMenu->setGeometry(230, 22, 108, 22);
    rateMenu->addItems({tr("15 Seconds"), tr("30 Seconds"), tr("1 Minute"), tr("2 Minutes"), tr("5 Minutes"),
                        tr("15 Minutes"), tr("30 Minutes")});
    // The separator takes row 7, after the seven rates, so "Immediately" is row 8, which fill's
    // rate == 8 case selects.
    rateMenu->insertSeparator(7);
    rateMenu->addItem(tr("Immediately"));
    urlField = new QPlainTextEdit(box);
    urlField->setObjectName(QStringLiteral("urlField"));
    urlField->setGeometry(94, 48, 244, 40);
    urlField->setTabChangesFocus(true);
    label(tr("&Picture's\nURL:"), 50, urlField);
    emailField = new QLineEdit(box);
    emailField->setObjectName(QStringLiteral("emailField"));
    emailField->setGeometry(94, 94, 244, 22);
    label(tr("&Email:"), 96, emailField);
    icqField = new QLineEdit(box);
    icqField->setObjectName(QStringLiteral("icqField"));
    icqField->setGeometry(94, 120, 244, 22);
    label(tr("IC&Q#:"), 122, icqField);
    commentField = new QPlainTextEdit(box);
    commentField->setObjectName(QStringLiteral("commentField"));
    commentField->setGeometry(94, 146, 244, 34);
    commentField->setTabChangesFocus(true);
    label(tr("Webcam &Info:"), 148, commentField);

    layoutLower(226, tr("Submitted webcams are reviewed and appear automatically under the \"NewCams\" menu of all "
                        "Oculora users."));
    subBut->setText(tr("&Submit"));
    subBut->setEnabled(false);

    for (QLineEdit *field : {nameField, emailField, icqField})
        connect(field, &QLineEdit::textChanged, field, [field] { dropCommas(field); });
    // The filter sees key presses before the text edits do, so eventFilter can swallow them.
    urlField->installEventFilter(this);
    commentField->installEventFilter(this);
    connect(urlField, &QPlainTextEdit::textChanged, this, &SubmitCam::urlField_TextChange);
    connect(subBut, &QPushButton::clicked, this, &SubmitCam::subBut_Action);
}

SubmitCam::~SubmitCam() = default;

void SubmitCam::ShowModal(const CWebCamPtr &cam, const QString &urlText, int rate, QWidget *parent)
{
    if (parent)
        setParent(parent, windowFlags());
    fill(cam, urlText, rate);
    QPointer<SubmitCam> self(this);
    Runtime::DialogSeam::showModal(*this);
    // The dialog may be destroyed during the modal run; then nothing more of it is touched.
    if (!self)
        return;
    // It is rejected if it is still shown, or closed with no result.
    if (isVisible() || result() == 0)
        done(QDialog::Rejected);
    // The next command gets a new dialog even before this one is deleted.
    if (g_submitCam == this)
        g_submitCam = nullptr;
    deleteLater();
}

void SubmitCam::fill(const CWebCamPtr &cam, const QString &urlText, int rate)
{
    if (cam) {
        // The webcam's own name goes whole, as the vote sends it.
        CharacterLimit::of(nameField)->setTextWhole(cam->wcName);
        emailField->setText(cam->wcEmail);
        icqField->setText(cam->wcICQ);
        commentField->setPlainText(cam->wcInfo);
    }
    urlField->setPlainText(urlText);
    // Rows 0–6 are the rates, 7 the separator and 8 "Immediately"; any other rate, 7 included,
    // selects row 0, "15 Seconds".
    rateMenu->setCurrentIndex(rate >= 0 && rate <= 6 ? rate : rate == 8 ? 8 : 0);
    urlField_TextChange();
}

int SubmitCam::rateRow() const
{
    return rateMenu->currentIndex();
}

CamMail::Fields SubmitCam::fields() const
{
    // Braced in the order of CamMail::Fields' members.
    return {nameField->text(), rateRow(), urlField->toPlainText(), commentField->toPlainText(), emailField->text(),
            icqField->text()};
}

QString SubmitCam::composeBody() const
{
    return CamMail::submissionBody(fields(), QCoreApplication::applicationVersion());
}

bool SubmitCam::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::KeyPress) {
        const auto *key = static_cast<QKeyEvent *>(event);
        const bool comma = key->text() == QLatin1String(",");
        const bool lineEnd = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
        // Returning true swallows the key: a typed comma in the address, Return or Enter in the
        // info. A comma in the info is allowed.
        if ((watched == urlField && comma) || (watched == commentField && lineEnd)) {
            Runtime::DialogSeam::beep();
            return true;
        }
    }
    return MailDialog::eventFilter(watched, event);
}

void SubmitCam::urlField_TextChange()
{
    const QString text = urlField->toPlainText();
    if (text.contains(u',')) {
        // The address filled in, pasted or dropped keeps naming the same picture: its
        // commas go in the form the record can carry. The typed comma never gets here.
        const int cursor = urlField->textCursor().position();
        // Each comma before the cursor grows by the encoded form's length minus one; with a
        // three-character form, a cursor at 10 after two commas moves to 14.
        const qsizetype before = QStringView(text).left(cursor).count(u',');
        // The blocker keeps setPlainText from calling this handler again.
        QSignalBlocker block(urlField);
        urlField->setPlainText(QString(text).replace(u',', QLatin1String(CamMail::kEncodedComma)));
        QTextCursor moved = urlField->textCursor();
        moved.setPosition(int(cursor + before * (qsizetype(qstrlen(CamMail::kEncodedComma)) - 1)));
        urlField->setTextCursor(moved);
    }
    // While sending, Submit stays disabled whatever the address holds.
    if (!m_sending)
        subBut->setEnabled(!Utilidades::isBlank(urlField->toPlainText()));
}

void SubmitCam::subBut_Action()
{
    if (m_sending || Utilidades::isBlank(urlField->toPlainText()))
        return;
    // Nothing goes that would arrive changed; the fields stay open for another try.
    QString unsent;
    const CamMail::Field field = CamMail::unsentField(fields(), &unsent);
    if (field != CamMail::Field::None) {
        // Indexed by the value of the field that was refused; value 0 is None, which returns
        // above.
        QWidget *const shown[] = {nullptr, nameField, commentField, emailField, icqField};
        shown[int(field)]->setFocus();
        tellRefusal(unsent);
        return;
    }
    m_sending = true;
    // The fields are locked so that the text being sent cannot change during the send.
    subBut->setEnabled(false);
    nameField->setReadOnly(true);
    urlField->setReadOnly(true);
    commentField->setReadOnly(true);
    rateMenu->setEnabled(false);
    send(QStringLiteral("Submited Cam"), composeBody());
}
