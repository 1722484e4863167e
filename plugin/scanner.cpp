// Scanning: the methods over the scanner glue.
#include <chrono>
#include <cstring>
#include <memory>
#include <thread>

#include <QCoreApplication>
#include <QTimer>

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
    // While a source works on its own, the host keeps its events, and the source is
    // asked again after each of them or after a short wait, never in a busy loop.
    static constexpr int kAskAgainMs = 10;
    std::unique_ptr<QTimer> askAgain;
    if (QCoreApplication::instance()) {
        askAgain = std::make_unique<QTimer>();
        askAgain->start(kAskAgainMs);
    }
    return Twain::glue().scan(resolution, [&askAgain] {
        if (askAgain)
            QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
        else
            std::this_thread::sleep_for(std::chrono::milliseconds(kAskAgainMs));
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
        // The caller's record: ShowUI and ModalUI as two 16-bit fields, wherever it lies.
        int16_t fields[2];
        std::memcpy(fields, pUserInterface, sizeof fields);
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
