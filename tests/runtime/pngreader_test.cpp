#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>

#include "runtime/pngreader.h"

namespace {

QImage picture(QRgb colour, int size)
{
    QImage image(size, size, QImage::Format_ARGB32);
    image.fill(colour);
    return image;
}

// A file that is no PNG, whatever its name, reads as nothing, as a missing one does.
TEST(PngReader, ReadsOnlyPng)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString png = folder.filePath(QStringLiteral("a.png"));
    const QString bmp = folder.filePath(QStringLiteral("b.png"));
    ASSERT_TRUE(picture(qRgba(10, 20, 30, 255), 4).save(png, "PNG"));
    ASSERT_TRUE(picture(qRgba(10, 20, 30, 255), 4).save(bmp, "BMP"));
    EXPECT_EQ(Runtime::readPng(png).convertToFormat(QImage::Format_ARGB32), picture(qRgba(10, 20, 30, 255), 4));
    EXPECT_TRUE(Runtime::readPng(bmp).isNull());
    EXPECT_TRUE(Runtime::readPng(folder.filePath(QStringLiteral("missing.png"))).isNull());
}

// A preloaded folder's files are handed over as the preload read them; a file the
// preload did not see is read when asked for.
TEST(PngReader, PreloadedFilesAreHandedOverAndOthersRead)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QDir dir(folder.path());
    ASSERT_TRUE(picture(qRgba(200, 0, 0, 255), 8).save(dir.filePath(QStringLiteral("red")), "PNG"));
    ASSERT_TRUE(picture(qRgba(0, 0, 200, 128), 16).save(dir.filePath(QStringLiteral("blue.png")), "PNG"));
    ASSERT_TRUE(QFile(dir.filePath(QStringLiteral("notes.txt"))).open(QIODevice::WriteOnly));

    Runtime::preloadPngFolders({folder.path()});
    // Waits for the preload.
    EXPECT_EQ(Runtime::readPng(dir.filePath(QStringLiteral("blue.png"))).convertToFormat(QImage::Format_ARGB32),
              picture(qRgba(0, 0, 200, 128), 16));
    ASSERT_TRUE(QFile::remove(dir.filePath(QStringLiteral("red"))));
    ASSERT_TRUE(picture(qRgba(0, 200, 0, 255), 2).save(dir.filePath(QStringLiteral("late.png")), "PNG"));

    EXPECT_EQ(Runtime::readPng(dir.filePath(QStringLiteral("red"))).convertToFormat(QImage::Format_ARGB32),
              picture(qRgba(200, 0, 0, 255), 8));
    EXPECT_TRUE(Runtime::readPng(dir.filePath(QStringLiteral("notes.txt"))).isNull());
    EXPECT_EQ(Runtime::readPng(dir.filePath(QStringLiteral("late.png"))).size(), QSize(2, 2));
}

} // namespace
