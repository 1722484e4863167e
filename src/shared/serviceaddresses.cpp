/*
 * Reads the server, pager and mail-server settings and checks each against the form it must have
 * before it is used. fromPreferences builds one ServiceAddresses from the three settings, relying
 * on serverFrom and mailHostFrom to parse them, and mailServer falls back at use time to the host
 * the remote settings name. A bad server setting gives way to the default, a bad pager to none,
 * and a bad mail setting to the remote host.
 */
#include "shared/serviceaddresses.h"

#include <QtDebug>

#include "runtime/credentials.h"
#include "shared/realeasyprefs.h"

ServiceAddresses ServiceAddresses::fromPreferences()
{
    ServiceAddresses addresses;
    const QString text =
        REALEasyPrefs::GetPrefString(QLatin1String(kServerAddressKey), QLatin1String(kDefaultServerAddress));
    if (std::optional<QUrl> server = serverFrom(text)) {
        addresses.m_server = *server;
    } else {
        qWarning("Oculora: the setting %s is no http or https server address (\"%s\"); using %s", kServerAddressKey,
                 qUtf8Printable(Credentials::withoutUserInfo(text)), kDefaultServerAddress);
        // The default is itself a plain http address with a host and no path, so serverFrom
        // accepts it and dereferencing its result here holds a value.
        addresses.m_server = *serverFrom(QLatin1String(kDefaultServerAddress));
    }
    const QString pager = REALEasyPrefs::GetPrefString(QLatin1String(kPagerAddressKey), QString());
    // An empty pager setting is the usual "none" and logs nothing; only a non-empty one that fails
    // to parse is warned of.
    if (std::optional<QUrl> address = serverFrom(pager))
        addresses.m_pager = *address;
    else if (!pager.isEmpty())
        qWarning("Oculora: the setting %s is no http or https server address (\"%s\"); no pager is set up",
                 kPagerAddressKey, qUtf8Printable(Credentials::withoutUserInfo(pager)));
    const QString mail = REALEasyPrefs::GetPrefString(QLatin1String(kMailServerKey), QString());
    addresses.m_mail = mailHostFrom(mail);
    if (!addresses.m_mail && !mail.isEmpty())
        qWarning("Oculora: the setting %s is no mail server (\"%s\"); using the one the remote settings name",
                 kMailServerKey, qUtf8Printable(Credentials::withoutUserInfo(mail)));
    return addresses;
}

ServiceAddresses::MailHost ServiceAddresses::mailServer(const QString &remoteHost) const
{
    if (m_mail)
        return *m_mail;
    // Only the host of the remote name is kept: "host:587" from the remote settings still gives
    // port 25.
    if (std::optional<MailHost> remote = mailHostFrom(remoteHost.trimmed()))
        return {remote->host, kDefaultMailPort};
    return {};
}

std::optional<ServiceAddresses::MailHost> ServiceAddresses::mailHostFrom(const QString &text)
{
    // A user part or a path would otherwise parse as one and leave a host behind, so "/" and "@"
    // are refused before parsing.
    if (text.isEmpty() || text.contains(u'/') || text.contains(u'@'))
        return std::nullopt;
    for (const QChar c : text) {
        if (c.category() == QChar::Other_Control || c.isSpace())
            return std::nullopt;
    }
    // The scheme lets QUrl split host from port and read a bracketed IPv6 address: "[::1]:2525"
    // gives host "::1" and port 2525.
    const QUrl url(QStringLiteral("smtp://") + text, QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty() || !url.path().isEmpty() || url.hasQuery() || url.hasFragment()
        || (text.endsWith(u':')))
        return std::nullopt;
    // No port gives 25; the range check keeps the quint16 conversion below from wrapping.
    const int port = url.port(kDefaultMailPort);
    if (port <= 0 || port > 65535)
        return std::nullopt;
    return MailHost{url.host(), quint16(port)};
}

std::optional<QUrl> ServiceAddresses::serverFrom(const QString &text)
{
    for (const QChar c : text) {
        if (c.category() == QChar::Other_Control || c.isSpace())
            return std::nullopt;
    }
    const QUrl url(text, QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || (scheme != u"http" && scheme != u"https") || url.host().isEmpty()
        || !Credentials::userInfoOf(text).isEmpty() || (!url.path().isEmpty() && url.path() != u"/") || url.hasQuery()
        || url.hasFragment())
        return std::nullopt;
    QUrl server;
    server.setScheme(scheme);
    server.setHost(url.host());
    server.setPort(url.port());
    return server;
}
