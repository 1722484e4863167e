/*
 * Loads the program's numbered pictures and caches each as a pixmap. Most come from compiled-in
 * PNG resources; 6024 to 6057 come from the tab strip's artwork. entryOf decides for each number
 * whether pure white becomes transparent or a second picture is applied as a grey mask. The mask
 * is fetched through picture itself, so it is cached too. Colour icons have a separate image cache
 * and are handed to the controls by registerColorIcons.
 */
#include "app/pictures.h"

#include <QHash>
#include <QImage>

#include "controls/controlresources.h"
#include "controls/tabstrippictures.h"
#include "runtime/pngreader.h"

// The pictures, decoded when the program was built, are compiled into this library.
void addPackedPictures_pictures();
// Called before every read of :/pictures, so the compiled-in pictures are there whichever read
// comes first.
static void initPictureResource()
{
    addPackedPictures_pictures();
}

namespace Pictures {

namespace {

// Plain pictures are used as read; Transparent ones lose their white; Masked ones take their alpha
// from another picture.
enum class Kind { Plain, Transparent, Masked };

constexpr int kFirstTabStripPicture = 6024;
constexpr int kLastTabStripPicture = 6057;

struct Entry
{
    Kind kind = Kind::Plain;
    // Number of the mask picture; 0 unless Masked.
    int maskSource = 0;
};

// Any number not listed is Plain; for example 6005 is masked by 6006.
Entry entryOf(int number)
{
    switch (number) {
    case 6003: case 6004: return {Kind::Transparent, 0};
    case 6005: return {Kind::Masked, 6006};
    case 6007: return {Kind::Masked, 6008};
    case 6012: return {Kind::Masked, 6013};
    case 6022: return {Kind::Masked, 6023};
    default: return {};
    }
}

// One cache for the whole program, filled on the first request for a number.
QHash<int, QPixmap> &cache()
{
    static QHash<int, QPixmap> pictures;
    return pictures;
}

QImage whiteLeftOut(QImage image)
{
    // ARGB32 gives each pixel a 32-bit QRgb, so the scan lines can be written in place.
    image = image.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < image.height(); ++y) {
        auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            // Only the colour bits are compared, so white of any alpha, such as 0xffffffff or
            // 0x80ffffff, becomes 0, which is fully transparent.
            if ((line[x] & 0xffffff) == 0xffffff)
                line[x] = 0;
        }
    }
    return image;
}

} // namespace

QImage withGreyMask(const QImage &image, const QImage &mask)
{
    QImage result = image.convertToFormat(QImage::Format_ARGB32);
    const QImage grey = mask.convertToFormat(QImage::Format_RGB32);
    // Only the overlap of the two sizes changes; pixels beyond the mask keep their alpha.
    for (int y = 0; y < result.height() && y < grey.height(); ++y) {
        auto *line = reinterpret_cast<QRgb *>(result.scanLine(y));
        const auto *maskLine = reinterpret_cast<const QRgb *>(grey.constScanLine(y));
        // Alpha is scaled by the inverse grey. With alpha 255 and mask grey 128 the result is 255
        // * 127 / 255 = 127; black keeps the alpha, and white clears it.
        for (int x = 0; x < result.width() && x < grey.width(); ++x)
            line[x] = qRgba(qRed(line[x]), qGreen(line[x]), qBlue(line[x]),
                            qAlpha(line[x]) * (255 - qGray(maskLine[x])) / 255);
    }
    return result;
}

QPixmap picture(int number)
{
    auto found = cache().constFind(number);
    if (found != cache().constEnd())
        return *found;

    QImage image;
    if (number >= kFirstTabStripPicture && number <= kLastTabStripPicture) {
        // The tab strip's pieces are drawn and kept with the tab strip.
        image = TabStripPictures::picture(number);
    } else {
        initPictureResource();
        image = Runtime::readPng(QStringLiteral(":/pictures/%1.png").arg(number));
    }
    // A null image is not cached, so the next call reads again.
    if (image.isNull())
        return {};
    const Entry entry = entryOf(number);
    if (entry.kind == Kind::Transparent) {
        image = whiteLeftOut(image);
    } else if (entry.kind == Kind::Masked) {
        // Recursive: the mask goes through the same loading and caching. A missing mask leaves the
        // picture unmasked.
        const QPixmap mask = picture(entry.maskSource);
        if (!mask.isNull())
            image = withGreyMask(image, mask.toImage());
    }
    // insert yields the stored pixmap, so every later call returns this same one.
    return *cache().insert(number, QPixmap::fromImage(image));
}

