#include "app/screenplacement.h"

namespace Utilidades {

QRect placeOnScreen(QRect bounds, QSize minimum, const QList<QRect> &screens)
{
    if (bounds.width() < minimum.width())
        bounds.setWidth(minimum.width());
    if (bounds.height() < minimum.height())
        bounds.setHeight(minimum.height());
    if (screens.isEmpty())
        return bounds;
    for (const QRect &screen : screens) {
        if (screen.intersects(bounds))
            return bounds;
    }
    const QRect &main = screens.first();
    bounds.moveTopLeft({main.left() + main.width() / 2 - bounds.width() / 2,
                        main.top() + main.height() / 2 - bounds.height() / 2});
    return bounds;
}

} // namespace Utilidades
