#pragma once

#include <QPixmap>

// The program's fixed pictures, by number and by name. The first call loads a
// picture and prepares it once (white left out, or a mask applied); every later
// call returns the same pixmap (same cacheKey). Double-width pictures hold the image
// in the left half and its mask in the right half and are returned whole. The tab
// strip's pieces (6024 to 6057) come from the tab strip's own artwork.
namespace Pictures {

// A null pixmap for a number that has no picture; the next call tries again.
QPixmap picture(int number);

QPixmap qt();
QPixmap icononuevo();
QPixmap mincam();
QPixmap mincammask();
QPixmap miniuser();
QPixmap miniusermask();
QPixmap ctlTCPSocket();
QPixmap Windowsmall();
QPixmap SeparatorSmall();
QPixmap minipref();
QPixmap miniprefmask();
QPixmap SelectAllsmall();
QPixmap SelectNonesmall();
QPixmap InvertSelectionsmall();
QPixmap vudotoff();
QPixmap vudoton();
QPixmap cammenuicon();
QPixmap cammenuicondis();
QPixmap green();
QPixmap grennmask();
QPixmap closeBoxData();
QPixmap closeBoxMask();
QPixmap closeBoxMaskClicked();
QPixmap closeBoxMaskOver();
QPixmap leftTabMask();
QPixmap leftTabMaskE();
QPixmap leftTabMaskS();
QPixmap leftTabMaskW();
QPixmap leftTabOutline();
QPixmap leftTabOutlineMask();
QPixmap leftTabOutlineMaskS();
QPixmap leftTabOutlineS();
QPixmap moreTabsData();
QPixmap moreTabsMask();
QPixmap moreTabsMaskClicked();
QPixmap moreTabsMaskOver();
QPixmap rightTabMask();
QPixmap rightTabMaskE();
QPixmap rightTabMaskS();
QPixmap rightTabMaskW();
QPixmap rightTabOutline();
QPixmap rightTabOutlineMask();
QPixmap rightTabOutlineMaskS();
QPixmap rightTabOutlineS();
QPixmap tabBackground();
QPixmap tabBackgroundS();
QPixmap tabSeparator();
QPixmap tabSeparatorE();
QPixmap tabSeparatorS();
QPixmap tabSeparatorW();
QPixmap tabTopMostSeparator();
QPixmap tabTopMostSeparatorE();
QPixmap tabTopMostSeparatorS();
QPixmap tabTopMostSeparatorW();

// The colour icon of that number with its own transparency; a null image for a
// number that has none. The icons are the files cicn<number>.png of the resources.
QImage colorIcon(int number);
// Hands the colour icons to the controls (ControlResources); done at start-up.
void registerColorIcons();

// A grey picture as an alpha channel: black opaque, white transparent.
QImage withGreyMask(const QImage &image, const QImage &mask);

} // namespace Pictures
