/*
 * A modal dialog that checks a contact's ICQ state and posts a message to the configured web
 * pager, kept to one live instance through a guarded global pointer. The constructor lays out
 * fixed-position widgets and two sockets: estado fetches the status picture into a temp file,
 * which a decode pool reads into a coloured light, and icqSend posts the form. Every ending signal
 * of either socket stops its timer and queues the real handler, and a single-shot timer turns
 * silence into a failure. done runs the cleanup once, saving nick, e-mail and bounds, and every
 * handler that may run later returns on m_closed.
 */
#include "webservice/icqdlog.h"

#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>

#include "app/alerta.h"
#include "app/pictures.h"
#include "app/prefwindow.h"
#include "controls/accessiblecontrols.h"
#include "controls/macfont.h"
#include "controls/gradientcanvas.h"
#include "runtime/dialogseam.h"
#include "shared/camsocket.h"
#include "shared/decodepool.h"
#include "shared/picturecheck.h"
#include "shared/realeasyprefs.h"
#include "shared/serviceaddresses.h"
#include "webservice/icqform.h"

namespace {

// Tracks the live dialog; the QPointer turns null when it is destroyed and done clears it too, so
// instance then builds a new one.
QPointer<icqDlog> g_icqDlog;

// Preferences key of the dialog's bounds: read at the end of construction, written in done.
constexpr const char *kBoundsKey = "SendICQDlog";

// The dialog's own artwork where the resources have none: a speech bubble, and a
// dot in the colour of a state.
QPixmap bubbleIcon()
{
    // Drawn only when the colour icon resource comes back null; the 16 by 16 size matches the
    // icono label.
    QPixmap pixmap(16, 16);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QColor(30, 110, 40));
    painter.setBrush(QColor(120, 200, 110));
    painter.drawRoundedRect(QRectF(1.5, 1.5, 13, 9), 3, 3);
    const QPointF tail[] = {{4, 10}, {4, 14.5}, {8, 10}};
    painter.drawPolygon(tail, 3);
    return pixmap;
}

QPixmap stateIcon(IcqForm::Status status)
{
    const QColor colour = status == IcqForm::Status::Online    ? QColor(40, 190, 60)
                          : status == IcqForm::Status::Offline ? QColor(220, 40, 40)
                                                               : QColor(150, 150, 150);
    QPixmap pixmap(18, 18);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(colour.darker(150));
    painter.setBrush(colour);
    painter.drawEllipse(QRectF(2.5, 2.5, 13, 13));
    return pixmap;
}

QLabel *label(QWidget *parent, const char *name, const QString &text, const QRect &geometry)
{
    auto *label = new QLabel(text, parent);
    label->setObjectName(QLatin1String(name));
    label->setGeometry(geometry);
    return label;
}

QLineEdit *field(QWidget *parent, const char *name, const QRect &geometry)
{
    auto *field = new QLineEdit(parent);
    field->setObjectName(QLatin1String(name));
    field->setGeometry(geometry);
    return field;
}

// A button that Return never presses: a field's Return must not close the dialog.
QPushButton *button(QWidget *parent, const char *name, const QString &text, const QRect &geometry)
{
    auto *button = new QPushButton(text, parent);
    button->setObjectName(QLatin1String(name));
    button->setGeometry(geometry);
    button->setAutoDefault(false);
    button->setDefault(false);
    return button;
}

} // namespace

icqDlog *icqDlog::instance()
{
    // Creates the dialog on the first call and again after the previous one was closed and
    // deleted; otherwise the same instance comes back.
    if (!g_icqDlog)
        g_icqDlog = new icqDlog;
    return g_icqDlog;
}

