#include "browser/addressdrop.h"

#include <algorithm>

#include <QMimeData>
#include <QUrl>

#include "shared/utilidades.h"

namespace AddressDrop {

namespace {

// File managers send files as links, often with their paths as text too.
bool carriesFiles(const QMimeData &data)
{
    if (!data.hasUrls())
        return false;
    const QList<QUrl> urls = data.urls();
    return !urls.isEmpty() && std::all_of(urls.cbegin(), urls.cend(), [](const QUrl &url) { return url.isLocalFile(); });
}

QString addressOf(const QMimeData &data)
{
    // Blanks alone name nothing; a link beside them still may.
    if (data.hasText() && !Utilidades::isBlank(data.text()))
        return data.text();
    for (const QUrl &url : data.urls()) {
        if (!url.isLocalFile() && !url.isEmpty())
            return url.toString();
    }
    return {};
}

} // namespace

bool canAccept(const QMimeData &data)
{
    return !carriesFiles(data) && !addressOf(data).isEmpty();
}

Decision decide(const QMimeData &data, bool autoAdd)
{
    Decision decision;
    if (!canAccept(data))
        return decision;
    decision.accepted = true;
    decision.address = addressOf(data);
    decision.offerAdd = autoAdd;
    return decision;
}

} // namespace AddressDrop
