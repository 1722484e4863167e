// The scanner link over SANE: choosing a source is the host's question among
// sane_get_devices, and a native transfer is one scan (sane_start, sane_read) into a
// picture handle with its resolution. SANE runs from a selection or an open until the
// source closes, so each session starts with backends that read their configuration
// afresh and nothing of a failed scan is left in them.
#include <cerrno>
#include <chrono>
#include <cstring>

#include <dlfcn.h>
#include <poll.h>

#include <sane/sane.h>

#include <QStringList>

#include "ids.h"
#include "quickdraw.h"
#include "runtime.h"
#include "scanframes.h"
#include "twain.h"
#include "world.h"

namespace Weftkit::Twain {

namespace {

#define WEFTKIT_STRINGIFY2(x) #x
#define WEFTKIT_STRINGIFY(x) WEFTKIT_STRINGIFY2(x)
#define WEFTKIT_SANE_MAJOR WEFTKIT_STRINGIFY(SANE_CURRENT_MAJOR)

constexpr uint64_t key(uint32_t group, uint16_t type, uint16_t message)
{
    return (uint64_t(group) << 32) | (uint64_t(type) << 16) | message;
}

// libsane is opened on first scanner use, not at start: it pulls in its backends and
// their libraries, which most runs never need. Without it the manager does not open,
// as when SANE itself fails.
struct SaneLibrary
{
#define WEFTKIT_SANE_FUNCTIONS(X)                                                                                  \
    X(init) X(exit) X(get_devices) X(open) X(close) X(get_option_descriptor) X(control_option) X(get_parameters)   \
        X(start) X(read) X(cancel) X(set_io_mode) X(get_select_fd)
#define WEFTKIT_SANE_POINTER(name) decltype(&::sane_##name) name = nullptr;
    WEFTKIT_SANE_FUNCTIONS(WEFTKIT_SANE_POINTER)
#undef WEFTKIT_SANE_POINTER

    // Null when the library or one of its functions cannot be had.
    static const SaneLibrary *get()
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
#undef WEFTKIT_SANE_FUNCTIONS
};

class SaneManager final : public SourceManager
{
public:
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
    int16_t openManager() { return startSane() ? TWRC_SUCCESS : TWRC_FAILURE; }

    bool startSane()
    {
        if (m_initialized)
            return true;
        if (!m_sane)
            m_sane = SaneLibrary::get();
        SANE_Int version = 0;
        m_initialized = m_sane && m_sane->init(&version, nullptr) == SANE_STATUS_GOOD;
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

    QList<QByteArray> deviceNames(QStringList *descriptions)
    {
        const SANE_Device **list = nullptr;
        QList<QByteArray> names;
        if (m_sane->get_devices(&list, SANE_TRUE) != SANE_STATUS_GOOD || !list)
            return names;
        for (int i = 0; list[i]; ++i) {
            names << QByteArray(list[i]->name ? list[i]->name : "");
            if (descriptions)
                *descriptions << QStringLiteral("%1 %2 (%3)")
                                     .arg(QString::fromUtf8(list[i]->vendor ? list[i]->vendor : ""),
                                          QString::fromUtf8(list[i]->model ? list[i]->model : ""),
                                          QString::fromUtf8(names.last()));
        }
        return names;
    }

    int16_t userSelect(Identity *chosen)
    {
        if (!chosen || !startSane())
            return TWRC_FAILURE;
        QStringList descriptions;
        const QList<QByteArray> names = deviceNames(&descriptions);
        if (names.isEmpty())
            return TWRC_FAILURE;
        const int index = Runtime::REALChooseScanDevice(descriptions);
        if (index < 0)
            return TWRC_CANCEL;
        chosen->id = uint32_t(index + 1);
        chosen->productName = names[index];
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
            const QList<QByteArray> names = deviceNames(nullptr);
            if (names.isEmpty())
                return TWRC_FAILURE;
            name = names.first();
            source->id = 1;
            source->productName = name;
        }
        if (m_sane->open(name.constData(), &m_device) != SANE_STATUS_GOOD) {
            m_device = nullptr;
            return TWRC_FAILURE;
        }
        return TWRC_SUCCESS;
    }

    void closeDevice()
    {
        if (m_device)
            m_sane->close(m_device);
        m_device = nullptr;
        m_posted = MSG_NULL;
    }

    void endSession()
    {
        closeDevice();
        if (m_initialized)
            m_sane->exit();
        m_initialized = false;
    }

    double resolution()
    {
        SANE_Int count = 0;
        if (m_sane->control_option(m_device, 0, SANE_ACTION_GET_VALUE, &count, nullptr) != SANE_STATUS_GOOD)
            return 72;
        for (SANE_Int i = 1; i < count; ++i) {
            const SANE_Option_Descriptor *d = m_sane->get_option_descriptor(m_device, i);
            if (!d || !d->name || std::strcmp(d->name, "resolution") != 0
                || d->size != sizeof(SANE_Word))
                continue;
            SANE_Word value = 0;
            if (m_sane->control_option(m_device, i, SANE_ACTION_GET_VALUE, &value, nullptr) != SANE_STATUS_GOOD)
                return 72;
            if (d->type == SANE_TYPE_FIXED)
                return SANE_UNFIX(value);
            if (d->type == SANE_TYPE_INT)
                return value;
        }
        return 72;
    }