icqDlog::icqDlog()
{
    setObjectName(QStringLiteral("icqDlog"));
    setWindowTitle(tr("Send ICQ Message"));
    setFixedSize(351, 253);

    CPattern1 = new GradientCanvas(this);
    CPattern1->setObjectName(QStringLiteral("CPattern1"));
    CPattern1->setGeometry(0, 0, 351, 27);
    icono = label(CPattern1, "icono", QString(), QRect(6, 5, 16, 16));
    icono->setAccessibleName(tr("Send ICQ Message")); // as the title beside it
    const QImage resource = Pictures::colorIcon(148);
    // The resource is scaled to 16 by 16 to fill the label; without one the drawn bubble is used.
    icono->setPixmap(resource.isNull() ? bubbleIcon() : QPixmap::fromImage(resource.scaled(16, 16)));
    titleText = label(CPattern1, "titleText", tr("Send ICQ Message"), QRect(28, 2, 300, 22));
    QFont titleFont(QStringLiteral("Helvetica"));
    titleFont.setPixelSize(16);
    titleFont.setBold(true);
    titleText->setFont(titleFont);
    auto *line = new QFrame(this);
    line->setObjectName(QStringLiteral("Line1"));
    line->setGeometry(0, 27, 351, 1);
    line->setStyleSheet(QStringLiteral("background: rgb(191, 191, 191);"));

    // Two lines fit between the header's rule and the group box.
    statusText = label(this, "statusText", QString(), QRect(10, 29, 190, 30));
    statusText->setWordWrap(true);
    // The unfitted font is kept so every showStatus fits from the same base size, not from a font
    // an earlier long text shrank.
    m_statusFont = statusText->font();
    checkBut = button(this, "checkBut", tr("&Check Status"), QRect(205, 34, 110, 22));
    imagen = label(this, "imagen", QString(), QRect(322, 36, 18, 18));
    showLight(std::nullopt);
    ChasingArrows1 = new QProgressBar(this);
    ChasingArrows1->setObjectName(QStringLiteral("ChasingArrows1"));
    ChasingArrows1->setGeometry(319, 37, 24, 16);
    ChasingArrows1->setRange(0, 0); // busy
    ChasingArrows1->setAccessibleName(tr("Checking Status"));
    AccessibleControls::setReadOnlyProgress(ChasingArrows1);
    ChasingArrows1->setTextVisible(false);
    // Shown only when a socket connects; statusEnded and sendFailed hide it again.
    ChasingArrows1->hide();

    GroupBox2 = new QGroupBox(tr("Message for "), this);
    GroupBox2->setObjectName(QStringLiteral("GroupBox2"));
    GroupBox2->setGeometry(10, 60, 331, 155);
    // Each label names its field to a screen reader.
    QLabel *fromLabel = label(GroupBox2, "StaticText1", tr("&From:"), QRect(10, 24, 40, 20));
    from = field(GroupBox2, "from", QRect(52, 22, 108, 22));
    fromLabel->setBuddy(from);
    QLabel *emailLabel = label(GroupBox2, "StaticText5", tr("&Email:"), QRect(166, 24, 40, 20));
    fromemail = field(GroupBox2, "fromemail", QRect(206, 22, 115, 22));
    emailLabel->setBuddy(fromemail);
    QLabel *subjectLabel = label(GroupBox2, "StaticText3", tr("Su&bject:"), QRect(10, 50, 54, 20));
    subject = field(GroupBox2, "subject", QRect(66, 48, 255, 22));
    subjectLabel->setBuddy(subject);
    QLabel *bodyLabel = label(GroupBox2, "StaticText4", tr("&Message:"), QRect(10, 74, 60, 18));
    body = new QPlainTextEdit(GroupBox2);
    bodyLabel->setBuddy(body);
    body->setObjectName(QStringLiteral("body"));
    body->setGeometry(10, 92, 311, 56);
    body->setTabChangesFocus(true);

    PushButton2 = button(this, "PushButton2", tr("Cancel"), QRect(185, 222, 75, 24));
    sendBut = button(this, "sendBut", tr("&Send"), QRect(266, 222, 75, 24));

    // Restores what done saved last time; empty when nothing was saved.
    from->setText(REALEasyPrefs::GetPrefString(QStringLiteral("icqNick"), QString()));
    fromemail->setText(REALEasyPrefs::GetPrefString(QStringLiteral("icqEmail"), QString()));

    estado = new CAMSocket(this);
    estado->setObjectName(QStringLiteral("estado"));
    icqSend = new CAMSocket(this);
    icqSend->setObjectName(QStringLiteral("icqSend"));
    icqSend->setMaxBodySize(Runtime::HTTPSocket::kListBodyLimit);
    m_decodes = new DecodePool(this);
    m_statusTimer = new QTimer(this);
    m_statusTimer->setSingleShot(true);
    // Both waits are single-shot and 30 seconds by default; setTimeout changes both together.
    m_statusTimer->setInterval(kTimeout);
    m_sendTimer = new QTimer(this);
    m_sendTimer->setSingleShot(true);
    m_sendTimer->setInterval(kTimeout);

    connect(checkBut, &QPushButton::clicked, this, &icqDlog::checkBut_Action);
    connect(sendBut, &QPushButton::clicked, this, &icqDlog::sendBut_Action);
    connect(PushButton2, &QPushButton::clicked, this, &icqDlog::PushButton2_Action);
    for (CAMSocket *socket : {estado, icqSend})
        connect(socket, &CAMSocket::Connected, ChasingArrows1, &QWidget::show);

    // Every ending of a request is handled from a queued call, once the socket is
    // done with it, so an alert may wait for the user.
    connect(estado, &CAMSocket::DownloadComplete, this,
            [this](const QString &, int status, const Runtime::InternetHeaders &, const QString &file) {
                // Stopping the timer first keeps a time-out from firing while the queued handler
                // waits its turn.
                m_statusTimer->stop();
                QMetaObject::invokeMethod(
                    this, [this, status, file] { estado_DownloadComplete(status, file); }, Qt::QueuedConnection);
            });
    // What failed is judged when it happens, the socket's word on it still at hand.
    auto statusFailedLater = [this](const QString &reason, const QString &logged) {
        m_statusTimer->stop();
        // logged is the socket's own text, written only to the warning log; reason alone reaches
        // the status line.
        qWarning("Oculora: the ICQ status could not be checked: %s", qUtf8Printable(logged));
        QMetaObject::invokeMethod(this, [this, reason] { statusFailed(reason); }, Qt::QueuedConnection);
    };
    // Reset before every request; it tells a pager that was reached but failed from one that was
    // never reached.
    connect(estado, &CAMSocket::Connected, this, [this] { m_statusConnected = true; });
    connect(estado, &CAMSocket::Error, this, [this, statusFailedLater] {
        // Where the proxy failed, or could not reach the pager, the socket's words say so,
        // naming the proxy.
        const bool saidBySocket =
            estado->proxyFailed() || estado->lastErrorCode() == CAMSocket::UnreachableThroughProxy;
        statusFailedLater(saidBySocket        ? estado->errorString()
                          : m_statusConnected ? tr("The pager sent no usable answer.")
                                              : tr("The pager could not be reached."),
                          estado->errorString());
    });
    // A cancelled request is shown and logged in the socket's own words.
    connect(estado, &CAMSocket::Cancelled, this,
            [this, statusFailedLater] { statusFailedLater(estado->errorString(), estado->errorString()); });
    // The same answer as before: the light shows it already.
    connect(estado, &CAMSocket::NoChange, this, [this] {
        m_statusTimer->stop();
        // Only the spinner and button are reset; the light keeps its earlier state.
        QMetaObject::invokeMethod(this, &icqDlog::statusEnded, Qt::QueuedConnection);
    });
    connect(m_statusTimer, &QTimer::timeout, this, [this, statusFailedLater] {
        // A proxy that could not be reached in that time is named, as the socket's own
        // time-outs name it; a silence once it has the request is the pager's.
        estado->abandonSilent(std::chrono::milliseconds(m_statusTimer->interval()));
        // Proxy failure is asked after abandoning, and m_statusConnected chooses between a silent
        // pager and one never reached.
        statusFailedLater(estado->proxyFailed() ? estado->errorString()
                          : m_statusConnected   ? tr("The pager did not answer.")
                                                : tr("The pager could not be reached."),
                          estado->errorString());
    });

    connect(icqSend, &CAMSocket::PageReceived, this,
            [this](const QString &, int status, const Runtime::InternetHeaders &, const QByteArray &content) {
                // The content is captured by value, so the queued handler still has it after the
                // signal returns.
                m_sendTimer->stop();
                QMetaObject::invokeMethod(
                    this, [this, status, content] { icqSend_PageReceived(status, content); }, Qt::QueuedConnection);
            });
    // One handler serves Error, Cancelled, NoChange and the time-out, so an unchanged answer also
    // counts as a failed send.
    auto sendFailedLater = [this] {
        m_sendTimer->stop();
        // A proxy that failed is named in the socket's words, judged while they are at hand.
        const QString reason = icqSend->proxyFailed() ? icqSend->errorString() : QString();
        QMetaObject::invokeMethod(this, [this, reason] { sendFailed(reason); }, Qt::QueuedConnection);
    };
    connect(icqSend, &CAMSocket::Error, this, sendFailedLater);
    connect(icqSend, &CAMSocket::Cancelled, this, sendFailedLater);
    connect(icqSend, &CAMSocket::NoChange, this, sendFailedLater);
    connect(m_sendTimer, &QTimer::timeout, this, [this, sendFailedLater] {
        icqSend->abandonSilent(std::chrono::milliseconds(m_sendTimer->interval()));
        sendFailedLater();
    });

    REALEasyPrefs::GetPrefWindow(QLatin1String(kBoundsKey), this);
    icqSend->Init();
    estado->Init();
}

