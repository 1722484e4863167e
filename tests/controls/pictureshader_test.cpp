/*
 * Tests the picture shader, in which each pixel of the result is the even mix of the source pixel
 * and a tint colour. With white transparency on, pixels that are exactly white stay white, and a
 * separate helper makes exact white fully transparent. A small builder turns rows of colours into
 * an image, and a tolerance check allows one step of rounding per component.
 */
#include <gtest/gtest.h>

#include <QImage>

#include "controls/pictureshader.h"

namespace {

// Width comes from the first row, so there must be at least one row and every row must be that
// long.
QImage picture(const std::vector<std::vector<QRgb>> &rows)
{
    QImage image(static_cast<int>(rows[0].size()), static_cast<int>(rows.size()), QImage::Format_RGB32);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            image.setPixel(x, y, rows[y][x]);
    return image;
}

// Each component within one step of the wanted value: the drawing layer's averaging may round either way.
::testing::AssertionResult near(QRgb got, QRgb wanted)
{
    if (std::abs(qRed(got) - qRed(wanted)) <= 1 && std::abs(qGreen(got) - qGreen(wanted)) <= 1
        && std::abs(qBlue(got) - qBlue(wanted)) <= 1)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "got " << qRed(got) << "," << qGreen(got) << "," << qBlue(got) << " wanted "
                                         << qRed(wanted) << "," << qGreen(wanted) << "," << qBlue(wanted);
}

struct ShadeCase
{
    friend void PrintTo(const ShadeCase &c, std::ostream *os) { *os << c.name; }
    const char *name;
    QRgb source;
    QRgb tint;
    bool whiteTransparent;
    QRgb expected;
};

class ShadePixel : public ::testing::TestWithParam<ShadeCase>
{
};

// Fills a 3×2 picture with one colour, so every pixel of the result must match the same expected
// mix.
TEST_P(ShadePixel, MixesPictureAndTintEvenly)
{
    const ShadeCase &c = GetParam();
    const QImage source = picture({{c.source, c.source, c.source}, {c.source, c.source, c.source}});
    const QImage result = PictureShader::Shade(source, QColor::fromRgb(c.tint), c.whiteTransparent);
    ASSERT_EQ(result.size(), source.size());
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x)
            EXPECT_TRUE(near(result.pixel(x, y), c.expected)) << x << "," << y;
}

// Each expected value is the per-component average. Black with white gives 255/2 = 127. (200, 40,
// 0) with white gives (227, 147, 127), with 227.5 and 147.5 rounded down. Only exact white is
// spared, so the 254-red near white is still mixed with blue to (127, 127, 255).
INSTANTIATE_TEST_SUITE_P(
    Table, ShadePixel,
    ::testing::Values(
        ShadeCase{"BlackWithWhite", qRgb(0, 0, 0), qRgb(255, 255, 255), false, qRgb(127, 127, 127)},
        ShadeCase{"ColourWithWhite", qRgb(200, 40, 0), qRgb(255, 255, 255), true, qRgb(227, 147, 127)},
        ShadeCase{"OpaqueWhiteIsTintedToo", qRgb(255, 255, 255), qRgb(0, 0, 255), false, qRgb(127, 127, 255)},
        ShadeCase{"TransparentWhiteStaysWhite", qRgb(255, 255, 255), qRgb(0, 0, 255), true, qRgb(255, 255, 255)},
        ShadeCase{"NearWhiteIsTinted", qRgb(254, 255, 255), qRgb(0, 0, 255), true, qRgb(127, 127, 255)},
        ShadeCase{"WhiteTintKeepsWhite", qRgb(255, 255, 255), qRgb(255, 255, 255), true, qRgb(255, 255, 255)}),
    [](const ::testing::TestParamInfo<ShadeCase> &info) { return std::string(info.param.name); });

TEST(PictureShaderTest, OnePixelPicture)
{
    const QImage result = PictureShader::Shade(picture({{qRgb(0, 100, 200)}}), QColor(200, 100, 0), false);
    ASSERT_EQ(result.size(), QSize(1, 1));
    EXPECT_TRUE(near(result.pixel(0, 0), qRgb(100, 100, 100)));
}

// With a black tint every non-white pixel ends black. Each white pixel stays exactly white, bottom
// row included, and does not whiten its neighbours in other columns.
TEST(PictureShaderTest, WhiteRunsReachTheLastRowAndStayInTheirColumn)
{
    const QRgb w = qRgb(255, 255, 255);
    const QRgb k = qRgb(0, 0, 0);
    // Column 0: black then white to the bottom; column 1: white, black, white; column 2 all black.
    const QImage source = picture({{k, w, k}, {w, k, k}, {w, w, k}});
    const QImage result = PictureShader::Shade(source, QColor(0, 0, 0), true);
    const std::vector<std::vector<bool>> white{{false, true, false}, {true, false, false}, {true, true, false}};
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 3; ++x) {
            if (white[y][x])
                EXPECT_EQ(result.pixel(x, y), w) << x << "," << y;
            else
                EXPECT_TRUE(near(result.pixel(x, y), qRgb(0, 0, 0))) << x << "," << y;
        }
}

// The copy of the first result still equals it after a second call with another tint, so a later
// call does not alter an earlier result.
TEST(PictureShaderTest, EachCallGivesANewPicture)
{
    const QImage source = picture({{qRgb(0, 0, 0), qRgb(255, 255, 255)}});
    const QImage first = PictureShader::Shade(source, Qt::white, false);
    const QImage kept = first.copy();
    const QImage second = PictureShader::Shade(source, Qt::red, false);
    EXPECT_EQ(first, kept);
    EXPECT_NE(first, second);
}

TEST(PictureShaderTest, WhiteLeftOutIsTransparent)
{
    // Only (255, 255, 255) loses its alpha; (254, 255, 255) stays fully opaque and keeps its
    // colour.
    const QImage out = PictureShader::withWhiteLeftOut(picture({{qRgb(255, 255, 255), qRgb(254, 255, 255)}}));
    EXPECT_EQ(qAlpha(out.pixel(0, 0)), 0);
    EXPECT_EQ(out.pixel(1, 0), qRgba(254, 255, 255, 255));
}

} // namespace
