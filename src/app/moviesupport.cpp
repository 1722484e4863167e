#include "app/moviesupport.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

namespace MovieSupport {

bool canWriteMovies()
{
    return avcodec_find_encoder_by_name("libx264") != nullptr
        && av_guess_format("mov", nullptr, nullptr) != nullptr;
}

} // namespace MovieSupport
