#include "scanframes.h"

#include <algorithm>

#include "world.h"

namespace Weftkit {

namespace {

constexpr int kMaxSide = 32767;
constexpr qint64 kMaxPixels = qint64(64) << 20;

int samplesPerPixel(int format)
{
    return format == ScanFrames::Rgb ? 3 : 1;
}

int sample(const uchar *row, int index, int depth)
{
    switch (depth) {
    case 1: // a set bit is black
        return (row[index / 8] >> (7 - index % 8)) & 1 ? 0 : 255;
    case 16:
        return row[index * 2 + (QSysInfo::ByteOrder == QSysInfo::LittleEndian ? 1 : 0)];
    default:
        return row[index];
    }
}

} // namespace

bool ScanFrames::acceptable(const Parameters &p)
{
    if (p.format < Gray || p.format > Blue)
        return false;
    if (p.depth != 1 && p.depth != 8 && p.depth != 16)
        return false;
    if (p.depth == 1 && p.format == Rgb)
        return false;
    if (p.pixelsPerLine <= 0 || p.lines < -1 || p.lines == 0 || overCap(p))
        return false;
    const qint64 needed = (qint64(p.pixelsPerLine) * samplesPerPixel(p.format) * p.depth + 7) / 8;
    return p.bytesPerLine >= needed && p.bytesPerLine <= needed + 4096;
}

bool ScanFrames::overCap(const Parameters &p)
{
    return p.pixelsPerLine > kMaxSide || p.lines > kMaxSide
           || (p.pixelsPerLine > 0 && p.lines > 0 && qint64(p.pixelsPerLine) * p.lines > kMaxPixels);
}

qint64 ScanFrames::maxBytes(const Parameters &p)
{
    if (!acceptable(p))
        return 0;
    const qint64 maxLines = p.lines > 0 ? p.lines : std::min<qint64>(kMaxSide, kMaxPixels / p.pixelsPerLine);
    return maxLines * p.bytesPerLine;
}

bool ScanFrames::add(const Parameters &p, const QByteArray &bytes)
{
    if (m_done || !acceptable(p))
        return false;
    const bool singlePass = p.format == Gray || p.format == Rgb;
    if (!m_started) {
        m_first = p;
        m_started = true;
    } else if (singlePass || m_first.format == Gray || m_first.format == Rgb
               || p.pixelsPerLine != m_first.pixelsPerLine) {
        return false;
    }
    const int width = p.pixelsPerLine;
    int lines = int(std::min<qint64>(bytes.size() / p.bytesPerLine, maxBytes(p) / p.bytesPerLine));
    if (!singlePass && m_lines > 0)
        lines = std::min(lines, m_lines);
    if (singlePass || m_lines == 0)
        m_lines = lines;
    const qsizetype plane = qsizetype(width) * m_lines;
    auto fill = [&](QByteArray &channel, int offset, int stride) {
        channel = QByteArray(plane, '\0');
        for (int y = 0; y < m_lines && y < lines; ++y) {
            const auto *row = reinterpret_cast<const uchar *>(bytes.constData()) + qsizetype(y) * p.bytesPerLine;
            char *out = channel.data() + qsizetype(y) * width;
            for (int x = 0; x < width; ++x)
                out[x] = char(sample(row, x * stride + offset, p.depth));
        }
    };
    switch (p.format) {
    case Gray:
        fill(m_red, 0, 1);
        m_green = m_blue = m_red;
        break;
    case Rgb:
        fill(m_red, 0, 3);
        fill(m_green, 1, 3);
        fill(m_blue, 2, 3);
        break;
    case Red:
        fill(m_red, 0, 1);
        break;
    case Green:
        fill(m_green, 0, 1);
        break;
    case Blue:
        fill(m_blue, 0, 1);
        break;
    }
    if (p.lastFrame)
        m_done = true;
    return true;
}

std::unique_ptr<GWorld> ScanFrames::take()
{
    if (!m_done || m_lines <= 0)
        return nullptr;
    const int width = m_first.pixelsPerLine;
    auto world = GWorld::create(width, m_lines, 32);
    if (!world)
        return nullptr;
    const qsizetype plane = qsizetype(width) * m_lines;
    // A channel a three-pass scan never sent stays black.
    for (QByteArray *c : {&m_red, &m_green, &m_blue})
        if (c->size() != plane)
            *c = QByteArray(plane, '\0');
    for (int y = 0; y < m_lines; ++y) {
        const qsizetype at = qsizetype(y) * width;
        for (int x = 0; x < width; ++x)
            storePixel32(world->pixelAt(x, y), qRgb(uchar(m_red[at + x]), uchar(m_green[at + x]), uchar(m_blue[at + x])));
    }
    return world;
}

} // namespace Weftkit