icqDlog::~icqDlog()
{
    // done and statusEnded normally clear the file; this removes one still held when the dialog
    // goes without them.
    Utilidades::DeleteTempFile(m_statusFile);
}

void icqDlog::setTimeout(int ms)
{
    m_statusTimer->setInterval(ms);
    m_sendTimer->setInterval(ms);
}

void icqDlog::SendICQMessage(const QString &icqNumber, QWidget *parent)
{
    // The current window flags are passed along so the dialog stays a separate window over parent
    // rather than becoming a plain child widget.
    if (parent)
        setParent(parent, windowFlags());
    ICQnum = icqNumber;
    GroupBox2->setTitle(GroupBox2->title() + ICQnum);
    // The status check starts before the dialog shows, so the request runs while it opens.
    DoCheckStatus();
    QPointer<icqDlog> self(this);
    Runtime::DialogSeam::showModal(*this);
    // The dialog may be deleted while the modal loop runs; the guard keeps the rest from touching
    // it.
    if (!self)
        return;
    // When the loop ended without done having run, done(Rejected) runs the cleanup now.
    if (!m_closed)
        done(QDialog::Rejected);
    // Deleted through the event loop once the modal show has returned.
    deleteLater();
}

QString icqDlog::refusal() const
{
    // The pager setting is checked before the number, so without a pager the number is never
    // judged; " 12a " gives the invalid-number text.
    if (ServiceAddresses::fromPreferences().pager().isEmpty())
        return tr("No ICQ pager is set up (the setting \"PagerAddress\").");
    if (!IcqForm::number(ICQnum))
        return tr("\"%1\" is no valid ICQ number.").arg(ICQnum);
    return {};
}

