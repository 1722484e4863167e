// Any bytes as the remote settings page: each value read is either empty or what its
// line must be (a bare host name, a mailbox without "<>" or control characters, an
// http or https address), and the version always shows as a dotted number.

#include "fuzzfile.h"
#include "webservice/remotesettings.h"
#include "webservice/serverlists.h"

using FuzzFile::require;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const RemoteSettings settings = RemoteSettings::parse(FuzzFile::bytes(data, size));
    require(settings.submitserver.isEmpty() || RemoteSettings::isBareHostName(settings.submitserver));
    require(settings.submitmail.isEmpty() || RemoteSettings::isMailAddress(settings.submitmail));
    for (const QString &address : {settings.newcamsURL, settings.helpMenuURL, settings.topCamsURL})
        require(address.isEmpty() || RemoteSettings::isListAddress(address));
    const QString version = ServerLists::versionText(settings.version);
    require(version.count(u'.') == 2 && version.size() <= 5);
    return 0;
}
