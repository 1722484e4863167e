#include "shared/pictureeffects.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <utility>

#include <QSemaphore>
#include <QThreadPool>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace PictureEffects {
namespace {

using Table = std::array<std::uint8_t, 256>;

int clampAmount(int amount)
{
    return std::clamp(amount, kMinAmount, kMaxAmount);
}

// Brightness adds the same whole number to each channel, held within 0..255.
struct BrightnessStep
{
    // amount × 255 / 100 rounded half away from zero, in whole numbers so that 50 gives
    // exactly 128.
    explicit BrightnessStep(int amount) : delta((amount * 255 + (amount < 0 ? -50 : 50)) / 100) {}

    std::uint8_t operator()(int v) const { return std::uint8_t(std::clamp(v + delta, 0, 255)); }

    int delta;
};

// The usual contrast curve: a factor that is 1 at 0, 0 at -100 and steep at 100,
// applied about the middle grey, in 8.8 fixed point so that every path computes the
// same value. The factor is held below 128, which changes no result: a channel one off
// the middle already goes to 0 or 255 from a factor of 128 on.
struct ContrastStep
{
    explicit ContrastStep(int amount)
    {
        const double c = amount * 255.0 / 100.0;
        const double factor = (259.0 * (c + 255.0)) / (255.0 * (259.0 - c));
        scaled = int(std::min(32767L, std::lround(factor * 256.0)));
    }

    std::uint8_t operator()(int v) const
    {
        return std::uint8_t(std::clamp(((v - 128) * scaled + kRoundedMiddle) >> 8, 0, 255));
    }

    static constexpr int kRoundedMiddle = 128 * 256 + 128;
    int scaled;
};

template <typename Step>
Table tableOf(const Step &step)
{
    Table table{};
    for (int v = 0; v < 256; ++v)
        table[v] = step(v);
    return table;
}

// The pixels of a row the vector code leaves, through the table; alpha kept.
void mapTail(const QRgb *from, QRgb *to, int count, const Table &table)
{
    for (int x = 0; x < count; ++x) {
        const QRgb p = from[x];
        to[x] = (p & 0xFF000000u) | (QRgb(table[(p >> 16) & 0xFF]) << 16) | (QRgb(table[(p >> 8) & 0xFF]) << 8)
                | QRgb(table[p & 0xFF]);
    }
}

#if defined(__SSE2__)
const __m128i kAlphaMask = _mm_set1_epi32(int(0xFF000000u));

int brightenVectors(const QRgb *from, QRgb *to, int width, const BrightnessStep &step)
{
    // Saturating byte arithmetic is exactly the held addition; alpha lanes add 0.
    const __m128i amount = _mm_andnot_si128(kAlphaMask, _mm_set1_epi8(char(std::min(std::abs(step.delta), 255))));
    int x = 0;
    for (; x + 4 <= width; x += 4) {
        const __m128i p = _mm_loadu_si128(reinterpret_cast<const __m128i *>(from + x));
        const __m128i q = step.delta >= 0 ? _mm_adds_epu8(p, amount) : _mm_subs_epu8(p, amount);
        _mm_storeu_si128(reinterpret_cast<__m128i *>(to + x), q);
    }
    return x;
}

__m128i contrastHalf(__m128i channels, __m128i scaled, __m128i middle, __m128i rounding)
{
    const __m128i centred = _mm_sub_epi16(channels, middle);
    const __m128i low = _mm_mullo_epi16(centred, scaled);
    const __m128i high = _mm_mulhi_epi16(centred, scaled);
    const __m128i first = _mm_srai_epi32(_mm_add_epi32(_mm_unpacklo_epi16(low, high), rounding), 8);
    const __m128i second = _mm_srai_epi32(_mm_add_epi32(_mm_unpackhi_epi16(low, high), rounding), 8);
    return _mm_packs_epi32(first, second);
}

int contrastVectors(const QRgb *from, QRgb *to, int width, const ContrastStep &step)
{
    const __m128i zero = _mm_setzero_si128();
    const __m128i scaled = _mm_set1_epi16(short(step.scaled));
    const __m128i middle = _mm_set1_epi16(128);
    const __m128i rounding = _mm_set1_epi32(ContrastStep::kRoundedMiddle);
    int x = 0;
    for (; x + 4 <= width; x += 4) {
        const __m128i p = _mm_loadu_si128(reinterpret_cast<const __m128i *>(from + x));
        const __m128i low = contrastHalf(_mm_unpacklo_epi8(p, zero), scaled, middle, rounding);
        const __m128i high = contrastHalf(_mm_unpackhi_epi8(p, zero), scaled, middle, rounding);
        const __m128i q = _mm_packus_epi16(low, high);
        _mm_storeu_si128(reinterpret_cast<__m128i *>(to + x),
                         _mm_or_si128(_mm_and_si128(p, kAlphaMask), _mm_andnot_si128(kAlphaMask, q)));
    }
    return x;
}
#else
int brightenVectors(const QRgb *, QRgb *, int, const BrightnessStep &)
{
    return 0;
}
int contrastVectors(const QRgb *, QRgb *, int, const ContrastStep &)
{
    return 0;
}
#endif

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

// The picture with the step applied to each colour channel of every pixel. The result
// is a new picture, unless the source is a temporary that nothing else shares: then its
// own pixels are reused, which spares a large allocation per adjustment.
template <typename Step, typename Vectors>
QImage mapChannels(QImage &&src, const Step &step, Vectors vectors)
{
    QImage in = EnsurePictureCompatible(src);
    src = QImage();
    QImage out;
    if (in.isDetached()) {
        out = std::move(in);
    } else {
        out = QImage(in.size(), in.format());
        if (out.isNull())
            return QImage();
        out.setDevicePixelRatio(in.devicePixelRatio());
        out.setDotsPerMeterX(in.dotsPerMeterX());
        out.setDotsPerMeterY(in.dotsPerMeterY());
    }
    const Table table = tableOf(step);
    const int width = out.width();
    uchar *toBits = out.bits();
    const uchar *fromBits = in.isNull() ? toBits : in.constBits();
    const qsizetype fromStride = in.isNull() ? out.bytesPerLine() : in.bytesPerLine();
    const qsizetype toStride = out.bytesPerLine();
    forEachRowBand(out.height(), qsizetype(width) * out.height(), [&](int first, int last) {
        for (int y = first; y < last; ++y) {
            const auto *from = reinterpret_cast<const QRgb *>(fromBits + y * fromStride);
            auto *to = reinterpret_cast<QRgb *>(toBits + y * toStride);
            const int done = vectors(from, to, width, step);
            mapTail(from + done, to + done, width - done, table);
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
    return Brightness(QImage(src), amount);
}

QImage Brightness(QImage &&src, int amount)
{
    amount = clampAmount(amount);
    if (amount == 0 || src.isNull())
        return std::move(src);
    return mapChannels(std::move(src), BrightnessStep(amount), brightenVectors);
}

QImage Contrast(const QImage &src, int amount)
{
    return Contrast(QImage(src), amount);
}

QImage Contrast(QImage &&src, int amount)
{
    amount = clampAmount(amount);
    if (amount == 0 || src.isNull())
        return std::move(src);
    return mapChannels(std::move(src), ContrastStep(amount), contrastVectors);
}

} // namespace PictureEffects
