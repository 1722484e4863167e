#include <gtest/gtest.h>

#include <QFontInfo>
#include <QFontMetrics>

#include "controls/macfont.h"

namespace {

// A text too wide for its room is drawn in a smaller font that fits; one that fits keeps
// its font; the smallest size is a floor even when nothing fits.
TEST(MacFont, FittedShrinksOnlyWhatDoesNotFit)
{
    const QFont base = MacFont::font(QStringLiteral("Geneva"), 12);
    const QString text = QStringLiteral("30 Frames will be 1 Movie Second");
    const int natural = QFontMetrics(base).horizontalAdvance(text);
    const int basePixels = QFontInfo(base).pixelSize();
    struct Case {
        const char *name;
        int room;
        bool shrinks;
        bool fits;
    };
    const Case cases[] = {
        {"room enough", natural, false, true},
        {"three quarters", natural * 3 / 4, true, true},
        {"no room", 5, true, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QFont shown = MacFont::fitted(base, {QStringLiteral("short"), text}, c.room, 7);
        const int pixels = QFontInfo(shown).pixelSize();
        EXPECT_EQ(pixels < basePixels, c.shrinks);
        EXPECT_EQ(QFontMetrics(shown).horizontalAdvance(text) <= c.room, c.fits);
        EXPECT_GE(pixels, 7);
        EXPECT_EQ(shown.family(), base.family());
    }
}

// A note wrapped into a box: smaller until its lines fit the height as well.
TEST(MacFont, FittedWrappedKeepsTheLinesInsideTheBox)
{
    const QFont base = MacFont::font(QStringLiteral("System"), 10);
    const QString note = QStringLiteral("Votes are reviewed on a daily basis. Results for the Top 20 webcams are "
                                        "available under the \"TopCams\" menu.");
    const auto needed = [&note](const QFont &f, int width) {
        return QFontMetrics(f).boundingRect(QRect(0, 0, width, 1000), Qt::TextWordWrap, note).size();
    };
    const QSize natural = needed(base, 308);
    EXPECT_EQ(QFontInfo(MacFont::fittedWrapped(base, note, natural)).pixelSize(), QFontInfo(base).pixelSize());
    const QSize tight(308, natural.height() * 2 / 3);
    const QFont shown = MacFont::fittedWrapped(base, note, tight);
    EXPECT_LT(QFontInfo(shown).pixelSize(), QFontInfo(base).pixelSize());
    EXPECT_LE(needed(shown, 308).height(), tight.height());
}

} // namespace
