/*
 * Turns a scanner's frames into one 32-bit picture. acceptable and overCap vet the reported
 * parameters, maxBytes bounds what a frame may bring, add unpacks each frame's rows into three
 * 8-bit channel planes, and take packs those planes into pixels. The first frame fixes the width
 * and whether the scan is single-pass, the first frame that carries rows fixes the line count, and
 * a last frame closes the object to further adds.
 */
#include "scanframes.h"

#include <algorithm>

namespace Weftkit {

namespace {

// A picture may be at most 32767 pixels on a side and 64 << 20 = 67108864 pixels in all.
constexpr int kMaxSide = 32767;
constexpr int64_t kMaxPixels = int64_t(64) << 20;

int samplesPerPixel(int format)
{
    return format == ScanFrames::Rgb ? 3 : 1;
}

int sample(const unsigned char *row, int index, int depth)
{
    switch (depth) {
    case 1: // a set bit is black
        // Bits are read most significant first: index 10 reads bit 5 of row[1].
        return (row[index / 8] >> (7 - index % 8)) & 1 ? 0 : 255;
    case 16:
        // Only the most significant byte of a native-order 16-bit sample is kept.
        return row[index * 2 + (__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__ ? 1 : 0)];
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
    // A line count of -1 (unknown) passes, but 0 or anything below -1 is refused.
    if (p.pixelsPerLine <= 0 || p.lines < -1 || p.lines == 0 || overCap(p))
        return false;
    // For example, 100 RGB pixels at depth 8 need (100*3*8+7)/8 = 300 bytes, and 10 grey pixels at
    // depth 1 need 2 bytes.
    const int64_t needed = (int64_t(p.pixelsPerLine) * samplesPerPixel(p.format) * p.depth + 7) / 8;
    return p.bytesPerLine >= needed && p.bytesPerLine <= needed + 4096;
}

bool ScanFrames::overCap(const Parameters &p)
{
    return p.pixelsPerLine > kMaxSide || p.lines > kMaxSide
           || (p.pixelsPerLine > 0 && p.lines > 0 && int64_t(p.pixelsPerLine) * p.lines > kMaxPixels);
}

int64_t ScanFrames::maxBytes(const Parameters &p)
{
    if (!acceptable(p))
        return 0;
    // With an unknown line count, the frame is bounded by the caps: 4096 pixels a line allows
    // min(32767, 16384) = 16384 lines.
    const int64_t maxLines = p.lines > 0 ? p.lines : std::min<int64_t>(kMaxSide, kMaxPixels / p.pixelsPerLine);
    return maxLines * p.bytesPerLine;
}

bool ScanFrames::add(const Parameters &p, std::string_view bytes)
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
    // Only whole rows count, and never more than maxBytes allows.
    int lines = int(std::min<int64_t>(bytes.size() / p.bytesPerLine, maxBytes(p) / p.bytesPerLine));
    // A later pass is clipped to the first pass's rows. Because fill zeroes the whole plane first,
    // a shorter pass leaves its missing rows black.
    if (!singlePass && m_lines > 0)
        lines = std::min(lines, m_lines);
    if (singlePass || m_lines == 0)
        m_lines = lines;
    const size_t plane = size_t(width) * m_lines;
    auto fill = [&](std::string &channel, int offset, int stride) {
        channel.assign(plane, '\0');
        for (int y = 0; y < m_lines && y < lines; ++y) {
            const auto *row = reinterpret_cast<const unsigned char *>(bytes.data()) + size_t(y) * p.bytesPerLine;
            char *out = channel.data() + size_t(y) * width;
            for (int x = 0; x < width; ++x)
                out[x] = char(sample(row, x * stride + offset, p.depth));
        }
    };
    switch (p.format) {
    case Gray:
        fill(m_red, 0, 1);
        // A grey frame feeds all three channels alike.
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

std::vector<uint32_t> ScanFrames::take(int *width, int *height)
{
    if (!m_done || m_lines <= 0)
        return {};
    const int w = m_first.pixelsPerLine;
    const size_t plane = size_t(w) * size_t(m_lines);
    // A channel a three-pass scan never sent stays black.
    for (std::string *c : {&m_red, &m_green, &m_blue})
        if (c->size() != plane)
            c->assign(plane, '\0');
    std::vector<uint32_t> pixels(plane);
    for (size_t i = 0; i < plane; ++i)
        pixels[i] = 0xFF000000u | uint32_t(uint8_t(m_red[i])) << 16 | uint32_t(uint8_t(m_green[i])) << 8
                    | uint8_t(m_blue[i]);
    *width = w;
    *height = m_lines;
    return pixels;
}

} // namespace Weftkit
