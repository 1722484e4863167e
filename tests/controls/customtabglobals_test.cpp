#include <gtest/gtest.h>

#include <QImage>

#include "controls/customtabglobals.h"
#include "controls/tabstrippictures.h"

using namespace CustomTabGlobals;

namespace {

// The rectangle of pixels that are not white and not transparent.
QRect inkBounds(const QImage &image)
{
    QRect bounds;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QRgb p = image.pixel(x, y);
            if (qAlpha(p) != 0 && (p & 0xFFFFFF) != 0xFFFFFF)
                bounds |= QRect(x, y, 1, 1);
        }
    }
    return bounds;
}

QImage solid(int w, int h)
{
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(QColor(200, 0, 0));
    return image;
}

TEST(CustomTabGlobals, EdgePicturesAreSharedPerVariant)
{
    const QImage plain = leftTabImg(0);
    ASSERT_FALSE(plain.isNull());
    EXPECT_EQ(plain.size(), TabStripPictures::leftTabOutline().size());
    EXPECT_EQ(leftTabImg(2).cacheKey(), plain.cacheKey());
    EXPECT_EQ(leftTabImg(3).cacheKey(), plain.cacheKey());
    EXPECT_NE(leftTabImg(1).cacheKey(), plain.cacheKey());
    EXPECT_FALSE(leftTabImg(1).isNull());
    EXPECT_NE(rightTabImg(0).cacheKey(), plain.cacheKey());
    EXPECT_EQ(rightTabImg(3).cacheKey(), rightTabImg(0).cacheKey());
    for (int facing : {4, -1}) {
        EXPECT_TRUE(leftTabImg(facing).isNull()) << facing;
        EXPECT_TRUE(rightTabImg(facing).isNull()) << facing;
    }
}

TEST(CustomTabGlobals, ScaleToFitPlacesAndShrinks)
{
    struct Row { const char *name; int w, h; QRect ink; };
    const Row rows[] = {
        {"fits: unscaled, centred", 10, 10, QRect(3, 3, 10, 10)},
        {"too tall: scaled by 0.8", 10, 20, QRect(4, 0, 8, 16)},
        {"single precision ratio: 15 high, not 16", 17, 25, QRect(3, 0, 10, 15)},
        {"twice the size fills it", 32, 32, QRect(0, 0, 16, 16)},
        {"32 x 24 becomes 16 x 12", 32, 24, QRect(0, 2, 16, 12)},
    };
    for (const Row &row : rows) {
        const QImage result = scaleToFit(solid(row.w, row.h), 16, 16, 1, Qt::blue);
        ASSERT_EQ(result.size(), QSize(16, 16)) << row.name;
        EXPECT_EQ(inkBounds(result), row.ink) << row.name;
    }
}

TEST(CustomTabGlobals, ScaleToFitBackgroundOnlyWhenShrunkAndOpaque)
{
    const QImage fits = scaleToFit(solid(10, 10), 16, 16, 0, Qt::blue);
    EXPECT_EQ(fits.pixel(0, 0) & 0xFFFFFF, 0xFFFFFFu) << "a picture that fits leaves white around it";
    EXPECT_EQ(qAlpha(fits.pixel(0, 0)), 255);

    const QImage shrunk = scaleToFit(solid(10, 20), 16, 16, 0, Qt::blue);
    EXPECT_EQ(shrunk.pixel(0, 0) & 0xFFFFFF, 0x0000FFu);

    const QImage transparent = scaleToFit(solid(10, 10), 16, 16, 1, Qt::blue);
    EXPECT_EQ(qAlpha(transparent.pixel(0, 0)), 0) << "white is left out";
    EXPECT_EQ(qAlpha(transparent.pixel(8, 8)), 255);

    EXPECT_TRUE(scaleToFit(QImage(), 16, 16, 1, Qt::white).isNull());
}

TEST(CustomTabGlobals, StringWidth)
{
    EXPECT_EQ(stringWidth(QString(), 11, QStringLiteral("System")), 0);
    const int one = stringWidth(QStringLiteral("Oculora"), 11, QStringLiteral("System"));
    EXPECT_GT(one, 0);
    EXPECT_GT(stringWidth(QStringLiteral("Oculora Cams"), 11, QStringLiteral("System")), one);
}

TEST(TabStripPictures, EveryPictureLoads)
{
    for (int number = 6024; number <= 6057; ++number)
        EXPECT_FALSE(TabStripPictures::picture(number).isNull()) << number;
    EXPECT_TRUE(TabStripPictures::picture(6019).isNull());
    // the strip's measures depend on these agreeing
    using namespace TabStripPictures;
    EXPECT_EQ(leftTabMask().size(), leftTabOutline().size());
    EXPECT_EQ(leftTabMaskE().size(), leftTabOutline().size().transposed());
    EXPECT_EQ(rightTabMaskW().size(), rightTabOutline().size().transposed());
    EXPECT_EQ(tabBackground().height(), leftTabOutline().height());
}

} // namespace
