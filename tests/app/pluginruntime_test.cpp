/*
 * Checks that each runtime entry refuses ids it did not issue or that belong to another kind,
 * returning its failure value, and that picture exchange copies and validates data. Lent pictures
 * appear as 32-bit world descriptions and cannot be released while locked. Built pictures must
 * pass a shape check and keep their own pixels.
 */
#include <gtest/gtest.h>

#include <QPainter>

#include "app/pluginruntime.h"

namespace {

// Every entry checks its ids: a nil, forged or other-kind id gets the failure value.
TEST(PluginRuntime, EntriesRefuseIdsTheyDoNotHold)
{
    PluginRuntime rt;
    QImage image(2, 2, QImage::Format_ARGB32);
    image.fill(Qt::red);
    const WfPicture pic = rt.addPicture(image);
    const WfArray array = rt.addArray({7, 8});
    const WfFolderItem item = rt.addFolderItem(QStringLiteral("/tmp/x"));
    QPainter *none = nullptr;

    // Zero, minus one and an id never issued are foreign to every table. The array and folder-item
    // ids are real ids, just not pictures, so each is skipped only for the calls of its own kind.
    for (int32_t bad : {0, -1, 999999, array, item}) {
        SCOPED_TRACE(bad);
        REALpictureDescription d{};
        rt.lockPicture(bad, &d);
        EXPECT_EQ(d.pictureType, WF_PICTURE_NONE);
        rt.unlockPicture(bad);
        EXPECT_EQ(rt.pictureMask(bad, true), 0);
        EXPECT_EQ(rt.selectGraphics(bad), none);
        // Preset to non-zero values so that only the false return marks the refusal.
        WfQDRect r{1, 2, 3, 4};
        EXPECT_FALSE(rt.controlBounds(bad, &r));
        EXPECT_EQ(rt.popupMenu(bad), 0);
        if (bad != array) {
            EXPECT_EQ(rt.arrayUBound(bad), -1);
            EXPECT_EQ(rt.arrayElement(bad, 0), 0);
        }
        char path[64] = "untouched";
        if (bad != item) {
            EXPECT_FALSE(rt.folderItemPath(bad, path, sizeof path));
        }
        EXPECT_EQ(rt.takeString(bad), QByteArray());
    }
    // The array {7, 8} has last index 1, so 1 reads 8, while 2 and -1 fall outside and read 0.
    EXPECT_EQ(rt.arrayUBound(array), 1);
    EXPECT_EQ(rt.arrayElement(array, 1), 8);
    EXPECT_EQ(rt.arrayElement(array, 2), 0);
    EXPECT_EQ(rt.arrayElement(array, -1), 0);
    // "/tmp/x" needs 7 bytes with its terminator, so 4 bytes fail and 16 succeed.
    char shortPath[4];
    EXPECT_FALSE(rt.folderItemPath(item, shortPath, sizeof shortPath));
    char path[16];
    ASSERT_TRUE(rt.folderItemPath(item, path, sizeof path));
    EXPECT_STREQ(path, "/tmp/x");
    EXPECT_EQ(rt.buildString(nullptr, 3), 0);
    EXPECT_EQ(rt.buildString(nullptr, -1), 0);
    // The picture outlives all the refused calls above it.
    EXPECT_TRUE(rt.hasPicture(pic));
}

TEST(PluginRuntime, LentPicturesAreWorldsAndBuiltOnesAreChecked)
{
    PluginRuntime rt;
    QImage rgb(3, 2, QImage::Format_RGB888);
    rgb.fill(Qt::blue);
    const WfPicture pic = rt.addPicture(rgb);
    REALpictureDescription d{};
    rt.lockPicture(pic, &d);
    EXPECT_EQ(d.pictureType, WF_PICTURE_WORLD);
    EXPECT_EQ(d.depth, 32);
    EXPECT_EQ(d.width, 3);
    // The RGB888 source is lent at depth 32, and QRgb 0xFF0000FF is opaque blue.
    EXPECT_EQ(static_cast<const QRgb *>(d.pixels)[0], 0xFF0000FFu);
    rt.releasePicture(pic); // refused while lent
    EXPECT_TRUE(rt.hasPicture(pic));
    rt.unlockPicture(pic);

    struct Case
    {
        const char *name;
        REALpictureDescription d;
    };
    uint32_t pixels[8] = {};
    // Each case breaks one rule of the good description at 88. For example, rows of 7 bytes are
    // too short for 2 pixels of 32 bits, which need 8.
    const Case refused[] = {
        {"not a world", {WF_PICTURE_VECTOR, pixels, 2, 2, 32, 8, nullptr, 0, 0}},
        {"no pixels", {WF_PICTURE_WORLD, nullptr, 2, 2, 32, 8, nullptr, 0, 0}},
        {"short rows", {WF_PICTURE_WORLD, pixels, 2, 2, 32, 7, nullptr, 0, 0}},
        {"no size", {WF_PICTURE_WORLD, pixels, 0, 2, 32, 8, nullptr, 0, 0}},
        {"odd depth", {WF_PICTURE_WORLD, pixels, 2, 2, 16, 8, nullptr, 0, 0}},
    };
    for (const Case &c : refused)
        EXPECT_EQ(rt.buildPicture(&c.d), 0) << c.name;
    EXPECT_EQ(rt.buildPicture(nullptr), 0);
    const REALpictureDescription good{WF_PICTURE_WORLD, pixels, 2, 2, 32, 8, nullptr, 0, 0};
    const WfPicture built = rt.buildPicture(&good);
    ASSERT_NE(built, 0);
    // The pixels were all zero at build time, so a later write to the source must not show.
    pixels[0] = 0xFFFFFFFF; // the host keeps its own copy
    EXPECT_EQ(rt.picture(built).pixel(0, 0), 0u);
}

} // namespace
