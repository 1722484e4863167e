// Any bytes as the new-cams list, with or without a previous list from the cache: the
// list's cache reads back as the same entries, a list is never new against itself, the
// notice fits its 255 characters, and every entry gives a webcam to view. Input: one
// byte choosing whether a cache exists, then the new list and the cached one,
// separated by the first NUL.

#include "fuzzfile.h"
#include "runtime/linereader.h"
#include "shared/webcamlistrecord.h"
#include "webservice/serverlists.h"

using FuzzFile::require;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0)
        return 0;
    const bool cached = data[0] & 1;
    const QByteArray rest = FuzzFile::bytes(data + 1, size - 1);
    const qsizetype nul = rest.indexOf('\0');
    const QByteArray page = nul < 0 ? rest : rest.left(nul);
    const QByteArray cache = nul < 0 ? QByteArray() : rest.mid(nul + 1);

    const QList<QByteArray> lines = ServerLists::lines(page);
    if (lines.size() > ServerLists::kMaxEntries)
        return 0; // refused whole
    const QStringList entries = ServerLists::decode(lines);

    // What the cache holds reads back as the list, or every entry is new next time.
    const QByteArray written = ServerLists::page(lines);
    require(ServerLists::decode(Runtime::splitLines(written)) == entries);
    require(!ServerLists::newCamsNotice(entries, entries).wanted());

    std::optional<QStringList> previous;
    if (cached)
        previous = ServerLists::decode(Runtime::splitLines(cache));
    ServerLists::NewCamsNotice notice = ServerLists::newCamsNotice(entries, previous);
    require(notice.count <= entries.size());
    require(previous || notice.count == entries.size());
    ServerLists::CorrectNotifyString(notice.text);
    require(notice.text.size() <= 255);

    for (const QString &entry : entries) {
        const WebCamListRecord record = WebCamListRecord::parse(entry);
        require(record.name == WebCamListRecord::nameOf(entry));
        require((record.rate >= 0 && record.rate <= 6) || record.rate == 8);
        const CWebCamPtr cam = record.webCam();
        require(cam && cam->wcURL == record.url);
    }
    return 0;
}
