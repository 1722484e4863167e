/*
 * Records a QuickTime movie through FFmpeg's libraries. open creates the mov muxer, the encoder,
 * one reusable frame and packet, and a pixel converter, all held in a State, then writes a
 * fragmented header. append letterboxes each picture into the track, converts it to YUV, encodes
 * it and writes every packet, flushing a fragment per frame. finish drains the encoder, writes the
 * trailer and drops the State, whose destructor frees the FFmpeg objects; this is also how open
 * cleans up on any early return. A failed write marks the State broken: append then refuses, and
 * finish skips the trailer.
 */
#include "tearoff_tools/moviewriter.h"

#include <algorithm>
#include <cstdio>

#include <QDebug>
#include <QFile>
#include <QImage>
#include <QPainter>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/dict.h>
#include <libavutil/error.h>
#include <libavutil/imgutils.h>
#include <libavutil/opt.h>
#include <libswscale/swscale.h>
}

namespace {

const char *encoderName(MovieWriter::Codec codec)
{
    // Every codec other than H264 maps to the mjpeg encoder.
    return codec == MovieWriter::Codec::H264 ? "libx264" : "mjpeg";
}

QString avError(int code)
{
    // Zero-filled so that the text is terminated even if av_strerror writes nothing.
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof text);
    return QString::fromLocal8Bit(text);
}

} // namespace

struct MovieWriter::State {
    AVFormatContext *format = nullptr;
    AVCodecContext *codec = nullptr;
    AVStream *stream = nullptr;
    AVFrame *frame = nullptr;
    AVPacket *packet = nullptr;
    SwsContext *scaler = nullptr;
    QString path;
    QSize size;
    // Ticks given to appended pictures; it advances even when the encoder returned no packet.
    int64_t nextPts = 0;
    // Packets actually written, which framesWritten reports.
    int frames = 0;
    // finish writes a trailer only after a header was written.
    bool headerWritten = false;
    bool broken = false; // a write failed: nothing more goes into the file

    ~State()
    {
        // Frees in reverse order of use, closing the file before the format context. Each FFmpeg
        // free call accepts a null pointer left by an open that failed part-way.
        sws_freeContext(scaler);
        av_packet_free(&packet);
        av_frame_free(&frame);
        avcodec_free_context(&codec);
        if (format) {
            if (format->pb)
                avio_closep(&format->pb);
            avformat_free_context(format);
        }
    }
};

QList<MovieWriter::Codec> MovieWriter::availableCodecs()
{
    QList<Codec> codecs;
    // Without the mov muxer no codec is offered. Otherwise H.264 comes first, then Motion JPEG,
    // each only if its encoder is present.
    if (!av_guess_format("mov", nullptr, nullptr))
        return codecs;
    for (Codec codec : {Codec::H264, Codec::MotionJpeg}) {
        if (avcodec_find_encoder_by_name(encoderName(codec)))
            codecs.append(codec);
    }
    return codecs;
}

QString MovieWriter::codecName(Codec codec)
{
    return codec == Codec::H264 ? QStringLiteral("H.264") : QStringLiteral("Motion JPEG");
}

MovieWriter::MovieWriter() = default;

MovieWriter::~MovieWriter()
{
    finish();
}

bool MovieWriter::isOpen() const
{
    return m_state != nullptr;
}

QString MovieWriter::fileName() const
{
    return m_state ? m_state->path : QString();
}

QSize MovieWriter::trackSize() const
{
    return m_state ? m_state->size : QSize();
}

int MovieWriter::framesWritten() const
{
    return m_state ? m_state->frames : 0;
}

QString MovieWriter::error() const
{
    return m_error;
}

