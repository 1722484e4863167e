#pragma once

// The system calls by which the program and the plug-in follow a child of theirs through
// its pidfd, and the checks that tell the kernel's answers from a seccomp filter's. One
// copy for both: the plug-in links nothing of the program, so this is a header of system
// calls alone (no Qt, no allocation), safe to call on any thread at any time.

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <optional>

#include <fcntl.h>
#include <signal.h>
#include <sys/epoll.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/types.h>
#include <sys/vfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include <linux/magic.h>

namespace PidfdCalls {

// Whether a descriptor still is the file it was when it was taken: a host may close any
// descriptor and open another that gets its number (a daemon closing all it has), or
// dup2 a file of its own over it. Only a descriptor still ours is closed, signalled or run.
// Many descriptions share one identity where the file is a pidfd or another anonymous
// one (see DescriptionWatch): there it tells only that the descriptor is no other file.
struct FileIdentity
{
    dev_t device = 0;
    ino_t inode = 0;

    static FileIdentity of(int fd)
    {
        struct stat st{};
        return fd >= 0 && ::fstat(fd, &st) == 0 ? FileIdentity{st.st_dev, st.st_ino} : FileIdentity{};
    }
    bool isOf(int fd) const
    {
        const FileIdentity now = of(fd);
        return fd >= 0 && inode != 0 && now.device == device && now.inode == inode;
    }
};

// The process a pidfd stands for, as the kernel tells in the descriptor's fdinfo: the
// last of its "NSpid:" line (the PID in the process's own namespace, which is this one's,
// wherever /proc was mounted), or its "Pid:" line on a kernel without the other; -1 once
// the process is gone, reaped by anyone (older kernels go on showing its number, which
// reads as still there); 0 where the descriptor is no pidfd of a process this /proc
// shows (no such line, no descriptor open). Nothing where no fdinfo can be read at all:
// no /proc (a chroot, a sandbox without it), a file system over it that is no procfs, or
// one left from another PID namespace, where this process has no "self". That says
// nothing of the descriptor.
inline std::optional<long> pidfdProcess(int fd)
{
    const int folder = ::open("/proc/self/fdinfo", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder < 0)
        return std::nullopt;
    struct statfs mounted{};
    if (::fstatfs(folder, &mounted) != 0 || mounted.f_type != PROC_SUPER_MAGIC) {
        ::close(folder);
        return std::nullopt;
    }
    char name[16];
    std::snprintf(name, sizeof name, "%d", fd);
    const int info = fd >= 0 ? ::openat(folder, name, O_RDONLY | O_CLOEXEC) : -1;
    const int notOpened = info < 0 && fd >= 0 ? errno : ENOENT;
    ::close(folder);
    // A descriptor that is not open has no fdinfo; one this process may not read says
    // nothing.
    if (info < 0)
        return notOpened == ENOENT ? std::optional<long>(0) : std::nullopt;
    char text[1024];
    const ssize_t length = ::read(info, text, sizeof text - 1);
    ::close(info);
    if (length <= 0)
        return 0;
    text[length] = '\0';
    long found = 0;
    for (char *line = text; line && *line;) {
        char *next = std::strchr(line, '\n');
        if (next)
            *next++ = '\0';
        const bool nsPid = std::strncmp(line, "NSpid:", 6) == 0;
        if (nsPid || (found == 0 && std::strncmp(line, "Pid:", 4) == 0)) {
            char *at = line + (nsPid ? 6 : 4);
            for (char *end = at;; at = end) {
                const long number = std::strtol(at, &end, 10);
                if (end == at)
                    break;
                found = number;
            }
            if (nsPid)
                break;
        }
        line = next;
    }
    return found;
}

// Whether fd is a pidfd of process pid, as its fdinfo tells; or that it cannot be told.
enum class Told { Yes, No, CannotTell };
inline Told pidfdOf(int fd, pid_t pid)
{
    const std::optional<long> process = pidfdProcess(fd);
    if (!process)
        return Told::CannotTell;
    return pid > 0 && *process == pid ? Told::Yes : Told::No;
}

// Whether a descriptor number still holds the open file description it held when it was
// watched. A file's identity (its device and inode) cannot tell: every pidfd of one process
// shares one inode (pidfs, Linux 6.9), and before that every pidfd shared the one anonymous
// inode with eventfds, timerfds and the like, so a host thread that closes one and opens
// another gets "the same file" back. An epoll instance keys what it watches by description
// and number together, and forgets a description as soon as it is closed for good: adding
// the number again is refused (EEXIST) exactly while it still holds the description
// watched. kcmp(KCMP_FILE) would tell as much, but container sandboxes refuse it (Docker's
// default filter, without CAP_SYS_PTRACE) and some kernels lack it, and it needs a copy of
// each description kept across the call; epoll is in every event loop's sandbox, and one
// descriptor watches any number. Its answers are taken only once the kernel's own refusal
// to watch the instance itself (EINVAL) has been seen: a filter answering every add with 0
// would otherwise say "another" of the very description watched.
class DescriptionWatch
{
public:
    enum class Watched { Yes, Closed, CannotTell };
    enum class Still { Same, Another, CannotTell };

