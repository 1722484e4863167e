// The tab's pictures: built whenever its content or length changes, composed when painted.
#include "controls/customtab.h"

#include <QFontMetrics>
#include <QPaintDevice>
#include <QPainter>
#include <QTransform>

#include "controls/customtabglobals.h"
#include "controls/littlemiscbutton.h"
#include "controls/tabstrippictures.h"

namespace {

// The veil covers a tab by about half: a mask of grey 0x88.
constexpr int VeilAlpha = 255 - 0x88;

// A fully opaque image the size of the tab; the end masks are then drawn over it at each end.
QImage opaqueMask(int width, int height)
{
    QImage mask(width, height, QImage::Format_ARGB32_Premultiplied);
    mask.fill(Qt::black);
    return mask;
}

void drawMask(QImage &into, const QImage &mask, int x, int y)
{
    QPainter p(&into);
    // Source composition replaces the pixels under the end mask, alpha included, instead of
    // blending over them.
    p.setCompositionMode(QPainter::CompositionMode_Source);
    p.drawImage(x, y, TabStripPictures::alphaMask(mask));
}

} // namespace

QImage CustomTab::backPattern() const
{
    // Facings 2 and 3 use the north background, because their face is drawn flat and rotated
    // afterwards.
    switch (m_facing) {
    case 0:
    case 2:
    case 3:
        return TabStripPictures::tabBackground();
    case 1:
        return TabStripPictures::tabBackgroundS();
    default:
        return {};
    }
}

QImage CustomTab::drawFace(int length)
{
    using namespace TabStripPictures;
    const int h = thickness();
    // The face is opaque: where the end pictures are transparent, the white fill shows.
    QImage face(length, h, QImage::Format_RGB32);
    face.fill(Qt::white);
    QPainter p(&face);
    p.drawImage(QRect(0, 0, length, h), backPattern());
    const QImage left = CustomTabGlobals::leftTabImg(m_facing);
    const QImage right = CustomTabGlobals::rightTabImg(m_facing);
    p.drawImage(0, 0, left);
    // The right end sits flush with the right and bottom edges.
    p.drawImage(length - right.width(), h - right.height(), right);

    const int leftWidth = leftTabOutline().width();
    int textStart = leftWidth + 3;
    int iconRoom = 0;
    if (!m_iconPic.isNull()) {
        // The icon is centred across the thickness and moved down one pixel: a 16 high icon in a
        // thickness of 22 is drawn at y 4.
        p.drawImage(leftWidth, int((h - m_iconPic.height()) / 2.0 + 1), m_iconPic);
        // The caption follows the icon's actual width plus 3, while the reserved room is always
        // 16.
        textStart = leftWidth + m_iconPic.width() + 3;
        iconRoom = 16;
    }
    const int closeRoom = m_closeBoxButton ? closeBoxData().width() : 0;
    const QFont font = CustomTabGlobals::font(QStringLiteral("System"), 11);
    const QFontMetrics metrics(font);
    // The same parts as in optimumSize are subtracted, so at the optimum length the available
    // width equals the caption's measured width. A clamped, shorter tab elides the caption at its
    // right end, and no room at all shows no text.
    const int available = length - (leftWidth + iconRoom + 7 + closeRoom + rightTabOutline().width());
    m_shownCaption = available > 0 ? metrics.elidedText(m_captionStr, Qt::ElideRight, available) : QString();
    // The baseline is placed so the ascent is centred across the thickness.
    m_captionOrigin = QPoint(textStart, (h + metrics.ascent()) / 2);
    p.setFont(font);
    p.setPen(Qt::black);
    p.drawText(m_captionOrigin, m_shownCaption);
    return face;
}

void CustomTab::buildTabNS(int requestedLength, bool always)
{
    using namespace TabStripPictures;
    const int length = lengthFor(requestedLength);
    // always forces a build. Otherwise a layout that keeps the length returns here and buildCount
    // does not change.
    if (!always && !m_tabData.isNull() && m_tabData.width() == length)
        return;
    const int w = length;
    const int h = thickness();
    // Facing 1 has its own end masks, and every other facing uses the north ones.
    const QImage &start = m_facing == 1 ? leftTabMaskS() : leftTabMask();
    const QImage &end = m_facing == 1 ? rightTabMaskS() : rightTabMask();
    m_shapeMask = opaqueMask(w, h);
    drawMask(m_shapeMask, start, 0, 0);
    drawMask(m_shapeMask, end, w - end.width(), 0);
    // Each build resets the veil colour to black.
    m_veilColour = Qt::black;
    m_tabData = drawFace(w);
    if (m_closeBoxButton) {
        // The close box sits at the right end, just inside the right outline, and is centred
        // across the thickness plus one pixel.
        m_closeBoxButton->setX(w - rightTabOutline().width() - closeBoxData().width());
        m_closeBoxButton->setY(int((h - closeBoxData().height()) / 2.0 + 1));
    }
    ++m_buildCount;
}

