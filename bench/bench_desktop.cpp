#include <benchmark/benchmark.h>

#include <QImage>
#include <QPainter>

#include "desktop/deskcamrules.h"

namespace {

// A desktop webcam tiled from a picture of one pixel over a 1280 x 1024 screen.
const QSize kScreen(1280, 1024);

QImage onePixel()
{
    QImage picture(1, 1, QImage::Format_RGB32);
    picture.fill(QColor(30, 120, 200));
    return picture;
}

void BM_DeskTileOnePixel(benchmark::State &state)
{
    const QImage picture = onePixel();
    QImage window(kScreen, QImage::Format_RGB32);
    for (auto _ : state) {
        QPainter painter(&window);
        DeskCamRules::paint(painter, QStringLiteral("tile"), picture, kScreen);
    }
    benchmark::DoNotOptimize(window.constBits());
}
BENCHMARK(BM_DeskTileOnePixel)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();

// The reference: the same picture drawn once at each of its places in the window.
void BM_DeskTileOnePixelTileByTile(benchmark::State &state)
{
    const QImage picture = onePixel();
    QImage window(kScreen, QImage::Format_RGB32);
    for (auto _ : state) {
        QPainter painter(&window);
        for (int x = 0; x < kScreen.width(); x += picture.width()) {
            for (int y = 0; y < kScreen.height(); y += picture.height())
                painter.drawImage(QPoint(x, y), picture);
        }
    }
    benchmark::DoNotOptimize(window.constBits());
}
BENCHMARK(BM_DeskTileOnePixelTileByTile)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();

} // namespace
