/*
 * The update notice. instance() returns the open notice or builds a new one; the constructor lays
 * out the labels, appends both version texts through the _Open methods, connects the link to
 * Canvas2_Open, which titles it with the server address from preferences, and beeps.
 * WA_DeleteOnClose deletes the dialog when it closes, which clears g_open, so every later notice
 * is built afresh with the release number current then. ShowModal runs it modally and closes it
 * only if it still exists.
 */
#include "webservice/updatedlog.h"

#include <QApplication>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QStyle>

#include "app/linkopener.h"
#include "controls/curllinkbutton.h"
#include "runtime/dialogseam.h"
#include "shared/serviceaddresses.h"
#include "webservice/oculs.h"
#include "webservice/serverlists.h"

namespace {
// This pointer becomes null once the dialog has deleted itself on closing.
QPointer<updateDlog> g_open;
}

updateDlog *updateDlog::instance()
{
    if (!g_open)
        g_open = new updateDlog;
    return g_open;
}

updateDlog::updateDlog()
{
    setObjectName(QStringLiteral("updateDlog"));
    // With this flag, OK's accept() also deletes the dialog, which is why ShowModal checks that it
    // still exists.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(tr("Update Oculora"));
    setFixedSize(290, 224);

    newversion = new QLabel(this);
    newversion->setObjectName(QStringLiteral("newversion"));
    newversion->setGeometry(16, 14, 32, 32);
    newversion->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxInformation, nullptr, this).pixmap(32, 32));

    StaticText1 = new QLabel(tr("Oculora has detected that a newer version is available."), this);
    StaticText1->setObjectName(QStringLiteral("StaticText1"));
    StaticText1->setGeometry(62, 14, 212, 40);
    StaticText1->setWordWrap(true);

    StaticText3 = new QLabel(tr("Your Version is: "), this);
    StaticText3->setObjectName(QStringLiteral("StaticText3"));
    StaticText3->setGeometry(62, 62, 212, 18);
    // The version is appended to the label's text: "Your Version is: 2.0.0".
    StaticText3_Open();

    StaticText4 = new QLabel(tr("Updated Version is: "), this);
    StaticText4->setObjectName(QStringLiteral("StaticText4"));
    StaticText4->setGeometry(62, 82, 212, 18);
    // This reads the default window's version at construction; before the settings arrive it is 0,
    // shown as "0..".
    StaticText4_Open();

    StaticText2 = new QLabel(tr("You can download the updated version at the following site:"), this);
    StaticText2->setObjectName(QStringLiteral("StaticText2"));
    StaticText2->setGeometry(16, 112, 258, 36);
    StaticText2->setWordWrap(true);

    Canvas2 = new CURLLinkButton(this);
    Canvas2->setObjectName(QStringLiteral("Canvas2"));
    Canvas2->setGeometry(16, 152, 258, 17);
    // The link opens through LinkOpener, with this dialog as its parent.
    Canvas2->setUrlOpener([this](const QUrl &url) { return LinkOpener::open(url, this); });
    connect(Canvas2, &CURLLinkButton::Open, this, &updateDlog::Canvas2_Open);
    Canvas2->open();

    PushButton1 = new QPushButton(tr("OK"), this);
    PushButton1->setObjectName(QStringLiteral("PushButton1"));
    PushButton1->setGeometry(194, 186, 80, 24);
    PushButton1->setDefault(true);
    PushButton1->setAutoDefault(true);
    connect(PushButton1, &QPushButton::clicked, this, &updateDlog::PushButton1_Action);

    // It beeps once for each new notice, before the notice is shown.
    Runtime::DialogSeam::beep();
}

updateDlog::~updateDlog() = default;

void updateDlog::ShowModal()
{
    QPointer<updateDlog> self(this);
    Runtime::DialogSeam::showModal(*this);
    // It is closed only if the modal run did not already delete it.
    if (self)
        close();
}

void updateDlog::StaticText3_Open()
{
    StaticText3->setText(StaticText3->text() + ServerLists::versionText(ServerLists::kBuiltInVersion));
}

void updateDlog::StaticText4_Open()
{
    StaticText4->setText(StaticText4->text() + ServerLists::versionText(Oculs::instance()->version));
}

void updateDlog::Canvas2_Open()
{
    Canvas2->SetTitle(ServiceAddresses::fromPreferences().server());
}

void updateDlog::PushButton1_Action()
{
    accept();
}
