#include "controls/dragitemextensions.h"

#include <QCursor>
#include <QDrag>
#include <QImage>
#include <QPixmap>

namespace DragItemExtensions {

void DragPicture(QDrag *drag, int x, int y, const QImage &picture)
{
    if (!drag || picture.isNull())
        return;
    drag->setPixmap(QPixmap::fromImage(picture));
    // The drag holds the image by the pointer's place in it.
    drag->setHotSpot(QCursor::pos() - QPoint(x, y));
}

} // namespace DragItemExtensions
