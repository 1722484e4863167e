#include <benchmark/benchmark.h>

#include <QImage>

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

// The reference: one plain format conversion of the same picture.
void BM_BrightnessContrastReference(benchmark::State &state)
{
    const QImage picture = webcamPicture();
    for (auto _ : state) {
        const QImage converted = picture.convertToFormat(QImage::Format_RGB888);
        benchmark::DoNotOptimize(converted.constBits());
    }
}
BENCHMARK(BM_BrightnessContrastReference)->Unit(benchmark::kMillisecond);

} // namespace
