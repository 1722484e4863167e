#include <benchmark/benchmark.h>

#include <QFile>
#include <QImage>
#include <QTemporaryDir>

#include "benchpicture.h"
#include "byturns.h"
#include "tearoff_tools/moviewriter.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/dict.h>
#include <libavutil/log.h>
#include <libswscale/swscale.h>
}

// Recording: appending frames to a movie against FFmpeg's libraries encoding the same
// frames with the same settings into the same kind of file, in the same process. Both
// start from the same QImages in memory and open a new movie each round.

namespace {

constexpr int kFrames = 60;
const QSize kSize(1280, 720);

const QList<QImage> &frames()
{
    static const QList<QImage> images = [] {
        QList<QImage> list;
        const QImage base = webcamPicture().copy(QRect(QPoint(0, 0), kSize));
        for (int i = 0; i < kFrames; ++i) {
            QImage frame = base.copy();
            // Something changes in each frame, as a webcam's picture does.
            for (int y = (i * 11) % 600; y < (i * 11) % 600 + 120; ++y) {
                auto *line = reinterpret_cast<QRgb *>(frame.scanLine(y));
                for (int x = 0; x < kSize.width(); ++x)
                    line[x] = qRgb((x + i * 9) & 0xFF, (y * 3) & 0xFF, i * 4);
            }
            // RGB32, as a webcam's decoded JPEG is, and so what a recording is given.
            list.append(frame);
        }
        return list;
    }();
    return images;
}

void warmUp();

bool recordOurs(const QString &path, const QList<QImage> &pictures, QString *error = nullptr)
{
    MovieWriter writer;
    if (!writer.open(path, kSize, {10, MovieWriter::Codec::H264, 60})) {
        if (error)
            *error = writer.error();
        return false;
    }
    for (const QImage &picture : pictures) {
        if (!writer.append(picture)) {
            if (error)
                *error = writer.error();
            return false;
        }
    }
    if (!writer.finish()) {
        if (error)
            *error = writer.error();
        return false;
    }
    return true;
}

// The frames of the movie's video track, as a player reads them; -1 when it cannot be read.
int framesIn(const QString &path)
{
    AVFormatContext *format = nullptr;
    if (avformat_open_input(&format, QFile::encodeName(path).constData(), nullptr, nullptr) < 0)
        return -1;
    int frames = -1;
    const int video = av_find_best_stream(format, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    if (video >= 0) {
        frames = 0;
        AVPacket *packet = av_packet_alloc();
        while (av_read_frame(format, packet) >= 0) {
            frames += packet->stream_index == video;
            av_packet_unref(packet);
        }
        av_packet_free(&packet);
    }
    avformat_close_input(&format);
    return frames;
}

// Every recording of the measures holds every frame it was given.
bool holdsEveryFrame(const QString &path)
{
    return framesIn(path) == kFrames;
}

void BM_RecordFramesOurs(benchmark::State &state)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("ours.mov"));
    const QList<QImage> &pictures = frames();
    warmUp();
    for (auto _ : state) {
        QString error;
        if (!recordOurs(path, pictures, &error)) {
            state.SkipWithError(error.toStdString().c_str());
            return;
        }
        state.PauseTiming();
        const bool whole = holdsEveryFrame(path);
        state.ResumeTiming();
        if (!whole) {
            state.SkipWithError("our movie does not hold every frame");
            return;
        }
    }
    state.counters["frames"] = kFrames;
}
BENCHMARK(BM_RecordFramesOurs)->Unit(benchmark::kMillisecond)->UseRealTime();

// The reference: the same frames from memory encoded with FFmpeg's libraries in this
// process, as a plain libav program writes them: libswscale to YUV 4:2:0 with the same
// filter, libx264 with the same settings (veryfast, zerolatency, the CRF our quality 60
// maps to, no B-frames, a key frame every ten seconds, x264's own thread count: with
// zerolatency a slice per core, as ours), into a fragmented .mov with a fragment per frame.
class LibavRecording
{
public:
    ~LibavRecording()
    {
        sws_freeContext(m_scaler);
        av_packet_free(&m_packet);
        av_frame_free(&m_frame);
        avcodec_free_context(&m_codec);
        if (m_format) {
            if (m_format->pb)
                avio_closep(&m_format->pb);
            avformat_free_context(m_format);
        }
    }

    bool open(const QByteArray &path, QSize size, int fps)
    {
        // As quiet as ours: x264's chatter on stderr is not part of the work.
        av_log_set_level(AV_LOG_ERROR);
        const AVCodec *encoder = avcodec_find_encoder_by_name("libx264");
        if (!encoder || avformat_alloc_output_context2(&m_format, nullptr, "mov", path.constData()) < 0)
            return false;
        m_stream = avformat_new_stream(m_format, nullptr);
        m_codec = avcodec_alloc_context3(encoder);
        m_frame = av_frame_alloc();
        m_packet = av_packet_alloc();
        if (!m_stream || !m_codec || !m_frame || !m_packet)
            return false;
        m_codec->width = size.width();
        m_codec->height = size.height();
        m_codec->time_base = AVRational{1, fps};
        m_codec->framerate = AVRational{fps, 1};
        m_codec->sample_aspect_ratio = AVRational{1, 1};
        m_codec->max_b_frames = 0;
        m_codec->pix_fmt = AV_PIX_FMT_YUV420P;
        m_codec->gop_size = fps * 10;
        if (m_format->oformat->flags & AVFMT_GLOBALHEADER)
            m_codec->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
        AVDictionary *options = nullptr;
        av_dict_set(&options, "preset", "veryfast", 0);
        av_dict_set(&options, "tune", "zerolatency", 0);
        av_dict_set_int(&options, "crf", 40 - 60 * 26 / 100, 0);
        const int opened = avcodec_open2(m_codec, encoder, &options);
        av_dict_free(&options);
        if (opened < 0 || avcodec_parameters_from_context(m_stream->codecpar, m_codec) < 0)
            return false;
        m_stream->time_base = m_codec->time_base;
        m_frame->format = m_codec->pix_fmt;
        m_frame->width = size.width();
        m_frame->height = size.height();
        if (av_frame_get_buffer(m_frame, 0) < 0)
            return false;
        m_scaler = sws_getContext(size.width(), size.height(), AV_PIX_FMT_BGRA, size.width(), size.height(),
                                  AV_PIX_FMT_YUV420P, SWS_BILINEAR, nullptr, nullptr, nullptr);
        if (!m_scaler || avio_open(&m_format->pb, path.constData(), AVIO_FLAG_WRITE) < 0)
            return false;
        av_dict_set(&options, "movflags", "frag_keyframe+empty_moov+default_base_moof+frag_every_frame", 0);
        const int written = avformat_write_header(m_format, &options);
        av_dict_free(&options);
        return written >= 0;
    }

