// Any bytes as the three service settings of a preferences file (their first three
// lines: the server, the pager, the mail server; each MacRoman as the file holds it):
// whatever they say, the addresses the program then uses are http or https, a host
// and a port, with no user, path, query, blank or control character, and read again
// they give themselves; the mail server is a bare host and a port.

#include <QFile>
#include <QUrl>

#include "fuzzfile.h"
#include "runtime/linereader.h"
#include "runtime/textcodec.h"
#include "shared/realeasyprefs.h"
#include "shared/serviceaddresses.h"

using FuzzFile::require;
namespace P = REALEasyPrefs;

namespace {

const QString kFile = QStringLiteral("Oculora Prefs.");
const QString kFolder = QStringLiteral("Oculora");

bool plain(const QString &text)
{
    for (const QChar c : text) {
        if (c.category() == QChar::Other_Control || c.isSpace())
            return false;
    }
    return true;
}

void requireServer(const QString &address)
{
    require(plain(address));
    const QUrl url(address, QUrl::StrictMode);
    require(url.isValid() && (url.scheme() == u"http" || url.scheme() == u"https") && !url.host().isEmpty());
    require(url.userInfo().isEmpty() && url.path().isEmpty() && !url.hasQuery() && !url.hasFragment());
    const std::optional<QUrl> again = ServiceAddresses::serverFrom(address);
    require(again && again->toString(QUrl::FullyEncoded) == address);
}

void requireMailHost(const ServiceAddresses::MailHost &mail)
{
    require(mail.port > 0 && plain(mail.host) && !mail.host.contains(u'/') && !mail.host.contains(u'@'));
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    FuzzFile::ownConfigFolder();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QList<QByteArray> lines = Runtime::splitLines(FuzzFile::bytes(data, size));
    const QByteArray server = lines.value(0);
    const QByteArray pager = lines.value(1);
    const QByteArray mail = lines.value(2);

    P::ResetForTests();
    P::InitPrefFile(kFile, kFolder);
    {
        QFile file(P::prefFile());
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            std::abort();
        file.write(QByteArray(ServiceAddresses::kServerAddressKey) + '\n' + server + '\n'
                   + ServiceAddresses::kPagerAddressKey + '\n' + pager + '\n' + ServiceAddresses::kMailServerKey
                   + '\n' + mail + '\n');
    }
    P::ResetForTests();
    P::InitPrefFile(kFile, kFolder);

    const ServiceAddresses addresses = ServiceAddresses::fromPreferences();
    requireServer(addresses.server());
    require(addresses.settingsAddress() == addresses.server() + QLatin1String(ServiceAddresses::kSettingsPath));
    if (!addresses.pager().isEmpty())
        requireServer(addresses.pager());
    requireMailHost(addresses.mailServer(Runtime::fromMacRoman(mail)));
    requireMailHost(addresses.mailServer(Runtime::fromMacRoman(server)));

    // A setting read as one is what the address parsers make of its text.
    const QString serverText = P::GetPrefString(QLatin1String(ServiceAddresses::kServerAddressKey), QString());
    if (const std::optional<QUrl> url = ServiceAddresses::serverFrom(serverText))
        require(addresses.server() == url->toString(QUrl::FullyEncoded));
    if (const std::optional<ServiceAddresses::MailHost> host = ServiceAddresses::mailHostFrom(
            P::GetPrefString(QLatin1String(ServiceAddresses::kMailServerKey), QString())))
        requireMailHost(*host);
    return 0;
}
