// oculora-moviecheck: whether FFmpeg can write the program's movies, asked at start-up in
// a process of its own, so that the program does not map FFmpeg's libraries for it.
// Exit status 0 when it can, 1 when it cannot.
#include "app/moviesupportffmpeg.h"

int main()
{
    return MovieSupport::ffmpegWritesMovies() ? 0 : 1;
}
