/*
 * A base dialog that sends one mail through MailSender and shows its progress: a header, a status
 * box with a step bar, a note and two buttons placed by layoutLower. send takes the server and
 * address from the Oculs link and the preferences, lets MailSender::refusal veto the mail before
 * anything starts, then hands it to the sender. The sender's signals fill the status line, keep a
 * refusal and, queued, end the dialog through ended or failed. Each ending goes through done,
 * which marks the dialog closed and aborts the sender once; later handlers return on m_closed.
 */
#include "webservice/maildialog.h"

#include <algorithm>

#include <QGroupBox>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QStyle>

#include "app/alerta.h"
#include "app/pictures.h"
#include "controls/accessiblecontrols.h"
#include "controls/gradientcanvas.h"
#include "controls/macfont.h"
#include "shared/serviceaddresses.h"
#include "webservice/oculs.h"

MailDialog::MailDialog(const QString &title, const QSize &size, int iconNumber, const QString &sendingText,
                       const QString &failureText)
    : m_sender(new MailSender(sendingText, this)), m_failureText(failureText)
{
    setWindowTitle(title);
    setFixedSize(size);
    setModal(true);

    CPattern1 = new GradientCanvas(this);
    CPattern1->setObjectName(QStringLiteral("CPattern1"));
    CPattern1->setGeometry(0, 0, size.width(), 27);
    icono = new QLabel(CPattern1);
    icono->setObjectName(QStringLiteral("icono"));
    icono->setGeometry(6, 5, 16, 16);
    // The pictures are read by what they stand for.
    icono->setAccessibleName(title);
    const QImage resource = Pictures::colorIcon(iconNumber);
    // A standard information icon stands in when the numbered resource is null.
    icono->setPixmap(resource.isNull() ? style()->standardIcon(QStyle::SP_MessageBoxInformation).pixmap(16, 16)
                                       : QPixmap::fromImage(resource.scaled(16, 16)));
    titleText = new QLabel(CPattern1);
    titleText->setObjectName(QStringLiteral("titleText"));
    titleText->setGeometry(28, 2, size.width() - 36, 22);
    titleText->setTextFormat(Qt::PlainText);
    QFont titleFont(QStringLiteral("Helvetica"));
    titleFont.setPixelSize(16);
    titleFont.setBold(true);
    titleText->setFont(titleFont);
    auto *line = new QFrame(this);
    line->setObjectName(QStringLiteral("Line1"));
    line->setGeometry(0, 27, size.width(), 1);
    line->setStyleSheet(QStringLiteral("background: rgb(191, 191, 191);"));

    GroupBox1 = new QGroupBox(tr("Status"), this);
    GroupBox1->setObjectName(QStringLiteral("GroupBox1"));
    statusText = new QLabel(tr("Idle"), GroupBox1);
    statusText->setObjectName(QStringLiteral("statusText"));
    ProgressBar1 = new QProgressBar(GroupBox1);
    ProgressBar1->setObjectName(QStringLiteral("ProgressBar1"));
    ProgressBar1->setAccessibleName(tr("Sending Progress"));
    AccessibleControls::setReadOnlyProgress(ProgressBar1);
    // Steps 0 to 7 come from the sender's status signal through updateStatus; send resets it to 0.
    ProgressBar1->setRange(0, 7);
    ProgressBar1->setValue(0);
    ProgressBar1->setTextVisible(false);
    ProgressBar1->hide();
    Canvas1 = new QLabel(this);
    Canvas1->setObjectName(QStringLiteral("Canvas1"));
    Canvas1->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxInformation).pixmap(32, 32));
    Canvas1->setAccessibleName(tr("Note"));
    StaticText5 = new QLabel(this);
    StaticText5->setObjectName(QStringLiteral("StaticText5"));
    StaticText5->setWordWrap(true);
    QFont small = StaticText5->font();
    small.setPointSize(10);
    StaticText5->setFont(small);
    statusText->setFont(small);
    canBut = new QPushButton(tr("Cancel"), this);
    canBut->setObjectName(QStringLiteral("canBut"));
    subBut = new QPushButton(this);
    subBut->setObjectName(QStringLiteral("subBut"));
    canBut->setAutoDefault(false);
    subBut->setAutoDefault(false);
    // Only the submit button is default, so Return presses it; Cancel never takes that role from
    // focus.
    subBut->setDefault(true);
    connect(canBut, &QPushButton::clicked, this, &MailDialog::canBut_Action);

    connect(m_sender, &MailSender::status, this, &MailDialog::updateStatus);
    // A refusal is only stored here; ended shows it and closes the dialog rejected.
    connect(m_sender, &MailSender::refused, this, [this](const QString &message) { m_refusal = message; });
    connect(m_sender, &MailSender::accepted, this, [this] { mailAccepted(); });
    // Queued, so the dialog may show an alert or close after the sender's own signal has returned.
    connect(m_sender, &MailSender::finished, this, &MailDialog::ended, Qt::QueuedConnection);
    connect(m_sender, &MailSender::connectionFailed, this, &MailDialog::failed, Qt::QueuedConnection);
}

