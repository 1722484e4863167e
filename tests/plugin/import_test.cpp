/*
 * Exercises the plug-in's picture import methods by attaching it through a PluginLoader, looking
 * each method up by its declared signature, and calling it through a raw function pointer. Input
 * bytes are saved by Qt, patched in place, or taken from the hostile and camera fixtures, then
 * written into a temporary directory. They are registered with the loader's runtime as folder
 * items or open files. Sentinel values preset in the output variables show whether a method wrote
 * them, and pictures are read back from the runtime to check size and pixels. The process-wide
 * decode budget's peak and Qt's allocation limit are checked around imports to show what was and
 * was not decoded.
 */
#include <gtest/gtest.h>

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QTemporaryDir>
#include <QtEndian>

#include <sys/stat.h>

#include "app/pluginloader.h"
#include "fixtures/camerapictures.h"
#include "fixtures/hostilepictures.h"
#include "colortable.h"
#include "decodebudget.h"
#include "ids.h"
#include "imagefiles.h"
#include "oldrecords.h"
#include "quickdraw.h"
#include "registration.h"
#include "runtime.h"
#include "world.h"

namespace {

using namespace Weftkit;

using FileInfo = void (*)(WfFolderItem, int32_t *, int32_t *, int32_t *);
using Import = WfPicture (*)(WfFolderItem, int32_t *);
using GetCTable = int32_t (*)(WfFolderItem, uint32_t, int32_t);
using PicInfo = void (*)(intptr_t, int32_t *, int32_t *, int32_t *);
using TableColor = uint32_t (*)(int32_t, int32_t);
using ReadElement = WfPicture (*)(int16_t, int32_t *);
using ReadPrint = WfString (*)(int16_t, int32_t *, int16_t *);

// Converts dots per inch to the dots per metre QImage stores, e.g. 300 / 0.0254 = 11811.02,
// rounded to 11811.
int dpm(int dpi)
{
    return qRound(dpi / 0.0254);
}

class WeftkitImport : public ::testing::Test
{
protected:
    // An ASSERT here ends the test on failure, so no method lookup runs against a loader the
    // plug-in did not attach to.
    void SetUp() override
    {
        QString error;
        ASSERT_TRUE(m_loader.attach(&Weftkit::pluginMain, &error)) << error.toStdString();
        ASSERT_TRUE(m_dir.isValid());
    }
    // Clears the Runtime's host after each test so no test starts with a host left by the one
    // before.
    void TearDown() override { Runtime::setHost(nullptr); }

    // With a class name the method is looked up within that class, and without one (nullptr) by
    // its declaration alone. A failed lookup is only an EXPECT, so the test records the
    // declaration it could not find.
    template<class F>
    F method(const char *cls, const char *declaration)
    {
        auto f = cls ? m_loader.lookup(QLatin1String(cls), QLatin1String(declaration))
                     : m_loader.lookup(QLatin1String(declaration));
        EXPECT_NE(f, nullptr) << declaration;
        return reinterpret_cast<F>(f);
    }

    // The blue corner pixel against the (200, 30, 40) fill lets callers check both orientation and
    // colour after a round trip. Quality 100 keeps JPEG output as close to the fill as that format
    // allows.
    QString saved(const QString &name, int w, int h, int dpi, const char *format)
    {
        QImage image(w, h, QImage::Format_RGB32);
        image.fill(qRgb(200, 30, 40));
        image.setPixel(0, 0, qRgb(0, 0, 255));
        image.setDotsPerMeterX(dpm(dpi));
        image.setDotsPerMeterY(dpm(dpi));
        const QString path = m_dir.filePath(name);
        EXPECT_TRUE(image.save(path, format, 100));
        return path;
    }
    // The QFile closes when it leaves scope at the return, so the bytes are on disk before the
    // caller registers the path.
    QString written(const QString &name, const QByteArray &bytes)
    {
        const QString path = m_dir.filePath(name);
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        return path;
    }

