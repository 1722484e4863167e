#pragma once

// Something of the test's own put on descriptor 0, for the tests that check that the
// program or the plug-in never closes or replaces a descriptor a filter answered a call
// with.

#include <utility>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

// A pipe put on descriptor 0 for as long as it lives (or a pidfd of this process, as a
// program may hold one), and descriptor 0 as it was put back after: whether the pipe is
// still there, whole and working, tells whether anything closed or replaced descriptor 0
// meanwhile.
class HeldOnDescriptor0
{
public:
    enum What { Pipe, PidfdOfThisProcess };
    explicit HeldOnDescriptor0(What what = Pipe) : m_what(what)
    {
        if (::pipe2(m_ends, O_CLOEXEC) == 0)
            m_saved = ::fcntl(0, F_DUPFD_CLOEXEC, 3);
        const int placed = what == Pipe ? m_ends[0] : int(::syscall(SYS_pidfd_open, ::getpid(), 0));
        if (m_saved >= 0 && placed >= 0 && ::dup2(placed, 0) == 0)
            m_onZero = identity(0);
        if (what == PidfdOfThisProcess && placed >= 0)
            ::close(placed);
    }
    ~HeldOnDescriptor0()
    {
        if (m_saved >= 0) {
            ::dup2(m_saved, 0);
            ::close(m_saved);
        }
        for (const int end : m_ends)
            if (end >= 0)
                ::close(end);
    }
    bool placed() const { return m_onZero != std::pair<dev_t, ino_t>{}; }
    // Descriptor 0 is still the pipe, and reads what its other end writes (or still the
    // pidfd, and signal 0 reaches this process through it).
    bool stillThere() const
    {
        if (m_what == PidfdOfThisProcess)
            return identity(0) == m_onZero && ::syscall(SYS_pidfd_send_signal, 0, 0, nullptr, 0) == 0;
        char byte = 0;
        return identity(0) == m_onZero && ::write(m_ends[1], "x", 1) == 1 && ::read(0, &byte, 1) == 1 && byte == 'x';
    }

private:
    static std::pair<dev_t, ino_t> identity(int fd)
    {
        struct stat st{};
        return ::fstat(fd, &st) == 0 ? std::pair{st.st_dev, st.st_ino} : std::pair<dev_t, ino_t>{};
    }

    What m_what;
    int m_ends[2] = {-1, -1};
    int m_saved = -1;
    std::pair<dev_t, ino_t> m_onZero;
};

// A pidfd of this process that the program or the host holds (as a sandboxed one may), high
// above the others: whether it is still there, the same pidfd, tells whether anything
// closed it.
class HeldPidfd
{
public:
    HeldPidfd()
    {
        const int made = int(::syscall(SYS_pidfd_open, ::getpid(), 0));
        m_fd = made >= 0 ? ::fcntl(made, F_DUPFD_CLOEXEC, 200) : -1;
        if (made >= 0)
            ::close(made);
        struct stat st{};
        if (m_fd >= 0 && ::fstat(m_fd, &st) == 0)
            m_inode = st.st_ino;
    }
    ~HeldPidfd()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    int fd() const { return m_fd; }
    bool stillThere() const
    {
        struct stat st{};
        return m_fd >= 0 && ::fstat(m_fd, &st) == 0 && st.st_ino == m_inode
               && ::syscall(SYS_pidfd_send_signal, m_fd, 0, nullptr, 0) == 0;
    }

private:
    int m_fd = -1;
    ino_t m_inode = 0;
};
