/*
 * Checks two picture effects, brightness and contrast, and the conversion to a format with one
 * QRgb per pixel. Each effect runs through one parameterised suite for every source format, then a
 * table of single grey values with known results, then tests on reusing a handed-over picture and
 * on wide rows. A third table checks which format each source format is converted to. sample()
 * gives every test the same eight pixels, and bytesOf() compares raw storage so that any write
 * into a source shows up.
 */
#include <gtest/gtest.h>

#include <functional>

#include <QByteArray>
#include <QImage>

#include "testcases.h"
#include "shared/pictureeffects.h"

namespace {

using Effect = std::function<QImage(const QImage &, int)>;

// A small picture with the channel values that matter: the ends, the middle and a
// half-transparent pixel.
QImage sample(QImage::Format format = QImage::Format_ARGB32)
{
    // The pixels are set in ARGB32, which keeps all eight exactly, and only then converted to the
    // format asked for. Each format therefore starts from the same colours.
    QImage picture(4, 2, QImage::Format_ARGB32);
    // The eight values include black, white, middle grey, a half-transparent pixel and a fully
    // transparent one. The last two give indexed and alpha formats something to keep.
    const QRgb pixels[] = {qRgb(0, 0, 0),        qRgb(255, 255, 255), qRgb(128, 128, 128), qRgb(10, 100, 200),
                           qRgba(40, 80, 120, 128), qRgb(255, 0, 127), qRgb(1, 254, 64),  qRgba(0, 0, 0, 0)};
    for (int i = 0; i < 8; ++i)
        picture.setPixel(i % 4, i / 4, pixels[i]);
    return picture.convertToFormat(format);
}

// Compares the whole buffer, padding included. A change anywhere in the source's memory is caught
// even where QImage equality would look only at pixels.
QByteArray bytesOf(const QImage &picture)
{
    return QByteArray(reinterpret_cast<const char *>(picture.constBits()), picture.sizeInBytes());
}

struct EffectCase {
    const char *name;
    Effect effect;
    QImage::Format format;
};

// gtest prints a failing parameter through this, so the row's name is shown instead of raw bytes.
void PrintTo(const EffectCase &row, std::ostream *out) { *out << row.name; }

class EveryEffect : public ::testing::TestWithParam<EffectCase> {};

TEST_P(EveryEffect, ZeroGivesThePictureBackPixelForPixel)
{
    const QImage source = sample(GetParam().format);
    const QImage result = GetParam().effect(source, 0);
    // At zero the result must keep the source's format too, even Indexed8 and RGB888, not only its
    // colours.
    EXPECT_EQ(result.format(), source.format());
    EXPECT_EQ(result, source);
}

TEST_P(EveryEffect, NeverChangesItsSource)
{
    const QImage source = sample(GetParam().format);
    const QByteArray before = bytesOf(source);
    // Covers both signs, the smallest step and amounts past the ends, since each may take a
    // different path through the effect.
    for (int amount : {-100, -35, 1, 60, 100, 1000}) {
        QImage result = GetParam().effect(source, amount);
        ASSERT_FALSE(result.isNull()) << amount;
        // Writing into the result after each call checks that the source is left alone by the call
        // and by later use of what it returned.
        result.fill(Qt::red);
        EXPECT_EQ(bytesOf(source), before) << amount;
    }
}

TEST_P(EveryEffect, KeepsSizeAndAlpha)
{
    const QImage source = sample(GetParam().format);
    // Alpha is compared with the compatible form of the source. The effects may convert first, but
    // they must change only the colour channels.
    const QImage result = GetParam().effect(source, 70);
    ASSERT_EQ(result.size(), source.size());
    const QImage compatible = PictureEffects::EnsurePictureCompatible(source);
    for (int y = 0; y < source.height(); ++y)
        for (int x = 0; x < source.width(); ++x)
            EXPECT_EQ(qAlpha(result.pixel(x, y)), qAlpha(compatible.pixel(x, y))) << x << "," << y;
}

TEST_P(EveryEffect, AmountsBeyondTheRangeAreHeldAtItsEnds)
{
    const QImage source = sample(GetParam().format);
    // The range is -100 to 100. 250 must act as 100 and -101 as -100, whatever the format.
    EXPECT_EQ(GetParam().effect(source, 250), GetParam().effect(source, 100));
    EXPECT_EQ(GetParam().effect(source, -101), GetParam().effect(source, -100));
}

TEST_P(EveryEffect, NullStaysNull)
{
    EXPECT_TRUE(GetParam().effect(QImage(), 50).isNull());
}

const Effect kBrightness = [](const QImage &p, int a) { return PictureEffects::Brightness(p, a); };
const Effect kContrast = [](const QImage &p, int a) { return PictureEffects::Contrast(p, a); };

const EffectCase kEffectCases[] = {
    {"BrightnessOnARGB", kBrightness, QImage::Format_ARGB32},
    {"BrightnessOnRGB", kBrightness, QImage::Format_RGB32},
    {"BrightnessOnPremultiplied", kBrightness, QImage::Format_ARGB32_Premultiplied},
    {"BrightnessOnRGB888", kBrightness, QImage::Format_RGB888},
    {"BrightnessOnIndexed", kBrightness, QImage::Format_Indexed8},
    {"ContrastOnARGB", kContrast, QImage::Format_ARGB32},
    {"ContrastOnRGB", kContrast, QImage::Format_RGB32},
    {"ContrastOnPremultiplied", kContrast, QImage::Format_ARGB32_Premultiplied},
    {"ContrastOnRGB888", kContrast, QImage::Format_RGB888},
    {"ContrastOnIndexed", kContrast, QImage::Format_Indexed8},
};
INSTANTIATE_TEST_SUITE_P(PictureEffects, EveryEffect, ::testing::ValuesIn(kEffectCases), SharedTests::CaseName());

struct ChannelCase {
    const char *name;
    Effect effect;
    int amount;
    int in;
    int out;
};

void PrintTo(const ChannelCase &row, std::ostream *out) { *out << row.name; }

class ChannelValues : public ::testing::TestWithParam<ChannelCase> {};

TEST_P(ChannelValues, MapEachChannelAlike)
{
    const ChannelCase &row = GetParam();
    // A 1x1 RGB32 grey pixel has the same value in each channel, so one expected value checks all
    // three channels.
    QImage picture(1, 1, QImage::Format_RGB32);
    picture.setPixel(0, 0, qRgb(row.in, row.in, row.in));
    const QRgb result = row.effect(picture, row.amount).pixel(0, 0);
    EXPECT_EQ(qRed(result), row.out);
    EXPECT_EQ(qGreen(result), row.out);
    EXPECT_EQ(qBlue(result), row.out);
}

// For brightness, 50 adds about half of 255, so 100 becomes 228. At -100 white reaches 0, and
// results are held within 0 to 255. For contrast, 128 stays fixed, and -100 flattens everything to
// 128. At 100, values below 128 go to 0 and values above it go to 255.
const ChannelCase kChannelCases[] = {
    {"BrightestMakesBlackWhite", kBrightness, 100, 0, 255},
    {"DarkestMakesWhiteBlack", kBrightness, -100, 255, 0},
    {"HalfAddsHalfTheRange", kBrightness, 50, 100, 228},
    {"SmallStepDarkens", kBrightness, -10, 100, 74},
    {"BrightnessHeldAtWhite", kBrightness, 30, 250, 255},
    {"BrightnessHeldAtBlack", kBrightness, -30, 5, 0},
    {"LeastContrastIsFlatGreyFromBlack", kContrast, -100, 0, 128},
    {"LeastContrastIsFlatGreyFromWhite", kContrast, -100, 255, 128},
    {"MostContrastDarkensBelowMiddle", kContrast, 100, 120, 0},
    {"MostContrastLightensAboveMiddle", kContrast, 100, 136, 255},
    {"MiddleGreyStaysAtAnyContrast", kContrast, 70, 128, 128},
    {"MoreContrastSpreads", kContrast, 50, 100, 45},
    {"LessContrastGathers", kContrast, -50, 100, 119},
};
INSTANTIATE_TEST_SUITE_P(PictureEffects, ChannelValues, ::testing::ValuesIn(kChannelCases), SharedTests::CaseName());

TEST(PictureEffects, APictureHandedOverIsReusedOnlyWhenNothingElseSharesIt)
{
    // The copy made by QImage(held) shares its pixels with held. An effect given it by value must
    // leave held's bytes as they were and still give the same result as the const overload.
    const QImage held = sample(QImage::Format_RGB32);
    const QByteArray before = bytesOf(held);
    const QImage fromShared = PictureEffects::Contrast(PictureEffects::Brightness(QImage(held), 50), 40);
    EXPECT_EQ(bytesOf(held), before);
    EXPECT_EQ(fromShared, PictureEffects::Contrast(PictureEffects::Brightness(held, 50), 40));

    // copy() gives a picture whose pixels nothing else shares. Moved in, its buffer must be
    // written in place, so the result's constBits equal the old pointer.
    QImage alone = held.copy();
    const uchar *pixels = alone.constBits();
    const QImage reused = PictureEffects::Brightness(std::move(alone), 50);
    EXPECT_EQ(reused.constBits(), pixels);
    EXPECT_EQ(reused, PictureEffects::Brightness(held, 50));
}

// Wide rows go through the vector code, and what it leaves at the end of a row
// through the table; both must agree with the value of a lone pixel.
TEST(PictureEffects, EveryPixelOfAWideRowIsMappedAsALonePixelIs)
{
    // Row 0 walks all 256 values of red and of alpha, and row 1 all values of green. 259 is odd,
    // so no even-sized chunk covers the row exactly, and the last pixels take a different path.
    QImage wide(259, 2, QImage::Format_ARGB32);
    for (int x = 0; x < wide.width(); ++x) {
        wide.setPixel(x, 0, qRgba(x % 256, (x * 7) % 256, (x * 13) % 256, 255 - x % 256));
        wide.setPixel(x, 1, qRgb(255 - x % 256, x % 256, 128));
    }
    for (const Effect &effect : {kBrightness, kContrast}) {
        // -1, 1 and 99 sit beside the zero and the ends, where rounding differences between two
        // paths would show first.
        for (int amount : {-100, -37, -1, 1, 50, 99, 100}) {
            const QImage result = effect(wide, amount);
            for (int y = 0; y < wide.height(); ++y) {
                for (int x = 0; x < wide.width(); ++x) {
                    QImage lone(1, 1, QImage::Format_ARGB32);
                    lone.setPixel(0, 0, wide.pixel(x, y));
                    // ASSERT stops at the first mismatch instead of reporting the same fault at
                    // every later pixel.
                    ASSERT_EQ(result.pixel(x, y), effect(lone, amount).pixel(0, 0))
                        << "amount " << amount << " at " << x << "," << y;
                }
            }
        }
    }
}

struct FormatCase {
    const char *name;
    QImage::Format in;
    QImage::Format out;
};

void PrintTo(const FormatCase &row, std::ostream *out) { *out << row.name; }

class Compatible : public ::testing::TestWithParam<FormatCase> {};

TEST_P(Compatible, GivesOneQRgbPerPixelWithTheSameColours)
{
    const QImage source = sample(GetParam().in);
    const QImage result = PictureEffects::EnsurePictureCompatible(source);
    EXPECT_EQ(result.format(), GetParam().out);
    // Besides the format, the colours must be those Qt's own conversion to that format gives.
    EXPECT_EQ(result, source.convertToFormat(GetParam().out));
}

// Formats already holding one QRgb per pixel stay as they are. The others become ARGB32 when they
// can carry alpha (the sample's Indexed8 palette holds transparent colours) and RGB32 when they
// cannot.
const FormatCase kFormatCases[] = {
    {"RGBStays", QImage::Format_RGB32, QImage::Format_RGB32},
    {"ARGBStays", QImage::Format_ARGB32, QImage::Format_ARGB32},
    {"PremultipliedIsUnmultiplied", QImage::Format_ARGB32_Premultiplied, QImage::Format_ARGB32},
    {"RGB888GetsFourBytes", QImage::Format_RGB888, QImage::Format_RGB32},
    {"GreyscaleBecomesRGB", QImage::Format_Grayscale8, QImage::Format_RGB32},
    {"IndexedWithAlphaKeepsIt", QImage::Format_Indexed8, QImage::Format_ARGB32},
    {"RGBA8888BecomesARGB", QImage::Format_RGBA8888, QImage::Format_ARGB32},
};
INSTANTIATE_TEST_SUITE_P(PictureEffects, Compatible, ::testing::ValuesIn(kFormatCases), SharedTests::CaseName());

TEST(PictureEffects, ACompatiblePictureIsSharedNotCopied)
{
    const QImage source = sample(QImage::Format_RGB32);
    // An equal cacheKey means the same image data is handed back with nothing converted. A null
    // picture passes through as null.
    EXPECT_EQ(PictureEffects::EnsurePictureCompatible(source).cacheKey(), source.cacheKey());
    EXPECT_TRUE(PictureEffects::EnsurePictureCompatible(QImage()).isNull());
}

} // namespace
