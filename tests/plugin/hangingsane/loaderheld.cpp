// A library whose constructor waits, while the hanging SANE library's test says so: a
// thread that loads it holds the loader's lock meanwhile (the C library runs constructors
// under it), and every dlopen, dlclose, or anything else that must load, waits for it.
#include <cstdlib>

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include "hangingsane.h"

namespace {

__attribute__((constructor)) void holdTheLoader()
{
    const char *path = std::getenv(kHangingSaneEnv);
    const int fd = path ? ::open(path, O_RDWR | O_CLOEXEC) : -1;
    if (fd < 0)
        return;
    void *mapped = ::mmap(nullptr, sizeof(HangingSane), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    ::close(fd);
    if (mapped == MAP_FAILED)
        return;
    auto *shared = static_cast<HangingSane *>(mapped);
    ++shared->loaderHolds;
    while (!shared->loaderReleased)
        ::usleep(1000);
    ::munmap(mapped, sizeof(HangingSane));
}

} // namespace