bool MovieWriter::open(const QString &path, QSize size, const Settings &settings)
{
    // Opening again first closes any movie already open.
    finish();
    m_error.clear();
    if (size.width() < 1 || size.height() < 1 || size.width() > 8192 || size.height() > 8192) {
        m_error = QStringLiteral("The picture's size cannot be recorded.");
        return false;
    }
    const AVCodec *encoder = avcodec_find_encoder_by_name(encoderName(settings.codec));
    if (!encoder) {
        m_error = QStringLiteral("The %1 encoder is not available.").arg(codecName(settings.codec));
        return false;
    }

    // FFmpeg's chatter would go to the terminal at every frame; its errors reach the user
    // through error().
    static const bool quiet = [] {
        av_log_set_level(AV_LOG_ERROR);
        return true;
    }();
    Q_UNUSED(quiet)

    auto state = std::make_unique<State>();
    state->path = path;
    // H.264 in 4:2:0 needs even sides; the picture is letterboxed into the larger track.
    state->size = size;
    if (settings.codec == Codec::H264)
        state->size = QSize((size.width() + 1) & ~1, (size.height() + 1) & ~1);
    // A rate of 0 becomes 1 frame per second; the quality is kept within 0–100.
    const int fps = std::clamp(settings.framesPerSecond, 1, 600);
    const int quality = std::clamp(settings.quality, 0, 100);

    const QByteArray file = QFile::encodeName(path);
    int rc = avformat_alloc_output_context2(&state->format, nullptr, "mov", file.constData());
    if (rc < 0 || !state->format) {
        m_error = avError(rc);
        return false;
    }
    state->stream = avformat_new_stream(state->format, nullptr);
    state->codec = avcodec_alloc_context3(encoder);
    state->frame = av_frame_alloc();
    state->packet = av_packet_alloc();
    if (!state->stream || !state->codec || !state->frame || !state->packet) {
        m_error = QStringLiteral("Out of memory.");
        return false;
    }

    AVCodecContext *c = state->codec;
    c->width = state->size.width();
    c->height = state->size.height();
    // One tick per frame, so a frame's pts is its number.
    c->time_base = AVRational{1, fps};
    c->framerate = AVRational{fps, 1};
    c->sample_aspect_ratio = AVRational{1, 1};
    // With no B-frames, packets come out in the order of their frames.
    c->max_b_frames = 0;
    if (state->format->oformat->flags & AVFMT_GLOBALHEADER)
        c->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    AVDictionary *codecOptions = nullptr;
    if (settings.codec == Codec::H264) {
        c->pix_fmt = AV_PIX_FMT_YUV420P;
        // A key frame every ten seconds of movie, for example every 100 frames at 10 fps.
        c->gop_size = std::max(fps * 10, 10);
        // No look-ahead and no frame threads: a frame goes out as soon as it comes in.
        av_dict_set(&codecOptions, "preset", "veryfast", 0);
        av_dict_set(&codecOptions, "tune", "zerolatency", 0);
        // Quality 100 → CRF 14, quality 0 → CRF 40.
        av_dict_set_int(&codecOptions, "crf", 40 - quality * 26 / 100, 0);
    } else {
        // Full-range YUV, the form the mjpeg encoder takes.
        c->pix_fmt = AV_PIX_FMT_YUVJ420P;
        c->flags |= AV_CODEC_FLAG_QSCALE;
        // Quality 100 → qscale 2, quality 0 → qscale 31.
        c->global_quality = FF_QP2LAMBDA * (31 - quality * 29 / 100);
    }
    rc = avcodec_open2(c, encoder, &codecOptions);
    av_dict_free(&codecOptions);
    if (rc < 0) {
        m_error = avError(rc);
        return false;
    }
    rc = avcodec_parameters_from_context(state->stream->codecpar, c);
    if (rc < 0) {
        m_error = avError(rc);
        return false;
    }
    // append still rescales each packet, because writing the header may change the stream's time
    // base.
    state->stream->time_base = c->time_base;

    state->frame->format = c->pix_fmt;
    state->frame->width = c->width;
    state->frame->height = c->height;
    rc = av_frame_get_buffer(state->frame, 0);
    if (rc < 0) {
        m_error = avError(rc);
        return false;
    }
    // Converts pixel format only, at the track's size; letterboxed has already done the scaling.
    state->scaler = sws_getContext(c->width, c->height, AV_PIX_FMT_BGRA, c->width, c->height, c->pix_fmt,
                                   SWS_BILINEAR, nullptr, nullptr, nullptr);
    if (!state->scaler) {
        m_error = QStringLiteral("The picture converter could not be made.");
        return false;
    }

    // The file is opened only after the encoder is ready, so earlier failures leave nothing on
    // disk.
    rc = avio_open(&state->format->pb, file.constData(), AVIO_FLAG_WRITE);
    if (rc < 0) {
        m_error = avError(rc);
        return false;
    }
    AVDictionary *muxOptions = nullptr;
    // A fragment per frame, and the header needs no index: what reached the disk plays.
    av_dict_set(&muxOptions, "movflags", "frag_keyframe+empty_moov+default_base_moof+frag_every_frame", 0);
    rc = avformat_write_header(state->format, &muxOptions);
    av_dict_free(&muxOptions);
    if (rc < 0) {
        m_error = avError(rc);
        // Resetting the state closes the file before it is removed.
        state.reset();
        QFile::remove(path);
        return false;
    }
    // The header reaches the disk before the first frame is appended.
    avio_flush(state->format->pb);
    state->headerWritten = true;
    // m_state is set only on full success, which is what isOpen tests.
    m_state = std::move(state);
    return true;
}

