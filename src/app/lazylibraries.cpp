/*
 * Loads FFmpeg and libcanberra at run time and defines their C functions as forwarders, so the
 * program links against none of them. open() keeps one dlopen handle per soname behind a mutex and
 * caches failures too; available() and resolve() are built on it. Each forwarder, made by
 * OCULORA_LAZY or OCULORA_LAZY_OR, resolves its symbol once into a function-local static and then
 * calls through it. OCULORA_LAZY aborts with a message when the symbol cannot be had.
 * OCULORA_LAZY_OR instead returns the value the library itself gives for something missing, so
 * callers meet an absent library in the same way.
 */
#include "app/lazylibraries.h"

#include <cstdio>
#include <cstdlib>
#include <map>
#include <mutex>
#include <string>

#include <dlfcn.h>

#include <canberra.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/avutil.h>
#include <libswscale/swscale.h>
}

namespace LazyLibraries {

// Takes the major version from the headers compiled against, so the library opened matches the
// declarations the forwarders are built from; a major of 58 gives "libavcodec.so.58".
#define OCULORA_SONAME(lib, major) "lib" lib ".so." AV_STRINGIFY(major)
const char *const kAvUtil = OCULORA_SONAME("avutil", LIBAVUTIL_VERSION_MAJOR);
const char *const kAvCodec = OCULORA_SONAME("avcodec", LIBAVCODEC_VERSION_MAJOR);
const char *const kAvFormat = OCULORA_SONAME("avformat", LIBAVFORMAT_VERSION_MAJOR);
const char *const kSwScale = OCULORA_SONAME("swscale", LIBSWSCALE_VERSION_MAJOR);
const char *const kCanberra = "libcanberra.so.0";
#undef OCULORA_SONAME

namespace {

void *open(const char *soname)
{
    static std::mutex mutex;
    // Handles are never closed, so a resolved function pointer stays valid for the rest of the
    // process.
    static std::map<std::string, void *> handles;
    // The lock covers both the lookup and the dlopen, so two threads asking for the same soname at
    // once open it only once.
    const std::lock_guard lock(mutex);
    auto found = handles.find(soname);
    // A failed dlopen is stored as null as well, so a missing library is tried only once and every
    // later call answers null at once.
    if (found == handles.end())
        found = handles.emplace(soname, ::dlopen(soname, RTLD_LAZY | RTLD_LOCAL)).first;
    return found->second;
}

// A forwarder whose library cannot be had: the callers check available() first, so
// this is a missing library on a system that said it had it.
void *required(const char *soname, const char *name)
{
    // Goes through resolve, so the library is opened at first need. The process aborts here
    // instead of handing back null, which the forwarder would then call.
    void *function = resolve(soname, name);
    if (!function) {
        std::fprintf(stderr, "Oculora: %s has no %s (%s)\n", soname, name, ::dlerror());
        std::abort();
    }
    return function;
}

} // namespace

bool available(const char *soname)
{
    // The first call opens the library; later calls return the cached answer.
    return open(soname) != nullptr;
}

void *resolve(const char *soname, const char *name)
{
    void *handle = open(soname);
    // dlsym runs on every call to resolve; each forwarder keeps the result in a static, so it
    // looks its name up only once.
    return handle ? ::dlsym(handle, name) : nullptr;
}

} // namespace LazyLibraries

