#include <benchmark/benchmark.h>

#include <cmath>

#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>

#include "engines.h"
#include "world.h"

namespace {

// A 4-megapixel photograph-like PNG: soft gradients, shapes and grain, written once.
const QString &photoFile()
{
    static QTemporaryDir dir;
    static const QString path = [] {
        const QString file = dir.filePath(QStringLiteral("photo.png"));
        QImage image(2048, 2048, QImage::Format_RGB32);
        uint32_t noise = 12345;
        for (int y = 0; y < image.height(); ++y) {
            auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
            for (int x = 0; x < image.width(); ++x) {
                noise = noise * 1103515245u + 12345u;
                const int grain = int((noise >> 16) & 15) - 8;
                const double sky = 0.5 + 0.5 * std::sin(x / 310.0) * std::cos(y / 270.0);
                const bool disc = (x - 1200) * (x - 1200) + (y - 900) * (y - 900) < 400 * 400;
                int r = int(40 + 180 * sky) + grain, g = int(90 + 120 * (y / 2048.0)) + grain,
                    b = disc ? 40 + grain : int(200 - 150 * sky) + grain;
                line[x] = qRgb(std::clamp(r, 0, 255), std::clamp(g, 0, 255), std::clamp(b, 0, 255));
            }
        }
        image.save(file, "PNG");
        return file;
    }();
    return path;
}

QString outFile(const char *name)
{
    return QDir(QFileInfo(photoFile()).absolutePath()).filePath(QLatin1String(name));
}

// Ours: decode, median-cut palette of 256 through the popular table, every pixel
// mapped to its nearest palette colour, encode.
void BM_WeftkitMedianCut256(benchmark::State &state)
{
    const QString in = photoFile(), out = outFile("ours.png");
    for (auto _ : state) {
        std::unique_ptr<Weftkit::GWorld> world = Weftkit::GWorld::fromImage(QImage(in));
        const auto table = Weftkit::Engines::Get32PopularCTable(*world, 256);
        Weftkit::Engines::reduceInto(*world, *world, *table);
        std::unique_ptr<Weftkit::GWorld> indexed = Weftkit::Engines::DoGetIndexPicture(*world);
        const bool saved = indexed->image().save(out, "PNG");
        benchmark::DoNotOptimize(saved);
    }
}
BENCHMARK(BM_WeftkitMedianCut256)->Unit(benchmark::kMillisecond)->UseRealTime();

// The reference: ImageMagick's convert on the same file, with the same work: 256
// colours without dithering (convert dithers unless told not to; ours does not), written
// as the same kind of file, an 8-bit palette PNG at zlib's default level, unfiltered. On
// one thread, as ours runs: its OpenMP team spins at each barrier, which on a machine
// with every core busy costs it more than it gains.
QString convertProgram()
{
    return QFile::exists(QStringLiteral("/usr/bin/convert")) ? QStringLiteral("/usr/bin/convert")
                                                              : QStringLiteral("convert");
}

bool convertTo256(const QString &in, const QString &out)
{
    return QProcess::execute(convertProgram(), {QStringLiteral("-limit"), QStringLiteral("thread"), QStringLiteral("1"),
                                                in, QStringLiteral("+dither"), QStringLiteral("-colors"),
                                                QStringLiteral("256"), QStringLiteral("-quality"),
                                                QStringLiteral("60"), QStringLiteral("PNG8:") + out})
           == 0;
}

void BM_ImageMagickColors256(benchmark::State &state)
{
    const QString in = photoFile(), out = outFile("imagemagick.png");
    for (auto _ : state) {
        if (!convertTo256(in, out)) {
            state.SkipWithError("convert failed");
            break;
        }
    }
}
BENCHMARK(BM_ImageMagickColors256)->Unit(benchmark::kMillisecond)->UseRealTime();

// What convert costs before it does any of that work: its process start, its set-up and
// its coders loaded, on a picture of one pixel. Ours runs in a warm process, so the
// reference's figure is the one above less this.
void BM_ImageMagickStart(benchmark::State &state)
{
    QTemporaryDir dir;
    const QString in = dir.filePath(QStringLiteral("pixel.png"));
    QImage pixel(1, 1, QImage::Format_RGB32);
    pixel.fill(Qt::gray);
    pixel.save(in, "PNG");
    for (auto _ : state) {
        if (!convertTo256(in, dir.filePath(QStringLiteral("out.png")))) {
            state.SkipWithError("convert failed");
            break;
        }
    }
}
BENCHMARK(BM_ImageMagickStart)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
