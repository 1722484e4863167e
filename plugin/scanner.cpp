// Scanning: the methods over the scanner glue.
#include <chrono>
#include <cstring>
#include <memory>
#include <thread>

#include <pthread.h>

#include <QCoreApplication>
#include <QThread>
#include <QTimer>

#include "methods.h"
#include "twain.h"

namespace Weftkit::Methods {

// Every scanning routine is a plain function to the host: a failure (a session that
// cannot be started, memory that cannot be had) is its failure result, never an
// exception across the host's frames. A host that cancels the calling thread meanwhile
// has it cancelled at its next cancellation point after the routine returns: in the
// middle of a call, the unwind would leave the connection half changed and its session
// running, and the catch below would end the host.
template<class Result, class Call>
Result orFailure(Result failure, Call call)
{
    int cancellable = PTHREAD_CANCEL_ENABLE;
    ::pthread_setcancelstate(PTHREAD_CANCEL_DISABLE, &cancellable);
    Result result = failure;
    try {
        result = call();
    } catch (...) {
    }
    ::pthread_setcancelstate(cancellable, nullptr);
    return result;
}

void WfInitalizeTWAIN(const unsigned char *manufacturer, const unsigned char *productName)
{
    orFailure(0, [&] { return Twain::glue().initialize(Twain::applicationIdentity(manufacturer, productName)); });
}

int32_t WfSelectTWAINSource()
{
    return orFailure<int32_t>(Twain::TWRC_FAILURE, [] { return Twain::glue().selectSource(); });
}

int32_t WfScanTWAIN(int32_t *resolution)
{
    // The scan runs synchronously on the calling thread: the SANE source is modal, so the
    // picture is transferred inside the acquire and the call returns, within the
    // session's bounds, without handling any of the host's events. Only a modeless
    // source (none but a test's) is asked again in a loop, after a short wait, and then
    // the host's events are handled in between when the call comes on the application's
    // thread.
    static constexpr int kAskAgainMs = 10;
    return orFailure<int32_t>(0, [resolution] {
        std::unique_ptr<QTimer> askAgain;
        const QCoreApplication *app = QCoreApplication::instance();
        if (app && app->thread() == QThread::currentThread()) {
            askAgain = std::make_unique<QTimer>();
            askAgain->start(kAskAgainMs);
        }
        return Twain::glue().scan(resolution, [&askAgain] {
            if (askAgain)
                QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
            else
                std::this_thread::sleep_for(std::chrono::milliseconds(kAskAgainMs));
        });
    });
}

int16_t TWRegisterCallback(WfFunction procPtr, int32_t refCon)
{
    return orFailure<int16_t>(Twain::TWRC_FAILURE, [&] { return Twain::glue().registerCallback(procPtr, refCon); });
}

int16_t TWAcquire(int32_t *picture)
{
    return orFailure<int16_t>(Twain::TWRC_FAILURE, [&] { return Twain::glue().acquire(picture); });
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
    return orFailure<int16_t>(Twain::TWRC_FAILURE, [&] { return Twain::glue().disableDS(&ui); });
}

int16_t TWCloseDS()
{
    return orFailure<int16_t>(Twain::TWRC_FAILURE, [&] { return Twain::glue().closeDS(); });
}

} // namespace Weftkit::Methods
