// Picture methods over the colour engines, the quantizer, flips, rotations, cleaning
// and distortion. Until those algorithms are here, each method answers its failure
// result and leaves its pictures as they are.
#include "methods.h"

namespace Weftkit::Methods {

WfPicture WfHueSaturation(WfPicture, int32_t, int32_t, WfPicture)
{
    return 0;
}

WfPicture WfColorBal(WfPicture, int32_t, int32_t, int32_t)
{
    return 0;
}

int32_t WfCountColors(WfPicture)
{
    return 0;
}

void WfReplaceColor(WfPicture, uint32_t, uint32_t) {}

WfPicture WfGetIndexPicture(WfPicture)
{
    return 0;
}

int32_t WfGetAutoSelection(WfPicture, int32_t, int32_t, int32_t, bool)
{
    return 0;
}

void WfInterchangeColors(WfPicture, uint32_t, uint32_t) {}

bool WfCheckColor(WfPicture, uint32_t)
{
    return false;
}

void WfReplaceColors(WfPicture, WfArray, WfArray) {}

void WfDoColorSearchProc(WfPicture, WfPixelFunction, WfPicture, intptr_t) {}

void WfMirrorH(WfPicture) {}

void WfMirrorV(WfPicture) {}

WfPicture WfGetRotRight(WfPicture)
{
    return 0;
}

WfPicture WfGetRotLeft(WfPicture)
{
    return 0;
}

WfPicture WfGetSeedCFillMask(WfPicture, int32_t, int32_t, int32_t, bool)
{
    return 0;
}

void WfReduceColors(WfPicture, WfArray) {}

void WfAutoReduceColors(WfPicture, WfPicture, int32_t, WfArray) {}

void WfClean(WfPicture, int32_t, int32_t, WfArray) {}

void WfDisolPixels(WfPicture, int32_t) {}

WfPicture WfGetDistort(WfPicture, int32_t, int32_t, int32_t, int32_t)
{
    return 0;
}

} // namespace Weftkit::Methods
