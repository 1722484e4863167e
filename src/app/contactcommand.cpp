/*
 * Turns the kind of a contact menu's choice into its action: mail links go to the link opener, ICQ
 * numbers to the application's parts, and a bad address to a warning box.
 */
#include "app/contactcommand.h"

#include <QMessageBox>

#include "app/app.h"
#include "app/appparts.h"
#include "app/linkopener.h"
#include "runtime/dialogseam.h"

namespace ContactCommand {

void run(const ContactMenu::Choice &choice, QWidget *parent)
{
    switch (choice.kind) {
    case ContactMenu::Choice::Kind::Mail:
        LinkOpener::open(choice.mailto, parent);
        break;
    case ContactMenu::Choice::Kind::Pager:
        // Without an application object a pager choice does nothing.
        if (App *app = App::instance())
            app->parts().sendICQMessage(choice.contact);
        break;
    // The braces give the box and the title a scope of their own within the switch.
    case ContactMenu::Choice::Kind::BadAddress: {
        const QString title = QObject::tr("Send a Message");
        QMessageBox box(QMessageBox::Warning, title, title, QMessageBox::Ok, parent);
        box.setObjectName(QStringLiteral("MailAddressError"));
        box.setInformativeText(
            QObject::tr("\"%1\" is not an e-mail address that can be written to.").arg(choice.contact));
        box.setWindowModality(Qt::ApplicationModal);
        Runtime::DialogSeam::showModal(box);
        break;
    }
    case ContactMenu::Choice::Kind::None:
        break;
    }
}

} // namespace ContactCommand
