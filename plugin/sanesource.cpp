// The scanner link over SANE: opening the manager is sane_init, choosing a source is
// the host's question among sane_get_devices, and a native transfer is one scan
// (sane_start, sane_read) into a picture handle with its resolution.
#include <cstring>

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

constexpr uint64_t key(uint32_t group, uint16_t type, uint16_t message)
{
    return (uint64_t(group) << 32) | (uint64_t(type) << 16) | message;
}

class SaneManager final : public SourceManager
{
public:
    ~SaneManager() override
    {
        closeDevice();
        if (m_initialized)
            sane_exit();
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
        SANE_Int version = 0;
        if (sane_init(&version, nullptr) != SANE_STATUS_GOOD)
            return TWRC_FAILURE;
        m_initialized = true;
        return TWRC_SUCCESS;
    }

    QList<QByteArray> deviceNames(QStringList *descriptions)
    {
        const SANE_Device **list = nullptr;
        QList<QByteArray> names;
        if (sane_get_devices(&list, SANE_TRUE) != SANE_STATUS_GOOD || !list)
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
        if (sane_open(name.constData(), &m_device) != SANE_STATUS_GOOD) {
            m_device = nullptr;
            return TWRC_FAILURE;
        }
        return TWRC_SUCCESS;
    }

    void closeDevice()
    {
        if (m_device)
            sane_close(m_device);
        m_device = nullptr;
        m_ready = false;
    }

    double resolution()
    {
        SANE_Int count = 0;
        if (sane_control_option(m_device, 0, SANE_ACTION_GET_VALUE, &count, nullptr) != SANE_STATUS_GOOD)
            return 72;
        for (SANE_Int i = 1; i < count; ++i) {
            const SANE_Option_Descriptor *d = sane_get_option_descriptor(m_device, i);
            if (!d || !d->name || std::strcmp(d->name, "resolution") != 0
                || d->size != sizeof(SANE_Word))
                continue;
            SANE_Word value = 0;
            if (sane_control_option(m_device, i, SANE_ACTION_GET_VALUE, &value, nullptr) != SANE_STATUS_GOOD)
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
        if (sane_get_parameters(m_device, &p) != SANE_STATUS_GOOD)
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
            if (sane_start(m_device) != SANE_STATUS_GOOD)
                return TWRC_FAILURE;
            SANE_Parameters sp{};
            if (sane_get_parameters(m_device, &sp) != SANE_STATUS_GOOD) {
                sane_cancel(m_device);
                return TWRC_FAILURE;
            }
            const ScanFrames::Parameters p{int(sp.format), sp.last_frame != 0, sp.bytes_per_line,
                                           sp.pixels_per_line, sp.lines, sp.depth};
            const qint64 cap = ScanFrames::maxBytes(p);
            if (cap <= 0) {
                sane_cancel(m_device);
                return TWRC_FAILURE;
            }
            QByteArray bytes;
            QByteArray chunk(64 * 1024, Qt::Uninitialized);
            SANE_Status status = SANE_STATUS_GOOD;
            while (status == SANE_STATUS_GOOD) {
                SANE_Int got = 0;
                status = sane_read(m_device, reinterpret_cast<SANE_Byte *>(chunk.data()), SANE_Int(chunk.size()),
                                   &got);
                if (status == SANE_STATUS_GOOD && got > 0)
                    bytes.append(chunk.constData(), std::min<qint64>(got, cap - bytes.size()));
                if (bytes.size() >= cap)
                    break;
            }
            if (status != SANE_STATUS_GOOD && status != SANE_STATUS_EOF) {
                sane_cancel(m_device);
                return status == SANE_STATUS_CANCELLED ? TWRC_CANCEL : TWRC_FAILURE;
            }
            if (!frames.add(p, bytes)) {
                sane_cancel(m_device);
                return TWRC_FAILURE;
            }
            if (p.lastFrame)
                break;
        }
        sane_cancel(m_device);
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
