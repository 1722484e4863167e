#pragma once

#include <cstdint>
#include <memory>

#include <QByteArray>
#include <QRect>
#include <QString>
#include <QStringList>

#include "weftkit_plugin.h"

class QPainter;

namespace Weftkit {

class GWorld;

// The plug-in's way to the host: each wrapper looks its entry up by name at first
// use and keeps it; a missing entry is asked for again next time, and meanwhile the
// wrapper answers the failure value noted beside it.
namespace Runtime {

// Keeps a copy of the host's record (null forgets it) and empties the entry cache.
void setHost(const WfHost *host);
const WfHost *host();
WfFunction resolve(const char *name);

void RegisterPluginVersion(int32_t version);          // nothing
void RegisterHandles(const WfPluginHandles *handles); // nothing
double REALGetRBVersion();                            // 0
void REALRegisterModule(const REALmoduleDefinition *module);        // nothing
void REALRegisterStructure(const REALstructure *structure);         // nothing
void REALRegisterMethod(const REALmethodDefinition *method);        // nothing
void REALRegisterClassExtension(const REALclassDefinition *ext);    // nothing

WfString REALBuildString(const QByteArray &bytes);    // 0
// The world's pixels as a new host picture (the world stays the caller's).
WfPicture REALBuildPictureFromGWorld(GWorld &world);  // 0
// A world handed over: copied into a new host picture, then disposed.
WfPicture pictureFromWorld(std::unique_ptr<GWorld> world);
bool REALLockPictureDescription(WfPicture picture, REALpictureDescription *description); // false
void REALUnlockPictureDescription(WfPicture picture); // nothing
WfPicture REALNewPicture(int32_t width, int32_t height, int32_t depth); // 0
void REALDrawPicturePrimitive(WfPicture picture, const QRect &rect, QPainter *painter); // nothing
WfPicture REALGetPictureMask(WfPicture picture, bool create); // 0
QPainter *REALSelectGraphics(WfGraphics graphics);   // null
bool REALGetControlBounds(WfControl control, QRect *bounds); // false
int32_t REALGetPopupMenuHandle(WfControl control);    // 0
void REALReleasePopupMenuHandle(int32_t menu);        // nothing
void EnableMenuItem(int32_t menu, int16_t item);      // nothing
void DisableMenuItem(int32_t menu, int16_t item);     // nothing
int32_t REALGetArrayUBound(WfArray array);            // -1 (an empty array)
int32_t REALGetArrayInt(WfArray array, int32_t index); // 0
// The folder item's absolute path, or an empty string.
QString REALFSSpecFromFolderItem(WfFolderItem item);

// Up to length bytes at offset of the file the host opened under refNum; fewer at its
// end, none for a refNum it does not hold.
QByteArray REALReadOpenFile(int16_t refNum, qint64 offset, int32_t length);
// The index of the device the user picks, -1 when cancelled; the first when the host
// cannot ask.
int32_t REALChooseScanDevice(const QStringList &descriptions);

// A rectangle from the QuickDraw record (top, left, bottom, right) and back.
QRect toQRect(const WfQDRect &r);

} // namespace Runtime

} // namespace Weftkit
