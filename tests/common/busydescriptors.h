#pragma once

// A process that holds many descriptors, or has a thread opening and closing pidfds of its
// own process, as hosts of the plug-in (and the program's own threads) may: for the tests
// of what the program and the plug-in take for a pidfd the kernel made them.

#include <algorithm>
#include <atomic>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

// Every number from the lowest free one up to 3 + count - 1 held (a /dev/null each), for
// as long as it lives: with the standard descriptors open, every number from 3 up.
class ManyDescriptorsHeld
{
public:
    explicit ManyDescriptorsHeld(int count = 600)
    {
        const int last = 3 + count - 1;
        // Room for them, and for what the test opens beside them.
        rlimit files{};
        if (::getrlimit(RLIMIT_NOFILE, &files) == 0 && files.rlim_cur < rlim_t(last + 256)) {
            files.rlim_cur = std::min<rlim_t>(files.rlim_max, rlim_t(last + 256));
            ::setrlimit(RLIMIT_NOFILE, &files);
        }
        for (;;) {
            const int fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
            if (fd < 0)
                return;
            m_held.push_back(fd);
            if (fd >= last)
                break;
        }
        m_whole = true;
    }
    ~ManyDescriptorsHeld()
    {
        for (const int fd : m_held)
            ::close(fd);
    }
    ManyDescriptorsHeld(const ManyDescriptorsHeld &) = delete;
    ManyDescriptorsHeld &operator=(const ManyDescriptorsHeld &) = delete;

    bool held() const { return m_whole; }
    const std::vector<int> &descriptors() const { return m_held; }

private:
    std::vector<int> m_held;
    bool m_whole = false;
};

// A thread that opens a pidfd of this process and closes it, again and again, for as long
// as it lives: the kernel gives the number it closed to the next descriptor made, and
// every pidfd of one process has the same inode.
class OwnPidfdsOpenedAndClosed
{
public:
    OwnPidfdsOpenedAndClosed()
    {
        m_thread = std::thread([this] {
            while (!m_stop) {
                const int fd = int(::syscall(SYS_pidfd_open, ::getpid(), 0));
                ++m_tries;
                if (fd >= 0)
                    ::close(fd);
            }
        });
        // Under way before the test goes on.
        while (m_tries == 0)
            std::this_thread::yield();
    }
    ~OwnPidfdsOpenedAndClosed()
    {
        m_stop = true;
        m_thread.join();
    }
    OwnPidfdsOpenedAndClosed(const OwnPidfdsOpenedAndClosed &) = delete;
    OwnPidfdsOpenedAndClosed &operator=(const OwnPidfdsOpenedAndClosed &) = delete;

private:
    std::atomic<bool> m_stop{false};
    std::atomic<long> m_tries{0};
    std::thread m_thread;
};
