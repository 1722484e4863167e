// The scanner link over SANE: choosing a source is the host's question among
// sane_get_devices, and a native transfer is one scan (sane_start, sane_read) into a
// picture handle with its resolution. SANE runs from a selection or an open until the
// source closes, so each session starts with backends that read their configuration
// afresh and nothing of a failed scan is left in them.
//
// Every SANE call runs in a process of the session's own, and the caller waits for it
// within a bound: a backend that hangs (a reader thread it cannot join, a device that
// never answers) costs that process, and the caller's scan answers failure.
#include "sanesource.h"

#include <cerrno>
#include <cstring>
#include <optional>
#include <thread>
#include <type_traits>

#include <dlfcn.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QDataStream>
#include <QDir>
#include <QFile>
#include <QIODevice>
#include <QList>
#include <QImage>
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

// A session's SANE runs in a process of its own, forked from the caller at the
// session's start, and the caller waits for each call within a bound. A backend that
// hangs (a reader thread cancelled inside the memory allocator, a device that never
// answers) hangs that process, never the caller's: the process is killed, which also
// gives the device back, and the call answers failure. In the caller's own process a
// backend's threads could leave the allocator locked for good, and a backend that kills
// its threads as SANE's test backend does leaks an allocator arena with each one.
//
// The two ends speak in frames: a length, a kind, and what QDataStream makes of the
// payload. The caller sends a request; the session's process answers with any number of
// "allow" frames (a call still under way, and how much longer it may take) and one
// result.
enum class Request : quint8 { Init, Devices, Open, Close, Exit, Info, Scan };
enum class Frame : quint8 { Request, Allow, Result };

bool writeAll(int fd, const char *data, size_t size)
{
    while (size > 0) {
        const ssize_t sent = ::send(fd, data, size, MSG_NOSIGNAL);
        if (sent < 0 && errno == EINTR)
            continue;
        if (sent <= 0)
            return false;
        data += sent;
        size -= size_t(sent);
    }
    return true;
}

bool sendFrame(int fd, Frame kind, const QByteArray &payload)
{
    QByteArray frame;
    frame.reserve(5 + payload.size());
    const quint32 length = quint32(payload.size());
    frame.append(reinterpret_cast<const char *>(&length), sizeof length);
    frame.append(char(kind));
    frame.append(payload);
    return writeAll(fd, frame.constData(), size_t(frame.size()));
}

