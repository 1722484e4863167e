#pragma once

// /proc covered by an empty file system of its own, as a process finds it in a sandbox
// or chroot without one (bwrap without --proc) or with one left from a dead namespace:
// for the tests of what the program and the plug-in do where no fdinfo can be read.

#include <algorithm>
#include <array>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "common/rerunalone.h"
#include "plugin/pidnamespace.h"

namespace CoveredProc {

// Gives this process a mount namespace of its own, every mount in it private, so that
// nothing mounted there is seen outside. It needs the right to mount: root's, or that of
// the first user of a user namespace of its own. Only system calls, on a process with
// one thread (a namespace is a thread's own). Answers 0, or why it failed (an errno).
inline int enterPrivateMountNamespace()
{
    if (::unshare(CLONE_NEWNS) != 0)
        return errno;
    return ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0 ? 0 : errno;
}

// An empty tmpfs over /proc, in this process's mount namespace; where keepAt is given,
// the real /proc stays reachable there (for the test's own looks), bound before it is
// covered. Answers 0 or an errno.
inline int cover(const char *keepAt = nullptr)
{
    if (keepAt && ::mount("/proc", keepAt, nullptr, MS_BIND | MS_REC, nullptr) != 0)
        return errno;
    return ::mount("oculora-test", "/proc", "tmpfs", MS_NOSUID | MS_NODEV | MS_NOEXEC, "size=16k,mode=0755") == 0
               ? 0
               : errno;
}

// /proc as it was before cover().
inline int uncover()
{
    return ::umount2("/proc", MNT_DETACH) == 0 ? 0 : errno;
}

// The descriptors this process has open, told without /proc.
inline std::vector<int> openDescriptors()
{
    rlimit files{};
    const rlim_t limit = ::getrlimit(RLIMIT_NOFILE, &files) == 0 ? std::min<rlim_t>(files.rlim_cur, 1 << 20) : 1024;
    std::vector<int> open;
    for (int fd = 0; rlim_t(fd) < limit; ++fd)
        if (::fcntl(fd, F_GETFD) >= 0)
            open.push_back(fd);
    return open;
}

// For a test that runs where /proc cannot be read: the first call runs this test again,
// alone, in a new process of this program that finds /proc covered, in a mount namespace
// of its own (made through a user namespace of its own where this user may not mount:
// it stays the same user there, with no more rights over files than outside). It waits
// for that run (its output is this test's, a failure there fails this one) and answers
// false; the test then returns. In that run it answers true, and the test goes on there.
// Where no such namespace can be made, the test is skipped (and it answers false).
// Started through a descriptor, the run is told it was started as /dev/fd/<n>, a name
// that only /proc resolves: it cannot find its own program by name either.
enum class Start { ByPath, ThroughDescriptor };
inline bool runsWithProcCovered(Start start = Start::ByPath)
{
    static constexpr char kCovered[] = "OCULORA_TEST_PROC_COVERED";
    if (std::getenv(kCovered)) {
        EXPECT_NE(::access("/proc/self", F_OK), 0) << "/proc is not covered";
        return true;
    }
    RerunAlone::Command command(std::string(kCovered) + "=1");
    char userMap[64];
    char groupMap[64];
    PidNamespace::Detail::identityMap(::geteuid(), userMap);
    PidNamespace::Detail::identityMap(::getegid(), groupMap);
    const int failed = RerunAlone::run(command, [&] {
        if (start == Start::ThroughDescriptor) {
            const int program = ::open(command.program(), O_RDONLY | O_CLOEXEC);
            if (program < 0)
                return errno;
            command.startThrough(program);
        }
        int failed = enterPrivateMountNamespace();
        if (failed && ::unshare(CLONE_NEWUSER) == 0) {
            failed = PidNamespace::Detail::writeProcFile("/proc/self/uid_map", userMap);
            if (!failed)
                failed = PidNamespace::Detail::writeProcFile("/proc/self/setgroups", "deny");
            if (!failed)
                failed = PidNamespace::Detail::writeProcFile("/proc/self/gid_map", groupMap);
            if (!failed)
                failed = enterPrivateMountNamespace();
        }
        return failed ? failed : cover();
    }, "the run with /proc covered");
    if (failed > 0) {
        [failed] {
            GTEST_SKIP() << "/proc cannot be covered here, neither as this user nor in a user namespace of its own: "
                         << std::strerror(failed);
        }();
    }
    return false;
}

} // namespace CoveredProc
