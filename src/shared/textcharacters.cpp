/*
 * Counts text in code points and cuts it only where one user-visible character ends and the next
 * begins. QTextBoundaryFinder supplies those places. left and leftBytes both use longestStart,
 * which adds up a cost for each character in turn. Each of them first returns the text whole when
 * its UTF-16 length already shows the limit cannot be passed.
 */
#include "shared/textcharacters.h"

#include <algorithm>

#include <QTextBoundaryFinder>

namespace TextCharacters {

namespace {

qsizetype pointsIn(QStringView text)
{
    qsizetype points = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        // A valid surrogate pair counts once; a lone surrogate counts as one point by itself.
        if (text.at(i).isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate())
            ++i;
        ++points;
    }
    return points;
}

// The longest start of the text, ending at a boundary between characters, whose
// characters cost at most limit together.
template <typename Cost>
QString longestStart(const QString &text, qsizetype limit, Cost cost)
{
    QTextBoundaryFinder boundaries(QTextBoundaryFinder::Grapheme, text);
    qsizetype end = 0;
    qsizetype spent = 0;
    // toNextBoundary gives -1 past the end, which stops the loop; for empty text the result is
    // empty.
    for (qsizetype next = boundaries.toNextBoundary(); next > 0; next = boundaries.toNextBoundary()) {
        spent += cost(QStringView(text).sliced(end, next - end));
        // The character that overflows is dropped whole. With limit 3, "ab" followed by a
        // two-point flag costs 1, 2, then 4, so only "ab" is kept.
        if (spent > limit)
            break;
        end = next;
    }
    return text.left(end);
}

} // namespace

qsizetype count(const QString &text)
{
    return pointsIn(text);
}

QString left(const QString &text, qsizetype limit)
{
    // A string never has more code points than UTF-16 units, so this size check is enough.
    if (text.size() <= limit)
        return text;
    return longestStart(text, limit, pointsIn);
}

QString withoutLast(const QString &text)
{
    QTextBoundaryFinder boundaries(QTextBoundaryFinder::Grapheme, text);
    boundaries.toEnd();
    const qsizetype last = boundaries.toPreviousBoundary();
    // With no earlier boundary the finder gives a negative position, which is clamped to 0.
    return text.left(std::max<qsizetype>(last, 0));
}

QString leftBytes(const QString &text, qsizetype maxBytes)
{
    // No UTF-16 unit takes more than 3 UTF-8 bytes (a surrogate pair takes 4 for 2 units), so 3
    // per unit is an upper bound.
    if (text.size() * 3 <= maxBytes)
        return text;
    return longestStart(text, maxBytes, [](QStringView character) { return character.toUtf8().size(); });
}

} // namespace TextCharacters