void icqDlog::showStatus(const QString &text)
{
    const QSize room = statusText->contentsRect().size();
    const QFont font = MacFont::fittedWrapped(m_statusFont, text, room);
    statusText->setFont(font);
    // A text too long even for the smallest size ends in "…", whole in its tool tip.
    const QString shown = MacFont::elidedWrapped(text, font, room);
    statusText->setText(shown);
    // The tool tip is set only when the text had to be elided, and cleared otherwise.
    statusText->setToolTip(shown == text ? QString() : text);
}

void icqDlog::tell(const QString &message)
{
    Alerta alert(this);
    alert.showStop(message);
}

void icqDlog::DoCheckStatus()
{
    // An empty refusal also clears any earlier message from the status line.
    const QString reason = refusal();
    showStatus(reason);
    if (!reason.isEmpty())
        return;
    checkBut->setText(tr("&Checking Status"));
    checkBut->setEnabled(false);
    imagen->hide();
    // A decode still pending from an earlier answer is cancelled before that answer's file is
    // deleted and replaced.
    m_decodes->cancel();
    Utilidades::DeleteTempFile(m_statusFile);
    m_statusFile = Utilidades::GetNewTempFile();
    // The socket is closed and initialised again before each request, as icqSend is before each
    // post.
    estado->Close();
    estado->Init();
    // Reset before Get, so only this request's Connected sets it.
    m_statusConnected = false;
    // The number is dereferenced only because an empty refusal proved it valid: " 123 " asks for
    // pager + "/scripts/online.dll?icq=123&img=5".
    estado->Get(IcqForm::statusAddress(ServiceAddresses::fromPreferences().pager(), *IcqForm::number(ICQnum)),
                m_statusFile);
    m_statusTimer->start();
}

