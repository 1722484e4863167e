#include <benchmark/benchmark.h>

#include <QFile>
#include <QImageReader>
#include <QPainter>
#include <QTemporaryDir>
#include <QtEndian>

#include "app/pluginloader.h"
#include "benchpicture.h"
#include "quickdraw.h"
#include "registration.h"
#include "transcolor.h"
#include "world.h"

namespace {

using namespace Weftkit;

// A photo-sized picture copied into another world of its size: the plug-in's copy,
// as WfGetCopy and WfCopyBits make it.
void BM_WeftkitCopyBits(benchmark::State &state)
{
    auto source = GWorld::fromImage(webcamPicture());
    auto target = GWorld::create(source->width(), source->height(), 32);
    for (auto _ : state) {
        QD::CopyBits(*source, QD::Port{target.get()}, source->bounds(), target->bounds(), QD::srcCopy);
        benchmark::DoNotOptimize(target->bits());
    }
}
BENCHMARK(BM_WeftkitCopyBits)->Unit(benchmark::kMillisecond);

// The reference: Qt drawing the same image over another with the source composition.
void BM_QPainterSourceCopy(benchmark::State &state)
{
    const QImage source = webcamPicture().convertToFormat(QImage::Format_ARGB32);
    QImage target(source.size(), QImage::Format_ARGB32);
    for (auto _ : state) {
        QPainter painter(&target);
        painter.setCompositionMode(QPainter::CompositionMode_Source);
        painter.drawImage(0, 0, source);
        painter.end();
        benchmark::DoNotOptimize(target.constBits());
    }
}
BENCHMARK(BM_QPainterSourceCopy)->Unit(benchmark::kMillisecond);

// Transparent drawing into a painter: the transparent-colour procedure asked for every
// pixel, as Graphics.WfDrawPictureTrans draws.
void BM_WeftkitTransparentDraw(benchmark::State &state)
{
    auto source = GWorld::fromImage(webcamPicture());
    QImage canvas(source->width(), source->height(), QImage::Format_ARGB32);
    setTransparentColor(widen(0x000000));
    for (auto _ : state) {
        QPainter painter(&canvas);
        QD::AddSearch(&ProcesTransColor);
        QD::CopyBits(*source, QD::Port{nullptr, &painter}, source->bounds(), source->bounds(), QD::transparent);
        QD::DelSearch(&ProcesTransColor);
        painter.end();
        benchmark::DoNotOptimize(canvas.constBits());
    }
}
BENCHMARK(BM_WeftkitTransparentDraw)->Unit(benchmark::kMillisecond);

// The reference: a plain loop that clears the alpha of the transparent colour, then one
// drawImage over the canvas.
void BM_MaskedDrawReference(benchmark::State &state)
{
    const QImage picture = webcamPicture();
    QImage canvas(picture.size(), QImage::Format_ARGB32);
    for (auto _ : state) {
        QImage keyed = picture.convertToFormat(QImage::Format_ARGB32);
        for (int y = 0; y < keyed.height(); ++y) {
            auto *line = reinterpret_cast<QRgb *>(keyed.scanLine(y));
            for (int x = 0; x < keyed.width(); ++x)
                if ((line[x] & 0x00FFFFFFu) == 0)
                    line[x] = 0;
        }
        QPainter painter(&canvas);
        painter.drawImage(0, 0, keyed);
        painter.end();
        benchmark::DoNotOptimize(canvas.constBits());
    }
}
BENCHMARK(BM_MaskedDrawReference)->Unit(benchmark::kMillisecond);

// The largest picture under the plug-in's cap, 8192 x 8192 pixels, of one colour at
// 300 dpi: a PNG of a few hundred KB that decodes to 256 MB. Written once per process.
const QString &largestPng()
{
    static QTemporaryDir dir;
    static const QString path = [] {
        const QString file = dir.filePath(QStringLiteral("largest.png"));
        QImage image(8192, 8192, QImage::Format_RGB32);
        image.fill(qRgb(40, 90, 160));
        image.setDotsPerMeterX(11811);
        image.setDotsPerMeterY(11811);
        image.save(file, "PNG");
        return file;
    }();
    return path;
}

// WfGetImageFileInfo of that file, called as the program's loader binds it.
void BM_WeftkitImageFileInfo(benchmark::State &state)
{
    static PluginLoader loader;
    if (!loader.isLoaded() && !loader.attach(&Weftkit::pluginMain)) {
        state.SkipWithError("the plug-in did not start");
        return;
    }
    auto info = reinterpret_cast<void (*)(WfFolderItem, int32_t *, int32_t *, int32_t *)>(loader.lookup(
        QStringLiteral("FolderItem"),
        QStringLiteral("WfGetImageFileInfo(ByRef width as integer,ByRef height as integer,ByRef res as integer)")));
    const WfFolderItem item = loader.runtime().addFolderItem(largestPng());
    int32_t width = 0, height = 0, res = 0;
    for (auto _ : state) {
        info(item, &width, &height, &res);
        benchmark::DoNotOptimize(width);
    }
    if (width != 8192 || height != 8192 || res != 300)
        state.SkipWithError("the file was not measured");
}
BENCHMARK(BM_WeftkitImageFileInfo)->Unit(benchmark::kMillisecond);

// The reference: the same file's header alone, as any viewer reads it before a decode:
// its size from Qt's reader, then its chunks walked to the pHYs before the pixel data.
void BM_ImageFileHeaderRead(benchmark::State &state)
{
    const QString &path = largestPng();
    QSize size;
    int dotsPerMetre = 0;
    for (auto _ : state) {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            break;
        QImageReader reader(&file, "png");
        size = reader.size();
        dotsPerMetre = 0;
        for (qint64 at = 8; file.seek(at);) {
            const QByteArray head = file.read(8);
            if (head.size() < 8 || head.mid(4) == "IDAT")
                break;
            const quint32 length = qFromBigEndian<quint32>(head.constData());
            if (head.mid(4) == "pHYs") {
                const QByteArray data = file.read(9);
                if (data.size() == 9 && data.at(8) == 1)
                    dotsPerMetre = int(qFromBigEndian<quint32>(data.constData()));
                break;
            }
            at += 12 + qint64(length);
        }
        benchmark::DoNotOptimize(size);
        benchmark::DoNotOptimize(dotsPerMetre);
    }
    if (size != QSize(8192, 8192) || dotsPerMetre != 11811)
        state.SkipWithError("the file was not measured");
}
BENCHMARK(BM_ImageFileHeaderRead)->Unit(benchmark::kMillisecond);

} // namespace
