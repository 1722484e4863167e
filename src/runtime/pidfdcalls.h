#pragma once

// The system calls by which the program and the plug-in follow a child of theirs through
// its pidfd, and the checks that tell the kernel's answers from a seccomp filter's. One
// copy for both: the plug-in links nothing of the program, so this is a header of system
// calls alone (no Qt, no allocation), safe to call on any thread at any time.

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <optional>

#include <fcntl.h>
#include <signal.h>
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

// The descriptors open just before a call that makes one, each with the file it was. The
// kernel answers such a call with the lowest number free at that moment: one free before,
// or one another thread closed meanwhile (its file is then another). A seccomp filter
// answering in the kernel's place gives a number the process holds (0, or a pidfd of its
// own), still the file it was. Host threads may open many descriptors meanwhile, so the
// kernel's number can lie well past the lowest free ones: the first kWindow numbers are
// seen, on the stack, as this may run on any thread of a host.
class DescriptorsBefore
{
public:
    static constexpr int kWindow = 512;
    enum class Was { Free, TheSameFile, AnotherFile, NotSeen };

    DescriptorsBefore()
    {
        rlimit files{};
        const rlim_t limit = ::getrlimit(RLIMIT_NOFILE, &files) == 0 ? files.rlim_cur : rlim_t(kWindow);
        m_seen = int(std::min<rlim_t>(limit, kWindow));
        for (int fd = 0; fd < m_seen; ++fd)
            m_files[fd] = FileIdentity::of(fd);
    }
    // What fd was before the call, against what it is now.
    Was before(int fd) const
    {
        if (fd < 0 || fd >= m_seen)
            return Was::NotSeen;
        if (m_files[fd].inode == 0)
            return Was::Free;
        return m_files[fd].isOf(fd) ? Was::TheSameFile : Was::AnotherFile;
    }

private:
    FileIdentity m_files[kWindow];
    int m_seen = 0;
};

// A pidfd of pid that pidfd_open made, or -1 (errno set). An answer that is still the file
// it was before the call is a filter's number (0, or a pidfd the process holds): it is not
// asked again, and nothing is closed. A number free before is the call's, unless fdinfo
// says it is no pidfd of pid (another thread closed the call's and put a file of its own
// on the number meanwhile). A number that was another file before, or lies past those
// seen, is the call's only where fdinfo says it is a pidfd of pid, and for this very
// process not even then where not seen (the host may hold one of its own there). Where no
// fdinfo can be read (no /proc), only a number free before is taken. What is not taken is
// left open: it is no longer known to be ours to close.
inline int openMade(pid_t pid)
{
    const DescriptorsBefore before;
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
// asked, and only while it is still the same file. Asked of no child, the question itself
// leaves none behind.
inline bool followsThroughPidfds(std::initializer_list<int> waitForms)
{
    if (::syscall(SYS_pidfd_open, pid_t(0), 0) >= 0 || errno != EINVAL)
        return false;
    if (::syscall(SYS_pidfd_send_signal, -1, 0, nullptr, 0) == 0 || errno != EBADF)
        return false;
    const int own = openMade(::getpid());
    if (own < 0)
        return false;
    const FileIdentity identity = FileIdentity::of(own);
    bool follows = true;
    for (const int form : waitForms)
        follows = follows && kernelAnswersOwnWait(own, form);
    follows = follows && ::syscall(SYS_pidfd_send_signal, own, 0, nullptr, 0) == 0;
    if (identity.isOf(own))
        ::close(own);
    return follows;
}

} // namespace PidfdCalls