// Reads exactly size bytes, waiting until deadline (none: for ever).
bool readAll(int fd, char *data, size_t size, const std::optional<Clock::time_point> &deadline)
{
    while (size > 0) {
        if (deadline) {
            const auto left = std::chrono::ceil<milliseconds>(*deadline - Clock::now());
            if (left.count() <= 0)
                return false;
            pollfd ready{fd, POLLIN, 0};
            const int polled = ::poll(&ready, 1, int(std::min<qint64>(left.count(), 60'000)));
            if (polled < 0 && errno != EINTR)
                return false;
            if (polled <= 0)
                continue;
        }
        const ssize_t got = ::recv(fd, data, size, 0);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return false;
        data += got;
        size -= size_t(got);
    }
    return true;
}

// The longest frame either end takes: a scan at the largest size ScanFrames allows.
constexpr quint32 kMaxFrame = 1u << 30;

struct Received
{
    Frame kind = Frame::Result;
    QByteArray payload;
};

std::optional<Received> receiveFrame(int fd, const std::optional<Clock::time_point> &deadline)
{
    quint32 length = 0;
    char kind = 0;
    if (!readAll(fd, reinterpret_cast<char *>(&length), sizeof length, deadline) || length > kMaxFrame
        || !readAll(fd, &kind, 1, deadline))
        return std::nullopt;
    Received r{Frame(kind), QByteArray(qsizetype(length), Qt::Uninitialized)};
    if (!readAll(fd, r.payload.data(), length, deadline))
        return std::nullopt;
    return r;
}

template<class... T>
QByteArray pack(const T &...values)
{
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    (out << ... << values);
    return bytes;
}

// What a call in the session's process tells while it runs: that it goes on, and for
// how long at most.
class Progress
{
public:
    explicit Progress(int fd) : m_fd(fd) {}
    void allow(milliseconds bound) const { sendFrame(m_fd, Frame::Allow, pack(qint64(bound.count()))); }

private:
    int m_fd;
};

// Ends a child without waiting on it: one that hangs in the kernel (a device in the
// middle of a transfer) is reaped by a thread of its own once it can be.
void endChild(pid_t pid)
{
    ::kill(pid, SIGKILL);
    if (::waitpid(pid, nullptr, WNOHANG) == pid)
        return;
    std::thread([pid] {
        while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
        }
    }).detach();
}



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
[[noreturn]] void serveSession(int fd, const SaneLibrary *sane, SaneBounds bounds)
{
    const Progress progress(fd);
    SANE_Handle device = nullptr;
    for (;;) {
        const auto request = receiveFrame(fd, std::nullopt);
        if (!request || request->kind != Frame::Request || request->payload.isEmpty())
            ::_exit(0);
        QDataStream in(request->payload);
        quint8 op = 0;
        in >> op;
        QByteArray answer;
        switch (Request(op)) {
        case Request::Init: {
            SANE_Int version = 0;
            answer = pack(sane->init(&version, nullptr) == SANE_STATUS_GOOD);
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
            ::_exit(0);
    }
}

// The caller's end of a session's process.
class SaneSession final
{
public:
    // Starts the process; false when it cannot be had.
    bool start(const SaneLibrary *sane, SaneBounds bounds)
    {
        int ends[2];
        if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0)
            return false;
        const pid_t parent = ::getpid();
        const pid_t pid = ::fork();
        if (pid < 0) {
            ::close(ends[0]);
            ::close(ends[1]);
            return false;
        }
        if (pid == 0) {
            // It goes with its caller's thread, leaves the caller's signals to the caller,
            // and keeps none of the caller's files open: a pipe or a lock the caller lets
            // go of must not outlive it here.
            ::prctl(PR_SET_PDEATHSIG, SIGKILL);
            if (::getppid() != parent)
                ::_exit(0);
            for (const int s : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGUSR1, SIGUSR2, SIGCHLD})
                ::signal(s, SIG_DFL);
            constexpr int kSessionEnd = 3;
            if (ends[1] != kSessionEnd && ::dup2(ends[1], kSessionEnd) != kSessionEnd)
                ::_exit(0);
            ::close_range(kSessionEnd + 1, ~0U, 0);
            serveSession(kSessionEnd, sane, bounds);
        }
        ::close(ends[1]);
        m_fd = ends[0];
        m_pid = pid;
        return true;
    }

    ~SaneSession()
    {
        if (m_pid <= 0)
            return;
        // A process that ended its session leaves when its end closes; one still in a
        // call is not waited for.
        ::close(m_fd);
        for (int i = 0; i < 100; ++i) {
            if (::waitpid(m_pid, nullptr, WNOHANG) == m_pid)
                return;
            ::usleep(1000);
        }
        endChild(m_pid);
    }

    // The answer to a request, or nothing when the process ran past its bound, with no
    // word from it, or ended: then it is killed, and the session is over.
    std::optional<QByteArray> call(milliseconds bound, const QByteArray &request)
    {
        if (m_pid <= 0 || !sendFrame(m_fd, Frame::Request, request))
            return kill();
        auto deadline = Clock::now() + bound;
        for (;;) {
            const auto frame = receiveFrame(m_fd, deadline);
            if (!frame)
                return kill();
            if (frame->kind == Frame::Result)
                return frame->payload;
            qint64 allowed = 0;
            QDataStream(frame->payload) >> allowed;
            deadline = Clock::now() + milliseconds(allowed);
        }
    }

private:
    std::nullopt_t kill()
    {
        if (m_pid > 0) {
            ::close(m_fd);
            endChild(m_pid);
        }
        m_pid = -1;
        m_fd = -1;
        return std::nullopt;
    }

    pid_t m_pid = -1;
    int m_fd = -1;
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
        if (!dest || !m_deviceOpen || !data)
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
    // The answer to a request in the session's process, within bound; nothing when the
    // backend hung or failed there, which ends the session: its process is gone, and with
    // it the device.
    std::optional<QByteArray> call(milliseconds bound, const QByteArray &request)
    {
        if (!m_session)
            return std::nullopt;
        auto answer = m_session->call(bound, request);
        if (!answer) {
            m_session.reset();
            m_deviceOpen = false;
            m_posted = MSG_NULL;
        }
        return answer;
    }

    int16_t openManager() { return startSane() ? TWRC_SUCCESS : TWRC_FAILURE; }

    bool startSane()
    {
        if (m_session)
            return true;
        if (!m_sane)
            m_sane = SaneLibrary::system();
        if (!m_sane)
            return false;
        m_session = std::make_unique<SaneSession>();
        if (!m_session->start(m_sane, m_bounds)) {
            m_session.reset();
            return false;
        }
        const auto initialized = call(m_bounds.call, pack(quint8(Request::Init)));
        bool good = false;
        if (initialized)
            QDataStream(*initialized) >> good;
        if (!good)
            m_session.reset();
        return good;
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
        Devices found;
        if (const auto answer = call(m_bounds.call, pack(quint8(Request::Devices)))) {
            QDataStream in(*answer);
            in >> found.names >> found.descriptions;
        }
        if (found.names.size() != found.descriptions.size())
            return {};
        return found;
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
        bool opened = false;
        if (const auto answer = call(m_bounds.call, pack(quint8(Request::Open), name)))
            QDataStream(*answer) >> opened;
        m_deviceOpen = opened;
        return m_deviceOpen ? TWRC_SUCCESS : TWRC_FAILURE;
    }

    void closeDevice()
    {
        if (m_deviceOpen)
            call(m_bounds.end, pack(quint8(Request::Close)));
        m_deviceOpen = false;
        m_posted = MSG_NULL;
    }

    void endSession()
    {
        closeDevice();
        if (m_session)
            call(m_bounds.end, pack(quint8(Request::Exit)));
        m_session.reset();
    }

    int16_t imageInfo(ImageInfo *info)
    {
        const auto answer = call(m_bounds.call, pack(quint8(Request::Info)));
        if (!answer)
            return TWRC_FAILURE;
        bool good = false;
        qint32 format = 0, width = 0, lines = 0, depth = 0;
        double resolution = 72;
        QDataStream(*answer) >> good >> format >> width >> lines >> depth >> resolution;
        if (!good)
            return TWRC_FAILURE;
        info->xResolution = info->yResolution = resolution;
        info->width = width;
        info->length = lines;
        info->bitsPerPixel = int16_t(depth * (format == SANE_FRAME_RGB ? 3 : 1));
        return TWRC_SUCCESS;
    }

    int16_t transfer(int32_t *picture)
    {
        const auto answer = call(m_bounds.call, pack(quint8(Request::Scan)));
        if (!answer)
            return TWRC_FAILURE;
        QDataStream in(*answer);
        int16_t rc = TWRC_FAILURE;
        qint32 dpi = 72;
        bool hasPicture = false;
        in >> rc >> dpi >> hasPicture;
        if (!hasPicture)
            return in.status() == QDataStream::Ok ? rc : int16_t(TWRC_FAILURE);
        qint32 width = 0, height = 0, format = 0;
        in >> width >> height >> format;
        // The picture is made in the session's process by ScanFrames, within its cap;
        // what comes back is checked all the same.
        if (in.status() != QDataStream::Ok || width <= 0 || height <= 0 || format <= QImage::Format_Invalid
            || format >= QImage::NImageFormats)
            return TWRC_FAILURE;
        QImage image(width, height, QImage::Format(format));
        if (image.isNull() || qint64(image.bytesPerLine()) * height != answer->size() - in.device()->pos())
            return TWRC_FAILURE;
        for (int y = 0; y < height; ++y)
            in.readRawData(reinterpret_cast<char *>(image.scanLine(y)), int(image.bytesPerLine()));
        if (in.status() != QDataStream::Ok)
            return TWRC_FAILURE;
        auto handle = std::make_unique<QD::PicHandle>();
        handle->frame = image.rect();
        handle->hRes = handle->vRes = dpi;
        handle->image = std::move(image);
        *picture = Handles::add(std::move(handle));
        return TWRC_XFERDONE;
    }

    const SaneLibrary *m_sane = nullptr;
    SaneBounds m_bounds;
    std::unique_ptr<SaneSession> m_session; // from the library's start to its end
    bool m_deviceOpen = false;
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
