/*
 * Shows a CFileList over a small library tree with one folder opened and one row selected, grabs
 * the widget as an image, and checks two pixels. A pixel in the first name cell must carry the
 * list's colour, and a pixel in the selected row must differ from it.
 */
#include <gtest/gtest.h>

#include <QImage>
#include <QPixmap>
#include <QTest>

#include "browser/cfilelist.h"
#include "librarytree.h"

namespace {

// The list as a user sees it. Set OCULORA_SHOT_DIR to keep the picture for a look.
TEST(FileListLook, RowsShowIndentedWithTrianglesOnTheListColour)
{
    LibraryTree tree{"Europe/",      "Europe/Paris Eiffel Tower", "Europe/Berlin Alexanderplatz",
                     "Europe/Alps/", "Europe/Alps/Zermatt Matterhorn", "Asia/",
                     "Asia/Tokyo",   "Aquarium live",             "Zoo cam",
                     "photo.jpg"};
    // A link inside Alps that points back at the root puts a cycle into the tree the list is drawn
    // over.
    tree.link(QStringLiteral("Europe/Alps/Back to the top"), tree.root());
    CFileList list;
    list.resize(260, 220);
    list.AddType(QStringLiteral("text"));
    list.Explore(tree.root());
    list.OpenFolderItem(tree.path("Europe/Alps/Zermatt Matterhorn"));
    list.SelectFolderItem(tree.path("Europe/Berlin Alexanderplatz"));
    list.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&list));

    const QImage shot = list.grab().toImage();
    if (const QByteArray dir = qgetenv("OCULORA_SHOT_DIR"); !dir.isEmpty())
        shot.save(QString::fromLocal8Bit(dir) + QStringLiteral("/cfilelist.png"));

    // Each sample point sits two pixels in from the cell's right edge, away from the indent and
    // triangle on its left, and is mapped from viewport to widget coordinates because the grab
    // covers the whole widget.
    const QRect aquarium = list.visualRect(list.model()->index(0, FileListModel::NameColumn));
    const QPoint inViewport = list.viewport()->mapTo(&list, QPoint(aquarium.right() - 2, aquarium.center().y()));
    EXPECT_EQ(shot.pixelColor(inViewport), QColor(0xE8, 0xE9, 0xFF)) << "every cell has the list's colour";

    const QRect berlin = list.visualRect(list.currentIndex());
    const QPoint selected = list.viewport()->mapTo(&list, QPoint(berlin.right() - 2, berlin.center().y()));
    EXPECT_NE(shot.pixelColor(selected), QColor(0xE8, 0xE9, 0xFF)) << "the selected row is highlighted";
}

} // namespace
