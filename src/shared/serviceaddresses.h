#pragma once

#include <optional>

#include <QString>
#include <QUrl>

// Where the maker's services are. Each is a preference, so a user or a test can
// point the program elsewhere; read anew at every use, so a changed setting counts
// at the next request. No maker's server exists for this program, so the default
// is a reserved name that nobody can own.
//
// Another service joins with its key, its default and one reader below.
class ServiceAddresses final
{
public:
    // The maker's web server: http or https, a host and an optional port.
    static constexpr const char *kServerAddressKey = "ServerAddress";
    static constexpr const char *kDefaultServerAddress = "http://oculora.invalid";

    // The ICQ web pager: the same form of address, and no default. The service the
    // program was made for is gone, and a guessed host would receive the user's
    // messages and e-mail address.
    static constexpr const char *kPagerAddressKey = "PagerAddress";

    // The mail server for submissions and votes, "host" or "host:port". When unset,
    // the one the remote settings name is used, on port 25.
    static constexpr const char *kMailServerKey = "MailServer";
    static constexpr quint16 kDefaultMailPort = 25;
    struct MailHost {
        QString host;
        quint16 port = kDefaultMailPort;
    };

    // The remote settings files on that server, the second asked when the first
    // names no new-cams list.
    static constexpr const char *kSettingsPath = "/ocsettings/ocms/settingsOSX.txt";
    static constexpr const char *kFallbackSettingsPath = "/ocsettings/ocms/settings.txt";

    // The addresses as the preferences give them now. A setting that is not of its
    // kind is logged and the default used.
    static ServiceAddresses fromPreferences();

    // The server as it is shown and linked to ("http://host:port"), with no path.
    QString server() const { return m_server.toString(QUrl::FullyEncoded); }
    QString settingsAddress() const { return server() + QLatin1String(kSettingsPath); }
    QString fallbackSettingsAddress() const { return server() + QLatin1String(kFallbackSettingsPath); }
    // The pager as "http://host:port", or empty when none is set up.
    QString pager() const { return m_pager.isEmpty() ? QString() : m_pager.toString(QUrl::FullyEncoded); }

    // The mail server to use: the setting when it is set and valid, else the remote
    // settings' host on port 25 (empty host when neither names one).
    MailHost mailServer(const QString &remoteHost) const;
    // "host" or "host:port" (an IPv6 address in brackets); none for anything else.
    static std::optional<MailHost> mailHostFrom(const QString &text);

    // A server address as a setting may give it: http or https, a host, an optional
    // port, no user, path (other than "/"), query or fragment. None for anything else.
    static std::optional<QUrl> serverFrom(const QString &text);

private:
    QUrl m_server;
    QUrl m_pager;
    std::optional<MailHost> m_mail;
};
