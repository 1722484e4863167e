// The scanner link over SANE: choosing a source is the host's question among
// sane_get_devices, and a native transfer is one scan (sane_start, sane_read) into a
// picture handle with its resolution. SANE runs from a selection or an open until the
// source closes, so each session starts with backends that read their configuration
// afresh and nothing of a failed scan is left in them.
//
// Every SANE call runs in a session program of its own (weftkit-session, beside the
// library), and the caller waits for it within a bound: a backend that hangs (a reader
// thread it cannot join, a device that never answers) costs that process, and the
// caller's scan answers failure. The host's process keeps nothing of SANE, Qt's
// plug-ins or the loader's work for it: all of that happens after exec, in a fresh image.
#include "sanesource.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include <dirent.h>
#include <dlfcn.h>
#include <pthread.h>
#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QImage>
#include <QStringList>

#include "ids.h"
#include "quickdraw.h"
#include "runtime.h"
#include "runtime/pidfdcalls.h"
#include "saneprotocol.h"

extern char **environ;

namespace Weftkit::Twain {

namespace {

using namespace Protocol;
using std::chrono::milliseconds;

constexpr uint64_t key(uint32_t group, uint16_t type, uint16_t message)
{
    return (uint64_t(group) << 32) | (uint64_t(type) << 16) | message;
}

// The pidfd calls and checks the program shares (a header of system calls alone).
using PidfdCalls::FileIdentity;
using PidfdCalls::pidfdOf;
using PidfdCalls::pidfdProcess;
using PidfdCalls::Told;
using PidfdCalls::waitThroughPidfd;

// The wait forms the library asks of a session's pidfd: a look that leaves the process
// be, and the one that reaps it.
constexpr int kLook = WEXITED | WNOHANG | WNOWAIT;
constexpr int kReap = WEXITED | WNOHANG;

// Whether an ECHILD a wait through pidfd got means that its process is gone (reaped by
// the host): only where the descriptor's fdinfo says so. A seccomp filter answers ECHILD
// as readily as any errno, for a process still there; and an older kernel that cannot
// tell has it taken for one still there.
bool goneByWait(int pidfd, int waitError)
{
    return waitError == ECHILD && pidfdProcess(pidfd) == -1;
}

// The folder of the library's own file, found from where this code was loaded (not
// from anything the host or the user says) when it was loaded: a host may change its
// folder afterwards, and may have loaded the library through a link elsewhere (a
// distribution's lib/libweftkit.so naming lib/oculora/libweftkit.so). Its path where it
// has one under PATH_MAX; otherwise (a host that loaded the library by a relative name
// in a folder deeper than that) a descriptor of it, kept from the load until the unload.
// Never destroyed, as a thread may enter a scan while the process exits: nothing of it
// lives on the heap, and the descriptor is closed at most once.
struct LibraryFolder
{
    char path[PATH_MAX] = {};
    std::atomic<int> fd{-1};
    FileIdentity identity;
};

LibraryFolder g_libraryFolder;

// Moves a descriptor to lowest or above (keeping close-on-exec): a host started with its
// standard descriptors closed would otherwise get one of the library's as its own
// stderr, and the session would read the host's end of the socket as its standard input.
// Only system calls: the spawned side uses it too.
int aboveStandard(int fd, int lowest)
{
    if (fd < 0 || fd >= lowest)
        return fd;
    const int moved = ::fcntl(fd, F_DUPFD_CLOEXEC, lowest);
    ::close(fd);
    return moved;
}

// The folder of the real file behind name, as a descriptor, following links from the
// folder they lie in; -1 when it cannot be had.
int openRealFolder(std::string name)
{
    int folder = AT_FDCWD;
    for (int links = 0; links < 40; ++links) {
        const size_t slash = name.rfind('/');
        const std::string within = slash == std::string::npos ? "." : slash == 0 ? "/" : name.substr(0, slash);
        const std::string base = slash == std::string::npos ? name : name.substr(slash + 1);
        const int next = ::openat(folder, within.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
        if (folder != AT_FDCWD)
            ::close(folder);
        if (next < 0)
            return -1;
        folder = next;
        std::string target(PATH_MAX, '\0');
        const ssize_t length = ::readlinkat(folder, base.c_str(), target.data(), target.size());
        if (length < 0)
            return folder; // the file itself
        target.resize(size_t(length));
        name = std::move(target);
    }
    ::close(folder);
    return -1;
}

void findLibraryFolder(LibraryFolder &found)
{
    Dl_info info{};
    if (::dladdr(reinterpret_cast<const void *>(&findLibraryFolder), &info) == 0 || !info.dli_fname)
        return;
    if (char *real = ::realpath(info.dli_fname, nullptr)) {
        const std::string path(real);
        std::free(real);
        const size_t slash = path.rfind('/');
        if (slash != std::string::npos && path.size() + sizeof "/weftkit-session" <= PATH_MAX) {
            path.copy(found.path, slash);
            return;
        }
    }
    // Above the standard descriptors: a host started with them closed keeps its own.
    const int kept = aboveStandard(openRealFolder(info.dli_fname), 3);
    found.identity = FileIdentity::of(kept);
    found.fd = kept;
}

// Found as the library is loaded; its descriptor closed as it is unloaded, if still the
// library's, so that a host loading and unloading it again and again keeps none of them.
struct LibraryFolderOfTheLoad
{
    LibraryFolderOfTheLoad() { findLibraryFolder(g_libraryFolder); }
    ~LibraryFolderOfTheLoad()
    {
        const int fd = g_libraryFolder.fd.exchange(-1);
        if (g_libraryFolder.identity.isOf(fd))
            ::close(fd);
    }
} g_libraryFolderOfTheLoad;

constexpr char kSessionProgram[] = "weftkit-session";

// A session's process, followed through its pidfd: the library never names it by its
// PID, so a host that reaps every child itself, ignores SIGCHLD or blocks it changes
// nothing, and no other process can ever be reached. A pidfd the host took over (closed,
// and its number reused) is left alone: the process is the host's to reap then.
class Child
{
public:
    Child() = default;
    // The process a clone just made (pid), by the pidfd the kernel wrote, while that is
    // still a pidfd: a host thread may have closed it and opened a file of its own under
    // its number meanwhile, which is then the host's, and the process too. A pidfd of the
    // clone's that refuses the wait (a filter put in front of the thread since the library
    // asked) can never reap its process: the process is killed through it, and the pidfd
    // closed. Its exit signal is SIGCHLD, so the host hears of it and reaps it as any
    // child of its own (or the kernel does, where the host ignores SIGCHLD); none is left
    // running, and none the host was never told of.
    static Child ofClone(int pidfd, pid_t pid)
    {
        Child child;
        const FileIdentity identity = FileIdentity::of(pidfd);
        siginfo_t info;
        // A pidfd answers as a child of ours, or as one the host has reaped already;
        // anything else is no pidfd, or one whose wait is refused, with ECHILD or 0 too.
        const bool answered = pidfd >= 0
                              && (waitThroughPidfd(pidfd, info, kLook) == 0 || goneByWait(pidfd, errno));
        if (answered && identity.isOf(pidfd)) {
            child.m_pidfd = pidfd;
            child.m_identity = identity;
        } else if (const Told told = pidfdOf(pidfd, pid); told != Told::No && identity.isOf(pidfd)) {
            // Where no fdinfo can tell, the kill's own answer does: a descriptor that is
            // no pidfd (a file the host put at its number) gets EBADF, and is left be.
            const bool pidfdAnswered =
                ::syscall(SYS_pidfd_send_signal, pidfd, SIGKILL, nullptr, 0) == 0 || errno == ESRCH;
            if (told == Told::Yes || pidfdAnswered)
                ::close(pidfd);
        }
        return child;
    }
    Child(Child &&other) noexcept
        : m_pidfd(std::exchange(other.m_pidfd, -1)), m_identity(other.m_identity)
    {
    }
    Child &operator=(Child &&other) noexcept
    {
        std::swap(m_pidfd, other.m_pidfd);
        std::swap(m_identity, other.m_identity);
        return *this;
    }
    ~Child()
    {
        // Not reaped: left to the host's own end. Only the manager's unload gets here
        // with one, after its bound.
        if (ours())
            ::close(m_pidfd);
    }

    bool valid() const { return m_pidfd >= 0; }
    // Readable once the process has ended; -1 when there is none.
    int pidfd() const { return ours() ? m_pidfd : -1; }

    // Waits up to bound for the process to end and reaps it (when the host has not
    // already: then there is nothing left to reap). True once it is gone, or no longer
    // the library's to follow (see reaped). Where poll is refused (a seccomp filter, with
    // an errno or an early 0), the kernel is asked again and again instead.
    bool reap(milliseconds bound)
    {
        if (m_pidfd < 0)
            return true;
        if (!ours()) {
            m_pidfd = -1;
            return true;
        }
        pollfd ended{m_pidfd, POLLIN, 0};
        const auto deadline = Clock::now() + bound;
        bool polling = true;
        for (;;) {
            const auto left = std::chrono::ceil<milliseconds>(deadline - Clock::now());
            if (polling) {
                const int polled = pollAnswered(&ended, 1, int(std::clamp<int64_t>(left.count(), 0, 60'000)));
                if (polled > 0)
                    return reaped();
                polling = polled == 0 || errno == EINTR;
                if (!polling)
                    continue;
            } else {
                if (reaped())
                    return true;
                if (left.count() > 0)
                    std::this_thread::sleep_for(std::min(left, milliseconds(5)));
            }
            if (Clock::now() >= deadline)
                return polling ? false : reaped();
        }
    }

    void kill() const
    {
        if (ours())
            ::syscall(SYS_pidfd_send_signal, m_pidfd, SIGKILL, nullptr, 0);
    }

private:
    bool ours() const { return m_pidfd >= 0 && m_identity.isOf(m_pidfd); }

    // Reaps the process if it has ended, without waiting; true once it is gone, or no
    // longer the library's to follow. The descriptor is asked again before the wait and
    // before the close, as a host thread may take its number over at any moment: one
    // the host has taken is left to it, and the process too. A wait refused (a filter put
    // in front of the thread since the session started, even one answering ECHILD for a
    // process still there, or 0 with nothing written) can never reap it: the process is
    // killed through its pidfd, which is closed, and is reaped by the host as SIGCHLD
    // tells it, as in ofClone.
    bool reaped()
    {
        if (!ours()) {
            m_pidfd = -1;
            return true;
        }
        siginfo_t info;
        const int waited = waitThroughPidfd(m_pidfd, info, kReap);
        if (waited == 0 && info.si_pid == 0)
            return false;
        const bool gone = waited == 0 || goneByWait(m_pidfd, errno);
        if (!ours()) {
            m_pidfd = -1;
            return true;
        }
        if (!gone)
            ::syscall(SYS_pidfd_send_signal, m_pidfd, SIGKILL, nullptr, 0);
        ::close(std::exchange(m_pidfd, -1));
        return true;
    }

    int m_pidfd = -1;
    FileIdentity m_identity;
};

// What the spawned side needs, all prepared before the clone: between the clone and
// the exec only system calls run. The spawned side opens and moves what it needs in its
// own table of descriptors, so that the host's keeps nothing of the spawn's to close.
struct SpawnPlan
{
    const char *program; // a path, or a name in folder
    int folder;          // -1: program is a path
    FileIdentity folderIdentity;
    char *const *argv;
    int socket;  // above 3
    int highestDescriptor; // the highest a host's descriptor can be, for a kernel without close_range
    int error = 0;
};

// The session's descriptors: its socket, its host's pidfd (when the kernel gives one),
// and, only until the exec, the folder its program is run from.
constexpr int kSessionSocket = 3;
constexpr int kSessionHost = 4;
constexpr int kSessionFolder = 5;

// Whether a session can be followed through pidfds here: reaped through its own in each
// form the library waits in, killed through it when it hangs, and given its host's to
// end with it (see PidfdCalls::followsThroughPidfds). A session started where its wait
// is refused could be neither reaped nor told from a file of the host's.
bool followsThroughPidfds()
{
    return PidfdCalls::followsThroughPidfds({kLook, kReap});
}

[[noreturn]] void spawnFailed(SpawnPlan *plan)
{
    plan->error = errno ? errno : EBADF;
    ::_exit(127);
}

int spawned(void *argument)
{
    auto *plan = static_cast<SpawnPlan *>(argument);
    // The host's signal dispositions and mask are not the session's: what the host
    // ignores or blocks (SIGCHLD, SIGPIPE, ...) is set back before the exec.
    struct sigaction byDefault{};
    byDefault.sa_handler = SIG_DFL;
    for (int s = 1; s < NSIG; ++s)
        if (s != SIGKILL && s != SIGSTOP)
            ::sigaction(s, &byDefault, nullptr);
    sigset_t none;
    ::sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    // The folder above the session's own descriptors, so that placing those never
    // overwrites it before it is placed itself; and still the library's folder.
    int folder = -1;
    if (plan->folder >= 0) {
        folder = ::fcntl(plan->folder, F_DUPFD_CLOEXEC, kSessionFolder + 1);
        if (folder < 0)
            spawnFailed(plan);
        if (!plan->folderIdentity.isOf(folder)) {
            errno = ENOENT;
            spawnFailed(plan);
        }
    }
    // /dev/null above the standard descriptors, so that each dup2 onto them makes a copy
    // without close-on-exec, even in a host started with its descriptor 0 closed.
    const int devNull = aboveStandard(::open("/dev/null", O_RDWR | O_CLOEXEC), 3);
    if (devNull < 0)
        spawnFailed(plan);
    // Standard descriptors set here, the socket as 3, nothing else of the host's.
    for (int fd = 0; fd < 3; ++fd)
        if (::dup2(devNull, fd) != fd)
            spawnFailed(plan);
    if (::dup2(plan->socket, kSessionSocket) != kSessionSocket
        || (folder >= 0 && (::dup2(folder, kSessionFolder) != kSessionFolder
                            || ::fcntl(kSessionFolder, F_SETFD, FD_CLOEXEC) != 0)))
        spawnFailed(plan);
    // The session watches its host itself: it ends with it, whatever copies of the
    // library's end of the socket the host's children hold. The host waits in the
    // clone until the exec, so this is the host's pidfd, not that of whoever inherits
    // the session later. A group of its own: a signal to the host's process group (a
    // terminal's Ctrl+C, a shell ending a job) is the host's to take or ignore.
    ::setsid();
    const int host = int(::syscall(SYS_pidfd_open, ::getppid(), 0));
    if (host < 0 || (host == kSessionHost ? ::fcntl(host, F_SETFD, 0)
                                          : ::dup2(host, kSessionHost) - kSessionHost) != 0)
        ::close(kSessionHost);
    // Where close_range is missing (kernels before 5.9) or refused (a seccomp filter),
    // every other descriptor is closed one by one.
    const int firstClosed = folder >= 0 ? kSessionFolder + 1 : kSessionFolder;
    if (::close_range(unsigned(firstClosed), ~0U, 0) != 0)
        for (int fd = firstClosed; fd <= plan->highestDescriptor; ++fd)
            ::close(fd);
    if (folder >= 0)
        ::syscall(SYS_execveat, kSessionFolder, plan->program, plan->argv, environ, 0);
    else
        ::execve(plan->program, plan->argv, environ);
    spawnFailed(plan);
}

// The highest descriptor the host can have open, for a kernel without close_range: the
// soft limit's last (never above the kernel's own ceiling, unless an administrator
// raised it), or one open above it, opened before the limit was lowered.
int highestDescriptor()
{
    constexpr rlim_t kKernelCeiling = 1 << 20;
    rlimit files{};
    if (::getrlimit(RLIMIT_NOFILE, &files) != 0)
        files.rlim_cur = kKernelCeiling;
    int highest = int(std::min(files.rlim_cur, kKernelCeiling)) - 1;
    if (DIR *open = ::opendir("/proc/self/fd")) {
        while (const dirent *entry = ::readdir(open))
            highest = std::max(highest, std::atoi(entry->d_name));
        ::closedir(open);
    }
    return highest;
}

// Starts program with the socket end as its descriptor 3 and /dev/null as its standard
// ones. clone with CLONE_VM and CLONE_VFORK, as posix_spawn does, and CLONE_PIDFD so the
// pidfd exists before the process can end: nothing runs in the host's image but the
// system calls above, whatever locks the host's other threads hold. The calling thread
// is held until the exec, with every signal blocked so that none of the host's
// handlers runs on the new process's stack.
Child spawnSession(const std::string &program, int folder, const FileIdentity &folderIdentity, int socket)
{
    // A child that could be neither reaped nor killed without naming its PID, or could not
    // end with its host, is never started: where the kernel cannot, there is no session.
    if (!followsThroughPidfds())
        return {};
    constexpr size_t kStack = 64 * 1024;
    void *stack = ::mmap(nullptr, kStack, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_STACK, -1, 0);
    if (stack == MAP_FAILED)
        return {};
    char *argv[] = {const_cast<char *>(program.c_str()), nullptr};
    SpawnPlan plan{program.c_str(), folder, folderIdentity, argv, socket, highestDescriptor()};
    sigset_t all, before;
    ::sigfillset(&all);
    ::pthread_sigmask(SIG_SETMASK, &all, &before);
    int pidfd = -1;
    const pid_t pid = ::clone(&spawned, static_cast<char *>(stack) + kStack,
                              CLONE_VM | CLONE_VFORK | CLONE_PIDFD | SIGCHLD, &plan, &pidfd);
    Child child = pid > 0 ? Child::ofClone(pidfd, pid) : Child();
    ::pthread_sigmask(SIG_SETMASK, &before, nullptr);
    ::munmap(stack, kStack);
    if (plan.error != 0) {
        // It never ran the session and is ending already.
        child.reap(std::chrono::seconds(1));
        return {};
    }
    return child;
}

// The caller's end of a session. Its process ends when the session is ended, when its
// socket closes (the host ended, whatever thread started it), or when it runs past a
// bound: then it is killed through its pidfd.
class SaneSession final
{
public:
    // Starts the session's program (a path, or a name in folder); false when it cannot
    // be had.
    bool start(const std::string &program, int folder, const FileIdentity &folderIdentity)
    {
        int ends[2];
        if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0)
            return false;
        m_fd = aboveStandard(ends[0], 3);
        m_identity = FileIdentity::of(m_fd);
        // Never 3 itself, so that the session's descriptor 3 is always a copy.
        const int theirs = aboveStandard(ends[1], kSessionSocket + 1);
        const FileIdentity theirIdentity = FileIdentity::of(theirs);
        if (m_fd >= 0 && theirs >= 0)
            m_child = spawnSession(program, folder, folderIdentity, theirs);
        // Closed here only while still the library's: a host thread may have closed it
        // and opened a file of its own under its number meanwhile.
        if (theirIdentity.isOf(theirs))
            ::close(theirs);
        return m_child.valid();
    }

    ~SaneSession()
    {
        if (ours())
            ::close(m_fd);
    }

    // The answer to a request, or nothing when the process ran past its bound, with no
    // word from it, or ended (even while a process of its own still holds its end):
    // then it is killed, and the session is over. A payload beyond headSize bytes goes
    // where place says (see receiveFrame).
    std::optional<std::string> call(milliseconds bound, const std::string &request, size_t headSize = kMaxFrame,
                                    const PlaceTail &place = {})
    {
        if (!ours() || !sendFrame(m_fd, Frame::Request, request))
            return fail();
        auto deadline = Clock::now() + bound;
        for (;;) {
            auto frame = receiveFrame(m_fd, deadline, m_child.pidfd(), headSize, place);
            if (!frame)
                return fail();
            if (frame->kind == Frame::Result)
                return std::move(frame->payload);
            int64_t allowed = 0;
            Reader(frame->payload) >> allowed;
            deadline = Clock::now() + milliseconds(allowed);
        }
    }

    // Hangs up and closes the session's end; its process leaves on its own. The
    // process, to be reaped once it has.
    Child end()
    {
        hangUp();
        return std::move(m_child);
    }

private:
    std::nullopt_t fail()
    {
        m_child.kill();
        hangUp();
        return std::nullopt;
    }

    bool ours() const { return m_fd >= 0 && m_identity.isOf(m_fd); }

    // A host that forked without exec has copies of this end that a close leaves open:
    // shutdown reaches every copy, and the session hears the hang-up all the same. A
    // descriptor the host has taken over is the host's.
    void hangUp()
    {
        if (!ours()) {
            m_fd = -1;
            return;
        }
        ::shutdown(m_fd, SHUT_RDWR);
        ::close(std::exchange(m_fd, -1));
    }

    int m_fd = -1;
    FileIdentity m_identity;
    Child m_child;
};

// The manager. Reached through the glue, under its lock, and under a lock of its own
// all the same: a source's callback may call back into it on the same thread.
class SaneManager final : public SourceManager
{
public:
    explicit SaneManager(SaneSessionSetup setup) : m_setup(std::move(setup)), m_bounds(m_setup.bounds) {}

    // Unloading the library ends the session, and waits for each process ended before
    // within the end's bound; none outlives the library unnoticed, and nothing throws.
    ~SaneManager() override
    {
        const std::lock_guard lock(m_lock);
        try {
            endSession();
        } catch (...) {
        }
        for (Child &child : m_ending) {
            if (!child.reap(m_bounds.end)) {
                child.kill();
                child.reap(m_bounds.end);
            }
        }
    }

    int16_t entry(const Identity &, Identity *dest, uint32_t group, uint16_t type, uint16_t message,
                  void *data) override
    {
        const std::lock_guard lock(m_lock);
        // Processes ended before (a session killed past its bound) are reaped by the
        // next call that comes, never by a thread of the library's.
        reapEnded();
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
    std::optional<std::string> call(milliseconds bound, const std::string &request, size_t headSize = kMaxFrame,
                                    const PlaceTail &place = {})
    {
        if (!m_session)
            return std::nullopt;
        auto answer = m_session->call(bound, request, headSize, place);
        if (!answer) {
            // Past its bound, or gone: killed (by the session's call), given a moment to
            // go, and otherwise reaped by a later call.
            dropSession(kKilledBound);
            m_deviceOpen = false;
            m_posted = MSG_NULL;
        }
        return answer;
    }

    // How long a killed process is waited for before it is left to the next call.
    static constexpr milliseconds kKilledBound{1000};

    // Lets the session's process go: it leaves once its end closes, and is reaped
    // within bound, or later.
    void dropSession(milliseconds bound)
    {
        if (!m_session)
            return;
        Child child = m_session->end();
        m_session.reset();
        if (!child.reap(bound)) {
            child.kill();
            m_ending.push_back(std::move(child));
        }
    }

    void reapEnded()
    {
        std::erase_if(m_ending, [](Child &child) { return child.reap(milliseconds(0)); });
    }

    int16_t openManager() { return startSane() ? TWRC_SUCCESS : TWRC_FAILURE; }

    // A session of its own program, SANE opened there; a failure to start one is a
    // failure code.
    bool startSane()
    {
        if (m_session)
            return true;
        // The program beside the library: by its path, or by its name in the folder kept
        // from the load (the spawn makes sure its copy of that descriptor is the folder).
        std::string program = m_setup.program;
        int folder = -1;
        if (program.empty() && g_libraryFolder.path[0] != '\0')
            program = std::string(g_libraryFolder.path) + "/" + kSessionProgram;
        else if (program.empty() && (folder = g_libraryFolder.fd) >= 0)
            program = kSessionProgram;
        m_session = std::make_unique<SaneSession>();
        if (program.empty() || !m_session->start(program, folder, g_libraryFolder.identity)) {
            dropSession(kKilledBound);
            return false;
        }
        const auto initialized =
            call(m_bounds.call, pack(uint8_t(Request::Init), m_setup.saneLibrary, int64_t(m_bounds.call.count()),
                                     int64_t(m_bounds.end.count())));
        bool good = false;
        if (initialized)
            Reader(*initialized) >> good;
        if (!good)
            dropSession(m_bounds.end);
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
        std::vector<std::string> names;
        std::vector<std::string> descriptions; // UTF-8
    };

    Devices devices()
    {
        Devices found;
        if (const auto answer = call(m_bounds.call, pack(uint8_t(Request::Devices)))) {
            Reader in(*answer);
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
        if (found.names.empty())
            return TWRC_FAILURE;
        QStringList descriptions;
        for (const std::string &text : found.descriptions)
            descriptions << QString::fromStdString(text);
        const int index = Runtime::REALChooseScanDevice(descriptions);
        if (index < 0)
            return TWRC_CANCEL;
        if (size_t(index) >= found.names.size())
            return TWRC_FAILURE;
        chosen->id = uint32_t(index + 1);
        chosen->productName = QByteArray::fromStdString(found.names[size_t(index)]);
        chosen->productFamily = "SANE";
        return TWRC_SUCCESS;
    }

    int16_t openSource(Identity *source)
    {
        if (!source || !startSane())
            return TWRC_FAILURE;
        closeDevice();
        std::string name = source->productName.toStdString();
        if (source->id == 0 || name.empty()) {
            // Nobody chose: the first device.
            const std::vector<std::string> names = devices().names;
            if (names.empty())
                return TWRC_FAILURE;
            name = names.front();
            source->id = 1;
            source->productName = QByteArray::fromStdString(name);
        }
        bool opened = false;
        if (const auto answer = call(m_bounds.call, pack(uint8_t(Request::Open), name)))
            Reader(*answer) >> opened;
        m_deviceOpen = opened;
        return m_deviceOpen ? TWRC_SUCCESS : TWRC_FAILURE;
    }

    void closeDevice()
    {
        if (m_deviceOpen)
            call(m_bounds.end, pack(uint8_t(Request::Close)));
        m_deviceOpen = false;
        m_posted = MSG_NULL;
    }

    void endSession()
    {
        closeDevice();
        if (m_session)
            call(m_bounds.end, pack(uint8_t(Request::Exit)));
        dropSession(m_bounds.end);
    }

    int16_t imageInfo(ImageInfo *info)
    {
        const auto answer = call(m_bounds.call, pack(uint8_t(Request::Info)));
        if (!answer)
            return TWRC_FAILURE;
        bool good = false;
        int32_t format = 0, width = 0, lines = 0, depth = 0;
        double resolution = 72;
        Reader in(*answer);
        in >> good >> format >> width >> lines >> depth >> resolution;
        if (!good || !in.good())
            return TWRC_FAILURE;
        info->xResolution = info->yResolution = resolution;
        info->width = width;
        info->length = lines;
        info->bitsPerPixel = int16_t(depth * (format == SANE_FRAME_RGB ? 3 : 1));
        return TWRC_SUCCESS;
    }

    int16_t transfer(int32_t *picture)
    {
        // The answer, then the picture's rows, read straight into the picture: a large
        // scan is never held twice. The picture is made in the session's process by
        // ScanFrames, within its cap; what comes back is checked all the same: its rows
        // must be all that follows.
        constexpr size_t kAnswerSize = sizeof(int16_t) + 3 * sizeof(int32_t);
        QImage image;
        auto placePicture = [&image](const std::string &head, size_t size) -> char * {
            Reader in(head);
            int16_t rc = TWRC_FAILURE;
            int32_t dpi = 72, width = 0, height = 0;
            in >> rc >> dpi >> width >> height;
            if (!in.good() || rc != TWRC_XFERDONE || width <= 0 || height <= 0 || width > 32767 || height > 32767
                || uint64_t(width) * uint64_t(height) * 4 != size)
                return nullptr;
            image = QImage(width, height, QImage::Format_ARGB32);
            if (image.isNull() || size_t(image.bytesPerLine()) != size_t(width) * 4)
                return nullptr;
            return reinterpret_cast<char *>(image.bits());
        };
        const auto answer = call(m_bounds.call, pack(uint8_t(Request::Scan)), kAnswerSize, placePicture);
        if (!answer)
            return TWRC_FAILURE;
        Reader in(*answer);
        int16_t rc = TWRC_FAILURE;
        int32_t dpi = 72, width = 0, height = 0;
        in >> rc >> dpi >> width >> height;
        if (!in.good())
            return TWRC_FAILURE;
        if (rc != TWRC_XFERDONE)
            return rc == TWRC_CANCEL ? TWRC_CANCEL : TWRC_FAILURE;
        if (image.isNull() || image.width() != width || image.height() != height)
            return TWRC_FAILURE;
        auto handle = std::make_unique<QD::PicHandle>();
        handle->frame = image.rect();
        handle->hRes = handle->vRes = dpi;
        handle->image = std::move(image);
        *picture = Handles::add(std::move(handle));
        return TWRC_XFERDONE;
    }

    std::recursive_mutex m_lock;
    SaneSessionSetup m_setup;
    SaneBounds m_bounds;
    std::unique_ptr<SaneSession> m_session; // from the manager's open or a source's open to its close
    std::vector<Child> m_ending;             // killed, not reaped yet
    bool m_deviceOpen = false;
    uint16_t m_posted = MSG_NULL;
    Callback m_callback;
};

} // namespace

std::unique_ptr<SourceManager> makeSaneManager(SaneSessionSetup setup)
{
    return std::make_unique<SaneManager>(std::move(setup));
}

std::unique_ptr<SourceManager> makeSaneManager()
{
    return makeSaneManager(SaneSessionSetup{});
}

} // namespace Weftkit::Twain
