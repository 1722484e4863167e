#pragma once

#include <cstdint>
#include <vector>

#include <QByteArray>
#include <QFont>

#include "ids.h"
#include "world.h"

// Styled text records and style scraps: the plug-in's own types in its handle table.
namespace Weftkit::Text {

// QuickDraw face bits.
enum Face : uint8_t { Bold = 1, Italic = 2, Underline = 4, Outline = 8, Shadow = 16, Condense = 32, Extend = 64 };

struct Style
{
    int16_t font = 0;  // every font number maps to the desktop's UI font
    uint8_t face = 0;
    int16_t size = 12; // points, one a pixel
    RGBColor16 color;
    int16_t height = 0; // ascent + descent + leading of the font
    int16_t ascent = 0;
};

// The style from character start on.
struct StyleRun
{
    int32_t start = 0;
    int32_t style = 0; // index into the style table
};

struct LineHeight
{
    int16_t height = 0;
    int16_t ascent = 0;
};

// A record's style information; copying it copies every table.
struct StyleRecord
{
    std::vector<Style> styles;
    std::vector<StyleRun> runs;
    std::vector<LineHeight> lineHeights;
    int32_t refCon = 0;
    Style nullStyle;
};

struct TextRecord
{
    QByteArray text;         // one byte a character; 13 ends a line
    int16_t lineHeight = -1; // -1: each line has its own height
    int16_t lineCount = 0;
    StyleRecord style;
};

// A style scrap as the clipboard carries it, in a handle of plain bytes: a 16-bit
// count, then 20-byte elements, big-endian.
using StyleScrap = DataHandle;

inline constexpr int kScrapElementSize = 20;

// The font a style draws with.
QFont fontOf(const Style &style);
// Sets height and ascent from the style's font.
void measure(Style &style);
// The style of the character at offset (a default style when the record has none).
Style styleAt(const StyleRecord &record, int32_t offset);
// The scrap's style count; 0 when its count overruns its bytes or is negative.
int scrapCount(const QByteArray &scrap);

} // namespace Weftkit::Text
