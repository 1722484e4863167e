#pragma once

#include <cstdint>
#include <optional>

#include "world.h"

namespace Weftkit {

// The transparent colour of the last transparent drawing, kept until the next one;
// none when that drawing named no colour.
void setTransparentColor(std::optional<RGBColor16> color);
std::optional<RGBColor16> transparentColor();

// The colour search procedure of transparent drawing: true (draw the pixel) when the
// colour differs from the transparent colour in any channel, false when it equals
// it. Leaves the colour and the result as they are; with no transparent colour every
// pixel is drawn.
bool ProcesTransColor(RGBColor16 *aColor, int32_t *result);

} // namespace Weftkit
