#include "shared/serviceaddresses.h"

#include <QtDebug>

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
                 qUtf8Printable(text), kDefaultServerAddress);
        addresses.m_server = *serverFrom(QLatin1String(kDefaultServerAddress));
    }
    const QString pager = REALEasyPrefs::GetPrefString(QLatin1String(kPagerAddressKey), QString());
    if (std::optional<QUrl> address = serverFrom(pager))
        addresses.m_pager = *address;
    else if (!pager.isEmpty())
        qWarning("Oculora: the setting %s is no http or https server address (\"%s\"); no pager is set up",
                 kPagerAddressKey, qUtf8Printable(pager));
    return addresses;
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
        || !url.userInfo().isEmpty() || (!url.path().isEmpty() && url.path() != u"/") || url.hasQuery()
        || url.hasFragment())
        return std::nullopt;
    QUrl server;
    server.setScheme(scheme);
    server.setHost(url.host());
    server.setPort(url.port());
    return server;
}
