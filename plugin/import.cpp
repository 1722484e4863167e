// Picture import and file information. Linux files carry no resource fork, so there
// is no colour-table resource to load and no preview to make.
#include <QtGlobal>

#include "colortable.h"
#include "ids.h"
#include "imagefiles.h"
#include "methods.h"
#include "quickdraw.h"
#include "runtime.h"
#include "world.h"

namespace Weftkit::Methods {

void WfGetPicHandleInfo(intptr_t thePic, int32_t *width, int32_t *height, int32_t *res)
{
    const auto picture = Handles::find<QD::PicHandle>(thePic);
    if (!picture)
        return;
    if (width)
        *width = picture->frame.width();
    if (height)
        *height = picture->frame.height();
    if (res)
        *res = picture->hRes;
}

// Reads the entry as stored, without swapping the table: a second read answers the same.
uint32_t WfGetTableColor(int32_t table, int32_t index)
{
    const auto handle = Handles::find<ColorTableHandle>(table);
    if (!handle)
        return 0;
    const auto entry = ColorTable::entry(handle->bytes, index);
    return entry ? narrow(entry->rgb) : 0;
}

void WfGetImageFileInfo(WfFolderItem self, int32_t *width, int32_t *height, int32_t *res)
{
    const auto info = ImageFiles::info(Runtime::REALFSSpecFromFolderItem(self));
    if (!info)
        return;
    if (width)
        *width = info->size.width();
    if (height)
        *height = info->size.height();
    if (res)
        *res = info->resolution;
}

WfPicture WfImportPicture(WfFolderItem self, int32_t *res)
{
    int resolution = 72;
    auto world = ImageFiles::import(Runtime::REALFSSpecFromFolderItem(self), &resolution);
    if (!world)
        return 0;
    const WfPicture picture = Runtime::pictureFromWorld(std::move(world));
    if (picture && res)
        *res = resolution;
    return picture;
}

int32_t WfGetCTable(WfFolderItem, uint32_t, int32_t)
{
    return 0;
}

void WfMakeFilePreview(WfFolderItem) {}

} // namespace Weftkit::Methods
