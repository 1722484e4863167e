/*
 * Answers theme font and colour questions through one replaceable source, with fixed names, sizes
 * and colours as fallbacks, and copies the answers into the module properties. SetThemeProperties
 * fills each group through the getters that take a fallback. Those getters first check
 * HasAppearanceManager, which needs the source's version to be at least 0x0110, and only then ask
 * the source for a font or colour. The source is built on first use from defaultThemeSource, which
 * reads the Qt system fonts and the application palette. setThemeSource overwrites its members one
 * by one.
 */
#include "controls/appearancemodule.h"

#include <QApplication>
#include <QFontDatabase>
#include <QPalette>

namespace AppearanceModule {

QString ThemeSystemFont;
int ThemeSystemFontSize = 0;
QString ThemeSmallEmphasizedSystemFont;
QString ThemeSmallSystemFont;
int ThemeSmallEmphasizedSystemFontSize = 0;
int ThemeSmallSystemFontSize = 0;
QString ThemeViewsFont;
int ThemeViewsFontSize = 0;
QColor ThemeTextColorActive = Qt::black;
QColor ThemeTextColorInactive = Qt::black;

namespace {

// Below this version, or with no version at all, the getters that take a fallback and both text
// colour getters return their fallbacks.
const int kMinimumVersion = 0x0110;

ThemeSource &source()
{
    static ThemeSource instance = defaultThemeSource();
    return instance;
}

QColor themeTextColor(int colorID, QColor fallback)
{
    if (!HasAppearanceManager())
        return fallback;
    // An empty colour function and an invalid colour both end up as opaque black.
    const QColor color = source().textColor ? source().textColor(colorID) : QColor(Qt::black);
    const QRgba64 wide = color.isValid() ? color.rgba64() : QRgba64::fromRgba64(0, 0, 0, 0xFFFF);
    return colorFromThemeComponents(wide.red(), wide.green(), wide.blue());
}

} // namespace

ThemeSource defaultThemeSource()
{
    ThemeSource s;
    // The default reports exactly the minimum version, so HasAppearanceManager is true unless a
    // test replaces the version.
    s.version = [] { return std::optional<int>(0x0110); };
    s.font = [](int fontID) -> std::optional<QFont> {
        // The platform's fonts are fixed for the program's run, and asking for them
        // costs a font-configuration search each time: every button asks at its opening.
        static std::optional<QFont> general;
        static std::optional<QFont> smallest;
        // Ids 0 and 3 share the general font, and ids 1 and 2 share the smallest readable font.
        // Any other id has no font, so the getters fall back.
        switch (fontID) {
        case 0:
        case 3:
            if (!general)
                general = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
            return general;
        case 1:
        case 2:
            if (!smallest)
                smallest = QFontDatabase::systemFont(QFontDatabase::SmallestReadableFont);
            return smallest;
        default:
            return std::nullopt;
        }
    };
    s.textColor = [](int colorID) {
        const QPalette palette = QApplication::palette();
        if (colorID == 1)
            return palette.color(QPalette::Active, QPalette::WindowText);
        if (colorID == 2)
            return palette.color(QPalette::Disabled, QPalette::WindowText);
        return QColor(Qt::black);
    };
    return s;
}

void setThemeSource(ThemeSource s)
{
    const ThemeSource d = defaultThemeSource();
    source().version = s.version ? std::move(s.version) : d.version;
    source().font = s.font ? std::move(s.font) : d.font;
    source().textColor = s.textColor ? std::move(s.textColor) : d.textColor;
}

bool HasAppearanceManager()
{
    const std::optional<int> version = source().version();
    return version && *version >= kMinimumVersion;
}

QString TBGetThemeFont(int fontID)
{
    const std::optional<QFont> font = source().font(fontID);
    return font ? font->family().left(255) : QString();
}

int TBGetThemeSize(int fontID)
{
    const std::optional<QFont> font = source().font(fontID);
    // A font sized in pixels reports a point size of -1, so it counts as having no size, just like
    // a missing font.
    if (!font || font->pointSize() <= 0)
        return 0;
    return font->pointSize() & 0xFFFF;
}

QString TBGetThemeFont(int fontID, const QString &fallback)
{
    if (!HasAppearanceManager())
        return fallback;
    const QString name = TBGetThemeFont(fontID);
    return name.isEmpty() ? fallback : name;
}

int TBGetThemeSize(int fontID, int fallback)
{
    if (!HasAppearanceManager())
        return fallback;
    const int size = TBGetThemeSize(fontID);
    // 0 stands for no size, so a missing or pixel-sized font gives the fallback, for example 12
    // for the system font.
    return size == 0 ? fallback : size;
}

QColor TBGetThemeTextColorActive()
{
    return themeTextColor(1, QColor(0, 0, 0));
}

QColor TBGetThemeTextColorInactive()
{
    // The grey fallback is used only when the theme is too old; otherwise the palette's disabled
    // text colour is used.
    return themeTextColor(2, QColor(136, 136, 136));
}

void SetThemeProperties(const QString &group)
{
    const bool all = group.isEmpty();
    if (all || group == QLatin1String("sysf")) {
        ThemeSystemFont = TBGetThemeFont(0, QStringLiteral("System"));
        ThemeSystemFontSize = TBGetThemeSize(0, 12);
    }
    if (all || group == QLatin1String("ssfn")) {
        // The emphasized font is id 2, which the default source maps to the same smallest readable
        // font as id 1.
        ThemeSmallEmphasizedSystemFont = TBGetThemeFont(2, QStringLiteral("geneva"));
        ThemeSmallSystemFont = TBGetThemeFont(1, QStringLiteral("geneva"));
        ThemeSmallEmphasizedSystemFontSize = TBGetThemeSize(2, 10);
        ThemeSmallSystemFontSize = TBGetThemeSize(1, 10);
    }
    if (all || group == QLatin1String("vfnt")) {
        ThemeViewsFont = TBGetThemeFont(3, QStringLiteral("geneva"));
        ThemeViewsFontSize = TBGetThemeSize(3, 10);
    }
    if (all || group == QLatin1String("thme")) {
        ThemeTextColorActive = TBGetThemeTextColorActive();
        ThemeTextColorInactive = TBGetThemeTextColorInactive();
    }
}

QColor colorFromThemeComponents(quint16 red, quint16 green, quint16 blue)
{
    const int r = red >> 8;
    const int g = green >> 8;
    const int b = blue >> 8;
    // Only three components of exactly 255 are changed; (255, 255, 200) passes unchanged.
    if (r == 255 && g == 255 && b == 255)
        return QColor(255, 255, 254);
    return QColor(r, g, b);
}

} // namespace AppearanceModule
