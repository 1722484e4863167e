#pragma once

#include <QSize>

// Picture placement maths shared by the picture view and the picture helpers.
// Sizes and products are taken in 64 bits, so large pictures cannot overflow, and
// empty pictures or views give an empty size instead of dividing by zero.
namespace PictureFit {

// The size at which a pw x ph picture is drawn to fit a boxW x boxH box: shrunk
// with its proportions kept, never enlarged. Landscape pictures (ph < pw) are
// fitted to the width first, the others to the height first; a side that still
// overflows the other way is then fitted to it. Each side is at least 1 pixel. An empty
// picture or box gives 0 x 0.
QSize fitSize(qint64 pw, qint64 ph, qint64 boxW, qint64 boxH);

// The offset that centres a picture side in a view side: view / 2 - pic / 2, each
// half a real number, truncated toward zero.
int centredOffset(qint64 view, qint64 pic);

} // namespace PictureFit