void icqDlog::estado_DownloadComplete(int httpStatus, const QString &file)
{
    // The queued call may arrive after done; a closed dialog ignores it.
    if (m_closed)
        return;
    // An error page may well be a picture too: only the pager's own answer tells a state.
    if (httpStatus < 200 || httpStatus >= 300) {
        qWarning("Oculora: the ICQ status could not be checked: the pager answered %d", httpStatus);
        // A 404 answer, for instance, ends as "The status could not be checked. The pager answered
        // with the HTTP status 404."
        statusFailed(tr("The pager answered with the HTTP status %1.").arg(httpStatus));
        return;
    }
    // Read off the GUI thread: the pager's server could send a picture slow to decode.
    m_decodes->run([file] { return IcqForm::status(Utilidades::OpenPicture(file)); },
                   [this](std::optional<IcqForm::Status> status) {
                       // The dialog may close while the picture decodes, so m_closed is checked
                       // again; the file name was captured by value.
                       if (m_closed)
                           return;
                       // A null picture makes IcqForm::status give none, which is told as no
                       // status picture.
                       if (!status) {
                           qWarning("Oculora: the ICQ status could not be checked: the answer is no picture");
                           statusFailed(tr("The pager's answer is no status picture."));
                           return;
                       }
                       showLight(status);
                       statusEnded();
                   });
}

void icqDlog::showLight(std::optional<IcqForm::Status> status)
{
    if (!status) {
        imagen->clear();
        imagen->setAccessibleName(tr("ICQ Status: Not Checked"));
        imagen->setToolTip(QString());
        return;
    }
    imagen->setPixmap(stateIcon(*status));
    // The light's colour said in words, for a screen reader too.
    const QString said = *status == IcqForm::Status::Online    ? tr("Online")
                         : *status == IcqForm::Status::Offline ? tr("Offline")
                                                               : tr("Unavailable");
    imagen->setAccessibleName(tr("ICQ Status: %1").arg(said));
    imagen->setToolTip(said);
}

void icqDlog::statusEnded()
{
    // Shared by success, failure and NoChange: it restores the button and spinner and drops the
    // downloaded file.
    if (m_closed)
        return;
    ChasingArrows1->hide();
    checkBut->setText(tr("&Check Status"));
    checkBut->setEnabled(true);
    imagen->show();
    Utilidades::DeleteTempFile(m_statusFile);
    m_statusFile.clear();
}

