#include "app/linkopener.h"

#include <QApplication>
#include <QUrl>

#include "app/alerta.h"
#include "runtime/dialogseam.h"

namespace LinkOpener {

bool open(const QUrl &url, QWidget *parent)
{
    if (Runtime::DialogSeam::openUrl(url))
        return true;
    // A login written into the address is never shown.
    const QString shown = url.toDisplayString(QUrl::RemoveUserInfo);
    const QString scheme = url.scheme().toLower();
    qWarning("Cannot open %s", qUtf8Printable(shown));
    QString message;
    if (scheme == u"mailto")
        message = QObject::tr("No mail program could be started to write to \"%1\". Set up a mail program on "
                              "this computer, or write to that address from yours.")
                      .arg(url.path());
    else if (scheme == u"http" || scheme == u"https")
        message = QObject::tr("No web browser could be started to show \"%1\". Install or set up a web browser "
                              "on this computer, or open that address in yours.")
                      .arg(shown);
    else
        message = QObject::tr("\"%1\" cannot be opened: only web and mail addresses are.").arg(shown);
    Alerta alert(parent ? parent : QApplication::activeWindow());
    alert.setObjectName(QStringLiteral("LinkNotOpened"));
    alert.setWindowTitle(QObject::tr("Open Link"));
    alert.showStop(message);
    return false;
}

} // namespace LinkOpener
