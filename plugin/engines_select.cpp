// The colour wand: the connected area around a point whose colours stay within a
// tolerance of the point's, as a mask or a region.
#include "engines.h"

#include "quickdraw_fill.h"

namespace Weftkit::Engines {

std::unique_ptr<GWorld> SelectionMask(GWorld &world, QPoint hitPt, int32_t diff, bool fillHoles)
{
    std::unique_ptr<GWorld> mask = GWorld::create(world.width(), world.height(), 1);
    if (!mask || !world.lockPixels() || !world.bounds().contains(hitPt))
        return mask;
    const RGBColor16 gUtilRGB = world.color(hitPt.x(), hitPt.y());
    if (diff != 0) {
        const int32_t maxDiff = int32_t(int64_t(diff) * 65535 / 100);
        // The tolerance test: a colour as far as maxDiff or further in some channel
        // is a boundary.
        const auto AutoSelColsProc = [&](int x, int y) {
            const RGBColor16 c = world.color(x, y);
            const int32_t currDiff = max3(std::abs(int32_t(c.red) - gUtilRGB.red),
                                          std::abs(int32_t(c.green) - gUtilRGB.green),
                                          std::abs(int32_t(c.blue) - gUtilRGB.blue));
            return currDiff < maxDiff;
        };
        QD::SeedCFill(*mask, hitPt, AutoSelColsProc);
    } else {
        QD::SeedCFill(*mask, hitPt, [&](int x, int y) { return world.color(x, y) == gUtilRGB; });
    }
    if (fillHoles)
        QD::CalcCMask(*mask);
    return mask;
}

std::optional<QRegion> DoAutoSelection(GWorld &world, QPoint hitPt, int32_t diff, bool doHoles)
{
    const std::unique_ptr<GWorld> mask = SelectionMask(world, hitPt, diff, !doHoles);
    if (!mask)
        return std::nullopt;
    QRegion region = QD::BitMapToRegion(*mask);
    if (region.isEmpty())
        return std::nullopt;
    return region;
}

std::unique_ptr<GWorld> DoGetSeedCFillMask(GWorld &world, QPoint hitPt, int32_t diff, bool onlyExterior)
{
    return SelectionMask(world, hitPt, diff, onlyExterior);
}

} // namespace Weftkit::Engines
