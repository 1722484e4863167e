/*
 * Checks ConItem, an item carrying text, style words, a mark, an icon id and colours: how its
 * Style string maps to style bits, what a new item holds, and how DrawInto paints it. The drawing
 * tests paint an item into a plain image and count pixels of one exact colour, or find the first
 * column of an icon's colour, so colour and placement are checked without comparing whole
 * pictures.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QFontMetrics>
#include <QImage>
#include <QPainter>
#include <QPixmap>

#include "controls/conitem.h"
#include "testhelpers.h"

namespace {

struct StyleCase
{
    // Gives gtest the case's name to print instead of the raw bytes of the struct.
    friend void PrintTo(const StyleCase &c, std::ostream *os) { *os << c.name; }
    const char *name;
    const char *style;
    int bits;
};

class ConItemStyle : public ::testing::TestWithParam<StyleCase>
{
};

TEST_P(ConItemStyle, StyleWordsGiveTheStyleBits)
{
    ConItem item;
    item.Style = QString::fromUtf8(GetParam().style);
    EXPECT_EQ(item.styleBits(), GetParam().bits);
}

// Bold and italic together make 3, underline 4, outline with shadow 24 and all five 31; words
// match in any case, with spaces, semicolons or plus signs between them, and "Bolder" still counts
// as bold.
INSTANTIATE_TEST_SUITE_P(Table, ConItemStyle,
                         ::testing::Values(StyleCase{"Empty", "", 0}, StyleCase{"Plain", "Plain", 0},
                                           StyleCase{"BoldItalic", "bold italic", 3},
                                           StyleCase{"AnyCaseAnySeparator", "ITALIC;Bold", 3},
                                           StyleCase{"LongerWord", "Bolder", 1},
                                           StyleCase{"Underline", "underline", 4},
                                           StyleCase{"OutlineShadow", "outline+shadow", 24},
                                           StyleCase{"All", "bold italic underline outline shadow", 31}),
                         [](const ::testing::TestParamInfo<StyleCase> &info) { return std::string(info.param.name); });

TEST(ConItemTest, NewItemDefaults)
{
    ConItem item(QStringLiteral("Text"));
    EXPECT_EQ(item.Text, QStringLiteral("Text"));
    EXPECT_TRUE(item.Enabled);
    EXPECT_TRUE(item.Visible);
    EXPECT_TRUE(item.IconEnabled);
    EXPECT_EQ(item.Mark, QString(QChar(18)));
    EXPECT_EQ(item.FontColor.rgb(), ConItem::runtimeTextColor().rgb());
    EXPECT_FALSE(item.Hierarchical);
    EXPECT_EQ(item.HierMenu, nullptr);
}

// Paints one item in a large size on a plain ground and counts the pixels of exactly one colour.
int exactPixels(const ConItem &item, bool enabled, const QColor &ground, const QColor &wanted, int x = 4)
{
    // The item is drawn at x, top 0, with 40 as its size, no room for a mark and the given enabled
    // state; the inner block ends the painter before the pixels are counted.
    QImage image(160, 80, QImage::Format_RGB32);
    image.fill(ground);
    {
        QPainter p(&image);
        item.DrawInto(p, x, 0, 40, false, enabled);
    }
    return countPixels(image, [&](const QColor &c) { return c.rgb() == wanted.rgb(); });
}

struct DrawColourCase
{
    friend void PrintTo(const DrawColourCase &c, std::ostream *os) { *os << c.name; }
    const char *name;
    QColor fontColor;
    bool enabled;
    QColor ground;
    QColor expected;
    QColor neverDrawn;
};

class ConItemDrawColour : public ::testing::TestWithParam<DrawColourCase>
{
};

TEST_P(ConItemDrawColour, TextIsDrawnInTheItemColour)
{
    const DrawColourCase &c = GetParam();
    ConItem item(QStringLiteral("HHH"));
    item.FontColor = c.fontColor;
    // Only exact matches count, so a colour merely close to the expected one does not pass.
    EXPECT_GT(exactPixels(item, c.enabled, c.ground, c.expected), 20);
    EXPECT_EQ(exactPixels(item, c.enabled, c.ground, c.neverDrawn), 0);
}

// Disabled items lighten each component by 120, stopping at 255: black gives 120,120,120 and
// 200,10,140 gives 255,130,255. The never-drawn colours of the disabled rows are what wrapping
// past 255 would give, such as 200 + 120 - 256 = 64.
INSTANTIATE_TEST_SUITE_P(
    Table, ConItemDrawColour,
    ::testing::Values(
        DrawColourCase{"Enabled", QColor(0, 0, 200), true, Qt::white, QColor(0, 0, 200), QColor(120, 120, 200)},
        DrawColourCase{"DisabledBlackIsGrey120", Qt::black, false, Qt::white, QColor(120, 120, 120), Qt::black},
        // Components raised past 255 stop at 255 instead of wrapping round to dark values.
        DrawColourCase{"DisabledLightIsClampedToWhite", QColor(200, 200, 200), false, Qt::black, Qt::white,
                       QColor(64, 64, 64)},
        DrawColourCase{"DisabledClampsEachComponent", QColor(200, 10, 140), false, Qt::black, QColor(255, 130, 255),
                       QColor(64, 130, 4)}),
    [](const ::testing::TestParamInfo<DrawColourCase> &info) { return std::string(info.param.name); });

TEST(ConItemTest, DrawIntoPlacesMarkAndIcon)
{
    QPixmap icon(10, 10);
    icon.fill(QColor(0, 200, 0));
    // Only id 257 yields the 10x10 green pixmap; the provider refers to this local pixmap, so it
    // is emptied before the test returns.
    ConItem::setIconProvider([&](int id) { return id == 257 ? icon : QPixmap(); });
    // Returns the first column on row 20 that is exactly green, or -1 when no icon was drawn; the
    // item is drawn at x 4 with size 12.
    const auto greenColumns = [](const ConItem &item, bool spaceForMark) {
        QImage image(200, 40, QImage::Format_RGB32);
        image.fill(Qt::white);
        {
            QPainter p(&image);
            item.DrawInto(p, 4, 0, 12, spaceForMark, true);
        }
        int first = -1;
        for (int x = 0; x < image.width() && first < 0; ++x)
            if (image.pixelColor(x, 20) == QColor(0, 200, 0))
                first = x;
        return first;
    };
    ConItem item(QStringLiteral("Cam"));
    item.IconID = 256;
    EXPECT_EQ(greenColumns(item, false), -1) << "ids up to 256 draw no icon";
    item.IconID = 257;
    EXPECT_EQ(greenColumns(item, false), 4);
    item.Checked = true;
    QFont font = QApplication::font();
    font.setPointSize(12);
    // With a mark and room for it, the icon moves right by the width of a check mark in the
    // 12-point application font plus 5; if that glyph were 10 pixels wide, the icon would start at
    // column 19.
    const int markWidth = QFontMetrics(font).horizontalAdvance(QChar(0x2713)) + 5;
    EXPECT_EQ(greenColumns(item, true), 4 + markWidth);
    ConItem::setIconProvider({});
}

} // namespace
