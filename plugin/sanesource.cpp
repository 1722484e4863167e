// The scanner link over SANE: choosing a source is the host's question among
// sane_get_devices, and a native transfer is one scan (sane_start, sane_read) into a
// picture handle with its resolution. SANE runs from a selection or an open until the
// source closes, so each session starts with backends that read their configuration
// afresh and nothing of a failed scan is left in them.
//
// Every SANE call runs on a thread of the manager's own, and the caller waits for it
// within a bound: a backend that hangs (a reader thread it cannot join, a device that
// never answers) costs that thread, and the caller's scan answers failure.
#include "sanesource.h"

#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>
#include <type_traits>

#include <dlfcn.h>
#include <poll.h>

#include <QStringList>

#include "ids.h"
#include "quickdraw.h"
#include "runtime.h"
#include "scanframes.h"
#include "world.h"

namespace Weftkit::Twain {

#define WEFTKIT_STRINGIFY2(x) #x
#define WEFTKIT_STRINGIFY(x) WEFTKIT_STRINGIFY2(x)
#define WEFTKIT_SANE_MAJOR WEFTKIT_STRINGIFY(SANE_CURRENT_MAJOR)

// libsane is opened on first scanner use, not at start: it pulls in its backends and
// their libraries, which most runs never need. Without it the manager does not open,
// as when SANE itself fails.
const SaneLibrary *SaneLibrary::system()
{
    static const SaneLibrary *const loaded = [] {
        static SaneLibrary library;
        void *handle = ::dlopen("libsane.so." WEFTKIT_SANE_MAJOR, RTLD_LAZY | RTLD_LOCAL);
        if (!handle)
            return static_cast<const SaneLibrary *>(nullptr);
        bool complete = true;
#define WEFTKIT_SANE_RESOLVE(name)                                                                                 \
    library.name = reinterpret_cast<decltype(&::sane_##name)>(::dlsym(handle, "sane_" #name));                   \
    complete = complete && library.name;
        WEFTKIT_SANE_FUNCTIONS(WEFTKIT_SANE_RESOLVE)
#undef WEFTKIT_SANE_RESOLVE
        return complete ? static_cast<const SaneLibrary *>(&library) : nullptr;
    }();
    return loaded;
}

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

constexpr uint64_t key(uint32_t group, uint16_t type, uint16_t message)
{
    return (uint64_t(group) << 32) | (uint64_t(type) << 16) | message;
}

// A thread left inside a backend may come back one day: the plug-in's code stays mapped
// for it even when the host unloads the plug-in.
void keepPluginLoaded()
{
    Dl_info info{};
    if (::dladdr(reinterpret_cast<void *>(&keepPluginLoaded), &info) && info.dli_fname)
        ::dlopen(info.dli_fname, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
}

// The thread a manager's SANE calls run on, one call at a time. The caller waits for a
// call until it is done or its time runs out with no word from it; then the thread is
// abandoned where it stands, and what it finishes later goes nowhere.
class SaneWorker final
{
    struct Shared
    {
        std::mutex mutex;
        std::condition_variable changed;
        std::deque<std::function<void()>> tasks;
        bool stopping = false;
        Clock::time_point deadline;
    };

public:
    // What a call tells while it runs: that it goes on, and for how long at most.
    class Progress
    {
    public:
        explicit Progress(std::shared_ptr<Shared> shared) : m_shared(std::move(shared)) {}
        void allow(milliseconds bound) const
        {
            std::lock_guard lock(m_shared->mutex);
            m_shared->deadline = Clock::now() + bound;
            m_shared->changed.notify_all();
        }

    private:
        std::shared_ptr<Shared> m_shared;
    };

    SaneWorker() : m_shared(std::make_shared<Shared>()), m_thread(&SaneWorker::loop, m_shared) {}
    ~SaneWorker()
    {
        if (!m_thread.joinable())
            return;
        {
            std::lock_guard lock(m_shared->mutex);
            m_shared->stopping = true;
        }
        m_shared->changed.notify_all();
        m_thread.join();
    }
    SaneWorker(const SaneWorker &) = delete;
    SaneWorker &operator=(const SaneWorker &) = delete;

    // f(progress) on the thread, or nothing when it ran past its bound. f must own all it
    // touches: it may run on after this returned.
    template<class F>
    auto run(milliseconds bound, F f) -> std::optional<std::invoke_result_t<F, const Progress &>>
    {
        using Result = std::invoke_result_t<F, const Progress &>;
        auto result = std::make_shared<std::optional<Result>>();
        std::unique_lock lock(m_shared->mutex);
        m_shared->deadline = Clock::now() + bound;
        m_shared->tasks.emplace_back([shared = m_shared, result, f = std::move(f)]() mutable {
            Result value = f(Progress(shared));
            std::lock_guard done(shared->mutex);
            result->emplace(std::move(value));
            shared->changed.notify_all();
        });
        m_shared->changed.notify_all();
        while (!result->has_value()) {
            if (Clock::now() >= m_shared->deadline)
                return std::nullopt;
            m_shared->changed.wait_until(lock, m_shared->deadline);
        }
        return std::move(*result);
    }

    // Leaves the thread to itself; it ends once its call returns, if ever.
    void abandon()
    {
        {
            std::lock_guard lock(m_shared->mutex);
            m_shared->stopping = true;
        }
        m_shared->changed.notify_all();
        m_thread.detach();
    }

private:
    static void loop(std::shared_ptr<Shared> shared)
    {
        std::unique_lock lock(shared->mutex);
        for (;;) {
            shared->changed.wait(lock, [&] { return shared->stopping || !shared->tasks.empty(); });
            if (shared->tasks.empty())
                return;
            auto task = std::move(shared->tasks.front());
            shared->tasks.pop_front();
            lock.unlock();
            task();
            lock.lock();
        }
    }

    std::shared_ptr<Shared> m_shared;
    std::thread m_thread;
};

using Progress = SaneWorker::Progress;

double resolutionOf(const SaneLibrary *sane, SANE_Handle device)
{
    SANE_Int count = 0;
    if (sane->control_option(device, 0, SANE_ACTION_GET_VALUE, &count, nullptr) != SANE_STATUS_GOOD)
        return 72;
    for (SANE_Int i = 1; i < count; ++i) {
        const SANE_Option_Descriptor *d = sane->get_option_descriptor(device, i);
        if (!d || !d->name || std::strcmp(d->name, "resolution") != 0 || d->size != sizeof(SANE_Word))
            continue;
        SANE_Word value = 0;
        if (sane->control_option(device, i, SANE_ACTION_GET_VALUE, &value, nullptr) != SANE_STATUS_GOOD)
            return 72;
        if (d->type == SANE_TYPE_FIXED)
            return SANE_UNFIX(value);
        if (d->type == SANE_TYPE_INT)
            return value;
    }
    return 72;
}

// What one scan brought: its answer, and the picture when there is one.
struct Scanned
{
    int16_t rc = TWRC_FAILURE;
    std::unique_ptr<GWorld> world;
    int dpi = 72;
};

// One scan, run on the worker: sane_start, the frames read, the scan ended.
class SaneScan
{
public:
    SaneScan(const SaneLibrary *sane, SANE_Handle device, SaneBounds bounds, const Progress &progress)
        : m_sane(sane), m_device(device), m_bounds(bounds), m_progress(progress)
    {
    }

    Scanned run()
    {
        Scanned scanned;
        scanned.dpi = int(resolutionOf(m_sane, m_device));
        ScanFrames frames;
        // A picture the estimate already puts over the cap is refused before the scanner
        // starts: the device need not move, and no reader is started only to be cancelled
        // in its first moments, where ending it can hang (see endScan).
        SANE_Parameters estimate{};
        if (m_sane->get_parameters(m_device, &estimate) == SANE_STATUS_GOOD
            && ScanFrames::overCap(parametersOf(estimate)))
            return scanned;
        for (;;) {
            m_progress.allow(m_bounds.call);
            const SANE_Status started = m_sane->start(m_device);
            m_readerStarting = started == SANE_STATUS_GOOD;
            if (started != SANE_STATUS_GOOD)
                return ended(failureOf(started), std::move(scanned));
            SANE_Parameters sp{};
            if (m_sane->get_parameters(m_device, &sp) != SANE_STATUS_GOOD)
                return ended(TWRC_FAILURE, std::move(scanned));
            const ScanFrames::Parameters p = parametersOf(sp);
            const qint64 cap = ScanFrames::maxBytes(p);
            if (cap <= 0)
                return ended(TWRC_FAILURE, std::move(scanned));
            QByteArray bytes;
            const SANE_Status status = readFrame(cap, &bytes);
            if (status != SANE_STATUS_GOOD && status != SANE_STATUS_EOF)
                return ended(failureOf(status), std::move(scanned));
            if (!frames.add(p, bytes))
                return ended(TWRC_FAILURE, std::move(scanned));
            if (p.lastFrame)
                break;
        }
        endScan();
        scanned.world = frames.take();
        scanned.rc = scanned.world ? TWRC_XFERDONE : TWRC_FAILURE;
        return scanned;
    }

private:
    static ScanFrames::Parameters parametersOf(const SANE_Parameters &sp)
    {
        return {int(sp.format), sp.last_frame != 0, sp.bytes_per_line, sp.pixels_per_line, sp.lines, sp.depth};
    }

    static int16_t failureOf(SANE_Status status)
    {
        return status == SANE_STATUS_CANCELLED ? TWRC_CANCEL : TWRC_FAILURE;
    }

    Scanned ended(int16_t rc, Scanned scanned)
    {
        endScan();
        scanned.rc = rc;
        return scanned;
    }

    // The frame's bytes up to cap, or the status that ended it early. A backend that
    // offers a descriptor is waited on there, outside the backend, until data is ready;
    // one that sends nothing for a call's bound has failed.
    SANE_Status readFrame(qint64 cap, QByteArray *bytes)
    {
        SANE_Int fd = -1;
        const bool waitable = m_sane->set_io_mode(m_device, SANE_TRUE) == SANE_STATUS_GOOD
                              && m_sane->get_select_fd(m_device, &fd) == SANE_STATUS_GOOD && fd >= 0;
        if (!waitable)
            m_sane->set_io_mode(m_device, SANE_FALSE);
        QByteArray chunk(64 * 1024, Qt::Uninitialized);
        while (bytes->size() < cap) {
            if (waitable) {
                // Time left to end the scan when the wait runs out.
                m_progress.allow(m_bounds.call + m_bounds.end);
                pollfd ready{fd, POLLIN, 0};
                const int polled = ::poll(&ready, 1, int(m_bounds.call.count()));
                if (polled == 0 || (polled < 0 && errno != EINTR))
                    return SANE_STATUS_IO_ERROR;
                if (polled > 0)
                    m_readerStarting = false;
            }
            m_progress.allow(m_bounds.call);
            SANE_Int got = 0;
            const SANE_Status status =
                m_sane->read(m_device, reinterpret_cast<SANE_Byte *>(chunk.data()), SANE_Int(chunk.size()), &got);
            if (status != SANE_STATUS_GOOD)
                return status;
            if (got > 0) {
                m_readerStarting = false;
                bytes->append(chunk.constData(), std::min<qint64>(got, cap - bytes->size()));
            }
        }
        return SANE_STATUS_GOOD;
    }

    // Ends the scan under way, wherever it stands. A backend may stop a reader thread of
    // its own here by cancelling it wherever it runs (SANE's test backend does): one
    // caught inside the memory allocator is never joined, and this call never returns.
    // A reader in its first moments is taking its buffers, so one not yet heard from is
    // first given a bounded time to send its first data, which is left unread; a backend
    // with no descriptor to wait on is cancelled at once.
    void endScan()
    {
        static constexpr auto kReaderStartBound = std::chrono::seconds(10);
        if (m_readerStarting) {
            m_readerStarting = false;
            m_progress.allow(kReaderStartBound + m_bounds.end);
            SANE_Int fd = -1;
            if (m_sane->get_select_fd(m_device, &fd) == SANE_STATUS_GOOD && fd >= 0) {
                const auto deadline = Clock::now() + kReaderStartBound;
                for (;;) {
                    const auto left = std::chrono::ceil<milliseconds>(deadline - Clock::now());
                    pollfd ready{fd, POLLIN, 0};
                    if (left.count() <= 0 || ::poll(&ready, 1, int(left.count())) >= 0 || errno != EINTR)
                        break;
                }
            }
        }
        m_progress.allow(m_bounds.end);
        m_sane->cancel(m_device);
    }

    const SaneLibrary *m_sane;
    SANE_Handle m_device;
    SaneBounds m_bounds;
    const Progress &m_progress;
    bool m_readerStarting = false; // a scan started whose reader has sent nothing yet
};

class SaneManager final : public SourceManager
{
public:
    SaneManager(const SaneLibrary *library, SaneBounds bounds) : m_sane(library), m_bounds(bounds) {}
    ~SaneManager() override { endSession(); }

    int16_t entry(const Identity &, Identity *dest, uint32_t group, uint16_t type, uint16_t message,
                  void *data) override
    {
        switch (key(group, type, message)) {
        case key(DG_CONTROL, DAT_PARENT, MSG_OPENDSM):
            return openManager();
        case key(DG_CONTROL, DAT_IDENTITY, MSG_USERSELECT):
            return userSelect(static_cast<Identity *>(data));
        case key(DG_CONTROL, DAT_IDENTITY, MSG_OPENDS):
            return openSource(static_cast<Identity *>(data));
        case key(DG_CONTROL, DAT_IDENTITY, MSG_CLOSEDS):
            endSession();
            return TWRC_SUCCESS;
        case key(DG_CONTROL, DAT_CALLBACK, MSG_REGISTER_CALLBACK):
            return registerCallback(static_cast<const Callback *>(data));
        default:
            break;
        }
        // A source given up for hung has nothing to say until it is opened again.
        if (!dest || !m_device || !data)
            return TWRC_FAILURE;
        switch (key(group, type, message)) {
        case key(DG_CONTROL, DAT_USERINTERFACE, MSG_ENABLEDS):
            // No window of its own: the scan runs at once, as a modal source would.
            static_cast<UserInterface *>(data)->modalUI = true;
            post(MSG_XFERREADY);
            return TWRC_SUCCESS;
        case key(DG_CONTROL, DAT_USERINTERFACE, MSG_DISABLEDS):
            m_posted = MSG_NULL;
            return TWRC_SUCCESS;
        case key(DG_CONTROL, DAT_EVENT, MSG_PROCESSEVENT): {
            auto *event = static_cast<Event *>(data);
            event->message = m_posted;
            m_posted = MSG_NULL;
            return event->message ? TWRC_DSEVENT : TWRC_NOTDSEVENT;
        }
        case key(DG_IMAGE, DAT_IMAGEINFO, MSG_GET):
            return imageInfo(static_cast<ImageInfo *>(data));
        case key(DG_CONTROL, DAT_PENDINGXFERS, MSG_GET):
            static_cast<PendingXfers *>(data)->count = 1;
            return TWRC_SUCCESS;
        case key(DG_CONTROL, DAT_PENDINGXFERS, MSG_ENDXFER):
            static_cast<PendingXfers *>(data)->count = 0;
            return TWRC_SUCCESS;
        case key(DG_IMAGE, DAT_IMAGENATIVEXFER, MSG_GET): {
            const int16_t rc = transfer(static_cast<int32_t *>(data));
            // One image a session: whatever came of it, the source has nothing more to
            // give and asks to be closed, so no caller waits on it.
            post(MSG_CLOSEDSREQ);
            return rc;
        }
        default:
            return TWRC_FAILURE;
        }
    }

private:
    // f(progress) on the worker, within bound; nothing when the backend hung in it.
    template<class F>
    auto call(milliseconds bound, F f) -> std::optional<std::invoke_result_t<F, const Progress &>>
    {
        if (!m_worker)
            m_worker = std::make_unique<SaneWorker>();
        auto result = m_worker->run(bound, std::move(f));
        if (!result)
            giveUp();
        return result;
    }

    // The backend hangs inside a call: its thread, its device and its session are left
    // to it. The library is never ended (that would reach into the stuck device), so it
    // stays initialised for later sessions, which open their devices anew.
    void giveUp()
    {
        keepPluginLoaded();
        m_worker->abandon();
        m_worker.reset();
        m_device = nullptr;
        m_posted = MSG_NULL;
        m_hung = true;
    }

    int16_t openManager() { return startSane() ? TWRC_SUCCESS : TWRC_FAILURE; }

    bool startSane()
    {
        if (m_initialized)
            return true;
        if (m_hung) // hung before it was ever initialised
            return false;
        if (!m_sane)
            m_sane = SaneLibrary::system();
        if (!m_sane)
            return false;
        const auto initialized = call(m_bounds.call, [sane = m_sane](const Progress &) {
            SANE_Int version = 0;
            return sane->init(&version, nullptr) == SANE_STATUS_GOOD;
        });
        m_initialized = initialized.value_or(false);
        return m_initialized;
    }

    int16_t registerCallback(const Callback *callback)
    {
        if (!callback)
            return TWRC_FAILURE;
        // A null procedure takes the callback away.
        m_callback = *callback;
        return TWRC_SUCCESS;
    }

    // What the source has to tell its application: answered to the next event, and
    // told at once to the registered callback.
    void post(uint16_t message)
    {
        m_posted = message;
        if (m_callback.procedure)
            reinterpret_cast<WfScanCallback>(m_callback.procedure)(m_callback.refCon, message);
    }

    struct Devices
    {
        QList<QByteArray> names;
        QStringList descriptions;
    };

    Devices devices()
    {
        const auto devices = call(m_bounds.call, [sane = m_sane](const Progress &) {
            Devices found;
            const SANE_Device **list = nullptr;
            if (sane->get_devices(&list, SANE_TRUE) != SANE_STATUS_GOOD || !list)
                return found;
            for (int i = 0; list[i]; ++i) {
                found.names << QByteArray(list[i]->name ? list[i]->name : "");
                found.descriptions << QStringLiteral("%1 %2 (%3)")
                                          .arg(QString::fromUtf8(list[i]->vendor ? list[i]->vendor : ""),
                                               QString::fromUtf8(list[i]->model ? list[i]->model : ""),
                                               QString::fromUtf8(found.names.last()));
            }
            return found;
        });
        return devices.value_or(Devices{});
    }

    int16_t userSelect(Identity *chosen)
    {
        if (!chosen || !startSane())
            return TWRC_FAILURE;
        const Devices found = devices();
        if (found.names.isEmpty())
            return TWRC_FAILURE;
        const int index = Runtime::REALChooseScanDevice(found.descriptions);
        if (index < 0)
            return TWRC_CANCEL;
        chosen->id = uint32_t(index + 1);
        chosen->productName = found.names[index];
        chosen->productFamily = "SANE";
        return TWRC_SUCCESS;
    }

    int16_t openSource(Identity *source)
    {
        if (!source || !startSane())
            return TWRC_FAILURE;
        closeDevice();
        QByteArray name = source->productName;
        if (source->id == 0 || name.isEmpty()) {
            // Nobody chose: the first device.
            const QList<QByteArray> names = devices().names;
            if (names.isEmpty())
                return TWRC_FAILURE;
            name = names.first();
            source->id = 1;
            source->productName = name;
        }
        const auto opened = call(m_bounds.call, [sane = m_sane, name](const Progress &) {
            SANE_Handle device = nullptr;
            return sane->open(name.constData(), &device) == SANE_STATUS_GOOD ? device : SANE_Handle(nullptr);
        });
        m_device = opened.value_or(nullptr);
        return m_device ? TWRC_SUCCESS : TWRC_FAILURE;
    }

    void closeDevice()
    {
        if (m_device)
            call(m_bounds.end, [sane = m_sane, device = m_device](const Progress &) {
                sane->close(device);
                return true;
            });
        m_device = nullptr;
        m_posted = MSG_NULL;
    }

    void endSession()
    {
        closeDevice();
        if (m_initialized && !m_hung) {
            call(m_bounds.end, [sane = m_sane](const Progress &) {
                sane->exit();
                return true;
            });
            m_initialized = false; // one that hung in its end is not started again
        }
    }

    int16_t imageInfo(ImageInfo *info)
    {
        struct Told
        {
            bool good = false;
            SANE_Parameters parameters{};
            double resolution = 72;
        };
        const auto told = call(m_bounds.call, [sane = m_sane, device = m_device](const Progress &) {
            Told t;
            t.good = sane->get_parameters(device, &t.parameters) == SANE_STATUS_GOOD;
            if (t.good)
                t.resolution = resolutionOf(sane, device);
            return t;
        });
        if (!told || !told->good)
            return TWRC_FAILURE;
        const SANE_Parameters &p = told->parameters;
        info->xResolution = info->yResolution = told->resolution;
        info->width = p.pixels_per_line;
        info->length = p.lines;
        info->bitsPerPixel = int16_t(p.depth * (p.format == SANE_FRAME_RGB ? 3 : 1));
        return TWRC_SUCCESS;
    }

    int16_t transfer(int32_t *picture)
    {
        auto scanned = call(m_bounds.call, [sane = m_sane, device = m_device, bounds = m_bounds](const Progress &progress) {
            return SaneScan(sane, device, bounds, progress).run();
        });
        if (!scanned)
            return TWRC_FAILURE;
        if (!scanned->world)
            return scanned->rc;
        auto handle = std::make_unique<QD::PicHandle>();
        handle->frame = scanned->world->bounds();
        handle->hRes = handle->vRes = scanned->dpi;
        handle->image = scanned->world->image().copy();
        *picture = Handles::add(std::move(handle));
        return TWRC_XFERDONE;
    }

    const SaneLibrary *m_sane = nullptr;
    SaneBounds m_bounds;
    std::unique_ptr<SaneWorker> m_worker;
    bool m_initialized = false;
    bool m_hung = false; // a thread of ours is left inside the library
    SANE_Handle m_device = nullptr;
    uint16_t m_posted = MSG_NULL;
    Callback m_callback;
};

} // namespace

std::unique_ptr<SourceManager> makeSaneManager(const SaneLibrary *library, SaneBounds bounds)
{
    return std::make_unique<SaneManager>(library, bounds);
}

std::unique_ptr<SourceManager> makeSaneManager()
{
    return makeSaneManager(nullptr);
}

} // namespace Weftkit::Twain
