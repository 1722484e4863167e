#pragma once

#include "shared/cwebcam.h"

// An edit of the link file of the webcam the browser shows, taken into the record on
// show so that it holds at once.
namespace EditedWebCam {

struct Changes
{
    bool request = false; // the address, login or referer: what its picture is asked with
    bool rate = false;
    bool any = false;
};

// Takes into the record on show what the edit changed in its link file, from the file
// as it was (before) to the file written (after); the record names the file written. A
// field the edit left as it was keeps the record's own value, which may be newer than
// the file's: a login given at the prompt.
Changes take(CWebCam &onShow, const CWebCam &before, const CWebCam &after);

} // namespace EditedWebCam
