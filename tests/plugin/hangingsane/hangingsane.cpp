// A SANE library of one grey device of 4 x 2 pixels whose call named in hangIn does not
// return until the test releases it (sane_init then fails), as a reader thread caught in
// the allocator holds SANE's test backend in sane_cancel. What it counts, and the process it hung in, go to the file the test
// maps too (hangingsane.h). Asked to, it reads its scans on a thread of its own, which it
// ends as SANE's test backend ends its reader, or has a reader that leaves slowly.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <new>
#include <thread>

#include <dirent.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <pthread.h>
#include <sys/mman.h>
#include <unistd.h>

#include <sane/sane.h>

#include "hangingsane.h"

namespace {

HangingSane *shared()
{
    static HangingSane *const state = [] {
        const char *path = std::getenv(kHangingSaneEnv);
        const int fd = path ? ::open(path, O_RDWR | O_CLOEXEC) : -1;
        if (fd < 0)
            std::abort();
        void *mapped = ::mmap(nullptr, sizeof(HangingSane), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
        ::close(fd);
        if (mapped == MAP_FAILED)
            std::abort();
        return static_cast<HangingSane *>(mapped);
    }();
    return state;
}

// True when the call hung and was released.
bool hangIf(const char *call)
{
    if (std::strcmp(shared()->hangIn, call) != 0)
        return false;
    shared()->hungIn = ::getpid();
    while (!shared()->released)
        ::usleep(1000);
    return true;
}

unsigned long long openFiles()
{
    unsigned long long files = 0;
    if (DIR *dir = ::opendir("/proc/self/fd")) {
        while (const dirent *entry = ::readdir(dir)) {
            const int fd = std::atoi(entry->d_name);
            if (entry->d_name[0] != '.' && fd < 64 && fd != ::dirfd(dir))
                files |= 1ull << fd;
        }
        ::closedir(dir);
    }
    return files;
}

int g_device; // the one handle

// The reader of the scan under way, while there is one (readByAThread).
pthread_t g_reader;
bool g_reading = false;

// As SANE's test backend runs its reader: cancelled wherever it runs, and ended by
// pthread_exit once it has written all.
void *readTheScan(void *)
{
    int old;
    ::pthread_setcanceltype(PTHREAD_CANCEL_ASYNCHRONOUS, &old);
    while (!shared()->readerToEnd)
        ::usleep(1000);
    shared()->readerEnding = true;
    static int status = 0;
    ::pthread_exit(&status);
}

// A reader that leaves as soon as it starts, and spends a while in its thread's end (the
// destructor of its thread's data) holding the library's lock.
void *leaveSlowly(void *)
{
    int old;
    ::pthread_setcanceltype(PTHREAD_CANCEL_ASYNCHRONOUS, &old);
    static pthread_key_t key;
    static const bool made = ::pthread_key_create(&key, [](void *) {
        shared()->lockHeld = true;
        shared()->readerInItsEnd = true;
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(300);
        while (std::chrono::steady_clock::now() < until) {
        }
        shared()->lockHeld = false;
    }) == 0;
    if (made)
        ::pthread_setspecific(key, &key);
    return nullptr;
}

void endTheReader()
{
    ::pthread_cancel(g_reader);
    ::pthread_join(g_reader, nullptr);
    g_reading = false;
    ++shared()->readersEnded;
}

// The reader, in its own pthread_exit, is cancelled and joined as SANE's test backend ends
// it once the last data is read, while another thread of this library holds the loader's
// lock (loading a library whose constructor waits). Nothing that ends a thread may wait
// for that lock: the reader could die holding it otherwise.
void endTheReaderWhileTheLoaderIsHeld()
{
    std::atomic<bool> loaded{false};
    std::thread loading([&loaded] {
        if (void *library = ::dlopen(LOADER_HELD_LIBRARY, RTLD_NOW | RTLD_LOCAL))
            ::dlclose(library);
        loaded = true;
    });
    while (shared()->loaderHolds == 0 && !loaded)
        ::usleep(1000);
    shared()->readerToEnd = true;
    while (!shared()->readerEnding)
        ::usleep(1000);
    endTheReader();
    shared()->loaderReleased = true;
    loading.join();
}

} // namespace

extern "C" {

SANE_Status sane_init(SANE_Int *version, SANE_Auth_Callback)
{
    if (hangIf("init"))
        return SANE_STATUS_IO_ERROR;
    if (version)
        *version = 0;
    return SANE_STATUS_GOOD;
}

void sane_exit()
{
    ++shared()->exits;
}

SANE_Status sane_get_devices(const SANE_Device ***list, SANE_Bool)
{
    static const SANE_Device device{"hanging:0", "Hanging", "Flatbed", "flatbed scanner"};
    static const SANE_Device *devices[] = {&device, nullptr};
    hangIf("get_devices");
    *list = devices;
    return SANE_STATUS_GOOD;
}

SANE_Status sane_open(SANE_String_Const, SANE_Handle *handle)
{
    hangIf("open");
    ++shared()->opens;
    shared()->openFiles = openFiles();
    *handle = &g_device;
    return SANE_STATUS_GOOD;
}

void sane_close(SANE_Handle)
{
    ++shared()->closes;
}

const SANE_Option_Descriptor *sane_get_option_descriptor(SANE_Handle, SANE_Int)
{
    return nullptr;
}

SANE_Status sane_control_option(SANE_Handle, SANE_Int option, SANE_Action, void *value, SANE_Int *)
{
    if (option == 0)
        *static_cast<SANE_Int *>(value) = 1;
    return SANE_STATUS_GOOD;
}

SANE_Status sane_get_parameters(SANE_Handle, SANE_Parameters *p)
{
    *p = SANE_Parameters{SANE_FRAME_GRAY, SANE_TRUE, 4, 4, 2, 8};
    return SANE_STATUS_GOOD;
}

SANE_Status sane_start(SANE_Handle)
{
    hangIf("start");
    shared()->delivered = 0;
    if ((shared()->readByAThread || shared()->readerEndsSlowly) && !g_reading) {
        shared()->readerToEnd = false;
        shared()->readerEnding = false;
        shared()->readerInItsEnd = false;
        if (::pthread_create(&g_reader, nullptr, shared()->readerEndsSlowly ? leaveSlowly : readTheScan, nullptr) != 0)
            return SANE_STATUS_NO_MEM;
        g_reading = true;
    }
    return SANE_STATUS_GOOD;
}

SANE_Status sane_read(SANE_Handle, SANE_Byte *data, SANE_Int length, SANE_Int *got)
{
    hangIf("read");
    const int left = 8 - shared()->delivered;
    *got = std::min(left, int(length));
    std::memset(data, 0x80, size_t(std::max(*got, 0)));
    shared()->delivered += *got;
    if (g_reading && *got > 0 && shared()->delivered == 8) {
        if (shared()->readerEndsSlowly) {
            // Ended wherever it is, then the library's lock taken.
            while (!shared()->readerInItsEnd)
                ::usleep(1000);
            endTheReader();
            while (shared()->lockHeld)
                ::usleep(1000);
        } else {
            endTheReaderWhileTheLoaderIsHeld();
        }
    }
    return left > 0 ? SANE_STATUS_GOOD : SANE_STATUS_EOF;
}

void sane_cancel(SANE_Handle)
{
    hangIf("cancel");
    if (g_reading)
        endTheReader();
}

SANE_Status sane_set_io_mode(SANE_Handle, SANE_Bool)
{
    return SANE_STATUS_UNSUPPORTED;
}

SANE_Status sane_get_select_fd(SANE_Handle, SANE_Int *)
{
    return SANE_STATUS_UNSUPPORTED;
}

} // extern "C"
