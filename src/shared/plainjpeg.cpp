#include "shared/plainjpeg.h"

#include <algorithm>
#include <cmath>
#include <atomic>
#include <csetjmp>

#include <memory>
#include <vector>

#include <QList>
#include <QRunnable>
#include <QSemaphore>
#include <QThreadPool>

#include <jpeglib.h>

namespace {

struct ErrorManager
{
    jpeg_error_mgr manager; // first: the decoder's err points here
    std::jmp_buf jump;
    jpeg_progress_mgr progress{};
    const std::atomic<bool> *cancel = nullptr;
};

[[noreturn]] void errorExit(j_common_ptr info)
{
    std::longjmp(reinterpret_cast<ErrorManager *>(info->err)->jump, 1);
}

// Warnings are counted, not printed: a picture with any is left to Qt's reader, which
// says what it makes of them.
void outputMessage(j_common_ptr) {}

// Called by the decoder between its rows, and between the scans of a picture it reads
// whole first: a read that is no longer wanted ends there, as a damaged one does.
void checkCancel(j_common_ptr info)
{
    const auto *errors = reinterpret_cast<const ErrorManager *>(info->err);
    if (errors->cancel && errors->cancel->load(std::memory_order_relaxed))
        errorExit(info);
}

void createDecoder(jpeg_decompress_struct *info, ErrorManager *errors, const std::atomic<bool> *cancel = nullptr)
{
    info->err = jpeg_std_error(&errors->manager);
    errors->manager.error_exit = errorExit;
    errors->manager.output_message = outputMessage;
    jpeg_create_decompress(info);
    if (cancel) {
        errors->cancel = cancel;
        errors->progress.progress_monitor = checkCancel;
        info->progress = &errors->progress;
    }
}

// The steps that may end in the decoder's error exit keep to plain locals, as a long
// jump skips destructors.
bool readHeader(jpeg_decompress_struct *info, ErrorManager *errors, const QByteArray &encoded)
{
    if (setjmp(errors->jump))
        return false;
    jpeg_mem_src(info, reinterpret_cast<const unsigned char *>(encoded.constData()),
                 static_cast<unsigned long>(encoded.size()));
    jpeg_save_markers(info, JPEG_COM, 16);
    jpeg_save_markers(info, JPEG_APP0 + 1, 16);
    jpeg_save_markers(info, JPEG_APP0 + 2, 16);
    return jpeg_read_header(info, TRUE) == JPEG_HEADER_OK;
}

bool outputSize(jpeg_decompress_struct *info, ErrorManager *errors, unsigned denominator)
{
    if (setjmp(errors->jump))
        return false;
    info->scale_num = 1;
    info->scale_denom = denominator;
    jpeg_calc_output_dimensions(info);
    return true;
}

// A decoder of its own for rows of the picture at 1/denominator, read band after band
// into bits, the picture's memory. Rows it is not asked for are skipped: their codes are
// still read, but neither transformed, upsampled nor converted, so bands of a picture
// decode side by side.
class RowDecoder
{
public:
    RowDecoder(const QByteArray &encoded, unsigned denominator, uchar *bits, qsizetype bytesPerLine,
               const std::atomic<bool> *cancel)
        : m_encoded(encoded)
        , m_denominator(denominator)
        , m_bits(bits)
        , m_bytesPerLine(bytesPerLine)
    {
        createDecoder(&m_info, &m_errors, cancel);
    }
    ~RowDecoder() { jpeg_destroy_decompress(&m_info); }
    Q_DISABLE_COPY_MOVE(RowDecoder)

    // Rows [first, end), first at or below the rows read so far.
    bool read(JDIMENSION first, JDIMENSION end)
    {
        m_good = m_good && decode(first, end);
        return m_good;
    }

