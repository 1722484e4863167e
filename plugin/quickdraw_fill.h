#pragma once

#include <functional>

#include <QPoint>
#include <QRegion>

#include "world.h"

// Seed fill and hole filling over 1-bit masks; both are 4-connected.
namespace Weftkit::QD {

// Sets in the 1-bit mask every pixel connected to the seed for which inside answers
// true (the seed included); nothing when the seed lies outside the mask or is not
// inside itself.
void SeedCFill(GWorld &mask, QPoint seed, const std::function<bool(int x, int y)> &inside);
// Sets every pixel of the 1-bit mask that cannot be reached from its edges without
// crossing a set pixel: the marked area with its enclosed holes filled.
void CalcCMask(GWorld &mask);
// The set pixels of a 1-bit mask as a region.
QRegion BitMapToRegion(const GWorld &mask);

} // namespace Weftkit::QD
