#include "tools/webcamcheck.h"

#include <unistd.h>

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include "runtime/atomicfile.h"
#include "runtime/credentials.h"
#include "runtime/httpsocket.h"
#include "shared/cwebcam.h"
#include "shared/downloadproxy.h"
#include "shared/picturecheck.h"
#include "shared/utilidades.h"

namespace WebCamCheck {

namespace {

QString tr(const char *text)
{
    return QCoreApplication::translate("CheckCamsWin", text);
}

// A new empty file for one download, readable by the user alone, named as the program's
// temporary files are: one that a killed run leaves is known and removed as theirs.
QString newTempFile(const QString &tempFolder)
{
    if (tempFolder.isEmpty())
        return Utilidades::GetNewTempFile();
    QString name;
    const int fd = Runtime::createTemporaryBeside(tempFolder + QStringLiteral("/check"), 0600, &name);
    if (fd < 0)
        return Utilidades::GetNewTempFile();
    ::close(fd);
    return name;
}

} // namespace

QString unavailable()
{
    return tr("Unavailable (May be Temporarily)");
}

QString noPicture()
{
    return tr("No Picture");
}

QString folderIsEmpty()
{
    return tr("Folder is Empty");
}

QString needsLogin()
{
    return tr("Needs a Login");
}

QString noWebAddress()
{
    return tr("No Web Address");
}

QString unreadableLinkFile(const QString &path)
{
    if (QFileInfo(path).size() > CWebCam::maxLinkFileSize)
        return tr("Link File Too Large");
    return tr("Link File Cannot be Read");
}

double ageLimitOfRow(int row)
{
    constexpr double day = 86400;
    switch (row) {
    case 2:
        return 7 * day;
    case 3:
        return 30 * day;
    case 4:
        return 90 * day;
    case 5:
        return 180 * day;
    case 6:
        return 365 * day;
    default:
        return 0;
    }
}

QString requestAddress(const QString &wcURL)
{
    QString address = wcURL.trimmed();
    const qsizetype separator = address.indexOf(QLatin1String("://"));
    if (separator < 0) {
        // "host:port/path" has no scheme; "mailto:…" and the like have one.
        static const QRegularExpression otherScheme(QStringLiteral("^[A-Za-z][A-Za-z0-9+.-]*:(?!\\d+(/|$))"));
        if (otherScheme.match(address).hasMatch())
            return {};
        address = Utilidades::FormatURL(address);
    }
    // Nothing, a server of no name, bytes that name none: as the socket would refuse it.
    return Runtime::HTTPSocket::refusalOf(address).isEmpty() ? address : QString();
}

QString outdatedReason(const QString &lastModified, const QDateTime &now, double limitSeconds)
{
    const QDateTime modified = Utilidades::ParseHTTPDate(lastModified);
    if (!modified.isValid() || limitSeconds <= 0)
        return {};
    const double age = double(modified.secsTo(now));
    if (!(limitSeconds < age))
        return {};
    return tr("Outdated ") + Utilidades::DiffDates(now, modified);
}

Result test(const QString &wcURL, double limitSeconds, const QDateTime &now, const QString &tempFolder,
            const Timeouts &timeouts, const QString &credentials)
{
    const QString address = requestAddress(wcURL);
    if (address.isEmpty())
        return {noWebAddress(), {}};
    const QString file = newTempFile(tempFolder);
    if (file.isEmpty())
        return {unavailable(), {}};
    Result result;
    QString &reason = result.reason;
    {
        Runtime::HTTPSocket client;
        client.setMaxBodySize(Runtime::HTTPSocket::kPictureBodyLimit);
        // The HEAD request is held to the same overall limit as the GET.
        client.setWaitLimit(timeouts.getLimit);
        client.setWaitClock(timeouts.clock);
        // Where the proxy is the only way out, a direct request would fail every webcam
        // and offer them all for the Trash.
        DownloadProxy::follow(client);
        // A webcam with a login is reached as the browser reaches it, or it would be
        // listed as failing and offered for deletion.
        if (!credentials.isEmpty()) {
            QObject::connect(&client, &Runtime::HTTPSocket::AuthenticationRequired, &client,
                             [&credentials](const Runtime::InternetHeaders &, Runtime::HTTPCredentials *login) {
                                 Credentials::answer(credentials, login);
                             },
                             Qt::DirectConnection);
        }
        int status = 0;
        QObject::connect(&client, &Runtime::HTTPSocket::DownloadComplete, &client,
                         [&status](const QString &, int httpStatus) { status = httpStatus; }, Qt::DirectConnection);
        if (!client.Get(address, file, timeouts.getSilence)) {
            if (client.proxyFailed())
                result.proxyFailure = client.errorString();
            else
                reason = unavailable();
        } else if (status == 401) {
            // The server is there and keeps its picture for those it knows.
            reason = needsLogin();
        } else if (Utilidades::OpenPicture(file).isNull()) {
            reason = noPicture();
        } else if (limitSeconds > 0) {
            if (const std::optional<Runtime::InternetHeaders> headers = client.GetHeaders(address, timeouts.headSilence))
                reason = outdatedReason(headers->Value(QStringLiteral("Last-Modified")), now, limitSeconds);
        }
    }
    Utilidades::DeleteTempFile(file);
    return result;
}

} // namespace WebCamCheck
