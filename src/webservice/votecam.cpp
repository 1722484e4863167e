#include "webservice/votecam.h"

#include <QCoreApplication>
#include <QDir>
#include <QGroupBox>
#include <QLabel>
#include <QPointer>
#include <QPushButton>

#include "app/alerta.h"
#include "app/app.h"
#include "controls/cpictscroller.h"
#include "runtime/credentials.h"
#include "runtime/dialogseam.h"
#include "shared/voterecord.h"

namespace {

QPointer<VoteCam> g_voteCam;

} // namespace

VoteCam *VoteCam::instance()
{
    if (!g_voteCam)
        g_voteCam = new VoteCam;
    return g_voteCam;
}

VoteCam::VoteCam()
    : MailDialog(tr("Submit Vote"), QSize(374, 415), 156, tr("Sending Vote…"), tr("The vote could not be sent."))
{
    setObjectName(QStringLiteral("VoteCam"));
    titleText->setText(tr("Vote"));
    GroupBox2 = new QGroupBox(tr("Current Webcam Picture"), this);
    GroupBox2->setObjectName(QStringLiteral("GroupBox2"));
    GroupBox2->setGeometry(10, 34, 354, 246);
    preview = new CPictScroller(GroupBox2);
    preview->setObjectName(QStringLiteral("preview"));
    preview->setGeometry(10, 22, 334, 216);
    preview->SetFitPicture(true);
    preview->setFrameRoom(true);
    // Opened now: its first showing would otherwise clear the picture fill() gives it.
    preview->open();
    layoutLower(288, tr("Votes are reviewed on a daily basis. Results for the Top 20 webcams are available under "
                        "the \"TopCams\" menu."));
    subBut->setText(tr("&Vote"));
    connect(subBut, &QPushButton::clicked, this, &VoteCam::subBut_Action);
}

VoteCam::~VoteCam() = default;

void VoteCam::ShowModalWithin(QWidget *parent, const CWebCamPtr &cam, const QImage &picture)
{
    // A sheet in place of a dialog: the two types or-ed together make another (a drawer),
    // which would open where the window system puts a new window, not over its own.
    if (parent)
        setParent(parent, (windowFlags() & ~Qt::WindowType_Mask) | Qt::Sheet);
    fill(cam, picture);
    QPointer<VoteCam> self(this);
    Runtime::DialogSeam::showModal(*this);
    if (!self)
        return;
    done(result());
    // The next vote gets a new dialog even before this one is deleted: a closed one
    // would send its mail and never end.
    if (g_voteCam == this)
        g_voteCam = nullptr;
    deleteLater();
}

void VoteCam::fill(const CWebCamPtr &cam, const QImage &picture)
{
    const CWebCam shown = cam ? *cam : CWebCam();
    titleText->setText(tr("Vote ") + App::GetQuoted(shown.wcName));
    m_fields = CamMail::fieldsOf(shown);
    m_body = CamMail::voteBody(shown, QCoreApplication::applicationVersion());
    m_url = shown.wcURL;
    preview->SetPicture(picture);
    subBut->setEnabled(cam != nullptr);
}

void VoteCam::subBut_Action()
{
    if (!subBut->isEnabled())
        return;
    subBut->setEnabled(false);
    // The webcam's fields cannot be changed here: a vote the mail cannot carry ends.
    if (QString unsent; CamMail::unsentField(m_fields, &unsent) != CamMail::Field::None) {
        if (tellRefusal(unsent))
            done(QDialog::Rejected);
        return;
    }
    send(QStringLiteral("Vote Cam"), m_body);
}

void VoteCam::mailAccepted()
{
    QString error;
    if (VoteRecord::record(m_url, VoteRecord::path(), &error))
        return;
    qWarning("Oculora: the vote for %s was sent but not recorded in %s: %s", qUtf8Printable(Credentials::withoutUserInfo(m_url)),
             qUtf8Printable(VoteRecord::path()), qUtf8Printable(error));
    // Told once the socket is done; the alert outlives the dialog if need be.
    QMetaObject::invokeMethod(
        qApp,
        [error] {
            Alerta alert(App::dialogParent());
            alert.showStop(tr("The vote was sent but could not be recorded in the file \"%1\".")
                               .arg(QDir::toNativeSeparators(VoteRecord::path()))
                           + QLatin1String("\n\n") + error);
        },
        Qt::QueuedConnection);
}