void icqDlog::statusFailed(const QString &reason)
{
    if (m_closed)
        return;
    // The light of an earlier check would pass for this one's.
    showLight(std::nullopt);
    statusEnded();
    // Run after statusEnded, so the status line ends with the reason, e.g. "The status could not
    // be checked. The pager did not answer."
    showStatus(tr("The status could not be checked. %1").arg(reason));
}

void icqDlog::DoSendMessage()
{
    // Unlike a status check, a refusal here is shown both in the status line and in an alert.
    const QString reason = refusal();
    showStatus(reason);
    if (!reason.isEmpty()) {
        tell(reason);
        return;
    }
    // Send stays disabled until sendFailed turns it back on; a successful send closes the dialog
    // instead.
    checkBut->setEnabled(false);
    imagen->hide();
    sendBut->setEnabled(false);
    // Each key and value is form-escaped and joined with "&" in this order; "to" is the validated
    // number.
    const QByteArray form = IcqForm::body({
        {QStringLiteral("from"), from->text()},
        {QStringLiteral("to"), *IcqForm::number(ICQnum)},
        {QStringLiteral("subject"), subject->text()},
        {QStringLiteral("fromemail"), fromemail->text()},
        {QStringLiteral("body"), body->toPlainText()},
    });
    icqSend->Close();
    icqSend->Init();
    icqSend->Post(IcqForm::messageAddress(ServiceAddresses::fromPreferences().pager()), form,
                  QLatin1String(IcqForm::kContentType));
    m_sendTimer->start();
}

void icqDlog::icqSend_PageReceived(int status, const QByteArray &content)
{
    if (m_closed)
        return;
    // A rejected answer gets the generic try-again message, as no reason is passed.
    if (!IcqForm::sent(status, content)) {
        sendFailed();
        return;
    }
    // Success beeps and accepts, which runs done and saves the preferences.
    Runtime::DialogSeam::beep();
    accept();
}

void icqDlog::sendFailed(const QString &reason)
{
    if (m_closed)
        return;
    ChasingArrows1->hide();
    // Check Status comes back before the alert; Send only after it, and only if the dialog is
    // still open.
    checkBut->setEnabled(true);
    imagen->show();
    // The alert may let the dialog close or be deleted; the guard and m_closed are checked after
    // it.
    QPointer<icqDlog> self(this);
    tell(reason.isEmpty() ? tr("The message could not be sent. Please try again.")
                          : tr("The message could not be sent. %1").arg(reason));
    if (self && !m_closed)
        sendBut->setEnabled(true);
}

void icqDlog::checkBut_Action()
{
    // Checked here too so the user also gets an alert; DoCheckStatus on its own only fills the
    // status line.
    if (!refusal().isEmpty()) {
        tell(refusal());
        return;
    }
    DoCheckStatus();
}

void icqDlog::sendBut_Action()
{
    DoSendMessage();
}

void icqDlog::PushButton2_Action()
{
    reject();
}

void icqDlog::done(int result)
{
    // The cleanup runs only on the first done; later calls just pass on to QDialog.
    if (!m_closed) {
        m_closed = true;
        // Sockets are closed and timers stopped first; handlers already queued still return on
        // m_closed.
        estado->Close();
        icqSend->Close();
        m_statusTimer->stop();
        m_sendTimer->stop();
        Utilidades::DeleteTempFile(m_statusFile);
        m_statusFile.clear();
        // The nick and e-mail typed are saved even when the dialog was cancelled.
        REALEasyPrefs::SetPrefString(QStringLiteral("icqNick"), from->text());
        REALEasyPrefs::SetPrefString(QStringLiteral("icqEmail"), fromemail->text());
        REALEasyPrefs::SetPrefWindow(QLatin1String(kBoundsKey), this);
        // The next contact gets a fresh dialog.
        if (g_icqDlog == this)
            g_icqDlog = nullptr;
    }
    QDialog::done(result);
}
