#pragma once

#include <QString>

// Limits on names and titles, in characters. A limit counts Unicode code points, so a
// name within it always fits a file name's 255 bytes of UTF-8 (four bytes each at
// most); a cut falls only between the characters a user sees (grapheme clusters), so
// it never keeps half of a surrogate pair, an accent without its letter, one flag of a
// pair or part of an emoji sequence.
namespace TextCharacters {

// The number of code points in the text.
qsizetype count(const QString &text);

// The longest start of the text that has at most limit code points and ends between
// two characters.
QString left(const QString &text, qsizetype limit);

// The text less its last character as the user sees it.
QString withoutLast(const QString &text);

// The longest start of the text whose UTF-8 form takes at most maxBytes and that ends
// between two characters.
QString leftBytes(const QString &text, qsizetype maxBytes);

} // namespace TextCharacters
