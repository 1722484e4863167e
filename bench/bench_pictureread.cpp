#include <benchmark/benchmark.h>

#include <QBuffer>
#include <QImage>
#include <QImageReader>

#include "benchpicture.h"
#include "shared/picturecheck.h"

namespace {

// The webcam picture as an 8-bit RGBA PNG: its left third transparent black, an alpha
// ramp across the rest. Written once per process.
const QByteArray &pngWithAlpha()
{
    static const QByteArray bytes = [] {
        QImage picture = webcamPicture().convertToFormat(QImage::Format_ARGB32);
        for (int y = 0; y < picture.height(); ++y) {
            auto *line = reinterpret_cast<QRgb *>(picture.scanLine(y));
            for (int x = 0; x < picture.width(); ++x)
                line[x] = x < picture.width() / 3 ? 0 : (line[x] & 0xFFFFFF) | QRgb(x * 255 / picture.width()) << 24;
        }
        QByteArray data;
        QBuffer buffer(&data);
        buffer.open(QIODevice::WriteOnly);
        picture.save(&buffer, "PNG");
        return data;
    }();
    return bytes;
}

const QSize kShown(640, 360);

// The picture read for a view of a third of its size, as a window reads it.
void BM_PngWithAlphaReadSmaller(benchmark::State &state)
{
    const QByteArray &png = pngWithAlpha();
    for (auto _ : state) {
        const QImage picture = Utilidades::ReadPicture(png, kShown).picture;
        if (picture.size() != kShown) {
            state.SkipWithError("not read at the view's size");
            return;
        }
        benchmark::DoNotOptimize(picture.constBits());
    }
}
BENCHMARK(BM_PngWithAlphaReadSmaller)->Unit(benchmark::kMillisecond);

// The reference: the same picture read whole by Qt's reader, premultiplied and scaled
// smoothly to the same size, the plain way to weigh its colour by alpha.
void BM_PngWithAlphaReadWholeAndScaled(benchmark::State &state)
{
    const QByteArray &png = pngWithAlpha();
    for (auto _ : state) {
        QBuffer buffer;
        buffer.setData(png);
        buffer.open(QIODevice::ReadOnly);
        QImageReader reader(&buffer, "png");
        const QImage picture = reader.read()
                                   .convertToFormat(QImage::Format_ARGB32_Premultiplied)
                                   .scaled(kShown, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        benchmark::DoNotOptimize(picture.constBits());
    }
}
BENCHMARK(BM_PngWithAlphaReadWholeAndScaled)->Unit(benchmark::kMillisecond);

} // namespace
