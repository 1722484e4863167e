/*
 * Tests each Picture, Graphics and global entry of the linked plug-in. Every entry is looked up by
 * class and declaration text, cast to a matching C signature, and called with ids that the runtime
 * hands out. Test pictures are QImages or recorded QPictures registered through rt(), and results
 * are read back with rt().picture(id). The fixture attaches the plug-in before each test and
 * clears the drawing port and host afterwards. The globals g_visits and g_padded are shared by the
 * callbacks and tests, so a test resets them before relying on them.
 */
#include <gtest/gtest.h>

#include <QClipboard>
#include <QComboBox>
#include <QGuiApplication>
#include <QMimeData>
#include <QPainter>
#include <QPicture>
#include <QRegularExpression>
#include <QStandardItemModel>
#include <QWidget>

#include "loadedweftkit.h"
#include "hostpicture.h"
#include "ids.h"
#include "quickdraw.h"
#include "registration.h"
#include "runtime.h"

namespace {

using namespace Weftkit;

// Pictures and graphics lent by the program's own loader to the plug-in linked in.
class WeftkitMethods : public LoadedWeftkit
{
protected:
    // Looks up a Picture method by its exact declaration text. EXPECT_NE is used instead of
    // ASSERT_NE because gtest's ASSERT macros only compile in void functions, and this helper
    // returns a value.
    template<class F>
    F picture(const char *declaration)
    {
        auto f = m_loader.lookup(QStringLiteral("Picture"), QLatin1String(declaration));
        EXPECT_NE(f, nullptr) << declaration;
        return reinterpret_cast<F>(f);
    }
    // Same as picture(), but for methods of the Graphics class.
    template<class F>
    F graphics(const char *declaration)
    {
        auto f = m_loader.lookup(QStringLiteral("Graphics"), QLatin1String(declaration));
        EXPECT_NE(f, nullptr) << declaration;
        return reinterpret_cast<F>(f);
    }
    // The lookup without a class name, for module-level functions such as WfCopyDeepMask or
    // WfNewPicture.
    template<class F>
    F global(const char *declaration)
    {
        auto f = m_loader.lookup(QLatin1String(declaration));
        EXPECT_NE(f, nullptr) << declaration;
        return reinterpret_cast<F>(f);
    }

