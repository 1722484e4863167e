#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QEventLoop>
#include <QImage>
#include <QPainter>
#include <QTimer>

#include "benchpicture.h"
#include "controls/cpictscroller.h"

namespace {

QImage target()
{
    QImage image(800, 600, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    return image;
}

// The picture in fit mode in an 800 x 600 view.
void fitIntoView(CPictScroller &view)
{
    view.resize(800, 600);
    view.SetFitPicture(true);
    view.SetPicture(webcamPicture());
}

// Painting a 1920 x 1080 picture fitted into an 800 x 600 view, once its scale is made.
void BM_PictViewPaintFitted(benchmark::State &state)
{
    CPictScroller view;
    fitIntoView(view);
    QImage surface = target();
    {
        QEventLoop loop;
        QObject::connect(&view, &CPictScroller::pictureScaled, &loop, &QEventLoop::quit);
        QTimer::singleShot(10000, &loop, &QEventLoop::quit);
        QPainter painter(&surface);
        view.paintPicture(painter);
        loop.exec();
    }
    if (view.scalePending()) {
        state.SkipWithError("the fit scale never arrived");
        return;
    }
    for (auto _ : state) {
        QPainter painter(&surface);
        view.paintPicture(painter);
    }
    benchmark::DoNotOptimize(surface.constBits());
}
BENCHMARK(BM_PictViewPaintFitted);

// The first frame of a new picture, drawn before its scale arrives.
void BM_PictViewPaintFittedFirstFrame(benchmark::State &state)
{
    CPictScroller view;
    fitIntoView(view);
    QImage surface = target();
    // No event loop runs here, so the scale never arrives and every paint is a first one.
    for (auto _ : state) {
        QPainter painter(&surface);
        view.paintPicture(painter);
    }
    benchmark::DoNotOptimize(surface.constBits());
}
BENCHMARK(BM_PictViewPaintFittedFirstFrame)->UseRealTime();

// A new picture each time, as every refresh brings: its first frame, the fit scale made
// off the GUI thread, and the frame drawn with it. CPU time of every thread.
void BM_PictViewPaintNewPicture(benchmark::State &state)
{
    CPictScroller view;
    view.resize(800, 600);
    view.SetFitPicture(true);
    // Two pictures in turn: each SetPicture brings one that the view has not scaled.
    const QImage pictures[] = {webcamPicture(), webcamPicture()};
    QImage surface = target();
    int turn = 0;
    for (auto _ : state) {
        view.SetPicture(pictures[turn++ % 2]);
        {
            QPainter painter(&surface);
            view.paintPicture(painter);
        }
        while (view.scalePending())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 10);
        QPainter painter(&surface);
        view.paintPicture(painter);
    }
    benchmark::DoNotOptimize(surface.constBits());
}
BENCHMARK(BM_PictViewPaintNewPicture)->MeasureProcessCPUTime()->Unit(benchmark::kMillisecond);

// Its reference: a smooth scale of the new picture, then one drawImage.
void BM_ScaleSmoothAndDraw(benchmark::State &state)
{
    const QImage pictures[] = {webcamPicture(), webcamPicture()};
    QImage surface = target();
    int turn = 0;
    for (auto _ : state) {
        const QImage scaled = pictures[turn++ % 2].scaled(800, 600, Qt::KeepAspectRatio, Qt::SmoothTransformation);
        QPainter painter(&surface);
        painter.drawImage(0, 75, scaled);
    }
    benchmark::DoNotOptimize(surface.constBits());
}
BENCHMARK(BM_ScaleSmoothAndDraw)->MeasureProcessCPUTime()->Unit(benchmark::kMillisecond);

// The floor: a plain drawImage of the picture scaled beforehand to the same size.
void BM_PictViewDrawPrescaled(benchmark::State &state)
{
    const QImage scaled = webcamPicture().scaled(800, 450, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    QImage surface = target();
    for (auto _ : state) {
        QPainter painter(&surface);
        painter.drawImage(0, 75, scaled);
    }
    benchmark::DoNotOptimize(surface.constBits());
}
BENCHMARK(BM_PictViewDrawPrescaled);

} // namespace

