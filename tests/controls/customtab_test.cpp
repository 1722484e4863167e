#include <gtest/gtest.h>

#include <QFontMetrics>
#include <QImage>
#include <QPainter>

#include "controls/customtab.h"
#include "controls/customtabglobals.h"
#include "controls/littlemiscbutton.h"
#include "controls/tabstrippictures.h"

using namespace TabStripPictures;

namespace {

const QString LongCaption = QStringLiteral("A caption long enough to need more than eighty pixels");

int edges()
{
    return leftTabOutline().width() + rightTabOutline().width();
}

int captionWidth(const QString &text)
{
    return CustomTabGlobals::stringWidth(text, 11, QStringLiteral("System"));
}

QImage icon(int w, int h)
{
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(Qt::red);
    return image;
}

TEST(CustomTab, OptimumLengthAddsItsParts)
{
    struct Row { const char *name; QString caption; QImage icon; bool closeBox; int expected; };
    const int closeRoom = closeBoxData().width();
    const Row rows[] = {
        {"icon only", QString(), icon(16, 16), false, edges() + 23},
        {"small icon still takes 16", QString(), icon(8, 8), false, edges() + 23},
        {"nothing", QString(), QImage(), false, edges() + 7},
        {"close box", QString(), QImage(), true, edges() + 7 + closeRoom},
        {"caption", QStringLiteral("User Cams"), QImage(), false, edges() + 7 + captionWidth(QStringLiteral("User Cams"))},
    };
    for (const Row &row : rows) {
        CustomTab tab(row.caption, row.icon, row.closeBox, 0);
        EXPECT_EQ(tab.optimumSize(), row.expected) << row.name;
        EXPECT_EQ(tab.width(), row.expected) << row.name << ": built at its optimum";
        EXPECT_EQ(tab.height(), CustomTab::thickness()) << row.name;
    }
}

TEST(CustomTab, LargeIconIsScaledOnceSmallOneKept)
{
    const QImage small = icon(16, 16);
    CustomTab keeps(QStringLiteral("a"), small, false, 0);
    EXPECT_EQ(keeps.icon().cacheKey(), small.cacheKey());

    CustomTab scales(QStringLiteral("a"), icon(32, 24), false, 0);
    EXPECT_EQ(scales.icon().size(), QSize(16, 16));
    EXPECT_EQ(qAlpha(scales.icon().pixel(8, 0)), 0) << "the room above the 16 x 12 picture is clear";
    EXPECT_EQ(scales.icon().pixel(8, 8) & 0xFFFFFF, 0xFF0000u);
}

TEST(CustomTab, LengthRequestsAreHeldBetweenEightyAndTheOptimum)
{
    CustomTab big(LongCaption, false, 0);
    const int optimum = big.optimumSize();
    ASSERT_GT(optimum, 120);
    CustomTab tiny(QString(), false, 0);
    const int tinyOptimum = tiny.optimumSize();
    ASSERT_LT(tinyOptimum, 80);

    struct Row { const char *name; CustomTab &tab; int request; int expected; };
    const Row rows[] = {
        {"below 80 gives 80", big, 50, 80},
        {"between is taken", big, 100, 100},
        {"above the optimum gives the optimum", big, optimum + 80, optimum},
        {"zero gives the optimum", big, 0, optimum},
        {"negative gives the optimum", big, -3, optimum},
        {"small optimum: a request gives 80", tiny, 100, 80},
        {"small optimum: zero gives it back", tiny, 0, tinyOptimum},
    };
    for (const Row &row : rows) {
        row.tab.setWidth(row.request);
        EXPECT_EQ(row.tab.width(), row.expected) << row.name;
    }
}

TEST(CustomTab, SameLengthRebuildsNothing)
{
    CustomTab tab(LongCaption, false, 0);
    tab.setWidth(100);
    const int builds = tab.buildCount();
    tab.setWidth(60);    // held at 80: a new length
    EXPECT_EQ(tab.buildCount(), builds + 1);
    tab.setWidth(70);    // held at 80 again
    EXPECT_EQ(tab.buildCount(), builds + 1);
    tab.setHeight(300);  // not the length of a horizontal tab
    EXPECT_EQ(tab.height(), CustomTab::thickness());
    tab.setCloseBox(false);
    EXPECT_EQ(tab.buildCount(), builds + 1);
}

TEST(CustomTab, VerticalTabsRunAlongY)
{
    for (int facing : {2, 3}) {
        CustomTab tab(QStringLiteral("User Cams"), true, facing);
        EXPECT_EQ(tab.width(), CustomTab::thickness()) << facing;
        EXPECT_EQ(tab.height(), tab.optimumSize()) << facing;
        tab.setWidth(200);
        EXPECT_EQ(tab.width(), CustomTab::thickness()) << facing;
        tab.setHeight(85);
        EXPECT_EQ(tab.height(), std::max(80, std::min(85, tab.optimumSize()))) << facing;
    }
    CustomTab east(QStringLiteral("x"), true, 2);
    CustomTab west(QStringLiteral("x"), true, 3);
    EXPECT_EQ(east.closeBoxButton()->y(), east.height() - rightTabOutline().width() - closeBoxData().width());
    EXPECT_EQ(west.closeBoxButton()->y(), rightTabOutline().width());
    EXPECT_EQ(west.closeBoxButton()->x(), east.closeBoxButton()->x() + 1);
}

TEST(CustomTab, HitIncludesBothFarEdgesOfAVisibleEnabledTab)
{
    CustomTab tab(QStringLiteral("Oculora Cams"), false, 0);
    tab.setX(30);
    tab.setY(4);
    const int right = 30 + tab.width();
    const int bottom = 4 + tab.height();
    EXPECT_TRUE(tab.hit(right, bottom));
    EXPECT_TRUE(tab.hit(30, 4));
    EXPECT_FALSE(tab.hit(right + 1, bottom));
    EXPECT_FALSE(tab.hit(right, bottom + 1));
    tab.setEnabled(false);
    EXPECT_FALSE(tab.hit(40, 10));
    tab.setEnabled(true);
    tab.setVisible(false);
    EXPECT_FALSE(tab.hit(40, 10));
}

class CloseBoxPress : public ::testing::Test
{
protected:
    CloseBoxPress()
        : tab(QStringLiteral("Cams"), true, 0)
    {
        tab.setX(100);
        const LittleMiscButton &box = *tab.closeBoxButton();
        onBox = QPoint(100 + box.x() + 2, box.y() + 2);
    }
    CustomTab tab;
    QPoint onBox;
    QPoint onFace{105, 10};
    QPoint outside{5, 5};
};

TEST_F(CloseBoxPress, ReleasedOverTheBoxCompletes)
{
    tab.mouseMove(onBox.x(), onBox.y());
    EXPECT_TRUE(tab.mouseDown(onBox.x(), onBox.y()));
    EXPECT_TRUE(tab.isClosing());
    EXPECT_TRUE(tab.mouseUp(onBox.x(), onBox.y()));
    EXPECT_FALSE(tab.isClosing());
}

TEST_F(CloseBoxPress, LeavingAndComingBackStillCompletes)
{
    tab.mouseMove(onBox.x(), onBox.y());
    tab.mouseDown(onBox.x(), onBox.y());
    EXPECT_TRUE(tab.mouseDrag(outside.x(), outside.y()));
    EXPECT_FALSE(tab.closeBoxButton()->clicked());
    EXPECT_TRUE(tab.mouseDrag(onBox.x(), onBox.y()));
    EXPECT_TRUE(tab.closeBoxButton()->clicked());
    EXPECT_TRUE(tab.mouseUp(onBox.x(), onBox.y()));
}

TEST_F(CloseBoxPress, ReleasedOffTheBoxDoesNot)
{
    tab.mouseMove(onBox.x(), onBox.y());
    tab.mouseDown(onBox.x(), onBox.y());
    tab.mouseDrag(onFace.x(), onFace.y());
    EXPECT_TRUE(tab.isClosing());
    EXPECT_FALSE(tab.mouseUp(onFace.x(), onFace.y()));
}

TEST_F(CloseBoxPress, DisabledTabTakesThePressButNotTheDrags)
{
    tab.setEnabled(false);
    EXPECT_TRUE(tab.mouseDown(onBox.x(), onBox.y()));
    EXPECT_FALSE(tab.mouseDrag(outside.x(), outside.y()));
    EXPECT_FALSE(tab.mouseMove(onBox.x(), onBox.y()));
}

TEST_F(CloseBoxPress, FacePressFollowsThePointerAndCompletesOnlyInside)
{
    EXPECT_TRUE(tab.mouseDown(onFace.x(), onFace.y()));
    EXPECT_FALSE(tab.isClosing());
    EXPECT_TRUE(tab.mouseDrag(onFace.x(), onFace.y()));
    EXPECT_TRUE(tab.isPressedLook());
    EXPECT_TRUE(tab.mouseDrag(outside.x(), outside.y()));
    EXPECT_FALSE(tab.isPressedLook());
    EXPECT_FALSE(tab.mouseUp(outside.x(), outside.y())) << "released outside the tab";

    tab.mouseDown(onFace.x(), onFace.y());
    EXPECT_TRUE(tab.mouseUp(onFace.x(), onFace.y()));
}

TEST(CustomTab, CaptionChanges)
{
    CustomTab tab(QStringLiteral("User Cams"), false, 0);
    const int builds = tab.buildCount();
    tab.setCaption(QStringLiteral("User Cams"));
    EXPECT_EQ(tab.buildCount(), builds) << "the same text rebuilds nothing";

    // A change of letter case alone is shown.
    tab.setCaption(QStringLiteral("USER CAMS"));
    EXPECT_EQ(tab.caption(), QStringLiteral("USER CAMS"));
    EXPECT_EQ(tab.shownCaption(), QStringLiteral("USER CAMS"));
    EXPECT_EQ(tab.buildCount(), builds + 1);

    // Another caption of the same pixel width still shows.
    tab.setCaption(QStringLiteral("ab"));
    if (captionWidth(QStringLiteral("ab")) == captionWidth(QStringLiteral("ba"))) {
        tab.setCaption(QStringLiteral("ba"));
        EXPECT_EQ(tab.shownCaption(), QStringLiteral("ba"));
    }
}

TEST(CustomTab, OptimumLengthShowsTheWholeCaption)
{
    const char *captions[] = {"Oculora Cams", "User Cams", "Third", "W", "iiii", "Disabled", "Zeta Eta Theta"};
    for (const char *caption : captions) {
        for (int facing = 0; facing < 4; ++facing) {
            for (bool closeBox : {false, true}) {
                CustomTab tab(QString::fromUtf8(caption), icon(12, 12), closeBox, facing);
                EXPECT_EQ(tab.shownCaption(), QString::fromUtf8(caption)) << caption << " facing " << facing;
            }
        }
    }
}

TEST(CustomTab, CaptionIsShortenedBeforeTheCloseBox)
{
    CustomTab tab(LongCaption, true, 0);
    EXPECT_EQ(tab.shownCaption(), LongCaption) << "whole at the optimum length";
    tab.setWidth(80);
    EXPECT_NE(tab.shownCaption(), LongCaption);
    EXPECT_TRUE(tab.shownCaption().endsWith(QChar(0x2026))) << qPrintable(tab.shownCaption());
    const int room = 80 - (edges() + 7 + closeBoxData().width());
    EXPECT_LE(captionWidth(tab.shownCaption()), room);
}

TEST(CustomTab, CaptionAndIconSitOnTheSameLinesInEveryFacing)
{
    const int ascent = QFontMetrics(CustomTabGlobals::font(QStringLiteral("System"), 11)).ascent();
    for (int facing = 0; facing < 4; ++facing) {
        CustomTab plain(QStringLiteral("Cams"), false, facing);
        EXPECT_EQ(plain.captionOrigin(), QPoint(leftTabOutline().width() + 3, (CustomTab::thickness() + ascent) / 2))
            << facing;
        CustomTab withIcon(QStringLiteral("Cams"), icon(12, 10), false, facing);
        EXPECT_EQ(withIcon.captionOrigin().x(), leftTabOutline().width() + 12 + 3) << facing;
    }
}

// What a tab looks like in the middle of its face, painted into a clear picture.
QRgb middleOf(CustomTab &tab, bool front)
{
    QImage image(tab.x() + tab.width() + 4, tab.y() + tab.height() + 8, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    tab.paint(p, front);
    return image.pixel(tab.x() + tab.width() / 2, tab.y() + 3);
}

TEST(CustomTab, VeilsShowTheState)
{
    CustomTab tab(QString(), false, 0);
    const int front = qGray(middleOf(tab, true));
    const int behind = qGray(middleOf(tab, false));
    EXPECT_LT(behind, front) << "a tab behind is greyed";
    tab.mouseDown(tab.x() + 10, 10);
    tab.mouseDrag(tab.x() + 10, 10);
    EXPECT_LT(qGray(middleOf(tab, false)), behind) << "pressed, it is darkened instead";
    tab.mouseUp(tab.x() + 10, 10);
    tab.setEnabled(false);
    EXPECT_GT(qGray(middleOf(tab, false)), behind) << "disabled, it is whitened";
    tab.setEnabled(true);
    tab.setVisible(false);
    EXPECT_EQ(qAlpha(middleOf(tab, true)), 0) << "an invisible tab draws nothing";
}

} // namespace