    // Builds a w×h ARGB32 image of one colour and returns the id the runtime gives it.
    WfPicture image32(int w, int h, QRgb fill)
    {
        QImage image(w, h, QImage::Format_ARGB32);
        image.fill(fill);
        return rt().addPicture(image);
    }
    // Builds an 8-bit indexed picture filled row by row; indexes must hold whole rows, e.g. 4
    // indexes with w 2 give a 2×2 image.
    WfPicture indexed(const QList<QRgb> &table, const QList<int> &indexes, int w)
    {
        QImage image(w, int(indexes.size()) / w, QImage::Format_Indexed8);
        image.setColorTable(table);
        for (int i = 0; i < indexes.size(); ++i)
            image.setPixel(i % w, i / w, uint(indexes[i]));
        return rt().addPicture(image);
    }
    // Records a red fill into a QPicture and registers it as a vector picture of the given nominal
    // size.
    WfPicture vector(int w, int h)
    {
        QPicture recording;
        QPainter p(&recording);
        p.fillRect(0, 0, w, h, Qt::red);
        // Ends the painter so the recording is complete before the runtime takes it.
        p.end();
        return rt().addVectorPicture(recording, QSize(w, h));
    }
};

// Drops the alpha byte so checks compare colour only, e.g. 0x80102030 gives 0x102030.
uint32_t rgbAt(const QImage &image, int x, int y)
{
    return image.pixel(x, y) & 0x00FFFFFFu;
}

// Counts calls to countVisit; tests zero it before each walk.
int g_visits = 0;
// Pixel procedure used with WfDoForEachPixel. It checks that the top byte it is shown is zero,
// then writes opaque blue; the later test expects the picture's own alpha to survive this write.
uint8_t countVisit(uint32_t *pixel, uint32_t *)
{
    ++g_visits;
    EXPECT_EQ(*pixel >> 24, 0u);
    *pixel = 0xFF0000FF; // the top byte is not the procedure's to change
    return 0;
}

// Every picture method given an id that is not a raster world returns its failure value, and no
// call disturbs a good picture passed beside the bad id.
TEST_F(WeftkitMethods, NonWorldsAndForgedIdsGetTheFailureResults)
{
    using PicToPic = WfPicture (*)(WfPicture);
    using ColorToInt = int32_t (*)(WfPicture, uint32_t);
    using IndexToColor = uint32_t (*)(WfPicture, int32_t);
    using SetIndex = void (*)(WfPicture, int32_t, uint32_t);
    using PicToInt = int32_t (*)(WfPicture);
    using ForEach = void (*)(WfPicture, WfForEachPixelProc);
    using CopyBitsF = void (*)(WfPicture, WfPicture, int32_t, int32_t);
    using SetData = void (*)(WfPicture, int32_t);
    using DeepMask = void (*)(WfPicture, WfPicture, WfPicture, const WfQDRect *, const WfQDRect *,
                              const WfQDRect *, int32_t, const WfRGBColor *);
    auto getMask = picture<WfPicture (*)(WfPicture, uint32_t)>("WfGetMask(maskColor as Color) as Picture");
    auto color2Index = picture<ColorToInt>("WfColor2Index(findColor as Color) as integer");
    auto getIndexColor = picture<IndexToColor>("WfGetIndexColor(index as integer) as Color");
    auto setIndexColor = picture<SetIndex>("WfSetIndexColor(index as integer,setColor as Color)");
    auto getPicHandle = picture<PicToInt>("WfGetPicHandle() as integer");
    auto pixelFormat = picture<PicToInt>("WfGetPixelFormat() as integer");
    auto forEach = picture<ForEach>("WfDoForEachPixel(funct as Ptr)");
    auto copyBits = picture<CopyBitsF>("WfCopyBits(copyPic as Picture,x as integer,y as integer)");
    auto setData = picture<SetData>("WfSetPixelsData(dataHandle as integer)");
    auto getCopy = picture<PicToPic>("WfGetCopy() as Picture");
    auto deepMask = global<DeepMask>("WfCopyDeepMask(srcPic as picture,maskPic as picture,dstPic as picture,"
                                     "srcRect as ptr,mskRect as ptr,dstRect as ptr,mode as integer,opRGB as ptr)");

    // The one valid picture, with a snapshot to compare against after every bad call.
    const WfPicture good = image32(2, 2, 0xFF336699);
    const QImage before = rt().picture(good);
    // A real id that is released at once, so it no longer names a picture.
    const WfPicture released = image32(2, 2, 0xFF000000);
    rt().releasePicture(released);
    // An id of another runtime kind, an array, used where a picture is expected.
    const WfArray otherKind = rt().addArray({1, 2});
    // A plug-in handle whose 16 bytes also serve as the data argument to WfSetPixelsData.
    const int32_t data = Handles::add(std::make_unique<DataHandle>(DataHandle{QByteArray(16, 'x')}));

    struct Bad
    {
        const char *name;
        WfPicture id;
        bool isVector;
    };
    // A vector picture is refused by the pixel methods, but WfGetCopy still makes a copy of it,
    // hence isVector.
    for (const Bad &bad : {Bad{"nil", 0, false}, Bad{"forged", 424242, false}, Bad{"negative", -7, false},
                           Bad{"released", released, false}, Bad{"an array's id", otherKind, false},
                           Bad{"a plug-in handle", data, false}, Bad{"a vector picture", vector(2, 2), true}}) {
        SCOPED_TRACE(bad.name);
        // The failure results: 0 for pictures, colours and handles, and -1 for index searches and
        // pixel formats.
        EXPECT_EQ(getMask(bad.id, 0), 0);
        EXPECT_EQ(color2Index(bad.id, 0xFFFFFF), -1);
        EXPECT_EQ(getIndexColor(bad.id, 0), 0u);
        setIndexColor(bad.id, 0, 0x123456);
        EXPECT_EQ(getPicHandle(bad.id), 0);
        EXPECT_EQ(pixelFormat(bad.id), -1);
        g_visits = 0;
        // The procedure must not be called even once for a bad id.
        forEach(bad.id, &countVisit);
        EXPECT_EQ(g_visits, 0);
        setData(bad.id, data);
        // The good picture is used as destination, then as source, so both directions are checked.
        copyBits(good, bad.id, 0, 0);
        copyBits(bad.id, good, 0, 0);
        const WfRGBColor op{1, 2, 3};
        // The bad id takes the source, mask and destination place in turn.
        deepMask(bad.id, good, good, nullptr, nullptr, nullptr, 0, &op);
        deepMask(good, bad.id, good, nullptr, nullptr, nullptr, 0, &op);
        deepMask(good, good, bad.id, nullptr, nullptr, nullptr, 0, &op);
        // The good picture is unchanged even after taking part in calls that also named a bad id.
        EXPECT_EQ(rt().picture(good), before);
        const WfPicture copy = getCopy(bad.id);
        EXPECT_EQ(copy != 0, bad.isVector);
    }
    // A null procedure is never called.
    forEach(good, nullptr);
    // The null procedure left the good picture as it was.
    EXPECT_EQ(rt().picture(good), before);
}

// WfGetCopy makes a new picture with the same size, depth and pixel colours; a vector picture
// comes back as a 32-bit raster.
TEST_F(WeftkitMethods, GetCopyKeepsSizeDepthAndColours)
{
    auto getCopy = picture<WfPicture (*)(WfPicture)>("WfGetCopy() as Picture");
    // Half alpha everywhere except an opaque yellow corner; rgbAt ignores alpha, so only colours
    // are compared.
    QImage withAlpha(3, 2, QImage::Format_ARGB32);
    withAlpha.fill(0x80102030);
    withAlpha.setPixel(2, 1, 0xFFFFFF00);
    // Ten pixels at one bit each, so the set pixel at x 9 lies in the row's second byte.
    QImage mono(10, 1, QImage::Format_Mono);
    mono.setColorTable({qRgb(255, 255, 255), qRgb(0, 0, 0)});
    mono.fill(0);
    mono.setPixel(9, 0, 1);
    struct Case
    {
        const char *name;
        WfPicture id;
        int depth;
    };
    // depth is what the copy must have, not the source's depth.
    for (const Case &c : {Case{"32-bit", rt().addPicture(withAlpha), 32},
                          Case{"8-bit", indexed({qRgb(9, 8, 7), qRgb(200, 100, 50)}, {0, 1, 1, 0}, 2), 8},
                          Case{"1-bit", rt().addPicture(mono), 1}, Case{"vector, depth 0", vector(4, 3), 32}}) {
        SCOPED_TRACE(c.name);
        const QImage source = rt().picture(c.id);
        const WfPicture copy = getCopy(c.id);
        ASSERT_NE(copy, 0);
        // The copy is a new id, not the source handed back.
        EXPECT_NE(copy, c.id);
        const QImage result = rt().picture(copy);
        EXPECT_EQ(result.size(), source.size());
        EXPECT_EQ(result.depth(), c.depth);
        for (int y = 0; y < source.height(); ++y)
            for (int x = 0; x < source.width(); ++x)
                EXPECT_EQ(rgbAt(result, x, y), rgbAt(source, x, y)) << x << "," << y;
    }
}

// Colour-table search, read and write succeed only for indexes inside the table, and only on
// indexed pictures.
TEST_F(WeftkitMethods, TheColourTableIsFoundReadAndWrittenOnlyWithinItself)
{
    auto color2Index = picture<int32_t (*)(WfPicture, uint32_t)>("WfColor2Index(findColor as Color) as integer");
    auto getIndexColor = picture<uint32_t (*)(WfPicture, int32_t)>("WfGetIndexColor(index as integer) as Color");
    auto setIndexColor =
        picture<void (*)(WfPicture, int32_t, uint32_t)>("WfSetIndexColor(index as integer,setColor as Color)");
    // A four-entry table with one pixel on each index.
    const WfPicture pic = indexed({qRgb(255, 0, 0), qRgb(0, 255, 0), qRgb(0, 0, 255), qRgb(0x12, 0x56, 0x9A)},
                                  {0, 1, 2, 3}, 4);
    // The search compares only the colour, not alpha; the table holds qRgb values with opaque
    // alpha.
    EXPECT_EQ(color2Index(pic, 0x12569A), 3); // the last entry
    EXPECT_EQ(color2Index(pic, 0x00FF00), 1);
    // A blue value one away from the last entry finds nothing.
    EXPECT_EQ(color2Index(pic, 0x12569B), -1);
    EXPECT_EQ(getIndexColor(pic, 3), 0x12569Au);

    // Index 1 is used by pixel (1, 0), so a table write changes what that pixel shows.
    setIndexColor(pic, 1, 0xABCDEF);
    EXPECT_EQ(getIndexColor(pic, 1), 0xABCDEFu);
    EXPECT_EQ(rgbAt(rt().picture(pic), 1, 0), 0xABCDEFu); // the picture shows it
    const QImage before = rt().picture(pic);
    // Indexes outside 0..3, including 255, which fits an 8-bit index but lies beyond this
    // four-entry table: writes are ignored and reads give 0.
    for (int32_t outside : {-1, 4, 255, INT32_MAX, INT32_MIN}) {
        setIndexColor(pic, outside, 0x000000);
        EXPECT_EQ(getIndexColor(pic, outside), 0u) << outside;
    }
    // None of the out-of-range writes touched the table.
    EXPECT_EQ(rt().picture(pic).colorTable(), before.colorTable());

    // A 32-bit picture has no table, so search gives -1 and read gives 0.
    const WfPicture direct = image32(2, 2, 0xFFFFFFFF);
    EXPECT_EQ(color2Index(direct, 0xFFFFFF), -1);
    EXPECT_EQ(getIndexColor(direct, 0), 0u);
}

// A host picture with padded rows: width 3, 16 bytes a row, the padding a sentinel.
std::vector<uint32_t> g_padded;
void lendPadded(void *, WfPicture, REALpictureDescription *d)
{
    *d = REALpictureDescription{WF_PICTURE_WORLD, g_padded.data(), 3, 2, 32, 16, nullptr, 0, 0};
}
// The buffer is a global vector, so there is nothing to unlock.
void unlockNothing(void *, WfPicture) {}

// The pixel walk calls the procedure once per pixel, keeps alpha, and skips row padding.
TEST_F(WeftkitMethods, ForEachPixelVisitsEveryPixelOnceAndNoPadding)
{
    auto forEach = picture<void (*)(WfPicture, WfForEachPixelProc)>("WfDoForEachPixel(funct as Ptr)");
    // Alpha 0x40 must survive the procedure's write of 0xFF in the top byte.
    const WfPicture pic = image32(3, 2, 0x40112233);
    g_visits = 0;
    forEach(pic, &countVisit);
    // 3 × 2 pixels gives 6 calls.
    EXPECT_EQ(g_visits, 6);
    const QImage after = rt().picture(pic);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x)
            EXPECT_EQ(after.pixel(x, y), 0x400000FFu); // alpha kept, colour as the procedure left it

