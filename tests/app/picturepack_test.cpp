#include <gtest/gtest.h>

#include <QColorSpace>
#include <QCommonStyle>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QImageReader>
#include <QProcess>
#include <QTemporaryDir>

#include "runtime/picturepack.h"
#include "runtime/pngreader.h"

// The packs compiled into the program's libraries.
void addPackedPictures_pictures();
void addPackedPictures_tabstrip();
void addPackedPictures_commonstyle();

namespace {

QImage decoded(const QString &file)
{
    QImageReader reader(file, "png");
    reader.setAutoDetectImageFormat(false);
    return reader.read();
}

// Everything of a picture a caller can see.
void expectSamePicture(const QImage &packed, const QImage &read, const QString &name)
{
    ASSERT_FALSE(packed.isNull()) << qPrintable(name);
    EXPECT_EQ(packed.format(), read.format()) << qPrintable(name);
    EXPECT_EQ(packed, read) << qPrintable(name);
    EXPECT_EQ(packed.colorTable(), read.colorTable()) << qPrintable(name);
    EXPECT_EQ(packed.dotsPerMeterX(), read.dotsPerMeterX()) << qPrintable(name);
    EXPECT_EQ(packed.dotsPerMeterY(), read.dotsPerMeterY()) << qPrintable(name);
    EXPECT_EQ(packed.textKeys(), read.textKeys()) << qPrintable(name);
    for (const QString &key : read.textKeys())
        EXPECT_EQ(packed.text(key), read.text(key)) << qPrintable(name);
}

// Every picture packed when the program was built is the picture the PNG reader gives
// for its file, and readPng hands it over without reading the file.
TEST(PicturePack, EveryPackedPictureIsThePictureOfItsFile)
{
    addPackedPictures_pictures();
    addPackedPictures_tabstrip();
    const struct
    {
        const char *folder;
        const char *resources;
        bool suffix;
    } packs[] = {{"pictures", ":/pictures/", true}, {"tabstrip", ":/tabstrip/", false}};
    for (const auto &pack : packs) {
        const QDir folder(QStringLiteral(OCULORA_RESOURCES_DIR "/") + QLatin1String(pack.folder));
        const QStringList files = folder.entryList({QStringLiteral("*.png")}, QDir::Files);
        ASSERT_FALSE(files.isEmpty()) << pack.folder;
        for (const QString &file : files) {
            const QString name =
                QLatin1String(pack.resources) + (pack.suffix ? file : QFileInfo(file).completeBaseName());
            expectSamePicture(Runtime::readPng(name), decoded(folder.filePath(file)), name);
        }
    }
}

// Qt's own pictures, packed from its resources, text and all; the pixels are the
// program's read-only data, not a copy made at each call.
TEST(PicturePack, QtsStylePicturesArePackedAsQtHasThem)
{
    const QCommonStyle style; // puts Qt's style pictures among the resources
    addPackedPictures_commonstyle();
    const QString folder = QStringLiteral(":/qt-project.org/styles/commonstyle/images/");
    for (const char *name : {"trash-16.png", "trash-32.png", "newdirectory-128.png", "toolbar-ext-h-rtl-8.png",
                             "diropen-32.png"}) {
        const QString resource = folder + QLatin1String(name);
        expectSamePicture(Runtime::packedPicture(resource), decoded(resource), resource);
    }
    const QString plain = folder + QStringLiteral("newdirectory-128.png");
    EXPECT_EQ(Runtime::packedPicture(plain).constBits(), Runtime::packedPicture(plain).constBits());
    // A change copies the pixels and leaves the packed ones as they were.
    QImage changed = Runtime::packedPicture(plain);
    changed.fill(Qt::red);
    EXPECT_EQ(Runtime::packedPicture(plain), decoded(plain));
    EXPECT_TRUE(Runtime::packedPicture(folder + QStringLiteral("no-such-picture.png")).isNull());
}

// The packer gives a pack for plain 8-bit pictures, and refuses what a pack could not
// give back as the reader does (16 bits, a colour space, an offset), or a file it cannot
// read, unless told the files are optional.
TEST(PicturePack, PackerRefusesWhatItCannotGiveBack)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QDir dir(folder.path());
    QImage plain(3, 2, QImage::Format_ARGB32);
    plain.fill(qRgba(1, 2, 3, 4));
    ASSERT_TRUE(plain.save(dir.filePath(QStringLiteral("plain.png")), "PNG"));
    ASSERT_TRUE(plain.convertToFormat(QImage::Format_RGBA64).save(dir.filePath(QStringLiteral("deep.png")), "PNG"));
    QImage coloured = plain;
    coloured.setColorSpace(QColorSpace(QColorSpace::AdobeRgb));
    ASSERT_TRUE(coloured.save(dir.filePath(QStringLiteral("coloured.png")), "PNG"));
    QImage placed = plain;
    placed.setOffset(QPoint(5, 7));
    ASSERT_TRUE(placed.save(dir.filePath(QStringLiteral("placed.png")), "PNG"));

    const struct
    {
        QStringList files;
        bool optional;
        int status;
    } cases[] = {
        {{QStringLiteral("plain.png")}, false, 0},
        {{QStringLiteral("plain.png"), QStringLiteral("deep.png")}, false, 1},
        {{QStringLiteral("coloured.png")}, false, 1},
        {{QStringLiteral("placed.png")}, false, 1},
        {{QStringLiteral("plain.png"), QStringLiteral("missing.png")}, false, 1},
        {{QStringLiteral("plain.png"), QStringLiteral("missing.png")}, true, 0},
    };
    for (const auto &c : cases) {
        const QString output = dir.filePath(QStringLiteral("pack.cpp"));
        QFile::remove(output);
        QStringList arguments;
        if (c.optional)
            arguments << QStringLiteral("--optional");
        arguments << output << QStringLiteral("test") << QStringLiteral(":/test");
        for (const QString &file : c.files)
            arguments << file + u'=' + dir.filePath(file);
        QProcess packer;
        packer.start(QStringLiteral(OCULORA_PACKPICTURES), arguments);
        ASSERT_TRUE(packer.waitForFinished(60000));
        EXPECT_EQ(packer.exitCode(), c.status)
            << qPrintable(c.files.join(u' ')) << packer.readAllStandardError().constData();
        // Nothing is left behind by a refusal.
        EXPECT_EQ(QFile::exists(output), c.status == 0) << qPrintable(c.files.join(u' '));
        if (c.status == 0) {
            QFile pack(output);
            ASSERT_TRUE(pack.open(QIODevice::ReadOnly));
            const QByteArray source = pack.readAll();
            EXPECT_TRUE(source.contains("{\":/test/plain.png\", QImage::Format(5), 3, 2, 12, 3780, 3780,"))
                << source.left(400).constData();
            EXPECT_FALSE(source.contains("missing"));
        }
    }
}

} // namespace