QImage MovieWriter::letterboxed(const QImage &picture, QSize track)
{
    // The same size goes straight through.
    if (picture.size() == track) {
        // RGB32, what a decoded JPEG is, is ARGB32 with its alpha at 255: the converter
        // reads it as it is, with no copy of the picture per frame.
        return picture.format() == QImage::Format_RGB32 ? picture : picture.convertToFormat(QImage::Format_ARGB32);
    }
    QImage canvas(track, QImage::Format_ARGB32);
    canvas.fill(Qt::black);
    // A thin picture keeps a pixel of its short side, which it would otherwise lose whole.
    const QSize fitted = picture.size().scaled(track, Qt::KeepAspectRatio).expandedTo(QSize(1, 1));
    const QRect target(QPoint((track.width() - fitted.width()) / 2, (track.height() - fitted.height()) / 2), fitted);
    QPainter painter(&canvas);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(target, picture);
    return canvas;
}

bool MovieWriter::append(const QImage &picture)
{
    // A null picture, a closed writer or a broken file appends nothing.
    if (!m_state || m_state->broken || picture.isNull())
        return false;
    State &s = *m_state;

    const QImage canvas = letterboxed(picture, s.size);

    // The encoder may still hold the previous frame's buffer; this gives the frame writable
    // buffers before it is overwritten.
    int rc = av_frame_make_writable(s.frame);
    if (rc < 0) {
        m_error = avError(rc);
        return false;
    }
    const uint8_t *source[1] = {canvas.constBits()};
    const int sourceStride[1] = {int(canvas.bytesPerLine())};
    sws_scale(s.scaler, source, sourceStride, 0, s.size.height(), s.frame->data, s.frame->linesize);
    s.frame->pts = s.nextPts;

    // A refused frame neither marks the file broken nor advances the clock.
    rc = avcodec_send_frame(s.codec, s.frame);
    if (rc < 0) {
        m_error = avError(rc);
        return false;
    }
    bool written = false;
    for (;;) {
        rc = avcodec_receive_packet(s.codec, s.packet);
        // EAGAIN means the encoder needs more input; the loop ends without error.
        if (rc == AVERROR(EAGAIN) || rc == AVERROR_EOF)
            break;
        if (rc < 0) {
            m_error = avError(rc);
            return false;
        }
        av_packet_rescale_ts(s.packet, s.codec->time_base, s.stream->time_base);
        s.packet->stream_index = s.stream->index;
        // Each packet lasts one tick, converted into the stream's time base.
        s.packet->duration = av_rescale_q(1, s.codec->time_base, s.stream->time_base);
        rc = av_interleaved_write_frame(s.format, s.packet);
        av_packet_unref(s.packet);
        if (rc < 0) {
            m_error = avError(rc);
            // Once a write fails, no later append or trailer touches the file.
            s.broken = true;
            return false;
        }
        written = true;
    }
    // A fragment per frame: flush so that it is on disk before the next picture comes.
    av_write_frame(s.format, nullptr);
    avio_flush(s.format->pb);
    // The I/O layer records write errors such as a full disk in pb->error.
    if (s.format->pb->error < 0) {
        m_error = avError(s.format->pb->error);
        s.broken = true;
        return false;
    }
    // The clock advances for every picture sent, so the timing follows the pictures. The result is
    // false when the encoder returned no packet for this one.
    ++s.nextPts;
    if (written)
        ++s.frames;
    return written;
}

bool MovieWriter::finish()
{
    // With nothing open, finish succeeds at once, which is what makes a second call harmless.
    if (!m_state)
        return true;
    State &s = *m_state;
    bool ok = true;
    if (s.headerWritten && !s.broken) {
        // Drain the encoder (nothing is held back with our settings, but be sure).
        if (avcodec_send_frame(s.codec, nullptr) >= 0) {
            // Drained packets count toward framesWritten like appended ones.
            while (avcodec_receive_packet(s.codec, s.packet) >= 0) {
                av_packet_rescale_ts(s.packet, s.codec->time_base, s.stream->time_base);
                s.packet->stream_index = s.stream->index;
                if (av_interleaved_write_frame(s.format, s.packet) >= 0)
                    ++s.frames;
                av_packet_unref(s.packet);
            }
        }
        const int rc = av_write_trailer(s.format);
        if (rc < 0) {
            m_error = avError(rc);
            ok = false;
        }
    }
    // A write error left in the I/O layer fails finish even when the trailer call succeeded.
    if (s.format && s.format->pb && s.format->pb->error < 0)
        ok = false;
    // Dropping the state frees the FFmpeg objects and closes the file.
    m_state.reset();
    return ok;
}
