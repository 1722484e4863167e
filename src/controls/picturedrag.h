#pragma once

#include <functional>

class QDrag;
class QImage;
class QWidget;

// Dragging a shown picture out of a window: the picture itself is the drag's data, and
// its look follows the pointer at its middle. Without a picture the system beeps.
namespace PictureDrag {

// Returns when the picture has been dropped or the drag cancelled; false when there
// was no picture to drag.
bool DragPicture(QWidget *source, const QImage &picture);

// Tests: runs the prepared drag instead of the real one, which would wait for a drop.
// An empty function restores the real drag.
void setRunnerForTests(std::function<void(QDrag &)> runner);

} // namespace PictureDrag
