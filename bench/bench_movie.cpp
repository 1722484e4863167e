#include <benchmark/benchmark.h>

#include <QFile>
#include <QImage>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include "benchpicture.h"
#include "tearoff_tools/moviewriter.h"

// Recording: appending frames to a movie against the ffmpeg program encoding the same
// frames with the same codec settings (libx264, veryfast, zerolatency, the same CRF, a
// fragment per frame) into the same kind of file. Both start from pictures in memory:
// ours from QImages, ffmpeg from the same pixels as raw BGRA in a file.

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
            list.append(frame.convertToFormat(QImage::Format_ARGB32));
        }
        return list;
    }();
    return images;
}

void BM_RecordFramesOurs(benchmark::State &state)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("ours.mov"));
    const QList<QImage> &pictures = frames();
    for (auto _ : state) {
        MovieWriter writer;
        if (!writer.open(path, kSize, {10, MovieWriter::Codec::H264, 60})) {
            state.SkipWithError(writer.error().toStdString().c_str());
            return;
        }
        for (const QImage &picture : pictures)
            writer.append(picture);
        writer.finish();
    }
    state.counters["frames"] = kFrames;
}
BENCHMARK(BM_RecordFramesOurs)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_RecordFramesFfmpegProgram(benchmark::State &state)
{
    const QString ffmpeg = QStandardPaths::findExecutable(QStringLiteral("ffmpeg"));
    if (ffmpeg.isEmpty()) {
        state.SkipWithError("the ffmpeg program is not installed");
        return;
    }
    QTemporaryDir dir;
    const QString raw = dir.filePath(QStringLiteral("frames.bgra"));
    {
        QFile file(raw);
        file.open(QIODevice::WriteOnly);
        for (const QImage &picture : frames())
            file.write(reinterpret_cast<const char *>(picture.constBits()), picture.sizeInBytes());
    }
    // The CRF our quality 60 maps to.
    const QStringList arguments = {
        QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-y"),
        QStringLiteral("-f"), QStringLiteral("rawvideo"), QStringLiteral("-pix_fmt"), QStringLiteral("bgra"),
        QStringLiteral("-s"), QStringLiteral("%1x%2").arg(kSize.width()).arg(kSize.height()),
        QStringLiteral("-r"), QStringLiteral("10"), QStringLiteral("-i"), raw,
        QStringLiteral("-c:v"), QStringLiteral("libx264"), QStringLiteral("-pix_fmt"), QStringLiteral("yuv420p"),
        QStringLiteral("-preset"), QStringLiteral("veryfast"), QStringLiteral("-tune"), QStringLiteral("zerolatency"),
        QStringLiteral("-crf"), QString::number(40 - 60 * 26 / 100), QStringLiteral("-bf"), QStringLiteral("0"),
        QStringLiteral("-g"), QStringLiteral("100"),
        QStringLiteral("-movflags"), QStringLiteral("frag_keyframe+empty_moov+default_base_moof+frag_every_frame"),
        dir.filePath(QStringLiteral("theirs.mov"))};
    for (auto _ : state) {
        QProcess process;
        process.start(ffmpeg, arguments);
        if (!process.waitForFinished(120000) || process.exitCode() != 0) {
            state.SkipWithError("ffmpeg failed");
            return;
        }
    }
    state.counters["frames"] = kFrames;
}
BENCHMARK(BM_RecordFramesFfmpegProgram)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
