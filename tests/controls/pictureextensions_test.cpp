/*
 * Tests the picture and list-box helpers: scaling a picture into a box less a margin, splitting a
 * picture-and-mask image into one picture with alpha, and finding, inverting, selecting all and
 * clearing the selected rows of a QListWidget.
 */
#include <gtest/gtest.h>

#include <QListWidget>

#include "controls/listboxextensions.h"
#include "controls/pictureextensions.h"

namespace {

struct ScaleCase
{
    const char *name;
    QSize source;
    int maxW, maxH, margin;
    QSize expected;
};

// Lets gtest print a case by its name instead of its raw bytes when a check fails.
void PrintTo(const ScaleCase &row, std::ostream *out) { *out << row.name; }

class ScaledPic : public ::testing::TestWithParam<ScaleCase>
{};

TEST_P(ScaledPic, ShrinksIntoTheBoxNeverEnlarging)
{
    const ScaleCase &c = GetParam();
    QImage source(c.source, QImage::Format_RGB32);
    source.fill(Qt::red);
    const QImage scaled = PictureExtensions::GetScaledPic(source, c.maxW, c.maxH, c.margin);
    EXPECT_EQ(scaled.size(), c.expected);
}

// Worked cases: 30×10 into 20×5 first narrows to 20 wide, leaving about 6.7 high, which is over 5,
// so height rules and gives 15×5. Margin 3 turns a 19 box into 16. A margin as big as the box
// leaves nothing, yet the result is still 1×1. 1000×2 into 10 would be 0.02 high and is kept at 1.
INSTANTIATE_TEST_SUITE_P(
    PictureExtensions, ScaledPic,
    ::testing::Values(ScaleCase{"icon32to16", {32, 32}, 16, 16, 0, {16, 16}},
                      ScaleCase{"landscape", {100, 50}, 40, 40, 0, {40, 20}},
                      ScaleCase{"portrait", {50, 100}, 40, 40, 0, {20, 40}},
                      ScaleCase{"bothSteps", {30, 10}, 20, 5, 0, {15, 5}},
                      ScaleCase{"neverEnlarged", {10, 10}, 16, 16, 0, {10, 10}},
                      ScaleCase{"exactBox", {16, 16}, 16, 16, 0, {16, 16}},
                      ScaleCase{"margin", {32, 32}, 19, 19, 3, {16, 16}},
                      ScaleCase{"marginSwallowsBox", {32, 32}, 10, 10, 10, {1, 1}},
                      ScaleCase{"thinSideAtLeastOne", {1000, 2}, 10, 10, 0, {10, 1}}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(PictureExtensions, EmptyPicturesScaleToNothing)
{
    EXPECT_TRUE(PictureExtensions::GetScaledPic(QImage(), 16, 16, 0).isNull());
    EXPECT_TRUE(PictureExtensions::GetPictureAndMask(QImage()).isNull());
}

// The left half of the source is the picture and the right half the mask, each width/2 wide, so a
// 41-wide source still gives 20×20 and ignores its red last column. A white mask pixel gives alpha
// 0, grey 128 gives 255 − 128 = 127 and black gives 255. Picture column 19 keeps red 10 × 19 =
// 190.
TEST(PictureExtensions, PictureAndMaskSplitTheHalves)
{
    for (int width : {40, 41}) {
        QImage source(width, 20, QImage::Format_RGB32);
        source.fill(Qt::black);
        for (int y = 0; y < 20; ++y) {
            for (int x = 0; x < 20; ++x)
                source.setPixel(x, y, qRgb(10 * (x % 20), 50, 200));
            source.setPixel(20, y, qRgb(255, 255, 255)); // mask column 0: transparent
            source.setPixel(21, y, qRgb(128, 128, 128)); // mask column 1: half
        }
        if (width == 41)
            for (int y = 0; y < 20; ++y)
                source.setPixel(40, y, qRgb(255, 0, 0)); // in neither half
        const QImage result = PictureExtensions::GetPictureAndMask(source);
        ASSERT_EQ(result.size(), QSize(20, 20)) << width;
        EXPECT_EQ(qAlpha(result.pixel(0, 5)), 0);
        EXPECT_EQ(qAlpha(result.pixel(1, 5)), 127);
        EXPECT_EQ(qAlpha(result.pixel(2, 5)), 255);
        EXPECT_EQ(result.pixel(19, 5), qRgba(190, 50, 200, 255));
    }
}

// GetSelectedRow gives the lowest selected row, or −1 when nothing is selected or there are no
// rows. With rows 3 and 5 selected it gives 3. Inverting selects rows 0–2, 4 and 6, so it then
// gives 0, and a second inversion restores exactly 3 and 5.
TEST(ListBoxExtensions, SelectionOfEveryRow)
{
    QListWidget list;
    list.setSelectionMode(QAbstractItemView::MultiSelection);
    EXPECT_EQ(ListBoxExtensions::GetSelectedRow(&list), -1);
    for (int i = 0; i < 7; ++i)
        list.addItem(QString::number(i));
    EXPECT_EQ(ListBoxExtensions::GetSelectedRow(&list), -1);
    list.item(5)->setSelected(true);
    list.item(3)->setSelected(true);
    EXPECT_EQ(ListBoxExtensions::GetSelectedRow(&list), 3);

    ListBoxExtensions::SelectInvert(&list);
    EXPECT_EQ(ListBoxExtensions::GetSelectedRow(&list), 0);
    EXPECT_FALSE(list.item(3)->isSelected());
    ListBoxExtensions::SelectInvert(&list);
    EXPECT_TRUE(list.item(3)->isSelected());
    EXPECT_TRUE(list.item(5)->isSelected());
    EXPECT_FALSE(list.item(4)->isSelected());

    ListBoxExtensions::SelectAll(&list);
    EXPECT_EQ(list.selectedItems().size(), 7);
    ListBoxExtensions::SelectNone(&list);
    EXPECT_TRUE(list.selectedItems().isEmpty());
}

} // namespace
