#pragma once

#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include <QImage>
#include <QRect>

#include "weftkit_plugin.h"

namespace Weftkit {

// A 32-bit pixel read or written at any address: a host may lend a world whose rows do
// not start on a four-byte boundary, so pixels never go through a 32-bit pointer.
inline uint32_t loadPixel32(const uchar *at)
{
    uint32_t value;
    std::memcpy(&value, at, sizeof value);
    return value;
}

inline void storePixel32(uchar *at, uint32_t value)
{
    std::memcpy(at, &value, sizeof value);
}

// A colour of three 16-bit channels; an 8-bit channel c widens to c * 257 and a
// 16-bit channel narrows to its high byte.
struct RGBColor16
{
    quint16 red = 0;
    quint16 green = 0;
    quint16 blue = 0;
    friend bool operator==(const RGBColor16 &, const RGBColor16 &) = default;
};

// 0x00RRGGBB to 16-bit channels and back.
RGBColor16 widen(uint32_t rgb);
uint32_t narrow(const RGBColor16 &color);
RGBColor16 fromRgb(QRgb rgb);
QRgb toRgb(const RGBColor16 &color); // opaque

inline constexpr RGBColor16 kBlack{0, 0, 0};
inline constexpr RGBColor16 kWhite{0xFFFF, 0xFFFF, 0xFFFF};

// One entry of a colour table: its value field and its colour.
struct ColorSpec
{
    quint16 value = 0;
    RGBColor16 rgb;
};

// The colours a port draws with.
struct PortColors
{
    RGBColor16 foreColor = kBlack;
    RGBColor16 backColor = kWhite;
    RGBColor16 opColor = kBlack;
};

// An offscreen world: a picture's pixels that the plug-in reads and changes in place.
// 32-bit worlds are QImage::Format_ARGB32 (one 0xAARRGGBB word per pixel, in the
// machine's byte order); 8-bit worlds are Format_Indexed8 with a colour table of
// 16-bit channels kept beside the image's own; 1-bit worlds are Format_Mono, a set
// bit black. Rows may be padded to any stride. A world either owns its pixels or is
// a view on a picture the host lent (until the host picture is unlocked).
class GWorld final
{
public:
    // A new world, opaque white, or null when that size or depth cannot be made.
    // Depth 0 means 32; 1, 8 and 32 are made, any other depth is refused.
    static std::unique_ptr<GWorld> create(int width, int height, int depth);
    // A view on the pixels a locked host picture describes; null unless the
    // description is a world of a depth this class knows.
    static std::unique_ptr<GWorld> view(const REALpictureDescription &description);
    // A 32-bit world holding a copy of the image, or null for a null image.
    static std::unique_ptr<GWorld> fromImage(const QImage &image);
    ~GWorld();
    GWorld(const GWorld &) = delete;
    GWorld &operator=(const GWorld &) = delete;

    int width() const { return m_width; }
    int height() const { return m_height; }
    int depth() const { return m_depth; }
    QRect bounds() const { return QRect(0, 0, m_width, m_height); }
    bool contains(int x, int y) const { return uint(x) < uint(m_width) && uint(y) < uint(m_height); }
    int bytesPerRow() const { return m_bytesPerRow; }
    uchar *bits() { return m_bits; }
    const uchar *bits() const { return m_bits; }
    // Where the pixel at (x, y) of a 32-bit world starts, for loadPixel32 and storePixel32.
    uchar *pixelAt(int x, int y) { return m_bits + qsizetype(y) * m_bytesPerRow + qsizetype(x) * 4; }
    const uchar *pixelAt(int x, int y) const { return m_bits + qsizetype(y) * m_bytesPerRow + qsizetype(x) * 4; }
    // Rows times bytes per row: the size of the pixel buffer.
    qsizetype size() const { return qsizetype(height()) * bytesPerRow(); }
    // The pixels as an image, for painting over; a world's geometry never changes.
    QImage &image() { return m_image; }
    const QImage &image() const { return m_image; }
    bool isView() const { return m_hostTable != nullptr || m_view; }

    // Pixels are always in memory; a world without pixels (none) cannot be locked.
    bool lockPixels() const { return !m_image.isNull(); }
    void unlockPixels() const {}

    // The colour of a pixel inside the bounds (black outside).
    RGBColor16 color(int x, int y) const;
    // Writes a colour: 32-bit worlds keep the pixel's alpha unless opaque is asked for,
    // indexed and 1-bit worlds take the nearest table entry.
    void setColor(int x, int y, const RGBColor16 &color, bool opaque = false);
    // The table index of a pixel of an 8-bit or 1-bit world.
    int index(int x, int y) const;
    void setIndex(int x, int y, int index);

    // The colour table of an 8-bit or 1-bit world (empty for 32-bit).
    std::vector<ColorSpec> &colorTable() { return m_table; }
    const std::vector<ColorSpec> &colorTable() const { return m_table; }
    // After the table changed: the image and, for a view, the host's table follow it.
    void colorTableChanged();
    // The index of the table entry nearest to the colour (0 for an empty table).
    int nearestIndex(const RGBColor16 &color) const;

    // The pixel format of a 32-bit world: 1 for big-endian ARGB, 2 for little-endian
    // BGRA in memory; -1 for other depths.
    int pixelFormat() const;

    // The colours of this world as a port; a view keeps them where the host picture's
    // colours live, so they outlast the view.
    PortColors &colors() { return m_sharedColors ? *m_sharedColors : m_colors; }
    void shareColors(PortColors *colors) { m_sharedColors = colors; }

    // How the world is handed to the host to become a new picture.
    REALpictureDescription description();

private:
    GWorld() = default;
    // Keeps the geometry at hand: pixel access must not call into QImage per pixel.
    bool adopt(QImage image);

    QImage m_image;
    uchar *m_bits = nullptr;
    int m_width = 0;
    int m_height = 0;
    int m_bytesPerRow = 0;
    int m_depth = 32;
    bool m_view = false;
    std::vector<ColorSpec> m_table;
    std::vector<uint32_t> m_hostColors; // the table as the host holds it, for new pictures
    uint32_t *m_hostTable = nullptr;    // a view's table in the host's picture
    int m_hostTableCount = 0;
    PortColors m_colors;
    PortColors *m_sharedColors = nullptr;
};

// A new world by the name the algorithms know it under; native has no effect.
inline std::unique_ptr<GWorld> CreateNewGWorld(int width, int height, int depth, bool /*native*/ = false)
{
    return GWorld::create(width, height, depth);
}

// The table a new 8-bit world starts with: the classic 256-colour system palette
// (white first, black last).
std::vector<ColorSpec> defaultColorTable8();

} // namespace Weftkit
