// Preloaded into the program by the copy tests: every copy of bytes from one file into
// another (copy_file_range) waits until the file named by HELDCOPY_GATE exists, and then
// goes on as on a slow disk, as a copy of a folder far larger than any disk writes
// quickly would. The first such copy creates the file named by HELDCOPY_STARTED.
#include <cerrno>
#include <cstdlib>

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

void tellStarted()
{
    if (const char *file = std::getenv("HELDCOPY_STARTED")) {
        const int descriptor = ::open(file, O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
        if (descriptor >= 0)
            ::close(descriptor);
    }
}

void waitForTheGate()
{
    const char *gate = std::getenv("HELDCOPY_GATE");
    if (!gate)
        return;
    struct stat st {};
    while (::stat(gate, &st) != 0)
        ::usleep(10000);
    ::usleep(20000);
}

} // namespace

extern "C" __attribute__((visibility("default"))) ssize_t copy_file_range(int in, off64_t *inAt, int out,
                                                                          off64_t *outAt, size_t length,
                                                                          unsigned int flags)
{
    tellStarted();
    waitForTheGate();
    using Copy = ssize_t (*)(int, off64_t *, int, off64_t *, size_t, unsigned int);
    static const auto real = reinterpret_cast<Copy>(::dlsym(RTLD_NEXT, "copy_file_range"));
    if (!real) {
        errno = ENOSYS;
        return -1;
    }
    return real(in, inAt, out, outAt, length, flags);
}