    // Only a decoder that reads to the last row sees a cut-off or damaged tail.
    bool finish()
    {
        if (m_good && m_started && setjmp(m_errors.jump) == 0) {
            if (m_info.output_scanline == m_info.output_height)
                jpeg_finish_decompress(&m_info);
            else
                jpeg_abort_decompress(&m_info);
        }
        return m_good && m_errors.manager.num_warnings == 0;
    }

private:
    // The steps that may end in the decoder's error exit keep to plain locals, as a
    // long jump skips destructors.
    bool decode(JDIMENSION first, JDIMENSION end)
    {
        if (setjmp(m_errors.jump))
            return false;
        if (!m_started) {
            m_started = true;
            jpeg_mem_src(&m_info, reinterpret_cast<const unsigned char *>(m_encoded.constData()),
                         static_cast<unsigned long>(m_encoded.size()));
            if (jpeg_read_header(&m_info, TRUE) != JPEG_HEADER_OK)
                return false;
            // The settings Qt's reader decodes with at its default quality.
            m_info.out_color_space = JCS_EXT_BGRX;
            m_info.dct_method = JDCT_ISLOW;
            m_info.do_fancy_upsampling = TRUE;
            m_info.scale_num = 1;
            m_info.scale_denom = m_denominator;
            jpeg_start_decompress(&m_info);
            if (m_info.output_components != 4)
                return false;
        }
        if (end > m_info.output_height || first < m_info.output_scanline)
            return false;
        const JDIMENSION skip = first - m_info.output_scanline;
        if (skip > 0 && jpeg_skip_scanlines(&m_info, skip) != skip)
            return false;
        JSAMPROW rows[16];
        while (m_info.output_scanline < end) {
            const JDIMENSION at = m_info.output_scanline;
            const JDIMENSION count = std::min<JDIMENSION>(16, end - at);
            for (JDIMENSION i = 0; i < count; ++i)
                rows[i] = m_bits + qsizetype(at + i) * m_bytesPerLine;
            if (jpeg_read_scanlines(&m_info, rows, count) == 0)
                return false;
        }
        return true;
    }

    jpeg_decompress_struct m_info{};
    ErrorManager m_errors{};
    const QByteArray &m_encoded;
    unsigned m_denominator;
    uchar *m_bits;
    qsizetype m_bytesPerLine;
    bool m_started = false;
    bool m_good = true;
};

// A band offered to the thread pool. The caller takes it back when no worker has begun
// it, or else waits for done.
class BandTask final : public QRunnable
{
public:
    BandTask(const QByteArray &encoded, unsigned denominator, uchar *bits, qsizetype bytesPerLine,
             const std::atomic<bool> *cancel, JDIMENSION from, JDIMENSION to)
        : m_encoded(encoded)
        , m_denominator(denominator)
        , m_bits(bits)
        , m_bytesPerLine(bytesPerLine)
        , m_cancel(cancel)
        , first(from)
        , end(to)
    {
        setAutoDelete(false);
    }

    void run() override
    {
        RowDecoder decoder(m_encoded, m_denominator, m_bits, m_bytesPerLine, m_cancel);
        decoded = decoder.read(first, end) && decoder.finish();
        done.release();
    }

private:
    const QByteArray &m_encoded;
    unsigned m_denominator;
    uchar *m_bits;
    qsizetype m_bytesPerLine;
    const std::atomic<bool> *m_cancel;

public:
    const JDIMENSION first;
    const JDIMENSION end;
    bool decoded = false;
    QSemaphore done;
};

// A skipped row costs about this part of a decoded one: its codes are read all the same,
// and in a webcam's noisy picture they are half the work.
constexpr double kSkippedRowCost = 0.55;

// Where each band starts, in whole units of rows, so that every band takes about as long: a band
// that skips more rows first makes fewer.
QList<JDIMENSION> bandStarts(JDIMENSION height, JDIMENSION unit, int bands)
{
    QList<JDIMENSION> starts{0};
    const double keep = 1.0 - kSkippedRowCost;
    const double whole = 1.0 - std::pow(keep, bands);
    for (int band = 1; band < bands; ++band) {
        const double row = height * (1.0 - std::pow(keep, band)) / whole;
        starts << std::clamp<JDIMENSION>(JDIMENSION(row / unit) * unit, starts.back(), height);
    }
    starts << height;
    return starts;
}

} // namespace

struct PlainJpeg::Decoder
{
    jpeg_decompress_struct info{};
    ErrorManager errors{};
    bool created = false;
    bool used = false;

    ~Decoder()
    {
        if (created)
            jpeg_destroy_decompress(&info);
    }
};

