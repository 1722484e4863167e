#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <vector>

#include <QImage>
#include <QSemaphore>
#include <QThread>
#include <QThreadPool>

#include "benchpicture.h"
#include "shared/pictureeffects.h"

namespace {

// One step of a slider in the brightness and contrast dialog: both adjustments made
// again from the untouched picture.
void BM_BrightnessContrastStep(benchmark::State &state)
{
    const QImage picture = webcamPicture();
    int step = 0;
    for (auto _ : state) {
        const int brightness = 1 + (step++ % 99);
        const QImage adjusted = PictureEffects::Contrast(PictureEffects::Brightness(picture, brightness), -40);
        benchmark::DoNotOptimize(adjusted.constBits());
    }
}
BENCHMARK(BM_BrightnessContrastStep)->Unit(benchmark::kMillisecond);

// The reference: the same result made the plain way, one table lookup per channel of
// every pixel into a new picture of the same format, bands of rows spread over the
// global thread pool. The table is that of ours for the step, read off a grey ramp.
std::array<uchar, 256> stepTable(int brightness)
{
    QImage ramp(256, 1, QImage::Format_RGB32);
    for (int v = 0; v < 256; ++v)
        ramp.setPixel(v, 0, qRgb(v, v, v));
    const QImage mapped = PictureEffects::Contrast(PictureEffects::Brightness(ramp, brightness), -40);
    std::array<uchar, 256> table {};
    for (int v = 0; v < 256; ++v)
        table[size_t(v)] = uchar(qRed(mapped.pixel(v, 0)));
    return table;
}

QImage mapThroughTable(const QImage &picture, const std::array<uchar, 256> &table)
{
    QImage out(picture.size(), picture.format());
    const int width = picture.width();
    const auto band = [&](int first, int last) {
        for (int y = first; y < last; ++y) {
            const auto *from = reinterpret_cast<const QRgb *>(picture.constScanLine(y));
            auto *to = reinterpret_cast<QRgb *>(out.scanLine(y));
            for (int x = 0; x < width; ++x) {
                const QRgb p = from[x];
                to[x] = (p & 0xFF000000u) | (QRgb(table[qRed(p)]) << 16) | (QRgb(table[qGreen(p)]) << 8)
                        | QRgb(table[qBlue(p)]);
            }
        }
    };
    const int bands = std::max(1, QThread::idealThreadCount());
    QSemaphore done;
    for (int i = 1; i < bands; ++i) {
        QThreadPool::globalInstance()->start([&, i] {
            band(picture.height() * i / bands, picture.height() * (i + 1) / bands);
            done.release();
        });
    }
    band(0, picture.height() / bands);
    done.acquire(bands - 1);
    return out;
}

void BM_BrightnessContrastReference(benchmark::State &state)
{
    const QImage picture = webcamPicture();
    std::vector<std::array<uchar, 256>> tables;
    for (int brightness = 1; brightness <= 99; ++brightness)
        tables.push_back(stepTable(brightness));
    if (mapThroughTable(picture, tables[41]) != PictureEffects::Contrast(PictureEffects::Brightness(picture, 42), -40)) {
        state.SkipWithError("the reference does not make the same picture");
        return;
    }
    int step = 0;
    for (auto _ : state) {
        const QImage adjusted = mapThroughTable(picture, tables[size_t(step++ % 99)]);
        benchmark::DoNotOptimize(adjusted.constBits());
    }
}
BENCHMARK(BM_BrightnessContrastReference)->Unit(benchmark::kMillisecond);

} // namespace
