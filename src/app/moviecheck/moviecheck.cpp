// oculora-moviecheck: whether FFmpeg can write the program's movies, asked at start-up in
// a process of its own, so that the program does not map FFmpeg's libraries for it.
// Exit status 0 when it can, 1 when it cannot.
//
// oculora-moviecheck --keep FILE: the answer for everyone who runs this install, asked
// when it is built or installed. A yes is kept in FILE with the identity of FFmpeg's
// libraries, whole or not at all; a no removes FILE. Exit status 0 either way, 2 when
// FILE cannot be written.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include <fcntl.h>
#include <unistd.h>

#include "app/moviesupportffmpeg.h"

namespace {

bool keep(const std::string &file, const std::string &identity)
{
    const std::string temporary = file + ".new";
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0)
        return false;
    const bool written = ::write(fd, identity.data(), identity.size()) == static_cast<ssize_t>(identity.size());
    if (::close(fd) != 0 || !written || ::rename(temporary.c_str(), file.c_str()) != 0) {
        const int error = errno;
        ::unlink(temporary.c_str());
        errno = error;
        return false;
    }
    return true;
}

} // namespace

int main(int argc, char **argv)
{
    const bool can = MovieSupport::ffmpegWritesMovies();
    if (argc == 3 && std::strcmp(argv[1], "--keep") == 0) {
        const std::string identity = can ? MovieSupport::ffmpegLibrariesIdentity(OCULORA_FFMPEG_LIBDIR) : std::string();
        if (identity.empty())
            return ::unlink(argv[2]) == 0 || errno == ENOENT ? 0 : 2;
        if (!keep(argv[2], identity)) {
            std::fprintf(stderr, "oculora-moviecheck: cannot keep %s: %s\n", argv[2], std::strerror(errno));
            return 2;
        }
        return 0;
    }
    return can ? 0 : 1;
}
