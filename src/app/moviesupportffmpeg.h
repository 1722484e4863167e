#pragma once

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

} // namespace MovieSupport
