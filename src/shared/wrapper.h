#pragma once

#include <QString>

// Breaks text into lines of at most a given number of characters, at blanks and tabs
// where it can. Lines end with CR; CR also separates the paragraphs of the input.
namespace Wrapper {

// A text shorter than the width comes back as it is; otherwise every paragraph is
// wrapped and ends with CR. A width below 1 is taken as 1.
QString wrapText(const QString &text, int width);

// One paragraph without CR, as lines each followed by CR. At a break the one blank or
// tab is dropped; a piece without one is cut hard at the width.
QString wrapParagraph(const QString &para, int width);

} // namespace Wrapper
