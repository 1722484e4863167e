// A scanner session's side: the program that runs SANE for one session of the library,
// started fresh for it (see sanesource.cpp). It answers the library's requests on its
// socket until the library ends the session or goes away.
#include "sanesource.h"

#include <cerrno>
#include <cstring>
#include <optional>
#include <thread>

#include <dlfcn.h>
#include <poll.h>
#include <unistd.h>

#include <QDataStream>
#include <QDir>
#include <QFile>
#include <QIODevice>
#include <QImage>
#include <QList>
#include <QStringList>

#include "saneprotocol.h"
#include "scanframes.h"
#include "world.h"

namespace Weftkit::Twain {

#define WEFTKIT_STRINGIFY2(x) #x
#define WEFTKIT_STRINGIFY(x) WEFTKIT_STRINGIFY2(x)
#define WEFTKIT_SANE_MAJOR WEFTKIT_STRINGIFY(SANE_CURRENT_MAJOR)

namespace {

using namespace Protocol;
using std::chrono::milliseconds;

// The SANE library named (empty: libsane), opened with all its functions; null when it
// or one of them cannot be had.
const SaneLibrary *openSane(const QByteArray &path)
{
    static SaneLibrary library;
    void *handle = ::dlopen(path.isEmpty() ? "libsane.so." WEFTKIT_SANE_MAJOR : path.constData(),
                            RTLD_LAZY | RTLD_LOCAL);
    if (!handle)
        return nullptr;
    bool complete = true;
#define WEFTKIT_SANE_RESOLVE(name)                                                                                 \
    library.name = reinterpret_cast<decltype(&::sane_##name)>(::dlsym(handle, "sane_" #name));                   \
    complete = complete && library.name;
    WEFTKIT_SANE_FUNCTIONS(WEFTKIT_SANE_RESOLVE)
#undef WEFTKIT_SANE_RESOLVE
    return complete ? &library : nullptr;
}

// What a call tells while it runs: that it goes on, and for how long at most.
class Progress
{
public:
    explicit Progress(int fd) : m_fd(fd) {}
    void allow(milliseconds bound) const { sendFrame(m_fd, Frame::Allow, pack(qint64(bound.count()))); }

private:
    int m_fd;
};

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

// One scan, run in the session's process: sane_start, the frames read, the scan ended.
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
    // caught inside the memory allocator, or in its own end, is never joined, and this
    // call never returns. A reader in its first moments is taking its buffers, so one not
    // yet heard from is first given a bounded time to send its first data, which is left
    // unread; then the backend's threads are given a moment to come to rest.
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
        m_progress.allow(kThreadsAtRestBound + m_bounds.end);
        waitForThreadsAtRest();
        m_progress.allow(m_bounds.end);
        m_sane->cancel(m_device);
    }

    // Waits, for a bounded time, until every other thread of this process (the session's
    // process has only the backend's) is asleep in a call or gone, on two looks in a row:
    // a thread that runs, or waits on a page, may be inside the allocator or ending, where
    // a cancel leaves it holding the allocator's lock.
    static constexpr auto kThreadsAtRestBound = std::chrono::seconds(2);
    static void waitForThreadsAtRest()
    {
        const auto deadline = Clock::now() + kThreadsAtRestBound;
        const QString self = QString::number(qint64(::gettid()));
        int restingLooks = 0;
        while (restingLooks < 2 && Clock::now() < deadline) {
            bool resting = true;
            QDir tasks(QStringLiteral("/proc/self/task"));
            for (const QString &tid : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
                if (tid == self)
                    continue;
                QFile stat(tasks.filePath(tid) + QStringLiteral("/stat"));
                if (!stat.open(QIODevice::ReadOnly))
                    continue; // gone
                const QByteArray line = stat.readAll();
                const qsizetype end = line.lastIndexOf(')');
                const char state = end >= 0 && end + 2 < line.size() ? line.at(end + 2) : 'X';
                if (state != 'S' && state != 'Z' && state != 'X') {
                    resting = false;
                    break;
                }
            }
            restingLooks = resting ? restingLooks + 1 : 0;
            ::usleep(1000);
        }
    }

