/*
 * Builds the fixed-size modal notice, with controls at fixed pixel positions: an icon, wrapped
 * text, a link button and a default Continue button. ShowModal hands the dialog to
 * Runtime::DialogSeam, and Continue accepts it.
 */
#include "app/qtdlog.h"

#include <QLabel>
#include <QPushButton>

#include "app/pictures.h"
#include "controls/curllinkbutton.h"
#include "runtime/dialogseam.h"

qtDlog::qtDlog(QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::WindowMinimizeButtonHint)
{
    setObjectName(QStringLiteral("qtDlog"));
    setWindowTitle(tr("Movie Support Missing"));
    setModal(true);
    setFixedSize(303, 170);

    auto *canvas1 = new QLabel(this);
    canvas1->setObjectName(QStringLiteral("Canvas1"));
    canvas1->setGeometry(7, 8, 32, 32);
    canvas1->setPixmap(Pictures::qt());

    auto *text = new QLabel(this);
    text->setObjectName(QStringLiteral("StaticText1"));
    text->setGeometry(53, 8, 244, 94);
    text->setWordWrap(true);
    text->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    text->setText(tr("Oculora requires FFmpeg with the x264 encoder to record webcams into movies. "
                     "It is not installed on this computer.\n\nGet FFmpeg at the following site:"));

    auto *link = new CURLLinkButton(this);
    link->setObjectName(QStringLiteral("Canvas2"));
    link->setGeometry(53, 106, 235, 14);
    // Connected before open() is called, so an Open emitted during that call already sets the
    // title.
    connect(link, &CURLLinkButton::Open, link, [link] { link->SetTitle(QString::fromLatin1(kDownloadAddress)); });
    link->open();

    auto *button = new QPushButton(tr("Continue"), this);
    button->setObjectName(QStringLiteral("PushButton1"));
    button->setGeometry(220, 138, 69, 24);
    // As the default button, it is the one Enter presses.
    button->setDefault(true);
    connect(button, &QPushButton::clicked, this, &qtDlog::PushButton1_Action);
}

void qtDlog::ShowModal()
{
    Runtime::DialogSeam::showModal(*this);
}

void qtDlog::PushButton1_Action()
{
    // Closes the dialog with the Accepted result.
    accept();
}
