// A scanner session's side: the program that runs SANE for one session of the library,
// started fresh for it (see sanesource.cpp). It answers the library's requests on its
// socket until the library ends the session or goes away.
#include "sanesession.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <dirent.h>
#include <dlfcn.h>
#include <poll.h>
#include <pthread.h>
#include <unistd.h>

#include "saneprotocol.h"
#include "scanframes.h"

namespace Weftkit::Twain {

#define WEFTKIT_STRINGIFY2(x) #x
#define WEFTKIT_STRINGIFY(x) WEFTKIT_STRINGIFY2(x)
#define WEFTKIT_SANE_MAJOR WEFTKIT_STRINGIFY(SANE_CURRENT_MAJOR)

namespace {

using namespace Protocol;
using std::chrono::milliseconds;

// The SANE library named (empty: libsane), opened with all its functions; null when it
// or one of them cannot be had.
const SaneLibrary *openSane(const std::string &path)
{
    static SaneLibrary library;
    void *handle = ::dlopen(path.empty() ? "libsane.so." WEFTKIT_SANE_MAJOR : path.c_str(),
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
    void allow(milliseconds bound) const { sendFrame(m_fd, Frame::Allow, pack(int64_t(bound.count()))); }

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
    int16_t rc = kScanFailed;
    std::vector<uint32_t> pixels;
    int width = 0;
    int height = 0;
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
                return ended(kScanFailed, std::move(scanned));
            const ScanFrames::Parameters p = parametersOf(sp);
            const int64_t cap = ScanFrames::maxBytes(p);
            if (cap <= 0)
                return ended(kScanFailed, std::move(scanned));
            std::string bytes;
            const SANE_Status status = readFrame(cap, &bytes);
            if (status != SANE_STATUS_GOOD && status != SANE_STATUS_EOF)
                return ended(failureOf(status), std::move(scanned));
            if (!frames.add(p, bytes))
                return ended(kScanFailed, std::move(scanned));
            if (p.lastFrame)
                break;
        }
        endScan();
        scanned.pixels = frames.take(&scanned.width, &scanned.height);
        scanned.rc = scanned.pixels.empty() ? kScanFailed : kScanDone;
        return scanned;
    }

private:
    static ScanFrames::Parameters parametersOf(const SANE_Parameters &sp)
    {
        return {int(sp.format), sp.last_frame != 0, sp.bytes_per_line, sp.pixels_per_line, sp.lines, sp.depth};
    }