MailDialog::~MailDialog() = default;

// top comes from the caller; the 58-pixel status box sits there, with icon and note just below.
// With a height of 220 and top 100 the buttons sit at 186 and the note gets min(44, 186 - 2 - 164)
// = 20 pixels.
void MailDialog::layoutLower(int top, const QString &note)
{
    const int w = width();
    GroupBox1->setGeometry(10, top, w - 20, 58);
    statusText->setGeometry(10, 22, w - 40, 16);
    ProgressBar1->setGeometry(10, 38, w - 40, 12);
    Canvas1->setGeometry(12, top + 68, 37, 32);
    const int buttonsTop = height() - 34;
    StaticText5->setText(note);
    // The note ends above the buttons, in a smaller font where it needs one.
    StaticText5->setGeometry(56, top + 64, w - 66, std::min(44, buttonsTop - 2 - (top + 64)));
    // The fitted font starts from the label's current font, set to 10 points in the constructor.
    StaticText5->setFont(MacFont::fittedWrapped(StaticText5->font(), note, StaticText5->size()));
    canBut->setGeometry(w - 190, buttonsTop, 85, 24);
    subBut->setGeometry(w - 95, buttonsTop, 85, 24);
}

void MailDialog::updateStatus(const QString &text, int step)
{
    statusText->setText(text);
    ProgressBar1->setValue(step);
}

bool MailDialog::send(const QString &subject, const QString &body)
{
    Oculs *link = Oculs::instance();
    const ServiceAddresses::MailHost server = ServiceAddresses::fromPreferences().mailServer(link->submitserver);
    // The link's submitmail fills both address fields of the mail.
    const MailSender::Mail mail{server.host, server.port, link->submitmail, link->submitmail, subject, body};
    const QString reason = MailSender::refusal(mail);
    if (!reason.isEmpty()) {
        // The alert may end the dialog itself; done runs here only when it is still open, and
        // false tells the caller nothing was sent.
        if (tellRefusal(reason))
            done(QDialog::Rejected);
        return false;
    }
    updateStatus(tr("Connecting…"), 0);
    ProgressBar1->show();
    m_sender->start(mail);
    return true;
}

bool MailDialog::tellRefusal(const QString &reason)
{
    QPointer<MailDialog> self(this);
    stop(m_failureText + QLatin1String("\n\n") + reason);
    return self && !m_closed;
}

void MailDialog::stop(const QString &message, const QString &title)
{
    Alerta alert(this);
    if (!title.isEmpty())
        alert.setWindowTitle(title);
    alert.showStop(message);
}

void MailDialog::ended()
{
    if (m_closed)
        return;
    if (!m_refusal.isEmpty()) {
        QPointer<MailDialog> self(this);
        Alerta box(this);
        box.showQuestion(Alerta::NoIcon, m_refusal, tr("OK"), QString(), QString());
        if (!self || m_closed)
            return;
    }
    // A stored refusal turns a finished sending into a rejection, after the user has seen it in a
    // box with OK only.
    done(m_refusal.isEmpty() ? QDialog::Accepted : QDialog::Rejected);
}

void MailDialog::failed()
{
    if (m_closed)
        return;
    QPointer<MailDialog> self(this);
    stop(m_failureText + QLatin1String("\n\n") + tr("Can not connect with the Oculora server.")
             + tr(" Please try again later."),
         tr("Connection Problem"));
    if (self && !m_closed)
        done(QDialog::Rejected);
}

void MailDialog::canBut_Action()
{
    reject();
}

void MailDialog::done(int result)
{
    if (!m_closed) {
        m_closed = true;
        // Aborting on the first done stops a running send whether the user cancelled or a refusal
        // or failure closed the dialog.
        m_sender->abort();
    }
    QDialog::done(result);
}
