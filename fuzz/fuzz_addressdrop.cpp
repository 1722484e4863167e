// Any bytes dropped on the browser as text and as links: the decision is made without
// fault, files are never taken, and the address taken is one the drag carried.

#include <QMimeData>
#include <QUrl>

#include "browser/addressdrop.h"
#include "fuzzfile.h"

using FuzzFile::require;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0)
        return 0;
    // The first byte: which of the two forms the drag carries; the rest split at the
    // first NUL into the text and the list of links.
    const uint8_t forms = data[0];
    const QByteArray rest = FuzzFile::bytes(data + 1, size - 1);
    const qsizetype nul = rest.indexOf('\0');
    const QByteArray text = nul < 0 ? rest : rest.left(nul);
    const QByteArray links = nul < 0 ? rest : rest.mid(nul + 1);

    QMimeData drag;
    if (forms & 1)
        drag.setData(QStringLiteral("text/plain"), text);
    if (forms & 2)
        drag.setData(QStringLiteral("text/uri-list"), links);
    const AddressDrop::Decision decision = AddressDrop::decide(drag, forms & 4);
    require(decision.accepted == AddressDrop::canAccept(drag));
    require(decision.accepted == !decision.address.isEmpty());
    if (decision.accepted) {
        require(decision.offerAdd == bool(forms & 4));
        bool carried = drag.hasText() && drag.text() == decision.address;
        for (const QUrl &url : drag.urls()) {
            carried = carried || url.toString() == decision.address;
        }
        require(carried);
    }
    return 0;
}
