/*
 * Builds and drives one tab. The constructors and setters rebuild its pictures through buildTabNS
 * for facings 0 and 1 or buildTabEW for 2 and 3, and the mouse methods keep the press state that
 * the strip reads back. A press starts in mouseDown, which records whether it belongs to the close
 * box (m_closing). mouseDrag and mouseUp then send later positions either to the close box,
 * shifted into the tab's own coordinates, or to the face hit test. Lengths come from optimumSize,
 * which also shrinks an oversized icon in place, and lengthFor clamps a requested length against
 * it.
 */
#include "controls/customtab.h"

#include <algorithm>

#include "controls/customtabglobals.h"
#include "controls/littlemiscbutton.h"
#include "controls/tabstrippictures.h"

CustomTab::CustomTab(const QString &caption, const QImage &icon, bool closeBox, int facing)
    : m_iconPic(icon)
    , m_captionStr(caption)
    , m_facing(facing)
{
    // The close box exists before the first build, so its width counts in the optimum length and
    // the build can place it.
    if (closeBox)
        makeCloseBoxButton();
    // Any other facing builds nothing: the face stays null, so width() and height() are 0.
    if (facing == 0 || facing == 1)
        buildTabNS(0, true);
    else if (facing == 2 || facing == 3)
        buildTabEW(0, true);
}

CustomTab::CustomTab(const QString &caption, bool closeBox, int facing)
    : CustomTab(caption, QImage(), closeBox, facing)
{
}

CustomTab::~CustomTab() = default;

void CustomTab::makeCloseBoxButton()
{
    using namespace TabStripPictures;
    m_closeBoxButton = std::make_unique<LittleMiscButton>(closeBoxData(), closeBoxMask(), closeBoxMaskOver(),
                                                          closeBoxMaskClicked());
}

int CustomTab::thickness()
{
    return TabStripPictures::tabBackground().height();
}

bool CustomTab::isClosing() const
{
    return m_closing;
}

bool CustomTab::hit(int px, int py) const
{
    if (!m_visible || !m_enabled)
        return false;
    // Both far edges count: a tab at x 10 with width 100 accepts px from 10 through 110.
    return m_locX <= px && px <= m_locX + width() && m_locY <= py && py <= m_locY + height();
}

bool CustomTab::mouseDown(int px, int py)
{
    // The close box gets tab-relative coordinates, and the press is taken when either the face or
    // the close box accepts it.
    m_closing = m_closeBoxButton && m_closeBoxButton->mouseDown(px - m_locX, py - m_locY);
    return hit(px, py) || m_closing;
}

bool CustomTab::mouseDrag(int px, int py)
{
    if (!m_visible || !m_enabled)
        return false;
    // A press on the face answers true only when the pointer crosses the tab's edge, so the strip
    // repaints only on entering or leaving.
    if (!m_closing) {
        const bool old = m_mouseHit;
        m_mouseHit = hit(px, py);
        return m_mouseHit != old;
    }
    // During a close-box press, the drag is passed on and a repaint is asked only when the close
    // box's mouseMove answers true.
    if (!m_closeBoxButton || !m_closeBoxButton->mouseMove(px - m_locX, py - m_locY))
        return false;
    m_closeBoxButton->mouseDrag(px - m_locX, py - m_locY);
    return true;
}

bool CustomTab::mouseUp(int px, int py)
{
    // Both press flags are cleared before answering, so the next press starts fresh whichever way
    // this one ends.
    m_mouseHit = false;
    const bool closing = m_closing;
    m_closing = false;
    if (closing && m_closeBoxButton)
        return m_closeBoxButton->mouseUp(-1, -1);
    return hit(px, py);
}

bool CustomTab::mouseMove(int px, int py)
{
    if (!m_visible || !m_enabled || !m_closeBoxButton)
        return false;
    return m_closeBoxButton->mouseMove(px - m_locX, py - m_locY);
}

int CustomTab::optimumSize()
{
    using namespace TabStripPictures;
    int iconRoom = 0;
    if (!m_iconPic.isNull()) {
        // An icon larger than 16 in either direction is replaced by a 16 x 16 fitted copy with its
        // pure white dropped, and later builds use that copy. A smaller icon is kept but still
        // reserves 16.
        if (m_iconPic.width() > 16 || m_iconPic.height() > 16)
            m_iconPic = CustomTabGlobals::scaleToFit(m_iconPic, 16, 16, 1, QColor(0xFF, 0xFF, 0xFF));
        iconRoom = 16;
    }
    const int closeRoom = m_closeBoxButton ? closeBoxData().width() : 0;
    // The sum is edges, icon room, 7 of padding, close box and caption. For example, ends of 10
    // each, a 12 wide box and a 50 wide caption give 10+16+7+12+10+50 = 105.
    return leftTabOutline().width() + iconRoom + 7 + closeRoom + rightTabOutline().width()
        + CustomTabGlobals::stringWidth(m_captionStr, 11, QStringLiteral("System"));
}

int CustomTab::lengthFor(int requestedLength)
{
    const int optimum = optimumSize();
    if (requestedLength <= 0)
        return optimum;
    // A request of 0 or less gives the optimum. Otherwise, with an optimum of 105, a request of 60
    // gives 80 and a request of 200 gives 105. With an optimum of 50, a request of 30 still gives
    // 80.
    return std::max(80, std::min(requestedLength, optimum));
}

void CustomTab::setCaption(const QString &caption)
{
    // A change of letter case alone is a change: the caption shows what the owner set.
    if (caption == m_captionStr)
        return;
    m_captionStr = caption;
    // A rebuild goes back to the optimum length and drops any length the strip set earlier.
    rebuild();
}

void CustomTab::setIcon(const QImage &icon)
{
    // The icon is always replaced and rebuilt, even when it is the same picture.
    m_iconPic = icon;
    rebuild();
}

void CustomTab::setCloseBox(bool on)
{
    // An unchanged setting keeps the existing close box and its press state.
    if (on == closeBox())
        return;
    if (on)
        makeCloseBoxButton();
    else
        m_closeBoxButton.reset();
    rebuild();
}

void CustomTab::setWidth(int width)
{
    // Only the length along the facing is used. The clamped length may still equal the current
    // one, and then buildTabNS builds nothing.
    if ((m_facing == 0 || m_facing == 1) && width != this->width())
        buildTabNS(width, false);
}

void CustomTab::setHeight(int height)
{
    if ((m_facing == 2 || m_facing == 3) && height != this->height())
        buildTabEW(height, false);
}

void CustomTab::rebuild()
{
    if (m_facing == 0 || m_facing == 1)
        buildTabNS(0, true);
    else if (m_facing == 2 || m_facing == 3)
        buildTabEW(0, true);
}
