#include <gtest/gtest.h>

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

} // namespace
