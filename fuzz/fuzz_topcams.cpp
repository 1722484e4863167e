// Any bytes as the top-cams list: entries stop at the first empty line and never pass
// the cap, each entry's menu text is its record's name, and each gives a webcam.

#include "fuzzfile.h"
#include "shared/webcamlistrecord.h"
#include "webservice/serverlists.h"

using FuzzFile::require;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray page = FuzzFile::bytes(data, size);
    const std::optional<QStringList> entries = ServerLists::rankedEntries(page);
    if (!entries)
        return 0; // refused whole
    require(entries->size() <= ServerLists::kMaxEntries);
    for (const QString &entry : *entries) {
        require(!entry.isEmpty() && !entry.contains(u'\n') && !entry.contains(u'\r'));
        const WebCamListRecord record = WebCamListRecord::parse(entry);
        require(record.name == WebCamListRecord::nameOf(entry));
        require((record.rate >= 0 && record.rate <= 6) || record.rate == 8);
        require(record.webCam() != nullptr);
    }
    // The ranking changed or not, as the notice asks.
    ServerLists::decode(page).compare(ServerLists::decode(page.toUpper()), Qt::CaseInsensitive);
    return 0;
}