    DescriptionWatch() = default;
    ~DescriptionWatch()
    {
        if (m_epoll >= 0)
            ::close(m_epoll);
    }
    DescriptionWatch(const DescriptionWatch &) = delete;
    DescriptionWatch &operator=(const DescriptionWatch &) = delete;

    // Watches the description fd holds now: Closed where fd is open no longer (a host
    // thread closed it meanwhile); CannotTell where it cannot be watched (a file that
    // cannot be polled, no epoll here, or one whose answers are not the kernel's).
    Watched watch(int fd)
    {
        if (fd < 0 || !usable() || fd == m_epoll)
            return Watched::CannotTell;
        if (add(fd))
            return Watched::Yes;
        return errno == EBADF ? Watched::Closed : Watched::CannotTell;
    }
    // Whether fd, watched, still holds that description (once asked, it is watched as it
    // is now).
    Still still(int fd)
    {
        if (fd < 0 || m_epoll < 0 || m_unusable || fd == m_epoll)
            return Still::CannotTell;
        if (add(fd))
            return Still::Another;
        return errno == EEXIST ? Still::Same : Still::CannotTell;
    }
    // Its own descriptor, -1 while it has none.
    int descriptor() const { return m_epoll; }

private:
    bool usable()
    {
        if (m_epoll < 0 && !m_unusable) {
            m_epoll = ::epoll_create1(EPOLL_CLOEXEC);
            m_unusable = m_epoll < 0 || add(m_epoll) || errno != EINVAL;
        }
        return !m_unusable;
    }
    bool add(int fd) const
    {
        epoll_event watched{};
        watched.data.fd = fd;
        return ::epoll_ctl(m_epoll, EPOLL_CTL_ADD, fd, &watched) == 0;
    }

    int m_epoll = -1;
    bool m_unusable = false;
};

// The descriptors open just before a call that makes one. The kernel answers such a call
// with the lowest number free at that moment, always below the descriptor limit: one free
// before, or one another thread closed meanwhile. A seccomp filter answering in the
// kernel's place gives a number the process holds (0, or a pidfd of its own), still the
// description it was. Host threads may open many descriptors meanwhile, and a host may
// hold thousands, so the kernel's number can lie well past the lowest free ones: every
// open number is seen, from the listing of /proc/self/fd, the first kCovered of them one
// by one and the rest by the highest (a number past every open one was free). Where /proc
// cannot be listed, the numbers up to the limit (at most kCovered) are asked one by one.
// What an open number held only matters where it may be the very pidfd the call answers
// with: a pidfd (by its file system, or its name on kernels where pidfds are anonymous
// inodes), which is watched for its description; anything else is another file than a
// pidfd there after the call. All of it on the stack, as this may run on any thread of a
// host, in a few kilobytes.
class DescriptorsBefore
{
public:
    static constexpr int kCovered = 1 << 15;
    enum class Was { Free, TheSameFile, AnotherFile, NotSeen };

    // Watches through watch, which the caller keeps at least as long as this.
    explicit DescriptorsBefore(DescriptionWatch &watch) : m_watch(watch)
    {
        if (!listed())
            probed();
    }
    DescriptorsBefore(const DescriptorsBefore &) = delete;
    DescriptorsBefore &operator=(const DescriptorsBefore &) = delete;

    // What fd was before the call, against what it is now.
    Was before(int fd)
    {
        if (fd < 0)
            return Was::NotSeen;
        if (fd >= m_covered)
            return m_complete && fd > m_highest ? Was::Free : Was::NotSeen;
        switch (state(fd)) {
        case Free:
            return Was::Free;
        case Open:
            return Was::AnotherFile;
        case Watched:
            switch (m_watch.still(fd)) {
            case DescriptionWatch::Still::Same:
                return Was::TheSameFile;
            case DescriptionWatch::Still::Another:
                return Was::AnotherFile;
            case DescriptionWatch::Still::CannotTell:
                return Was::NotSeen;
            }
            return Was::NotSeen;
        default:
            return Was::NotSeen;
        }
    }

private:
    // Free, open with no pidfd on it, a pidfd (or what may be one) watched, or one that
    // could not be watched.
    enum State : unsigned char { Free = 0, Open = 1, Watched = 2, Unwatched = 3 };