    static int16_t failureOf(SANE_Status status)
    {
        return status == SANE_STATUS_CANCELLED ? kScanCancelled : kScanFailed;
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
    SANE_Status readFrame(int64_t cap, std::string *bytes)
    {
        SANE_Int fd = -1;
        const bool waitable = m_sane->set_io_mode(m_device, SANE_TRUE) == SANE_STATUS_GOOD
                              && m_sane->get_select_fd(m_device, &fd) == SANE_STATUS_GOOD && fd >= 0;
        if (!waitable)
            m_sane->set_io_mode(m_device, SANE_FALSE);
        std::string chunk(64 * 1024, '\0');
        // Room for the frame as declared, within the cap and a modest amount: the bytes
        // are not moved again and again as they come.
        static constexpr int64_t kRoomAtMost = 16 << 20;
        bytes->reserve(size_t(std::min(cap, kRoomAtMost)));
        // Whether the backend's threads came to rest when last waited for: one that never
        // does is not waited for again in this frame.
        bool restful = true;
        while (int64_t(bytes->size()) < cap) {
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
            // The read that may bring the frame's last bytes is where a backend may end
            // its reader by cancelling it wherever it runs (SANE's test backend does): a
            // reader that has written them is on its way out of its thread, where it dies
            // holding what it held (the allocator's lock, or its own). So it is first let
            // go, or come to rest.
            const bool mayBeLast = cap - int64_t(bytes->size()) <= int64_t(chunk.size());
            m_progress.allow(m_bounds.call + (mayBeLast && restful ? kThreadsAtRestBound : milliseconds(0)));
            if (mayBeLast && restful)
                restful = waitForThreadsAtRest();
            SANE_Int got = 0;
            const SANE_Status status =
                m_sane->read(m_device, reinterpret_cast<SANE_Byte *>(chunk.data()), SANE_Int(chunk.size()), &got);
            if (status != SANE_STATUS_GOOD)
                return status;
            if (got > 0) {
                m_readerStarting = false;
                bytes->append(chunk.data(), size_t(std::min<int64_t>(got, cap - int64_t(bytes->size()))));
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
    // False when the bound ran out first.
    static constexpr milliseconds kThreadsAtRestBound = std::chrono::seconds(2);
    static bool waitForThreadsAtRest()
    {
        const auto deadline = Clock::now() + kThreadsAtRestBound;
        const std::string self = threadIdInProc();
        int restingLooks = 0;
        for (;;) {
            restingLooks = othersAtRest(self) ? restingLooks + 1 : 0;
            // No pause after the look that settles it.
            if (restingLooks == 2)
                return true;
            if (Clock::now() >= deadline)
                return false;
            ::usleep(1000);
        }
    }

    // This thread's id as /proc names it: in a PID namespace of its own with the /proc of
    // another (a host started with unshare, no /proc mounted for it), gettid() is not.
    static std::string threadIdInProc()
    {
        char link[64] = {};
        const ssize_t length = ::readlink("/proc/thread-self", link, sizeof link - 1);
        const char *tid = length > 0 ? std::strrchr(link, '/') : nullptr;
        return tid ? std::string(tid + 1) : std::to_string(::gettid());
    }

    static bool othersAtRest(const std::string &self)
    {
        DIR *tasks = ::opendir("/proc/self/task");
        if (!tasks)
            return true;
        bool resting = true;
        while (const dirent *entry = ::readdir(tasks)) {
            const std::string tid = entry->d_name;
            if (tid == "." || tid == ".." || tid == self)
                continue;
            char line[512] = {};
            std::FILE *stat = std::fopen(("/proc/self/task/" + tid + "/stat").c_str(), "re");
            if (!stat)
                continue; // gone
            const size_t got = std::fread(line, 1, sizeof line - 1, stat);
            std::fclose(stat);
            const char *end = std::strrchr(line, ')');
            const char state = end && size_t(end - line) + 2 < got ? end[2] : 'X';
            if (state != 'S' && state != 'Z' && state != 'X') {
                resting = false;
                break;
            }
        }
        ::closedir(tasks);
        return resting;
    }

    const SaneLibrary *m_sane;
    SANE_Handle m_device;
    SaneBounds m_bounds;
    const Progress &m_progress;
    bool m_readerStarting = false; // a scan started whose reader has sent nothing yet
};

// The session's process: answers the caller's requests until the caller closes its end.
// It keeps the open device; the caller only knows whether there is one.
// Ends this process as soon as the library's end of the socket closes, or its host
// ends, whatever the session is doing: a host that ended (or crashed) leaves no session
// behind, even one held in a backend's call, and even while a child the host forked
// holds a copy of the library's end. Reading requests is the serving thread's; this
// one only waits for the end.
void endWithTheLibrary(int fd, int host)
{
    pollfd ends[] = {{fd, POLLRDHUP, 0}, {host, POLLIN, 0}};
    while (::poll(ends, host >= 0 ? 2 : 1, -1) < 0 && errno == EINTR) {
    }
    ::_exit(0);
}

// Has the C library load what ends a thread by cancelling or pthread_exit (the unwinder,
// libgcc_s), once, before any backend runs: by one thread of the session's own, cancelled
// where it waits and joined. The C library loads it the first time it is needed, under
// the loader's lock, in the cancelling thread and in the ending one alike; a backend
// that ends its reader by cancelling it asynchronously (SANE's test backend, as the last
// data of a scan is read) may catch the reader loading it for its own exit, and the
// reader dies holding that lock. Every dlopen and dlclose after it then waits for good:
// sane_exit's, as the session ends. False where no thread can be had.
bool loadWhatEndsThreads()
{
    pthread_t waiting;
    const auto waitForCancel = [](void *) -> void * {
        for (;;)
            ::pause();
    };
    if (::pthread_create(&waiting, nullptr, waitForCancel, nullptr) != 0)
        return false;
    ::pthread_cancel(waiting);
    ::pthread_join(waiting, nullptr);
    return true;
}

} // namespace

int serveSaneSession(int fd, int host)
{
    if (!loadWhatEndsThreads())
        return 1; // no session whose backend could hang it in ending a thread
    try {
        std::thread(endWithTheLibrary, fd, host).detach();
    } catch (...) {
        return 1; // no session without its end
    }
    const Progress progress(fd);
    const SaneLibrary *sane = nullptr;
    SaneBounds bounds;
    SANE_Handle device = nullptr;
    for (;;) {
        const auto request = receiveFrame(fd, std::nullopt);
        if (!request || request->kind != Frame::Request)
            return 0;
        Reader in(request->payload);
        uint8_t op = 0;
        in >> op;
        // Nothing but Init before SANE is there.
        if (!in.good() || (!sane && Request(op) != Request::Init))
            return 1;
        std::string answer;
        std::vector<uint32_t> pixels; // a scan's picture, sent after its answer as it lies
        switch (Request(op)) {
        case Request::Init: {
            std::string library;
            int64_t callMs = 0, endMs = 0;
            in >> library >> callMs >> endMs;
            bool good = false;
            if (!sane && in.good() && callMs > 0 && endMs > 0) {
                bounds = SaneBounds{milliseconds(callMs), milliseconds(endMs)};
                sane = openSane(library);
                SANE_Int version = 0;
                good = sane && sane->init(&version, nullptr) == SANE_STATUS_GOOD;
            }
            answer = pack(good);
            break;
        }
        case Request::Devices: {
            std::vector<std::string> names, descriptions;
            const SANE_Device **list = nullptr;
            if (sane->get_devices(&list, SANE_TRUE) == SANE_STATUS_GOOD && list) {
                auto text = [](const char *s) { return std::string(s ? s : ""); };
                for (int i = 0; list[i]; ++i) {
                    names.push_back(text(list[i]->name));
                    descriptions.push_back(text(list[i]->vendor) + " " + text(list[i]->model) + " (" + names.back()
                                           + ")");
                }
            }
            answer = pack(names, descriptions);
            break;
        }
        case Request::Open: {
            std::string name;
            in >> name;
            if (device)
                sane->close(device);
            device = nullptr;
            if (!in.good() || sane->open(name.c_str(), &device) != SANE_STATUS_GOOD)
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
            answer = pack(good, int32_t(p.format), int32_t(p.pixels_per_line), int32_t(p.lines), int32_t(p.depth),
                          good ? resolutionOf(sane, device) : 72.0);
            break;
        }
        case Request::Scan: {
            Scanned scanned;
            if (device)
                scanned = SaneScan(sane, device, bounds, progress).run();
            // The answer, then the pixels as they are, row after row.
            Writer out;
            out << scanned.rc << int32_t(scanned.dpi) << int32_t(scanned.width) << int32_t(scanned.height);
            answer = out.take();
            pixels = std::move(scanned.pixels);
            break;
        }
        default:
            return 1;
        }
        // The end is the last request: the session leaves once it has answered, whatever
        // copies of the library's end of the socket a host that forked still has.
        const std::string_view picture(reinterpret_cast<const char *>(pixels.data()),
                                       pixels.size() * sizeof(uint32_t));
        if (!sendFrame(fd, Frame::Result, answer, picture) || Request(op) == Request::Exit)
            return 0;
    }
}

} // namespace Weftkit::Twain
