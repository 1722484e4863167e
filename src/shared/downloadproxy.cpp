#include "shared/downloadproxy.h"

#include <algorithm>

#include <QCoreApplication>
#include <QHostAddress>

#include "shared/leadingnumber.h"
#include "shared/realeasyprefs.h"

namespace DownloadProxy {

namespace {

const QString kUseKey = QStringLiteral("UseProxy");
const QString kServerKey = QStringLiteral("proxyServer");
const QString kPortKey = QStringLiteral("proxyPort");

QString tr(const char *text)
{
    return QCoreApplication::translate("DownloadProxy", text);
}

bool isIPv6(const QString &host)
{
    QHostAddress address;
    return address.setAddress(host) && address.protocol() == QAbstractSocket::IPv6Protocol;
}

// What no host name holds (a blank, a user name's "@", the marks of an address).
bool strayInHost(QChar c)
{
    static const QString stray = QStringLiteral("@[]<>\"\\^`{|}%");
    return c.isSpace() || c.category() == QChar::Other_Control || stray.contains(c);
}

// The scheme the text begins with when "://" follows it ("http"); empty when none.
QString schemeOf(const QString &text)
{
    const auto isLetter = [](QChar c) { return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z'); };
    qsizetype end = 0;
    while (end < text.size()
           && (isLetter(text.at(end))
               || (end > 0 && ((text.at(end) >= u'0' && text.at(end) <= u'9') || text.at(end) == u'+'
                               || text.at(end) == u'-' || text.at(end) == u'.'))))
        ++end;
    return end > 0 && text.mid(end, 3) == QLatin1String("://") ? text.left(end) : QString();
}

TypedServer refused(const QString &problem)
{
    TypedServer server;
    server.problem = problem;
    return server;
}

} // namespace

bool breaksLine(QChar c)
{
    return c == u'\r' || c == u'\n' || c == QChar(0) || c == QChar::LineSeparator
        || c == QChar::ParagraphSeparator;
}

std::optional<int> typedPort(const QString &text)
{
    if (text.isEmpty() || text.size() > kMaxPortDigits || text.startsWith(u'0'))
        return std::nullopt;
    for (const QChar c : text) {
        if (c < u'0' || c > u'9')
            return std::nullopt;
    }
    const int port = text.toInt();
    return port >= 1 && port <= 65535 ? std::optional<int>(port) : std::nullopt;
}

QString serverOf(const QString &stored)
{
    const QString trimmed = stored.trimmed();
    qsizetype end = 0;
    while (end < trimmed.size() && !breaksLine(trimmed.at(end)))
        ++end;
    return trimmed.left(end).trimmed();
}

int portOf(const QString &stored)
{
    const qint32 port = Utilidades::leadingNumber(stored);
    return port >= 1 && port <= 65535 ? port : kDefaultPort;
}

TypedServer parseServer(const QString &text)
{
    const QString line = serverOf(text);
    if (line.isEmpty())
        return refused(tr("No proxy server is named. Type the proxy server's name or address, as proxy.example or "
                          "proxy.example:3128, or turn off \"Use Proxy Server\"."));
    const QString notAServer =
        tr("\"%1\" is not the name or address of a proxy server. Type it as proxy.example, "
           "proxy.example:3128 or [::1]:3128.")
            .arg(line);
    QString rest = line;
    QString schemeProblem;
    if (const QString scheme = schemeOf(rest); !scheme.isEmpty()) {
        if (scheme.compare(QLatin1String("http"), Qt::CaseInsensitive) != 0)
            schemeProblem =
                tr("Oculora speaks plain HTTP to a proxy server: type the server without \"%1://\".").arg(scheme);
        rest.remove(0, scheme.size() + 3);
    }
    // The path, a query or a fragment name nothing a proxy needs.
    qsizetype end = 0;
    while (end < rest.size() && rest.at(end) != u'/' && rest.at(end) != u'?' && rest.at(end) != u'#')
        ++end;
    const QString authority = rest.left(end);
    // "name:password@proxy": said before the colon is taken for a port's, and never
    // quoted, as it may hold a password.
    if (authority.contains(u'@'))
        return refused(tr("A login cannot be typed with the proxy server. Type the server alone, as proxy.example "
                          "or proxy.example:3128."));

    TypedServer server;
    QString portText;
    bool portWritten = false;
    if (authority.startsWith(u'[')) {
        const qsizetype close = authority.indexOf(u']');
        if (close < 0)
            return refused(notAServer);
        server.host = authority.mid(1, close - 1);
        const QString after = authority.mid(close + 1);
        if (!after.isEmpty() && !after.startsWith(u':'))
            return refused(notAServer);
        portWritten = !after.isEmpty();
        portText = after.mid(1);
        if (!isIPv6(server.host))
            return refused(notAServer);
    } else if (authority.count(u':') > 1) {
        // An IPv6 literal without its brackets: no port can follow it.
        if (!isIPv6(authority))
            return refused(notAServer);
        server.host = authority;
    } else {
        const qsizetype colon = authority.indexOf(u':');
        server.host = authority.left(colon);
        if (colon >= 0) {
            portWritten = true;
            portText = authority.mid(colon + 1);
        }
        if (server.host.isEmpty())
            return refused(tr("\"%1\" names no proxy server. Type the server's name or address, with its port "
                              "after a colon if you like: proxy.example or proxy.example:3128.")
                               .arg(line));
        if (std::any_of(server.host.cbegin(), server.host.cend(), strayInHost))
            return refused(notAServer);
    }
    // "proxy.lan:" names no port, as in an address.
    if (portWritten && !portText.isEmpty()) {
        server.port = typedPort(portText);
        if (!server.port)
            return refused(tr("The port in \"%1\" is not a number from 1 to 65535.").arg(line));
    }
    server.problem = schemeProblem;
    return server;
}

Setting stored()
{
    const QStringList values = REALEasyPrefs::GetPrefStrings({{kUseKey, QStringLiteral("false")},
                                                             {kServerKey, QString()},
                                                             {kPortKey, QString::number(kDefaultPort)}});
    Setting setting;
    setting.use = values.at(0).compare(QLatin1String("true"), Qt::CaseInsensitive) == 0;
    const TypedServer typed = parseServer(values.at(1));
    // A text that names no host is kept as it is: the downloads then fail at the proxy,
    // and never go around it.
    setting.server = typed.host.isEmpty() ? serverOf(values.at(1)) : typed.host;
    setting.port = typed.port.value_or(portOf(values.at(2)));
    return setting;
}

void store(const Setting &setting)
{
    REALEasyPrefs::SetPrefStrings({{kUseKey, setting.use ? QStringLiteral("true") : QStringLiteral("false")},
                                   {kServerKey, setting.server},
                                   {kPortKey, QString::number(setting.port)}});
}

Runtime::HTTPProxy fromPreferences()
{
    const Setting setting = stored();
    if (!setting.use)
        return {};
    // Where the user wants every download to go through a proxy, none goes around it.
    Runtime::HTTPProxy proxy;
    if (setting.server.isEmpty())
        proxy.refusal = tr("No proxy server is named in Preferences, though \"Use Proxy Server\" is on.");
    // A login never goes out as a host name, nor into a message that names the proxy.
    else if (setting.server.contains(u'@'))
        proxy.refusal = tr("The proxy server in Preferences is typed with a login, which cannot be used there.");
    else
        proxy = {setting.server, setting.port};
    return proxy;
}

void follow(Runtime::HTTPSocket &socket)
{
    socket.setProxySource(&fromPreferences);
}

} // namespace DownloadProxy
