// Scanning through Weftkit as a host of its own sees it: the host, written from
// weftkit_plugin.h alone (HeaderHost), loads libweftkit.so with dlopen, answers the
// entries the plug-in asks for, adds a device chooser and a graphics port, and finds the
// scanner methods by their declarations. SANE's test backend, configured per case, plays
// the scanner.
//
// Every case starts this program again as the host (--host <folder>) and waits for it,
// so a scan that never returns fails its case instead of holding up the suite.
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdarg>
#include <chrono>
#include <clocale>
#include <condition_variable>
#include <cstddef>
#include <csignal>
#include <ctime>
#include <cstring>
#include <fstream>
#include <iostream>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <dirent.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <sched.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QProcess>
#include <QStandardPaths>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>

#include "hangingsane/hangingsane.h"
#include "host/headerhost.h"
#include "pidnamespace.h"
#include "common/busydescriptors.h"
#include "common/coveredproc.h"
#include "common/ownchildren.h"
#include "common/syscallfilter.h"

namespace {
extern std::atomic<bool> g_countPidCalls;
extern std::atomic<int> g_pidCalls;
} // namespace

// In front of the C library's: see g_countPidCalls below.
extern "C" int kill(pid_t pid, int signal) noexcept
{
    if (!g_countPidCalls)
        return int(::syscall(SYS_kill, pid, signal));
    ++g_pidCalls;
    errno = EPERM;
    return -1;
}

extern "C" pid_t wait4(pid_t pid, int *status, int options, struct rusage *usage) noexcept
{
    if (g_countPidCalls)
        ++g_pidCalls;
    return pid_t(::syscall(SYS_wait4, pid, status, options, usage));
}

extern "C" pid_t waitpid(pid_t pid, int *status, int options)
{
    return wait4(pid, status, options, nullptr);
}

namespace {
// In a child racing exit() with a thread that enters the scanner routines: the library
// leaves the connection as it is when a thread is inside a call as its exit handler
// tries the connection's lock. Whether the exiting thread found a lock held between the
// child's first exit handler (run before the library's) and the end of the library's.
std::atomic<bool> g_exitStarted{false}, g_mayHaveBeenLeft{false};
std::atomic<pthread_t> g_exitingThread{};
constexpr int kLeftAsItWas = 6; // a racing child's status when its connection may have been left
extern std::atomic<bool> g_libraryEnded;
} // namespace

// In front of the C library's: see g_mayHaveBeenLeft above. The C library's is found on
// first use, as a library loaded before this file's statics are made may try a lock.
extern "C" int pthread_mutex_trylock(pthread_mutex_t *mutex) noexcept
{
    static const auto real = reinterpret_cast<int (*)(pthread_mutex_t *)>(::dlsym(RTLD_NEXT, "pthread_mutex_trylock"));
    const int taken = real(mutex);
    if (taken != 0 && g_exitStarted && !g_libraryEnded && ::pthread_equal(g_exitingThread, ::pthread_self()))
        g_mayHaveBeenLeft = true;
    return taken;
}

namespace {
// Set in a host that takes over the library's descriptors the moment a session's clone
// returns, as a thread of the host's that closes what it finds and opens files of its
// own could at that very moment.
extern std::atomic<bool> g_takeOverAtClone;
// Set in a host whose sandbox starts refusing the wait through a pidfd (with this errno:
// the EBADF a descriptor that is no pidfd gets, or the ECHILD of one that is no child; or
// 0 with nothing written) the moment a session's clone returns, after the library asked
// whether it may start one; -1 in every other host.
extern std::atomic<int> g_refuseWaitAtClone;
// Set in a host that takes the library's pidfd of a session over the moment the
// session's end is seen: after the poll that sees it (putting a pidfd of an ended child
// of its own there), or after the wait that reaps it (putting a file of its own there).
extern std::atomic<bool> g_takePidfdAfterPoll, g_takePidfdAfterWait;
void takePidfdAfterPoll(int fd);
void takePidfdAfterWait(int fd);
// Set in a host whose sandbox starts refusing poll, and answering the wait through a
// pidfd with this (ECHILD, or 0 with nothing written), the moment the library hangs up on
// a session; -1 in every other host.
extern std::atomic<int> g_waitAnswerAtHangUp;
void takeOverTheLibrarysDescriptors(bool devNullToo);
// The sessions the plug-in started: each is a clone that hands back a pidfd.
std::atomic<int> g_sessionsStarted{0};
using CloneFunction = int (*)(int (*)(void *), void *, int, void *, ...);
const auto g_realClone = reinterpret_cast<CloneFunction>(::dlsym(RTLD_NEXT, "clone"));
} // namespace

// In front of the C library's, for the plug-in's spawn: what follows the flags is passed
// on as it came, for the flags to say what of it is read.
extern "C" int clone(int (*function)(void *), void *stack, int flags, void *argument, ...) noexcept
{
    va_list more;
    va_start(more, argument);
    pid_t *parentTid = va_arg(more, pid_t *);
    void *tls = va_arg(more, void *);
    pid_t *childTid = va_arg(more, pid_t *);
    va_end(more);
    const int pid = g_realClone(function, stack, flags, argument, parentTid, tls, childTid);
    if (pid > 0 && (flags & CLONE_PIDFD))
        ++g_sessionsStarted;
    if (pid > 0 && g_takeOverAtClone)
        takeOverTheLibrarysDescriptors(true);
    if (pid > 0 && (flags & CLONE_PIDFD))
        if (const int error = g_refuseWaitAtClone.exchange(-1); error >= 0)
            SyscallFilter::refuse({{__NR_waitid, error, P_PIDFD}});
    return pid;
}

// In front of the C library's, for the library's wait for a session's end and the wait
// that reaps it.
extern "C" int poll(pollfd *fds, nfds_t count, int timeout)
{
    static const auto real = reinterpret_cast<int (*)(pollfd *, nfds_t, int)>(::dlsym(RTLD_NEXT, "poll"));
    const int polled = real(fds, count, timeout);
    if (polled > 0 && count == 1 && fds[0].revents && g_takePidfdAfterPoll)
        takePidfdAfterPoll(fds[0].fd);
    return polled;
}

extern "C" int waitid(idtype_t type, id_t id, siginfo_t *info, int options)
{
    const int waited = int(::syscall(SYS_waitid, type, id, info, options, nullptr));
    if (waited == 0 && type == idtype_t(P_PIDFD) && options == (WEXITED | WNOHANG) && info && info->si_pid > 0
        && g_takePidfdAfterWait.exchange(false))
        takePidfdAfterWait(int(id));
    return waited;
}

extern "C" int shutdown(int fd, int how) noexcept
{
    if (const int answer = g_waitAnswerAtHangUp.exchange(-1); answer >= 0) {
        std::vector<SyscallFilter::Refusal> refused = {{__NR_ppoll, EPERM}, {__NR_waitid, answer, P_PIDFD}};
#ifdef __NR_poll
        refused.push_back({__NR_poll, EPERM});
#endif
        SyscallFilter::refuse(refused);
    }
    return int(::syscall(SYS_shutdown, fd, how));
}

