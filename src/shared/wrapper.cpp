#include "shared/wrapper.h"

#include <algorithm>

#include <QStringList>

namespace Wrapper {

QString wrapText(const QString &text, int width)
{
    width = std::max(width, 1);
    if (text.size() < width)
        return text;
    if (!text.contains(u'\r'))
        return wrapParagraph(text, width);
    QString out;
    // An empty paragraph (two CRs in a row, or a final CR) comes back as an empty line.
    for (const QString &para : text.split(u'\r'))
        out += wrapParagraph(para, width);
    return out;
}

QString wrapParagraph(const QString &para, int width)
{
    // With a width of at least 1 every line takes at least one character, so the
    // loop ends.
    width = std::max(width, 1);
    QString out;
    const QStringView all(para);
    qsizetype start = 0;
    for (;;) {
        const QStringView piece = all.sliced(start, std::min<qsizetype>(width, all.size() - start));
        if (piece.size() < width) {
            out += piece;
            out += u'\r';
            return out;
        }
        qsizetype cut = piece.size() - 1;
        while (cut >= 0 && piece[cut] != u' ' && piece[cut] != u'\t')
            --cut;
        if (cut >= 0) {
            out += piece.first(cut);
            start += cut + 1;
        } else {
            out += piece;
            start += width;
        }
        out += u'\r';
    }
}

} // namespace Wrapper
