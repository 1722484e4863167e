/*
 * Tests the appearance module's theme globals by installing a scripted ThemeSource, calling
 * SetThemeProperties and reading back the Theme* values. The fixture's playTheme builds a source
 * whose version, font and text colour callbacks return fixed values, and TearDown empties the
 * source again so no theme carries over into the next test. The cases show that every global keeps
 * its fallback when the version is absent, 0x0100 or 0x010F, and takes the theme's values at
 * 0x0110. They also show that an empty group name refreshes every global while "ssfn" refreshes
 * only the small system fonts, and that theme white is read back as off-white.
 */
#include <gtest/gtest.h>

#include "controls/appearancemodule.h"

using namespace AppearanceModule;

namespace {

class Appearance : public ::testing::Test
{
protected:
    // The source and the Theme* globals live in the module, not the fixture, so a source left
    // installed would answer the next test's calls.
    void TearDown() override { setThemeSource({}); }

    // The lambdas capture their values by copy, so they stay valid after this returns; the font
    // and colour callbacks ignore their int argument, so every font or colour request gets the
    // same answer.
    static void playTheme(std::optional<int> version, std::optional<QFont> font, QColor color)
    {
        ThemeSource source;
        source.version = [version] { return version; };
        source.font = [font](int) { return font; };
        source.textColor = [color](int) { return color; };
        setThemeSource(source);
    }
};

// One row of the fallback table: name becomes the test's suffix, version is what the scripted
// theme reports.
struct MissingCase
{
    const char *name;
    std::optional<int> version;
};

void PrintTo(const MissingCase &row, std::ostream *out) { *out << row.name; }

class MissingAppearance : public Appearance, public ::testing::WithParamInterface<MissingCase>
{};

TEST_P(MissingAppearance, EverythingTakesItsFallback)
{
    // The theme offers a real font and colour, so the fallbacks below can only appear because
    // these versions make the refresh ignore the theme.
    playTheme(GetParam().version, QFont(QStringLiteral("Serif"), 17), QColor(10, 20, 30));
    EXPECT_FALSE(HasAppearanceManager());
    // An empty group name asks for every global to be refreshed.
    SetThemeProperties(QString());
    EXPECT_EQ(ThemeSystemFont, QStringLiteral("System"));
    EXPECT_EQ(ThemeSystemFontSize, 12);
    EXPECT_EQ(ThemeSmallEmphasizedSystemFont, QStringLiteral("geneva"));
    EXPECT_EQ(ThemeSmallSystemFont, QStringLiteral("geneva"));
    EXPECT_EQ(ThemeSmallEmphasizedSystemFontSize, 10);
    EXPECT_EQ(ThemeSmallSystemFontSize, 10);
    EXPECT_EQ(ThemeViewsFont, QStringLiteral("geneva"));
    EXPECT_EQ(ThemeViewsFontSize, 10);
    EXPECT_EQ(ThemeTextColorActive, QColor(0, 0, 0));
    EXPECT_EQ(ThemeTextColorInactive, QColor(136, 136, 136));
    // The one-argument readers do not look at the version.
    EXPECT_EQ(TBGetThemeFont(1), QStringLiteral("Serif"));
    EXPECT_EQ(TBGetThemeSize(1), 17);
}

// The last lambda turns each row's name into the test name, so a failure reads as .../v1_0_F
// rather than an index.
INSTANTIATE_TEST_SUITE_P(Appearance, MissingAppearance,
                         ::testing::Values(MissingCase{"none", std::nullopt}, MissingCase{"v1_0_0", 0x0100},
                                           MissingCase{"v1_0_F", 0x010F}),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(Appearance, ThemeValuesAreTakenWhenPresent)
{
    // At version 0x0110 the refresh takes the theme's family, point size and colour in place of
    // the fallbacks.
    playTheme(0x0110, QFont(QStringLiteral("Serif"), 11), QColor(0x20, 0x40, 0x60));
    SetThemeProperties(QString());
    EXPECT_EQ(ThemeSmallSystemFont, QStringLiteral("Serif"));
    EXPECT_EQ(ThemeSmallEmphasizedSystemFontSize, 11);
    EXPECT_EQ(ThemeTextColorActive, QColor(0x20, 0x40, 0x60));
}

TEST_F(Appearance, EmptyNamesAndZeroSizesFallBack)
{
    QFont nameless;
    nameless.setFamily(QString());
    nameless.setPixelSize(12); // no point size: the theme gives 0
    playTheme(0x0200, nameless, Qt::black);
    // Without a point size the theme reports 0, and the one-argument reader passes that 0 through
    // unchanged.
    EXPECT_EQ(TBGetThemeSize(1), 0);
    // Given a second argument, the reader puts it in place of the zero size: here 10.
    EXPECT_EQ(TBGetThemeSize(1, 10), 10);
    playTheme(0x0200, std::nullopt, Qt::black);
    EXPECT_EQ(TBGetThemeFont(1), QString());
    // With no theme font the name is empty, and the two-argument reader replaces the empty name
    // with its second argument.
    EXPECT_EQ(TBGetThemeFont(1, QStringLiteral("geneva")), QStringLiteral("geneva"));
}

struct ColorCase
{
    const char *name;
    quint16 r, g, b;
    QColor expected;
};

void PrintTo(const ColorCase &row, std::ostream *out) { *out << row.name; }

class ThemeColors : public ::testing::TestWithParam<ColorCase>
{};

// colorFromThemeComponents keeps the high byte of each 16-bit part with no rounding: 0x80FF gives
// 128, not 129, and 0x1234 gives 0x12. Any result of pure white, whether from 0xFFFF or 0xFF00,
// comes back as (255, 255, 254).
TEST_P(ThemeColors, HighBytesWithWhiteKeptOffWhite)
{
    const ColorCase &c = GetParam();
    EXPECT_EQ(colorFromThemeComponents(c.r, c.g, c.b), c.expected);
}

INSTANTIATE_TEST_SUITE_P(Appearance, ThemeColors,
                         ::testing::Values(ColorCase{"white", 0xFFFF, 0xFFFF, 0xFFFF, QColor(255, 255, 254)},
                                           ColorCase{"highBytesWhite", 0xFF00, 0xFF00, 0xFF00, QColor(255, 255, 254)},
                                           ColorCase{"noRounding", 0x80FF, 0x0000, 0x1234, QColor(128, 0, 0x12)},
                                           ColorCase{"black", 0, 0, 0, QColor(0, 0, 0)}),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(Appearance, ThemeWhiteTextBecomesOffWhite)
{
    // The same off-white rule holds on the reading path, not only in the converter.
    playTheme(0x0110, std::nullopt, QColor(255, 255, 255));
    EXPECT_EQ(TBGetThemeTextColorActive(), QColor(255, 255, 254));
}

TEST_F(Appearance, GroupsRefreshOnlyWhatTheyName)
{
    // Sets the fallbacks first with an empty theme, so any theme value read later must have come
    // from a refresh.
    playTheme(std::nullopt, std::nullopt, Qt::black);
    SetThemeProperties(QString());
    // Switching the source alone changes no global; only SetThemeProperties copies values in.
    playTheme(0x0110, QFont(QStringLiteral("Serif"), 15), QColor(1, 2, 3));

    // "ssfn" refreshes the small system fonts and sizes only; the system font, views size and text
    // colour keep their fallbacks.
    SetThemeProperties(QStringLiteral("ssfn"));
    EXPECT_EQ(ThemeSmallEmphasizedSystemFont, QStringLiteral("Serif"));
    EXPECT_EQ(ThemeSmallSystemFont, QStringLiteral("Serif"));
    EXPECT_EQ(ThemeSmallEmphasizedSystemFontSize, 15);
    EXPECT_EQ(ThemeSmallSystemFontSize, 15);
    EXPECT_EQ(ThemeSystemFont, QStringLiteral("System"));
    EXPECT_EQ(ThemeViewsFontSize, 10);
    EXPECT_EQ(ThemeTextColorActive, QColor(0, 0, 0));

    // An unknown group name refreshes nothing.
    SetThemeProperties(QStringLiteral("nope"));
    EXPECT_EQ(ThemeSystemFont, QStringLiteral("System"));

    SetThemeProperties(QString());
    EXPECT_EQ(ThemeSystemFont, QStringLiteral("Serif"));
    EXPECT_EQ(ThemeSystemFontSize, 15);
    EXPECT_EQ(ThemeViewsFont, QStringLiteral("Serif"));
    EXPECT_EQ(ThemeTextColorActive, QColor(1, 2, 3));
    // The inactive colour matches the active one because the textColor callback ignores which
    // colour is asked for.
    EXPECT_EQ(ThemeTextColorInactive, QColor(1, 2, 3));
}

} // namespace