namespace {

// ---------------------------------------------------------------------------------
// The host. Its steps come from the folder it is given: "steps" holds one kind a line
// ("scan", "acquire", "forget-callback", or "scan-closed-by-callback", whose callback
// closes the source as soon as it is ready), step i's test.conf is "<i>.conf". It writes
// "report" (a key and a value a line, flushed as it goes) and "<i>.rgb", the pixels of
// a scanned picture as red, green, blue bytes.

constexpr WfGraphics kCanvas = 1;
constexpr int32_t kRefCon = 4711;
const unsigned char kOculora[] = "\x07Oculora";

std::string g_messages;               // what the scanner callback heard
QPainter *g_canvasPainter = nullptr; // the port kCanvas draws with
int16_t (*g_closeSource)() = nullptr; // set while the callback closes the source itself

int32_t chooseDevice(void *, const char *const *, int32_t count)
{
    return count > 0 ? 0 : -1;
}
void *selectGraphics(void *, WfGraphics graphics)
{
    return graphics == kCanvas ? g_canvasPainter : nullptr;
}
void onScanMessage(int32_t refCon, uint16_t message)
{
    g_messages += (g_messages.empty() ? "" : ",") + std::to_string(message) + ":" + std::to_string(refCon);
    if (g_closeSource && message == WF_SCAN_TRANSFER_READY)
        g_closeSource();
}

int runHost(const QString &folder)
{
    int argc = 1;
    char name[] = "weftkit-host";
    char *argv[] = {name, nullptr};
    QGuiApplication app(argc, argv); // the program is a Qt application too
    std::ofstream report(QFile::encodeName(folder + QStringLiteral("/report")).constData());
    auto put = [&report](const std::string &key, const auto &value) { report << key << ' ' << value << std::endl; };

    const HeaderHost host(WEFTKIT_LIBRARY, {{"REALChooseScanDevice", reinterpret_cast<WfFunction>(&chooseDevice)},
                                            {"SelectGraphics", reinterpret_cast<WfFunction>(&selectGraphics)}});
    if (!host.started() || !host.handles()) {
        put("error", host.started() ? std::string("no handle routines") : host.error());
        return 1;
    }
    const auto init = host.method<void (*)(const unsigned char *, const unsigned char *)>(
        nullptr, "WfInitalizeTWAIN(manufacturer as PString, productName as PString)");
    const auto select = host.method<int32_t (*)()>(nullptr, "WfSelectTWAINSource() as integer");
    const auto scan =
        host.method<int32_t (*)(int32_t *)>(nullptr, "WfScanTWAIN(ByRef resolution as integer) as integer");
    const auto registerCallback = host.method<int16_t (*)(WfScanCallback, int32_t)>(
        nullptr, "TWRegisterCallback(procPtr as Ptr,refCon as integer) as int16");
    const auto acquire = host.method<int16_t (*)(int32_t *)>(nullptr, "TWAcquire(ByRef picture as integer) as int16");
    const auto closeSource = host.method<int16_t (*)()>(nullptr, "TWCloseDS() as int16");
    const auto pictureInfo = host.method<void (*)(intptr_t, int32_t *, int32_t *, int32_t *)>(
        nullptr,
        "WfGetPicHandleInfo(thePic as ptr,ByRef width as integer,ByRef height as integer,ByRef res as integer)");
    const auto selectGraphics = host.method<void (*)(WfGraphics)>(nullptr, "WfSelectGraphics(g as graphics)");
    const auto drawPicture = host.method<void (*)(intptr_t, int32_t, int32_t, int32_t, int32_t)>(
        nullptr, "WfDrawPicture(thePicture as ptr,posx as integer,posy as integer,width as integer,height as integer)");
    if (!init || !select || !scan || !registerCallback || !acquire || !closeSource || !pictureInfo || !selectGraphics || !drawPicture) {
        put("error", "a method is not registered");
        return 1;
    }

    QStringList steps;
    QFile stepsFile(folder + QStringLiteral("/steps"));
    if (stepsFile.open(QIODevice::ReadOnly))
        steps = QString::fromUtf8(stepsFile.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    const QString testConf = folder + QStringLiteral("/sane/test.conf");
    auto configure = [&](int step) {
        QFile::remove(testConf);
        return QFile::copy(folder + QStringLiteral("/%1.conf").arg(step), testConf);
    };

    init(kOculora, kOculora);
    put("register", registerCallback(&onScanMessage, kRefCon));
    configure(0);
    put("select", select());
    for (int i = 0; i < steps.size(); ++i) {
        const std::string at = std::to_string(i) + ".";
        if (steps[i] == QLatin1String("forget-callback")) {
            put(at + "code", registerCallback(nullptr, 0));
            continue;
        }
        if (!configure(i)) {
            put("error", "cannot write test.conf");
            return 1;
        }
        g_messages.clear();
        g_closeSource = steps[i] == QLatin1String("scan-closed-by-callback") ? closeSource : nullptr;
        int32_t picture = 0, resolution = -1;
        const auto start = std::chrono::steady_clock::now();
        const std::clock_t cpuStart = std::clock();
        if (steps[i] == QLatin1String("acquire"))
            put(at + "code", acquire(&picture));
        else
            picture = scan(&resolution);
        const auto took = std::chrono::steady_clock::now() - start;
        put(at + "ms", std::chrono::duration_cast<std::chrono::milliseconds>(took).count());
        put(at + "cpums", long((std::clock() - cpuStart) * 1000 / CLOCKS_PER_SEC));
        put(at + "picture", picture);
        put(at + "resolution", resolution);
        put(at + "messages", g_messages.empty() ? std::string("none") : g_messages);
        if (!picture)
            continue;
        int32_t width = 0, height = 0, res = 0;
        pictureInfo(picture, &width, &height, &res);
        put(at + "width", width);
        put(at + "height", height);
        QImage canvas(width, height, QImage::Format_ARGB32);
        canvas.fill(Qt::white);
        QPainter painter(&canvas);
        g_canvasPainter = &painter;
        selectGraphics(kCanvas);
        drawPicture(picture, 0, 0, width, height);
        painter.end();
        g_canvasPainter = nullptr;
        // The picture handle is the host's to end.
        put(at + "released", host.handles()->release(picture));
        QByteArray rgb;
        for (int y = 0; y < canvas.height(); ++y)
            for (int x = 0; x < canvas.width(); ++x) {
                const QRgb p = canvas.pixel(x, y);
                rgb += char(qRed(p));
                rgb += char(qGreen(p));
                rgb += char(qBlue(p));
            }
        QFile out(folder + QStringLiteral("/%1.rgb").arg(i));
        if (!out.open(QIODevice::WriteOnly) || out.write(rgb) != rgb.size())
            put("error", "cannot write the pixels");
    }
    put("done", 1);
    return 0;
}

// ---------------------------------------------------------------------------------
// Hosts of many kinds, as third parties write them: each scans the test backend's
// picture round after round while its threads, signals, children, descriptors or limits
// are as the kind says, then unloads the library. It writes "report" as the host above.
// Run as: --kind <kind> <folder> <rounds>.

// The plug-in must name no process by its PID: it neither signals one nor waits for one
// by PID (a PID the host reaped may be another process's by then), and kill(-1) would
// reach every process of the machine. The host's kill() and waitpid() stand in front of
// the C library's, count what reaches them once the library is loaded, and refuse
// every kill().
std::atomic<bool> g_countPidCalls{false};
std::atomic<int> g_pidCalls{0};

// Signals no one should send the host.
std::atomic<int> g_straySignals{0};

// The host's own SIGCHLD handler that reaps every child, as many programs have.
void reapEveryChild(int)
{
    const int saved = errno;
    while (::syscall(SYS_wait4, -1, nullptr, WNOHANG, nullptr) > 0) {
    }
    errno = saved;
}

// Where the host reads /proc for its own looks: the real one kept elsewhere by a host
// that covers it for the library (see "proc-covered").
QString g_proc = QStringLiteral("/proc");

// The processes the host has as children now (any state, zombies included).
QStringList children()
{
    return ownChildren(g_proc);
}

int threadCount()
{
    return int(QDir(g_proc + QStringLiteral("/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size());
}

// The threads over count once those that were joined have left the list: one that
// still runs stays.
int threadsOver(int count)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (threadCount() > count && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return threadCount() - count;
}

// The children left once those that have ended are gone: a process reaped (by anyone)
// leaves the list a moment after its end, one alive or never reaped stays.
QStringList childrenLeft()
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!children().isEmpty() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return children();
}

bool g_cancelChoice = false; // the user cancels the device chooser
int32_t chooseOrCancel(void *, const char *const *, int32_t count)
{
    return count > 0 && !g_cancelChoice ? 0 : -1;
}

// RLIMIT_NPROC reached while a scan is under way, from its callback: the session runs
// already, and ending it must need no new thread or process.
void reachProcessLimit(int32_t, uint16_t message)
{
    if (message != WF_SCAN_TRANSFER_READY)
        return;
    rlimit limit{};
    ::getrlimit(RLIMIT_NPROC, &limit);
    limit.rlim_cur = 1;
    ::setrlimit(RLIMIT_NPROC, &limit);
}

void liftProcessLimit()
{
    rlimit limit{};
    ::getrlimit(RLIMIT_NPROC, &limit);
    limit.rlim_cur = limit.rlim_max;
    ::setrlimit(RLIMIT_NPROC, &limit);
}

// ---- What the host does while a scan's source is ready, inside the scan.

// Where a descriptor of a process leads ("/dev/null", "socket:[...]", "pipe:[...]");
// empty when it is not open.
std::string linkOf(const QString &path)
{
    char target[256];
    const ssize_t length = ::readlink(QFile::encodeName(path).constData(), target, sizeof target);
    return length > 0 ? std::string(target, size_t(length)) : std::string();
}

// A session's program, by its file or, where that path is too long for the kernel to
// tell, by its name.
bool isSession(const QString &pid)
{
    QFile comm(g_proc + QStringLiteral("/%1/comm").arg(pid));
    return QString::fromStdString(linkOf(g_proc + QStringLiteral("/%1/exe").arg(pid)))
               .endsWith(QStringLiteral("/weftkit-session"))
           || (comm.open(QIODevice::ReadOnly) && comm.readAll().trimmed() == "weftkit-session");
}

// A pipe of the host's, left open across exec as hosts leave them: no session may get it.
std::string g_hostPipe;
std::atomic<int> g_sessionsSeen{0};
std::mutex g_wrongLock;
std::string g_wrongSession; // the descriptors of one session that was given others

// Every session the host has: its standard descriptors /dev/null, 3 its socket, and
// nothing of the host's.
void lookAtSessions()
{
    for (const QString &pid : children()) {
        if (!isSession(pid))
            continue;
        const QString fds = g_proc + QStringLiteral("/%1/fd/").arg(pid);
        std::string listed;
        bool right = linkOf(fds + QLatin1Char('3')).starts_with("socket:");
        for (const QString &fd : QDir(fds).entryList(QDir::System | QDir::NoDotAndDotDot)) {
            const std::string target = linkOf(fds + fd);
            listed += " " + fd.toStdString() + ":" + target;
            right = right && target != g_hostPipe;
        }
        for (int fd = 0; fd < 3; ++fd)
            right = right && linkOf(fds + QString::number(fd)) == "/dev/null";
        // Looked at while it ran: a session ending meanwhile has closed its descriptors.
        if (!isSession(pid))
            continue;
        ++g_sessionsSeen;
        const std::lock_guard lock(g_wrongLock);
        if (!right && g_wrongSession.empty())
            g_wrongSession = listed;
    }
}

// Children the host forked without exec while a scan ran, as a pre-fork worker pool or
// a fork-based multiprocessing library does: each waits for its parent's word (its pipe
// closing) and then ends with exit(), running every exit handler it has.
struct Forked
{
    int pidfd;
    int word; // the parent's end of the child's pipe
};
std::mutex g_forkedLock;
std::vector<Forked> g_forked;

void forkAChild()
{
    int word[2];
    if (::pipe2(word, O_CLOEXEC) != 0)
        return;
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(word[1]);
        char byte;
        while (::read(word[0], &byte, 1) < 0 && errno == EINTR) {
        }
        std::exit(0);
    }
    ::close(word[0]);
    const int pidfd = pid > 0 ? int(::syscall(SYS_pidfd_open, pid, 0)) : -1;
    const std::lock_guard lock(g_forkedLock);
    g_forked.push_back({pidfd, word[1]});
}

// Gives each forked child its word and waits for it to end: the number that had not
// within a minute (they are killed then).
int endForkedChildren()
{
    std::vector<Forked> forked;
    {
        const std::lock_guard lock(g_forkedLock);
        forked.swap(g_forked);
    }
    int hung = 0;
    for (const Forked &child : forked) {
        ::close(child.word);
        pollfd ended{child.pidfd, POLLIN, 0};
        if (::poll(&ended, 1, 60'000) != 1) {
            ++hung;
            ::syscall(SYS_pidfd_send_signal, child.pidfd, SIGKILL, nullptr, 0);
        }
        siginfo_t info{};
        ::syscall(SYS_waitid, P_PIDFD, child.pidfd, &info, WEXITED, nullptr);
        ::close(child.pidfd);
    }
    return hung;
}

// A thread of the host's that forks when asked to, while a scan runs on another.
class Forker
{
public:
    Forker() : m_thread([this] { run(); }) {}
    ~Forker()
    {
        {
            const std::lock_guard lock(m_lock);
            m_over = true;
        }
        m_changed.notify_all();
        m_thread.join();
    }
    // Returns once the child is forked.
    void forkNow()
    {
        std::unique_lock lock(m_lock);
        m_asked = true;
        m_changed.notify_all();
        m_changed.wait(lock, [this] { return !m_asked; });
    }

private:
    void run()
    {
        std::unique_lock lock(m_lock);
        for (;;) {
            m_changed.wait(lock, [this] { return m_asked || m_over; });
            if (m_over)
                return;
            forkAChild();
            m_asked = false;
            m_changed.notify_all();
        }
    }

    std::mutex m_lock;
    std::condition_variable m_changed;
    bool m_asked = false;
    bool m_over = false;
    std::thread m_thread;
};

// When the host began to end, for its last exit handler.
std::chrono::steady_clock::time_point g_exitCalled;
std::ofstream *g_exitReport = nullptr;

std::string g_kind;
Forker *g_forker = nullptr;
std::string g_report; // the report's path, for a child or an exit handler

// The host's descriptors that lead to a socket or a pidfd: the library's, during a scan.
std::vector<int> socketsAndPidfds()
{
    std::vector<int> found;
    for (const QString &fd : QDir(QStringLiteral("/proc/self/fd")).entryList(QDir::System | QDir::NoDotAndDotDot)) {
        const std::string target = linkOf(QStringLiteral("/proc/self/fd/") + fd);
        if (target.starts_with("socket:") || target == "anon_inode:[pidfd]")
            found.push_back(fd.toInt());
    }
    return found;
}

// A worker the host forks without exec and that outlives it: it holds every descriptor
// the host had, the library's end of the session's socket among them, and waits (within
// a minute) for the session to end, which closes the session's end of that socket.
// What it saw goes to the report.
void forkAWorkerThatOutlivesTheHost()
{
    const std::vector<int> sockets = socketsAndPidfds();
    if (::fork() != 0)
        return;
    std::vector<pollfd> ends;
    for (const int fd : sockets)
        ends.push_back({fd, POLLRDHUP, 0});
    bool ended = false;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    while (!ended && std::chrono::steady_clock::now() < deadline) {
        ::poll(ends.data(), nfds_t(ends.size()), 100);
        for (const pollfd &end : ends)
            ended = ended || (end.revents & (POLLRDHUP | POLLHUP)) != 0;
    }
    std::ofstream(g_report, std::ios::app) << "sessionended " << ended << std::endl;
    ::_exit(0);
}

// Descriptors of the host's own that it put over the library's, as a daemonizing host
// does with whatever it finds open; the library must leave them be.
std::vector<int> g_takenOver;
struct stat g_devNull{};

std::atomic<bool> g_takeOverAtClone{false};
std::atomic<int> g_refuseWaitAtClone{-1};
std::atomic<bool> g_takePidfdAfterPoll{false}, g_takePidfdAfterWait{false};
std::atomic<int> g_waitAnswerAtHangUp{-1};
std::atomic<int> g_pidfdsTaken{0};
// Where a session's pidfd was taken after its poll: the host's copy of it, and the host's
// own child whose pidfd it put at the library's number.
int g_takenSession = -1, g_hostChild = -1;

// With devNullToo, every /dev/null above the standard descriptors too, as a spawn may
// hold one for the standard descriptors of its child (one of the host's own taken over
// with /dev/null stays what it was).
void takeOverTheLibrarysDescriptors(bool devNullToo)
{
    std::vector<int> taken = socketsAndPidfds();
    if (devNullToo)
        for (const QString &fd : QDir(QStringLiteral("/proc/self/fd")).entryList(QDir::System | QDir::NoDotAndDotDot))
            if (fd.toInt() > 2 && linkOf(QStringLiteral("/proc/self/fd/") + fd) == "/dev/null"
                && std::find(g_takenOver.begin(), g_takenOver.end(), fd.toInt()) == g_takenOver.end())
                taken.push_back(fd.toInt());
    const int devNull = ::open("/dev/null", O_RDWR | O_CLOEXEC);
    ::fstat(devNull, &g_devNull);
    for (const int fd : taken)
        if (fd != devNull && ::dup2(devNull, fd) == fd)
            g_takenOver.push_back(fd);
    ::close(devNull);
}

// Only where the descriptor is a pidfd, and once: the session is the host's from then on
// (it keeps a copy to reap it with), and the pidfd at the library's number is one of a
// child of the host's that has ended, not reaped yet.
void takePidfdAfterPoll(int fd)
{
    if (linkOf(QStringLiteral("/proc/self/fd/%1").arg(fd)) != "anon_inode:[pidfd]" || !g_takePidfdAfterPoll.exchange(false))
        return;
    g_takenSession = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
    const pid_t child = ::fork();
    if (child == 0)
        ::_exit(0);
    const int childPidfd = int(::syscall(SYS_pidfd_open, child, 0));
    siginfo_t info{};
    ::syscall(SYS_waitid, P_PIDFD, childPidfd, &info, WEXITED | WNOWAIT, nullptr);
    if (::dup2(childPidfd, fd) == fd)
        g_hostChild = fd;
    ::close(childPidfd);
    ++g_pidfdsTaken;
}

// A file of the host's own, put at the library's number.
void takePidfdAfterWait(int fd)
{
    const int devNull = ::open("/dev/null", O_RDWR | O_CLOEXEC);
    ::fstat(devNull, &g_devNull);
    if (::dup2(devNull, fd) == fd)
        g_takenOver.push_back(fd);
    ::close(devNull);
    ++g_pidfdsTaken;
}

// The host reaps what it took after a poll: the session, and its own child, which no one
// else may have reaped. Whether someone did.
int hostChildrenStolen()
{
    siginfo_t info{};
    if (g_takenSession >= 0) {
        ::syscall(SYS_waitid, P_PIDFD, g_takenSession, &info, WEXITED, nullptr);
        ::close(std::exchange(g_takenSession, -1));
    }
    if (g_hostChild < 0)
        return 0;
    info = {};
    const bool reaped = ::syscall(SYS_waitid, P_PIDFD, g_hostChild, &info, WEXITED | WNOHANG, nullptr) == 0
                        && info.si_pid > 0;
    ::close(std::exchange(g_hostChild, -1));
    return reaped ? 0 : 1;
}

int descriptorsLost()
{
    int lost = 0;
    for (const int fd : g_takenOver) {
        struct stat now{};
        lost += ::fstat(fd, &now) != 0 || now.st_ino != g_devNull.st_ino || now.st_dev != g_devNull.st_dev;
    }
    return lost;
}

// A scanning thread's cancel, sent from the host's main thread while the thread is in
// the scan: as the transfer is ready (the callback waits until it is sent).
std::atomic<bool> g_cancelNow{false}, g_cancelSent{false};
std::atomic<bool> g_exitNow{false}; // the host's main thread is to call exit()

void onScanReady(int32_t, uint16_t message)
{
    if (message != WF_SCAN_TRANSFER_READY)
        return;
    lookAtSessions();
    if (g_kind == "nproc")
        reachProcessLimit(0, message);
    if (g_kind == "fork-in-callback")
        forkAChild();
    if (g_forker)
        g_forker->forkNow();
    if (g_kind == "group-signals")
        for (const int s : {SIGINT, SIGHUP, SIGTERM, SIGQUIT})
            ::syscall(SYS_kill, 0, s);
    if (g_kind == "daemonizing")
        takeOverTheLibrarysDescriptors(false);
    if (g_kind == "cancel-when-ready") {
        g_cancelNow = true;
        while (!g_cancelSent)
            std::this_thread::yield();
    }
    if (g_kind == "exit-in-callback" || g_kind == "exit-with-worker" || g_kind == "killed-with-worker") {
        QStringList sessions = children();
        sessions.removeIf([](const QString &pid) { return !isSession(pid); });
        std::ofstream(g_report, std::ios::app) << "sessions " << sessions.join(QLatin1Char(' ')).toStdString()
                                               << "\ndone 1" << std::endl;
        if (g_kind != "exit-in-callback")
            forkAWorkerThatOutlivesTheHost();
        g_exitCalled = std::chrono::steady_clock::now();
        if (g_kind == "killed-with-worker")
            ::syscall(SYS_kill, ::getpid(), SIGKILL);
        if (g_kind == "exit-in-callback")
            std::exit(0);
        // The host's main thread calls exit() while this one waits here.
        g_exitNow = true;
        for (;;)
            ::pause();
    }
}

// What the seccomp filter a host of a kind runs behind refuses: as a kernel older than
// the plug-in's calls answers (close_range missing before 5.9, waitid refusing a pidfd
// before 5.4, pidfd_open missing before 5.3, pidfd_send_signal before 5.1), as a sandbox
// refuses them (EPERM, as container filters made before the calls do), or poll refused,
// or answered at once with nothing ready.
std::vector<SyscallFilter::Refusal> refusedBehindTheFilterOf(const std::string &kind)
{
    std::vector<SyscallFilter::Refusal> polls = {{__NR_ppoll, EPERM}}, pollsAnswered = {{__NR_ppoll, 0}};
#ifdef __NR_poll
    polls.push_back({__NR_poll, EPERM});
    pollsAnswered.push_back({__NR_poll, 0});
#endif
    const std::map<std::string, std::vector<SyscallFilter::Refusal>> refused = {
        {"close-range-refused", {{__NR_close_range, ENOSYS}}},
        {"pidfd-wait-refused", {{__NR_waitid, EINVAL, P_PIDFD}}},
        {"pidfd-wait-denied", {{__NR_waitid, EPERM, P_PIDFD}}},
        {"pidfd-wait-ebadf", {{__NR_waitid, EBADF, P_PIDFD}}},
        {"pidfd-wait-echild", {{__NR_waitid, ECHILD, P_PIDFD}}},
        {"pidfd-look-refused", {{__NR_waitid, EPERM, P_PIDFD, WNOWAIT}}},
        {"pidfd-open-refused", {{__NR_pidfd_open, ENOSYS}}},
        {"pidfd-open-denied", {{__NR_pidfd_open, EPERM}}},
        {"pidfd-open-own-answered-0", {{__NR_pidfd_open, 0, ::getpid()}}},
        {"pidfd-signal-refused", {{__NR_pidfd_send_signal, ENOSYS}}},
        {"pidfd-signal-denied", {{__NR_pidfd_send_signal, EPERM}}},
        {"pidfd-signal-ebadf", {{__NR_pidfd_send_signal, EBADF}}},
        {"pidfd-signal-answered-0", {{__NR_pidfd_send_signal, 0}}},
        {"pidfd-open-own-answered-held", {{__NR_pidfd_open, 0, ::getpid()}}},
        {"poll-refused", polls},
        {"poll-answered-0", pollsAnswered},
    };
    const auto found = refused.find(kind);
    return found == refused.end() ? std::vector<SyscallFilter::Refusal>{} : found->second;
}

// A host whose filter refuses one of the pidfd calls: no session can start there.
bool refusesAPidfdCall(const std::string &kind)
{
    return kind.starts_with("pidfd-");
}

// The hanging SANE library's counts, when the host's sessions open it.
const HangingSane *mapHangingSane()
{
    const char *path = std::getenv(kHangingSaneEnv);
    const int fd = path ? ::open(path, O_RDONLY | O_CLOEXEC) : -1;
    if (fd < 0)
        return nullptr;
    void *mapped = ::mmap(nullptr, sizeof(HangingSane), PROT_READ, MAP_SHARED, fd, 0);
    ::close(fd);
    return mapped == MAP_FAILED ? nullptr : static_cast<const HangingSane *>(mapped);
}



// A folder deeper than PATH_MAX: this many levels of this name.
constexpr int kDeepFolders = 24;
std::string deepFolderName()
{
    return std::string(200, 'd');
}

// The most memory the host has held so far.
long peakKb()
{
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

// Waits (within a minute) for a child the host forked to end: its exit status, or -1
// when it did not end, or was ended by a signal (it is killed if still there).
int endedWith(pid_t pid)
{
    const int pidfd = int(::syscall(SYS_pidfd_open, pid, 0));
    if (pidfd < 0)
        return -1;
    pollfd ended{pidfd, POLLIN, 0};
    const bool ends = ::poll(&ended, 1, 60'000) == 1;
    if (!ends)
        ::syscall(SYS_pidfd_send_signal, pidfd, SIGKILL, nullptr, 0);
    siginfo_t info{};
    ::syscall(SYS_waitid, P_PIDFD, pidfd, &info, WEXITED, nullptr);
    ::close(pidfd);
    return ends && info.si_code == CLD_EXITED ? info.si_status : -1;
}

bool endedWell(pid_t pid)
{
    return endedWith(pid) == 0;
}

// Every descriptor open, read as the directory lists them: QDir leaves out one whose
// link it cannot follow (a folder deeper than PATH_MAX). Without the listing's own.
std::vector<int> openDescriptors()
{
    std::vector<int> open;
    if (DIR *listing = ::opendir(QFile::encodeName(g_proc + QStringLiteral("/self/fd")).constData())) {
        while (const dirent *entry = ::readdir(listing))
            if (entry->d_name[0] != '.' && std::atoi(entry->d_name) != ::dirfd(listing))
                open.push_back(std::atoi(entry->d_name));
        ::closedir(listing);
    }
    return open;
}

// A pidfd the host holds of its own process (see "pidfd-open-own-answered-held").
int g_hostsOwnPidfd = -1;

// The pidfds open, but the host's own.
int pidfdsOpen()
{
    int open = 0;
    for (const QString &fd : QDir(QStringLiteral("/proc/self/fd")).entryList(QDir::System | QDir::NoDotAndDotDot))
        open += fd.toInt() != g_hostsOwnPidfd && linkOf(QStringLiteral("/proc/self/fd/") + fd) == "anon_inode:[pidfd]";
    return open;
}

using InitMethod = void (*)(const unsigned char *, const unsigned char *);
using RegisterMethod = int16_t (*)(WfScanCallback, int32_t);

// In a child racing exit() with a thread that enters the scanner routines: whether the
// library's own exit handlers have run, and the thread's calls since.
std::atomic<bool> g_racing{false}, g_libraryEnded{false};
std::atomic<int> g_callsAfterTheEnd{0};

// In a child whose scanning thread waits in its scan's callback while the main thread
// exits: whether the thread's next scan, after the library's exit handlers, had a
// source ready (-1 until it has returned).
std::atomic<bool> g_scanWaitsInItsCallback{false}, g_readyAfterTheEnd{false};
std::atomic<int> g_scanAfterTheEnd{-1};

// The host's first exit handler, and so its last to run: in a racing child, the thread
// calls on after the library's handlers, within a bound, before the process goes.
void letTheRacingThreadCallOn()
{
    if (!g_racing)
        return;
    g_libraryEnded = true;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (g_scanWaitsInItsCallback ? g_scanAfterTheEnd < 0 : g_callsAfterTheEnd < 3)
        if (std::chrono::steady_clock::now() >= deadline)
            ::_exit(4); // the thread hung in the library
        else
            std::this_thread::yield();
    if (g_scanWaitsInItsCallback)
        ::_exit(g_scanAfterTheEnd == 1 ? 0 : 5);
    if (g_mayHaveBeenLeft)
        ::_exit(kLeftAsItWas);
}

// The scan's callback in such a child: the first time the source is ready, the main
// thread exits while this one waits for the library's exit handlers to be over.
void waitInTheCallbackWhileTheHostExits(int32_t, uint16_t message)
{
    if (message != WF_SCAN_TRANSFER_READY)
        return;
    if (g_libraryEnded) {
        g_readyAfterTheEnd = true;
        return;
    }
    g_exitNow = true;
    while (!g_libraryEnded)
        std::this_thread::yield();
}

using ScanMethod = int32_t (*)(int32_t *);

// Children forked without exec in which a thread scans and waits in its callback while
// the main thread calls exit(): that thread's connection stays, and its next scan, once
// the library's exit handlers have run, starts a session as before. The number of
// children that did not end with status 0.
int exitWhileAScanWaitsInItsCallback(InitMethod init, RegisterMethod registerCallback, ScanMethod scan)
{
    const pid_t pid = ::fork();
    if (pid == 0) {
        g_racing = true;
        g_scanWaitsInItsCallback = true;
        std::thread([=] {
            // A connection of the child's own.
            init(kOculora, kOculora);
            registerCallback(&waitInTheCallbackWhileTheHostExits, 0);
            int32_t resolution = 0;
            scan(&resolution);
            scan(&resolution);
            g_scanAfterTheEnd = g_readyAfterTheEnd ? 1 : 0;
            for (;;)
                ::pause();
        }).detach();
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(1);
        while (!g_exitNow && std::chrono::steady_clock::now() < deadline)
            std::this_thread::yield();
        std::exit(0);
    }
    return pid < 0 || !endedWell(pid);
}

// Children forked without exec in which one thread enters the scanner routines again
// and again while the other calls exit(): each call that comes after the library's exit
// handlers finds its connection closed for good, never a new one (or freed memory),
// unless the thread was inside a call as the library's handler ran, which leaves the
// connection as it is. Children are forked until five found it closed; the number that
// ended badly (each takes its bound: one is enough), or 1 when too few found it closed.
int raceExitWithAnEntry(InitMethod init, RegisterMethod registerCallback)
{
    constexpr int kClosed = 5, kLongestRun = 100;
    int hurt = 0, closed = 0;
    for (int i = 0; i < kLongestRun && closed < kClosed && hurt == 0; ++i) {
        const pid_t pid = ::fork();
        if (pid == 0) {
            g_racing = true;
            // The child's first exit handler, and so run before the library's.
            std::atexit([] {
                g_exitingThread = ::pthread_self();
                g_exitStarted = true;
            });
            // A connection of the child's own, with a session.
            init(kOculora, kOculora);
            registerCallback(nullptr, 0);
            std::atomic<int> calls{0};
            std::thread([&] {
                for (;;) {
                    const bool ended = g_libraryEnded;
                    init(kOculora, kOculora);
                    if (registerCallback(nullptr, 0) == 0 && ended && !g_mayHaveBeenLeft)
                        ::_exit(3); // a connection opened after the end
                    ++calls;
                    g_callsAfterTheEnd += ended;
                    std::this_thread::sleep_for(std::chrono::microseconds(100));
                }
            }).detach();
            while (calls < 20)
                std::this_thread::yield();
            std::exit(0);
        }
        int status = -1;
        if (pid < 0 || (status = endedWith(pid)) != 0) {
            hurt += status != kLeftAsItWas;
        } else {
            ++closed;
        }
    }
    return hurt + (hurt == 0 && closed < kClosed);
}

// Children forked without exec, one after another, while a thread of the host's enters
// the scanner routines and the ids in a tight loop: each calls both and ends. The
// number that did not end with status 0 (one that hangs ends the tries).
int forkWhileAThreadHoldsTheLocks(RegisterMethod registerCallback, const WfPluginHandles *handles)
{
    static const char bytes[] = "bytes";
    std::atomic<bool> over{false};
    std::thread holding([&] {
        while (!over) {
            registerCallback(&onScanReady, 0);
            handles->release(handles->newHandle(bytes, sizeof bytes));
        }
    });
    constexpr int kChildren = 10;
    int hurt = 0;
    for (int i = 0; i < kChildren && hurt == 0; ++i) {
        const pid_t pid = ::fork();
        if (pid == 0) {
            registerCallback(&onScanReady, 0);
            const int32_t id = handles->newHandle(bytes, sizeof bytes);
            ::_exit(id != 0 && handles->release(id) ? 0 : 1);
        }
        hurt += pid < 0 || !endedWell(pid);
    }
    over = true;
    holding.join();
    return hurt;
}

// A thread of the host's that scans and is cancelled by the host's main thread while it
// is inside the scan: as it enters it, or as the transfer is ready. Cancellation acts at
// the thread's next cancellation point; the scan itself returns as ever.
void scanOnACancelledThread(const std::string &kind, const std::function<void()> &scan)
{
    struct Scanning
    {
        const std::function<void()> *scan;
        std::atomic<bool> entering{false};
    } scanning{&scan};
    g_cancelNow = false;
    g_cancelSent = false;
    pthread_t thread;
    const auto body = [](void *argument) -> void * {
        auto *it = static_cast<Scanning *>(argument);
        it->entering = true;
        (*it->scan)();
        for (;;)
            ::pause();
        return nullptr;
    };
    if (::pthread_create(&thread, nullptr, body, &scanning) != 0)
        return;
    std::atomic<bool> &moment = kind == "cancel-on-entry" ? scanning.entering : g_cancelNow;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    while (!moment && std::chrono::steady_clock::now() < deadline)
        std::this_thread::yield();
    ::pthread_cancel(thread);
    g_cancelSent = true;
    ::pthread_join(thread, nullptr);
}

// The longest a scan of a host kind may take: a session's bound on its end. One that
// took longer waited that bound out, or waited for something else.
constexpr std::chrono::milliseconds kLongestScan = std::chrono::seconds(20);

// The host's other threads, inside setlocale or dlopen until they are ended: as many
// as the cores the host may run on (at most eight), each calling again and again, so
// that they leave the scans a share of the cores. And, while it is held, one more
// thread inside the call with the C library's lock for it taken (the locales' lock, or
// the loader's): the file the call opens first is a FIFO, whose open waits for a writer.
// Whatever needs that lock meanwhile waits too: newlocale, strerror's message, dlsym,
// dladdr, another dlopen, a new thread; the busy threads wait in their calls. A scan
// held up there is let go by a watchdog, and counted, once it has taken as long as a
// scan may take at all; the holds end with it.
class ThreadsInTheCall
{
public:
    // "locale-threads": setlocale; the held thread's locale is one of its own, found
    // under LOCPATH (the host's environment names folder/locales first).
    // "dlopen-threads": dlopen; the held thread's library is a FIFO.
    ThreadsInTheCall(const std::string &kind, const QString &folder)
        : m_inSetlocale(kind == "locale-threads"), m_folder(QFile::encodeName(folder).toStdString())
    {
        m_watchdog = std::thread([this] {
            std::unique_lock lock(m_lock);
            while (!m_over) {
                if (!m_held) {
                    m_changed.wait(lock);
                } else if (!m_changed.wait_for(lock, kLongestScan, [this] { return !m_held || m_over; })) {
                    ++m_outlasted;
                    release();
                }
            }
        });
        // Every thread made before any calls: a new thread waits for the loader's lock.
        cpu_set_t cores;
        CPU_ZERO(&cores);
        const int busy = ::sched_getaffinity(0, sizeof cores, &cores) == 0 ? std::min(CPU_COUNT(&cores), 8) : 1;
        for (int i = 0; i < busy; ++i)
            m_busy.emplace_back([this, i] {
                while (!m_ended) {
                    ++m_calling;
                    if (!m_standBy)
                        call(i);
                    --m_calling;
                    m_standBy.wait(1);
                }
            });
        resume();
    }
    ~ThreadsInTheCall()
    {
        letGo();
        m_ended = true;
        resume();
        for (std::thread &t : m_busy)
            t.join();
        {
            const std::lock_guard lock(m_lock);
            m_over = true;
        }
        m_changed.notify_all();
        m_watchdog.join();
    }

    // Sends a thread into the call, and returns once it waits there with the lock; false
    // when it never got there. The busy threads stand by meanwhile, so that neither the
    // new thread nor its call waits for them.
    bool hold()
    {
        // Each locale its own: the C library remembers one that failed to load.
        const std::string name = "Held" + std::to_string(m_holds++);
        if (m_inSetlocale) {
            const std::string locale = m_folder + "/locales/" + name;
            ::mkdir((m_folder + "/locales").c_str(), 0700);
            ::mkdir(locale.c_str(), 0700);
            m_fifo = locale + "/LC_NUMERIC";
        } else {
            m_fifo = m_folder + "/held.so";
        }
        if (::access(m_fifo.c_str(), F_OK) != 0 && ::mkfifo(m_fifo.c_str(), 0600) != 0)
            return false;
        standBy();
        {
            const std::lock_guard lock(m_lock);
            m_inside.clear();
            m_returned = false;
        }
        m_thread = std::thread([this, name] {
            char link[64] = {};
            if (::readlink("/proc/thread-self", link, sizeof link - 1) > 0) {
                const std::lock_guard lock(m_lock);
                m_inside = std::string("/proc/") + link + "/syscall";
            }
            if (m_inSetlocale)
                ::setlocale(LC_NUMERIC, name.c_str());
            else if (void *library = ::dlopen(m_fifo.c_str(), RTLD_NOW | RTLD_LOCAL))
                ::dlclose(library);
            const std::lock_guard lock(m_lock);
            m_returned = true;
        });
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(1);
        bool inside = false;
        while (!(inside = waitsInTheOpen()) && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        {
            const std::lock_guard lock(m_lock);
            m_held = true;
        }
        m_changed.notify_all();
        resume();
        return inside;
    }

    // Lets the held thread out (its call fails) and waits for it: one that had not
    // reached the open yet is let out there.
    void letGo()
    {
        if (!m_thread.joinable())
            return;
        for (;;) {
            {
                const std::lock_guard lock(m_lock);
                m_held = !m_returned;
                release();
                if (m_returned)
                    break;
            }
            m_changed.notify_all();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        m_changed.notify_all();
        m_thread.join();
    }

    int outlasted()
    {
        const std::lock_guard lock(m_lock);
        return m_outlasted;
    }

private:
    void call(int i) const
    {
        if (m_inSetlocale) {
            ::setlocale(LC_ALL, i % 2 ? "C.UTF-8" : "C");
            ::setlocale(LC_MESSAGES, i % 2 ? "C" : "C.UTF-8");
        } else if (void *library = ::dlopen(i % 2 ? "libanl.so.1" : "libutil.so.1", RTLD_NOW | RTLD_LOCAL)) {
            ::dlclose(library);
        }
    }

    // Returns once no busy thread is in a call, nor starts one.
    void standBy()
    {
        m_standBy = 1;
        while (m_calling > 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    void resume()
    {
        m_standBy = 0;
        m_standBy.notify_all();
    }

    // The writer the open waits for, gone at once: the call reads nothing and fails.
    void release()
    {
        if (!m_held)
            return;
        const int writer = ::open(m_fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        if (writer >= 0)
            ::close(writer);
        m_held = false;
    }

    // Whether the held thread waits in the system call that opens the FIFO, as the
    // kernel tells: its number, then the path's address, read back from this process's
    // memory. (Read with system calls alone: the lock may be held already.)
    bool waitsInTheOpen()
    {
        std::string inside;
        {
            const std::lock_guard lock(m_lock);
            inside = m_inside;
        }
        char line[256] = {};
        const int call = inside.empty() ? -1 : ::open(inside.c_str(), O_RDONLY | O_CLOEXEC);
        if (call < 0)
            return false;
        const ssize_t length = ::read(call, line, sizeof line - 1);
        ::close(call);
        char *at = line;
        const long number = length > 0 ? std::strtol(at, &at, 10) : -1;
        std::strtoul(at, &at, 16); // the folder the path is relative to
        const unsigned long path = std::strtoul(at, nullptr, 16);
        if (number != SYS_openat)
            return false;
        std::string named(m_fifo.size() + 1, '\0');
        const int memory = ::open("/proc/self/mem", O_RDONLY | O_CLOEXEC);
        const bool read = memory >= 0 && ::pread(memory, named.data(), named.size(), off_t(path)) == ssize_t(named.size());
        if (memory >= 0)
            ::close(memory);
        return read && named == m_fifo + '\0';
    }

    const bool m_inSetlocale;
    const std::string m_folder;
    std::vector<std::thread> m_busy;
    std::atomic<bool> m_ended{false};
    std::atomic<int> m_standBy{1}, m_calling{0};
    std::string m_fifo;
    int m_holds = 0;
    std::thread m_thread; // the held one
    std::string m_inside; // where /proc shows its system call
    std::thread m_watchdog;
    std::mutex m_lock;
    std::condition_variable m_changed;
    bool m_held = false, m_over = false, m_returned = false;
    int m_outlasted = 0;
};

int runKindHost(const std::string &kind, const QString &folder, int rounds)
{
    g_kind = kind;
    if (kind == "exit-racing-entry" || kind == "exit-while-scan-waits")
        std::atexit(&letTheRacingThreadCallOn); // before the library's own

    // A host that holds a pidfd of its own process, on descriptor 0, which its sandbox
    // answers pidfd_open of the host with.
    if (kind == "pidfd-open-own-answered-held") {
        const int own = int(::syscall(SYS_pidfd_open, ::getpid(), 0));
        if (own < 0 || ::dup2(own, 0) != 0)
            return 5;
        ::close(own);
        g_hostsOwnPidfd = 0;
    }
    // A host in a sandbox without /proc: from the library's load to the end of its rounds
    // /proc is an empty tmpfs, in a mount namespace of the host's own (made while it has
    // one thread). The host's own looks read the real one, kept in its folder. Where no
    // such namespace can be made (a user without the right to mount), the host says so.
    if (kind == "proc-covered") {
        const QByteArray kept = QFile::encodeName(folder + QStringLiteral("/realproc"));
        int failed = CoveredProc::enterPrivateMountNamespace();
        if (!failed && ::mkdir(kept.constData(), 0700) != 0)
            failed = errno;
        if (!failed && ::mount("/proc", kept.constData(), nullptr, MS_BIND | MS_REC, nullptr) != 0)
            failed = errno;
        if (failed) {
            std::ofstream(QFile::encodeName(folder + QStringLiteral("/report")).constData(), std::ios::app)
                << "skipped no mount namespace of the host's own can be made here: " << std::strerror(failed)
                << "\ndone 1" << std::endl;
            return 0;
        }
        g_proc = QFile::decodeName(kept);
    }

    // Behind its filter from the start (one that refuses or answers poll only once the
    // library is in).
    const std::vector<SyscallFilter::Refusal> refused = refusedBehindTheFilterOf(kind);
    const bool pollFiltered = kind == "poll-refused" || kind == "poll-answered-0";
    if (!pollFiltered && !refused.empty() && !SyscallFilter::refuse(refused))
        return 4;
    // A pipe of the host's, open across exec; where close_range is refused, above a
    // descriptor limit lowered after it was opened.
    int hostPipe[2];
    if (::pipe(hostPipe) != 0)
        return 5;
    if (kind == "close-range-refused") {
        constexpr int kAboveTheLimit = 200;
        rlimit files{};
        if (::dup2(hostPipe[0], kAboveTheLimit) != kAboveTheLimit || ::getrlimit(RLIMIT_NOFILE, &files) != 0)
            return 5;
        files.rlim_cur = 64;
        if (::setrlimit(RLIMIT_NOFILE, &files) != 0)
            return 5;
    }
    g_hostPipe = linkOf(QStringLiteral("/proc/self/fd/%1").arg(hostPipe[0]));

    // What the host is before anything else runs.
    if (kind == "std-closed")
        for (int fd = 0; fd < 3; ++fd)
            ::close(fd);
    if (kind == "nproc") {
        // The limit binds no process of root's: the host becomes nobody (its folder is
        // nobody's), and ignores SIGCHLD, so that a session's end finds nothing to wait for.
        if (::geteuid() == 0 && (::setgroups(0, nullptr) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0))
            return 3;
        ::prctl(PR_SET_DUMPABLE, 1);
    }
    // A daemon ignores SIGCHLD, as its children are none of its concern.
    if (kind == "sigchld-ignored" || kind == "nproc" || kind == "daemonizing" || kind == "taken-at-spawn")
        ::signal(SIGCHLD, SIG_IGN);
    if (kind == "sigchld-reaped" || kind == "pidfd-wait-refused-at-clone" || kind == "pidfd-wait-echild-at-clone"
        || kind == "pidfd-wait-answered-at-clone" || kind == "refused-at-hang-up" || kind == "answered-at-hang-up") {
        struct sigaction reap{};
        reap.sa_handler = &reapEveryChild;
        reap.sa_flags = SA_RESTART | SA_NOCLDSTOP;
        ::sigaction(SIGCHLD, &reap, nullptr);
    }
    if (kind == "sigchld-blocked") {
        sigset_t chld;
        sigemptyset(&chld);
        sigaddset(&chld, SIGCHLD);
        ::pthread_sigmask(SIG_BLOCK, &chld, nullptr);
    }
    for (const int s : {SIGHUP, SIGINT, SIGQUIT, SIGUSR1, SIGUSR2, SIGPIPE, SIGALRM, SIGTERM}) {
        struct sigaction stray{};
        stray.sa_handler = [](int) { ++g_straySignals; };
        ::sigaction(s, &stray, nullptr);
    }
    if (kind == "group-signals") {
        // A process group of the host's own (nothing outside the namespace is in it), and
        // the signals a terminal or a shell sends it, ignored.
        if (::setpgid(0, 0) != 0)
            return 5;
        for (const int s : {SIGINT, SIGHUP, SIGTERM, SIGQUIT})
            ::signal(s, SIG_IGN);
    }

    int argc = 1;
    char name[] = "weftkit-host";
    char *argv[] = {name, nullptr};
    QGuiApplication app(argc, argv);
    // Appended to, as the host's children and exit handlers write to it too.
    g_report = QFile::encodeName(folder + QStringLiteral("/report")).toStdString();
    std::ofstream report(g_report, std::ios::app);
    auto put = [&report](const std::string &key, const auto &value) { report << key << ' ' << value << std::endl; };
    QFile::remove(folder + QStringLiteral("/sane/test.conf"));
    if (!QFile::copy(folder + QStringLiteral("/0.conf"), folder + QStringLiteral("/sane/test.conf"))) {
        put("error", "cannot write test.conf");
        return 1;
    }

    if (kind == "exit-during-hung-scan" || kind == "exit-in-callback" || kind == "exit-with-worker") {
        // Told after the library's own exit handlers, which were added after this one.
        g_exitReport = &report;
        std::atexit([] {
            *g_exitReport << "exitms "
                          << std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now()
                                                                                  - g_exitCalled)
                                 .count()
                          << std::endl;
        });
    }

    // A copy of the library and its session program in the folder, when the test made
    // one (for a host that became nobody, who may not reach the build tree), or a link to
    // one in another folder; or that copy by a path relative to the host's folder, which
    // the host changes once the library is loaded.
    const QString copied = folder + QStringLiteral("/lib/libweftkit.so");
    QByteArray library = QFile::exists(copied) ? QFile::encodeName(copied) : QByteArray(WEFTKIT_LIBRARY);
    if (kind == "library-relative") {
        if (!QDir::setCurrent(folder))
            return 6;
        library = "lib/libweftkit.so";
    }
    if (kind == "library-deep") {
        // Into the folder deeper than PATH_MAX, one step at a time.
        if (!QDir::setCurrent(folder))
            return 6;
        for (int i = 0; i < kDeepFolders; ++i)
            if (::chdir(deepFolderName().c_str()) != 0)
                return 6;
        library = "lib/libweftkit.so";
    }
    // A host that holds many descriptors, every number from 3 up.
    std::optional<ManyDescriptorsHeld> manyHeld;
    if (kind == "many-descriptors" && !manyHeld.emplace().held()) {
        put("error", "600 descriptors cannot be held");
        return 1;
    }
    const std::vector<int> descriptorsBeforeTheLoad = openDescriptors();
    struct stat descriptor0{};
    const bool descriptor0Open = ::fstat(0, &descriptor0) == 0;
    if (kind == "proc-covered" && CoveredProc::cover() != 0) {
        put("error", "/proc cannot be covered");
        return 1;
    }
    g_countPidCalls = true;
    auto host = std::make_unique<HeaderHost>(
        library.constData(), std::map<std::string, WfFunction>{
                             {"REALChooseScanDevice", reinterpret_cast<WfFunction>(&chooseOrCancel)}});
    if (kind == "library-relative" && !QDir::setCurrent(QStringLiteral("/")))
        return 6;
    if (!host->started() || !host->handles()) {
        put("error", host->started() ? std::string("no handle routines") : host->error());
        return 1;
    }
    const auto init = host->method<void (*)(const unsigned char *, const unsigned char *)>(
        nullptr, "WfInitalizeTWAIN(manufacturer as PString, productName as PString)");
    const auto select = host->method<int32_t (*)()>(nullptr, "WfSelectTWAINSource() as integer");
    const auto scanMethod =
        host->method<int32_t (*)(int32_t *)>(nullptr, "WfScanTWAIN(ByRef resolution as integer) as integer");
    const auto registerCallback = host->method<int16_t (*)(WfScanCallback, int32_t)>(
        nullptr, "TWRegisterCallback(procPtr as Ptr,refCon as integer) as int16");
    const auto pictureInfo = host->method<void (*)(intptr_t, int32_t *, int32_t *, int32_t *)>(
        nullptr,
        "WfGetPicHandleInfo(thePic as ptr,ByRef width as integer,ByRef height as integer,ByRef res as integer)");
    if (!init || !select || !scanMethod || !registerCallback || !pictureInfo) {
        put("error", "a method is not registered");
        return 1;
    }
    g_takeOverAtClone = kind == "taken-at-spawn";
    g_refuseWaitAtClone = kind == "pidfd-wait-refused-at-clone" ? EBADF
                          : kind == "pidfd-wait-echild-at-clone"  ? ECHILD
                          : kind == "pidfd-wait-answered-at-clone" ? 0
                                                                   : -1;
    g_takePidfdAfterPoll = kind == "taken-after-poll";
    g_takePidfdAfterWait = kind == "taken-after-wait";
    g_waitAnswerAtHangUp = kind == "refused-at-hang-up" ? ECHILD : kind == "answered-at-hang-up" ? 0 : -1;
    init(kOculora, kOculora);
    // A callback opens the source manager, and with it a session: one that reaches the
    // process limit comes only once the limit is reached, round after round.
    if (kind != "nproc")
        registerCallback(&onScanReady, 0);
    const int threadsBefore = threadCount();

    std::atomic<long> slowest{0};
    std::atomic<int> pictures{0}, nothing{0};
    std::atomic<int32_t> lastPicture{0};
    std::atomic<long> pictureKb{0};
    const WfPluginHandles *handles = host->handles();
    auto scan = [&] {
        const auto start = std::chrono::steady_clock::now();
        int32_t resolution = 0;
        const int32_t picture = scanMethod(&resolution);
        const long ms = long(std::chrono::duration_cast<std::chrono::milliseconds>(
                                 std::chrono::steady_clock::now() - start)
                                 .count());
        for (long seen = slowest; ms > seen && !slowest.compare_exchange_weak(seen, ms);) {
        }
        int32_t width = 0, height = 0, res = 0;
        pictureInfo(picture, &width, &height, &res);
        pictureKb = long(int64_t(width) * height * 4 / 1024);
        lastPicture = picture;
        ++(picture && handles->release(picture) ? pictures : nothing);
    };

    // The host's other threads, inside setlocale or dlopen as the kind says until the
    // rounds are over; every other scan runs while one of them is held there.
    std::unique_ptr<ThreadsInTheCall> inTheCall;
    if (kind == "locale-threads" || kind == "dlopen-threads")
        inTheCall = std::make_unique<ThreadsInTheCall>(kind, folder);

    if (kind == "exit-with-worker") {
        // A scan on one thread, whose callback forks a worker, and exit() from another.
        std::thread(scan).detach();
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(1);
        while (!g_exitNow && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        std::exit(0);
    }
    if (kind == "exit-during-hung-scan") {
        // A scan hung in the backend on one thread, and exit() from another.
        std::thread(scan).detach();
        const HangingSane *hanging = mapHangingSane();
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(1);
        while ((!hanging || hanging->hungIn == 0) && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        QStringList sessions = children();
        sessions.removeIf([](const QString &pid) { return !isSession(pid); });
        put("sessions", sessions.join(QLatin1Char(' ')).toStdString());
        put("done", 1);
        g_exitCalled = std::chrono::steady_clock::now();
        std::exit(0);
    }
    // A host whose descriptor 0 is closed (as a daemon closes it) while it scans.
    if (kind == "stdin-closed")
        ::close(0);
    std::unique_ptr<Forker> forker;
    if (kind == "fork-by-thread") {
        forker = std::make_unique<Forker>();
        g_forker = forker.get();
    }

    // A thread of the host's that opens and closes pidfds of the host's own process, again
    // and again, while it scans.
    std::optional<OwnPidfdsOpenedAndClosed> ownPidfds;
    if (kind == "own-pidfds-churned")
        ownPidfds.emplace();
    // A sandbox that refuses poll from here on: every scan fails, and leaves nothing.
    if (pollFiltered && !SyscallFilter::refuse(refused))
        return 4;
    const long peakBefore = peakKb();
    int expectedNothing = 0, forkedHung = 0, childrenHurt = 0;
    long descriptorsAfterTheFirst = 0, descriptorsGrown = 0;
    for (int round = 0; round < rounds; ++round) {
        if (inTheCall && round % 2 == 0 && inTheCall->outlasted() == 0 && !inTheCall->hold())
            put("error", "no thread could be held inside the call");
        if (kind == "ids-beside-scan") {
            // Ids made, read and ended on this thread while another thread scans, and
            // the last picture read as its scanner ends it.
            std::atomic<bool> scanned{false};
            std::thread scanning([&] {
                scan();
                scanned = true;
            });
            static const char bytes[] = "bytes";
            while (!scanned) {
                const int32_t id = handles->newHandle(bytes, sizeof bytes);
                int32_t width = 0, height = 0, res = 0;
                pictureInfo(lastPicture, &width, &height, &res);
                handles->release(id);
            }
            scanning.join();
        } else if (kind == "cancel-on-entry" || kind == "cancel-when-ready") {
            scanOnACancelledThread(kind, scan);
        } else if (kind == "exit-while-scan-waits") {
            scan();
            if (childrenHurt == 0)
                childrenHurt += exitWhileAScanWaitsInItsCallback(init, registerCallback, scanMethod);
        } else if (kind == "exit-racing-entry") {
            // Each child that ends badly took its bound: one is enough.
            scan();
            if (childrenHurt == 0)
                childrenHurt += raceExitWithAnEntry(init, registerCallback);
        } else if (kind == "fork-while-locked") {
            scan();
            if (childrenHurt == 0)
                childrenHurt += forkWhileAThreadHoldsTheLocks(registerCallback, handles);
        } else if (kind == "two-threads") {
            std::thread other(scan);
            scan();
            other.join();
        } else if (kind == "opener-ends") {
            // A session opened by a thread that then ends: the cancelled choice leaves
            // the source manager's session open.
            std::thread([&] {
                g_cancelChoice = true;
                select();
                g_cancelChoice = false;
            }).join();
            scan();
        } else if (kind == "nproc") {
            // Reached before the scan: no session can start, and the scan says nothing.
            reachProcessLimit(0, WF_SCAN_TRANSFER_READY);
            scan();
            liftProcessLimit();
            ++expectedNothing;
            // Reached again from the callback, once the session runs.
            registerCallback(&onScanReady, 0);
            scan();
            liftProcessLimit();
            registerCallback(nullptr, 0);
        } else {
            scan();
            // Where the kernel cannot reap a session through its pidfd, or a session could
            // not watch its host through one, none starts; where poll is refused, the
            // library cannot wait for one; a session program that leaves before it
            // answers, or a host that takes the library's descriptors, brings nothing.
            expectedNothing += refusesAPidfdCall(kind) || pollFiltered
                               || kind == "session-leaves-child" || kind == "daemonizing" || kind == "taken-at-spawn";
        }
        if (inTheCall)
            inTheCall->letGo();
        forkedHung += endForkedChildren();
        // The host's descriptors after each round, against those after the first: a
        // round that leaves one open shows.
        if (kind == "proc-covered") {
            const long open = long(openDescriptors().size());
            if (round == 0)
                descriptorsAfterTheFirst = open;
            descriptorsGrown = std::max(descriptorsGrown, open - descriptorsAfterTheFirst);
        }
    }
    if (kind == "proc-covered" && CoveredProc::uncover() != 0)
        put("error", "/proc cannot be uncovered");
    ownPidfds.reset();
    put("descriptorsgrown", descriptorsGrown);
    put("scansheldup", inTheCall ? inTheCall->outlasted() : 0);
    inTheCall.reset();
    g_forker = nullptr;
    forker.reset();
    put("threadsleft", threadsOver(threadsBefore));
    put("peakgrowthkb", peakKb() - peakBefore);
    put("picturekb", pictureKb.load());
    put("childrenhurt", childrenHurt);
    put("descriptorslost", descriptorsLost());
    put("pictures", pictures.load());
    put("nothing", nothing.load() - expectedNothing);
    put("slowestms", slowest.load());
    put("hostchildrenstolen", hostChildrenStolen());
    put("pidfdstaken", g_pidfdsTaken.load());
    put("children", childrenLeft().size());
    put("pidfdsleft", pidfdsOpen());
    put("forkedhung", forkedHung);
    put("sessionsseen", g_sessionsSeen.load());
    put("sessionsstarted", g_sessionsStarted.load());
    put("wrongsession", g_wrongSession.empty() ? std::string("none") : g_wrongSession);
    if (kind == "host-exits") {
        // A session left open by a thread that ended, and the host gone without a word.
        std::thread([&] {
            g_cancelChoice = true;
            select();
        }).join();
        put("sessions", children().join(QLatin1Char(' ')).toStdString());
        put("done", 1);
        ::_exit(0);
    }
    const auto unloading = std::chrono::steady_clock::now();
    host.reset();
    put("unloadms", std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - unloading)
                        .count());
    g_takeOverAtClone = false;
    put("unloaded", 1);
    // Descriptors the library opened and left behind (the host's own that it put over
    // the library's are the host's).
    int descriptorsLeft = 0;
    for (const int fd : openDescriptors())
        descriptorsLeft += std::find(descriptorsBeforeTheLoad.begin(), descriptorsBeforeTheLoad.end(), fd)
                               == descriptorsBeforeTheLoad.end()
                           && std::find(g_takenOver.begin(), g_takenOver.end(), fd) == g_takenOver.end();
    put("descriptorsafterunload", descriptorsLeft);
    // The host's descriptor 0, unless the host closed it itself, is the file it was.
    struct stat descriptor0Now{};
    put("descriptor0kept", kind == "stdin-closed" || !descriptor0Open
                               || (::fstat(0, &descriptor0Now) == 0 && descriptor0Now.st_dev == descriptor0.st_dev
                                   && descriptor0Now.st_ino == descriptor0.st_ino));
    put("childrenafterunload", childrenLeft().size());
    for (const QString &pid : children()) {
        QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
        if (stat.open(QIODevice::ReadOnly))
            put("child", stat.readAll().trimmed().toStdString());
    }
    put("pidcalls", g_pidCalls.load());
    put("stray", g_straySignals.load());
    put("done", 1);
    return 0;
}

// ---------------------------------------------------------------------------------
// The cases.

// One device, a colour pattern of 236 x 295 pixels at 75 dpi; a case's lines follow and
// win over these. The backend offers a descriptor to wait on: its reader thread is
// cancelled asynchronously and can deadlock inside malloc when a scan is cancelled in
// its first moments, as every failing case does, unless the scan first waits for data.
const char kBaseSettings[] = "number_of_devices 1\n"
                             "mode Color\n"
                             "depth 8\n"
                             "test-picture \"Color pattern\"\n"
                             "resolution 75\n"
                             "tl_x 0.0\ntl_y 0.0\nbr_x 80.0\nbr_y 100.0\n"
                             "non-blocking true\nselect-fd true\n";

struct Step
{
    QString kind;
    QByteArray settings;
};

// What the host reported; a key it never wrote reads "missing".
struct Report
{
    std::map<std::string, std::string> values;
    std::string operator[](const std::string &key) const
    {
        const auto it = values.find(key);
        return it == values.end() ? std::string("missing") : it->second;
    }
    // A time the host measured; one it never wrote reads as for ever.
    long milliseconds(const std::string &key) const
    {
        const auto it = values.find(key);
        return it == values.end() ? std::numeric_limits<long>::max() : std::stol(it->second);
    }
};

class HostScan : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Every host runs in a private PID namespace, or not at all.
        if (!PidNamespace::unavailable().empty())
            GTEST_SKIP() << PidNamespace::unavailable();
        ASSERT_TRUE(m_folder.isValid());
        setUpFolder(m_folder.path());
    }

    // A host's folder: SANE's configuration with only the test backend, so no real
    // device is ever probed, and a runtime folder of its own.
    static void setUpFolder(const QString &folder)
    {
        ASSERT_TRUE(QDir(folder).mkpath(QStringLiteral("sane")));
        ASSERT_TRUE(QDir(folder).mkpath(QStringLiteral("runtime")));
        QFile::setPermissions(folder + QStringLiteral("/runtime"), QFile::ReadOwner | QFile::WriteOwner
                                                                    | QFile::ExeOwner);
        write(folder, QStringLiteral("sane/dll.conf"), "test\n");
    }

    static void write(const QString &folder, const QString &name, const QByteArray &bytes)
    {
        QFile f(folder + QLatin1Char('/') + name);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        ASSERT_EQ(f.write(bytes), bytes.size());
    }
    void write(const QString &name, const QByteArray &bytes) { write(m_folder.path(), name, bytes); }

    static QProcessEnvironment environment(const QString &folder)
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("SANE_CONFIG_DIR"), folder + QStringLiteral("/sane"));
        env.insert(QStringLiteral("HOME"), folder);
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), folder + QStringLiteral("/runtime"));
        return env;
    }
    QProcessEnvironment environment() const { return environment(m_folder.path()); }

    // Starts the host in the folder over the steps.
    static std::unique_ptr<QProcess> startHost(const QString &folder, const std::vector<Step> &steps)
    {
        QByteArray kinds;
        for (size_t i = 0; i < steps.size(); ++i) {
            kinds += steps[i].kind.toUtf8() + '\n';
            write(folder, QStringLiteral("%1.conf").arg(i), kBaseSettings + steps[i].settings);
        }
        write(folder, QStringLiteral("steps"), kinds);
        auto host = std::make_unique<QProcess>();
        host->setProcessEnvironment(environment(folder));
        host->setProcessChannelMode(QProcess::ForwardedChannels);
        host->start(QCoreApplication::applicationFilePath(), {QStringLiteral("--host"), folder});
        return host;
    }

    // Waits for the host, for at most wait, and reads what it reported.
    static Report finishHost(QProcess &host, const QString &folder, std::chrono::milliseconds wait)
    {
        if (!host.waitForFinished(int(wait.count()))) {
            host.kill();
            host.waitForFinished();
            ADD_FAILURE() << "the host never finished";
        }
        Report report;
        std::ifstream in(QFile::encodeName(folder + QStringLiteral("/report")).constData());
        std::string key, value;
        while (in >> key && std::getline(in >> std::ws, value))
            report.values[key] = value;
        EXPECT_EQ(report["error"], "missing");
        EXPECT_EQ(report["done"], "1") << "the host stopped before its last step";
        return report;
    }

    // Runs the host over the steps and reads what it reported.
    Report runHost(const std::vector<Step> &steps)
    {
        const auto host = startHost(m_folder.path(), steps);
        // Generous: every step is expected back within 5 s, and a hang must still end.
        // Each step starts a session's program of its own, so the bound grows with the
        // steps, within the case's own time.
        return finishHost(*host, m_folder.path(),
                          std::chrono::seconds(60) + steps.size() * std::chrono::milliseconds(500));
    }

    // What scanimage makes of the settings, as red, green, blue bytes (8-bit samples;
    // of 16-bit ones the high byte, as the picture keeps them). Its lines are read as
    // long as the data makes them: with pixels lost at line ends it writes them whole
    // under the narrower width.
    QByteArray scanimage(const QByteArray &settings, QSize *size)
    {
        const QString program = QStandardPaths::findExecutable(QStringLiteral("scanimage"));
        if (program.isEmpty()) {
            ADD_FAILURE() << "scanimage is not installed";
            return {};
        }
        write(QStringLiteral("sane/test.conf"), kBaseSettings + settings);
        const QString out = m_folder.filePath(QStringLiteral("scanimage.pnm"));
        // scanimage drives the test backend as the plug-in does, and now and then that
        // backend's reader never ends and scanimage waits for it for good: it is the
        // reference, not what is tested, so a hung one is tried again.
        bool scanned = false;
        for (int attempt = 0; attempt < 4 && !scanned; ++attempt) {
            QProcess p;
            p.setProcessEnvironment(environment());
            p.start(program, {QStringLiteral("-d"), QStringLiteral("test:0"), QStringLiteral("--format=pnm"),
                              QStringLiteral("-o"), out});
            if (!p.waitForFinished(30000)) {
                p.kill();
                p.waitForFinished();
                continue;
            }
            if (p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
                ADD_FAILURE() << "scanimage failed: " << p.readAllStandardError().toStdString();
                return {};
            }
            scanned = true;
        }
        if (!scanned) {
            ADD_FAILURE() << "scanimage never finished";
            return {};
        }
        QFile f(out);
        if (!f.open(QIODevice::ReadOnly))
            return {};
        return fromPnm(f.readAll(), size);
    }

    static QByteArray fromPnm(const QByteArray &file, QSize *size)
    {
        int at = 0;
        auto token = [&]() {
            while (at < file.size()) {
                if (file[at] == '#')
                    while (at < file.size() && file[at] != '\n')
                        ++at;
                else if (std::isspace(uchar(file[at])))
                    ++at;
                else
                    break;
            }
            const int from = at;
            while (at < file.size() && !std::isspace(uchar(file[at])))
                ++at;
            return file.mid(from, at - from);
        };
        const QByteArray magic = token();
        const int width = token().toInt(), height = token().toInt();
        const int maxValue = magic == "P4" ? 1 : token().toInt();
        ++at; // the one blank before the data
        const QByteArray data = file.mid(at);
        const int channels = magic == "P6" ? 3 : 1;
        const int bits = magic == "P4" ? 1 : maxValue > 255 ? 16 : 8;
        if (width <= 0 || height <= 0 || data.size() % height != 0)
            return {};
        const int lineBytes = int(data.size() / height);
        if (lineBytes < (width * channels * bits + 7) / 8)
            return {};
        *size = QSize(width, height);
        QByteArray rgb;
        for (int y = 0; y < height; ++y) {
            const auto *line = reinterpret_cast<const uchar *>(data.constData()) + qsizetype(y) * lineBytes;
            for (int x = 0; x < width; ++x)
                for (int c = 0; c < 3; ++c) {
                    const int s = x * channels + (channels == 3 ? c : 0);
                    if (bits == 1)
                        rgb += char((line[s / 8] >> (7 - s % 8)) & 1 ? 0 : 255);
                    else
                        rgb += char(line[bits == 16 ? s * 2 : s]); // 16-bit samples are big-endian
                }
        }
        return rgb;
    }

    // Step i's picture is scanimage's, byte for byte.
    void expectScanimagePicture(const Report &report, int i, const QByteArray &settings)
    {
        const std::string at = std::to_string(i) + ".";
        QSize size;
        const QByteArray expected = scanimage(settings, &size);
        ASSERT_FALSE(expected.isEmpty());
        ASSERT_EQ(report[at + "width"], std::to_string(size.width()));
        ASSERT_EQ(report[at + "height"], std::to_string(size.height()));
        EXPECT_EQ(report[at + "released"], "1");
        QFile f(m_folder.filePath(QStringLiteral("%1.rgb").arg(i)));
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        const QByteArray got = f.readAll();
        ASSERT_EQ(got.size(), expected.size());
        qsizetype first = 0;
        while (first < got.size() && got[first] == expected[first])
            ++first;
        EXPECT_EQ(first, got.size()) << "first differing byte at " << first;
    }

    QTemporaryDir m_folder;
};

// What the callback hears in a session: the source is ready, then asks to be closed.
const std::string kSessionMessages = "257:4711,258:4711";

// ---- A source that fails: nothing, promptly, and the scanner closed; then a good scan.

// 9449 x 9449 pixels: over the picture cap, refused before a byte is read.
const char kOverThePictureCap[] = "resolution 1200\nbr_x 200.0\nbr_y 200.0\n";

struct Failure
{
    const char *name;
    const char *settings;
    int acquireCode; // TWAcquire's answer: 1 a failed transfer, 3 a cancelled one
};

const Failure kFailures[] = {
    {"JammedFeeder", "read-status-code \"SANE_STATUS_JAMMED\"\n", 1},
    {"NoDocuments", "read-status-code \"SANE_STATUS_NO_DOCS\"\n", 1},
    {"CancelledByTheBackend", "read-status-code \"SANE_STATUS_CANCELLED\"\n", 3},
    {"OutOfMemory", "read-status-code \"SANE_STATUS_NO_MEM\"\n", 1},
    {"EndOfFileAtTheStart", "read-status-code \"SANE_STATUS_EOF\"\n", 1},
    {"CoverOpen", "read-status-code \"SANE_STATUS_COVER_OPEN\"\n", 1},
    {"DeviceBusy", "read-status-code \"SANE_STATUS_DEVICE_BUSY\"\n", 1},
    {"InputOutputError", "read-status-code \"SANE_STATUS_IO_ERROR\"\n", 1},
    {"AccessDenied", "read-status-code \"SANE_STATUS_ACCESS_DENIED\"\n", 1},
    {"InvalidArgument", "read-status-code \"SANE_STATUS_INVAL\"\n", 1},
    {"Unsupported", "read-status-code \"SANE_STATUS_UNSUPPORTED\"\n", 1},
    {"OverThePictureCap", kOverThePictureCap, 1},
};

void PrintTo(const Failure &failure, std::ostream *os)
{
    *os << failure.name;
}

class HostScanFailure : public HostScan, public ::testing::WithParamInterface<Failure>
{
};

TEST_P(HostScanFailure, EndsPromptlyWithNothingAndALaterScanMatchesScanimage)
{
    const Failure &failure = GetParam();
    const Report report = runHost({{QStringLiteral("scan"), failure.settings},
                                   {QStringLiteral("acquire"), failure.settings},
                                   {QStringLiteral("scan"), {}}});
    EXPECT_EQ(report["register"], "0");
    EXPECT_EQ(report["select"], "0");
    for (const char *at : {"0.", "1."}) {
        SCOPED_TRACE(at);
        const std::string step(at);
        // A scan that spun would burn its 5 s of CPU however busy the machine; one that
        // hung would never report at all.
        EXPECT_LT(report.milliseconds(step + "cpums"), 5000) << "wall: " << report[step + "ms"];
        EXPECT_EQ(report[step + "picture"], "0");
        EXPECT_EQ(report[step + "messages"], kSessionMessages);
    }
    // The resolution is the last one the source told, transfer or not.
    const QRegularExpressionMatch told = QRegularExpression(QStringLiteral("resolution (\\d+)")).match(QLatin1String(failure.settings));
    EXPECT_EQ(report["0.resolution"], told.hasMatch() ? told.captured(1).toStdString() : "75");
    EXPECT_EQ(report["1.code"], std::to_string(failure.acquireCode));

    EXPECT_NE(report["2.picture"], "0");
    EXPECT_EQ(report["2.resolution"], "75");
    EXPECT_EQ(report["2.messages"], kSessionMessages);
    expectScanimagePicture(report, 2, {});
}

INSTANTIATE_TEST_SUITE_P(Backend, HostScanFailure, ::testing::ValuesIn(kFailures),
                         [](const ::testing::TestParamInfo<Failure> &info) { return std::string(info.param.name); });

// A scan over the cap that the backend was let start and was cancelled in its first
// moments could leave the backend's reader never ending, now and then: many refusals
// in a row in one host show it.
TEST_F(HostScan, ManyScansOverThePictureCapNeverHangTheHost)
{
    constexpr int kRefusals = 400;
    std::vector<Step> steps(kRefusals, {QStringLiteral("scan"), kOverThePictureCap});
    steps.push_back({QStringLiteral("scan"), {}});
    const Report report = runHost(steps);
    for (int i = 0; i < kRefusals; ++i) {
        const std::string at = std::to_string(i) + ".";
        ASSERT_EQ(report[at + "picture"], "0") << at;
        ASSERT_EQ(report[at + "messages"], kSessionMessages) << at;
    }
    EXPECT_NE(report[std::to_string(kRefusals) + ".picture"], "0");
}

// The test backend stops its reader thread by cancelling it wherever it runs: a reader
// caught inside the allocator, or in its own end, leaves the cancel's join of it waiting
// for good, and each one cancelled in its end leaks an allocator arena, until a process
// has no arena of its own left to give a thread. Every scan returns all the same, in each
// of several hosts side by side: a session that hangs costs its process, killed, and
// the scan answers nothing.
TEST_F(HostScan, ManyJammedScansInARowReturnInEachOfFourHosts)
{
    constexpr int kHosts = 4;
    constexpr int kScans = 100;
    const std::vector<Step> steps(kScans, {QStringLiteral("scan"), "read-status-code \"SANE_STATUS_JAMMED\"\nnon-blocking false\nselect-fd false\n"});
    std::vector<std::unique_ptr<QTemporaryDir>> folders;
    std::vector<std::unique_ptr<QProcess>> hosts;
    for (int h = 0; h < kHosts; ++h) {
        folders.push_back(std::make_unique<QTemporaryDir>());
        ASSERT_TRUE(folders.back()->isValid());
        setUpFolder(folders.back()->path());
        hosts.push_back(startHost(folders.back()->path(), steps));
    }
    for (int h = 0; h < kHosts; ++h) {
        SCOPED_TRACE(h);
        // A hung scan is given up after its bound; the hosts must still end long before
        // the test's own time runs out.
        const Report report = finishHost(*hosts[size_t(h)], folders[size_t(h)]->path(), std::chrono::minutes(4));
        // A scan given up waited out its session's bound on a call, a minute, however
        // fast the machine; each session is a fresh process, so no backend's leftovers
        // pile up from one scan to the next, and none is.
        constexpr long kCallBoundMs = 60'000;
        std::string given;
        for (int i = 0; i < kScans; ++i) {
            const std::string at = std::to_string(i) + ".";
            ASSERT_EQ(report[at + "picture"], "0") << at;
            if (report.milliseconds(at + "ms") >= kCallBoundMs)
                given += " " + std::to_string(i);
        }
        EXPECT_EQ(given, "") << "scans given up";
    }
}

// ---- Hosts of every kind scan round after round and unload cleanly.

struct HostKind
{
    const char *name;
    const char *kind; // what runKindHost is told
    int picturesARound;
    const char *settings = ""; // over the base settings
    int rounds = 0;            // 0: as many as a case runs
    bool onePictureAtATime = false; // the host's peak grows by one picture, not two
    bool startsNoSession = false;   // the plug-in cannot follow a session there
    bool startsOneSession = false;  // the plug-in can follow none after the first
    bool takesAPidfd = false;       // the host takes one pidfd of the library's over
    bool countsDescriptors = false; // the host counts its descriptors after each round
};

// A scan of 6374 x 8773 pixels (214 MB as the host holds it).
const char kLargeScan[] = "resolution 750\nbr_x 215.9\nbr_y 297.18\n";

const HostKind kHostKinds[] = {
    {"ThreadsBusyInSetlocale", "locale-threads", 1},
    {"ThreadsBusyInDlopen", "dlopen-threads", 1},
    {"TwoThreadsScanning", "two-threads", 2},
    {"SigchldIgnored", "sigchld-ignored", 1},
    {"SigchldReapedByTheHost", "sigchld-reaped", 1},
    {"SigchldBlocked", "sigchld-blocked", 1},
    {"StandardDescriptorsClosed", "std-closed", 1},
    {"StandardInputClosed", "stdin-closed", 1},
    {"ProcessLimitReached", "nproc", 1},
    {"OpeningThreadEnded", "opener-ends", 1},
    {"ChildForkedInTheCallbackExits", "fork-in-callback", 1},
    {"ChildForkedByAnotherThreadExits", "fork-by-thread", 1},
    {"LibraryThroughALinkInAnotherFolder", "library-through-link", 1},
    {"LibraryByARelativePathThenAChangeOfFolder", "library-relative", 1},
    {"CloseRangeRefused", "close-range-refused", 1},
    // No session can be reaped without naming its PID there, none could end with its
    // host, or none that hangs could be killed: none is started, whether the kernel lacks
    // the call or a sandbox refuses it.
    {.name = "PidfdWaitRefused", .kind = "pidfd-wait-refused", .picturesARound = 0, .startsNoSession = true},
    {.name = "PidfdWaitRefusedBySandbox", .kind = "pidfd-wait-denied", .picturesARound = 0, .startsNoSession = true},
    {.name = "PidfdOpenRefused", .kind = "pidfd-open-refused", .picturesARound = 0, .startsNoSession = true},
    {.name = "PidfdOpenRefusedBySandbox", .kind = "pidfd-open-denied", .picturesARound = 0, .startsNoSession = true},
    // A sandbox that answers pidfd_open of the host itself with 0, which is the host's
    // descriptor 0 and no pidfd.
    {.name = "PidfdOpenOfTheHostAnsweredZero", .kind = "pidfd-open-own-answered-0", .picturesARound = 0,
     .startsNoSession = true},
    {.name = "PidfdSignalRefused", .kind = "pidfd-signal-refused", .picturesARound = 0, .startsNoSession = true},
    {.name = "PidfdSignalRefusedBySandbox", .kind = "pidfd-signal-denied", .picturesARound = 0,
     .startsNoSession = true},
    // A sandbox that answers as the kernel does for a descriptor that is no pidfd.
    {.name = "PidfdWaitAnsweredAsForNoPidfd", .kind = "pidfd-wait-ebadf", .picturesARound = 0,
     .startsNoSession = true},
    {.name = "PidfdSignalAnsweredAsForNoPidfd", .kind = "pidfd-signal-ebadf", .picturesARound = 0,
     .startsNoSession = true},
    // Or answers signal 0 unsent: a session that hangs could never be killed.
    {.name = "PidfdSignalAnsweredZeroUnsent", .kind = "pidfd-signal-answered-0", .picturesARound = 0,
     .startsNoSession = true},
    // A sandbox that answers pidfd_open of the host with a pidfd of the host's own (on its
    // descriptor 0), which the kernel never does: the call always makes a new descriptor.
    {.name = "PidfdOpenOfTheHostAnsweredWithAPidfdItHolds", .kind = "pidfd-open-own-answered-held",
     .picturesARound = 0, .startsNoSession = true},
    // The wait refused from the moment a session was cloned: that one is killed through
    // its pidfd, which is closed, and the host reaps it as SIGCHLD tells; none starts after.
    {.name = "PidfdWaitRefusedAsASessionIsCloned", .kind = "pidfd-wait-refused-at-clone", .picturesARound = 0,
     .rounds = 2, .startsOneSession = true},
    // A sandbox that answers ECHILD, as the kernel does for a pidfd of a process that is no
    // child (or one reaped already): from the start, or from a session's clone on, when
    // that session is killed before it is sent anything.
    {.name = "PidfdWaitAnsweredAsForNoChild", .kind = "pidfd-wait-echild", .picturesARound = 0,
     .startsNoSession = true},
    {.name = "PidfdWaitAnsweredAsForNoChildAsASessionIsCloned", .kind = "pidfd-wait-echild-at-clone",
     .picturesARound = 0, .rounds = 2, .startsOneSession = true},
    // Or answers 0 with nothing written, which tells nothing of the session: the same.
    {.name = "PidfdWaitAnsweredUnwrittenAsASessionIsCloned", .kind = "pidfd-wait-answered-at-clone",
     .picturesARound = 0, .rounds = 2, .startsOneSession = true},
    // Only the wait that leaves the process be refused.
    {.name = "PidfdLookRefused", .kind = "pidfd-look-refused", .picturesARound = 0, .startsNoSession = true},
    // Poll refused, and the wait answered ECHILD, from the hang-up on: the session, which
    // stays once it is over, is killed, not left running.
    {.name = "PollAndWaitRefusedAsASessionEnds", .kind = "refused-at-hang-up", .picturesARound = 1, .rounds = 1,
     .startsOneSession = true},
    // The same with the wait answered 0 and nothing written, which says neither that the
    // session runs on nor that it ended: that is a refusal too.
    {.name = "PollRefusedAndWaitAnsweredUnwrittenAsASessionEnds", .kind = "answered-at-hang-up",
     .picturesARound = 1, .rounds = 1, .startsOneSession = true},
    // The host takes the pidfd of a session that has ended over, before the library
    // reaps it (a pidfd of its own ended child there, which the library must not reap)
    // or before it closes it.
    {.name = "HostTakesTheSessionsPidfdBeforeItIsReaped", .kind = "taken-after-poll", .picturesARound = 1,
     .takesAPidfd = true},
    {.name = "HostTakesTheSessionsPidfdBeforeItIsClosed", .kind = "taken-after-wait", .picturesARound = 1,
     .takesAPidfd = true},
    {"IdsUsedBesideAScanOnAnotherThread", "ids-beside-scan", 1},
    {"ScanningThreadCancelledAsItEnters", "cancel-on-entry", 1},
    {"ScanningThreadCancelledAsTheTransferIsReady", "cancel-when-ready", 1},
    {"ExitWhileAThreadEntersTheScanner", "exit-racing-entry", 1},
    {"ExitWhileAThreadWaitsInItsScansCallback", "exit-while-scan-waits", 1},
    {"ChildForkedWhileAThreadHoldsTheLocks", "fork-while-locked", 1},
    {"GroupSignalsTheHostIgnores", "group-signals", 1},
    // Its program a wrapper that leaves a child of its own holding the session's socket.
    {"SessionLeavesAChildHoldingItsSocket", "session-leaves-child", 0, "", 2},
    // Nothing can be waited for: every scan fails, and leaves neither process nor pidfd.
    {"PollRefused", "poll-refused", 0},
    {"PollAnsweredAtOnceWithNothingReady", "poll-answered-0", 0},
    {"DaemonizingHostTakesTheLibrarysDescriptors", "daemonizing", 0},
    {"HostTakesTheLibrarysDescriptorsAsASessionStarts", "taken-at-spawn", 0},
    {"LargeScan", "large-scan", 1, kLargeScan, 1, true},
    {"LibraryInAFolderDeeperThanPathMax", "library-deep", 1},
    // 600 descriptors held, every number from 3 up: the kernel's pidfds lie past them.
    {"ManyDescriptorsHeld", "many-descriptors", 1},
    // A host thread opening and closing pidfds of the host's process: the kernel gives
    // the library's pidfd the number just closed, whose file had the same inode. A scan
    // in forty or so met it on the same number: many rounds.
    {.name = "PidfdsOfTheHostOpenedAndClosedByAThread", .kind = "own-pidfds-churned", .picturesARound = 1,
     .rounds = 40},
    // No /proc (a chroot, a sandbox without it, one left from a dead namespace): no fdinfo
    // tells what a descriptor is, and scanning works as it does elsewhere, round after
    // round, leaving no descriptor behind.
    {.name = "ProcCannotBeRead", .kind = "proc-covered", .picturesARound = 1, .countsDescriptors = true},
};

void PrintTo(const HostKind &kind, std::ostream *os)
{
    *os << kind.name;
}

// A host of a kind, started over the base settings.
class KindHost : public HostScan
{
protected:
    // Rounds a case runs; a stress run asks for more.
    static int rounds()
    {
        bool set = false;
        const int asked = qEnvironmentVariableIntValue("WEFTKIT_SCAN_ROUNDS", &set);
        return set && asked > 0 ? asked : 20;
    }

    // Starts a host of the kind over the base settings.
    std::unique_ptr<QProcess> startKindHost(const std::string &kind, int rounds, const char *settings = "")
    {
        write(QStringLiteral("0.conf"), QByteArray(kBaseSettings) + settings);
        if (kind == "nproc" && ::geteuid() == 0) {
            // Where nobody reaches them.
            copyLibrary(QStringLiteral("lib"));
            giveToNobody(m_folder.path());
        }
        if (kind == "library-relative")
            copyLibrary(QStringLiteral("lib"));
        // A copy of the library whose session program is a script of the test's.
        auto sessionScript = [this](const char *script) {
            copyLibrary(QStringLiteral("lib"));
            const QString program = m_folder.filePath(QStringLiteral("lib/weftkit-session"));
            QFile::remove(program);
            write(QStringLiteral("lib/weftkit-session"), script);
            QFile::setPermissions(program, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        };
        // A session slow to heed its socket: only a kill ends it. One that is sent a
        // request says so beside itself.
        if (kind == "pidfd-wait-refused-at-clone")
            sessionScript("#!/bin/sh\nexec sleep 600\n");
        if (kind == "pidfd-wait-echild-at-clone" || kind == "pidfd-wait-answered-at-clone")
            sessionScript("#!/bin/sh\nhead -c 1 <&3 >/dev/null && : >\"$0.asked\"\nexec sleep 600\n");
        // A session that serves, then stays once it is over: only a kill ends it.
        if (kind == "refused-at-hang-up" || kind == "answered-at-hang-up") {
            sessionScript("#!/bin/sh\n\"$0.real\"\nexec sleep 600\n");
            EXPECT_TRUE(QFile::copy(QFileInfo(QStringLiteral(WEFTKIT_LIBRARY)).path() + QStringLiteral("/weftkit-session"),
                                    m_folder.filePath(QStringLiteral("lib/weftkit-session.real"))));
        }
        // A wrapper that leaves a child reading the socket until the library hangs up.
        if (kind == "session-leaves-child")
            sessionScript("#!/bin/sh\ncat <&3 >/dev/null &\nexit 0\n");
        if (kind == "library-deep")
            copyLibraryDeep();
        if (kind == "library-through-link") {
            // As a distribution installs it: lib/libweftkit.so names lib/oculora/libweftkit.so.
            copyLibrary(QStringLiteral("lib/oculora"));
            EXPECT_TRUE(QFile::link(QStringLiteral("oculora/libweftkit.so"),
                                    m_folder.filePath(QStringLiteral("lib/libweftkit.so"))));
        }
        QProcessEnvironment env = environment();
        // Its held thread's locales come first, the system's after them.
        if (kind == "locale-threads")
            env.insert(QStringLiteral("LOCPATH"), m_folder.filePath(QStringLiteral("locales")) + QStringLiteral(":/usr/lib/locale"));
        if (kind == "exit-during-hung-scan") {
            // Its sessions open the hanging SANE library in place of libsane, which hangs
            // in sane_start.
            const QString hanging = m_folder.filePath(QStringLiteral("hanging"));
            EXPECT_TRUE(QDir().mkpath(hanging));
            EXPECT_TRUE(QFile::link(QStringLiteral(HANGING_SANE_LIBRARY), hanging + QStringLiteral("/libsane.so.1")));
            HangingSane counts;
            std::strcpy(counts.hangIn, "start");
            write(QStringLiteral("hanging/counts"), QByteArray(reinterpret_cast<const char *>(&counts), sizeof counts));
            env.insert(QLatin1String(kHangingSaneEnv), hanging + QStringLiteral("/counts"));
            env.insert(QStringLiteral("LD_LIBRARY_PATH"), hanging);
        }
        auto host = std::make_unique<QProcess>();
        host->setProcessEnvironment(env);
        host->setProcessChannelMode(QProcess::ForwardedChannels);
        host->start(QCoreApplication::applicationFilePath(), {QStringLiteral("--kind"), QString::fromStdString(kind),
                                                              m_folder.path(), QString::number(rounds)});
        return host;
    }

    // The library and its session program, side by side in a folder of the host's.
    void copyLibrary(const QString &to)
    {
        const QString from = QFileInfo(QStringLiteral(WEFTKIT_LIBRARY)).path();
        EXPECT_TRUE(QDir(m_folder.path()).mkpath(to));
        for (const char *name : {"libweftkit.so", "weftkit-session"})
            EXPECT_TRUE(QFile::copy(from + QLatin1Char('/') + QLatin1String(name),
                                    m_folder.filePath(to + QLatin1Char('/') + QLatin1String(name))));
    }

    // The library and its session program in lib/ of a folder deeper than PATH_MAX,
    // reached one level at a time (no path names it whole).
    void copyLibraryDeep()
    {
        int folder = ::open(QFile::encodeName(m_folder.path()).constData(), O_PATH | O_DIRECTORY | O_CLOEXEC);
        for (int i = 0; i <= kDeepFolders && folder >= 0; ++i) {
            const std::string name = i < kDeepFolders ? deepFolderName() : std::string("lib");
            ::mkdirat(folder, name.c_str(), 0700);
            const int next = ::openat(folder, name.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
            ::close(folder);
            folder = next;
        }
        ASSERT_GE(folder, 0);
        const QString from = QFileInfo(QStringLiteral(WEFTKIT_LIBRARY)).path();
        for (const char *name : {"libweftkit.so", "weftkit-session"}) {
            QFile in(from + QLatin1Char('/') + QLatin1String(name));
            ASSERT_TRUE(in.open(QIODevice::ReadOnly));
            const QByteArray bytes = in.readAll();
            const int out = ::openat(folder, name, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0700);
            ASSERT_GE(out, 0);
            EXPECT_EQ(::write(out, bytes.constData(), size_t(bytes.size())), bytes.size());
            ::close(out);
        }
        ::close(folder);
    }

    // What no path can name is removed one level at a time, before the temporary folder
    // goes.
    void TearDown() override
    {
        const int folder = ::open(QFile::encodeName(m_folder.path()).constData(), O_DIRECTORY | O_CLOEXEC);
        if (folder >= 0) {
            removeTree(folder, deepFolderName());
            ::close(folder);
        }
    }
    static void removeTree(int parent, const std::string &name)
    {
        const int folder = ::openat(parent, name.c_str(), O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (folder < 0)
            return;
        if (DIR *entries = ::fdopendir(::dup(folder))) {
            std::vector<std::pair<std::string, bool>> found;
            while (const dirent *entry = ::readdir(entries))
                if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0)
                    found.emplace_back(entry->d_name, entry->d_type == DT_DIR);
            ::closedir(entries);
            for (const auto &[child, isFolder] : found) {
                if (isFolder)
                    removeTree(folder, child);
                else
                    ::unlinkat(folder, child.c_str(), 0);
            }
        }
        ::close(folder);
        ::unlinkat(parent, name.c_str(), AT_REMOVEDIR);
    }

    // The folder and all in it become nobody's, for a host that runs as nobody.
    static void giveToNobody(const QString &folder)
    {
        ASSERT_EQ(::chown(QFile::encodeName(folder).constData(), 65534, 65534), 0);
        for (const QFileInfo &entry : QDir(folder).entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System)) {
            if (entry.isDir())
                giveToNobody(entry.filePath());
            else
                ASSERT_EQ(::chown(QFile::encodeName(entry.filePath()).constData(), 65534, 65534), 0);
        }
    }
};

class HostKinds : public KindHost, public ::testing::WithParamInterface<HostKind>
{
};

TEST_P(HostKinds, ScansRoundAfterRoundAndUnloadsCleanly)
{
    const HostKind &kind = GetParam();
    const int n = kind.rounds > 0 ? kind.rounds : rounds();
    const auto host = startKindHost(kind.kind, n, kind.settings);
    // Generous: a scan takes a fraction of a second, and a hang must still end.
    const Report report = finishHost(*host, m_folder.path(), std::chrono::minutes(4) + n * std::chrono::seconds(2));
    EXPECT_EQ(host->exitCode(), 0);
    if (report["skipped"] != "missing")
        GTEST_SKIP() << report["skipped"];
    EXPECT_EQ(report["pictures"], std::to_string(n * kind.picturesARound));
    EXPECT_EQ(report["nothing"], "0");
    // No scan waited out a session's bound on its end (20 s, however fast the machine):
    // none hung, and every session left when it was ended. (A large scan takes its own
    // time on a busy machine: it is seen to end by its picture.)
    if (!kind.onePictureAtATime) {
        EXPECT_LT(report.milliseconds("slowestms"), kLongestScan.count());
    }
    // Nor did the unload wait out that bound for a session it could not reap.
    EXPECT_LT(report.milliseconds("unloadms"), kLongestScan.count());
    // Each session was looked at while it ran: its standard descriptors /dev/null, its
    // socket as 3, and no descriptor of the host's.
    if (kind.picturesARound > 0) {
        EXPECT_NE(report["sessionsseen"], "0");
    }
    // Where a session could not be followed, none started, not even to fail at once.
    if (kind.startsNoSession) {
        EXPECT_EQ(report["sessionsstarted"], "0");
    }
    if (kind.startsOneSession) {
        EXPECT_EQ(report["sessionsstarted"], "1");
    }
    EXPECT_EQ(report["wrongsession"], "none");
    if (kind.countsDescriptors) {
        EXPECT_EQ(report["descriptorsgrown"], "0");
    }
    // A session the library could not follow was sent nothing.
    EXPECT_FALSE(QFile::exists(m_folder.filePath(QStringLiteral("lib/weftkit-session.asked"))));
    EXPECT_EQ(report["pidfdstaken"], kind.takesAPidfd ? "1" : "0");
    EXPECT_EQ(report["hostchildrenstolen"], "0");
    // No scan waited for a lock a thread of the host's held inside setlocale or dlopen.
    EXPECT_EQ(report["scansheldup"], "0");
    // Every child the host forked during a scan ended with exit() as soon as it was told;
    // every child it forked to call in, or to exit while a thread calls in, ended well.
    EXPECT_EQ(report["forkedhung"], "0");
    EXPECT_EQ(report["childrenhurt"], "0");
    // The host's own descriptors, put where the library's were, are still its own.
    EXPECT_EQ(report["descriptorslost"], "0");
    // A picture is held once: the bytes received are the picture's own.
    if (kind.onePictureAtATime) {
        EXPECT_LT(report.milliseconds("peakgrowthkb"), report.milliseconds("picturekb") * 3 / 2)
            << report["picturekb"] << " KB a picture";
    }
    // No thread of the plug-in's outlived its call; every session ended with its source,
    // its process reaped, and none outlived the unload; the plug-in named no process by
    // its PID, and no signal came astray. The library left no descriptor of its own
    // behind.
    EXPECT_EQ(report["threadsleft"], "0");
    EXPECT_EQ(report["children"], "0");
    EXPECT_EQ(report["pidfdsleft"], "0");
    EXPECT_EQ(report["unloaded"], "1");
    EXPECT_EQ(report["childrenafterunload"], "0") << report["child"];
    EXPECT_EQ(report["descriptorsafterunload"], "0");
    EXPECT_EQ(report["descriptor0kept"], "1");
    EXPECT_EQ(report["pidcalls"], "0");
    EXPECT_EQ(report["stray"], "0");
}

INSTANTIATE_TEST_SUITE_P(Host, HostKinds, ::testing::ValuesIn(kHostKinds),
                         [](const ::testing::TestParamInfo<HostKind> &info) { return std::string(info.param.name); });

// Hosts that end without unloading the library: their sessions go with them.
struct HostEnd
{
    const char *name;
    const char *kind;
    bool callsExit; // ends with exit(), which must not wait for a scan under way
    bool leavesAWorker = false; // a child forked without exec outlives it, holding all it had
};

const HostEnd kHostEnds[] = {
    // A session left open by a thread that has ended, though the host never closed the
    // source nor unloaded the library.
    {"WithoutAWord", "host-exits", false},
    // exit() on one thread while a scan on another waits on a backend hung in sane_start.
    {"ByExitDuringAHungScan", "exit-during-hung-scan", true},
    // exit() from the scan's callback, on the scanning thread.
    {"ByExitFromTheScanCallback", "exit-in-callback", true},
    // Killed, or exit() while a scan is under way on another thread, with a worker it
    // forked during the scan alive.
    {"KilledWithAForkedWorkerAlive", "killed-with-worker", false, true},
    {"ByExitWithAForkedWorkerAlive", "exit-with-worker", true, true},
};

void PrintTo(const HostEnd &end, std::ostream *os)
{
    *os << end.name;
}

class HostEnds : public KindHost, public ::testing::WithParamInterface<HostEnd>
{
};

TEST_P(HostEnds, ASessionEndsWithItsHost)
{
    const auto host = startKindHost(GetParam().kind, 1);
    const Report report = finishHost(*host, m_folder.path(), std::chrono::minutes(2));
    const QStringList sessions = QString::fromStdString(report["sessions"]).split(QLatin1Char(' '), Qt::SkipEmptyParts);
    ASSERT_EQ(sessions.size(), 1) << report["sessions"];
    // The host's end took less than a call's bound (a minute, however fast the machine):
    // it did not wait for the scan.
    if (GetParam().callsExit) {
        EXPECT_LT(report.milliseconds("exitms"), 60'000);
    }
    // Running: there, not a zombie, and still the session's program.
    auto running = [](const QString &pid) {
        QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
        if (!stat.open(QIODevice::ReadOnly))
            return false;
        const QByteArray line = stat.readAll();
        const qsizetype end = line.lastIndexOf(')');
        return end > 0 && end + 2 < line.size() && line.at(end + 2) != 'Z'
               && QFileInfo(QStringLiteral("/proc/%1/exe").arg(pid)).symLinkTarget().endsWith(
                   QStringLiteral("weftkit-session"));
    };
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    while (running(sessions.first()) && std::chrono::steady_clock::now() < deadline)
        QThread::msleep(10);
    EXPECT_FALSE(running(sessions.first()));
    // The worker saw the session end while it still held the library's end of its socket.
    if (GetParam().leavesAWorker) {
        EXPECT_EQ(report["sessionended"], "1");
    }
}

INSTANTIATE_TEST_SUITE_P(Host, HostEnds, ::testing::ValuesIn(kHostEnds),
                         [](const ::testing::TestParamInfo<HostEnd> &info) { return std::string(info.param.name); });

// ---- Pictures of every shape the backend sends match scanimage's.

struct Shape
{
    const char *name;
    const char *settings;
};

const Shape kShapes[] = {
    {"Colour", ""},
    {"GreyGrid", "mode Gray\ntest-picture \"Grid\"\n"},
    {"LineArt", "mode Gray\ndepth 1\ntest-picture \"Grid\"\n"},
    {"SixteenBitColour", "depth 16\n"},
    {"ThreePasses", "three-pass true\nthree-pass-order BGR\n"},
    {"PixelsLostAtLineEnds", "ppl-loss 7\n"},
    {"FuzzyParameters", "fuzzy-parameters true\n"},
    {"HandScannerOfUnknownHeight", "hand-scanner true\n"},
    {"TinyReads", "read-limit true\nread-limit-size 113\n"},
    {"BlockingReads", "non-blocking false\nselect-fd false\n"},
};

void PrintTo(const Shape &shape, std::ostream *os)
{
    *os << shape.name;
}

class HostScanShape : public HostScan, public ::testing::WithParamInterface<Shape>
{
};

TEST_P(HostScanShape, MatchesScanimageByteForByte)
{
    const Report report = runHost({{QStringLiteral("scan"), GetParam().settings}});
    EXPECT_EQ(report["0.resolution"], "75");
    expectScanimagePicture(report, 0, GetParam().settings);
}

INSTANTIATE_TEST_SUITE_P(Backend, HostScanShape, ::testing::ValuesIn(kShapes),
                         [](const ::testing::TestParamInfo<Shape> &info) { return std::string(info.param.name); });

// ---- The callback.

TEST_F(HostScan, ACallbackThatClosesTheSourceEndsTheScanWithNothing)
{
    const Report report =
        runHost({{QStringLiteral("scan-closed-by-callback"), {}}, {QStringLiteral("scan"), {}}});
    EXPECT_LT(report.milliseconds("0.cpums"), 5000) << "wall: " << report["0.ms"];
    EXPECT_EQ(report["0.picture"], "0");
    EXPECT_EQ(report["0.messages"], "257:4711");
    EXPECT_NE(report["1.picture"], "0");
    expectScanimagePicture(report, 1, {});
}

TEST_F(HostScan, ACallbackTakenAwayHearsNothingMore)
{
    const Report report = runHost(
        {{QStringLiteral("scan"), {}}, {QStringLiteral("forget-callback"), {}}, {QStringLiteral("scan"), {}}});
    EXPECT_EQ(report["0.messages"], kSessionMessages);
    EXPECT_EQ(report["1.code"], "0");
    EXPECT_NE(report["2.picture"], "0");
    EXPECT_EQ(report["2.messages"], "none");
}

} // namespace

int main(int argc, char **argv)
{
    if (argc == 3 && std::strcmp(argv[1], "--host") == 0)
        return PidNamespace::inPrivatePidNamespace([&] { return runHost(QFile::decodeName(argv[2])); });
    if (argc == 5 && std::strcmp(argv[1], "--kind") == 0)
        return PidNamespace::inPrivatePidNamespace(
            [&] { return runKindHost(argv[2], QFile::decodeName(argv[3]), std::atoi(argv[4])); });
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
