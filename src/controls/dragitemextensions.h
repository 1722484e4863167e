#pragma once

class QDrag;
class QImage;

namespace DragItemExtensions {

// Gives the drag the picture as its image, its top-left corner at the global point
// (x, y) when the drag starts: callers pass the mouse position less half the picture's
// size to hold it centred under the pointer. A null picture leaves the drag as it is.
void DragPicture(QDrag *drag, int x, int y, const QImage &picture);

} // namespace DragItemExtensions
