/*
 * Checks the picture shown under the pointer while a picture is dragged from a widget. A test
 * runner hook stands in for running the drag, receives the QDrag and copies its pixmap out, and is
 * cleared again so later code runs real drags.
 */
#include <gtest/gtest.h>

#include <utility>

#include <QDrag>
#include <QImage>
#include <QPixmap>
#include <QWidget>

#include "controls/picturedrag.h"

namespace {

// The look of a dragged 16-bit picture, made smaller, keeps its half transparent colour.
TEST(PictureDrag, TheLookOfA16BitPictureKeepsItsHalfTransparentColour)
{
    const QRgb half = qRgba(240, 140, 30, 128);
    QImage picture(800, 600, QImage::Format_RGBA64);
    picture.fill(QColor::fromRgba(half));
    QImage look;
    PictureDrag::setRunnerForTests([&look](QDrag &drag) { look = drag.pixmap().toImage(); });
    QWidget source;
    EXPECT_TRUE(PictureDrag::DragPicture(&source, picture));
    PictureDrag::setRunnerForTests({});
    // 800×600 comes out as 320×240: the longer side is brought to 320 and the shorter follows at
    // the same ratio of 0.4.
    ASSERT_EQ(look.size(), QSize(320, 240));
    const QRgb shown = look.convertToFormat(QImage::Format_ARGB32).pixel(160, 120);
    EXPECT_NEAR(qAlpha(shown), qAlpha(half), 2);
    EXPECT_NEAR(qRed(shown), qRed(half), 2);
    EXPECT_NEAR(qGreen(shown), qGreen(half), 2);
    EXPECT_NEAR(qBlue(shown), qBlue(half), 2);
}

// The look of a dragged thin picture keeps a pixel of its short side.
TEST(PictureDrag, TheLookOfAThinPictureKeepsAPixelOfItsShortSide)
{
    // At 320/2000 a 2000×1 strip would shrink its short side to 0.16 pixel; the expected size
    // shows that side held at one pixel, in both orientations.
    for (const auto &[size, lookSize] : {std::pair{QSize(2000, 1), QSize(320, 1)}, {QSize(1, 2000), QSize(1, 320)}}) {
        QImage picture(size, QImage::Format_RGB32);
        picture.fill(qRgb(200, 30, 30));
        QImage look;
        PictureDrag::setRunnerForTests([&look](QDrag &drag) { look = drag.pixmap().toImage(); });
        QWidget source;
        EXPECT_TRUE(PictureDrag::DragPicture(&source, picture));
        PictureDrag::setRunnerForTests({});
        ASSERT_EQ(look.size(), lookSize);
        EXPECT_EQ(look.pixel(0, 0) & 0xFFFFFF, qRgb(200, 30, 30) & 0xFFFFFF);
    }
}

} // namespace
