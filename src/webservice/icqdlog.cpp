#include "webservice/icqdlog.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QPointer>
#include <QVBoxLayout>

#include "runtime/dialogseam.h"

namespace {
QPointer<icqDlog> g_icqDlog;
}

icqDlog *icqDlog::instance()
{
    if (!g_icqDlog)
        g_icqDlog = new icqDlog;
    return g_icqDlog;
}

icqDlog::icqDlog()
{
    setObjectName(QStringLiteral("icqDlog"));
    setWindowTitle(tr("ICQ Message"));
    auto *layout = new QVBoxLayout(this);
    m_numberText = new QLabel(this);
    m_numberText->setObjectName(QStringLiteral("icqNumberText"));
    layout->addWidget(m_numberText);
    auto *notice = new QLabel(tr("Messages to ICQ contacts can't be sent from this version."), this);
    notice->setWordWrap(true);
    layout->addWidget(notice);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
    layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
}

icqDlog::~icqDlog() = default;

void icqDlog::SendICQMessage(const QString &icqNumber)
{
    m_icqNumber = icqNumber;
    m_numberText->setText(tr("ICQ# %1").arg(icqNumber));
    // The dialog stays for the next contact; deleting it on close would leave this
    // call holding a dialog that is gone once the modal loop returns.
    Runtime::DialogSeam::showModal(*this);
    hide();
}
