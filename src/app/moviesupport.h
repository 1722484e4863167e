#pragma once

// Whether this system can record webcams into movies.
namespace MovieSupport {

// FFmpeg knows the QuickTime container and has the libx264 encoder.
bool canWriteMovies();

} // namespace MovieSupport
