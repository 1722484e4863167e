/*
 * Converts colours between 0x00RRGGBB integers, Qt's QRgb and 16-bit channels, and wraps a QImage
 * as a pixel world of depth 32, 8 or 1. A world is either made fresh and filled white (create),
 * laid over pixels the host has locked (view), or made as a deep 32-bit copy (fromImage). Every
 * path goes through adopt, which fixes the bit pointer that all pixel reads and writes use
 * directly. Indexed worlds keep their own ColorSpec table; after it changes, colorTableChanged
 * must run so the QImage and any host table follow it, and description hands the pixels and the
 * table back out.
 */
#include "world.h"

#include <QtEndian>

namespace Weftkit {

namespace {

// QuickDraw coordinates are 16-bit: a world spans at most that, and holds at most
// 64 Mi pixels (256 MiB at 32 bits), so no call can ask for gigabytes.
constexpr int kMaxSide = 32767;
// 64 << 20 is 67,108,864 pixels; at four bytes each that is the 256 MiB ceiling.
constexpr qint64 kMaxPixels = qint64(64) << 20;

// Widens an 8-bit channel by repeating its byte: 0xAB * 257 is 0xABAB, and 255 becomes 65535.
quint16 wide(int byte)
{
    return quint16(byte * 257);
}

} // namespace

RGBColor16 widen(uint32_t rgb)
{
    return {wide((rgb >> 16) & 0xFF), wide((rgb >> 8) & 0xFF), wide(rgb & 0xFF)};
}

uint32_t narrow(const RGBColor16 &c)
{
    // Keeps only the high byte of each channel, so narrow(widen(x)) gives x back.
    return (uint32_t(c.red >> 8) << 16) | (uint32_t(c.green >> 8) << 8) | uint32_t(c.blue >> 8);
}

RGBColor16 fromRgb(QRgb rgb)
{
    return {wide(qRed(rgb)), wide(qGreen(rgb)), wide(qBlue(rgb))};
}

QRgb toRgb(const RGBColor16 &c)
{
    return qRgb(c.red >> 8, c.green >> 8, c.blue >> 8);
}

// Builds the 6x6x6 cube of the six levels without black (215 entries, white first at index 0),
// then ten-step ramps of red, green, blue and grey (40), then black last: 256 entries, each value
// set to its position.
std::vector<ColorSpec> defaultColorTable8()
{
    std::vector<ColorSpec> table;
    table.reserve(256);
    const int levels[6] = {0xFF, 0xCC, 0x99, 0x66, 0x33, 0x00};
    for (int r : levels)
        for (int g : levels)
            for (int b : levels)
                if (r || g || b)
                    table.push_back({0, {wide(r), wide(g), wide(b)}});
    const int ramp[10] = {0xEE, 0xDD, 0xBB, 0xAA, 0x88, 0x77, 0x55, 0x44, 0x22, 0x11};
    for (int channel = 0; channel < 4; ++channel)
        for (int v : ramp) {
            const quint16 w = wide(v);
            RGBColor16 c;
            if (channel == 0 || channel == 3)
                c.red = w;
            if (channel == 1 || channel == 3)
                c.green = w;
            if (channel == 2 || channel == 3)
                c.blue = w;
            table.push_back({0, c});
        }
    table.push_back({0, kBlack});
    for (size_t i = 0; i < table.size(); ++i)
        table[i].value = quint16(i);
    return table;
}

std::unique_ptr<GWorld> GWorld::create(int width, int height, int depth)
{
    // A depth of 0 means 32.
    if (depth == 0)
        depth = 32;
    // Rejects empty or oversized worlds before anything is allocated; 30000 x 30000 passes the
    // side test but fails the pixel count.
    if (width <= 0 || height <= 0 || width > kMaxSide || height > kMaxSide || qint64(width) * height > kMaxPixels)
        return nullptr;
    QImage::Format format;
    switch (depth) {
    case 32: format = QImage::Format_ARGB32; break;
    case 8: format = QImage::Format_Indexed8; break;
    case 1: format = QImage::Format_Mono; break;
    default: return nullptr;
    }
    std::unique_ptr<GWorld> world(new GWorld);
    if (!world->adopt(QImage(width, height, format)))
        return nullptr;
    world->m_depth = depth;
    if (depth == 8) {
        world->m_table = defaultColorTable8();
        world->colorTableChanged();
        // Index 0 is white in both the 8-bit and the 1-bit table, so filling with 0 whitens the
        // world.
        world->m_image.fill(0); // white
    } else if (depth == 1) {
        world->m_table = {{0, kWhite}, {1, kBlack}};
        world->colorTableChanged();
        world->m_image.fill(0);
    } else {
        // Opaque white, alpha included.
        world->m_image.fill(0xFFFFFFFFu);
    }
    return world;
}

std::unique_ptr<GWorld> GWorld::view(const REALpictureDescription &d)
{
    if (d.pictureType != WF_PICTURE_WORLD || !d.pixels || d.width <= 0 || d.height <= 0)
        return nullptr;
    QImage::Format format;
    int minimumRow;
    switch (d.depth) {
    case 32: format = QImage::Format_ARGB32; minimumRow = d.width * 4; break;
    case 8: format = QImage::Format_Indexed8; minimumRow = d.width; break;
    case 1: format = QImage::Format_Mono; minimumRow = (d.width + 7) / 8; break;
    default: return nullptr;
    }
    // Each row must hold the whole width: a 1-bit world 10 pixels wide needs at least 2 bytes a
    // row.
    if (d.bytesPerRow < minimumRow)
        return nullptr;
    std::unique_ptr<GWorld> world(new GWorld);
    if (!world->adopt(QImage(static_cast<uchar *>(d.pixels), d.width, d.height, d.bytesPerRow, format)))
        return nullptr;
    world->m_depth = d.depth;
    world->m_view = true;
    if (d.depth != 32) {
        // Copies the host's colours. A 1-bit view without any table gets white and black; an 8-bit
        // view without one keeps an empty table, so every pixel reads as black.
        for (int i = 0; i < d.colorCount && d.colorTable; ++i)
            world->m_table.push_back({quint16(i), fromRgb(d.colorTable[i])});
        if (world->m_table.empty() && d.depth == 1)
            world->m_table = {{0, kWhite}, {1, kBlack}};
        // The host's table is kept so that colorTableChanged writes edits back into it; with a
        // null table its count is 0 and nothing is written.
        world->m_hostTable = d.colorTable;
        world->m_hostTableCount = d.colorTable ? d.colorCount : 0;
        QList<QRgb> colors;
        for (const ColorSpec &spec : world->m_table)
            colors.append(toRgb(spec.rgb));
        world->m_image.setColorTable(colors);
    }
    return world;
}

std::unique_ptr<GWorld> GWorld::fromImage(const QImage &image)
{
    if (image.isNull())
        return nullptr;
    std::unique_ptr<GWorld> world(new GWorld);
    // Always a deep copy: the image may be a view on pixels that are about to change.
    if (!world->adopt(image.format() == QImage::Format_ARGB32 ? image.copy()
                                                              : image.convertToFormat(QImage::Format_ARGB32)))
        return nullptr;
    world->m_depth = 32;
    return world;
}

GWorld::~GWorld() = default;

bool GWorld::adopt(QImage image)
{
    // A null image, such as one whose allocation failed, leaves the world unset, and the caller
    // returns null.
    if (image.isNull())
        return false;
    m_image = std::move(image);
    m_bits = m_image.bits(); // the one detach: from here on the pixels stay where they are
    m_width = m_image.width();
    m_height = m_image.height();
    m_bytesPerRow = int(m_image.bytesPerLine());
    return true;
}

RGBColor16 GWorld::color(int x, int y) const
{
    // Coordinates outside the world read as black.
    if (!contains(x, y))
        return kBlack;
    if (m_depth == 32)
        return fromRgb(loadPixel32(pixelAt(x, y)));
    const int i = index(x, y);
    // An index past the end of the table also reads as black.
    return i < int(m_table.size()) ? m_table[size_t(i)].rgb : kBlack;
}

void GWorld::setColor(int x, int y, const RGBColor16 &c, bool opaque)
{
    if (!contains(x, y))
        return;
    if (m_depth == 32) {
        uchar *at = pixelAt(x, y);
        // An opaque write sets the alpha to 0xFF; otherwise the pixel keeps its old alpha and only
        // its colour changes.
        storePixel32(at, (opaque ? 0xFF000000u : (loadPixel32(at) & 0xFF000000u)) | (toRgb(c) & 0x00FFFFFFu));
    } else {
        setIndex(x, y, nearestIndex(c));
    }
}

int GWorld::index(int x, int y) const
{
    if (!contains(x, y) || m_depth == 32)
        return 0;
    const uchar *row = m_bits + qsizetype(y) * m_bytesPerRow;
    if (m_depth == 8)
        return row[x];
    // Bits run most significant first: x = 10 is bit 5 of byte 1.
    return (row[x >> 3] >> (7 - (x & 7))) & 1;
}

void GWorld::setIndex(int x, int y, int i)
{
    if (!contains(x, y) || m_depth == 32)
        return;
    uchar *row = m_bits + qsizetype(y) * m_bytesPerRow;
    if (m_depth == 8) {
        row[x] = uchar(i);
        return;
    }
    const uchar bit = uchar(0x80 >> (x & 7));
    // Only the low bit of i counts at depth 1.
    if (i & 1)
        row[x >> 3] |= bit;
    else
        row[x >> 3] &= uchar(~bit);
}

void GWorld::colorTableChanged()
{
    if (m_depth == 32)
        return;
    QList<QRgb> colors;
    for (const ColorSpec &spec : m_table)
        colors.append(toRgb(spec.rgb));
    m_image.setColorTable(colors);
    // Writes back as many entries as both tables hold, never past the host's count.
    for (int i = 0; i < m_hostTableCount && i < int(m_table.size()); ++i)
        m_hostTable[i] = toRgb(m_table[size_t(i)].rgb);
}

// Squared distance over the 16-bit channels. A tie keeps the lower index, an exact match stops the
// search, and an empty table gives 0.
int GWorld::nearestIndex(const RGBColor16 &c) const
{
    int best = 0;
    qint64 bestDistance = -1;
    for (size_t i = 0; i < m_table.size(); ++i) {
        const RGBColor16 &t = m_table[i].rgb;
        const qint64 dr = qint64(t.red) - c.red, dg = qint64(t.green) - c.green, db = qint64(t.blue) - c.blue;
        const qint64 distance = dr * dr + dg * dg + db * db;
        if (bestDistance < 0 || distance < bestDistance) {
            bestDistance = distance;
            best = int(i);
            if (distance == 0)
                break;
        }
    }
    return best;
}

int GWorld::pixelFormat() const
{
    // -1 for indexed worlds; 32-bit worlds answer by the machine's byte order.
    if (m_depth != 32 || m_image.isNull())
        return -1;
    return QSysInfo::ByteOrder == QSysInfo::LittleEndian ? 2 : 1;
}

// For indexed worlds the colour array is rebuilt on each call, so its pointer lasts only until the
// next description; 32-bit worlds leave colorTable null and colorCount 0.
REALpictureDescription GWorld::description()
{
    REALpictureDescription d{};
    d.pictureType = WF_PICTURE_WORLD;
    d.pixels = m_bits;
    d.width = width();
    d.height = height();
    d.depth = m_depth;
    d.bytesPerRow = bytesPerRow();
    if (m_depth != 32) {
        m_hostColors.clear();
        for (const ColorSpec &spec : m_table)
            m_hostColors.push_back(toRgb(spec.rgb));
        d.colorTable = m_hostColors.data();
        d.colorCount = int(m_hostColors.size());
    }
    return d;
}

} // namespace Weftkit