PlainJpeg::PlainJpeg(const QByteArray &encoded, qint64 allocationLimitBytes)
    : m_decoder(std::make_unique<Decoder>())
    , m_encoded(encoded)
    , m_allocationLimit(allocationLimitBytes)
{
#if defined(JCS_EXTENSIONS) && Q_BYTE_ORDER == Q_LITTLE_ENDIAN
    if (encoded.size() < 4 || !encoded.startsWith("\xff\xd8\xff"))
        return;
    Decoder &d = *m_decoder;
    createDecoder(&d.info, &d.errors);
    d.created = true;
    if (!readHeader(&d.info, &d.errors, encoded) || d.errors.manager.num_warnings != 0)
        return;
    // Qt's reader turns a picture by its Exif orientation, keeps its colour profile and
    // comment: pictures carrying any of them are its to read.
    for (jpeg_saved_marker_ptr marker = d.info.marker_list; marker; marker = marker->next) {
        if (marker->marker == JPEG_COM || marker->marker == JPEG_APP0 + 1 || marker->marker == JPEG_APP0 + 2)
            return;
    }
    if (d.info.jpeg_color_space != JCS_YCbCr || d.info.num_components != 3 || d.info.image_width == 0
        || d.info.image_height == 0)
        return;
    m_size = QSize(int(d.info.image_width), int(d.info.image_height));
    m_plain = true;
#else
    Q_UNUSED(encoded);
#endif
}

PlainJpeg::~PlainJpeg() = default;

QImage PlainJpeg::read(const QSize &atLeast, int bands)
{
    Decoder &d = *m_decoder;
    if (!m_plain || d.used)
        return {};
    d.used = true;
    // Halving, quartering and eighthing are the decoder's fast reductions; other
    // fractions cost as much as the whole picture.
    unsigned denominator = 1;
    if (!atLeast.isEmpty()) {
        for (const unsigned candidate : {8u, 4u, 2u}) {
            const qint64 width = (qint64(m_size.width()) + candidate - 1) / candidate;
            const qint64 height = (qint64(m_size.height()) + candidate - 1) / candidate;
            if (width >= atLeast.width() && height >= atLeast.height()) {
                denominator = candidate;
                break;
            }
        }
    }
    if (!outputSize(&d.info, &d.errors, denominator))
        return {};
    const qint64 bytes = qint64(d.info.output_width) * d.info.output_height * 4;
    if (bytes > m_allocationLimit)
        return {};
    QImage picture(int(d.info.output_width), int(d.info.output_height), QImage::Format_RGB32);
    if (picture.isNull())
        return {};
    // A picture of many scans is read whole before its first row comes: one band.
    const JDIMENSION height = d.info.output_height;
    const JDIMENSION unit = std::max<JDIMENSION>(
        JDIMENSION(d.info.max_v_samp_factor) * JDIMENSION(d.info.min_DCT_scaled_size), 1);
    const int count = d.info.progressive_mode
                          ? 1
                          : std::clamp(int(std::min<JDIMENSION>(JDIMENSION(bands), height / (unit * 4))), 1, 16);
    const QList<JDIMENSION> starts = bandStarts(height, unit, count);
    uchar *bits = picture.bits();
    const qsizetype bytesPerLine = picture.bytesPerLine();
    QThreadPool *pool = QThreadPool::globalInstance();
    std::vector<std::unique_ptr<BandTask>> others;
    for (int band = 1; band < count; ++band) {
        others.push_back(std::make_unique<BandTask>(m_encoded, denominator, bits, bytesPerLine, m_cancel,
                                                    starts[band], starts[band + 1]));
        pool->start(others.back().get());
    }
    // The first band here; then every band that no worker has begun yet is taken back and
    // read on by this decoder, which skips over those that one has. On a busy machine a
    // worker may not run for milliseconds: the picture never waits for one that has not
    // begun, and never costs more than a read in one go.
    RowDecoder mine(m_encoded, denominator, bits, bytesPerLine, m_cancel);
    bool decoded = mine.read(starts[0], starts[1]);
    std::vector<BandTask *> begun;
    for (const auto &band : others) {
        if (pool->tryTake(band.get()))
            decoded = mine.read(band->first, band->end) && decoded;
        else
            begun.push_back(band.get());
    }
    decoded = mine.finish() && decoded;
    for (BandTask *band : begun) {
        band->done.acquire();
        decoded = band->decoded && decoded;
    }
    if (!decoded)
        return {};
    // JFIF's density, as Qt's reader takes it.
    if (d.info.density_unit == 1) {
        picture.setDotsPerMeterX(int(100. * d.info.X_density / 2.54));
        picture.setDotsPerMeterY(int(100. * d.info.Y_density / 2.54));
    } else if (d.info.density_unit == 2) {
        picture.setDotsPerMeterX(int(100. * d.info.X_density));
        picture.setDotsPerMeterY(int(100. * d.info.Y_density));
    }
    return picture;
}
