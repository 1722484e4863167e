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

} // namespace