    // Words 3 and 7 are the padding of rows 0 and 1; the others are the six pixels.
    g_padded = {0xFF010101, 0xFF020202, 0xFF030303, 0xDEADBEEF, 0xFF040404, 0xFF050505, 0xFF060606, 0xDEADBEEF};
    // Registering these entries sends picture description requests through lendPadded.
    m_loader.addHostEntry(QStringLiteral("lockPictureDescription"), reinterpret_cast<WfFunction>(&lendPadded));
    m_loader.addHostEntry(QStringLiteral("unlockPictureDescription"), reinterpret_cast<WfFunction>(&unlockNothing));
    Runtime::setHost(Runtime::host()); // forget the cached entries
    g_visits = 0;
    // Id 1 reaches the padded buffer because lendPadded ignores the id it is given.
    forEach(1, &countVisit);
    EXPECT_EQ(g_visits, 6);
    // The sentinels at the end of each row were not visited or written.
    EXPECT_EQ(g_padded[3], 0xDEADBEEFu);
    EXPECT_EQ(g_padded[7], 0xDEADBEEFu);
    // Word 6 is the last pixel, (2, 1); its original top byte was 0xFF, so the written value comes
    // back whole.
    EXPECT_EQ(g_padded[6], 0xFF0000FFu);
}

// WfCopyBits draws the argument picture onto the receiver at (x, y), clipped, through the
// argument's mask when it has one, and copies correctly onto itself.
TEST_F(WeftkitMethods, CopyBitsPlacesThePictureThroughItsMask)
{
    auto copyBits = picture<void (*)(WfPicture, WfPicture, int32_t, int32_t)>(
        "WfCopyBits(copyPic as Picture,x as integer,y as integer)");
    // The first red copy covers (1..2, 1..2); the second covers x 3..4 and y -1..0, of which only
    // (3, 0) is inside.
    const WfPicture self = image32(4, 4, 0xFFFFFFFF);
    const WfPicture red = image32(2, 2, 0xFFFF0000);
    copyBits(self, red, 1, 1);
    copyBits(self, red, 3, -1); // only its bottom-left pixel lands, at (3, 0)
    QImage result = rt().picture(self);
    // One string per row: R for red, . for untouched white.
    const char *expected[] = {"...R", ".RR.", ".RR.", "...."};
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x)
            EXPECT_EQ(rgbAt(result, x, y), expected[y][x] == 'R' ? 0xFF0000u : 0xFFFFFFu) << x << "," << y;

    const WfPicture blue = image32(2, 2, 0xFF0000FF);
    // A black left column and a white right column: blue is copied only where the mask is black.
    QImage mask(2, 2, QImage::Format_ARGB32);
    mask.fill(Qt::white);
    mask.setPixel(0, 0, 0xFF000000);
    mask.setPixel(0, 1, 0xFF000000);
    ASSERT_TRUE(rt().setMask(blue, mask));
    copyBits(self, blue, 0, 2);
    result = rt().picture(self);
    // Column 0 at rows 2 and 3 takes the blue.
    EXPECT_EQ(rgbAt(result, 0, 2), 0x0000FFu);
    EXPECT_EQ(rgbAt(result, 0, 3), 0x0000FFu);
    // Under white the earlier content stays, red at (1, 2) and white at (1, 3).
    EXPECT_EQ(rgbAt(result, 1, 2), 0xFF0000u); // under the mask's white
    EXPECT_EQ(rgbAt(result, 1, 3), 0xFFFFFFu);

    // Onto itself, moved: a copy, not a smear.
    QImage row(4, 1, QImage::Format_ARGB32);
    // Red ramp 0, 60, 120, 180.
    for (int x = 0; x < 4; ++x)
        row.setPixel(x, 0, qRgb(x * 60, 0, 0));
    const WfPicture strip = rt().addPicture(row);
    // Shifting right by one should give 0, 0, 60, 120; a left-to-right copy in place would repeat
    // 0 across the row.
    copyBits(strip, strip, 1, 0);
    const QImage shifted = rt().picture(strip);
    EXPECT_EQ(qRed(shifted.pixel(1, 0)), 0);
    EXPECT_EQ(qRed(shifted.pixel(2, 0)), 60);
    EXPECT_EQ(qRed(shifted.pixel(3, 0)), 120);
}

