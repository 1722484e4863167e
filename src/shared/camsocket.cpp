#include "shared/camsocket.h"

#include <utility>

#include <QCoreApplication>

#include "shared/downloadproxy.h"

CAMSocket::CAMSocket(QObject *parent)
    : Runtime::HTTPSocket(parent)
{
    // A window keeps its socket for its whole life: each download, not the window's
    // start, reads the proxy, so a change in the preferences holds from the next one.
    DownloadProxy::follow(*this);
}

void CAMSocket::Init(const QString &referer)
{
    Disconnect();
    Purge();
    ClearRequestHeaders();
    myHeaders = {};
    hasHeaders = false;
    fileIsDone = false;
    kept = {};
    arriving = {};
    completed = {};

    const Runtime::HTTPProxy proxy = DownloadProxy::fromPreferences();
    httpProxyAddress = proxy.address;
    httpProxyPort = proxy.port;

    // A referer with a line break in it is refused by the socket and not sent.
    if (!referer.isEmpty())
        SetRequestHeader(QStringLiteral("Referer:"), referer);
    SetRequestHeader(QStringLiteral("User-Agent:"), QStringLiteral("Oculora/") + QCoreApplication::applicationVersion());
    SetRequestHeader(QStringLiteral("Cache-Control:"), QStringLiteral("no-cache"));
    SetRequestHeader(QStringLiteral("Pragma"), QStringLiteral("no-cache"));
}

QString CAMSocket::GetHeaderVal(const QString &name) const
{
    return hasHeaders ? myHeaders.Value(name) : QString();
}

void CAMSocket::handleHeaders(const Runtime::InternetHeaders &headers, int)
{
    myHeaders = headers;
    hasHeaders = true;
    const QString modified = headers.Value(QStringLiteral("Last-Modified"));
    if (kept.known && !modified.isEmpty() && modified == kept.modified
        && kept.host.compare(Address(), Qt::CaseInsensitive) == 0) {
        arriving = {};
        Disconnect();
        Q_EMIT NoChange();
        return;
    }
    arriving = {Address(), modified, true};
}

void CAMSocket::KeepAnswer()
{
    if (completed.known)
        kept = std::exchange(completed, {});
}

void CAMSocket::ForgetAnswer()
{
    arriving = {};
    completed = {};
}

bool CAMSocket::isConnectionFailure(int code)
{
    switch (code) {
    case LostConnection:
    case NameResolutionError:
    case ProtocolError:
    case TooLarge:
    case SecureConnectionFailed:
    case ProxyRefused:
    case UnreachableThroughProxy:
    case NoProxyServer:
        return true;
    default:
        return false;
    }
}

void CAMSocket::handleError(int code)
{
    // A picture that never came (cut short, not stored) is not the one on show, which
    // stays kept. One over the size a picture may be came from the webcam, refused, with
    // a date that may never have been read: nothing is unchanged until a picture is kept.
    arriving = {};
    if (code == TooLarge)
        kept = {};
    if (isConnectionFailure(code))
        Q_EMIT Error(LostConnection);
    else
        Q_EMIT Cancelled();
}

void CAMSocket::handleDownloadComplete(const QString &url, int httpStatus, const Runtime::InternetHeaders &headers,
                                       const QString &file)
{
    fileIsDone = true;
    completed = std::exchange(arriving, {});
    Q_EMIT DownloadComplete(url, httpStatus, headers, file);
}

void CAMSocket::handleCredentialsRefused(const Runtime::InternetHeaders &)
{
    bool newCredentials = false;
    Q_EMIT LoginFailed(&newCredentials);
}
