// Picture import and file information. Until the importers are here, each method
// answers its failure result and leaves its outputs untouched.
#include "methods.h"

namespace Weftkit::Methods {

void WfGetPicHandleInfo(intptr_t, int32_t *, int32_t *, int32_t *) {}

uint32_t WfGetTableColor(int32_t, int32_t)
{
    return 0;
}

void WfGetImageFileInfo(WfFolderItem, int32_t *, int32_t *, int32_t *) {}

WfPicture WfImportPicture(WfFolderItem, int32_t *)
{
    return 0;
}

int32_t WfGetCTable(WfFolderItem, uint32_t, int32_t)
{
    return 0;
}

void WfMakeFilePreview(WfFolderItem) {}

} // namespace Weftkit::Methods
