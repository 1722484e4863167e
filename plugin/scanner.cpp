// Scanning: the methods over the scanner glue.
#include <QCoreApplication>

#include "methods.h"
#include "twain.h"

namespace Weftkit::Methods {

void WfInitalizeTWAIN(const unsigned char *manufacturer, const unsigned char *productName)
{
    Twain::glue().initialize(Twain::applicationIdentity(manufacturer, productName));
}

int32_t WfSelectTWAINSource()
{
    return Twain::glue().selectSource();
}

int32_t WfScanTWAIN(int32_t *resolution)
{
    // The host keeps its own events while a source without a window of its own runs.
    return Twain::glue().scan(resolution, [] {
        if (QCoreApplication::instance())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    });
}

int16_t TWRegisterCallback(WfFunction procPtr, int32_t refCon)
{
    return Twain::glue().registerCallback(procPtr, refCon);
}

int16_t TWAcquire(int32_t *picture)
{
    return Twain::glue().acquire(picture);
}

int16_t TWDisableDS(void *pUserInterface)
{
    Twain::UserInterface ui;
    if (pUserInterface) {
        // The caller's record: ShowUI and ModalUI as two 16-bit fields.
        const auto *fields = static_cast<const int16_t *>(pUserInterface);
        ui.showUI = fields[0] != 0;
        ui.modalUI = fields[1] != 0;
    }
    return Twain::glue().disableDS(&ui);
}

int16_t TWCloseDS()
{
    return Twain::glue().closeDS();
}

} // namespace Weftkit::Methods
