/*
 * Keeps one process-wide set of three lookups, each replaced by its setter and read by its getter
 * through find.
 */
#include "controls/controlresources.h"

#include <QPixmap>

namespace ControlResources {

namespace {

struct Lookups
{
    Lookup picture;
    Lookup colorIcon;
    Lookup pattern;
};

Lookups &lookups()
{
    static Lookups instance;
    return instance;
}

QImage find(const Lookup &lookup, int id)
{
    // An unset std::function tests false, giving a null image rather than throwing.
    return lookup ? lookup(id) : QImage();
}

} // namespace

void setPictureLookup(Lookup lookup)
{
    lookups().picture = std::move(lookup);
}

void setColorIconLookup(Lookup lookup)
{
    lookups().colorIcon = std::move(lookup);
}

void setPatternLookup(Lookup lookup)
{
    lookups().pattern = std::move(lookup);
}

QImage picture(int id)
{
    return find(lookups().picture, id);
}

QImage colorIcon(int id)
{
    return find(lookups().colorIcon, id);
}

QIcon colorIconOr(int id, const QIcon &fallback)
{
    // The fixed fallback is wrapped in a lambda so both overloads share one path; it is captured
    // by reference, which lasts only for this call.
    return colorIconOr(id, [&fallback] { return fallback; });
}

QIcon colorIconOr(int id, const std::function<QIcon()> &makeFallback)
{
    const QImage icon = colorIcon(id);
    return icon.isNull() ? makeFallback() : QIcon(QPixmap::fromImage(icon));
}

QImage pixelPattern(int id)
{
    return find(lookups().pattern, id);
}

} // namespace ControlResources
