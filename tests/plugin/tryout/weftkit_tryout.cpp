// A small host for trying Weftkit by hand: loads libweftkit.so through the program's
// loader, calls methods by their declarations on a photo and saves what they made.
//   weftkit_tryout <libweftkit.so> <photo> <output folder>
#include <algorithm>
#include <cstdio>

#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMimeData>
#include <QPainter>

#include "app/pluginloader.h"

namespace {

// Per-pixel callback: inverts the colour bits and clears the top byte, so 0x00FF8000 becomes
// 0x00007FFF.
uint8_t invert(uint32_t *pixel, uint32_t *)
{
    *pixel = ~*pixel & 0x00FFFFFFu;
    return 0;
}

template<class F>
F method(const PluginLoader &loader, const char *className, const char *declaration)
{
    // A class name selects a method scoped to that class; a null class name looks up a global
    // method.
    const WfFunction f = className ? loader.lookup(QLatin1String(className), QLatin1String(declaration))
                                   : loader.lookup(QLatin1String(declaration));
    // A missing method is reported on standard error, and the null pointer is still cast and
    // returned to the caller.
    if (!f)
        std::fprintf(stderr, "no method %s\n", declaration);
    return reinterpret_cast<F>(f);
}

// Saves the photo at 300 dpi as PNG and JPEG and imports both; scans one picture from
// the first SANE device (point SANE_CONFIG_DIR at a folder whose dll.conf names only
// "test" to use SANE's test device); reads two image elements written back to back.
bool g_allSaved = true;

// A file that was to be saved and was not: said on standard error, and the run fails.
void notSaved(const QString &path)
{
    std::fprintf(stderr, "could not save %s\n", qPrintable(path));
    // Only clears the flag; the run continues, and main turns the flag into exit code 1 at the
    // end.
    g_allSaved = false;
}

// save is main's lambda, so pictures made here are registered and written in the same way and with
// the same failure reporting.
template<class Save>
void importAndScan(PluginLoader &loader, const QString &photoPath, const QDir &out, Save save)
{
    PluginRuntime &rt = loader.runtime();
    QImage photo(photoPath);
    // 11811 dots per metre is 300 dots per inch, which both saved files should carry into the info
    // and import calls.
    photo.setDotsPerMeterX(11811);
    photo.setDotsPerMeterY(11811);
    auto info = method<void (*)(WfFolderItem, int32_t *, int32_t *, int32_t *)>(
        loader, "FolderItem", "WfGetImageFileInfo(ByRef width as integer,ByRef height as integer,ByRef res as integer)");
    auto import = method<WfPicture (*)(WfFolderItem, int32_t *)>(loader, "FolderItem",
                                                                  "WfImportPicture(ByRef res as integer) as picture");
    for (const char *name : {"photo300.png", "photo300.jpg"}) {
        const QString path = out.filePath(QLatin1String(name));
        // A format that fails to save is reported and skipped, so no folder item is made for a
        // file that does not exist.
        if (!photo.save(path)) {
            notSaved(path);
            continue;
        }
        const WfFolderItem item = rt.addFolderItem(path);
        int32_t w = 0, h = 0, res = 0, importedRes = 0;
        info(item, &w, &h, &res);
        const WfPicture imported = import(item, &importedRes);
        std::printf("%-22s %d x %d at %d dpi, imported at %d dpi\n", name, w, h, res, importedRes);
        save(imported, name == QLatin1String("photo300.png") ? "imported_png.png" : "imported_jpg.png");
    }

    // Each PString begins with a length byte, and 7 is the number of characters after it.
    const unsigned char maker[] = "\x07Oculora", product[] = "\x07Tryout ";
    method<void (*)(const unsigned char *, const unsigned char *)>(
        loader, nullptr, "WfInitalizeTWAIN(manufacturer as PString, productName as PString)")(maker, product);
    int32_t resolution = 0;
    const int32_t scanned = method<int32_t (*)(int32_t *)>(
        loader, nullptr, "WfScanTWAIN(ByRef resolution as integer) as integer")(&resolution);
    int32_t w = 0, h = 0, res = 0;
    // The scan result is an integer handle, passed where the method expects a pointer; a zero
    // handle prints as nothing arrived.
    method<void (*)(intptr_t, int32_t *, int32_t *, int32_t *)>(
        loader, nullptr,
        "WfGetPicHandleInfo(thePic as ptr,ByRef width as integer,ByRef height as integer,ByRef res as integer)")(
        scanned, &w, &h, &res);
    std::printf("%-22s %s: %d x %d, resolution %d (handle says %d)\n", "scan", scanned ? "arrived" : "nothing", w, h,
                resolution, res);
    // Drawing happens only when a scan arrived with a positive size, because a QImage of zero size
    // cannot be painted.
    if (scanned && w > 0 && h > 0) {
        QImage canvas(w, h, QImage::Format_ARGB32);
        canvas.fill(Qt::white);
        QPainter painter(&canvas);
        // The painter is registered as a graphics, selected as the current target, then drawn
        // into. painter.end() comes before the graphics is released, so drawing is finished while
        // the registration still exists.
        const WfGraphics g = rt.addGraphics(&painter);
        method<void (*)(WfGraphics)>(loader, nullptr, "WfSelectGraphics(g as graphics)")(g);
        method<void (*)(intptr_t, int32_t, int32_t, int32_t, int32_t)>(
            loader, nullptr,
            "WfDrawPicture(thePicture as ptr,posx as integer,posy as integer,width as integer,height as integer)")(
            scanned, 0, 0, w, h);
        painter.end();
        rt.releaseGraphics(g);
        save(rt.addPicture(canvas), "scan.png");
    }

    // Two image elements: the photo's corner at 8-bit grey, then at 32 bits.
    const QImage corner = photo.copy(0, 0, std::min(photo.width(), 120), std::min(photo.height(), 90));
    QByteArray document;
    for (const int depth : {8, 32}) {
        QByteArray header(14, '\0');
        // Writes v as a big-endian 16-bit value at the given offset.
        auto put16 = [&](int at, int v) { header[at] = char(v >> 8); header[at + 1] = char(v); };
        put16(4, corner.height());
        put16(6, corner.width());
        put16(8, depth);
        // The table has 256 entries of 8 bytes after an 8-byte head. In each entry, bytes 2 to 7
        // hold three 16-bit components, each set to i in both bytes, so entry i is an even grey.
        QByteArray table(8 + 256 * 8, '\0');
        table[6] = 0;
        table[7] = char(255);
        for (int i = 0; i < 256; ++i)
            for (int c = 0; c < 3; ++c) {
                table[8 + i * 8 + 2 + c * 2] = char(i);
                table[8 + i * 8 + 3 + c * 2] = char(i);
            }
        // Stores the table's length as a big-endian 32-bit value in header bytes 10 to 13, so a
        // reader can skip over the table to reach the pixels.
        header[10] = char(table.size() >> 24);
        header[11] = char(table.size() >> 16);
        header[12] = char(table.size() >> 8);
        header[13] = char(table.size());
        document += header + table;
        // Rows are padded to a multiple of 4 bytes. For width 120 this gives 120 bytes at depth 8
        // and 480 at depth 32; for width 121 at depth 8, (968 + 31) / 32 × 4 = 124.
        const int rowBytes = ((corner.width() * depth + 31) / 32) * 4;
        for (int y = 0; y < corner.height(); ++y) {
            QByteArray row(rowBytes, '\0');
            for (int x = 0; x < corner.width(); ++x) {
                const QRgb p = corner.pixel(x, y);
                if (depth == 8) {
                    row[x] = char(qGray(p));
                } else {
                    // At 32 bits, byte 0 of each pixel stays zero and bytes 1 to 3 hold red, green
                    // and blue.
                    row[x * 4 + 1] = char(qRed(p));
                    row[x * 4 + 2] = char(qGreen(p));
                    row[x * 4 + 3] = char(qBlue(p));
                }
            }
            document += row;
        }
    }
    const QString docPath = out.filePath(QStringLiteral("old_document.bin"));
    QFile doc(docPath);
    // A failed open, a short write or a failed flush all count as not saved, and no element is
    // read from a partial file.
    if (!doc.open(QIODevice::WriteOnly) || doc.write(document) != document.size() || !doc.flush()) {
        notSaved(docPath);
        return;
    }
    doc.close();
    // The file must be closed before it is opened again through the runtime, so that every byte is
    // on disk first.
    const int16_t refNum = rt.openFile(docPath);
    auto readElement = method<WfPicture (*)(int16_t, int32_t *)>(
        loader, nullptr, "WfReadOldImageElement(refNum as int16,byRef position as integer) as picture");
    // position starts at 0, and each read moves it to the end of the element it read, so the
    // second call starts where the first ended.
    int32_t position = 0;
    const WfPicture first = readElement(refNum, &position);
    std::printf("%-22s ends at %d\n", "element 1", position);
    const WfPicture second = readElement(refNum, &position);
    // Printing the file size beside the final position shows whether the two reads used up the
    // whole document.
    std::printf("%-22s ends at %d of %lld\n", "element 2", position, qlonglong(document.size()));
    save(first, "element_grey.png");
    save(second, "element_32.png");
}

} // namespace