QImage colorIcon(int number)
{
    // Unlike picture, a null icon is cached too and is not looked for again.
    static QHash<int, QImage> icons;
    auto found = icons.constFind(number);
    if (found != icons.constEnd())
        return *found;
    initPictureResource();
    QImage icon = Runtime::readPng(QStringLiteral(":/pictures/cicn%1.png").arg(number));
    // Icons are stored as premultiplied ARGB32; a failed read is stored as null.
    if (!icon.isNull())
        icon = icon.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    return *icons.insert(number, icon);
}

void registerColorIcons()
{
    // The controls then reach colour icons through colorIcon.
    ControlResources::setColorIconLookup(&colorIcon);
}

// Each use defines a named function that returns picture of its fixed number.
#define OCULORA_PICTURE(name, number) \
    QPixmap name() { return picture(number); }

OCULORA_PICTURE(qt, 6003)
OCULORA_PICTURE(icononuevo, 6004)
OCULORA_PICTURE(mincam, 6005)
OCULORA_PICTURE(mincammask, 6006)
OCULORA_PICTURE(miniuser, 6007)
OCULORA_PICTURE(miniusermask, 6008)
OCULORA_PICTURE(ctlTCPSocket, 6009)
OCULORA_PICTURE(Windowsmall, 6010)
OCULORA_PICTURE(SeparatorSmall, 6011)
OCULORA_PICTURE(minipref, 6012)
OCULORA_PICTURE(miniprefmask, 6013)
OCULORA_PICTURE(SelectAllsmall, 6014)
OCULORA_PICTURE(SelectNonesmall, 6015)
OCULORA_PICTURE(InvertSelectionsmall, 6016)
OCULORA_PICTURE(vudotoff, 6017)
OCULORA_PICTURE(vudoton, 6018)
OCULORA_PICTURE(cammenuicon, 6020)
OCULORA_PICTURE(cammenuicondis, 6021)
OCULORA_PICTURE(green, 6022)
OCULORA_PICTURE(grennmask, 6023)
OCULORA_PICTURE(closeBoxData, 6024)
OCULORA_PICTURE(closeBoxMask, 6025)
OCULORA_PICTURE(closeBoxMaskClicked, 6026)
OCULORA_PICTURE(closeBoxMaskOver, 6027)
OCULORA_PICTURE(leftTabMask, 6028)
OCULORA_PICTURE(leftTabMaskE, 6029)
OCULORA_PICTURE(leftTabMaskS, 6030)
OCULORA_PICTURE(leftTabMaskW, 6031)
OCULORA_PICTURE(leftTabOutline, 6032)
OCULORA_PICTURE(leftTabOutlineMask, 6033)
OCULORA_PICTURE(leftTabOutlineMaskS, 6034)
OCULORA_PICTURE(leftTabOutlineS, 6035)
OCULORA_PICTURE(moreTabsData, 6036)
OCULORA_PICTURE(moreTabsMask, 6037)
OCULORA_PICTURE(moreTabsMaskClicked, 6038)
OCULORA_PICTURE(moreTabsMaskOver, 6039)
OCULORA_PICTURE(rightTabMask, 6040)
OCULORA_PICTURE(rightTabMaskE, 6041)
OCULORA_PICTURE(rightTabMaskS, 6042)
OCULORA_PICTURE(rightTabMaskW, 6043)
OCULORA_PICTURE(rightTabOutline, 6044)
OCULORA_PICTURE(rightTabOutlineMask, 6045)
OCULORA_PICTURE(rightTabOutlineMaskS, 6046)
OCULORA_PICTURE(rightTabOutlineS, 6047)
OCULORA_PICTURE(tabBackground, 6048)
OCULORA_PICTURE(tabBackgroundS, 6049)
OCULORA_PICTURE(tabSeparator, 6050)
OCULORA_PICTURE(tabSeparatorE, 6051)
OCULORA_PICTURE(tabSeparatorS, 6052)
OCULORA_PICTURE(tabSeparatorW, 6053)
OCULORA_PICTURE(tabTopMostSeparator, 6054)
OCULORA_PICTURE(tabTopMostSeparatorE, 6055)
OCULORA_PICTURE(tabTopMostSeparatorS, 6056)
OCULORA_PICTURE(tabTopMostSeparatorW, 6057)

#undef OCULORA_PICTURE

} // namespace Pictures
