#include "webservice/submitcam.h"

#include "app/utilidades.h"

SubmitCam &SubmitCam::instance()
{
    static SubmitCam single;
    return single;
}

void SubmitCam::ShowModal()
{
    Utilidades::NotImplemented();
}
