/*
 * One process-wide optional transparent colour is set here and read by transparentColor and by
 * ProcesTransColor, which compares each pixel against it.
 */
#include "transcolor.h"

namespace Weftkit {

namespace {
std::optional<RGBColor16> g_transparentColor;
} // namespace

void setTransparentColor(std::optional<RGBColor16> color)
{
    g_transparentColor = color;
}

std::optional<RGBColor16> transparentColor()
{
    return g_transparentColor;
}

bool ProcesTransColor(RGBColor16 *aColor, int32_t *)
{
    if (!aColor || !g_transparentColor)
        return true;
    return !(*aColor == *g_transparentColor);
}

} // namespace Weftkit
