#pragma once

#include <functional>
#include <optional>

#include <QColor>
#include <QFont>
#include <QString>

// The appearance theme's fonts, font sizes and dialog text colours, kept where drawn
// controls read them, with fixed fallbacks when the theme has no answer. The theme is
// the running Qt style: its system fonts and its palette.
namespace AppearanceModule {

// Module properties; only SetThemeProperties writes them. Empty, 0 and black until then.
extern QString ThemeSystemFont;
extern int ThemeSystemFontSize;
extern QString ThemeSmallEmphasizedSystemFont;
extern QString ThemeSmallSystemFont;
extern int ThemeSmallEmphasizedSystemFontSize;
extern int ThemeSmallSystemFontSize;
extern QString ThemeViewsFont;
extern int ThemeViewsFontSize;
extern QColor ThemeTextColorActive;
extern QColor ThemeTextColorInactive;

// Where the theme answers come from; tests replace it to play an old or odd theme.
struct ThemeSource
{
    // The theme version as a BCD word (0x0110 is 1.1.0); none when there is no theme.
    std::function<std::optional<int>()> version;
    // Theme font 0 system, 1 small system, 2 small emphasized, 3 views; none when unknown.
    std::function<std::optional<QFont>(int fontID)> font;
    // Text colour 1 dialog text active, 2 inactive, with 16-bit components.
    std::function<QColor(int colorID)> textColor;
};
void setThemeSource(ThemeSource source); // an empty member keeps the Qt default
ThemeSource defaultThemeSource();

bool HasAppearanceManager();
QString TBGetThemeFont(int fontID);
int TBGetThemeSize(int fontID);
QString TBGetThemeFont(int fontID, const QString &fallback);
int TBGetThemeSize(int fontID, int fallback);
QColor TBGetThemeTextColorActive();
QColor TBGetThemeTextColorInactive();

// Refreshes the group "sysf", "ssfn", "vfnt" or "thme", every group for an empty
// string, nothing for any other string.
void SetThemeProperties(const QString &group);

// An 8-bit colour from a theme colour's 16-bit components: their high bytes, except
// that white becomes (255, 255, 254).
QColor colorFromThemeComponents(quint16 red, quint16 green, quint16 blue);

} // namespace AppearanceModule