// Pixel format is reported only for 32-bit worlds, and pixel data is replaced only from a handle
// with enough bytes.
TEST_F(WeftkitMethods, PixelFormatAndPixelsData)
{
    auto pixelFormat = picture<int32_t (*)(WfPicture)>("WfGetPixelFormat() as integer");
    auto setData = picture<void (*)(WfPicture, int32_t)>("WfSetPixelsData(dataHandle as integer)");
    const WfPicture pic = image32(2, 2, 0xFFFFFFFF);
    // 2 on little-endian hosts, 1 on big-endian; indexed pictures give -1.
    EXPECT_EQ(pixelFormat(pic), QSysInfo::ByteOrder == QSysInfo::LittleEndian ? 2 : 1);
    EXPECT_EQ(pixelFormat(indexed({qRgb(0, 0, 0)}, {0}, 1)), -1);

    // 2 × 2 pixels at 4 bytes each is 16 bytes.
    QByteArray bytes(16, '\0');
    for (int i = 0; i < 4; ++i)
        reinterpret_cast<QRgb *>(bytes.data())[i] = qRgb(i, 2 * i, 3 * i);
    const int32_t exact = Handles::add(std::make_unique<DataHandle>(DataHandle{bytes}));
    // One byte short of the 16 needed.
    const int32_t tooShort = Handles::add(std::make_unique<DataHandle>(DataHandle{bytes.left(15)}));
    setData(pic, tooShort);
    // A handle id that was never added.
    setData(pic, exact + 1000);
    // Pixel 3 is (1, 1), still white after both refusals.
    EXPECT_EQ(rgbAt(rt().picture(pic), 3 % 2, 3 / 2), 0xFFFFFFu);
    setData(pic, exact);
    // Pixel 3 of the data is qRgb(3, 6, 9).
    EXPECT_EQ(rt().picture(pic).pixel(1, 1), qRgb(3, 6, 9));
}