// The forwarders: each resolves its function on first call. A function the program
// starts to use gets a line here (the build fails with an undefined reference until it
// has one); the compiler checks each line against the library's own declaration.
// The first call of a path goes through an OCULORA_LAZY_OR, which answers as the library
// does when it lacks the thing asked for, so that a missing library is told like that.
#define OCULORA_LAZY(lib, ret, name, params, args)                                                                 \
    ret name params                                                                                                \
    {                                                                                                              \
        static const auto real =                                                                                   \
            reinterpret_cast<decltype(&name)>(LazyLibraries::required(LazyLibraries::lib, #name));                \
        return real args;                                                                                          \
    }
// Unlike OCULORA_LAZY, a missing library or symbol does not abort: real stays null for the life of
// the process, and every call returns missing without calling the library.
#define OCULORA_LAZY_OR(lib, ret, name, params, args, missing)                                                     \
    ret name params                                                                                                \
    {                                                                                                              \
        static const auto real = reinterpret_cast<decltype(&name)>(LazyLibraries::resolve(LazyLibraries::lib, #name)); \
        return real ? real args : missing;                                                                         \
    }

extern "C" {

// Each real is a function-local static, so its lookup runs once even when first calls come from
// several threads at the same time. A lookup that fails aborts on that first call, not at
// start-up. Only avcodec_find_encoder_by_name, av_guess_format and ca_context_create use
// OCULORA_LAZY_OR; every other forwarder aborts when its symbol is missing.
OCULORA_LAZY(kAvUtil, void, av_dict_free, (AVDictionary * *m), (m))
OCULORA_LAZY(kAvUtil, int, av_dict_set, (AVDictionary * *pm, const char *key, const char *value, int flags),
             (pm, key, value, flags))
OCULORA_LAZY(kAvUtil, int, av_dict_set_int, (AVDictionary * *pm, const char *key, int64_t value, int flags),
             (pm, key, value, flags))
OCULORA_LAZY(kAvUtil, AVFrame *, av_frame_alloc, (void), ())
OCULORA_LAZY(kAvUtil, void, av_frame_free, (AVFrame * *frame), (frame))
OCULORA_LAZY(kAvUtil, int, av_frame_get_buffer, (AVFrame * frame, int align), (frame, align))
OCULORA_LAZY(kAvUtil, int, av_frame_make_writable, (AVFrame * frame), (frame))
OCULORA_LAZY(kAvUtil, void, av_log_set_level, (int level), (level))
OCULORA_LAZY(kAvUtil, int64_t, av_rescale_q, (int64_t a, AVRational bq, AVRational cq), (a, bq, cq))
OCULORA_LAZY(kAvUtil, int, av_strerror, (int errnum, char *errbuf, size_t errbuf_size), (errnum, errbuf, errbuf_size))

OCULORA_LAZY(kAvCodec, AVPacket *, av_packet_alloc, (void), ())
OCULORA_LAZY(kAvCodec, void, av_packet_free, (AVPacket * *pkt), (pkt))
OCULORA_LAZY(kAvCodec, void, av_packet_rescale_ts, (AVPacket * pkt, AVRational src, AVRational dst), (pkt, src, dst))
OCULORA_LAZY(kAvCodec, void, av_packet_unref, (AVPacket * pkt), (pkt))
OCULORA_LAZY(kAvCodec, AVCodecContext *, avcodec_alloc_context3, (const AVCodec *codec), (codec))
OCULORA_LAZY_OR(kAvCodec, const AVCodec *, avcodec_find_encoder_by_name, (const char *name), (name), nullptr)
OCULORA_LAZY(kAvCodec, void, avcodec_free_context, (AVCodecContext * *avctx), (avctx))
OCULORA_LAZY(kAvCodec, int, avcodec_open2, (AVCodecContext * avctx, const AVCodec *codec, AVDictionary **options),
             (avctx, codec, options))
OCULORA_LAZY(kAvCodec, int, avcodec_parameters_from_context, (AVCodecParameters * par, const AVCodecContext *codec),
             (par, codec))
OCULORA_LAZY(kAvCodec, int, avcodec_receive_packet, (AVCodecContext * avctx, AVPacket *avpkt), (avctx, avpkt))
OCULORA_LAZY(kAvCodec, int, avcodec_send_frame, (AVCodecContext * avctx, const AVFrame *frame), (avctx, frame))

OCULORA_LAZY_OR(kAvFormat, const AVOutputFormat *, av_guess_format,
                (const char *short_name, const char *filename, const char *mime_type),
                (short_name, filename, mime_type), nullptr)
OCULORA_LAZY(kAvFormat, int, av_interleaved_write_frame, (AVFormatContext * s, AVPacket *pkt), (s, pkt))
OCULORA_LAZY(kAvFormat, int, av_write_frame, (AVFormatContext * s, AVPacket *pkt), (s, pkt))
OCULORA_LAZY(kAvFormat, int, av_write_trailer, (AVFormatContext * s), (s))
OCULORA_LAZY(kAvFormat, int, avformat_alloc_output_context2,
             (AVFormatContext * *ctx, const AVOutputFormat *oformat, const char *format_name, const char *filename),
             (ctx, oformat, format_name, filename))
OCULORA_LAZY(kAvFormat, void, avformat_free_context, (AVFormatContext * s), (s))
OCULORA_LAZY(kAvFormat, AVStream *, avformat_new_stream, (AVFormatContext * s, const AVCodec *c), (s, c))
OCULORA_LAZY(kAvFormat, int, avformat_write_header, (AVFormatContext * s, AVDictionary **options), (s, options))
OCULORA_LAZY(kAvFormat, int, avio_closep, (AVIOContext * *s), (s))
OCULORA_LAZY(kAvFormat, void, avio_flush, (AVIOContext * s), (s))
OCULORA_LAZY(kAvFormat, int, avio_open, (AVIOContext * *s, const char *url, int flags), (s, url, flags))

OCULORA_LAZY(kSwScale, void, sws_freeContext, (struct SwsContext * context), (context))
OCULORA_LAZY(kSwScale, struct SwsContext *, sws_getContext,
             (int srcW, int srcH, enum AVPixelFormat srcFormat, int dstW, int dstH, enum AVPixelFormat dstFormat,
              int flags, SwsFilter *srcFilter, SwsFilter *dstFilter, const double *param),
             (srcW, srcH, srcFormat, dstW, dstH, dstFormat, flags, srcFilter, dstFilter, param))
OCULORA_LAZY(kSwScale, int, sws_scale,
             (struct SwsContext * c, const uint8_t *const srcSlice[], const int srcStride[], int srcSliceY,
              int srcSliceH, uint8_t *const dst[], const int dstStride[]),
             (c, srcSlice, srcStride, srcSliceY, srcSliceH, dst, dstStride))

OCULORA_LAZY_OR(kCanberra, int, ca_context_create, (ca_context * *c), (c), CA_ERROR_NOTAVAILABLE)
OCULORA_LAZY(kCanberra, int, ca_context_change_props_full, (ca_context * c, ca_proplist *p), (c, p))
OCULORA_LAZY(kCanberra, int, ca_context_play_full,
             (ca_context * c, uint32_t id, ca_proplist *p, ca_finish_callback_t cb, void *userdata),
             (c, id, p, cb, userdata))
OCULORA_LAZY(kCanberra, int, ca_proplist_create, (ca_proplist * *p), (p))
OCULORA_LAZY(kCanberra, int, ca_proplist_destroy, (ca_proplist * p), (p))
OCULORA_LAZY(kCanberra, int, ca_proplist_sets, (ca_proplist * p, const char *key, const char *value), (p, key, value))

} // extern "C"
