#pragma once

#include <QImage>

// The tab strip's artwork, looked up by the numbers the program knows the pictures by.
// Masks are grey-level pictures: black opaque, white transparent, grey in between.
namespace TabStripPictures {

// The picture of that number, loaded on the first call and kept; a null image when missing.
const QImage &picture(int number);

// A grey-level mask as an image whose alpha is the mask's opacity (pixels black).
QImage alphaMask(const QImage &mask);
// pic with mask, drawn at (0, 0) at its own size, as its transparency.
QImage masked(const QImage &pic, const QImage &mask);

inline const QImage &closeBoxData() { return picture(6024); }
inline const QImage &closeBoxMask() { return picture(6025); }
inline const QImage &closeBoxMaskClicked() { return picture(6026); }
inline const QImage &closeBoxMaskOver() { return picture(6027); }
inline const QImage &leftTabMask() { return picture(6028); }
inline const QImage &leftTabMaskE() { return picture(6029); }
inline const QImage &leftTabMaskS() { return picture(6030); }
inline const QImage &leftTabMaskW() { return picture(6031); }
inline const QImage &leftTabOutline() { return picture(6032); }
inline const QImage &leftTabOutlineMask() { return picture(6033); }
inline const QImage &leftTabOutlineMaskS() { return picture(6034); }
inline const QImage &leftTabOutlineS() { return picture(6035); }
inline const QImage &moreTabsData() { return picture(6036); }
inline const QImage &moreTabsMask() { return picture(6037); }
inline const QImage &moreTabsMaskClicked() { return picture(6038); }
inline const QImage &moreTabsMaskOver() { return picture(6039); }
inline const QImage &rightTabMask() { return picture(6040); }
inline const QImage &rightTabMaskE() { return picture(6041); }
inline const QImage &rightTabMaskS() { return picture(6042); }
inline const QImage &rightTabMaskW() { return picture(6043); }
inline const QImage &rightTabOutline() { return picture(6044); }
inline const QImage &rightTabOutlineMask() { return picture(6045); }
inline const QImage &rightTabOutlineMaskS() { return picture(6046); }
inline const QImage &rightTabOutlineS() { return picture(6047); }
inline const QImage &tabBackground() { return picture(6048); }
inline const QImage &tabBackgroundS() { return picture(6049); }
inline const QImage &tabSeparator() { return picture(6050); }
inline const QImage &tabSeparatorE() { return picture(6051); }
inline const QImage &tabSeparatorS() { return picture(6052); }
inline const QImage &tabSeparatorW() { return picture(6053); }
inline const QImage &tabTopMostSeparator() { return picture(6054); }
inline const QImage &tabTopMostSeparatorE() { return picture(6055); }
inline const QImage &tabTopMostSeparatorS() { return picture(6056); }
inline const QImage &tabTopMostSeparatorW() { return picture(6057); }

} // namespace TabStripPictures
