#pragma once

#include <functional>

#include <QIcon>
#include <QImage>

// Where the controls get the numbered pictures, colour icons and pixel patterns of the
// program's resources. The application installs the lookups at start; until then, and
// for a number the resources lack, a lookup yields a null image and the control draws
// nothing in its place.
namespace ControlResources {

using Lookup = std::function<QImage(int id)>;

void setPictureLookup(Lookup lookup);
void setColorIconLookup(Lookup lookup);
void setPatternLookup(Lookup lookup);

QImage picture(int id);
QImage colorIcon(int id);
// The colour icon as an icon, or the fallback when the resources lack it.
QIcon colorIconOr(int id, const QIcon &fallback);
// The same, making the fallback only when it is needed: a style's standard icon can
// cost an icon-theme search and the loading of every image-format plug-in.
QIcon colorIconOr(int id, const std::function<QIcon()> &makeFallback);
QImage pixelPattern(int id);

} // namespace ControlResources
