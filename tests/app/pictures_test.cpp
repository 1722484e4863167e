/*
 * Checks the Pictures lookups. Numbered pictures and colour icons must exist where the program
 * asks for them and be null otherwise. Repeated calls must give the same pixmap data (the same
 * cacheKey). Masks and transparent white must be applied, double-width strips must hold two square
 * halves, and the tab strip pieces must match TabStripPictures.
 */
#include <gtest/gtest.h>

#include <QImage>

#include "app/pictures.h"
#include "controls/tabstrippictures.h"

namespace {

TEST(Pictures, EveryNumberHasAPictureExcept6019)
{
    // Numbers 6003 through 6057 inclusive, 55 in all, each have a picture except 6019.
    for (int number = 6003; number <= 6057; ++number) {
        if (number == 6019)
            EXPECT_TRUE(Pictures::picture(number).isNull());
        else
            EXPECT_FALSE(Pictures::picture(number).isNull()) << number;
    }
    // An unknown number gives a null picture rather than a placeholder.
    EXPECT_TRUE(Pictures::picture(1).isNull());
    EXPECT_TRUE(Pictures::picture(1).isNull()); // a missing picture is tried again, not kept
}

TEST(Pictures, EveryColourIconTheProgramUsesIsThere)
{
    // The numbers the windows and dialogs ask for; a missing one shows a stand-in.
    const struct
    {
        int number;
        const char *use;
    } used[] = {
        {128, "new webcam"},          {129, "link file row"},          {131, "edit webcam"},
        {132, "tear off"},            {134, "resize corner"},          {135, "rate menu"},
        {136, "submit header"},       {137, "site links"},             {138, "movie file"},
        {139, "compression"},         {140, "faster"},                 {141, "slower"},
        {142, "recording light"},     {143, "desktop webcam"},         {144, "monitor button"},
        {145, "info mark"},           {147, "longer info"},            {148, "contact mail"},
        {152, "torn-off contact"},    {153, "expanded info"},          {154, "search"},
        {156, "vote"},                {157, "clip handle"},            {259, "fit picture"},
        {300, "tile"},                {301, "centre"},                 {302, "scale"},
        {303, "fill"},                {400, "password header"},        {401, "window state"},
        {402, "show location"},       {403, "new folder header"},
    };
    // Each listed number must give a non-null icon; a failure message names the number and its
    // use.
    for (const auto &icon : used)
        EXPECT_FALSE(Pictures::colorIcon(icon.number).isNull()) << icon.number << " " << icon.use;
    EXPECT_TRUE(Pictures::colorIcon(1).isNull());
}

TEST(Pictures, RepeatedCallsGiveTheSamePicture)
{
    // Equal cacheKeys mean both calls return the same pixmap data rather than two separate loads;
    // two different pictures must differ.
    EXPECT_EQ(Pictures::vudotoff().cacheKey(), Pictures::vudotoff().cacheKey());
    EXPECT_NE(Pictures::vudotoff().cacheKey(), Pictures::vudoton().cacheKey());
    // mincam is the same pixmap as numbered picture 6005.
    EXPECT_EQ(Pictures::mincam().cacheKey(), Pictures::picture(6005).cacheKey());
}

TEST(Pictures, MaskedPictureTakesItsMaskAndLeavesTheMaskAsLoaded)
{
    const QImage masked = Pictures::green().toImage();
    const QImage mask = Pictures::grennmask().toImage();
    // The picture and the mask are the same size, so the mask applies pixel for pixel; (0,0) lies
    // in white mask area and (6,6) in black.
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
    // White becomes transparent: the corner (0,0) of the 135x126 art is clear, while its middle
    // stays opaque.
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
        // Each strip is two squares side by side, so its width is exactly twice its height.
        EXPECT_EQ(picture.width(), 2 * picture.height()) << picture.width() << "x" << picture.height();
    }
}

TEST(Pictures, TabStripPiecesAreTheTabStripsOwn)
{
    // The separator has the same size as TabStripPictures' own, and the close box is the same
    // pixmap as picture 6024.
    EXPECT_EQ(Pictures::tabSeparator().toImage().size(), TabStripPictures::tabSeparator().size());
    EXPECT_EQ(Pictures::closeBoxData().cacheKey(), Pictures::picture(6024).cacheKey());
}

} // namespace
