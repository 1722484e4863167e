// The scanner link over SANE: opening the manager is sane_init, choosing a source is
// the host's question among sane_get_devices, and a native transfer is one scan
// (sane_start, sane_read) into a picture handle with its resolution.
#include <cstring>

#include <dlfcn.h>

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
        X(start) X(read) X(cancel)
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
    ~SaneManager() override
    {
        closeDevice();
        if (m_initialized)
            m_sane->exit();
    }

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
            closeDevice();
            return TWRC_SUCCESS;
        case key(DG_CONTROL, DAT_CALLBACK, MSG_REGISTER_CALLBACK):
            return TWRC_SUCCESS;
        default:
            break;
        }
        if (!dest || !m_device || !data)
            return TWRC_FAILURE;
        switch (key(group, type, message)) {
        case key(DG_CONTROL, DAT_USERINTERFACE, MSG_ENABLEDS):
            // No window of its own: the scan runs at once, as a modal source would.
            static_cast<UserInterface *>(data)->modalUI = true;
            m_ready = true;
            return TWRC_SUCCESS;
        case key(DG_CONTROL, DAT_USERINTERFACE, MSG_DISABLEDS):
            m_ready = false;
            return TWRC_SUCCESS;
        case key(DG_CONTROL, DAT_EVENT, MSG_PROCESSEVENT): {
            auto *event = static_cast<Event *>(data);
            event->message = m_ready ? MSG_XFERREADY : MSG_NULL;
            m_ready = false;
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
        case key(DG_IMAGE, DAT_IMAGENATIVEXFER, MSG_GET):
            return transfer(static_cast<int32_t *>(data));
        default:
            return TWRC_FAILURE;
        }
    }

private:
    int16_t openManager()
    {
        if (m_initialized)
            return TWRC_SUCCESS;
        m_sane = SaneLibrary::get();
        if (!m_sane)
            return TWRC_FAILURE;
        SANE_Int version = 0;
        if (m_sane->init(&version, nullptr) != SANE_STATUS_GOOD)
            return TWRC_FAILURE;
        m_initialized = true;
        return TWRC_SUCCESS;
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
        if (!m_initialized || !chosen)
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
        if (!m_initialized || !source)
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
        m_ready = false;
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

    int16_t transfer(int32_t *picture)
    {
        const int dpi = int(resolution());
        ScanFrames frames;
        for (;;) {
            if (m_sane->start(m_device) != SANE_STATUS_GOOD)
                return TWRC_FAILURE;
            SANE_Parameters sp{};
            if (m_sane->get_parameters(m_device, &sp) != SANE_STATUS_GOOD) {
                m_sane->cancel(m_device);
                return TWRC_FAILURE;
            }
            const ScanFrames::Parameters p{int(sp.format), sp.last_frame != 0, sp.bytes_per_line,
                                           sp.pixels_per_line, sp.lines, sp.depth};
            const qint64 cap = ScanFrames::maxBytes(p);
            if (cap <= 0) {
                m_sane->cancel(m_device);
                return TWRC_FAILURE;
            }
            QByteArray bytes;
            QByteArray chunk(64 * 1024, Qt::Uninitialized);
            SANE_Status status = SANE_STATUS_GOOD;
            while (status == SANE_STATUS_GOOD) {
                SANE_Int got = 0;
                status = m_sane->read(m_device, reinterpret_cast<SANE_Byte *>(chunk.data()), SANE_Int(chunk.size()),
                                   &got);
                if (status == SANE_STATUS_GOOD && got > 0)
                    bytes.append(chunk.constData(), std::min<qint64>(got, cap - bytes.size()));
                if (bytes.size() >= cap)
                    break;
            }
            if (status != SANE_STATUS_GOOD && status != SANE_STATUS_EOF) {
                m_sane->cancel(m_device);
                return status == SANE_STATUS_CANCELLED ? TWRC_CANCEL : TWRC_FAILURE;
            }
            if (!frames.add(p, bytes)) {
                m_sane->cancel(m_device);
                return TWRC_FAILURE;
            }
            if (p.lastFrame)
                break;
        }
        m_sane->cancel(m_device);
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
    bool m_ready = false;
};

} // namespace

std::unique_ptr<SourceManager> makeSaneManager()
{
    return std::make_unique<SaneManager>();
}

} // namespace Weftkit::Twain
