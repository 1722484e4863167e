#pragma once

#include <cstdint>
#include <memory>

#include <QImage>
#include <QRect>
#include <QRegion>

#include "world.h"

class QPainter;

// The plug-in's own small stand-in for the drawing calls its algorithms were written
// against: one current port (a world, or the painter the host hands over for a
// graphics id) with its colours, colour search procedures installed for the next
// copies, copies with transfer modes through mask regions and masks, and picture
// handles that record a world's pixels.
namespace Weftkit::QD {

// A colour search procedure. Its answer has three uses: false lets the copy write the
// colour it left in *color; true with an index in *result writes that index into a
// destination with a colour table; a seed fill takes true with 1 as a boundary and 0
// as part of the area. In the transparent mode, false leaves the pixel out.
using ColorSearchProc = bool (*)(RGBColor16 *color, int32_t *result);

// The current port: a world, a painter, or a host graphics id whose painter is asked
// for at every drawing (so a graphics the host has let go of draws nothing).
struct Port
{
    GWorld *world = nullptr;
    QPainter *painter = nullptr;
    int32_t graphics = 0;
    bool isNull() const { return !world && !painter && !graphics; }
    friend bool operator==(const Port &, const Port &) = default;
};

Port GetGWorld();
void SetGWorld(Port port);
inline void SetGWorld(GWorld *world) { SetGWorld(Port{world, nullptr}); }
inline void SetGWorld(QPainter *painter) { SetGWorld(Port{nullptr, painter}); }
inline void SetGraphicsPort(int32_t graphics) { SetGWorld(Port{nullptr, nullptr, graphics}); }

// Saves the current port and puts it back at the end of the scope.
class SavedPort final
{
public:
    SavedPort() : m_port(GetGWorld()) {}
    ~SavedPort() { SetGWorld(m_port); }
    SavedPort(const SavedPort &) = delete;
    SavedPort &operator=(const SavedPort &) = delete;

private:
    Port m_port;
};

// The colours of the current port (painter ports share one set).
PortColors &portColors();
void RGBForeColor(const RGBColor16 &color);
void RGBBackColor(const RGBColor16 &color);
void OpColor(const RGBColor16 &color);

// Procedures apply to every copy while installed; the latest is asked first.
void AddSearch(ColorSearchProc proc);
void DelSearch(ColorSearchProc proc);
int installedSearchCount();
// Asks the installed procedures in turn until one answers true; false when none did.
bool runSearch(RGBColor16 &color, int32_t &result);

enum TransferMode {
    srcCopy = 0,
    srcOr = 1,
    srcXor = 2,
    srcBic = 3,
    notSrcCopy = 4,
    notSrcOr = 5,
    notSrcXor = 6,
    notSrcBic = 7,
    blend = 32,
    addPin = 33,
    addOver = 34,
    subPin = 35,
    transparent = 36,
    addMax = 37,
    subOver = 38,
    adMin = 39,
    ditherCopy = 64
};

// Copies srcRect of the source into dstRect of the destination port, scaled by nearest
// pixel, with the transfer mode, writing only inside maskRgn (destination coordinates)
// when one is given. Source alpha is ignored: pixels written into another world
// become opaque. Painter destinations get srcCopy, transparent and ditherCopy exactly
// and the arithmetic modes over what the painter's image holds (white when unknown).
void CopyBits(const GWorld &src, Port dst, const QRect &srcRect, const QRect &dstRect, int mode,
              const QRegion *maskRgn = nullptr);
// As CopyBits through a mask of any depth: black copies the source, white leaves the
// destination, each channel in between blends.
void CopyMask(const GWorld &src, const GWorld &mask, Port dst, const QRect &srcRect, const QRect &maskRect,
              const QRect &dstRect);
void CopyDeepMask(const GWorld &src, const GWorld &mask, Port dst, const QRect &srcRect, const QRect &maskRect,
                  const QRect &dstRect, int mode, const QRegion *maskRgn = nullptr);
// The world copied onto itself (its bounds, srcCopy) through the optional region: the
// way installed procedures run over every pixel.
void CopyToItSelf(GWorld &world, const QRegion *maskRgn = nullptr);

// A recorded picture: its frame, resolution and the pixels drawn while it was open.
struct PicHandle
{
    QRect frame;
    int hRes = 72;
    int vRes = 72;
    QImage image; // frame-sized, ARGB32
};

// Starts recording what the current port is drawn with into a new picture; a picture
// already open is dropped.
void OpenCPicture(const QRect &frame, int hRes = 72, int vRes = 72);
std::unique_ptr<PicHandle> ClosePicture();
// Draws the picture scaled into the rectangle of the current port.
void DrawPicture(const PicHandle &picture, const QRect &dstRect);
// The rectangle, in port coordinates, that a painter's device can show.
QRect visibleArea(QPainter *painter);
// The rectangle of the current port that drawing can reach: a world's bounds or what
// its painter's device shows (empty for no port).
QRect portArea();

// Draws an image with alpha scaled into the rectangle of the current port, over what
// is there (pixels under half opacity are left out of indexed worlds).
void DrawImage(const QImage &image, const QRect &dstRect);

// The world as a new picture handle in the plug-in's table (72 dpi, the world's
// bounds as frame); 0 when the world has no pixels.
int32_t GetPicHandle(GWorld &world);

} // namespace Weftkit::QD