    int16_t imageInfo(ImageInfo *info)
    {
        SANE_Parameters p{};
        if (m_sane->get_parameters(m_device, &p) != SANE_STATUS_GOOD)
            return TWRC_FAILURE;
        info->xResolution = info->yResolution = resolution();
        info->width = p.pixels_per_line;
        info->length = p.lines;
        info->bitsPerPixel = int16_t(p.depth * (p.format == SANE_FRAME_RGB ? 3 : 1));
        return TWRC_SUCCESS;
    }

    // The frame's bytes up to cap, or the status that ended it early. A backend that
    // offers a descriptor is waited on there, outside the backend, until data is ready.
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
                pollfd ready{fd, POLLIN, 0};
                const int polled = ::poll(&ready, 1, -1);
                if (polled < 0 && errno != EINTR)
                    return SANE_STATUS_IO_ERROR;
                if (polled > 0)
                    m_readerStarting = false;
            }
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
    // caught inside the memory allocator is never joined, and the program hangs. A reader
    // in its first moments is taking its buffers, so one not yet heard from is first given
    // a bounded time to send its first data, which is left unread; a backend with no
    // descriptor to wait on is cancelled at once.
    void endScan()
    {
        static constexpr auto kReaderStartBound = std::chrono::seconds(10);
        if (m_readerStarting) {
            m_readerStarting = false;
            SANE_Int fd = -1;
            if (m_sane->get_select_fd(m_device, &fd) == SANE_STATUS_GOOD && fd >= 0) {
                const auto deadline = std::chrono::steady_clock::now() + kReaderStartBound;
                for (;;) {
                    const auto left = std::chrono::ceil<std::chrono::milliseconds>(
                        deadline - std::chrono::steady_clock::now());
                    pollfd ready{fd, POLLIN, 0};
                    if (left.count() <= 0 || ::poll(&ready, 1, int(left.count())) >= 0 || errno != EINTR)
                        break;
                }
            }
        }
        m_sane->cancel(m_device);
    }

    static ScanFrames::Parameters parametersOf(const SANE_Parameters &sp)
    {
        return {int(sp.format), sp.last_frame != 0, sp.bytes_per_line, sp.pixels_per_line, sp.lines, sp.depth};
    }

    static int16_t failureOf(SANE_Status status)
    {
        return status == SANE_STATUS_CANCELLED ? TWRC_CANCEL : TWRC_FAILURE;
    }

    int16_t transfer(int32_t *picture)
    {
        const int dpi = int(resolution());
        ScanFrames frames;
        // A picture the estimate already puts over the cap is refused before the scanner
        // starts: the device need not move, and no reader is started only to be cancelled
        // in its first moments, where ending it can hang (see endScan).
        SANE_Parameters estimate{};
        if (m_sane->get_parameters(m_device, &estimate) == SANE_STATUS_GOOD
            && ScanFrames::overCap(parametersOf(estimate)))
            return TWRC_FAILURE;
        for (;;) {
            const SANE_Status started = m_sane->start(m_device);
            m_readerStarting = started == SANE_STATUS_GOOD;
            if (started != SANE_STATUS_GOOD) {
                endScan();
                return failureOf(started);
            }
            SANE_Parameters sp{};
            if (m_sane->get_parameters(m_device, &sp) != SANE_STATUS_GOOD) {
                endScan();
                return TWRC_FAILURE;
            }
            const ScanFrames::Parameters p = parametersOf(sp);
            const qint64 cap = ScanFrames::maxBytes(p);
            if (cap <= 0) {
                endScan();
                return TWRC_FAILURE;
            }
            QByteArray bytes;
            const SANE_Status status = readFrame(cap, &bytes);
            if (status != SANE_STATUS_GOOD && status != SANE_STATUS_EOF) {
                endScan();
                return failureOf(status);
            }
            if (!frames.add(p, bytes)) {
                endScan();
                return TWRC_FAILURE;
            }
            if (p.lastFrame)
                break;
        }
        endScan();
        auto world = frames.take();
        if (!world)
            return TWRC_FAILURE;
        auto handle = std::make_unique<QD::PicHandle>();
        handle->frame = world->bounds();
        handle->hRes = handle->vRes = dpi;
        handle->image = world->image().copy();
        *picture = Handles::add(std::move(handle));
        return TWRC_XFERDONE;
    }

    const SaneLibrary *m_sane = nullptr;
    bool m_initialized = false;
    SANE_Handle m_device = nullptr;
    uint16_t m_posted = MSG_NULL;
    Callback m_callback;
    bool m_readerStarting = false; // a scan started whose reader has sent nothing yet
};

} // namespace

std::unique_ptr<SourceManager> makeSaneManager()
{
    return std::make_unique<SaneManager>();
}

} // namespace Weftkit::Twain