// WfGetPicHandle yields a picture handle that can be drawn scaled into the selected graphics and
// exported to the clipboard as a one-page PDF.
TEST_F(WeftkitMethods, APictureHandleDrawsIntoTheSelectedGraphicsAndGoesToTheClipboardAsPdf)
{
    auto getPicHandle = picture<int32_t (*)(WfPicture)>("WfGetPicHandle() as integer");
    auto drawHandle = global<void (*)(intptr_t, int32_t, int32_t, int32_t, int32_t)>(
        "WfDrawPicture(thePicture as ptr,posx as integer,posy as integer,width as integer,height as integer)");
    auto select = global<void (*)(WfGraphics)>("WfSelectGraphics(g as graphics)");
    auto toClipboard = global<void (*)(int32_t)>("WfAddPDFToClipboard(pic as integer)");

    QImage source(5, 3, QImage::Format_ARGB32);
    source.fill(0xFF00FF00);
    source.setPixel(0, 0, 0xFF0000FF);
    // The handle keeps the source's frame and pixels, at 72 dpi.
    const int32_t handle = getPicHandle(rt().addPicture(source));
    const auto pict = Handles::find<QD::PicHandle>(handle);
    ASSERT_NE(pict, nullptr);
    EXPECT_EQ(pict->frame, QRect(0, 0, 5, 3));
    EXPECT_EQ(pict->hRes, 72);
    EXPECT_EQ(pict->image.pixel(0, 0), 0xFF0000FFu);

    QImage canvas(12, 8, QImage::Format_ARGB32);
    canvas.fill(Qt::white);
    {
        QPainter painter(&canvas);
        const WfGraphics g = rt().addGraphics(&painter);
        select(g);
        // Drawn into (1, 1, 10, 6) at twice the size, the blue source pixel (0, 0) covers canvas
        // (1..2, 1..2), green starts at x 3, and the last drawn pixel is (10, 6).
        drawHandle(handle, 1, 1, 10, 6); // scaled twice over
        rt().releaseGraphics(g);
        // Had this second draw reached the canvas, it would have covered (0, 0), which must stay
        // white.
        drawHandle(handle, 0, 0, 5, 3); // the graphics is gone: nothing is drawn
    }
    EXPECT_EQ(rgbAt(canvas, 0, 0), 0xFFFFFFu);
    EXPECT_EQ(rgbAt(canvas, 1, 1), 0x0000FFu);
    EXPECT_EQ(rgbAt(canvas, 2, 2), 0x0000FFu);
    EXPECT_EQ(rgbAt(canvas, 3, 1), 0x00FF00u);
    EXPECT_EQ(rgbAt(canvas, 10, 6), 0x00FF00u);
    EXPECT_EQ(rgbAt(canvas, 11, 7), 0xFFFFFFu);

    // A known text lets the test see whether a failed export changed the clipboard.
    QGuiApplication::clipboard()->setText(QStringLiteral("older"));
    toClipboard(handle + 99); // forged: the clipboard stays as it was
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("older"));
    toClipboard(handle);
    const QMimeData *mime = QGuiApplication::clipboard()->mimeData();
    ASSERT_NE(mime, nullptr);
    // The clipboard holds the PDF as its only format.
    EXPECT_EQ(mime->formats(), QStringList{QStringLiteral("application/pdf")});
    const QByteArray pdf = mime->data(QStringLiteral("application/pdf"));
    EXPECT_TRUE(pdf.startsWith("%PDF"));
    // Reads the page size from the MediaBox; 5 × 3 points matches the 5 × 3 frame at 72 dpi.
    const QRegularExpression box(QStringLiteral(R"(/MediaBox \[\s*0\s+0\s+([0-9.]+)\s+([0-9.]+)\s*\])"));
    const auto found = box.match(QString::fromLatin1(pdf));
    ASSERT_TRUE(found.hasMatch());
    EXPECT_DOUBLE_EQ(found.captured(1).toDouble(), 5.0);
    EXPECT_DOUBLE_EQ(found.captured(2).toDouble(), 3.0);
    // Counts "/Type /Page" followed by a newline, carriage return or space, so "/Type /Pages" does
    // not match; the PDF has exactly one page.
    EXPECT_EQ(pdf.count("/Type /Page\n") + pdf.count("/Type /Page\r") + pdf.count("/Type /Page "), 1);
}

