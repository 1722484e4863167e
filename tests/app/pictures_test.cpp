#include <gtest/gtest.h>

#include <QImage>

#include "app/pictures.h"
#include "controls/tabstrippictures.h"

namespace {

TEST(Pictures, EveryNumberHasAPictureExcept6019)
{
    for (int number = 6003; number <= 6057; ++number) {
        if (number == 6019)
            EXPECT_TRUE(Pictures::picture(number).isNull());
        else
            EXPECT_FALSE(Pictures::picture(number).isNull()) << number;
    }
    EXPECT_TRUE(Pictures::picture(1).isNull());
    EXPECT_TRUE(Pictures::picture(1).isNull()); // a missing picture is tried again, not kept
}

TEST(Pictures, RepeatedCallsGiveTheSamePicture)
{
    EXPECT_EQ(Pictures::vudotoff().cacheKey(), Pictures::vudotoff().cacheKey());
    EXPECT_NE(Pictures::vudotoff().cacheKey(), Pictures::vudoton().cacheKey());
    EXPECT_EQ(Pictures::mincam().cacheKey(), Pictures::picture(6005).cacheKey());
}

TEST(Pictures, MaskedPictureTakesItsMaskAndLeavesTheMaskAsLoaded)
{
    const QImage masked = Pictures::green().toImage();
    const QImage mask = Pictures::grennmask().toImage();
    ASSERT_EQ(masked.size(), mask.size());
    // Mask white is transparent, black opaque; the mask itself stays an opaque grey picture.
    EXPECT_EQ(qAlpha(masked.pixel(0, 0)), 0);
    EXPECT_EQ(qGray(mask.pixel(0, 0)), 255);
    EXPECT_EQ(qAlpha(masked.pixel(6, 6)), 255);
    EXPECT_EQ(qGray(mask.pixel(6, 6)), 0);
    EXPECT_EQ(qAlpha(mask.pixel(0, 0)), 255);
    EXPECT_EQ(Pictures::green().cacheKey(), Pictures::green().cacheKey());
}

TEST(Pictures, TransparentPicturesLeaveWhiteOut)
{
    const QImage art = Pictures::icononuevo().toImage();
    EXPECT_EQ(art.size(), QSize(135, 126));
    EXPECT_EQ(qAlpha(art.pixel(0, 0)), 0);
    EXPECT_EQ(qAlpha(art.pixel(67, 60)), 255);
    EXPECT_EQ(Pictures::qt().size(), QSize(32, 32));
}

TEST(Pictures, DoubleWidthPicturesHoldTwoEqualHalves)
{
    for (const QPixmap &picture : {Pictures::ctlTCPSocket(), Pictures::Windowsmall(), Pictures::SeparatorSmall(),
                                   Pictures::SelectAllsmall(), Pictures::SelectNonesmall(),
                                   Pictures::InvertSelectionsmall()}) {
        EXPECT_EQ(picture.width(), 2 * picture.height()) << picture.width() << "x" << picture.height();
    }
}

TEST(Pictures, TabStripPiecesAreTheTabStripsOwn)
{
    EXPECT_EQ(Pictures::tabSeparator().toImage().size(), TabStripPictures::tabSeparator().size());
    EXPECT_EQ(Pictures::closeBoxData().cacheKey(), Pictures::picture(6024).cacheKey());
}

} // namespace