    bool append(const QImage &picture)
    {
        if (av_frame_make_writable(m_frame) < 0)
            return false;
        const uint8_t *source[1] = {picture.constBits()};
        const int stride[1] = {int(picture.bytesPerLine())};
        sws_scale(m_scaler, source, stride, 0, picture.height(), m_frame->data, m_frame->linesize);
        m_frame->pts = m_nextPts++;
        return avcodec_send_frame(m_codec, m_frame) >= 0 && writePackets();
    }

    bool finish()
    {
        return avcodec_send_frame(m_codec, nullptr) >= 0 && writePackets() && av_write_trailer(m_format) >= 0;
    }

private:
    bool writePackets()
    {
        for (;;) {
            const int received = avcodec_receive_packet(m_codec, m_packet);
            if (received == AVERROR(EAGAIN) || received == AVERROR_EOF)
                return true;
            if (received < 0)
                return false;
            av_packet_rescale_ts(m_packet, m_codec->time_base, m_stream->time_base);
            m_packet->stream_index = m_stream->index;
            m_packet->duration = av_rescale_q(1, m_codec->time_base, m_stream->time_base);
            const int written = av_interleaved_write_frame(m_format, m_packet);
            av_packet_unref(m_packet);
            if (written < 0)
                return false;
        }
    }

    AVFormatContext *m_format = nullptr;
    AVStream *m_stream = nullptr;
    AVCodecContext *m_codec = nullptr;
    AVFrame *m_frame = nullptr;
    AVPacket *m_packet = nullptr;
    SwsContext *m_scaler = nullptr;
    int64_t m_nextPts = 0;
};

// FFmpeg's libraries are loaded on first use (some hundred of them) and x264's first
// encoder sets itself up: without this, that falls into the first timed round of whichever
// side happens to run first. One short untimed recording of each side, once per process.
void warmUp()
{
    static const bool warm = [] {
        QTemporaryDir dir;
        const QList<QImage> &pictures = frames();
        MovieWriter writer;
        bool ok = writer.open(dir.filePath(QStringLiteral("warm.mov")), kSize, {10, MovieWriter::Codec::H264, 60})
            && writer.append(pictures[0]) && writer.append(pictures[1]) && writer.finish();
        LibavRecording recording;
        ok = ok && recording.open(QFile::encodeName(dir.filePath(QStringLiteral("warm-theirs.mov"))), kSize, 10)
            && recording.append(pictures[0]) && recording.append(pictures[1]) && recording.finish();
        return ok;
    }();
    Q_UNUSED(warm)
}

bool recordLibav(const QByteArray &path, const QList<QImage> &pictures)
{
    LibavRecording recording;
    bool ok = recording.open(path, kSize, 10);
    for (const QImage &picture : pictures)
        ok = ok && recording.append(picture);
    return ok && recording.finish();
}

void BM_RecordFramesLibav(benchmark::State &state)
{
    QTemporaryDir dir;
    const QByteArray path = QFile::encodeName(dir.filePath(QStringLiteral("theirs.mov")));
    const QList<QImage> &pictures = frames();
    warmUp();
    for (auto _ : state) {
        if (!recordLibav(path, pictures)) {
            state.SkipWithError("the libav encode failed");
            return;
        }
        state.PauseTiming();
        const bool whole = holdsEveryFrame(QFile::decodeName(path));
        state.ResumeTiming();
        if (!whole) {
            state.SkipWithError("the libav movie does not hold every frame");
            return;
        }
    }
    state.counters["frames"] = kFrames;
}
BENCHMARK(BM_RecordFramesLibav)->Unit(benchmark::kMillisecond)->UseRealTime();

// Both by turns, a movie each: x264's threads on a busy machine wait far more from one
// second to the next than the two differ.
void BM_RecordFramesByTurns(benchmark::State &state)
{
    QTemporaryDir dir;
    const QString oursPath = dir.filePath(QStringLiteral("ours.mov"));
    const QByteArray theirsPath = QFile::encodeName(dir.filePath(QStringLiteral("theirs.mov")));
    const QList<QImage> &pictures = frames();
    warmUp();
    Bench::byTurns(
        state, [&] { return recordOurs(oursPath, pictures); }, [&] { return recordLibav(theirsPath, pictures); },
        [&](bool oursTurn) { return holdsEveryFrame(oursTurn ? oursPath : QFile::decodeName(theirsPath)); });
}
BENCHMARK(BM_RecordFramesByTurns)->MinTime(4.0)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
