// Global picture methods and the Graphics extension: drawing into ports, new
// pictures, and a picture as PDF on the clipboard.
#include "methods.h"

#include <QBuffer>
#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>

#include "hostpicture.h"
#include "ids.h"
#include "quickdraw.h"
#include "runtime.h"
#include "transcolor.h"

namespace Weftkit::Methods {

namespace {

QRect rectAt(int32_t x, int32_t y, int32_t width, int32_t height)
{
    // Coordinates are 16-bit, as the port's are.
    const int left = int16_t(x), top = int16_t(y);
    const int right = int16_t(x + width), bottom = int16_t(y + height);
    return QRect(QPoint(left, top), QSize(right - left, bottom - top));
}

RGBColor16 fromRecord(const WfRGBColor &c)
{
    return {c.red, c.green, c.blue};
}

// Draws p's world into the graphics with the mode; the hooks run around the copy.
template<class Before, class After>
void drawIntoGraphics(WfGraphics g, WfPicture p, const QRect &dstRect, int mode, Before before, After after)
{
    LockedPicture picture(p);
    GWorld *world = picture.world();
    if (!world || !world->lockPixels())
        return;
    QD::SavedPort saved;
    if (!Runtime::REALSelectGraphics(g))
        return;
    QD::SetGraphicsPort(g);
    before();
    QD::CopyBits(*world, QD::GetGWorld(), world->bounds(), dstRect, mode);
    after();
    world->unlockPixels();
}

} // namespace

void WfDrawPicture(intptr_t thePicture, int32_t posx, int32_t posy, int32_t width, int32_t height)
{
    const std::shared_ptr<const QD::PicHandle> picture = Handles::find<QD::PicHandle>(thePicture);
    if (!picture)
        return;
    QD::DrawPicture(*picture, rectAt(posx, posy, width, height));
}

void WfCopyDeepMask(WfPicture srcPic, WfPicture maskPic, WfPicture dstPic, const WfQDRect *srcRect,
                    const WfQDRect *mskRect, const WfQDRect *dstRect, int32_t mode, const WfRGBColor *opRGB)
{
    LockedPicture dst(dstPic);
    LockedPicture src(srcPic);
    LockedPicture mask(maskPic);
    // Only worlds can be copied between: any other picture makes this do nothing.
    if (!dst.world() || !src.world() || !mask.world())
        return;
    GWorld &to = *dst.world();
    const QRect srcArea = srcRect ? Runtime::toQRect(*srcRect) : src.world()->bounds();
    const QRect maskArea = mskRect ? Runtime::toQRect(*mskRect) : mask.world()->bounds();
    const QRect dstArea = dstRect ? Runtime::toQRect(*dstRect) : to.bounds();
    // A source or mask on the destination's own pixels is read from a snapshot.
    std::unique_ptr<GWorld> sourceCopy, maskCopy;
    const GWorld *from = src.world();
    const GWorld *through = mask.world();
    if (from->bits() == to.bits()) {
        sourceCopy = GWorld::fromImage(from->image());
        from = sourceCopy.get();
    }
    if (through->bits() == to.bits()) {
        maskCopy = GWorld::fromImage(through->image());
        through = maskCopy.get();
    }
    if (!from || !through)
        return;
    // The destination is lent only for this call, so it is not left as the port.
    QD::SavedPort saved;
    QD::SetGWorld(&to);
    if (opRGB)
        QD::OpColor(fromRecord(*opRGB));
    QD::CopyDeepMask(*from, *through, QD::GetGWorld(), srcArea, maskArea, dstArea, int16_t(mode));
    if (opRGB)
        QD::OpColor(kWhite);
}

void QDDrawPicture(WfPicture thePicture, const WfQDRect *destRect)
{
    if (!destRect)
        return;
    const QRect rect = Runtime::toQRect(*destRect);
    LockedPicture picture(thePicture);
    if (GWorld *world = picture.world()) {
        QD::CopyBits(*world, QD::GetGWorld(), world->bounds(), rect, QD::srcCopy);
    } else if (picture.type() == WF_PICTURE_VECTOR) {
        // Drawn by the host onto the part of the port that can show it.
        const QRect area = rect & QD::portArea();
        if (area.isEmpty())
            return;
        QImage drawn(area.size(), QImage::Format_ARGB32);
        if (drawn.isNull())
            return;
        drawn.fill(Qt::transparent);
        {
            QPainter painter(&drawn);
            painter.translate(-area.topLeft());
            Runtime::REALDrawPicturePrimitive(thePicture, rect, &painter);
        }
        QD::DrawImage(drawn, area);
    }
}

WfPicture WfNewPicture(int32_t width, int32_t height, int32_t depth, bool)
{
    return Runtime::pictureFromWorld(GWorld::create(width, height, depth));
}

void WfAddPDFToClipboard(int32_t pic)
{
    const std::shared_ptr<const QD::PicHandle> picture = Handles::find<QD::PicHandle>(pic);
    auto *gui = qobject_cast<QGuiApplication *>(QCoreApplication::instance());
    if (!picture || picture->frame.isEmpty() || picture->image.isNull() || !gui)
        return;
    QByteArray pdf;
    {
        QBuffer buffer(&pdf);
        buffer.open(QIODevice::WriteOnly);
        QPdfWriter writer(&buffer);
        // One page the size of the picture's frame, one point per pixel.
        writer.setResolution(72);
        writer.setPageSize(QPageSize(QSizeF(picture->frame.size()), QPageSize::Point));
        writer.setPageMargins(QMarginsF(0, 0, 0, 0));
        QPainter painter;
        if (!painter.begin(&writer))
            return;
        painter.drawImage(QRect(QPoint(0, 0), picture->frame.size()), picture->image);
        painter.end();
    }
    if (pdf.isEmpty())
        return;
    auto *mime = new QMimeData;
    mime->setData(QStringLiteral("application/pdf"), pdf);
    // The PDF takes the clipboard's place: no older flavour is left beside it.
    QGuiApplication::clipboard()->setMimeData(mime);
}

void WfGraphicsDrawPicture(WfGraphics g, WfPicture p, int32_t x, int32_t y, int32_t destWidth, int32_t destHeight,
                           int32_t mode)
{
    PortColors savedColors;
    drawIntoGraphics(
        g, p, rectAt(x, y, destWidth, destHeight), int16_t(mode), [&] { savedColors = QD::portColors(); },
        [&] {
            QD::RGBForeColor(savedColors.foreColor);
            QD::RGBBackColor(savedColors.backColor);
        });
}

void WfGraphicsDrawPictureTrans(WfGraphics g, WfPicture p, int32_t x, int32_t y, int32_t destWidth,
                                int32_t destHeight, const WfRGBColor *transCol)
{
    setTransparentColor(transCol ? std::optional<RGBColor16>(fromRecord(*transCol)) : std::nullopt);
    drawIntoGraphics(
        g, p, rectAt(x, y, destWidth, destHeight), QD::transparent, [] { QD::AddSearch(&ProcesTransColor); },
        [] { QD::DelSearch(&ProcesTransColor); });
}

} // namespace Weftkit::Methods