    State state(int fd) const { return State((m_states[fd / 4] >> (fd % 4 * 2)) & 3); }
    void set(int fd, State state)
    {
        m_states[fd / 4] = (unsigned char)((m_states[fd / 4] & ~(3 << (fd % 4 * 2))) | (state << (fd % 4 * 2)));
    }

    // Every open number, from the listing of /proc/self/fd; false where it cannot be had.
    bool listed()
    {
        const int listing = ::open("/proc/self/fd", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (listing < 0)
            return false;
        struct statfs mounted{};
        bool read = ::fstatfs(listing, &mounted) == 0 && mounted.f_type == PROC_SUPER_MAGIC;
        alignas(8) char entries[2048];
        for (long length; read && (length = ::syscall(SYS_getdents64, listing, entries, sizeof entries)) != 0;) {
            if (length < 0) {
                read = false;
                break;
            }
            for (long at = 0; at < length;) {
                struct Entry
                {
                    unsigned long long inode;
                    long long offset;
                    unsigned short length;
                    unsigned char type;
                    char name[1];
                };
                const auto *entry = reinterpret_cast<const Entry *>(entries + at);
                at += entry->length;
                char *end = nullptr;
                const long number = std::strtol(entry->name, &end, 10);
                if (end == entry->name || *end != '\0' || number < 0 || number > INT_MAX)
                    continue;
                const int fd = int(number);
                // The listing's own, and the watch's, are no descriptors of the caller's.
                if (fd == listing || fd == m_watch.descriptor())
                    continue;
                m_highest = std::max(m_highest, fd);
                if (fd < kCovered)
                    set(fd, looked(fd, listing));
            }
        }
        ::close(listing);
        if (!read) {
            std::memset(m_states, 0, sizeof m_states);
            m_highest = -1;
            return false;
        }
        m_covered = kCovered;
        m_complete = true;
        return true;
    }

    // Where /proc cannot be listed: the numbers below the limit, one by one. No fdinfo
    // can tell what a descriptor is then, so only a number free before is taken, and
    // what an open one held does not matter.
    void probed()
    {
        rlimit files{};
        const rlim_t limit = ::getrlimit(RLIMIT_NOFILE, &files) == 0 ? files.rlim_cur : rlim_t(kCovered);
        m_covered = int(std::min<rlim_t>(limit, kCovered));
        for (int fd = 0; fd < m_covered; ++fd)
            if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) {
                set(fd, Open);
                m_highest = fd;
            }
    }

    // What an open number holds: a pidfd, watched, or anything else.
    State looked(int fd, int listing)
    {
        constexpr long kPidfsMagic = 0x50494446; // PID_FS_MAGIC, Linux 6.9
        struct statfs held{};
        if (::fstatfs(fd, &held) != 0)
            return errno == EBADF ? Free : watched(fd);
        if (long(held.f_type) == ANON_INODE_FS_MAGIC) {
            // Before pidfs, pidfds are anonymous inodes, named so.
            char name[16];
            std::snprintf(name, sizeof name, "%d", fd);
            char link[32] = {};
            const ssize_t length = ::readlinkat(listing, name, link, sizeof link - 1);
            if (length >= 0 && std::strcmp(link, "anon_inode:[pidfd]") != 0)
                return Open;
        } else if (long(held.f_type) != kPidfsMagic) {
            return Open;
        }
        return watched(fd);
    }
    // A number closed since it was listed is free: the call may get it.
    State watched(int fd)
    {
        switch (m_watch.watch(fd)) {
        case DescriptionWatch::Watched::Yes:
            return Watched;
        case DescriptionWatch::Watched::Closed:
            return Free;
        case DescriptionWatch::Watched::CannotTell:
            break;
        }
        return Unwatched;
    }

