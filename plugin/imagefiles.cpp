#include "imagefiles.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <optional>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QtEndian>

#include "boundedreader.h"
#include "picturebytes.h"
#include "world.h"

namespace Weftkit::ImageFiles {

namespace {

constexpr int kMaxSide = 32767;
constexpr qint64 kMaxPixels = qint64(64) << 20;
// Enough for the largest world at four bytes a pixel, and no more: a file larger is not
// read at all. The decode budget bounds what its read holds.
constexpr int kAllocationLimitMiB = int((kMaxPixels * 4) >> 20) + 1;

bool withinCaps(const QSize &size)
{
    return size.width() > 0 && size.height() > 0 && size.width() <= kMaxSide && size.height() <= kMaxSide
           && qint64(size.width()) * size.height() <= kMaxPixels;
}

// Dots per inch from dots per metre; 72 when the file carried none, which leaves the
// reader's default behind.
int resolutionOfDpm(int dpm)
{
    static const int defaultDpm = QImage(1, 1, QImage::Format_ARGB32).dotsPerMeterX();
    if (dpm <= 0 || dpm == defaultDpm)
        return 72;
    return int(std::lround(dpm * 0.0254));
}

int resolutionOf(const QImage &image)
{
    return resolutionOfDpm(image.dotsPerMeterX());
}

// ---- The resolution a file's header names, in dots per metre as Qt's readers set it
// when they decode (0 for none), read without decoding. Every length and offset is
// checked against what was read; a walk stops after a bounded number of steps.

constexpr int kMaxHeaderSteps = 4096;

QByteArray bytesAt(QIODevice *device, qint64 offset, int length)
{
    if (offset < 0 || !device->seek(offset))
        return {};
    return device->read(length);
}

// PNG: the pHYs chunk before the first IDAT, counted in metres.
int pngDpm(QIODevice *device, qint64 start)
{
    qint64 pos = start + 8;
    for (int step = 0; step < kMaxHeaderSteps; ++step) {
        const QByteArray head = bytesAt(device, pos, 8);
        if (head.size() < 8)
            return 0;
        const quint32 length = qFromBigEndian<quint32>(head.constData());
        const QByteArray type = head.mid(4, 4);
        if (length > 0x7FFFFFFFu || type == "IDAT" || type == "IEND")
            return 0;
        if (type == "pHYs") {
            const QByteArray data = bytesAt(device, pos + 8, 9);
            if (length != 9 || data.size() < 9 || data.at(8) != 1)
                return 0;
            const quint32 x = qFromBigEndian<quint32>(data.constData());
            return x > quint32(INT_MAX) ? 0 : int(x);
        }
        pos += 12 + qint64(length);
    }
    return 0;
}

// JPEG: the density of a JFIF segment before the first scan, per inch or per cm.
int jpegDpm(QIODevice *device, qint64 start)
{
    qint64 pos = start + 2;
    for (int step = 0; step < kMaxHeaderSteps; ++step) {
        QByteArray head = bytesAt(device, pos, 2);
        if (head.size() < 2 || uchar(head.at(0)) != 0xFF)
            return 0;
        const uchar marker = uchar(head.at(1));
        if (marker == 0xFF) { // fill byte before a marker
            ++pos;
            continue;
        }
        if (marker == 0xDA || marker == 0xD9)
            return 0;
        if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) {
            pos += 2;
            continue;
        }
        head = bytesAt(device, pos + 2, 2);
        if (head.size() < 2)
            return 0;
        const int length = qFromBigEndian<quint16>(head.constData());
        if (length < 2)
            return 0;
        if (marker == 0xE0 && length >= 16) {
            const QByteArray app = bytesAt(device, pos + 4, 14);
            if (app.size() == 14 && app.startsWith(QByteArrayView("JFIF\0", 5))) {
                const int unit = uchar(app.at(7));
                const int x = qFromBigEndian<quint16>(app.constData() + 8);
                if (unit == 1)
                    return int(100. * x / 2.54);
                return unit == 2 ? 100 * x : 0;
            }
        }
        pos += 2 + length;
    }
    return 0;
}

// BMP: the pixels per metre of an info header (not the oldest, 12-byte one).
int bmpDpm(QIODevice *device, qint64 start)
{
    const QByteArray head = bytesAt(device, start, 42);
    if (head.size() < 42 || qFromLittleEndian<quint32>(head.constData() + 14) < 40)
        return 0;
    return qFromLittleEndian<qint32>(head.constData() + 38);
}

// TIFF: XResolution and YResolution of the first directory, in the unit it names
// (inches unless it says centimetres; none at all for "no unit").
int tiffDpm(QIODevice *device, qint64 start)
{
    const QByteArray head = bytesAt(device, start, 8);
    if (head.size() < 8 || (!head.startsWith("II") && !head.startsWith("MM")))
        return 0;
    const bool little = head.startsWith("II");
    auto u16 = [little](const char *p) { return little ? qFromLittleEndian<quint16>(p) : qFromBigEndian<quint16>(p); };
    auto u32 = [little](const char *p) { return little ? qFromLittleEndian<quint32>(p) : qFromBigEndian<quint32>(p); };
    const qint64 directory = start + u32(head.constData() + 4);
    const QByteArray countBytes = bytesAt(device, directory, 2);
    if (countBytes.size() < 2)
        return 0;
    const int count = std::min<int>(u16(countBytes.constData()), kMaxHeaderSteps);
    const QByteArray entries = bytesAt(device, directory + 2, count * 12);
    std::optional<double> resX;
    bool haveY = false;
    int unit = 2;
    for (qsizetype i = 0; i < entries.size() / 12; ++i) {
        const char *e = entries.constData() + i * 12;
        const quint16 tag = u16(e), type = u16(e + 2);
        if (tag == 296 && type == 3)
            unit = u16(e + 8);
        if ((tag == 282 || tag == 283) && type == 5) {
            const QByteArray rational = bytesAt(device, start + u32(e + 8), 8);
            if (rational.size() < 8 || u32(rational.constData() + 4) == 0)
                continue;
            if (tag == 283) {
                haveY = true;
                continue;
            }
            resX = double(float(u32(rational.constData())) / float(u32(rational.constData() + 4)));
        }
    }
    if (!resX || !haveY || *resX * 100 > INT_MAX)
        return 0;
    if (unit == 3)
        return int(std::lround(*resX * 100));
    return unit == 2 ? int(std::lround(*resX * (100 / 2.54))) : 0;
}

int headerDpm(QIODevice *device, qint64 start, const QByteArray &format)
{
    if (format == "png")
        return pngDpm(device, start);
    if (format == "jpeg" || format == "jpg")
        return jpegDpm(device, start);
    if (format == "bmp")
        return bmpDpm(device, start);
    if (format == "tiff" || format == "tif")
        return tiffDpm(device, start);
    return 0; // the other readers set no resolution
}

// The file's bytes when a reader may have them (PictureBytes::decodable); a file larger
// than the largest world could come from is not read at all.
std::optional<PictureBytes::Decodable> decodableBytes(QIODevice *device)
{
    if (!device || device->size() > qint64(kAllocationLimitMiB) << 20)
        return std::nullopt;
    return PictureBytes::decodable(device->readAll());
}

std::optional<QImage> readImage(const PictureBytes::Decodable &decodable)
{
    // Held to the same budget as every other decode of the process.
    PictureBytes::BoundedReader bounded(decodable, false);
    if (!bounded.reader().canRead())
        return std::nullopt;
    // The header's size first: nothing is decoded past the caps.
    const QSize size = bounded.size();
    if (size.isValid() && !withinCaps(size))
        return std::nullopt;
    const QImage image = bounded.read();
    if (image.isNull() || !withinCaps(image.size()))
        return std::nullopt;
    return image;
}

// A file for reading pictures from, or none unless it is a regular file: a FIFO, a
// device or a socket could block the open or the reads for good. The open itself does not
// wait (a FIFO without a writer), and what was opened is checked again, in case the path
// was changed between the two.
bool openRegularFile(const QString &path, QFile *file)
{
    if (path.isEmpty())
        return false;
    const QByteArray name = QFile::encodeName(path);
    struct stat before{};
    if (::stat(name.constData(), &before) != 0 || !S_ISREG(before.st_mode))
        return false;
    const int fd = ::open(name.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0)
        return false;
    struct stat opened{};
    if (::fstat(fd, &opened) != 0 || !S_ISREG(opened.st_mode)
        || !file->open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return false;
    }
    return true;
}

// A file read through its first bytes, held in memory: the header walks seek back and
// forth over them, and every seek on a file is a system call. Reads past them go to
// the file.
class HeadHeldFile final : public QIODevice
{
public:
    static constexpr qint64 kHeldBytes = 16 * 1024;

