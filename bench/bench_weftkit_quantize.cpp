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

// The reference: ImageMagick's convert on the same file.
void BM_ImageMagickColors256(benchmark::State &state)
{
    const QString in = photoFile(), out = outFile("imagemagick.png");
    const QString program = QFile::exists(QStringLiteral("/usr/bin/convert")) ? QStringLiteral("/usr/bin/convert")
                                                                              : QStringLiteral("convert");
    for (auto _ : state) {
        const int status = QProcess::execute(program, {in, QStringLiteral("-colors"), QStringLiteral("256"), out});
        if (status != 0) {
            state.SkipWithError("convert failed");
            break;
        }
    }
}
BENCHMARK(BM_ImageMagickColors256)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
