// Scanning. Until a scanner link is here, each method answers failure.
#include "methods.h"

namespace Weftkit::Methods {

namespace {
constexpr int16_t kFailure = 1;
} // namespace

void WfInitalizeTWAIN(const unsigned char *, const unsigned char *) {}

int32_t WfSelectTWAINSource()
{
    return kFailure;
}

int32_t WfScanTWAIN(int32_t *)
{
    return 0;
}

int16_t TWRegisterCallback(WfFunction, int32_t)
{
    return kFailure;
}

int16_t TWAcquire(int32_t *)
{
    return kFailure;
}

int16_t TWDisableDS(void *)
{
    return kFailure;
}

int16_t TWCloseDS()
{
    return kFailure;
}

} // namespace Weftkit::Methods
