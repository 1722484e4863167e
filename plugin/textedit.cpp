// Text records and style scraps. Until they are here, each method answers its
// failure result.
#include "methods.h"

namespace Weftkit::Methods {

void WfTEScaleFonts(int32_t, double) {}

int32_t WfTEGetStyleHandleCopy(int32_t)
{
    return 0;
}

uint16_t WfTEGetRealHeight(int32_t)
{
    return 0;
}

int32_t WfGetStyleScrapHandleTotal(int32_t)
{
    return 0;
}

void WfGetStyleScrapElement(int32_t, void *, int32_t) {}

int32_t WfTEGetMaxLineWidth(int32_t)
{
    return 0;
}

} // namespace Weftkit::Methods
