#pragma once

#include <climits>
#include <cstdlib>
#include <string>

#include <sys/stat.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

namespace MovieSupport {

// FFmpeg knows the QuickTime container and has the libx264 encoder: asked by the program
// through its forwarders, and by the check program of its own linked to FFmpeg.
inline bool ffmpegWritesMovies()
{
    return avcodec_find_encoder_by_name("libx264") != nullptr && av_guess_format("mov", nullptr, nullptr) != nullptr;
}

// What a remembered yes is kept with: a line of real path, size and modification time
// (milliseconds) for each of libavcodec and libavformat in that folder, by their sonames;
// empty when one is not there. The program and its check program both make it, so that
// either's yes is the other's.
inline std::string ffmpegLibrariesIdentity(const std::string &folder)
{
    std::string identity;
    for (const char *lib : {"libavcodec.so." AV_STRINGIFY(LIBAVCODEC_VERSION_MAJOR),
                            "libavformat.so." AV_STRINGIFY(LIBAVFORMAT_VERSION_MAJOR)}) {
        char real[PATH_MAX];
        struct stat file {};
        if (!::realpath((folder + '/' + lib).c_str(), real) || ::stat(real, &file) != 0)
            return {};
        const long long ms = static_cast<long long>(file.st_mtim.tv_sec) * 1000 + file.st_mtim.tv_nsec / 1000000;
        identity += std::string(real) + ' ' + std::to_string(file.st_size) + ' ' + std::to_string(ms) + '\n';
    }
    return identity;
}

} // namespace MovieSupport