    explicit HeadHeldFile(QFile &file)
        : m_file(file)
        , m_size(file.size())
        , m_head(file.read(kHeldBytes))
    {
        open(QIODevice::ReadOnly | QIODevice::Unbuffered);
    }
    bool isSequential() const override { return false; }
    qint64 size() const override { return m_size; }

protected:
    qint64 readData(char *data, qint64 maxSize) override
    {
        const qint64 at = pos();
        if (at < m_head.size()) {
            const qint64 held = std::min(maxSize, m_head.size() - at);
            std::copy_n(m_head.constData() + at, held, data);
            if (held == maxSize || m_head.size() < kHeldBytes)
                return held;
            const qint64 rest = m_file.seek(at + held) ? m_file.read(data + held, maxSize - held) : -1;
            return held + std::max<qint64>(rest, 0);
        }
        return m_file.seek(at) ? m_file.read(data, maxSize) : -1;
    }
    qint64 writeData(const char *, qint64) override { return -1; }

private:
    QFile &m_file;
    const qint64 m_size;
    const QByteArray m_head;
};

} // namespace

// The size and resolution from the header alone; only a reader that cannot tell a size
// before decoding has its picture decoded (within the caps).
std::optional<ImageFileInfo> info(QIODevice *device)
{
    const auto header = PictureBytes::decodableHeader(device);
    if (!header)
        return std::nullopt;
    QSize size;
    {
        // The size alone: nothing is decoded here, so no decode budget is taken.
        QBuffer buffer;
        buffer.setData(header->bytes);
        buffer.open(QIODevice::ReadOnly);
        QImageReader reader(header->bytes.isEmpty() ? device : &buffer, header->format);
        reader.setAutoDetectImageFormat(false);
        reader.setAutoTransform(false);
        if (!reader.canRead())
            return std::nullopt;
        // The size import makes: a GIF's whole screen, not its first frame's.
        size = PictureBytes::storedSize(reader, *header);
    }
    if (!size.isValid()) {
        device->seek(0);
        const auto decodable = decodableBytes(device);
        const auto image = decodable ? readImage(*decodable) : std::nullopt;
        if (!image)
            return std::nullopt;
        return ImageFileInfo{image->size(), resolutionOf(*image)};
    }
    if (!withinCaps(size))
        return std::nullopt;
    return ImageFileInfo{size, resolutionOfDpm(headerDpm(device, 0, header->format))};
}

std::optional<ImageFileInfo> info(const QString &path)
{
    QFile file;
    if (!openRegularFile(path, &file))
        return std::nullopt;
    HeadHeldFile held(file);
    return info(&held);
}

std::unique_ptr<GWorld> import(QIODevice *device, int *resolution)
{
    const auto decodable = decodableBytes(device);
    if (!decodable)
        return nullptr;
    const auto image = readImage(*decodable);
    if (!image)
        return nullptr;
    auto world = GWorld::fromImage(*image);
    if (world && resolution)
        *resolution = resolutionOf(*image);
    return world;
}

std::unique_ptr<GWorld> import(const QString &path, int *resolution)
{
    QFile file;
    if (!openRegularFile(path, &file))
        return nullptr;
    return import(&file, resolution);
}

} // namespace Weftkit::ImageFiles