    const SaneLibrary *m_sane;
    SANE_Handle m_device;
    SaneBounds m_bounds;
    const Progress &m_progress;
    bool m_readerStarting = false; // a scan started whose reader has sent nothing yet
};

// The session's process: answers the caller's requests until the caller closes its end.
// It keeps the open device; the caller only knows whether there is one.
// Ends this process as soon as the library's end of the socket closes, whatever the
// session is doing: a host that ended (or crashed) leaves no session behind, even one
// held in a backend's call. Reading requests is the serving thread's; this one only
// waits for the hang-up.
void endWithTheLibrary(int fd)
{
    pollfd hangUp{fd, POLLRDHUP, 0};
    while (::poll(&hangUp, 1, -1) < 0 && errno == EINTR) {
    }
    ::_exit(0);
}

} // namespace

int serveSaneSession(int fd)
{
    try {
        std::thread(endWithTheLibrary, fd).detach();
    } catch (...) {
        return 1; // no session without its end
    }
    const Progress progress(fd);
    const SaneLibrary *sane = nullptr;
    SaneBounds bounds;
    SANE_Handle device = nullptr;
    for (;;) {
        const auto request = receiveFrame(fd, std::nullopt);
        if (!request || request->kind != Frame::Request || request->payload.isEmpty())
            return 0;
        QDataStream in(request->payload);
        quint8 op = 0;
        in >> op;
        // Nothing but Init before SANE is there.
        if (!sane && Request(op) != Request::Init)
            return 1;
        QByteArray answer;
        switch (Request(op)) {
        case Request::Init: {
            QByteArray library;
            qint64 callMs = 0, endMs = 0;
            in >> library >> callMs >> endMs;
            bool good = false;
            if (!sane && in.status() == QDataStream::Ok && callMs > 0 && endMs > 0) {
                bounds = SaneBounds{milliseconds(callMs), milliseconds(endMs)};
                sane = openSane(library);
                SANE_Int version = 0;
                good = sane && sane->init(&version, nullptr) == SANE_STATUS_GOOD;
            }
            answer = pack(good);
            break;
        }
        case Request::Devices: {
            QList<QByteArray> names;
            QStringList descriptions;
            const SANE_Device **list = nullptr;
            if (sane->get_devices(&list, SANE_TRUE) == SANE_STATUS_GOOD && list) {
                for (int i = 0; list[i]; ++i) {
                    names << QByteArray(list[i]->name ? list[i]->name : "");
                    descriptions << QStringLiteral("%1 %2 (%3)")
                                        .arg(QString::fromUtf8(list[i]->vendor ? list[i]->vendor : ""),
                                             QString::fromUtf8(list[i]->model ? list[i]->model : ""),
                                             QString::fromUtf8(names.last()));
                }
            }
            answer = pack(names, descriptions);
            break;
        }
        case Request::Open: {
            QByteArray name;
            in >> name;
            if (device)
                sane->close(device);
            device = nullptr;
            if (sane->open(name.constData(), &device) != SANE_STATUS_GOOD)
                device = nullptr;
            answer = pack(device != nullptr);
            break;
        }
        case Request::Close:
            if (device)
                sane->close(device);
            device = nullptr;
            answer = pack(true);
            break;
        case Request::Exit:
            sane->exit();
            answer = pack(true);
            break;
        case Request::Info: {
            SANE_Parameters p{};
            const bool good = device && sane->get_parameters(device, &p) == SANE_STATUS_GOOD;
            answer = pack(good, qint32(p.format), qint32(p.pixels_per_line), qint32(p.lines), qint32(p.depth),
                          good ? resolutionOf(sane, device) : 72.0);
            break;
        }
        case Request::Scan: {
            Scanned scanned;
            if (device)
                scanned = SaneScan(sane, device, bounds, progress).run();
            QDataStream out(&answer, QIODevice::WriteOnly);
            out << scanned.rc << qint32(scanned.dpi) << bool(scanned.world);
            if (scanned.world) {
                // The pixels as they are: QImage's own stream form would compress them.
                const QImage &image = scanned.world->image();
                out << qint32(image.width()) << qint32(image.height()) << qint32(image.format());
                for (int y = 0; y < image.height(); ++y)
                    out.writeRawData(reinterpret_cast<const char *>(image.constScanLine(y)),
                                     int(image.bytesPerLine()));
            }
            break;
        }
        }
        if (!sendFrame(fd, Frame::Result, answer))
            return 0;
    }
}

} // namespace Weftkit::Twain