    DescriptionWatch &m_watch;
    unsigned char m_states[kCovered / 4] = {};
    int m_covered = 0;       // the numbers below are seen one by one
    int m_highest = -1;      // the highest open one
    bool m_complete = false; // every open number was seen
};

// A pidfd of pid that pidfd_open made, or -1 (errno set). An answer that is still the
// description it was before the call is a filter's number (0, or a pidfd the process
// holds): it is not asked again, and nothing is closed. A number free before is the
// call's, unless fdinfo says it is no pidfd of pid (another thread closed the call's and
// put a file of its own on the number meanwhile). A number that held another description
// before is the call's only where fdinfo says it is a pidfd of pid. One whose description
// before cannot be told (past the numbers seen one by one, or a pidfd that could not be
// watched) is the call's only where fdinfo says so and pid is not this very process (the
// host may hold one of its own there). Where no fdinfo can be read (no /proc), only a
// number free before is taken. What is not taken is left open: it is no longer known to
// be ours to close. The pidfd made is watched through watch, where one is given, for the
// caller to tell later whether it still holds it.
inline int openMade(pid_t pid, DescriptionWatch *watch = nullptr)
{
    DescriptionWatch own;
    DescriptionWatch &used = watch ? *watch : own;
    DescriptorsBefore before(used);
    const int fd = int(::syscall(SYS_pidfd_open, pid, 0));
    if (fd < 0)
        return -1;
    const Told told = pidfdOf(fd, pid);
    bool made = false;
    switch (before.before(fd)) {
    case DescriptorsBefore::Was::Free:
        made = told != Told::No;
        break;
    case DescriptorsBefore::Was::AnotherFile:
        made = told == Told::Yes;
        break;
    case DescriptorsBefore::Was::NotSeen:
        made = told == Told::Yes && pid != ::getpid();
        break;
    case DescriptorsBefore::Was::TheSameFile:
        break;
    }
    if (!made) {
        errno = EBADF;
        return -1;
    }
    // Watched from here on: asking adds it (or finds it added, where the number was
    // watched before and asked already).
    if (watch && watch->still(fd) == DescriptionWatch::Still::CannotTell)
        (void)watch->watch(fd);
    return fd;
}

// A wait through pidfd in form, its siginfo filled with a marker first: the kernel writes
// the siginfo with every answer of waitid (si_signo 0 or SIGCHLD), its errors too; a
// seccomp filter answers with a number alone and leaves the marker. An answer of 0 the
// kernel did not write is a refusal (-1 with EPERM), as the filter's errors are: it says
// neither that the process runs on nor that it ended.
inline int waitThroughPidfd(int pidfd, siginfo_t &info, int form)
{
    int waited;
    do {
        std::memset(&info, 0xff, sizeof info);
        waited = ::waitid(idtype_t(P_PIDFD), id_t(pidfd), &info, form);
    } while (waited < 0 && errno == EINTR);
    if (waited == 0 && info.si_signo != 0 && info.si_signo != SIGCHLD) {
        errno = EPERM;
        return -1;
    }
    return waited;
}

// Whether the kernel itself answered a wait through pidfd of this very process in the
// form given: ECHILD, as this process is no child of its own, with the siginfo written
// (zeros). A filter answering ECHILD, as the kernel does here, is told apart all the same.
inline bool kernelAnswersOwnWait(int own, int form)
{
    siginfo_t info;
    return waitThroughPidfd(own, info, form) < 0 && errno == ECHILD && info.si_signo == 0 && info.si_code == 0
           && info.si_pid == 0;
}

// Whether a child can be followed through its pidfd here: reaped through it (a wait
// through a pidfd, 5.4 and later, in each form given), killed through it when it hangs
// (pidfd_send_signal, 5.1) and had at all (pidfd_open, 5.3). Each call is asked of a
// pidfd of this very process, which is no child of its own, and only the kernel's own
// calls answer as they do then (the wait ECHILD with its siginfo written, signal 0
// reaching it). A kernel without a call, or a filter that refuses it with whatever errno
// (ENOSYS, EPERM, the EBADF a descriptor that is no pidfd gets, even the kernel's own
// ECHILD), answers otherwise. A filter may also answer in the kernel's place with
// success: pidfd_open is first asked for no process, which only the kernel's call answers
// with EINVAL, and signal 0 for no descriptor, which it answers with EBADF (a signal
// answered 0 unsent would leave a child that hangs unkilled). pidfd_open's answer for
// this process must be a pidfd the call made (see openMade); only that is closed, once
// asked, and only while it still holds the description made. Asked of no child, the question itself
// leaves none behind.
inline bool followsThroughPidfds(std::initializer_list<int> waitForms)
{
    if (::syscall(SYS_pidfd_open, pid_t(0), 0) >= 0 || errno != EINVAL)
        return false;
    if (::syscall(SYS_pidfd_send_signal, -1, 0, nullptr, 0) == 0 || errno != EBADF)
        return false;
    DescriptionWatch watch;
    const int own = openMade(::getpid(), &watch);
    if (own < 0)
        return false;
    const FileIdentity identity = FileIdentity::of(own);
    bool follows = true;
    for (const int form : waitForms)
        follows = follows && kernelAnswersOwnWait(own, form);
    follows = follows && ::syscall(SYS_pidfd_send_signal, own, 0, nullptr, 0) == 0;
    // A host thread may have closed it and opened a pidfd of its own process on its
    // number meanwhile: the same inode. Where no watch could be had, the identity is all
    // there is to go by.
    const DescriptionWatch::Still still = watch.still(own);
    if (still == DescriptionWatch::Still::Same || (still == DescriptionWatch::Still::CannotTell && identity.isOf(own)))
        ::close(own);
    return follows;
}

} // namespace PidfdCalls
