/*
 * Checks how LittleMiscButton hit-tests and tracks a press, using a button built from one piece of
 * artwork and three masks. Each test makes a fresh button at (10, 20) through makeButton, so (12,
 * 22) is always a point inside it. The tests then feed it mouse calls in a set order and check
 * both the booleans those calls return and the clicked() and toggle() flags they leave behind.
 * Between them they cover the button's size, its inclusive far edges, hiding, dragging, moving
 * off, and a release away from the button.
 */
#include <gtest/gtest.h>

#include <QImage>

#include "controls/littlemiscbutton.h"
#include "controls/tabstrippictures.h"

namespace {

// The offset of (10, 20) keeps the button away from the origin, so a point one left of it or one
// above it is still a real coordinate.
LittleMiscButton makeButton()
{
    using namespace TabStripPictures;
    LittleMiscButton button(closeBoxData(), closeBoxMask(), closeBoxMaskOver(), closeBoxMaskClicked());
    button.setX(10);
    button.setY(20);
    return button;
}

TEST(LittleMiscButton, TakesItsSizeFromItsArtwork)
{
    const LittleMiscButton button = makeButton();
    EXPECT_EQ(button.width(), TabStripPictures::closeBoxData().width());
    EXPECT_EQ(button.height(), TabStripPictures::closeBoxData().height());
    EXPECT_GT(button.width(), 0);
}

TEST(LittleMiscButton, BothFarEdgesHit)
{
    const LittleMiscButton button = makeButton();
    // right is the origin plus the width, one column past the artwork, yet the table expects it to
    // hit: the hit range includes both ends. For a width w, columns 10 through 10 + w all hit.
    const int right = 10 + button.width();
    const int bottom = 20 + button.height();
    struct Row { const char *name; int x, y; bool hit; };
    const Row rows[] = {
        {"top left corner", 10, 20, true},
        {"far corner", right, bottom, true},
        {"one right of the far edge", right + 1, bottom, false},
        {"one below the far edge", right, bottom + 1, false},
        {"one left of the left edge", 9, 25, false},
        {"one above the top edge", 15, 19, false},
    };
    for (const Row &row : rows)
        EXPECT_EQ(button.hit(row.x, row.y), row.hit) << row.name;
}

// Hiding stops hit, press, drag and move, but the press taken before stays in place until mouseUp
// clears it.
TEST(LittleMiscButton, InvisibleIgnoresEverythingButTheRelease)
{
    LittleMiscButton button = makeButton();
    ASSERT_TRUE(button.mouseMove(12, 22));
    ASSERT_TRUE(button.mouseDown(12, 22));
    button.setVisible(false);
    EXPECT_FALSE(button.hit(12, 22));
    EXPECT_FALSE(button.mouseDown(12, 22));
    EXPECT_FALSE(button.mouseDrag(0, 0));
    EXPECT_FALSE(button.mouseMove(0, 0));
    EXPECT_TRUE(button.clicked());
    EXPECT_TRUE(button.toggle());
    EXPECT_FALSE(button.mouseUp(0, 0));
    EXPECT_FALSE(button.clicked());
}

TEST(LittleMiscButton, DragFollowsThePointerOnAndOff)
{
    LittleMiscButton button = makeButton();
    ASSERT_TRUE(button.mouseDown(12, 22));
    // Dragging off reports false and drops clicked; dragging back on restores it, so a drag keeps
    // the press alive.
    EXPECT_FALSE(button.mouseDrag(100, 100));
    EXPECT_FALSE(button.clicked());
    EXPECT_TRUE(button.mouseDrag(12, 22));
    EXPECT_TRUE(button.clicked());
}

TEST(LittleMiscButton, MovingOffReleasesThePressForGood)
{
    LittleMiscButton button = makeButton();
    ASSERT_TRUE(button.mouseDown(12, 22));
    // toggle was never set, so leaving reports no change but still drops the press
    EXPECT_FALSE(button.mouseMove(100, 100));
    EXPECT_FALSE(button.clicked());
    // Moving back on reports a change, but clicked stays false, so a move does not bring back a
    // press the way a drag does.
    EXPECT_TRUE(button.mouseMove(12, 22));
    EXPECT_FALSE(button.clicked());
}

TEST(LittleMiscButton, ReleaseNowhereTellsWhetherThePointerWasOver)
{
    LittleMiscButton over = makeButton();
    over.mouseMove(12, 22);
    over.mouseDown(12, 22);
    // (-1, -1) lies outside, yet the release returns true because the pointer was over the button;
    // it also clears toggle and clicked.
    EXPECT_TRUE(over.mouseUp(-1, -1));
    EXPECT_FALSE(over.toggle());
    EXPECT_FALSE(over.clicked());

    LittleMiscButton away = makeButton();
    away.mouseMove(200, 200);
    EXPECT_FALSE(away.mouseUp(-1, -1));
}

TEST(LittleMiscButton, NoArtworkIsNeverHit)
{
    // Empty images give the button no size, so not even its own origin hits.
    LittleMiscButton button{QImage(), QImage(), QImage(), QImage()};
    EXPECT_FALSE(button.hit(0, 0));
    EXPECT_FALSE(button.mouseDown(0, 0));
}

} // namespace
