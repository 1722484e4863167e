/*
 * Starts a drag whose data is the picture itself and whose look is the picture, shrunk to fit
 * kLookSide when larger and held at its middle. An installed test runner takes the prepared drag
 * in place of the platform drag.
 */
#include "controls/picturedrag.h"

#include <QDrag>
#include <QImage>
#include <QMimeData>
#include <QPixmap>
#include <QPointer>
#include <QWidget>

#include "boundedreader.h"
#include "controls/picturefit.h"
#include "runtime/dialogseam.h"

namespace PictureDrag {

namespace {

// A drag image larger than this is scaled down: a full-size webcam picture would hide
// where it is being dropped.
constexpr int kLookSide = 320;

// A function-local static, so the runner exists before its first use; while it is empty,
// DragPicture runs the real drag.
std::function<void(QDrag &)> &runner()
{
    static std::function<void(QDrag &)> r;
    return r;
}

} // namespace

bool DragPicture(QWidget *source, const QImage &picture)
{
    if (picture.isNull()) {
        Runtime::DialogSeam::beep();
        return false;
    }
    QPointer<QDrag> drag = new QDrag(source);
    auto *data = new QMimeData;
    data->setImageData(picture);
    drag->setMimeData(data);
    // A 640 x 480 picture is shown at 320 x 240 with its hot spot at (160, 120); a 300 x 200
    // picture is shown as it is.
    const QImage look = picture.width() > kLookSide || picture.height() > kLookSide
                            ? PictureBytes::smoothlyScaled(
                                  picture, PictureFit::fitSize(picture.width(), picture.height(), kLookSide, kLookSide))
                            : picture;
    drag->setPixmap(QPixmap::fromImage(look));
    drag->setHotSpot(QPoint(look.width() / 2, look.height() / 2));
    if (runner()) {
        runner()(*drag);
        delete drag;
        return true;
    }
    Runtime::DialogSeam::execDrag(*drag, Qt::CopyAction);
    return true;
}

void setRunnerForTests(std::function<void(QDrag &)> r)
{
    runner() = std::move(r);
}

} // namespace PictureDrag
