#pragma once

// Every method the plug-in registers, with the C signature its declaration maps to
// (see weftkit_plugin.h). Registration takes their addresses from here; each group
// says which file holds the bodies.

#include <cstdint>

#include "weftkit_plugin.h"

namespace Weftkit::Methods {

// methods_global.cpp
WfString GetMacSerialNumber();
void WfGetControlPos(WfControl theControl, int32_t *x, int32_t *y);
void EnableItem(WfControl popupMenu, int32_t item, bool state); // PopupMenu
int16_t WfSwapInt16(int16_t val);
void WfSelectGraphics(WfGraphics g);

// methods_picture.cpp: Picture methods that stand on the world alone
WfPicture WfGetCopy(WfPicture self);
WfPicture WfGetMask(WfPicture self, uint32_t maskColor);
int32_t WfColor2Index(WfPicture self, uint32_t findColor);
void WfSetIndexColor(WfPicture self, int32_t index, uint32_t setColor);
uint32_t WfGetIndexColor(WfPicture self, int32_t index);
int32_t WfGetPicHandle(WfPicture self);
void WfSetPixelsData(WfPicture self, int32_t dataHandle);
void WfDoForEachPixel(WfPicture self, WfForEachPixelProc funct);
void WfCopyBits(WfPicture self, WfPicture copyPic, int32_t x, int32_t y);
int32_t WfGetPixelFormat(WfPicture self);

// methods_engines.cpp: Picture methods over the colour engines, flips, rotations,
// cleaning and distortion
WfPicture WfHueSaturation(WfPicture self, int32_t aHue, int32_t aSat, WfPicture hueSatPic);
WfPicture WfColorBal(WfPicture self, int32_t aRed, int32_t aGreen, int32_t aBlue);
int32_t WfCountColors(WfPicture self);
void WfReplaceColor(WfPicture self, uint32_t oldColor, uint32_t newColor);
WfPicture WfGetIndexPicture(WfPicture self);
int32_t WfGetAutoSelection(WfPicture self, int32_t x, int32_t y, int32_t diff, bool doHoles);
void WfInterchangeColors(WfPicture self, uint32_t colorA, uint32_t colorB);
bool WfCheckColor(WfPicture self, uint32_t checkColor);
void WfReplaceColors(WfPicture self, WfArray oldColors, WfArray newColors);
// maskRgn: a region id of the plug-in's table, 0 for none.
void WfDoColorSearchProc(WfPicture self, WfPixelFunction funct, WfPicture destPict, intptr_t maskRgn);
void WfMirrorH(WfPicture self);
void WfMirrorV(WfPicture self);
WfPicture WfGetRotRight(WfPicture self);
WfPicture WfGetRotLeft(WfPicture self);
WfPicture WfGetSeedCFillMask(WfPicture self, int32_t x, int32_t y, int32_t diff, bool onlyExterior);
void WfReduceColors(WfPicture self, WfArray redColors);
void WfAutoReduceColors(WfPicture self, WfPicture destPic, int32_t numCols, WfArray keepColors);
void WfClean(WfPicture self, int32_t mode, int32_t level, WfArray selColors);
void WfDisolPixels(WfPicture self, int32_t flujo);
WfPicture WfGetDistort(WfPicture self, int32_t p1, int32_t p2, int32_t p3, int32_t p4);

// methods_graphics.cpp: global picture methods and the Graphics extension
// thePicture: a picture handle id of the plug-in's table.
void WfDrawPicture(intptr_t thePicture, int32_t posx, int32_t posy, int32_t width, int32_t height);
void WfCopyDeepMask(WfPicture srcPic, WfPicture maskPic, WfPicture dstPic, const WfQDRect *srcRect,
                    const WfQDRect *mskRect, const WfQDRect *dstRect, int32_t mode, const WfRGBColor *opRGB);
void QDDrawPicture(WfPicture thePicture, const WfQDRect *destRect);
WfPicture WfNewPicture(int32_t width, int32_t height, int32_t depth, bool native);
void WfAddPDFToClipboard(int32_t pic);
void WfGraphicsDrawPicture(WfGraphics g, WfPicture p, int32_t x, int32_t y, int32_t destWidth, int32_t destHeight,
                           int32_t mode);
void WfGraphicsDrawPictureTrans(WfGraphics g, WfPicture p, int32_t x, int32_t y, int32_t destWidth,
                                int32_t destHeight, const WfRGBColor *transCol);

// import.cpp: picture import and file information
// thePic: a picture handle id of the plug-in's table.
void WfGetPicHandleInfo(intptr_t thePic, int32_t *width, int32_t *height, int32_t *res);
uint32_t WfGetTableColor(int32_t table, int32_t index);
void WfGetImageFileInfo(WfFolderItem self, int32_t *width, int32_t *height, int32_t *res);
WfPicture WfImportPicture(WfFolderItem self, int32_t *res);
int32_t WfGetCTable(WfFolderItem self, uint32_t resType, int32_t id);
void WfMakeFilePreview(WfFolderItem self);

// textedit.cpp: text records and style scraps
void WfTEScaleFonts(int32_t hTE, double viewScale);
int32_t WfTEGetStyleHandleCopy(int32_t hTE);
uint16_t WfTEGetRealHeight(int32_t hTE);
int32_t WfGetStyleScrapHandleTotal(int32_t styleScrap);
// element: 20 bytes of the caller's.
void WfGetStyleScrapElement(int32_t styleScrap, void *element, int32_t n);
int32_t WfTEGetMaxLineWidth(int32_t hTE);

// scanner.cpp: scanning
void WfInitalizeTWAIN(const unsigned char *manufacturer, const unsigned char *productName);
int32_t WfSelectTWAINSource();
int32_t WfScanTWAIN(int32_t *resolution);
int16_t TWRegisterCallback(WfFunction procPtr, int32_t refCon);
int16_t TWAcquire(int32_t *picture);
int16_t TWDisableDS(void *pUserInterface);
int16_t TWCloseDS();

// oldreaders.cpp: records of the older document format
WfPicture WfReadOldImageElement(int16_t refNum, int32_t *position);
WfString WfReadOldPrintSettings(int16_t refNum, int32_t *position, int16_t *lastError);

} // namespace Weftkit::Methods
