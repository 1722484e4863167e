#include "app/linkopener.h"

#include <QApplication>
#include <QPointer>
#include <QUrl>

#include "app/alerta.h"
#include "runtime/credentials.h"
#include "runtime/dialogseam.h"
#include "runtime/nativename.h"

namespace LinkOpener {

namespace {

// Says in the window that nothing opened the address.
void tell(const QUrl &url, QWidget *parent)
{
    const QString shown = url.toDisplayString();
    const QString scheme = url.scheme().toLower();
    qWarning("Cannot open %s", qUtf8Printable(shown));
    QString message;
    if (url.isLocalFile())
        message = QObject::tr("No file manager could be started to show the folder \"%1\". Install or set up a "
                              "file manager on this computer, or open that folder in yours.")
                      .arg(url.toLocalFile());
    else if (scheme == u"mailto")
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
}

// An opener that ran and found nothing to open the address with: told as when there is
// none, once the opener is done with.
std::function<void(bool)> tellWhenFailed(const QUrl &address, QWidget *parent)
{
    const QPointer<QWidget> window(parent);
    return [address, window](bool succeeded) {
        if (!succeeded)
            QMetaObject::invokeMethod(
                qApp, [address, window] { tell(address, window); }, Qt::QueuedConnection);
    };
}

} // namespace

bool open(const QUrl &url, QWidget *parent)
{
    // A login written into the address goes to no other program (a command line is
    // there for every user of the computer to read), and into no message or log.
    const QUrl address = Credentials::withoutUserInfo(url);
    if (Runtime::DialogSeam::openUrl(address, tellWhenFailed(address, parent)))
        return true;
    tell(address, parent);
    return false;
}

bool openFolder(const QString &path, QWidget *parent)
{
    const QUrl address = Runtime::NativeName::fileUrl(path);
    if (Runtime::DialogSeam::openLocalFolder(path, tellWhenFailed(address, parent)))
        return true;
    tell(address, parent);
    return false;
}

} // namespace LinkOpener
