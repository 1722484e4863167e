#pragma once

#include <QByteArray>
#include <QString>

// Whether this system can record webcams into movies.
namespace MovieSupport {

// FFmpeg knows the QuickTime container and has the libx264 encoder. Opens FFmpeg's
// libraries (some hundred, about 20 MB) when they are not open yet.
bool canWriteMovies();

// The same answer, remembered: a yes is kept in the cache folder with the identity
// (path, size, time) of FFmpeg's libraries, and given again without opening them for
// as long as those files stay the same. The start-up check, which must not load them.
bool canWriteMoviesRemembered();

// What the remembered yes is kept with: a line of path, size and modification time for
// each of FFmpeg's libraries; empty when one is not where the build found it.
QByteArray librariesIdentity();

// The file that keeps the remembered yes, in the user's cache folder.
QString rememberedFile();

} // namespace MovieSupport
