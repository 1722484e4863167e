// Text records and style scraps: scaled, copied and measured with the desktop's fonts.
#include <cmath>
#include <algorithm>
#include <climits>
#include <cstring>
#include <optional>

#include <QFontMetrics>

#include "ids.h"
#include "methods.h"
#include "textrecords.h"

namespace Weftkit::Methods {

using Text::StyleRecord;
using Text::StyleScrap;
using Text::TextRecord;

void WfTEScaleFonts(int32_t hTE, double viewScale)
{
    auto record = Handles::find<TextRecord>(hTE);
    if (!record || !std::isfinite(viewScale))
        return;
    for (Text::Style &style : record->style.styles) {
        // The scaled size is rounded up, then kept within 1..32767: 12 at 1.5 gives 18, 10 at 0.05
        // gives 1, and any negative scale gives 1. measure then refreshes the style's height and
        // ascent for the new size.
        const double scaled = std::ceil(style.size * viewScale);
        style.size = int16_t(std::clamp(scaled, 1.0, 32767.0));
        Text::measure(style);
    }
}

int32_t WfTEGetStyleHandleCopy(int32_t hTE)
{
    const auto record = Handles::find<TextRecord>(hTE);
    if (!record)
        return 0;
    // The copy holds every table of the record's style and gets a handle of its own; 0 means no
    // record was found.
    return Handles::add(std::make_unique<StyleRecord>(record->style));
}

uint16_t WfTEGetRealHeight(int32_t hTE)
{
    const auto record = Handles::find<TextRecord>(hTE);
    if (!record || record->lineCount <= 0)
        return 0;
    // With a fixed line height the result is that height times the line count, for example 20 * 4
    // = 80.
    if (record->lineHeight >= 0)
        return uint16_t(int32_t(record->lineHeight) * record->lineCount);
    // Only the lines the table holds.
    const size_t lines = std::min(size_t(record->lineCount), record->style.lineHeights.size());
    uint32_t sum = 0;
    for (size_t i = 0; i < lines; ++i)
        sum += uint32_t(std::max<int>(0, record->style.lineHeights[i].height));
    return uint16_t(sum);
}

int32_t WfGetStyleScrapHandleTotal(int32_t styleScrap)
{
    const auto scrap = Handles::find<StyleScrap>(styleScrap);
    return scrap ? Text::scrapCount(scrap->bytes) : 0;
}

void WfGetStyleScrapElement(int32_t styleScrap, void *element, int32_t n)
{
    const auto scrap = Handles::find<StyleScrap>(styleScrap);
    if (!scrap || !element || n < 0 || n >= Text::scrapCount(scrap->bytes))
        return;
    // Element n starts after the 2-byte count, so n = 1 covers bytes 22 to 41. scrapCount has
    // already checked that these bytes exist.
    std::memcpy(element, scrap->bytes.constData() + 2 + qsizetype(n) * Text::kScrapElementSize,
                Text::kScrapElementSize);
}

int32_t WfTEGetMaxLineWidth(int32_t hTE)
{
    const auto record = Handles::find<TextRecord>(hTE);
    if (!record)
        return 0;
    qint64 widest = 0, line = 0;
    // Fonts are made once per style run, not once per character.
    int32_t cachedFrom = -1;
    std::optional<QFontMetrics> metrics;
    Text::Style current;
    for (int32_t i = 0; i < record->text.size(); ++i) {
        const uchar c = uchar(record->text.at(i));
        // A byte of 13 ends a line, and the widest line seen so far is kept.
        if (c == 13) {
            widest = std::max(widest, line);
            line = 0;
            continue;
        }
        const Text::Style style = Text::styleAt(record->style, i);
        // Only font, size and face are compared, since colour does not change how wide a character
        // is.
        if (!metrics || cachedFrom < 0 || style.font != current.font || style.size != current.size
            || style.face != current.face) {
            current = style;
            metrics.emplace(Text::fontOf(style));
            cachedFrom = i;
        }
        // Each byte is measured as the character of the same code point.
        line += metrics->horizontalAdvance(QChar(c));
    }
    widest = std::max(widest, line);
    // Empty text gives 0, and a width too large for 32 bits is capped.
    return int32_t(std::min<qint64>(widest, INT32_MAX));
}

} // namespace Weftkit::Methods