int main(int argc, char **argv)
{
    // The application object is created before anything else, because images, painters and the
    // clipboard below need it.
    QGuiApplication app(argc, argv);
    if (argc != 4) {
        std::fprintf(stderr, "usage: weftkit_tryout <libweftkit.so> <photo> <output folder>\n");
        return 2;
    }
    PluginLoader loader;
    QString error;
    if (!loader.load(QString::fromLocal8Bit(argv[1]), &error)) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return 1;
    }
    const QImage photo(QString::fromLocal8Bit(argv[2]));
    if (photo.isNull()) {
        std::fprintf(stderr, "cannot read %s\n", argv[2]);
        return 1;
    }
    const QDir out(QString::fromLocal8Bit(argv[3]));
    // A missing folder ends the run before anything is written, so no path is printed as saved.
    if (!QFileInfo(out.path()).isDir()) {
        std::fprintf(stderr, "%s is not a folder: nothing was saved\n", argv[3]);
        return 1;
    }
    PluginRuntime &rt = loader.runtime();
    const WfPicture pic = rt.addPicture(photo);
    // A null picture prints "(none)" without failing the run. A picture that exists but cannot be
    // written goes to notSaved and makes the exit code 1.
    auto save = [&](WfPicture id, const char *name) {
        const QImage image = rt.picture(id);
        const QString path = out.filePath(QLatin1String(name));
        if (image.isNull())
            std::printf("%-22s (none)\n", name);
        else if (image.save(path))
            std::printf("%-22s %s\n", name, qPrintable(path));
        else
            notSaved(path);
    };

    const WfPicture copy = method<WfPicture (*)(WfPicture)>(loader, "Picture", "WfGetCopy() as Picture")(pic);
    save(copy, "copy.png");

    // The pixels are changed in place, so copy now holds the inverted picture that the next steps
    // paste onto.
    method<void (*)(WfPicture, WfForEachPixelProc)>(loader, "Picture", "WfDoForEachPixel(funct as Ptr)")(copy, &invert);
    save(copy, "inverted.png");

    // A quarter of the photo pasted back onto the inverted copy.
    const WfPicture small = rt.addPicture(photo.scaled(photo.size() / 2));
    // The mask is white in a 10-pixel border and black inside it, so only the inner part of the
    // half-size picture is meant to reach the copy at 20, 20.
    QImage maskImage(photo.size() / 2, QImage::Format_ARGB32);
    maskImage.fill(Qt::white);
    QPainter(&maskImage).fillRect(QRect(QPoint(0, 0), maskImage.size()).adjusted(10, 10, -10, -10), Qt::black);
    rt.setMask(small, maskImage);
    method<void (*)(WfPicture, WfPicture, int32_t, int32_t)>(
        loader, "Picture", "WfCopyBits(copyPic as Picture,x as integer,y as integer)")(copy, small, 20, 20);
    save(copy, "copybits_masked.png");

    // Drawn into a canvas: scaled, with blend through a deep mask, and with white transparent.
    QImage canvas(photo.width(), photo.height() * 2, QImage::Format_ARGB32);
    canvas.fill(qRgb(40, 90, 160));
    {
        QPainter painter(&canvas);
        const WfGraphics g = rt.addGraphics(&painter);
        method<void (*)(WfGraphics, WfPicture, int32_t, int32_t, int32_t, int32_t, int32_t)>(
            loader, "Graphics",
            "WfDrawPicture(p as Picture,x as integer,y as integer,destWidth as integer,destHeight as integer,mode as integer)")(
            g, pic, 0, 0, photo.width() / 2, photo.height() / 2, 0);
        // RGB components are 16-bit, so 0xFFFF in each component is white.
        const WfRGBColor white{0xFFFF, 0xFFFF, 0xFFFF};
        method<void (*)(WfGraphics, WfPicture, int32_t, int32_t, int32_t, int32_t, const WfRGBColor *)>(
            loader, "Graphics",
            "WfDrawPictureTrans(p as Picture,x as integer,y as integer,destWidth as integer,destHeight as integer,transCol as ptr)")(
            g, rt.addPicture(maskImage), photo.width() / 2, 0, photo.width() / 2, photo.height() / 2, &white);
        rt.releaseGraphics(g);
    }
    const WfPicture canvasPic = rt.addPicture(canvas);
    // The ramp is grey that brightens from left to right; for width 64, column 63 holds 255 × 63 /
    // 64 = 251.
    QImage ramp(photo.size(), QImage::Format_ARGB32);
    for (int x = 0; x < ramp.width(); ++x)
        for (int y = 0; y < ramp.height(); ++y)
            ramp.setPixel(x, y, qRgb(255 * x / ramp.width(), 255 * x / ramp.width(), 255 * x / ramp.width()));
    // Judging by dstRect, the fields are top, left, bottom and right: srcRect covers the whole
    // photo and dstRect covers the canvas's bottom half.
    const WfQDRect srcRect{0, 0, int16_t(photo.height()), int16_t(photo.width())};
    const WfQDRect dstRect{int16_t(photo.height()), 0, int16_t(photo.height() * 2), int16_t(photo.width())};
    // 0x8000 in each 16-bit component is half intensity.
    const WfRGBColor half{0x8000, 0x8000, 0x8000};
    method<void (*)(WfPicture, WfPicture, WfPicture, const WfQDRect *, const WfQDRect *, const WfQDRect *, int32_t,
                    const WfRGBColor *)>(
        loader, nullptr,
        "WfCopyDeepMask(srcPic as picture,maskPic as picture,dstPic as picture,srcRect as ptr,mskRect as ptr,dstRect as ptr,mode as integer,opRGB as ptr)")(
        pic, rt.addPicture(ramp), canvasPic, &srcRect, &srcRect, &dstRect, 0, &half);
    save(canvasPic, "graphics_and_deepmask.png");

    const PluginHandle handle =
        rt.adopt(method<int32_t (*)(WfPicture)>(loader, "Picture", "WfGetPicHandle() as integer")(pic));
    method<void (*)(int32_t)>(loader, nullptr, "WfAddPDFToClipboard(pic as integer)")(handle.id());
    const QByteArray pdf = QGuiApplication::clipboard()->mimeData()->data(QStringLiteral("application/pdf"));
    QFile file(out.filePath(QStringLiteral("clipboard.pdf")));
    if (file.open(QIODevice::WriteOnly) && file.write(pdf) == pdf.size() && file.flush())
        std::printf("%-22s %s (%lld bytes)\n", "clipboard.pdf", qPrintable(file.fileName()), qlonglong(pdf.size()));
    else
        notSaved(file.fileName());

    // The picture engines.
    using Make = WfPicture (*)(WfPicture);
    auto hue = method<WfPicture (*)(WfPicture, int32_t, int32_t, WfPicture)>(
        loader, "Picture", "WfHueSaturation(aHue as integer,aSat as integer,hueSatPic as Picture=nil) as Picture");
    // A nil third picture is passed as 0.
    save(hue(pic, 120, 0, 0), "hue_120.png");
    save(hue(pic, 0, -60, 0), "saturation_-60.png");
    save(method<WfPicture (*)(WfPicture, int32_t, int32_t, int32_t)>(
             loader, "Picture", "WfColorBal(aRed as integer,aGreen as integer,aBlue as integer) as Picture")(pic, 60, -30, 0),
         "balance_60_-30_0.png");
    auto count = method<int32_t (*)(WfPicture)>(loader, "Picture", "WfCountColors() as integer");
    std::printf("%-22s %d\n", "colours (257 = more)", count(pic));
    // reduced starts as a copy of the photo and receives the 16-colour result; an empty array
    // keeps no colours fixed.
    const WfPicture reduced = rt.addPicture(photo);
    method<void (*)(WfPicture, WfPicture, int32_t, WfArray)>(
        loader, "Picture", "WfAutoReduceColors(destPic as Picture,numCols as integer,keepColors() as Color)")(
        pic, reduced, 16, rt.addArray({}));
    std::printf("%-22s %d\n", "colours after 16", count(reduced));
    save(reduced, "reduced_16.png");
    save(method<Make>(loader, "Picture", "WfGetIndexPicture() as Picture")(reduced), "indexed_16.png");
    const WfPicture cleaned = rt.addPicture(photo);
    method<void (*)(WfPicture, int32_t, int32_t, WfArray)>(
        loader, "Picture", "WfClean(mode as integer,level as integer,selColors() as Color)")(cleaned, 0, 3, 0);
    save(cleaned, "clean_3.png");
    save(method<Make>(loader, "Picture", "WfGetRotRight() as Picture")(pic), "rotated_right.png");
    save(method<Make>(loader, "Picture", "WfGetRotLeft() as Picture")(pic), "rotated_left.png");
    // The seed point is three quarters across and one quarter down, and 25 is the colour
    // difference allowed from it.
    const int x = photo.width() * 3 / 4, y = photo.height() / 4;
    save(method<WfPicture (*)(WfPicture, int32_t, int32_t, int32_t, bool)>(
             loader, "Picture",
             "WfGetSeedCFillMask(x as integer,y as integer,diff as integer,onlyExterior as Boolean=false) as picture")(
             pic, x, y, 25, false),
         "wand_mask.png");
    // The integer region from the auto selection limits the colour search below to the selected
    // pixels of the wand picture.
    const int32_t region = method<int32_t (*)(WfPicture, int32_t, int32_t, int32_t, bool)>(
        loader, "Picture", "WfGetAutoSelection(x as integer,y as integer,diff as integer, doHoles as Boolean) as integer")(
        pic, x, y, 25, false);
    const WfPicture wand = rt.addPicture(photo);
    method<void (*)(WfPicture, WfPixelFunction, WfPicture, intptr_t)>(
        loader, "Picture", "WfDoColorSearchProc(funct as Ptr,destPict as Picture=nil,maskRgn as Ptr=nil)")(
        wand, [](uint32_t *c, int32_t *) { *c = 0xFF00FF; return false; }, 0, region);
    save(wand, "wand_painted.png");
    // Packs a point as h in the high 16 bits and v in the low 16 bits; corner(8, 0) is 0x00080000.
    const auto corner = [](int h, int v) { return int32_t((uint32_t(uint16_t(h)) << 16) | uint16_t(v)); };
    const int w = photo.width(), h = photo.height();
    save(method<WfPicture (*)(WfPicture, int32_t, int32_t, int32_t, int32_t)>(
             loader, "Picture", "WfGetDistort(p1 as integer,p2 as integer,p3 as integer,p4 as integer) as Picture")(
             pic, corner(w / 8, 0), corner(w, h / 6), corner(w * 7 / 8, h), corner(0, h * 5 / 6)),
         "distorted.png");
    importAndScan(loader, QString::fromLocal8Bit(argv[2]), out, save);
    // The exit code is 1 if any file that was meant to be saved was not.
    return g_allSaved ? 0 : 1;
}
