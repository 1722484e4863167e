// The small global methods and the graphics bridge.
#include "methods.h"

#include <QRect>

#include "quickdraw.h"
#include "runtime.h"

namespace Weftkit::Methods {

WfString GetMacSerialNumber()
{
    // No machine id ever leaves the plug-in: the answer is always the empty string.
    return Runtime::REALBuildString(QByteArray());
}

void WfGetControlPos(WfControl theControl, int32_t *x, int32_t *y)
{
    QRect bounds;
    if (!Runtime::REALGetControlBounds(theControl, &bounds))
        return;
    if (x)
        *x = int16_t(bounds.left());
    if (y)
        *y = int16_t(bounds.top());
}

void EnableItem(WfControl popupMenu, int32_t item, bool state)
{
    const int32_t menu = Runtime::REALGetPopupMenuHandle(popupMenu);
    if (menu == 0)
        return;
    // Rows count from 0, menu items from 1.
    const int16_t number = int16_t(item + 1);
    if (state)
        Runtime::EnableMenuItem(menu, number);
    else
        Runtime::DisableMenuItem(menu, number);
    Runtime::REALReleasePopupMenuHandle(menu);
}

int16_t WfSwapInt16(int16_t val)
{
    const uint16_t bits = uint16_t(val);
    return int16_t(uint16_t((bits << 8) | (bits >> 8)));
}

void WfSelectGraphics(WfGraphics g)
{
    // The host makes it its current port; the plug-in's own drawing follows it.
    if (Runtime::REALSelectGraphics(g))
        QD::SetGraphicsPort(g);
}

} // namespace Weftkit::Methods
