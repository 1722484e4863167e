// Preloaded into the program by the quit tests: libjpeg's start of a decode of a picture
// at least kLargeWidth wide never ends by itself, as a picture far larger than any
// machine decodes quickly would not. It calls the decoder's progress monitor now and
// then, as libjpeg does between its rows and scans, so a reader that asks to stop there
// gets out; Qt's reader, which asks nothing, stays in for good. The first such decode
// creates the file named by SLOWJPEG_STARTED.
#include <cstdlib>

#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>

#include <jpeglib.h>

namespace {

constexpr JDIMENSION kLargeWidth = 3000;

void tellStarted()
{
    if (const char *file = std::getenv("SLOWJPEG_STARTED")) {
        const int descriptor = ::open(file, O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
        if (descriptor >= 0)
            ::close(descriptor);
    }
}

} // namespace

extern "C" __attribute__((visibility("default"))) boolean jpeg_start_decompress(j_decompress_ptr info)
{
    if (info->image_width >= kLargeWidth) {
        tellStarted();
        for (;;) {
            if (info->progress)
                info->progress->progress_monitor(reinterpret_cast<j_common_ptr>(info));
            ::usleep(10000);
        }
    }
    using Start = boolean (*)(j_decompress_ptr);
    static const auto real = reinterpret_cast<Start>(::dlsym(RTLD_NEXT, "jpeg_start_decompress"));
    return real(info);
}
