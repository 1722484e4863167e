/*
 * Paints a TabStripModel into a transparent image sized from FakeTabStripHost and checks single
 * pixels against the separator pictures. The checks cover where the base line runs for each
 * facing, where the front tab breaks it, how an inactive host lightens the tab faces, and that a
 * new size takes effect only at the next paint. The model reads the host's size and flags when it
 * paints, so the tests change them between renders.
 */
#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

#include "controls/customtab.h"
#include "controls/tabstripmodel.h"
#include "controls/tabstrippictures.h"
#include "faketabstriphost.h"

using namespace TabStripPictures;

namespace {

QImage render(TabStripModel &model, const FakeTabStripHost &host)
{
    // The transparent fill lets drawn() count any pixel with nonzero alpha as painted by the
    // model.
    QImage image(host.size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    model.paint(p);
    return image;
}

bool drawn(const QImage &image, int x, int y)
{
    return qAlpha(image.pixel(x, y)) != 0;
}

TEST(TabStripPainting, BaseLineLiesAlongTheEdgeTowardsThePage)
{
    // For facing 0 the band fills the bottom depth rows: with a depth of 2, y 299 lies in it and y
    // 297 lies just above it; facings 1, 2 and 3 put the band at the top, left and right edge in
    // the same way.
    struct Row { int facing; QPoint onBand; QPoint offBand; };
    const int depth = tabSeparator().height();
    const Row rows[] = {
        {0, QPoint(150, 300 - 1), QPoint(150, 300 - depth - 1)},
        {1, QPoint(150, 0), QPoint(150, depth)},
        {2, QPoint(0, 150), QPoint(depth, 150)},
        {3, QPoint(300 - 1, 150), QPoint(300 - depth - 1, 150)},
    };
    for (const Row &row : rows) {
        FakeTabStripHost host;
        TabStripModel model(host);
        model.setFacing(row.facing);
        model.open();
        // Setting the size after open() works because the size is read only when painting, as the
        // resize test shows.
        host.size = QSize(300, 300);
        host.active = false;
        host.enabled = false;
        const QImage image = render(model, host);
        EXPECT_TRUE(drawn(image, row.onBand.x(), row.onBand.y())) << row.facing;
        EXPECT_FALSE(drawn(image, row.offBand.x(), row.offBand.y()))
            << row.facing << ": without tabs nothing but the base line, no wash";
    }
}

TEST(TabStripPainting, FrontTabJoinsThePageAndInactiveStripIsWashed)
{
    FakeTabStripHost host;
    TabStripModel model(host);
    model.open();
    model.appendTab(QStringLiteral("Alpha"));
    model.appendTab(QStringLiteral("Beta"));
    QImage image = render(model, host);
    const CustomTab &front = *model.tabs()[1];
    const CustomTab &behind = *model.tabs()[0];
    const int lineRow = host.size.height() - tabSeparator().height();
    const QRgb joined = image.pixel(front.x() + front.width() / 2, lineRow);
    const QRgb line = image.pixel(behind.x() + behind.width() / 3, lineRow);
    EXPECT_EQ(joined, tabTopMostSeparator().pixel(0, 0)) << "the base line gives way under the front tab";
    EXPECT_EQ(line, tabSeparator().pixel(0, 0));
    // x + 1 + w - 2 equals x + w - 1, the front tab's last column (89 for a tab at 10 that is 80
    // wide), where the plain base line is expected to show again.
    EXPECT_EQ(image.pixel(front.x() + 1 + front.width() - 2, lineRow), line) << "one pixel in from each end";

    const QRgb faceActive = image.pixel(front.x() + front.width() / 2, 4);
    host.active = false;
    image = render(model, host);
    EXPECT_GT(qGray(image.pixel(front.x() + front.width() / 2, 4)), qGray(faceActive));
}

TEST(TabStripPainting, ResizeIsNoticedAtTheNextPaint)
{
    FakeTabStripHost host;
    TabStripModel model(host);
    model.open();
    model.appendTab(QStringLiteral("A caption that makes a long tab"));
    model.appendTab(QStringLiteral("Another caption, just as long!"));
    render(model, host);
    const int before = model.tabs()[1]->width();
    host.size.setWidth(200);
    EXPECT_EQ(model.tabs()[1]->width(), before);
    render(model, host);
    EXPECT_LT(model.tabs()[1]->width(), before);
}

} // namespace
