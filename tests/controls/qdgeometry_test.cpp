/*
 * Tests the 16-bit point and rectangle types and their drawing calls. Rectangles are built from
 * left, top, width and height but kept as four signed 16-bit edges. Points pack their two
 * coordinates into one 32-bit value. Drawing goes to a painter set as the current port and does
 * nothing while no port is set.
 */
#include <gtest/gtest.h>

#include <QDataStream>
#include <QPainter>

#include "controls/qdpoint.h"
#include "controls/qdrect.h"
#include "controls/quickdraw.h"

namespace {

struct Edges
{
    int left, top, right, bottom;
};

// Compares all four edges and tags any failure with the case name.
void expectEdges(const QDRect &r, Edges e, const char *name = "")
{
    EXPECT_EQ(r.Left(), e.left) << name;
    EXPECT_EQ(r.Top(), e.top) << name;
    EXPECT_EQ(r.Right(), e.right) << name;
    EXPECT_EQ(r.Bottom(), e.bottom) << name;
}

TEST(QDRect, RecordLayoutAndSixteenBitFields)
{
    const QDRect r(10, 20, 30, 40);
    expectEdges(r, {10, 20, 40, 60});
    EXPECT_EQ(r.Width(), 30);
    EXPECT_EQ(r.Height(), 40);
    // The record holds the four edges in the order top, left, bottom, right, each as two
    // big-endian bytes: 20, 10, 60, 40.
    const std::array<uchar, 8> bytes{0, 20, 0, 10, 0, 60, 0, 40};
    EXPECT_EQ(r.RectPtr(), bytes);
    EXPECT_EQ(r.TopLeft().H(), 10);
    EXPECT_EQ(r.TopLeft().V(), 20);
    EXPECT_EQ(r.BottomRight().H(), 40);
    EXPECT_EQ(r.BottomRight().V(), 60);

    QDRect wide;
    // 40000 does not fit a signed 16-bit field, so it reads back as 40000 − 65536 = −25536.
    wide.setRight(40000);
    EXPECT_EQ(wide.Right(), 40000 - 65536);
    EXPECT_TRUE(QDRect(bytes).IsEqual(r));
}

TEST(QDPoint, PackedValues)
{
    // The vertical coordinate sits in the high 16 bits and the horizontal one in the low 16. A
    // horizontal −1 fills just the low half, giving 65535.
    EXPECT_EQ(QDPoint(3, 5).Value(), 5 * 65536 + 3);
    EXPECT_EQ(QDPoint(-1, 0).Value(), 65535);
    const QDPoint p(5 * 65536 + 3);
    EXPECT_EQ(p.H(), 3);
    EXPECT_EQ(p.V(), 5);
    // (1, 2) + (10, 20) − (1, 1) + (5, 5) ends at (15, 26). Delta subtracts its argument, so (15 −
    // 5, 26 − 6) packs as 20·65536 + 10.
    QDPoint q(1, 2);
    q.Add(QDPoint(10, 20));
    q.Subtract(QDPoint(1, 1));
    q.Add(5, 5);
    EXPECT_EQ(q.H(), 15);
    EXPECT_EQ(q.V(), 26);
    const QDPoint d = q.Delta(QDPoint(5, 6));
    EXPECT_EQ(d.Value(), 20 * 65536 + 10);
}

struct RotCase
{
    const char *name;
    int angle;
    int h, v;
};

void PrintTo(const RotCase &row, std::ostream *out) { *out << row.name; }

class Rotation : public ::testing::TestWithParam<RotCase>
{};

// Rotating (110, 100) about (100, 100) by 90 gives (100, 90), which is upwards on a screen whose y
// grows downwards. GetRot returns a new point.
TEST_P(Rotation, TurnsAnticlockwiseOnScreen)
{
    const QDPoint p(110, 100);
    const QDPoint r = p.GetRot(QDPoint(100, 100), GetParam().angle);
    EXPECT_EQ(r.H(), GetParam().h);
    EXPECT_EQ(r.V(), GetParam().v);
    EXPECT_EQ(p.H(), 110) << "the point itself is unchanged";
}

INSTANTIATE_TEST_SUITE_P(QDPoint, Rotation,
                         ::testing::Values(RotCase{"by90", 90, 100, 90}, RotCase{"by180", 180, 90, 100},
                                           RotCase{"by270", 270, 100, 110}, RotCase{"by0", 0, 110, 100}),
                         [](const auto &info) { return std::string(info.param.name); });

// A 31-wide item in a 100 box starts at (100 − 31) / 2 = 34, with the half pixel dropped. An item
// as wide as its container takes the container's left edge.
TEST(QDRect, CentringFittingScaling)
{
    QDRect item(0, 0, 31, 20);
    item.CenterInRect(QDRect(0, 0, 100, 100));
    expectEdges(item, {34, 40, 65, 60}, "centred");

    QDRect asWide(7, 0, 100, 20);
    asWide.CenterInRect(QDRect(3, 0, 100, 100));
    EXPECT_EQ(asWide.Left(), 3);
    EXPECT_EQ(asWide.Right(), 103);

    // FitInRect is called on the container, changes its argument and reports the scale. 200×50 in
    // 100×50 scales by min(0.5, 1) = 0.5 to 100×25 and is centred at top (50 − 25) / 2 = 12.
    // Smaller items keep a scale of 1 and are only centred, and an empty item in an empty
    // container still gives 1.
    float scale = 0;
    QDRect big(0, 0, 200, 50);
    QDRect(0, 0, 100, 50).FitInRect(big, scale);
    EXPECT_FLOAT_EQ(scale, 0.5f);
    expectEdges(big, {0, 12, 100, 37}, "shrunk");

    QDRect small(0, 0, 10, 10);
    QDRect(0, 0, 100, 50).FitInRect(small, scale);
    EXPECT_FLOAT_EQ(scale, 1.0f);
    expectEdges(small, {45, 20, 55, 30}, "kept");

    QDRect tall(0, 0, 20, 50); // as tall as the container: scaled by 1.0
    QDRect(0, 0, 100, 50).FitInRect(tall, scale);
    EXPECT_FLOAT_EQ(scale, 1.0f);
    expectEdges(tall, {40, 0, 60, 50}, "asTall");

    QDRect empty(0, 0, 0, 0);
    QDRect(0, 0, 0, 0).FitInRect(empty, scale); // no division by zero
    EXPECT_FLOAT_EQ(scale, 1.0f);

    // Edges 3..8 halve to 1..3, which matches a left of 1.5 and a width of 2.5, each rounded down.
    // The centre of a 5×7 rectangle at 10 is (10 + 5/2, 10 + 7/2) = (12, 13).
    expectEdges(QDRect(3, 3, 5, 5).GetScaled(0.5), {1, 1, 3, 3}, "scaled");
    const QDPoint c = QDRect(10, 10, 5, 7).GetCenter();
    EXPECT_EQ(c.H(), 12);
    EXPECT_EQ(c.V(), 13);
}

// The hex bytes are 10, 20, 30, 40, read as top, left, bottom, right. Read little-endian, the
// first field becomes 0x0A00.
TEST(QDRect, ReadsBigEndianAndLittleEndianStreams)
{
    QByteArray bytes = QByteArray::fromHex("000A0014001E0028");
    QDataStream big(bytes);
    QDRect r;
    r.ReadFromBinaryStream(big);
    expectEdges(r, {20, 10, 40, 30});

    QDataStream little(bytes);
    little.setByteOrder(QDataStream::LittleEndian);
    r.ReadFromBinaryStream(little);
    EXPECT_EQ(r.Top(), 0x0A00);
}

TEST(QDRect, PlatformArithmetic)
{
    QDRect a(0, 0, 10, 10);
    a.Intersect(QDRect(5, 5, 10, 10));
    expectEdges(a, {5, 5, 10, 10}, "intersect");
    QDRect apart(0, 0, 10, 10);
    apart.Intersect(QDRect(20, 20, 5, 5));
    expectEdges(apart, {0, 0, 0, 0}, "apart");
    EXPECT_TRUE(apart.IsEmpty());

    QDRect u(0, 0, 10, 10);
    u.Union(QDRect(20, 5, 5, 20));
    expectEdges(u, {0, 0, 25, 25}, "union");

    QDRect inset(0, 0, 10, 10);
    inset.Inset(2, 3);
    expectEdges(inset, {2, 3, 8, 7}, "inset");
    // Insetting by 4 more would put left at 6, past right at 4, so the whole rectangle collapses
    // to zeros even though the vertical inset is 0.
    inset.Inset(4, 0);
    expectEdges(inset, {0, 0, 0, 0}, "insetToNothing");

    QDRect moved(1, 2, 3, 4);
    moved.Offset(10, 20);
    expectEdges(moved, {11, 22, 14, 26}, "offset");

    const QDRect box(0, 0, 10, 10);
    // The right and bottom edges lie outside the rectangle.
    EXPECT_TRUE(box.PointInRect(QDPoint(0, 0)));
    EXPECT_FALSE(box.PointInRect(QDPoint(10, 5)));
    EXPECT_FALSE(box.PointInRect(QDPoint(5, 10)));

    const QDRect wide(0, 0, 200, 100);
    // Angles go clockwise from the top, around the centre (100, 50), and follow the rectangle's
    // shape, so its top-right corner is 45 although the rectangle is not square.
    EXPECT_EQ(wide.PointToAngle(QDPoint(100, 0)), 0);
    EXPECT_EQ(wide.PointToAngle(QDPoint(200, 0)), 45);
    EXPECT_EQ(wide.PointToAngle(QDPoint(200, 50)), 90);
    EXPECT_EQ(wide.PointToAngle(QDPoint(100, 100)), 180);
    EXPECT_EQ(wide.PointToAngle(QDPoint(0, 50)), 270);

    // With true, the two packed corners are sorted into top-left and bottom-right; with false they
    // are kept as given.
    QDRect two(QDPoint(30, 40).Value(), QDPoint(10, 20).Value(), true);
    expectEdges(two, {10, 20, 30, 40}, "normalised");
    QDRect asIs(QDPoint(30, 40).Value(), QDPoint(10, 20).Value(), false);
    expectEdges(asIs, {30, 40, 10, 20}, "asIs");

    QDRect mapped(10, 10, 10, 10);
    // Mapping from 100×100 to a 200-wide, 50-high rectangle at x 100 doubles x, shifts it by 100
    // and halves y: 10..20 becomes 120..140 across and 5..10 down. A point scaled the same way
    // halves, but 1 × 0.5 is held at 1.
    mapped.Map(QDRect(0, 0, 100, 100), QDRect(100, 0, 200, 50));
    expectEdges(mapped, {120, 5, 140, 10}, "mapped");
    QDPoint size(10, 1);
    size.Scale(QDRect(0, 0, 100, 100), QDRect(0, 0, 50, 50));
    EXPECT_EQ(size.H(), 5);
    EXPECT_EQ(size.V(), 1) << "at least 1";
}

TEST(QDRect, DrawsInTheCurrentPort)
{
    QImage canvas(20, 20, QImage::Format_RGB32);
    canvas.fill(Qt::white);
    QPainter painter(&canvas);
    painter.setPen(QColor(255, 0, 0));
    QuickDraw::SetPort(&painter);
    // FrameRect on (2, 2, 6, 6) draws the edge pixels 2 to 7 and leaves the inside white. FillRect
    // on a 4-wide rectangle covers 10 to 13, in the red set on the painter. LineTo includes its
    // end pixel at x = 5.
    QDRect(2, 2, 6, 6).FrameRect();
    QDRect(10, 2, 4, 4).FillRect();
    QDRect(10, 10, 4, 4).InvertRect();
    QDPattern checker;
    checker.bits = {0xAA, 0x55, 0xAA, 0x55, 0xAA, 0x55, 0xAA, 0x55};
    QDRect(2, 12, 4, 4).FillRect(checker);
    QDPoint(0, 19).MoveTo();
    QDPoint(5, 19).LineTo();
    QuickDraw::SetPort(nullptr);
    QDRect(0, 0, 20, 20).FillRect(); // no port: nothing
    painter.end();

    const auto rgb = [&](int x, int y) { return canvas.pixel(x, y) & 0xFFFFFF; };
    EXPECT_EQ(rgb(2, 2), 0xFF0000u);
    EXPECT_EQ(rgb(7, 7), 0xFF0000u) << "the frame lies inside: last column and row";
    EXPECT_EQ(rgb(8, 8), 0xFFFFFFu);
    EXPECT_EQ(rgb(4, 4), 0xFFFFFFu);
    EXPECT_EQ(rgb(13, 5), 0xFF0000u);
    EXPECT_EQ(rgb(14, 5), 0xFFFFFFu);
    EXPECT_EQ(rgb(11, 11), 0x000000u) << "white inverted";
    EXPECT_NE(rgb(2, 12), rgb(3, 12)) << "the pattern alternates";
    EXPECT_EQ(rgb(5, 19), 0xFF0000u);
    EXPECT_EQ(rgb(6, 19), 0xFFFFFFu);
    EXPECT_EQ(rgb(0, 0), 0xFFFFFFu);
}

} // namespace
