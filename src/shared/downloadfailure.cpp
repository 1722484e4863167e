#include "shared/downloadfailure.h"

#include <QHostAddress>
#include <QUrl>

#include "runtime/credentials.h"
#include "runtime/httpsocket.h"
#include "runtime/internetheaders.h"
#include "shared/downloadfiles.h"
#include "shared/utilidades.h"

namespace {

// What the words show at most of a reason phrase or a kind of body, and of an address.
constexpr int kMostPhrase = 60;
constexpr int kMostAddress = 200;

QString proxyOf(const Runtime::HTTPSocket &socket)
{
    const QString &host = socket.httpProxyAddress;
    const bool ipv6 = QHostAddress(host).protocol() == QAbstractSocket::IPv6Protocol;
    return (ipv6 ? u'[' + host + u']' : host) + u':'
           + QString::number(socket.httpProxyPort > 0 ? socket.httpProxyPort : 80);
}

QString periodText(int periodMs)
{
    return periodMs % 1000 == 0 ? DownloadFailure::tr("%1 s").arg(periodMs / 1000)
                                : DownloadFailure::tr("%1 ms").arg(periodMs);
}

} // namespace

DownloadFailure DownloadFailure::ofSocket(const Runtime::HTTPSocket &socket, const QString &given)
{
    const QString requested = Credentials::withoutUserInfo(Utilidades::FormatURL(given));
    QString reason = socket.errorString();
    switch (socket.lastErrorCode()) {
    case Runtime::HTTPSocket::FileError:
        return notStored(socket.lastSystemError() ? qt_error_string(socket.lastSystemError()) : reason);
    case Runtime::HTTPSocket::UnsupportedAddress:
        // Said of the words as they were given, not of the request made of them: the user
        // typed "hello world", never "http://hello world/".
        reason.replace(requested, u'"' + shownText(Credentials::withoutUserInfo(given.trimmed()), kMostAddress) + u'"');
        return {Party::Address, reason, false};
    case Runtime::HTTPSocket::TooLarge:
        // No status yet: the head itself never ended.
        if (socket.answerStatus() == 0)
            return {Party::Webcam,
                    tr("The answer from %1 has a head longer than %2.")
                        .arg(hostOf(requested), Utilidades::FormatSize(Runtime::HTTPSocket::kHeaderLimit)),
                    true};
        return {Party::Webcam, overCapText(), false};
    default:
        break;
    }
    if (socket.proxyFailed())
        return {Party::Proxy, reason, true};
    // The window shows its own address: a webcam the proxy could not reach is named by its
    // host, which leaves the one line room for the proxy's name.
    if (socket.lastErrorCode() == Runtime::HTTPSocket::UnreachableThroughProxy && reason.startsWith(requested))
        return {Party::Webcam, reason.replace(0, requested.size(), hostOf(requested)), true};
    // The window's own address in front would fill a narrow strip; the window shows it.
    if (const QString front = requested + QStringLiteral(": ");
        reason.startsWith(front) && reason.size() > front.size())
        reason.remove(0, front.size());
    return {Party::Webcam, reason, true};
}

DownloadFailure::Answer DownloadFailure::answerOf(const Runtime::HTTPSocket &socket,
                                                  const Runtime::InternetHeaders &headers)
{
    return {socket.answerStatus(), socket.answerReason(), headers.Value(QStringLiteral("Location")),
            headers.Value(QStringLiteral("Content-Type")),
            socket.httpProxyAddress.isEmpty() ? QString() : proxyOf(socket)};
}

DownloadFailure DownloadFailure::ofAnswer(const QString &address, const Answer &answer, bool unreadablePicture)
{
    const int status = answer.status;
    const bool success = status >= 200 && status < 300;
    if (unreadablePicture && success)
        return unreadable();
    // Through a proxy, the answer came from the webcam by way of it: both are named.
    const QString host = answer.proxy.isEmpty() ? hostOf(address)
                                                : tr("%1 through the proxy %2").arg(hostOf(address), answer.proxy);
    QString said = QString::number(status);
    if (const QString phrase = shownText(answer.reason, kMostPhrase); !phrase.isEmpty())
        said += u' ' + phrase;
    if (status >= 300 && status < 400 && !answer.location.trimmed().isEmpty()) {
        // Not followed: said, so that the user can take the address it points to.
        const QUrl target = Runtime::HTTPSocket::addressOf(address).resolved(QUrl(answer.location.trimmed()));
        const QString shown = shownText(Credentials::withoutUserInfo(target).toString(), kMostAddress);
        return {Party::Webcam, tr("%1 answered %2, pointing to %3.").arg(host, said, shown), true};
    }
    if (success) {
        const QString kind = shownText(answer.contentType.section(u';', 0, 0).trimmed(), kMostPhrase);
        return {Party::Webcam,
                kind.isEmpty() ? tr("%1 answered with no picture.").arg(host)
                               : tr("%1 answered with %2, not a picture.").arg(host, kind),
                true};
    }
    return {Party::Webcam, tr("%1 answered %2.").arg(host, said), true};
}

DownloadFailure DownloadFailure::ofSilence(const Runtime::HTTPSocket &socket, const QString &address, int periodMs)
{
    const QString period = periodText(periodMs);
    if (socket.httpProxyAddress.isEmpty())
        return {Party::Webcam, tr("No answer from %1 for %2.").arg(hostOf(address), period), true};
    // Once the proxy took the request, it waits on the webcam.
    if (socket.proxySilent())
        return {Party::Proxy, tr("No answer from the proxy %1 for %2.").arg(proxyOf(socket), period), true};
    return {Party::Webcam,
            tr("No answer from %1 through the proxy %2 for %3.").arg(hostOf(address), proxyOf(socket), period), true};
}

DownloadFailure DownloadFailure::unreadable()
{
    return {Party::Webcam, notSendingText(), true};
}

DownloadFailure DownloadFailure::tooCostly()
{
    return {Party::Computer, tooLargeText(), true};
}

DownloadFailure DownloadFailure::notStored(const QString &reason)
{
    return {Party::Computer, cannotStoreText(reason), true};
}

QString DownloadFailure::notSendingText()
{
    return tr("This WebCam is not sending pictures at this moment. Or its pictures are in an unknown format. "
              "Try again later.");
}

QString DownloadFailure::tooLargeText()
{
    return tr("This picture is too large for this computer's memory.");
}

QString DownloadFailure::overCapText()
{
    return tr("This picture is larger than the %1 a webcam picture may be.")
        .arg(Utilidades::FormatSize(Runtime::HTTPSocket::kPictureBodyLimit));
}

QString DownloadFailure::cannotStoreText(const QString &reason)
{
    // The reason first: a window's status line shows what fits.
    return tr("%1: the picture could not be stored in the temporary folder %2.")
        .arg(reason, Utilidades::DownloadFolder());
}

QString DownloadFailure::hostOf(const QString &address)
{
    QUrl url = Runtime::HTTPSocket::addressOf(address);
    url.setUserInfo(QString());
    const QString host = url.authority();
    return host.isEmpty() ? shownText(Credentials::withoutUserInfo(address), kMostAddress) : host;
}

QString DownloadFailure::shownText(const QString &text, int most)
{
    QString shown;
    for (const QChar c : text) {
        if (c.isPrint())
            shown += c;
        else if (c.isSpace())
            shown += u' ';
    }
    shown = shown.simplified();
    if (shown.size() > most) {
        qsizetype keep = most - 1;
        if (shown.at(keep - 1).isHighSurrogate())
            --keep;
        shown = shown.left(keep) + u'\u2026';
    }
    return shown;
}
