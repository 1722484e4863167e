#include "shared/pictureeffects.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>

#include <QSemaphore>
#include <QThreadPool>

namespace PictureEffects {
namespace {

using Table = std::array<std::uint8_t, 256>;

int clampAmount(int amount)
{
    return std::clamp(amount, kMinAmount, kMaxAmount);
}

std::uint8_t clampChannel(double value)
{
    return static_cast<std::uint8_t>(std::clamp(std::lround(value), 0L, 255L));
}

Table brightnessTable(int amount)
{
    Table table{};
    const double delta = amount * 255.0 / 100.0;
    for (int v = 0; v < 256; ++v)
        table[v] = clampChannel(v + delta);
    return table;
}

// The usual contrast curve: a factor that is 1 at 0, tends to 0 at -100 and grows
// steeply towards 100, applied about the middle grey.
Table contrastTable(int amount)
{
    Table table{};
    const double c = amount * 255.0 / 100.0;
    const double factor = (259.0 * (c + 255.0)) / (255.0 * (259.0 - c));
    for (int v = 0; v < 256; ++v)
        table[v] = clampChannel(factor * (v - 128.0) + 128.0);
    return table;
}

// Runs work over bands of rows, on the global thread pool when the picture is large
// enough to gain from it, as Qt's own conversions do. A band no pool thread is free
// for runs here, so a call from a busy pool never waits on itself.
template <typename Work>
void forEachRowBand(int rows, qsizetype pixels, Work work)
{
    constexpr qsizetype kPixelsPerBand = 1 << 17;
    QThreadPool *pool = QThreadPool::globalInstance();
    const int bands = int(std::clamp<qsizetype>(pixels / kPixelsPerBand, 1, std::max(1, pool->maxThreadCount())));
    if (bands <= 1 || rows < bands) {
        work(0, rows);
        return;
    }
    QSemaphore done;
    int started = 0;
    for (int band = 1; band < bands; ++band) {
        const int first = int(qint64(rows) * band / bands);
        const int last = int(qint64(rows) * (band + 1) / bands);
        if (pool->tryStart([&done, &work, first, last] {
                work(first, last);
                done.release();
            }))
            ++started;
        else
            work(first, last);
    }
    work(0, int(qint64(rows) / bands));
    done.acquire(started);
}

// A new picture with the table applied to each colour channel of every pixel.
QImage mapChannels(const QImage &src, const Table &table)
{
    const QImage in = EnsurePictureCompatible(src);
    QImage out(in.size(), in.format());
    if (out.isNull())
        return QImage();
    out.setDevicePixelRatio(in.devicePixelRatio());
    out.setDotsPerMeterX(in.dotsPerMeterX());
    out.setDotsPerMeterY(in.dotsPerMeterY());
    const int width = in.width();
    const qsizetype fromStride = in.bytesPerLine();
    const qsizetype toStride = out.bytesPerLine();
    const uchar *fromBits = in.constBits();
    uchar *toBits = out.bits();
    forEachRowBand(in.height(), qsizetype(width) * in.height(), [&](int first, int last) {
        for (int y = first; y < last; ++y) {
            const auto *from = reinterpret_cast<const QRgb *>(fromBits + y * fromStride);
            auto *to = reinterpret_cast<QRgb *>(toBits + y * toStride);
            for (int x = 0; x < width; ++x) {
                const QRgb p = from[x];
                to[x] = (p & 0xFF000000u) | (QRgb(table[(p >> 16) & 0xFF]) << 16)
                        | (QRgb(table[(p >> 8) & 0xFF]) << 8) | QRgb(table[p & 0xFF]);
            }
        }
    });
    return out;
}

} // namespace

QImage EnsurePictureCompatible(const QImage &src)
{
    if (src.isNull())
        return QImage();
    const QImage::Format wanted = src.hasAlphaChannel() ? QImage::Format_ARGB32 : QImage::Format_RGB32;
    if (src.format() == wanted)
        return src;
    return src.convertToFormat(wanted);
}

QImage Brightness(const QImage &src, int amount)
{
    amount = clampAmount(amount);
    if (amount == 0 || src.isNull())
        return src;
    return mapChannels(src, brightnessTable(amount));
}

QImage Contrast(const QImage &src, int amount)
{
    amount = clampAmount(amount);
    if (amount == 0 || src.isNull())
        return src;
    return mapChannels(src, contrastTable(amount));
}

} // namespace PictureEffects
