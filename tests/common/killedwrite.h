#pragma once

#include <array>
#include <cerrno>
#include <csignal>
#include <cstddef>
#include <functional>
#include <iterator>

#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

// From now on the kernel kills this process the moment it makes any of these system
// calls. Nothing is allocated: it may run between fork and exec.
template <std::size_t N>
inline bool killAtCalls(const std::array<int, N> &calls)
{
    std::array<sock_filter, N + 3> filter{};
    filter[0] = {BPF_LD | BPF_W | BPF_ABS, 0, 0, offsetof(seccomp_data, nr)};
    for (std::size_t i = 0; i < N; ++i)
        filter[i + 1] = {BPF_JMP | BPF_JEQ | BPF_K, static_cast<__u8>(N - i), 0, static_cast<__u32>(calls[i])};
    filter[N + 1] = {BPF_RET | BPF_K, 0, 0, SECCOMP_RET_ALLOW};
    filter[N + 2] = {BPF_RET | BPF_K, 0, 0, SECCOMP_RET_KILL_PROCESS};
    const sock_fprog program{static_cast<unsigned short>(filter.size()), filter.data()};
    return ::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 && ::prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) == 0;
}

// From now on the kernel kills this process the moment it renames a file: what a run
// of the program killed between writing its temporary file and renaming it into place
// leaves on disk, made for real. For a child process, after fork (also before exec: the
// rule holds in the program it runs). False when it could not be set.
inline bool killAtRename()
{
#ifdef __NR_rename
    return killAtCalls(std::array<int, 3>{__NR_rename, __NR_renameat, __NR_renameat2});
#else
    return killAtCalls(std::array<int, 2>{__NR_renameat, __NR_renameat2});
#endif
}

// The same the moment it copies bytes from one file into another (in the kernel, as
// file copies do): what a run of the program killed in the middle of a copy leaves.
inline bool killAtCopy()
{
    return killAtCalls(std::array<int, 3>{__NR_copy_file_range, __NR_sendfile, __NR_splice});
}

// Runs a write in a child process killed as it renames (above). True when the child
// died there.
inline bool writeKilledBeforeRename(const std::function<void()> &write, bool (*killAt)() = killAtRename)
{
    const pid_t child = ::fork();
    if (child < 0)
        return false;
    if (child == 0) {
        if (!killAt())
            ::_exit(2);
        write();
        ::_exit(0); // never renamed anything
    }
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    return WIFSIGNALED(status) && WTERMSIG(status) == SIGSYS;
}

// The same, killed as it copies (above). True when the child died there.
inline bool copyKilledHalfway(const std::function<void()> &copy)
{
    return writeKilledBeforeRename(copy, killAtCopy);
}