    // The runtime belongs to the loader, so folder items, open files and pictures it hands out
    // last as long as the fixture.
    PluginRuntime &rt() { return m_loader.runtime(); }
    PluginLoader m_loader;
    QTemporaryDir m_dir;
};

TEST_F(WeftkitImport, FilesAreMeasuredAndImportedWithTheirResolution)
{
    // The ByRef integers of the declaration arrive as int32_t pointers, in the order width,
    // height, res, after the folder item.
    auto info = method<FileInfo>("FolderItem", "WfGetImageFileInfo(ByRef width as integer,ByRef height as integer,"
                                               "ByRef res as integer)");
    auto import = method<Import>("FolderItem", "WfImportPicture(ByRef res as integer) as picture");
    struct Case
    {
        const char *name;
        const char *format;
        int dpi;
        QByteArray (*patch)(QByteArray) = nullptr;
    };
    // Each case gives a format and a resolution, and the measured and imported resolution must
    // come back equal to it.
    const Case cases[] = {
        {"a.png", "PNG", 300},
        {"b.jpg", "JPEG", 300},
        {"c.png", "PNG", 72},
        {"d.bmp", "BMP", 150},
        {"e.tif", "TIFF", 200},
        // The JFIF segment behind another one, its density per centimetre: 118 per cm
        // is 299.72 per inch.
        {"f.jpg", "JPEG", 300, [](QByteArray b) -> QByteArray {
             // Bytes 0–1 are the start-of-image marker and 2–5 the APP0 marker and length, so the
             // JFIF identifier must sit at 6–10. Byte 13 is then the density unit and 14–17 the X
             // and Y densities.
             EXPECT_EQ(b.mid(6, 5), QByteArray("JFIF\0", 5));
             b[13] = 2;
             qToBigEndian<quint16>(118, b.data() + 14);
             qToBigEndian<quint16>(118, b.data() + 16);
             // Inserts an APP1 segment right after start-of-image; its length 6 counts its own two
             // length bytes plus the four bytes of payload, so JFIF is no longer the first
             // segment.
             return b.left(2) + QByteArray("\xFF\xE1\x00\x06" "abcd", 8) + b.mid(2);
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // 7 x 5 is small enough that every format stores it whole, and it is not square, so
        // swapped width and height would be caught.
        QString path = saved(QLatin1String(c.name), 7, 5, c.dpi, c.format);
        if (c.patch) {
            QFile f(path);
            ASSERT_TRUE(f.open(QIODevice::ReadOnly));
            // The patched bytes replace the saved file at the same path.
            path = written(QLatin1String(c.name), c.patch(f.readAll()));
        }
        const WfFolderItem item = rt().addFolderItem(path);
        int32_t w = -1, h = -1, res = -1;
        info(item, &w, &h, &res);
        EXPECT_EQ(w, 7);
        EXPECT_EQ(h, 5);
        EXPECT_EQ(res, c.dpi);

        // Reset so that a correct resolution after import can only have been written by import
        // itself.
        res = -1;
        const WfPicture pic = import(item, &res);
        ASSERT_NE(pic, 0);
        EXPECT_EQ(res, c.dpi);
        const QImage got = rt().picture(pic);
        EXPECT_EQ(got.size(), QSize(7, 5));
        // JPEG is lossy, so exact colours are checked for the lossless formats alone. 0xC81E28 is
        // the fill (200, 30, 40), and the mask drops alpha.
        if (QLatin1String(c.format) != "JPEG") {
            EXPECT_EQ(got.pixel(0, 0) & 0xFFFFFF, 0x0000FFu);
            EXPECT_EQ(got.pixel(3, 3) & 0xFFFFFF, 0xC81E28u);
        }
    }
}

TEST_F(WeftkitImport, UnreadableFilesLeaveTheOutputsUntouched)
{
    auto info = method<FileInfo>("FolderItem", "WfGetImageFileInfo(ByRef width as integer,ByRef height as integer,"
                                               "ByRef res as integer)");
    auto import = method<Import>("FolderItem", "WfImportPicture(ByRef res as integer) as picture");
    // A valid 20 x 20 PNG whose bytes are reused below, cut short and whole.
    const QString png = saved(QStringLiteral("whole.png"), 20, 20, 96, "PNG");
    QFile f(png);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray pngBytes = f.readAll();
    // A header claiming 30000 x 30000 pixels: refused before anything is decoded.
    QFile bmp(saved(QStringLiteral("small.bmp"), 4, 4, 72, "BMP"));
    ASSERT_TRUE(bmp.open(QIODevice::ReadOnly));
    QByteArray huge = bmp.readAll();
    // In a BMP the 14-byte file header and the 4-byte info-header size come first, so width sits
    // at offset 18 and height at 22, both little-endian.
    qToLittleEndian<qint32>(30000, huge.data() + 18);
    qToLittleEndian<qint32>(30000, huge.data() + 22);
    // Text, empty, oversized, hostile, missing and directory paths, then 9999, an item never
    // registered, and 0.
    const WfFolderItem items[] = {
        rt().addFolderItem(written(QStringLiteral("text.png"), "just some words")),
        rt().addFolderItem(written(QStringLiteral("empty.jpg"), {})),
        rt().addFolderItem(written(QStringLiteral("huge.bmp"), huge)),
        rt().addFolderItem(written(QStringLiteral("textbomb.png"), HostilePictures::textBombPng())),
        rt().addFolderItem(written(QStringLiteral("textbomb.ico"), HostilePictures::iconHolding(HostilePictures::textBombPng()))),
        rt().addFolderItem(written(QStringLiteral("screen.gif"), HostilePictures::hugeScreenGif())),
        rt().addFolderItem(m_dir.filePath(QStringLiteral("missing.png"))),
        rt().addFolderItem(m_dir.path()),
        9999,
        0,
    };
    for (WfFolderItem item : items) {
        // Distinct sentinels show which of the three outputs, if any, a failing call wrote.
        int32_t w = -7, h = -8, res = -9;
        info(item, &w, &h, &res);
        EXPECT_EQ(w, -7);
        EXPECT_EQ(h, -8);
        EXPECT_EQ(res, -9);
        // res still holds -9 here, so the next check shows a refused import leaves it as it was
        // too.
        EXPECT_EQ(import(item, &res), 0);
        EXPECT_EQ(res, -9);
    }
    // Cut short after its header: measured from the header alone, as nothing is
    // decoded to tell the size, and not imported.
    const WfFolderItem cut = rt().addFolderItem(written(QStringLiteral("cut.png"), pngBytes.left(pngBytes.size() / 2)));
    int32_t w = -7, h = -8, res = -9;
    info(cut, &w, &h, &res);
    EXPECT_EQ(w, 20);
    EXPECT_EQ(h, 20);
    // The same cut file that was measured is refused on import, as its pixels cannot all be
    // decoded.
    EXPECT_EQ(import(cut, &res), 0);
    // Null outputs are skipped, not written.
    info(rt().addFolderItem(png), nullptr, nullptr, nullptr);
    EXPECT_NE(import(rt().addFolderItem(png), nullptr), 0);
}

// File information reads the header and nothing more: each file here is padded far past
// what the plug-in would ever read whole (a sparse file, so it costs no disk), and is
// measured all the same, though it is too large to import.
TEST_F(WeftkitImport, FileInformationReadsTheHeaderAlone)
{
    auto info = method<FileInfo>("FolderItem", "WfGetImageFileInfo(ByRef width as integer,ByRef height as integer,"
                                               "ByRef res as integer)");
    auto import = method<Import>("FolderItem", "WfImportPicture(ByRef res as integer) as picture");
    // 300 << 20 is 300 MiB, the size each file is padded to.
    constexpr qint64 kPadded = qint64(300) << 20;
    auto bytesOf = [this](const QString &name, int w, int h, int dpi, const char *format) {
        QFile f(saved(name, w, h, dpi, format));
        EXPECT_TRUE(f.open(QIODevice::ReadOnly));
        return f.readAll();
    };
    struct Case
    {
        const char *name;
        QByteArray bytes;
        QSize size;
        int dpi;
    };
    // Metadata before the pixels is passed over, not read.
    QByteArray withComment = bytesOf(QStringLiteral("c.jpg"), 30, 20, 150, "JPEG");
    // Inserts after start-of-image a comment segment (FF FE) whose length 0xFFFF counts its two
    // length bytes, so 0xFFFD bytes follow: the largest segment JPEG allows.
    withComment.insert(2, QByteArray("\xff\xfe\xff\xff", 4) + QByteArray(0xfffd, 'c'));
    // A comment before the resolution, long enough that the resolution's chunk header
    // starts a few bytes before a read buffer's usual end.
    auto commentedPng = [&](int headerAt) -> QByteArray {
        const QByteArray png = bytesOf(QStringLiteral("r.png"), 30, 20, 150, "PNG");
        constexpr int kSignatureAndHeader = 8 + 25, kCommentFrame = 12 + 8;
        // kSignatureAndHeader is 8 signature bytes plus IHDR's 25 (length, type, 13 data bytes,
        // CRC), and kCommentFrame is 12 chunk framing bytes plus the 8 of "Comment\0". For
        // headerAt 4092 the text chunk is 12 + 8 + 4039 = 4059 bytes and spans 33 to 4092, so the
        // next chunk's header starts at 4092.
        const QByteArray comment = QByteArray("Comment\0", 8) + QByteArray(headerAt - kSignatureAndHeader - kCommentFrame, 'c');
        return png.left(kSignatureAndHeader) + HostilePictures::pngChunk("tEXt", comment) + png.mid(kSignatureAndHeader);
    };
    // Stored top down, a BMP declares a negative height.
    QByteArray topDown = bytesOf(QStringLiteral("d.bmp"), 30, 20, 150, "BMP");
    // Height sits at offset 22; -20 marks top-down row order while the size reported must still be
    // 20.
    qToLittleEndian<qint32>(-20, topDown.data() + 22);
    const QList<Case> cases = {
        {"p.png", bytesOf(QStringLiteral("p.png"), 3000, 2000, 300, "PNG"), {3000, 2000}, 300},
        {"j.jpg", bytesOf(QStringLiteral("j.jpg"), 30, 20, 72, "JPEG"), {30, 20}, 72},
        {"c.jpg", withComment, {30, 20}, 150},
        {"c4.png", commentedPng(4096 - 4), {30, 20}, 150},
        {"c16.png", commentedPng(16384 - 4), {30, 20}, 150},
        {"c64.png", commentedPng(65536 - 4), {30, 20}, 150},
        {"g.gif", HostilePictures::hugeScreenGif(300, 200), {300, 200}, 72},
        {"b.bmp", bytesOf(QStringLiteral("b.bmp"), 30, 20, 150, "BMP"), {30, 20}, 150},
        {"d.bmp", topDown, {30, 20}, 150},
        {"t.tif", bytesOf(QStringLiteral("t.tif"), 30, 20, 200, "TIFF"), {30, 20}, 200},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Each case is written under its own name so no earlier padded file is reused.
        const QString path = written(QStringLiteral("padded-") + QLatin1String(c.name), c.bytes);
        {
            QFile f(path);
            // resize extends the file past its written bytes; where the file system supports
            // sparse files, the extension takes no blocks.
            ASSERT_TRUE(f.resize(kPadded));
        }
        const WfFolderItem item = rt().addFolderItem(path);
        int32_t w = -1, h = -1, res = -1;
        info(item, &w, &h, &res);
        EXPECT_EQ(QSize(w, h), c.size);
        EXPECT_EQ(res, c.dpi);
        // The padding makes the file too large to import, so measurement working proves only the
        // header was read.
        EXPECT_EQ(import(item, &res), 0);
        // Removed each pass so at most one 300 MiB file exists at a time.
        QFile::remove(path);
    }
}

// Only regular files are opened: a FIFO would block the open (no writer) or the reads (a
// writer that never ends), a device reads for ever.
TEST_F(WeftkitImport, OnlyRegularFilesAreRead)
{
    auto info = method<FileInfo>("FolderItem", "WfGetImageFileInfo(ByRef width as integer,ByRef height as integer,"
                                               "ByRef res as integer)");
    auto import = method<Import>("FolderItem", "WfImportPicture(ByRef res as integer) as picture");
    const QString fifo = m_dir.filePath(QStringLiteral("fifo.png"));
    // A FIFO with no writer; opening it for reading would block until one appears.
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const QString link = m_dir.filePath(QStringLiteral("link.png"));
    // The symbolic link points at a valid 6 x 4 PNG.
    ASSERT_TRUE(QFile::link(saved(QStringLiteral("target.png"), 6, 4, 72, "PNG"), link));
    // /dev/zero reads without end and /dev/null reads nothing; neither is a regular file.
    for (const QString &path : {fifo, QStringLiteral("/dev/zero"), QStringLiteral("/dev/null")}) {
        SCOPED_TRACE(path.toStdString());
        const WfFolderItem item = rt().addFolderItem(path);
        int32_t w = -7, h = -8, res = -9;
        info(item, &w, &h, &res);
        EXPECT_EQ(QSize(w, h), QSize(-7, -8));
        EXPECT_EQ(import(item, &res), 0);
        EXPECT_EQ(res, -9);
    }
    // A link to a regular file is that file.
    int32_t w = -7, h = -8, res = -9;
    info(rt().addFolderItem(link), &w, &h, &res);
    EXPECT_EQ(QSize(w, h), QSize(6, 4));
    // The link resolves to its regular target, so it imports like the file itself.
    EXPECT_NE(import(rt().addFolderItem(link), &res), 0);
}

// Pictures crafted against the decoders are refused before they are decoded, under the
// same budget as the program's: file information reads the header alone, and tells the
// size where it is within the caps, whatever the pixel data past the header holds.
TEST_F(WeftkitImport, HostilePicturesAreNotDecoded)
{
    auto info = method<FileInfo>("FolderItem", "WfGetImageFileInfo(ByRef width as integer,ByRef height as integer,"
                                               "ByRef res as integer)");
    auto import = method<Import>("FolderItem", "WfImportPicture(ByRef res as integer) as picture");
    using namespace HostilePictures;
    const struct
    {
        const char *name;
        QByteArray bytes;
        // An empty size means the header itself is refused, so the outputs keep their sentinels.
        QSize info; // empty: outputs untouched
    } cases[] = {
        {"progressive16384.jpg", jpegDeclaring({16384, 16384}, 586'000, true), {}},
        {"baseline16384.jpg", jpegDeclaring({4096, 16384}, 140'000, false), {4096, 16384}},
        {"scans.jpg", jpegWithEmptyScans({1024, 1024}, 20'000), {1024, 1024}},
        {"lossless8000.webp", losslessWebpOf({8000, 8000}, qRgb(0x33, 0x66, 0x99)), {8000, 8000}},
        {"lossless5000.webp", losslessWebpOf({5000, 5000}, qRgb(0x33, 0x66, 0x99)), {5000, 5000}},
        {"runs.gif", lzwRunsGif(100'000), {1, 1}},
        {"inflating.png", inflatingPng({8200, 8200}), {}},
    };
    // The budget is shared by the whole process; resetting its peak makes the check below count
    // only the decodes this test starts.
    PictureBytes::DecodeBudget &budget = PictureBytes::DecodeBudget::process();
    budget.resetPeak();
    for (const auto &c : cases) {
        const WfFolderItem item = rt().addFolderItem(written(QLatin1String(c.name), c.bytes));
        int32_t w = -7, h = -8, res = -9;
        info(item, &w, &h, &res);
        // A case with a size given must be measured from its header even though its import is
        // refused.
        EXPECT_EQ(QSize(w, h), c.info.isEmpty() ? QSize(-7, -8) : c.info) << c.name;
        res = -9;
        EXPECT_EQ(import(item, &res), 0) << c.name;
        EXPECT_EQ(res, -9) << c.name;
    }
    // A peak of 0 means no case reserved any of the budget, that is, none reached decoding.
    EXPECT_EQ(budget.peak(), 0);
    // Within the budget, the same kinds import.
    const WfFolderItem small = rt().addFolderItem(written(QStringLiteral("small.webp"), losslessWebpOf({64, 48}, qRgb(1, 2, 3))));
    int32_t res = 0;
    EXPECT_NE(import(small, &res), 0);
    // The small WebP raising the peak shows that the peak does track decodes, so the 0 above is
    // meaningful.
    EXPECT_GT(budget.peak(), 0);
}

// File information tells the size import makes: a GIF's whole screen, which is what its
// reader allocates, whatever its frames. A picture is imported when its bytes justify
// what its decode holds, as a camera's large picture's do, past the shared budget; a
// screen far larger than its bytes is not. Qt's allocation limit, one for the whole
// process, stays as the host set it.
TEST_F(WeftkitImport, PicturesAreMeasuredAndPricedAsImportMakesThem)
{
    auto info = method<FileInfo>("FolderItem", "WfGetImageFileInfo(ByRef width as integer,ByRef height as integer,"
                                               "ByRef res as integer)");
    auto import = method<Import>("FolderItem", "WfImportPicture(ByRef res as integer) as picture");
    // Recorded so the end of the test can show import left Qt's limit as the host set it.
    const int limit = QImageReader::allocationLimit();
    // The camera's picture read whole holds 486 MB: a machine of less than 4 GB allows no
    // lone decode that large.
    const bool roomForCamera = PictureBytes::DecodeBudget::process().limits().loneCeiling >= 512 * 1024 * 1024;
    const struct
    {
        const char *name;
        QByteArray bytes;
        QSize size;
        bool imported;
    } cases[] = {
        {"screen.gif", HostilePictures::paddedScreenGif(8192, 8192, 25'000), {8192, 8192}, false},
        {"small-screen.gif", HostilePictures::paddedScreenGif(600, 400, 200), {600, 400}, true},
        {"camera.jpg", CameraPictures::cameraJpeg({8000, 6000}, true, true), {8000, 6000}, roomForCamera},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const WfFolderItem item = rt().addFolderItem(written(QLatin1String(c.name), c.bytes));
        int32_t w = -1, h = -1, res = -1;
        info(item, &w, &h, &res);
        EXPECT_EQ(QSize(w, h), c.size);
        const WfPicture picture = import(item, &res);
        // Whether a picture is returned must match the case: the oversized GIF screen never, the
        // small one always, the camera JPEG only where the ceiling allows.
        EXPECT_EQ(picture != 0, c.imported);
        if (picture != 0)
            EXPECT_EQ(rt().picture(picture).size(), c.size);
    }
    // Import must not change Qt's process-wide allocation limit.
    EXPECT_EQ(QImageReader::allocationLimit(), limit);
}

// Qt's readers of WebP and GIF allocate their pictures themselves, held to the host's
// allocation limit, which the plug-in leaves as the host set it: a host whose limit
// allows them (the program sets it to its decode budget's ceiling) imports a camera's
// pictures in those formats; under Qt's own default of 128 MB they are not imported.
TEST_F(WeftkitImport, CameraSizedWebpAndGifImportWhereTheHostsLimitAllowsThem)
{
    // The skip leaves the rest of the test unrun on machines whose lone decode ceiling is below
    // 600 MiB.
    if (PictureBytes::DecodeBudget::process().limits().loneCeiling < 600 * 1024 * 1024)
        GTEST_SKIP() << "a machine of less than 5 GB allows no lone decode of 8000 x 8000";
    auto import = method<Import>("FolderItem", "WfImportPicture(ByRef res as integer) as picture");
    const QRgb colour = qRgb(200, 40, 160);
    const struct
    {
        const char *name;
        QByteArray bytes;
        QSize size;
    } cases[] = {
        {"camera.webp", CameraPictures::cameraWebp({8000, 6000}, colour), {8000, 6000}},
        {"camera.gif", CameraPictures::cameraGif({8000, 6000}, colour, 800'000), {8000, 6000}},
        {"animation.webp", CameraPictures::cameraAnimatedWebp({8000, 8000}, colour, 1'100'000), {8000, 8000}},
    };
    // Saved so the host's limit can be put back once both limits have been tried.
    const int hostsLimit = QImageReader::allocationLimit();
    // With 1024 MB the camera-sized WebP and GIF pictures must import; with 128 MB, Qt's default,
    // they must not.
    for (const int limit : {1024, 128}) {
        QImageReader::setAllocationLimit(limit);
        for (const auto &c : cases) {
            SCOPED_TRACE(std::string(c.name) + " under a limit of " + std::to_string(limit) + " MB");
            const WfFolderItem item = rt().addFolderItem(written(QLatin1String(c.name), c.bytes));
            int32_t res = -1;
            const WfPicture picture = import(item, &res);
            // An ASSERT, so a mismatch ends the test at the first case that shows it.
            ASSERT_EQ(picture != 0, limit == 1024);
            if (picture != 0)
                EXPECT_EQ(rt().picture(picture).size(), c.size);
            // The plug-in reads under whatever limit is set and does not raise or lower it.
            EXPECT_EQ(QImageReader::allocationLimit(), limit);
        }
    }
    QImageReader::setAllocationLimit(hostsLimit);
}

TEST_F(WeftkitImport, NoResourceForkHoldsAColourTable)
{
    auto getCTable = method<GetCTable>("FolderItem", "WfGetCTable(resType as OSType,id as integer) as integer");
    // A PNG carries no resource fork, so looking up a colour table of any type and id answers 0.
    EXPECT_EQ(getCTable(rt().addFolderItem(saved(QStringLiteral("p.png"), 2, 2, 72, "PNG")), 0x636C7574, 128), 0);
}

TEST_F(WeftkitImport, PictureHandlesTellTheirFrameAndResolution)
{
    // A null class name looks the method up as a global one, not a FolderItem method.
    auto info = method<PicInfo>(nullptr, "WfGetPicHandleInfo(thePic as ptr,ByRef width as integer,"
                                         "ByRef height as integer,ByRef res as integer)");
    auto handle = std::make_unique<QD::PicHandle>();
    handle->frame = QRect(QPoint(0, 0), QSize(50, 100));
    handle->hRes = 144;
    // Handles::add returns the id by which the plug-in finds this picture handle; its frame gives
    // width and height, and hRes the resolution.
    const int32_t id = Handles::add(std::move(handle));
    int32_t w = 0, h = 0, res = 0;
    info(id, &w, &h, &res);
    EXPECT_EQ(w, 50);
    EXPECT_EQ(h, 100);
    EXPECT_EQ(res, 144);

    // A valid handle of another kind, which must not be read as a picture handle.
    const int32_t other = Handles::add(std::make_unique<DataHandle>());
    // Zero, a handle of the wrong kind, and an id never added are each refused; w and res show the
    // outputs stay as they were.
    for (intptr_t bad : {intptr_t(0), intptr_t(other), intptr_t(id + 1000)}) {
        w = h = res = -1;
        info(bad, &w, &h, &res);
        EXPECT_EQ(w, -1);
        EXPECT_EQ(res, -1);
    }
}

// Builds a big-endian colour table: the entry count minus one at offset 6, then for each colour
// its index followed by 16-bit red, green and blue. declaredSize lets a table claim more entries
// than it holds.
QByteArray colorTable(const QList<QRgb> &colors, int declaredSize = -1)
{
    QByteArray bytes(ColorTable::kHeaderSize + colors.size() * ColorTable::kEntrySize, '\0');
    auto *p = reinterpret_cast<uchar *>(bytes.data());
    qToBigEndian<quint16>(quint16(declaredSize >= 0 ? declaredSize : colors.size() - 1), p + 6);
    for (int i = 0; i < colors.size(); ++i) {
        uchar *e = p + 8 + i * 8;
        qToBigEndian<quint16>(quint16(i), e);
        // Multiplying by 257 widens 8 bits to 16 by repeating the byte, e.g. 0xAB becomes 0xABAB.
        qToBigEndian<quint16>(quint16(qRed(colors[i]) * 257), e + 2);
        qToBigEndian<quint16>(quint16(qGreen(colors[i]) * 257), e + 4);
        qToBigEndian<quint16>(quint16(qBlue(colors[i]) * 257), e + 6);
    }
    return bytes;
}

TEST_F(WeftkitImport, TableColoursAreReadWithoutChangingTheTable)
{
    auto tableColor = method<TableColor>(nullptr, "WfGetTableColor(table as integer,index as integer) as Color");
    const QByteArray bytes = colorTable({qRgb(0x12, 0x34, 0x56), qRgb(0xAB, 0xCD, 0xEF)});
    const int32_t table = Handles::add(std::make_unique<ColorTableHandle>(ColorTableHandle{bytes}));
    // Read twice to show a read leaves the table as it was, which the byte comparison below
    // confirms.
    EXPECT_EQ(tableColor(table, 1), 0xABCDEFu);
    EXPECT_EQ(tableColor(table, 1), 0xABCDEFu);
    EXPECT_EQ(tableColor(table, 0), 0x123456u);
    EXPECT_EQ(Handles::find<ColorTableHandle>(table)->bytes, bytes);
    // Outside the table, past its bytes, or not a table.
    const int32_t overclaiming = Handles::add(std::make_unique<ColorTableHandle>(ColorTableHandle{colorTable(
        {qRgb(1, 2, 3)}, 200)}));
    EXPECT_EQ(tableColor(table, 2), 0u);
    EXPECT_EQ(tableColor(table, -1), 0u);
    // Index 1 is within the declared count but past the stored bytes, and answers 0.
    EXPECT_EQ(tableColor(overclaiming, 1), 0u);
    EXPECT_EQ(tableColor(overclaiming, 0), 0x010203u);
    // A region handle is not a colour table, and answers 0 as handle 0 does.
    EXPECT_EQ(tableColor(Handles::add(std::make_unique<Region>(Region{QRegion(0, 0, 2, 2)})), 0), 0u);
    EXPECT_EQ(tableColor(0, 0), 0u);
}

// An image element: rectangle, depth, colour-table block, pixel rows.
QByteArray imageElement(int w, int h, int depth, const QByteArray &table, const QByteArray &pixels,
                        quint32 tableSize = 0xFFFFFFFF)
{
    // The header is the rectangle as four big-endian int16 values (top 2, left 3, bottom 2 + h,
    // right 3 + w), then depth at offset 8 and the table block's length as a uint32 at 10. The
    // width and height are derived as right minus left and bottom minus top.
    QByteArray bytes(14, '\0');
    auto *p = reinterpret_cast<uchar *>(bytes.data());
    qToBigEndian<qint16>(2, p);
    qToBigEndian<qint16>(3, p + 2);
    qToBigEndian<qint16>(qint16(2 + h), p + 4);
    qToBigEndian<qint16>(qint16(3 + w), p + 6);
    qToBigEndian<qint16>(qint16(depth), p + 8);
    // 0xFFFFFFFF means "use the real table length"; any other value lets a test declare a length
    // that does not match the bytes.
    qToBigEndian<quint32>(tableSize == 0xFFFFFFFF ? quint32(table.size()) : tableSize, p + 10);
    return bytes + table + pixels;
}

QByteArray greyTable()
{
    // Entry i is the grey (i, i, i), so an 8-bit index reads back as its own grey level.
    QList<QRgb> greys;
    for (int i = 0; i < 256; ++i)
        greys << qRgb(i, i, i);
    return colorTable(greys);
}

TEST_F(WeftkitImport, ImageElementsAreReadOneAfterAnother)
{
    auto read = method<ReadElement>(nullptr, "WfReadOldImageElement(refNum as int16,byRef position as integer) "
                                             "as picture");
    // 10 x 10 at 8 bits, rows of 12 bytes, each pixel its grey level x + 10 y.
    QByteArray grey;
    for (int y = 0; y < 10; ++y) {
        // The two bytes past the tenth pixel of each row are padding (0xEE), which must be skipped
        // and never shown.
        for (int x = 0; x < 12; ++x)
            grey += char(x < 10 ? x + 10 * y : 0xEE);
    }
    // 3 x 2 at 32 bits (alpha, red, green, blue), its table block still there to skip.
    QByteArray direct;
    // Each pixel is 0, i × 40, 0x80, 255 − i, so pixel (2, 1), i = 5, is (200, 0x80, 250).
    for (int i = 0; i < 6; ++i)
        direct += QByteArray("\x00", 1) + char(i * 40) + char(0x80) + char(255 - i);
    const QByteArray first = imageElement(10, 10, 8, greyTable(), grey);
    // The four lead bytes put the first element at position 4.
    const QByteArray file = QByteArray("lead") + first + imageElement(3, 2, 32, greyTable(), direct);
    const int16_t refNum = rt().openFile(written(QStringLiteral("old.doc"), file));
    ASSERT_GT(refNum, 0);

    int32_t position = 4;
    const WfPicture a = read(refNum, &position);
    ASSERT_NE(a, 0);
    // After a read the position points just past the element, ready for the next one.
    EXPECT_EQ(position, 4 + first.size());
    const QImage ai = rt().picture(a);
    ASSERT_EQ(ai.size(), QSize(10, 10));
    EXPECT_EQ(ai.pixel(0, 0) & 0xFFFFFF, 0u);
    // Pixel (9, 9) is grey 9 + 10 × 9 = 99, and (3, 7) below is 3 + 70 = 73.
    EXPECT_EQ(ai.pixel(9, 9), qRgb(99, 99, 99));
    EXPECT_EQ(ai.pixel(3, 7), qRgb(73, 73, 73));

    const WfPicture b = read(refNum, &position);
    ASSERT_NE(b, 0);
    EXPECT_EQ(position, file.size());
    const QImage bi = rt().picture(b);
    ASSERT_EQ(bi.size(), QSize(3, 2));
    EXPECT_EQ(bi.pixel(0, 0), qRgb(0, 0x80, 255));
    EXPECT_EQ(bi.pixel(2, 1), qRgb(200, 0x80, 250));

    // At the end of the file: nothing, and the position stays.
    EXPECT_EQ(read(refNum, &position), 0);
    EXPECT_EQ(position, file.size());
}

TEST_F(WeftkitImport, SmallDepthsTakeTheEntriesTheTableHolds)
{
    auto read = method<ReadElement>(nullptr, "WfReadOldImageElement(refNum as int16,byRef position as integer) "
                                             "as picture");
    struct Case
    {
        int depth;
        QByteArray row; // one row of four pixels: indexes 0, 1, 2, 3 (or colours at 16 bits)
        QList<QRgb> expected;
    };
    const QByteArray table = colorTable({qRgb(10, 20, 30), qRgb(40, 50, 60), qRgb(70, 80, 90)});
    // At depth 1, 0x50 is bits 0101, indexes 0, 1, 0, 1. At depth 2, 0x1B is 00 01 10 11, indexes
    // 0 to 3, as are the nibbles of 0x01 0x23 at depth 4. At 16 bits, 5-bit channels of 31 give
    // 255, so 0x7C00 is red, 0x03E0 green, 0x001F blue and 0x7FFF white.
    const QList<Case> cases = {
        {1, QByteArray("\x50\0\0\0", 4), {qRgb(10, 20, 30), qRgb(40, 50, 60), qRgb(10, 20, 30), qRgb(40, 50, 60)}},
        // The fourth index is past the three entries: the starting ramp's black.
        {2, QByteArray("\x1B\0\0\0", 4), {qRgb(10, 20, 30), qRgb(40, 50, 60), qRgb(70, 80, 90), qRgb(0, 0, 0)}},
        {4, QByteArray("\x01\x23\0\0", 4), {qRgb(10, 20, 30), qRgb(40, 50, 60), qRgb(70, 80, 90), qRgb(204, 204, 204)}},
        {16, QByteArray("\x7C\x00\x03\xE0\x00\x1F\x7F\xFF", 8),
         {qRgb(255, 0, 0), qRgb(0, 255, 0), qRgb(0, 0, 255), qRgb(255, 255, 255)}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.depth);
        const int16_t refNum = rt().openFile(
            written(QStringLiteral("d%1").arg(c.depth), imageElement(4, 1, c.depth, table, c.row)));
        int32_t position = 0;
        const WfPicture pic = read(refNum, &position);
        ASSERT_NE(pic, 0);
        const QImage image = rt().picture(pic);
        for (int x = 0; x < 4; ++x)
            EXPECT_EQ(image.pixel(x, 0), c.expected[x]) << x;
    }
}

TEST_F(WeftkitImport, UntrustworthyImageElementsAnswerNil)
{
    auto read = method<ReadElement>(nullptr, "WfReadOldImageElement(refNum as int16,byRef position as integer) "
                                             "as picture");
    const QByteArray row(4, '\x01');
    struct Case
    {
        const char *name;
        QByteArray bytes;
    };
    QByteArray negative = imageElement(4, 1, 8, {}, row);
    // Right becomes -5, so the width, right minus left, is -8.
    qToBigEndian<qint16>(-5, negative.data() + 6);
    QByteArray tooWide = imageElement(4, 1, 8, {}, row);
    // Right becomes 20000, a width of 19997.
    qToBigEndian<qint16>(20000, tooWide.data() + 6);
    QByteArray overCap = imageElement(4, 1, 32, {}, row);
    qToBigEndian<qint16>(16000, overCap.data() + 6);
    // Right and bottom of 16000 give about 15997 x 15998 pixels at 32 bits, over the pixel cap.
    qToBigEndian<qint16>(16000, overCap.data() + 4);
    // Besides bad sizes and depths, the table length may be huge or run past the file, and the
    // table, pixel rows or 14-byte header may stop short.
    const QList<Case> cases = {
        {"depth 3", imageElement(4, 1, 3, {}, row)},
        {"depth 0", imageElement(4, 1, 0, {}, row)},
        {"depth 64", imageElement(4, 1, 64, {}, row)},
        {"empty width", imageElement(0, 1, 8, {}, row)},
        {"negative width", negative},
        {"wider than allowed", tooWide},
        {"more pixels than allowed", overCap},
        {"huge table block", imageElement(4, 1, 8, {}, row, 0xFFFFFF00)},
        {"table cut short", imageElement(4, 1, 8, greyTable(), {}).left(500)},
        {"table block past the end", imageElement(4, 1, 8, greyTable(), row, quint32(greyTable().size()) + 5000)},
        {"pixels cut short", imageElement(4, 2, 8, greyTable(), row)},
        {"header cut short", imageElement(4, 1, 8, {}, row).left(9)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const int16_t refNum = rt().openFile(written(QLatin1String(c.name), c.bytes));
        int32_t position = 0;
        EXPECT_EQ(read(refNum, &position), 0);
        // Even on refusal, the position stays within the file's bytes.
        EXPECT_GE(position, 0);
        EXPECT_LE(position, c.bytes.size());
    }
    int32_t position = 0;
    // File 0 and file 1234, never opened, answer nil without moving the position.
    EXPECT_EQ(read(0, &position), 0);
    EXPECT_EQ(read(1234, &position), 0);
    EXPECT_EQ(position, 0);
    // A negative starting position is refused, even for an element that would otherwise read.
    position = -4;
    EXPECT_EQ(read(rt().openFile(written(QStringLiteral("ok"), imageElement(4, 1, 8, {}, row))), &position), 0);
    // A null position pointer answers nil.
    EXPECT_EQ(read(1, nullptr), 0);
}

TEST_F(WeftkitImport, PrintSettingsArePassedOver)
{
    auto read = method<ReadPrint>(nullptr, "WfReadOldPrintSettings(refNum as int16,byRef position as integer,"
                                           "byRef lastError as int16) as string");
    // 130 bytes, so reading 120 from position 6 ends at 126 and leaves only 4 for a second read.
    const int16_t refNum = rt().openFile(written(QStringLiteral("print"), QByteArray(130, '\x05')));
    int32_t position = 6;
    int16_t lastError = 77;
    const WfString s = read(refNum, &position, &lastError);
    EXPECT_TRUE(rt().hasString(s));
    EXPECT_EQ(rt().takeString(s), QByteArray());
    // The settings are passed over, not returned: the string is empty, the position moves 120
    // bytes, and lastError keeps its 77.
    EXPECT_EQ(position, 126);
    EXPECT_EQ(lastError, 77);

    // Four bytes short: the position ends after them and the error says so.
    rt().takeString(read(refNum, &position, &lastError));
    EXPECT_EQ(position, 130);
    // With only 4 of 120 bytes left, the position stops at the file's end and lastError is set to
    // -39.
    EXPECT_EQ(lastError, -39);
    lastError = 0;
    position = 0;
    // File 999 was never opened: lastError gets the same -39 and the position does not move.
    rt().takeString(read(999, &position, &lastError));
    EXPECT_EQ(lastError, -39);
    EXPECT_EQ(position, 0);
}

} // namespace
