// Records of the older document format. Until the readers are here, each method
// answers its failure result and leaves its outputs untouched.
#include "methods.h"

namespace Weftkit::Methods {

WfPicture WfReadOldImageElement(int16_t, int32_t *)
{
    return 0;
}

WfString WfReadOldPrintSettings(int16_t, int32_t *, int16_t *)
{
    return 0;
}

} // namespace Weftkit::Methods
