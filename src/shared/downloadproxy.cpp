#include "shared/downloadproxy.h"

#include "shared/leadingnumber.h"
#include "shared/realeasyprefs.h"

namespace DownloadProxy {

bool breaksLine(QChar c)
{
    return c == u'\r' || c == u'\n' || c == QChar(0) || c == QChar::LineSeparator
        || c == QChar::ParagraphSeparator;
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

QString storedServer()
{
    return serverOf(REALEasyPrefs::GetPrefString(QStringLiteral("proxyServer"), QString()));
}

int storedPort()
{
    return portOf(REALEasyPrefs::GetPrefString(QStringLiteral("proxyPort"), QString::number(kDefaultPort)));
}

Runtime::HTTPProxy fromPreferences()
{
    if (!REALEasyPrefs::GetPrefBoolean(QStringLiteral("UseProxy"), false))
        return {};
    const QString server = storedServer();
    if (server.isEmpty())
        return {};
    return {server, storedPort()};
}

void follow(Runtime::HTTPSocket &socket)
{
    socket.setProxySource(&fromPreferences);
}

} // namespace DownloadProxy
