/*
 * Gives styled text its Qt fonts and metrics, finds the style that covers a character, and reads
 * the count at the head of a style scrap. fontOf starts from the application font, and measure and
 * the line-width routine rely on it. styleAt goes from the run list to the style table and falls
 * back to a default whenever either table gives no usable answer.
 */
#include "textrecords.h"

#include <algorithm>

#include <QFontMetrics>
#include <QGuiApplication>
#include <QtEndian>

namespace Weftkit::Text {

QFont fontOf(const Style &style)
{
    QFont font = QGuiApplication::font();
    font.setPixelSize(std::max<int>(1, style.size));
    font.setBold(style.face & Bold);
    font.setItalic(style.face & Italic);
    font.setUnderline(style.face & Underline);
    // Condense wins when both Condense and Extend are set.
    if (style.face & Condense)
        font.setStretch(QFont::SemiCondensed);
    else if (style.face & Extend)
        font.setStretch(QFont::SemiExpanded);
    return font;
}

void measure(Style &style)
{
    const QFontMetrics metrics(fontOf(style));
    style.height = int16_t(std::min(32767, metrics.ascent() + metrics.descent() + metrics.leading()));
    style.ascent = int16_t(std::min(32767, metrics.ascent()));
}

Style styleAt(const StyleRecord &record, int32_t offset)
{
    int32_t index = -1;
    // Runs are taken as sorted by start. The last run starting at or before offset wins, and an
    // offset before every run gets the first run's style.
    for (const StyleRun &run : record.runs) {
        if (run.start > offset)
            break;
        index = run.style;
    }
    if (index < 0 && !record.runs.empty())
        index = record.runs.front().style;
    if (index >= 0 && size_t(index) < record.styles.size())
        return record.styles[size_t(index)];
    return record.styles.empty() ? Style{} : record.styles.front();
}

int scrapCount(const QByteArray &scrap)
{
    if (scrap.size() < 2)
        return 0;
    const int count = qFromBigEndian<qint16>(scrap.constData());
    // A count of 3 needs 2 + 3*20 = 62 bytes; fewer bytes give 0.
    if (count < 0 || 2 + qint64(count) * kScrapElementSize > scrap.size())
        return 0;
    return count;
}

} // namespace Weftkit::Text
