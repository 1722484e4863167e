/*
 * Takes an edit of a link file into the record on show, one field at a time, and reports which
 * groups of fields changed, so the caller knows whether to ask for the picture again.
 */
#include "browser/editedwebcam.h"

namespace EditedWebCam {

namespace {

template <typename Value>
bool takeChanged(Value &onShow, const Value &before, const Value &after)
{
    // With before "a", after "b" and a record holding "c", the record becomes "b" and the field
    // counts as changed.
    if (after == before || after == onShow)
        return false;
    onShow = after;
    return true;
}

} // namespace

Changes take(CWebCam &onShow, const CWebCam &before, const CWebCam &after)
{
    Changes changes;
    changes.request |= takeChanged(onShow.wcURL, before.wcURL, after.wcURL);
    changes.request |= takeChanged(onShow.wcPass, before.wcPass, after.wcPass);
    changes.request |= takeChanged(onShow.wcReferer, before.wcReferer, after.wcReferer);
    changes.rate = takeChanged(onShow.wcRate, before.wcRate, after.wcRate);
    changes.any = changes.request || changes.rate;
    for (auto field : {&CWebCam::wcName, &CWebCam::wcUserID, &CWebCam::wcInfo, &CWebCam::wcEmail, &CWebCam::wcICQ})
        changes.any |= takeChanged(onShow.*field, before.*field, after.*field);
    onShow.wcLinkFile = after.wcLinkFile;
    return changes;
}

} // namespace EditedWebCam