void CustomTab::buildTabEW(int requestedLength, bool always)
{
    using namespace TabStripPictures;
    const int length = lengthFor(requestedLength);
    if (!always && !m_tabData.isNull() && m_tabData.height() == length)
        return;
    const int w = thickness();
    const int h = length;
    m_shapeMask = opaqueMask(w, h);
    // The masks match the turn: east puts the face's left end at the top, and west puts it at the
    // bottom.
    if (m_facing == 2) {
        drawMask(m_shapeMask, leftTabMaskE(), 0, 0);
        drawMask(m_shapeMask, rightTabMaskE(), 0, h - rightTabMaskE().height());
    } else {
        drawMask(m_shapeMask, rightTabMaskW(), 0, 0);
        drawMask(m_shapeMask, leftTabMaskW(), 0, h - leftTabMaskW().height());
    }
    m_veilColour = Qt::black;
    const QImage flat = drawFace(length);
    if (m_closeBoxButton) {
        const int boxWidth = closeBoxData().width();
        // The close box is centred across the thickness, and the west facing moves it one more
        // pixel right.
        m_closeBoxButton->setX(int((w - boxWidth) / 2.0));
        if (m_facing == 2) {
            // East: the face's right end is turned to the bottom, so the box sits above the bottom
            // outline. West: it sits just below the top.
            m_closeBoxButton->setY(h - rightTabOutline().width() - boxWidth);
        } else {
            m_closeBoxButton->setX(m_closeBoxButton->x() + 1);
            m_closeBoxButton->setY(rightTabOutline().width());
        }
    }
    // A quarter turn: clockwise for the east facing (the face's left end comes to the top),
    // counter-clockwise for the west one (it comes to the bottom). Exact for right angles.
    m_tabData = flat.transformed(QTransform().rotate(m_facing == 2 ? 90 : -90));
    // The count rises only when pictures are actually built.
    ++m_buildCount;
}

void CustomTab::veil(QImage &shape, const QColor &colour) const
{
    QPainter p(&shape);
    QColor c = colour;
    // The alpha is fixed and only the colour changes, and the whole picture is covered before the
    // shape mask cuts it.
    c.setAlpha(VeilAlpha);
    p.fillRect(shape.rect(), c);
}

void CustomTab::paint(QPainter &g, bool front)
{
    using namespace TabStripPictures;
    if (!m_visible || m_tabData.isNull())
        return;
    // A converted copy, so the mask can set alpha while m_tabData stays without veils.
    QImage shape = m_tabData.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    // Back tabs are always veiled. After every paint of an enabled tab the colour is black again,
    // so a pressed back tab gets the black veil and an unpressed one the grey veil.
    if (m_mouseHit && !front) {
        veil(shape, m_veilColour);
    } else if (!front) {
        m_veilColour = QColor(0x88, 0x88, 0x88);
        veil(shape, m_veilColour);
    }
    // A disabled tab gets a white veil on top of any other, and that colour stays recorded until
    // an enabled paint or a build resets it.
    if (!m_enabled) {
        m_veilColour = Qt::white;
        veil(shape, m_veilColour);
    } else if (m_veilColour != QColor(Qt::black)) {
        m_veilColour = Qt::black;
    }
    {
        QPainter p(&shape);
        // DestinationIn keeps the face only where the shape mask is opaque, so the cut ends become
        // transparent.
        p.setCompositionMode(QPainter::CompositionMode_DestinationIn);
        p.drawImage(0, 0, m_shapeMask);
    }
    g.drawImage(m_locX, m_locY, shape);
    // The close box is drawn over the face, offset by the tab's position.
    if (m_closeBoxButton)
        m_closeBoxButton->paint(g, m_locX, m_locY);
    // Only the front tab draws a separator.
    if (!front)
        return;
    const QPaintDevice *device = g.device();
    // The painter's device size places the separator at the strip's far edge, and without a device
    // both sizes are 0.
    const int gw = device ? device->width() : 0;
    const int gh = device ? device->height() : 0;
    switch (m_facing) {
    case 0: {
        const QImage &sep = tabTopMostSeparator();
        // Facing 0 draws the separator along the strip's bottom edge, 1 along its top, 2 along its
        // left and 3 along its right, each inset by one pixel at both ends of the tab's length.
        g.drawImage(QRect(m_locX + 1, gh - sep.height(), width() - 2, sep.height()), sep);
        break;
    }
    case 1: {
        const QImage &sep = tabTopMostSeparatorS();
        g.drawImage(QRect(m_locX + 1, 0, width() - 2, sep.height()), sep);
        break;
    }
    case 2: {
        const QImage &sep = tabTopMostSeparatorE();
        g.drawImage(QRect(0, m_locY + 1, sep.width(), height() - 2), sep);
        break;
    }
    case 3: {
        const QImage &sep = tabTopMostSeparatorW();
        g.drawImage(QRect(gw - sep.width(), m_locY + 1, sep.width(), height() - 2), sep);
        break;
    }
    default:
        break;
    }
}