// Graphics drawing applies the transfer mode or leaves out one colour, and leaves no search
// procedure installed and the port's fore colour as it was.
TEST_F(WeftkitMethods, GraphicsDrawingWithAModeAndWithATransparentColour)
{
    using Draw = void (*)(WfGraphics, WfPicture, int32_t, int32_t, int32_t, int32_t, int32_t);
    using DrawTrans = void (*)(WfGraphics, WfPicture, int32_t, int32_t, int32_t, int32_t, const WfRGBColor *);
    auto draw = graphics<Draw>("WfDrawPicture(p as Picture,x as integer,y as integer,destWidth as integer,"
                               "destHeight as integer,mode as integer)");
    auto drawTrans = graphics<DrawTrans>("WfDrawPictureTrans(p as Picture,x as integer,y as integer,"
                                         "destWidth as integer,destHeight as integer,transCol as ptr)");
    // A red, white, green strip.
    QImage strip(3, 1, QImage::Format_ARGB32);
    strip.setPixel(0, 0, 0xFFFF0000);
    strip.setPixel(1, 0, 0xFFFFFFFF);
    strip.setPixel(2, 0, 0xFF00FF00);
    const WfPicture pic = rt().addPicture(strip);

    struct Case
    {
        const char *name;
        bool transparent;
        std::optional<WfRGBColor> transCol;
        int mode;
        const char *expected; // R, W, G, or . for the blue canvas
    };
    // notSrcCopy inverts each colour: red becomes cyan, white black, green magenta. A left-out
    // colour shows the blue canvas, written as '.'.
    const Case cases[] = {
        {"source copy", false, {}, QD::srcCopy, "RWG"},
        {"not source copy", false, {}, QD::notSrcCopy, "CKM"},
        {"white left out", true, WfRGBColor{0xFFFF, 0xFFFF, 0xFFFF}, 0, "R.G"},
        {"red left out", true, WfRGBColor{0xFFFF, 0, 0}, 0, ".WG"},
        {"no colour: all drawn", true, std::nullopt, 0, "RWG"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QImage canvas(3, 1, QImage::Format_ARGB32);
        canvas.fill(0xFF0000FF);
        {
            QPainter painter(&canvas);
            const WfGraphics g = rt().addGraphics(&painter);
            // Clears the port and sets a known fore colour, so the check after drawing shows
            // whether drawing changed it.
            QD::SetGWorld(QD::Port{});
            QD::RGBForeColor(widen(0x123456));
            if (c.transparent)
                drawTrans(g, pic, 0, 0, 3, 1, c.transCol ? &*c.transCol : nullptr);
            else
                draw(g, pic, 0, 0, 3, 1, c.mode);
            // Any search procedure used for transparency is removed again by the end of the call.
            EXPECT_EQ(QD::installedSearchCount(), 0);
            QD::SetGraphicsPort(g);
            EXPECT_EQ(narrow(QD::portColors().foreColor), 0x123456u);
            rt().releaseGraphics(g);
        }
        for (int x = 0; x < 3; ++x) {
            const char want = c.expected[x];
            // Maps each letter of expected to its 24-bit colour; any other letter means the blue
            // canvas.
            const uint32_t rgb = want == 'R' ? 0xFF0000 : want == 'W' ? 0xFFFFFF : want == 'G' ? 0x00FF00
                               : want == 'C' ? 0x00FFFF : want == 'K' ? 0x000000 : want == 'M' ? 0xFF00FF : 0x0000FF;
            EXPECT_EQ(rgbAt(canvas, x, 0), rgb) << x;
        }
    }
    // A huge rectangle is composed only where the painter's image can show it.
    QImage small(4, 4, QImage::Format_ARGB32);
    small.fill(Qt::black);
    {
        QPainter painter(&small);
        const WfGraphics g = rt().addGraphics(&painter);
        // The rectangle spans -30000..2767, so each strip pixel covers about 10922 units; canvas x
        // 3 sits 30003 from the left edge, inside the third, green segment.
        draw(g, pic, -30000, -30000, 32767, 32767, QD::srcCopy);
        rt().releaseGraphics(g);
    }
    EXPECT_EQ(rgbAt(small, 3, 3), 0x00FF00u);

    // A forged graphics draws nothing and installs nothing.
    drawTrans(777777, pic, 0, 0, 3, 1, nullptr);
    draw(777777, pic, 0, 0, 3, 1, 0);
    EXPECT_EQ(QD::installedSearchCount(), 0);
}

// CopyDeepMask mixes source and destination by the mask; it sets the destination's operation
// colour to white only when an operation colour is passed.
TEST_F(WeftkitMethods, CopyDeepMaskBlendsAndLeavesTheOperationColourWhiteOnlyWhenGiven)
{
    using DeepMask = void (*)(WfPicture, WfPicture, WfPicture, const WfQDRect *, const WfQDRect *,
                              const WfQDRect *, int32_t, const WfRGBColor *);
    auto deepMask = global<DeepMask>("WfCopyDeepMask(srcPic as picture,maskPic as picture,dstPic as picture,"
                                     "srcRect as ptr,mskRect as ptr,dstRect as ptr,mode as integer,opRGB as ptr)");
    // Black source, a black/white/grey mask and a white destination.
    const WfPicture src = image32(3, 1, 0xFF000000);
    QImage maskImage(3, 1, QImage::Format_ARGB32);
    maskImage.setPixel(0, 0, 0xFF000000);
    maskImage.setPixel(1, 0, 0xFFFFFFFF);
    maskImage.setPixel(2, 0, 0xFF808080);
    const WfPicture mask = rt().addPicture(maskImage);
    const WfPicture dst = image32(3, 1, 0xFFFFFFFF);
    // Rect fields in top, left, bottom, right order, covering the 3×1 pictures.
    const WfQDRect all{0, 0, 1, 3};

    // Seeds the destination's operation colour, so the null-opRGB call can be checked for leaving
    // it alone.
    PortColors &colors = LockedPicture::portColorsOf(dst);
    colors.opColor = widen(0x010203);
    deepMask(src, mask, dst, &all, &all, &all, QD::srcCopy, nullptr);
    EXPECT_EQ(narrow(colors.opColor), 0x010203u);
    QImage result = rt().picture(dst);
    // A black mask copies the black source, a white mask keeps the white destination, and the grey
    // mask mixes the two to 0x808080.
    EXPECT_EQ(rgbAt(result, 0, 0), 0x000000u);
    EXPECT_EQ(rgbAt(result, 1, 0), 0xFFFFFFu);
    EXPECT_EQ(rgbAt(result, 2, 0), 0x808080u);

    // Blend with a quarter-strength operation colour through an all-black mask.
    const WfPicture dst2 = image32(3, 1, 0xFFFFFFFF);
    const WfPicture black = image32(3, 1, 0xFF000000);
    const WfRGBColor quarter{0x4000, 0x4000, 0x4000};
    // 0x4000 is a quarter of 0xFFFF, so the result is black × 1/4 + white × 3/4 = 255 × 0.75 ≈
    // 191, i.e. 0xBF.
    deepMask(src, black, dst2, &all, &all, &all, QD::blend, &quarter);
    EXPECT_EQ(rgbAt(rt().picture(dst2), 0, 0), 0xBFBFBFu);
    // A given operation colour is left set to white after the call.
    EXPECT_EQ(LockedPicture::portColorsOf(dst2).opColor, kWhite);
    EXPECT_TRUE(QD::GetGWorld().isNull()); // a lent world is never left as the port
}

// QDDrawPicture stretches raster and vector pictures into the current port's rectangle, and draws
// nothing without a rectangle or with an unknown id.
TEST_F(WeftkitMethods, QDDrawPictureDrawsWorldsAndVectorPicturesIntoTheCurrentPort)
{
    auto qdDraw = global<void (*)(WfPicture, const WfQDRect *)>("QDDrawPicture(thePicture as Picture,destRect as ptr)");
    auto select = global<void (*)(WfGraphics)>("WfSelectGraphics(g as graphics)");
    QImage canvas(6, 2, QImage::Format_ARGB32);
    canvas.fill(Qt::white);
    {
        QPainter painter(&canvas);
        const WfGraphics g = rt().addGraphics(&painter);
        select(g);
        // Top, left, bottom, right: columns 0..1 and 4..5 of both rows.
        const WfQDRect left{0, 0, 2, 2}, right{0, 4, 2, 6};
        // A 1×1 blue picture stretched over 2×2.
        qdDraw(image32(1, 1, 0xFF0000FF), &left);
        // A 3×3 red vector picture shrunk into 2×2.
        qdDraw(vector(3, 3), &right);
        qdDraw(image32(1, 1, 0xFF000000), nullptr);
        qdDraw(31337, &left);
        rt().releaseGraphics(g);
    }
    EXPECT_EQ(rgbAt(canvas, 1, 1), 0x0000FFu);
    // Column 2 lies between the two rectangles and stays white.
    EXPECT_EQ(rgbAt(canvas, 2, 0), 0xFFFFFFu);
    EXPECT_EQ(rgbAt(canvas, 5, 1), 0xFF0000u);
}

// WfNewPicture makes opaque white pictures only for positive sizes within its limits and for
// depths 32, 8 and 1, with 0 meaning 32.
TEST_F(WeftkitMethods, NewPicturesOnlyOfMakeableSizesAndDepths)
{
    auto newPicture = global<WfPicture (*)(int32_t, int32_t, int32_t, bool)>(
        "WfNewPicture(width as integer,height as integer,depth as integer,native as Boolean) as picture");
    struct Case
    {
        int32_t w, h, depth;
        int expectedDepth; // 0: no picture
    };
    // Depth 16, empty or negative sizes, width 40000, 20000 × 20000 and INT32_MAX sizes all give
    // no picture.
    for (const Case &c : {Case{3, 2, 32, 32}, Case{3, 2, 0, 32}, Case{3, 2, 8, 8}, Case{3, 2, 1, 1},
                          Case{0, 0, 32, 0}, Case{0, 5, 32, 0}, Case{-3, 2, 32, 0}, Case{40000, 1, 32, 0},
                          Case{2, 2, 16, 0}, Case{20000, 20000, 32, 0}, Case{INT32_MAX, INT32_MAX, 32, 0}}) {
        const WfPicture pic = newPicture(c.w, c.h, c.depth, true);
        ASSERT_EQ(pic != 0, c.expectedDepth != 0) << c.w << "x" << c.h << "@" << c.depth;
        if (!pic)
            continue;
        const QImage image = rt().picture(pic);
        EXPECT_EQ(image.size(), QSize(c.w, c.h));
        EXPECT_EQ(image.depth(), c.expectedDepth);
        // The last pixel shows the new picture is filled with opaque white.
        EXPECT_EQ(image.pixel(c.w - 1, c.h - 1), 0xFFFFFFFFu);
    }
}

// Byte swap, the serial number string, control position, and enabling pop-up menu items, each with
// invalid input as well.
TEST_F(WeftkitMethods, SmallGlobals)
{
    auto swap = global<int16_t (*)(int16_t)>("WfSwapInt16(val as short) as int16");
    // 0x00FF swaps to 0xFF00, which is -256 as int16; -32768 (0x8000) swaps to 0x0080, i.e. 128.
    for (auto [in, out] : {std::pair<int, int>{0x1234, 0x3412}, {0x00FF, -256}, {0x0001, 256}, {-32768, 128}})
        EXPECT_EQ(swap(int16_t(in)), out) << in;

    auto serial = global<WfString (*)()>("GetMacSerialNumber() as string");
    const WfString s = serial();
    // The result is a string registered with the runtime, and its bytes are empty.
    EXPECT_TRUE(rt().hasString(s));
    EXPECT_EQ(rt().takeString(s), QByteArray());

    auto controlPos = global<void (*)(WfControl, int32_t *, int32_t *)>(
        "WfGetControlPos(theControl as Control,ByRef x as integer,ByRef y as integer)");
    QWidget window;
    QWidget child(&window);
    // Position relative to the parent window: (7, 9).
    child.setGeometry(7, 9, 20, 10);
    int32_t x = -1, y = -1;
    controlPos(rt().addControl(&child), &x, &y);
    EXPECT_EQ(x, 7);
    EXPECT_EQ(y, 9);
    x = y = -1;
    // An unknown control and null out-pointers both leave x and y untouched.
    controlPos(5551212, &x, &y);
    controlPos(rt().addControl(&child), nullptr, nullptr);
    EXPECT_EQ(x, -1);
    EXPECT_EQ(y, -1);

    // PopupMenu has no helper, so the lookup is made directly.
    auto enableItem = reinterpret_cast<void (*)(WfControl, int32_t, bool)>(
        m_loader.lookup(QStringLiteral("PopupMenu"), QStringLiteral("EnableItem(item as integer,state as Boolean)")));
    ASSERT_NE(enableItem, nullptr);
    QComboBox combo;
    combo.addItems({QStringLiteral("one"), QStringLiteral("two")});
    // QComboBox's default model is a QStandardItemModel, whose items carry the enabled flag.
    auto *model = qobject_cast<QStandardItemModel *>(combo.model());
    const WfControl id = rt().addControl(&combo);
    enableItem(id, 0, false);
    EXPECT_FALSE(model->item(0)->isEnabled());
    EXPECT_TRUE(model->item(1)->isEnabled());
    enableItem(id, 0, true);
    EXPECT_TRUE(model->item(0)->isEnabled());
    // Out-of-range items, a control that is not a combo box, and id 0 change nothing, checked
    // below.
    enableItem(id, 2, false);           // past the last item
    enableItem(id, -1, false);          // before the first
    enableItem(rt().addControl(&child), 0, false); // not a pop-up menu
    enableItem(0, 0, false);
    EXPECT_TRUE(model->item(0)->isEnabled());
    EXPECT_TRUE(model->item(1)->isEnabled());
}

} // namespace
