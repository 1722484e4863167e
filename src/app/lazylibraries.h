#pragma once

// Libraries that only some paths of the program need (FFmpeg for movies, libcanberra
// for sounds) are not linked: they are opened when first used, so that start-up
// neither loads them nor pays their memory. Their functions are defined in
// lazylibraries.cpp as forwarders to the real ones, one line each.
namespace LazyLibraries {

// Opens the library by its soname once; false when it cannot be opened. Thread-safe.
bool available(const char *soname);

// The function of that name in the library; null when either is missing. Thread-safe.
void *resolve(const char *soname, const char *name);

// The sonames of the libraries behind the forwarders.
extern const char *const kAvUtil;
extern const char *const kAvCodec;
extern const char *const kAvFormat;
extern const char *const kSwScale;
extern const char *const kCanberra;

} // namespace LazyLibraries
