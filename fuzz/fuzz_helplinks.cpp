// Any bytes as the help-links list: entries stop at the first empty line and never
// pass the cap, and each splits into a menu text and an address without ">".

#include "fuzzfile.h"
#include "webservice/serverlists.h"

using FuzzFile::require;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const std::optional<QStringList> entries = ServerLists::rankedEntries(FuzzFile::bytes(data, size));
    if (!entries)
        return 0; // refused whole
    require(entries->size() <= ServerLists::kMaxEntries);
    for (const QString &entry : *entries) {
        const ServerLists::HelpLink link = ServerLists::helpLink(entry);
        require(!link.text.contains(u'>') && !link.address.contains(u'>'));
        require(entry.startsWith(link.text));
    }
    return 0;
}
