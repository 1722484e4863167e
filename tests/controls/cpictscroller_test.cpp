/*
 * Checks CPictScroller, a view that shows a picture either fitted (scaled down, centred and framed
 * in black on a back colour) or at its natural size, moved by CPictScrollerBar scroll bars or by
 * dragging with the hand. Scaling a large fitted picture and reading a larger one from its
 * PictureSource happen off the GUI thread. Tests therefore render, wait for pictureReadPending()
 * and scalePending() to clear, and render again, spying on pictureScaled and largerPictureRefused
 * to count what happened. Placement tests compare pictureRect(), picX(), picY() and the bar ranges
 * with worked numbers, then probe rendered pixels for picture, frame and back colour; others cover
 * repaint areas, the decode budget, opening, clicks and showing or hiding.
 */
#include <gtest/gtest.h>

#include <mutex>
#include <vector>

#include <QApplication>
#include <QScreen>
#include <QSignalSpy>
#include <QTest>
#include <QThread>

#include "controls/cpictscroller.h"
#include "controls/cpictscrollerbar.h"
#include "controls/picturefit.h"
#include "decodebudget.h"
#include "controlstesting.h"
#include "fixtures/paintedarea.h"
#include "fixtures/scriptedserver.h"
#include "fixtures/transparentpictures.h"
#include "shared/picturecheck.h"

using namespace ControlsTesting;

namespace {

// The colour solidPicture fills with by default, 200,30,30 written as RGB.
const QRgb kPicture = 0xC81E1E;
const QRgb kBack = 0xFFFFFF;
// A picture large enough for its fit scale to be made off the GUI thread.
const QSize kLarge(3200, 1600);

// A fit-mode view on the back colour, holding the picture.
void fitInto(CPictScroller &view, QSize size, const QImage &picture)
{
    view.resize(size);
    view.SetBackColor(true, QColor(kBack));
    view.SetFitPicture(true);
    view.SetPicture(picture);
}

// The view as it finally looks: a fitted picture's first paint starts its scale off the
// GUI thread, and the view is drawn again once that has arrived.
QImage renderSettled(CPictScroller &view)
{
    // Two rounds are needed: the first paint starts reads and scales, a larger read that arrives
    // may need its own scale in the next paint, and only a third paint shows the final picture.
    render(&view);
    EXPECT_TRUE(Fixtures::waitUntil([&] { return !view.pictureReadPending() && !view.scalePending(); }));
    render(&view);
    EXPECT_TRUE(Fixtures::waitUntil([&] { return !view.scalePending(); }));
    return render(&view);
}

// The picture, drawn at r in the shot, shows whole: its corners and middle are its own
// colour; the frame lies one pixel outside it all round, and beyond that the back colour,
// wherever they fall inside the view.
void expectWholeInItsFrame(const QImage &shot, const QRect &r)
{
    const QRect view = shot.rect();
    // Clipping to the view lets a picture drawn partly outside it, at a negative offset or past an
    // edge, be checked on the part that shows.
    const QRect shown = r & view;
    for (const QPoint at : {shown.topLeft(), shown.topRight(), shown.bottomLeft(), shown.bottomRight(),
                            shown.center()})
        EXPECT_EQ(rgbAt(shot, at.x(), at.y()), kPicture) << at.x() << "," << at.y();
    const QPoint middle = shown.center();
    const struct
    {
        QPoint frame;
        QPoint beyond;
    } sides[] = {{{r.left() - 1, middle.y()}, {r.left() - 2, middle.y()}},
                 {{r.right() + 1, middle.y()}, {r.right() + 2, middle.y()}},
                 {{middle.x(), r.top() - 1}, {middle.x(), r.top() - 2}},
                 {{middle.x(), r.bottom() + 1}, {middle.x(), r.bottom() + 2}}};
    // Each side's frame point and the point beyond it lie on the line through the middle of the
    // shown part; any that fall outside the view are skipped.
    for (const auto &[frame, beyond] : sides) {
        if (view.contains(frame)) {
            EXPECT_EQ(rgbAt(shot, frame.x(), frame.y()), 0u) << frame.x() << "," << frame.y();
        }
        if (view.contains(beyond)) {
            EXPECT_EQ(rgbAt(shot, beyond.x(), beyond.y()), kBack) << beyond.x() << "," << beyond.y();
        }
    }
}

struct FitCase
{
    const char *name;
    QSize view;
    QSize picture;
    QRect drawn;
};

void PrintTo(const FitCase &row, std::ostream *out) { *out << row.name; }

class FitMode : public ::testing::TestWithParam<FitCase>
{};

TEST_P(FitMode, DrawsScaledCentredAndFramed)
{
    const FitCase &c = GetParam();
    CPictScroller view;
    fitInto(view, c.view, solidPicture(c.picture.width(), c.picture.height()));
    EXPECT_EQ(view.pictureRect(), c.drawn);

    // Spying starts after SetPicture, so only the scales made by the paints are counted.
    QSignalSpy scaled(&view, &CPictScroller::pictureScaled);
    const QImage shot = renderSettled(view);
    const QRect r = c.drawn;
    // A picture shown at its own size needs no scale.
    EXPECT_EQ(scaled.count(), c.drawn.size() == c.picture ? 0 : 1);
    expectWholeInItsFrame(shot, r);
    // Fit mode fixes both axes.
    EXPECT_FALSE(view.dragXEnabled());
    EXPECT_FALSE(view.dragYEnabled());
}

// Each rect is the picture scaled to fit and centred by floor((view - fitted) / 2): 800x400 in
// 400x300 becomes 400x200 at y 50, and 100x900 becomes 33x300 at x (400 - 33) / 2 = 183. 380x304
// in 401x300 ends up fitted to the height, 375x300 at x 13. Pictures already smaller keep their
// size, and a side scaled below one pixel keeps one, so 2000x1 gives 275x1 at y 90.
INSTANTIATE_TEST_SUITE_P(
    CPictScroller, FitMode,
    ::testing::Values(FitCase{"landscape", {400, 300}, {800, 400}, {0, 50, 400, 200}},
                      FitCase{"portrait", {400, 300}, {300, 600}, {125, 0, 150, 300}},
                      FitCase{"smallNeverEnlarged", {400, 300}, {100, 50}, {150, 125, 100, 50}},
                      FitCase{"squareTakesPortraitRule", {400, 300}, {500, 500}, {50, 0, 300, 300}},
                      FitCase{"landscapeThenHeight", {401, 300}, {380, 304}, {13, 0, 375, 300}},
                      FitCase{"tallerThanWide", {400, 300}, {100, 900}, {183, 0, 33, 300}},
                      // Thin pictures in a torn-off window's view keep a pixel of their short side.
                      FitCase{"thinWide", {275, 182}, {2000, 1}, {0, 90, 275, 1}},
                      FitCase{"thinTall", {275, 182}, {1, 2000}, {137, 0, 1, 182}},
                      FitCase{"thinWideAtItsSize", {275, 182}, {215, 1}, {30, 90, 215, 1}},
                      FitCase{"thinTallAtItsSize", {275, 182}, {1, 104}, {137, 39, 1, 104}},
                      FitCase{"icon", {275, 182}, {16, 16}, {129, 83, 16, 16}},
                      FitCase{"onePixel", {275, 182}, {1, 1}, {137, 90, 1, 1}}),
    [](const auto &info) { return std::string(info.param.name); });

struct PlaceCase
{
    const char *name;
    QSize view;
    QSize picture;
    QPoint offset;
    bool dragX;
    bool dragY;
    int hMax; // -1: bar disabled
    int vMax;
};

void PrintTo(const PlaceCase &row, std::ostream *out) { *out << row.name; }

class NaturalSize : public ::testing::TestWithParam<PlaceCase>
{};

TEST_P(NaturalSize, CentresSmallAndMovesLargePictures)
{
    const PlaceCase &c = GetParam();
    QWidget window;
    window.resize(1000, 1000);
    auto *view = new CPictScroller(&window);
    // The view sits at 10,20 inside a larger window, so the bars, children of the same window, can
    // be placed beside it.
    view->setGeometry(QRect(QPoint(10, 20), c.view));
    auto *h = new CPictScrollerBar(Qt::Horizontal, &window);
    auto *v = new CPictScrollerBar(Qt::Vertical, &window);
    view->SetScrollBars(h, v);
    view->SetBackColor(true, QColor(kBack));
    view->SetPicture(solidPicture(c.picture.width(), c.picture.height()));

    EXPECT_EQ(QPoint(view->picX(), view->picY()), c.offset);
    EXPECT_EQ(view->dragXEnabled(), c.dragX);
    EXPECT_EQ(view->dragYEnabled(), c.dragY);
    EXPECT_EQ(h->isEnabled(), c.hMax >= 0);
    EXPECT_EQ(v->isEnabled(), c.vMax >= 0);
    if (c.hMax >= 0) {
        EXPECT_EQ(h->maximum(), c.hMax);
        EXPECT_EQ(h->value(), 0);
        // The bars scroll 16 pixels per single step.
        EXPECT_EQ(h->singleStep(), 16);
    }
    if (c.vMax >= 0) {
        EXPECT_EQ(v->maximum(), c.vMax);
    }

    expectWholeInItsFrame(render(view), QRect(c.offset, c.picture));
}

// At natural size each axis is centred where the picture is no larger than the view. Otherwise it
// starts at 0 with dragging and the bar on, and the bar's maximum is the overhang: 301 wide in 300
// gives 1, and 800x600 in 300x200 gives 500 and 400. A 1x104 picture in 300x200 sits at (300 - 1)
// / 2 = 149 and (200 - 104) / 2 = 48.
INSTANTIATE_TEST_SUITE_P(
    CPictScroller, NaturalSize,
    ::testing::Values(PlaceCase{"centredOddWidth", {401, 300}, {201, 100}, {100, 100}, false, false, -1, -1},
                      PlaceCase{"exactlyAsWide", {300, 200}, {300, 100}, {0, 50}, false, false, -1, -1},
                      PlaceCase{"onePixelWider", {300, 200}, {301, 100}, {0, 50}, true, false, 1, -1},
                      PlaceCase{"largerBothWays", {300, 200}, {800, 600}, {0, 0}, true, true, 500, 400},
                      PlaceCase{"tallerOnly", {300, 200}, {100, 260}, {100, 0}, false, true, -1, 60},
                      PlaceCase{"thinWide", {300, 200}, {2000, 1}, {0, 99}, true, false, 1700, -1},
                      PlaceCase{"thinTall", {300, 200}, {1, 104}, {149, 48}, false, false, -1, -1},
                      PlaceCase{"icon", {300, 200}, {16, 16}, {142, 92}, false, false, -1, -1},
                      PlaceCase{"onePixel", {300, 200}, {1, 1}, {149, 99}, false, false, -1, -1}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(CPictScroller, AUsualPictureIsScaledSmoothlyInItsFirstPaint)
{
    // A gradient with different colours across the picture, so any scaling other than Qt's smooth
    // one shows up in the comparison.
    QImage picture(800, 400, QImage::Format_RGB32);
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x)
            picture.setPixel(x, y, qRgb(x % 256, (y * 3) % 256, (x + y) % 256));
    CPictScroller view;
    fitInto(view, {400, 300}, picture);
    QSignalSpy scaled(&view, &CPictScroller::pictureScaled);

    const QImage first = render(&view);
    // 800x400 is scaled within the paint itself: nothing is pending, and the signal has already
    // come with the fitted 400x200.
    EXPECT_FALSE(view.scalePending());
    ASSERT_EQ(scaled.count(), 1);
    EXPECT_EQ(scaled.at(0).at(0).toSize(), QSize(400, 200));
    // Inside the frame, exactly the area-averaged scale.
    const QImage smooth = picture.scaled(400, 200, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    EXPECT_EQ(first.copy(0, 50, 399, 199), smooth.copy(0, 0, 399, 199).convertToFormat(QImage::Format_RGB32));
    render(&view);
    EXPECT_EQ(scaled.count(), 1) << "the scale is kept for the next paints";
}

TEST(CPictScroller, FirstPaintShowsTheFittedPictureBeforeItsScale)
{
    CPictScroller view;
    // 3200x1600 fits as 400x200 at y 50, the rect the scale will have.
    fitInto(view, {400, 300}, solidPicture(kLarge.width(), kLarge.height()));
    QSignalSpy scaled(&view, &CPictScroller::pictureScaled);

    // No event has run, so the scale cannot have arrived yet.
    const QImage first = render(&view);
    // Straight after the first paint the scale is still off the GUI thread, yet the picture
    // already shows whole in its frame.
    EXPECT_TRUE(view.scalePending());
    EXPECT_EQ(scaled.count(), 0);
    const QRect r(0, 50, 400, 200);
    expectWholeInItsFrame(first, r);

    // Paints while it is on its way start no second scale of the same picture and size.
    render(&view);
    render(&view);
    ASSERT_TRUE(Fixtures::waitUntil([&] { return scaled.count() > 0; }));
    // Lets any second scale of the same picture arrive, so a count of one shows that none was
    // started.
    Fixtures::settle();
    ASSERT_EQ(scaled.count(), 1);
    EXPECT_EQ(scaled.at(0).at(0).toSize(), r.size());
    EXPECT_FALSE(view.scalePending());
    EXPECT_EQ(rgbAt(render(&view), 200, 150), kPicture);
}

struct StaleCase
{
    const char *name;
    bool replacePicture; // else the view is resized
    QSize finalSize;
};

void PrintTo(const StaleCase &row, std::ostream *out) { *out << row.name; }

class StaleScale : public ::testing::TestWithParam<StaleCase>
{};

TEST_P(StaleScale, ArrivesAndIsDiscarded)
{
    const StaleCase &c = GetParam();
    const QRgb newColour = 0x1E1EC8;
    CPictScroller view;
    fitInto(view, {400, 300}, solidPicture(kLarge.width(), kLarge.height()));
    QSignalSpy scaled(&view, &CPictScroller::pictureScaled);
    render(&view); // starts the scale of the red picture at 400 x 200
    ASSERT_TRUE(view.scalePending());
    if (c.replacePicture) // same size, another picture
        view.SetPicture(solidPicture(kLarge.width(), kLarge.height(), QColor(newColour)));
    else
        view.resize(200, 300);
    const QRect r = view.pictureRect();
    // Before any new scale arrives, the view already shows the current picture at the current
    // size.
    EXPECT_EQ(rgbAt(render(&view), r.center().x(), r.center().y()), c.replacePicture ? newColour : kPicture);

    ASSERT_TRUE(Fixtures::waitUntil([&] { return scaled.count() > 0 && !view.scalePending(); }));
    Fixtures::settle();
    // Only the scale of what the view shows now was taken.
    ASSERT_EQ(scaled.count(), 1);
    // The red picture's 400x200 scale still comes back but brings no signal; the one signal
    // carries the size for what is shown, 400x200 for the replaced picture and 200x100 for the
    // resized view.
    EXPECT_EQ(scaled.at(0).at(0).toSize(), c.finalSize);
    const QImage shot = render(&view);
    EXPECT_EQ(rgbAt(shot, r.center().x(), r.center().y()), c.replacePicture ? newColour : kPicture);
    EXPECT_EQ(rgbAt(shot, r.x() + 1, r.y() + 1), c.replacePicture ? newColour : kPicture);
}

INSTANTIATE_TEST_SUITE_P(CPictScroller, StaleScale,
                         ::testing::Values(StaleCase{"pictureReplaced", true, {400, 200}},
                                           StaleCase{"viewResized", false, {200, 100}}),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(CPictScroller, APictureShownSmallerIsReadOnceLargerOffTheGuiThreadAndHandedOnWhole)
{
    // A 4000 by 2000 picture, read at the largest size of its proportions in a bound.
    std::mutex lock;
    QList<QSize> asked;
    bool onGuiThread = false;
    Utilidades::PictureSource source;
    source.size = {4000, 2000};
    // Reads run on worker threads, so each bound is recorded under the mutex, together with
    // whether any read ran on the GUI thread. The result is the largest 2:1 picture in the bound,
    // or the whole 4000x2000 for an empty bound: a 1920x1080 bound gives 1920x960.
    source.read = [&](const QSize &bound) {
        const std::lock_guard hold(lock);
        asked << bound;
        onGuiThread = onGuiThread || QThread::currentThread() == qApp->thread();
        const int w = bound.isEmpty() ? 4000 : std::min(bound.width(), 2 * bound.height());
        return solidPicture(w, w / 2);
    };
    const auto reads = [&] {
        const std::lock_guard hold(lock);
        return asked;
    };
    CPictScroller view;
    view.resize(200, 150);
    view.SetBackColor(true, QColor(kBack));
    view.SetFitPicture(true);
    // In fit mode the bound asked for is the view's size; at natural size it becomes empty.
    EXPECT_EQ(view.pictureBound(), QSize(200, 150));
    view.SetPicture(solidPicture(200, 100), source);
    // pictureSize() reports the source's full size, while the 200x100 image handed in is what is
    // drawn, fitted at y 25.
    EXPECT_EQ(view.pictureSize(), QSize(4000, 2000));
    EXPECT_EQ(view.pictureRect(), QRect(0, 25, 200, 100));
    EXPECT_EQ(rgbAt(renderSettled(view), 100, 75), kPicture);
    EXPECT_TRUE(reads().isEmpty()) << "the picture shown was enough";

    // A larger view gets it read once, as large as its screen shows it, and keeps that.
    const QSize screen = view.screen()->availableGeometry().size();
    view.resize(400, 300);
    EXPECT_EQ(rgbAt(renderSettled(view), 200, 150), kPicture);
    ASSERT_EQ(reads().size(), 1);
    EXPECT_EQ(reads().first(), screen.expandedTo(QSize(400, 200)));
    const QSize held = view.currPicture().size();
    EXPECT_GE(held.width(), 400);
    for (const QSize &size : {QSize(300, 300), QSize(500, 250), QSize(100, 100), QSize(400, 300)}) {
        view.resize(size);
        renderSettled(view);
    }
    EXPECT_EQ(reads().size(), 1) << "a resize scales what is held";
    EXPECT_EQ(view.GetPicture().size(), held) << "never read again";

    // A command gets the whole, read off the GUI thread; the view keeps what it held.
    QImage whole;
    // The callback is handed the full picture later, read for it alone; the view keeps the picture
    // it held.
    view.withWholePicture(0, [&whole](const QImage &picture) { whole = picture; });
    ASSERT_TRUE(Fixtures::waitUntil([&] { return !whole.isNull(); }));
    EXPECT_EQ(whole.size(), QSize(4000, 2000));
    EXPECT_EQ(view.currPicture().size(), held);

    // At natural size it is taken whole, read off the GUI thread too.
    view.SetFitPicture(false);
    // Leaving fit mode empties the bound and takes the picture whole, the third read.
    EXPECT_EQ(view.pictureBound(), QSize());
    ASSERT_TRUE(Fixtures::waitUntil([&] { return view.currPicture().size() == QSize(4000, 2000); }));
    EXPECT_EQ(view.pictureRect(), QRect(0, 0, 4000, 2000));
    EXPECT_EQ(reads().size(), 3);
    // onGuiThread is written under the mutex by reads on other threads, so it is read under it
    // too.
    const std::lock_guard hold(lock);
    EXPECT_FALSE(onGuiThread);
}

TEST(CPictScroller, APictureThatCannotBeReadLargerStaysAsHeldAndSaysSo)
{
    // Every read fails with a null image.
    int reads = 0;
    Utilidades::PictureSource source;
    source.size = {16000, 12000};
    source.read = [&reads](const QSize &) {
        ++reads;
        return QImage();
    };
    CPictScroller view;
    view.resize(100, 75);
    view.SetFitPicture(true);
    view.SetPicture(solidPicture(100, 75), source);
    // Spying starts after SetPicture; the one refusal comes from the resize to a larger view.
    QSignalSpy refused(&view, &CPictScroller::largerPictureRefused);
    view.resize(400, 300);
    EXPECT_EQ(rgbAt(renderSettled(view), 200, 150), kPicture) << "what is held, enlarged";
    EXPECT_EQ(refused.count(), 1);
    view.resize(500, 375);
    renderSettled(view);
    EXPECT_EQ(reads, 1) << "not tried again for the same picture";

    // Starts as a 1x1 picture, so a null result shows the callback really handed over the failed
    // read's null image.
    QImage whole = solidPicture(1, 1);
    bool handed = false;
    view.withWholePicture(0, [&](const QImage &picture) {
        whole = picture;
        handed = true;
    });
    ASSERT_TRUE(Fixtures::waitUntil([&] { return handed; }));
    EXPECT_TRUE(whole.isNull());
}

// A read beside another large decode must wait for its turn: it is neither "too large"
// nor failed for good. A command's whole picture and the view's larger one wait, then come.
struct BesideCase
{
    const char *name;
    bool command; // the whole picture for a command, else the view's own at natural size
    int commands = 1; // asked one after another while the first waits
};

void PrintTo(const BesideCase &row, std::ostream *out) { *out << row.name; }

class BesideALargeRead : public ::testing::TestWithParam<BesideCase>
{};

TEST_P(BesideALargeRead, WaitsItsTurnAndComes)
{
    // Waits up to 30 seconds for the process-wide budget to be idle, since reads from other tests
    // may still hold or wait on it. It then reserves all but 1 MiB of kDecodeBudgetBytes, leaving
    // no room for the 32 MiB a read asks for.
    constexpr qint64 kMiB = 1024 * 1024;
    PictureBytes::DecodeBudget &budget = PictureBytes::DecodeBudget::process();
    ASSERT_TRUE(Fixtures::waitUntil([&] { return budget.reserved() == 0 && budget.waitingTurns() == 0; }, 30000));
    std::optional<PictureBytes::DecodeBudget::Reservation> other
        = budget.reserve(PictureBytes::kDecodeBudgetBytes - kMiB, true);
    ASSERT_TRUE(other);
    Utilidades::PictureSource source;
    source.size = {4000, 2000};
    // As the program's reads do: nothing while the budget holds no room for it.
    source.read = [&budget](const QSize &) {
        const auto reserved = budget.reserve(32 * kMiB);
        return reserved ? solidPicture(4000, 2000) : QImage();
    };
    CPictScroller view;
    view.resize(200, 150);
    view.SetFitPicture(true);
    view.SetPicture(solidPicture(200, 100), source);
    QSignalSpy refused(&view, &CPictScroller::largerPictureRefused);
    std::vector<QImage> wholes;
    const auto handedAll = [&] { return int(wholes.size()) == GetParam().commands; };
    bool handed = false;
    if (GetParam().command) {
        for (int i = 0; i < GetParam().commands; ++i) {
            view.withWholePicture(0, [&](const QImage &picture) {
                wholes.push_back(picture);
                handed = true;
            });
        }
    } else {
        view.SetFitPicture(false);
    }
    // While the other reservation is held, the view's read waits as one turn in the budget;
    // neither a handed picture nor a refusal may come first.
    ASSERT_TRUE(Fixtures::waitUntil([&] { return budget.waitingTurns() == 1 || handed || refused.count() > 0; }));
    EXPECT_FALSE(handed);
    EXPECT_EQ(refused.count(), 0);

    // Releasing the other reservation lets the waiting read go ahead: each command then gets its
    // own 4000x2000 picture, or the view takes the picture whole at natural size.
    other.reset();
    if (GetParam().command) {
        ASSERT_TRUE(Fixtures::waitUntil(handedAll));
        for (const QImage &whole : wholes)
            EXPECT_EQ(whole.size(), QSize(4000, 2000));
    } else {
        ASSERT_TRUE(Fixtures::waitUntil([&] { return view.currPicture().size() == QSize(4000, 2000); }));
    }
    EXPECT_EQ(refused.count(), 0);
    // No turn is left waiting once everything has arrived.
    EXPECT_EQ(budget.waitingTurns(), 0);
}

INSTANTIATE_TEST_SUITE_P(CPictScroller, BesideALargeRead,
                         ::testing::Values(BesideCase{"WholeForACommand", true}, BesideCase{"TwoCommands", true, 2},
                                           BesideCase{"LargerView", false}),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(CPictScroller, FitSizeIsComputedIn64BitsKeepsAPixelAndSurvivesEmptySizes)
{
    const struct
    {
        const char *name;
        QSize picture;
        QSize box;
        QSize fitted;
    } rows[] = {
        // 40000 * 100000 does not fit in 32 bits.
        {"wideIn64Bits", {200000, 100000}, {40000, 30000}, {40000, 20000}},
        {"tallIn64Bits", {100000, 200000}, {30000, 40000}, {20000, 40000}},
        {"emptyPicture", {0, 0}, {400, 300}, {0, 0}},
        {"pictureWithoutHeight", {100, 0}, {400, 300}, {0, 0}},
        {"emptyBox", {100, 50}, {0, 0}, {0, 0}},
        // Each side at least a pixel.
        {"thinWide", {2000, 1}, {275, 182}, {275, 1}},
        {"thinTall", {1, 2000}, {275, 182}, {1, 182}},
        {"thinWideFits", {215, 1}, {275, 182}, {215, 1}},
        {"thinTallFits", {1, 104}, {275, 182}, {1, 104}},
        {"farWider", {100000, 3}, {400, 300}, {400, 1}},
        {"farTaller", {3, 100000}, {400, 300}, {1, 300}},
        {"onePixel", {1, 1}, {1, 1}, {1, 1}},
    };
    // 200000x100000 into 40000x30000 keeps the width and gets a height of 100000 * 40000 / 200000
    // = 20000. An empty picture, a picture without height or an empty box all give 0x0. 100000x3
    // in 400x300, whose height would be 0.012, keeps one pixel.
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(PictureFit::fitSize(row.picture.width(), row.picture.height(), row.box.width(), row.box.height()),
                  row.fitted);
    }
    // The leftover space is halved with the half pixel dropped: (401 - 201) / 2 = 100.
    EXPECT_EQ(PictureFit::centredOffset(401, 201), 100);
}

TEST(CPictScroller, EmptyViewAndEmptyPictureDrawWithoutFailing)
{
    CPictScroller view;
    // A 0x0 view fits nothing, so the rect is empty, and grabbing must not fail in either mode; at
    // natural size the 640-wide picture is wider than the empty view, so dragging is on.
    view.resize(0, 0);
    view.SetFitPicture(true);
    view.SetPicture(solidPicture(640, 480));
    EXPECT_TRUE(view.pictureRect().isEmpty());
    view.grab();
    view.SetFitPicture(false);
    view.grab();
    EXPECT_TRUE(view.dragXEnabled());

    view.resize(100, 100);
    // A 0x0 picture in a 100x100 view gives an empty rect too.
    view.SetPicture(QImage(0, 0, QImage::Format_RGB32));
    view.SetFitPicture(true);
    EXPECT_TRUE(view.pictureRect().isEmpty());
    view.grab();
}

TEST(CPictScroller, NoPictureDrawsNothingEvenWithBackColour)
{
    QWidget window;
    window.setAutoFillBackground(true);
    QPalette palette;
    palette.setColor(QPalette::Window, QColor(0x10, 0x80, 0x10));
    window.setPalette(palette);
    window.resize(200, 200);
    auto *view = new CPictScroller(&window);
    view->setGeometry(0, 0, 200, 200);
    view->SetBackColor(true, Qt::white);
    const QImage shot = render(&window);
    // With no picture the view paints nothing, and the window's green shows through despite the
    // white back colour.
    EXPECT_EQ(rgbAt(shot, 100, 100), 0x108010u);

    view->SetPicture(solidPicture(20, 20));
    const QImage withPicture = render(&window);
    // The 20x20 picture sits centred at 90,90, so 5,5 shows the back colour, which now covers the
    // rest of the view.
    EXPECT_EQ(rgbAt(withPicture, 5, 5), 0xFFFFFFu);
}

// A picture read smaller than it is keeps its transparent parts, whatever kind of file
// held them: the view shows its back colour through them, not black, and where they
// meet its opaque part, a mix of the two, not the colour stored under them.
class TransparentPictureReadSmaller : public ::testing::TestWithParam<TransparentPictures::Kind>
{};

TEST_P(TransparentPictureReadSmaller, ShowsTheBackColourThroughIt)
{
    const TransparentPictures::Kind &kind = GetParam();
    const QSize viewSize(88, 60);
    // The 240x180 file is read for an 88x60 bound: fitting 4:3 into it gives 80x60, while the
    // source keeps the full size.
    const Utilidades::DownloadedPicture read = Utilidades::ReadDownloadedPicture(
        Utilidades::DownloadedBytes(kind.make({240, 180})), viewSize);
    ASSERT_EQ(read.picture.size(), QSize(80, 60));
    ASSERT_EQ(read.source.size, QSize(240, 180)) << "read smaller";
    // Neither black nor a colour of the pictures: a dark one, and a light one that a
    // black edge is darker than.
    for (const QRgb back : {qRgb(0x10, 0x80, 0x10), qRgb(0xF0, 0xF0, 0x10)}) {
        SCOPED_TRACE(back);
        CPictScroller view;
        view.resize(viewSize);
        view.SetBackColor(true, QColor(back));
        view.SetFitPicture(true);
        view.SetPicture(read.picture, read.source);
        const QImage shot = renderSettled(view);
        const QRect r = view.pictureRect();
        // 80 wide in 88 is centred at x (88 - 80) / 2 = 4.
        ASSERT_EQ(r, QRect(4, 0, 80, 60));
        EXPECT_EQ(TransparentPictures::wrongColumn(shot, r, kind, back, {r.x() + 4, r.center().x(), r.right() - 4}, 4),
                  -1);
    }
}

// A 16-bit picture with half transparent parts, too large to be scaled in the paint,
// shows its colour over the back colour once it is scaled off the GUI thread.
TEST(CPictScroller, A16BitPictureScaledAsideShowsItsHalfTransparentColour)
{
    const QRgb half = qRgba(240, 140, 30, 128);
    // Fits into the 210x210 view at a tenth of its size.
    QImage picture(2100, 2100, QImage::Format_RGBA64);
    picture.fill(QColor::fromRgba(half));
    const QRgb back = qRgb(0x10, 0x80, 0x10);
    CPictScroller view;
    view.resize(210, 210);
    view.SetBackColor(true, QColor(back));
    view.SetFitPicture(true);
    view.SetPicture(picture);
    const QImage shot = renderSettled(view);
    const QRgb shown = shot.pixel(view.pictureRect().center());
    const QRgb wanted = TransparentPictures::shownOver(half, back);
    // Each channel may differ from the computed blend by 2, which allows for rounding in the scale
    // and in the blend.
    EXPECT_NEAR(qRed(shown), qRed(wanted), 2);
    EXPECT_NEAR(qGreen(shown), qGreen(wanted), 2);
    EXPECT_NEAR(qBlue(shown), qBlue(wanted), 2);
}

INSTANTIATE_TEST_SUITE_P(CPictScroller, TransparentPictureReadSmaller,
                         ::testing::ValuesIn(TransparentPictures::kKinds),
                         [](const auto &info) { return std::string(info.param.name); });

// Shared setup: an opened 300x200 view at 10,20 in an 800x600 window, with both bars attached and
// the window shown.
class PictureViewFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        window.resize(800, 600);
        view = new CPictScroller(&window);
        // The bars are attached after the view is placed, so SetScrollBars lays them out against
        // its final geometry.
        view->open();
        view->setGeometry(10, 20, 300, 200);
        h = new CPictScrollerBar(Qt::Horizontal, &window);
        v = new CPictScrollerBar(Qt::Vertical, &window);
        view->SetScrollBars(h, v);
        window.show();
    }

    QWidget window;
    CPictScroller *view = nullptr;
    CPictScrollerBar *h = nullptr;
    CPictScrollerBar *v = nullptr;
};

// With room kept for the frame, a picture fitted to the view or larger than it is drawn
// inside it and framed on every side, at either end of its scrolling; one smaller than
// the view lies where it would without.
struct RoomCase
{
    const char *name;
    bool fit;
    QSize picture;
    bool scrolledToTheEnd;
    QRect drawn;
};

void PrintTo(const RoomCase &row, std::ostream *out) { *out << row.name; }

class FrameRoom : public PictureViewFixture, public ::testing::WithParamInterface<RoomCase>
{};

TEST_P(FrameRoom, KeepsTheFrameInsideTheView)
{
    const RoomCase &c = GetParam();
    view->SetBackColor(true, QColor(kBack));
    view->setFrameRoom(true);
    view->SetFitPicture(c.fit);
    view->SetPicture(solidPicture(c.picture.width(), c.picture.height()));
    if (c.scrolledToTheEnd) {
        h->setValue(h->maximum());
        v->setValue(v->maximum());
    }
    EXPECT_EQ(view->pictureRect(), c.drawn);

    const QImage shot = c.fit ? renderSettled(*view) : render(view);
    // With room kept, framed pictures lie in the 298x198 area one pixel inside the view, and the
    // frame around the part shown must lie inside the view.
    const QRect shown = c.drawn & QRect(1, 1, 298, 198);
    for (const QPoint at : {shown.topLeft(), shown.topRight(), shown.bottomLeft(), shown.bottomRight()})
        EXPECT_EQ(rgbAt(shot, at.x(), at.y()), kPicture) << at.x() << "," << at.y();
    const QRect frame = shown.adjusted(-1, -1, 1, 1);
    ASSERT_TRUE(view->rect().contains(frame));
    // The pixels of each side of the frame that are not black.
    const auto gaps = [&shot](QPoint from, QPoint to) {
        // Each step is -1, 0 or 1 per axis, the sign of the distance left, so the walk follows one
        // side pixel by pixel and counts each pixel that is not black.
        const QPoint step((to.x() > from.x()) - (to.x() < from.x()), (to.y() > from.y()) - (to.y() < from.y()));
        int count = 0;
        for (QPoint at = from;; at += step) {
            count += rgbAt(shot, at.x(), at.y()) != 0u;
            if (at == to)
                return count;
        }
    };
    EXPECT_EQ(gaps(frame.topLeft(), frame.topRight()), 0) << "top";
    EXPECT_EQ(gaps(frame.bottomLeft(), frame.bottomRight()), 0) << "bottom";
    EXPECT_EQ(gaps(frame.topLeft(), frame.bottomLeft()), 0) << "left";
    EXPECT_EQ(gaps(frame.topRight(), frame.bottomRight()), 0) << "right";
}

// With room kept, fitting uses the view less one pixel on each side: 800x400 in 298x198 becomes
// 298x149 at x 1, y 1 + (198 - 149) / 2 = 25. A larger picture starts at 1,1; scrolled to the end
// it sits at -501,-401, with its right edge at -501 + 800 - 1 = 298 and its frame on column 299,
// the view's last. A 16x16 icon is centred at (300 - 16) / 2 = 142, as without the room.
INSTANTIATE_TEST_SUITE_P(
    CPictScroller, FrameRoom,
    ::testing::Values(RoomCase{"fittedToTheWidth", true, {800, 400}, false, {1, 25, 298, 149}},
                      RoomCase{"fittedToBothSides", true, {596, 396}, false, {1, 1, 298, 198}},
                      RoomCase{"largerAtTheCorner", false, {800, 600}, false, {1, 1, 800, 600}},
                      RoomCase{"largerAtTheEnd", false, {800, 600}, true, {-501, -401, 800, 600}},
                      RoomCase{"asLargeAsTheView", false, {300, 200}, false, {1, 1, 300, 200}},
                      RoomCase{"iconCentred", false, {16, 16}, false, {142, 92, 16, 16}}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(PictureViewFixture, ScrollBarsArePlacedByTheMargins)
{
    // The vertical bar stands on the view's right edge, 10 + 300 = 310, reaching one pixel above
    // and below it (19 and 202 high). The horizontal bar lies under it at 20 + 200 = 220, starting
    // at 9 and 302 wide. With no picture both bars are off.
    EXPECT_EQ(v->geometry().left(), 310);
    EXPECT_EQ(v->geometry().top(), 19);
    EXPECT_EQ(v->height(), 202);
    EXPECT_EQ(h->geometry().top(), 220);
    EXPECT_EQ(h->geometry().left(), 9);
    EXPECT_EQ(h->width(), 302);
    EXPECT_FALSE(h->isEnabled());
    EXPECT_FALSE(v->isEnabled());
    EXPECT_FALSE(view->HandScrollEnabled());

    view->SetTopMargin(32);
    view->SetLeftMargin(90);
    EXPECT_EQ(v->geometry().top(), 19) << "margins wait for the next SetScrollBars";
    view->SetScrollBars(h, v);
    // The margins shorten the bars from their starts: 19 + 32 = 51 and 202 - 32 = 170, then 9 + 90
    // = 99 and 302 - 90 = 212.
    EXPECT_EQ(v->geometry().top(), 51);
    EXPECT_EQ(v->height(), 170);
    EXPECT_EQ(h->geometry().left(), 99);
    EXPECT_EQ(h->width(), 212);
}

TEST_F(PictureViewFixture, BarsFollowTheWindowByTheirLocks)
{
    // Growing the window by 100x50 moves the vertical bar right by 100 and lengthens it by 50; it
    // moves the horizontal bar down by 50 and widens it by 100.
    window.resize(900, 650);
    EXPECT_EQ(v->geometry().left(), 410);
    EXPECT_EQ(v->height(), 252);
    EXPECT_EQ(h->geometry().top(), 270);
    EXPECT_EQ(h->width(), 402);
}

TEST_F(PictureViewFixture, BarValueMovesThePicture)
{
    // 800x500 in 300x200 overhangs by 500 and 300, the bars' maximums; a bar value v puts the
    // picture at -v.
    view->SetPicture(solidPicture(800, 500, QColor(0, 0, 255)));
    h->setValue(120);
    EXPECT_EQ(view->picX(), -120);
    EXPECT_EQ(h->value(), 120);
    v->setValue(300);
    EXPECT_EQ(view->picY(), -300);
    EXPECT_EQ(v->value(), 300);
    EXPECT_EQ(v->maximum(), 300);

    // A new larger picture goes back to the corner, and so do the bars.
    view->SetPicture(solidPicture(900, 700));
    EXPECT_EQ(QPoint(view->picX(), view->picY()), QPoint(0, 0));
    EXPECT_EQ(h->value(), 0);
    EXPECT_EQ(v->value(), 0);
    // The new picture's maximum is 900 - 300 = 600.
    EXPECT_EQ(h->maximum(), 600);
}

TEST_F(PictureViewFixture, ResizingReplacesThePicture)
{
    view->SetPicture(solidPicture(500, 150));
    // 150 high in 200 is centred at 25; a bar value of 200 brings the 500-wide picture's right
    // edge to x 300.
    EXPECT_EQ(view->picY(), 25);
    h->setValue(200); // right edge of the picture on the view's right edge
    EXPECT_EQ(view->picX(), -200);

    // The view grows past the picture's right edge: the edge is pulled back.
    view->resize(400, 200);
    // At 400 wide the overhang is 100, so the offset is held at -100 instead of -200 and the bar
    // follows.
    EXPECT_EQ(view->picX(), -100);
    EXPECT_EQ(h->maximum(), 100);
    EXPECT_EQ(h->value(), 100);

    // Now the picture fits: centred, bar off.
    view->resize(600, 200);
    // (600 - 500) / 2 = 50.
    EXPECT_EQ(view->picX(), 50);
    EXPECT_FALSE(view->dragXEnabled());
    EXPECT_FALSE(h->isEnabled());

    // A centred picture that becomes larger than the view starts at its left edge.
    view->resize(250, 100);
    // Smaller than the picture both ways, the view starts it at 0,0 with both axes draggable and a
    // bar maximum of 500 - 250 = 250.
    EXPECT_EQ(QPoint(view->picX(), view->picY()), QPoint(0, 0));
    EXPECT_TRUE(view->dragXEnabled());
    EXPECT_TRUE(view->dragYEnabled());
    EXPECT_TRUE(h->isEnabled());
    EXPECT_EQ(h->maximum(), 250);
}

TEST_F(PictureViewFixture, FitModeOffReturnsToTheOffsets)
{
    view->SetPicture(solidPicture(800, 500));
    h->setValue(40);
    view->SetFitPicture(true);
    EXPECT_FALSE(h->isEnabled());
    // 800x500 fitted to 300 wide would be 187.5 high and is kept at 187, at y (200 - 187) / 2 = 6;
    // fit mode turns the bar off.
    EXPECT_EQ(view->pictureRect(), QRect(0, 6, 300, 187));
    view->SetFitPicture(false);
    EXPECT_TRUE(h->isEnabled());
    // The bar's value of 40 lasts through fit mode, so natural size returns to -40.
    EXPECT_EQ(view->picX(), -40);
}

TEST_F(PictureViewFixture, HandScrollingMovesOnlyWhereThePictureCovers)
{
    view->SetHandScroll(true);
    view->SetPicture(solidPicture(400, 150)); // wider only
    // An open hand shows where dragging is on; it closes while the button is down and opens again
    // on release.
    EXPECT_EQ(view->cursor().shape(), Qt::OpenHandCursor);

    press(view, {100, 100});
    EXPECT_EQ(view->cursor().shape(), Qt::ClosedHandCursor);
    drag(view, {70, 90}); // 30 left: allowed; vertical axis is fixed
    EXPECT_EQ(view->picX(), -30);
    EXPECT_EQ(view->picY(), 25);
    EXPECT_EQ(h->value(), 30);
    drag(view, {-10, 90}); // 80 further would uncover the right side: dropped whole,
    EXPECT_EQ(view->picX(), -30); // though 70 would still have fitted
    drag(view, {-50, 90}); // measured from the new mouse position: 40 more
    EXPECT_EQ(view->picX(), -70);
    EXPECT_EQ(h->value(), 70);
    drag(view, {-80, 90}); // 30 more: exactly to the edge
    EXPECT_EQ(view->picX(), -100);
    release(view, {-80, 90});
    EXPECT_EQ(view->cursor().shape(), Qt::OpenHandCursor);
}

TEST_F(PictureViewFixture, ClicksWithoutHandScrollingAreDeclined)
{
    view->SetPicture(solidPicture(800, 500));
    QMouseEvent event(QEvent::MouseButtonPress, QPointF(5, 5), QPointF(5, 5), QPointF(5, 5), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(view, &event);
    // The declined press stays unaccepted, so Qt can pass it on to the parent, and no drag starts.
    EXPECT_FALSE(event.isAccepted());
    EXPECT_EQ(view->cursor().shape(), Qt::ArrowCursor);
    drag(view, {50, 50});
    EXPECT_EQ(view->picX(), 0);
}

TEST(CPictScroller, RightAfterOpeningAClickIsTakenAndDoesNothing)
{
    CPictScroller view;
    view.resize(100, 100);
    view.open();
    press(&view, {10, 10});
    // Right after open() a press is taken with a closed hand even without a picture; with nothing
    // larger than the view, the drag moves nothing.
    EXPECT_EQ(view.cursor().shape(), Qt::ClosedHandCursor);
    drag(&view, {50, 50});
    EXPECT_EQ(view.picX(), 0);
    release(&view, {50, 50});
    EXPECT_EQ(view.cursor().shape(), Qt::OpenHandCursor);
}

TEST(CPictScroller, ContextualClickRaisesEventAndNeverDrags)
{
    CPictScroller view;
    view.resize(100, 100);
    view.SetHandScroll(true);
    int clicks = 0;
    QObject::connect(&view, &CPictScroller::DoContextualClick, [&] { ++clicks; });
    // Each right press raises DoContextualClick, with or without a picture, and starts no drag, so
    // the hand stays open over the 500x500 picture.
    press(&view, {10, 10}, Qt::RightButton);
    EXPECT_EQ(clicks, 1);
    view.SetPicture(solidPicture(500, 500));
    press(&view, {10, 10}, Qt::RightButton);
    drag(&view, {50, 50});
    EXPECT_EQ(clicks, 2);
    EXPECT_EQ(view.picX(), 0);
    EXPECT_EQ(view.cursor().shape(), Qt::OpenHandCursor);
}

TEST(CPictScroller, OpeningResetsAndThenRaisesOpen)
{
    CPictScroller view;
    view.SetHandScroll(false);
    bool handScrollAtOpen = false;
    QObject::connect(&view, &CPictScroller::Open, [&] {
        // Opening turns hand scrolling back on before Open is raised, so the handler sees it on,
        // and the fit mode the handler sets lasts.
        handScrollAtOpen = view.HandScrollEnabled();
        view.SetFitPicture(true);
    });
    view.show();
    EXPECT_TRUE(handScrollAtOpen);
    EXPECT_TRUE(view.fitPic());
    view.hide();
    view.SetFitPicture(false);
    view.show();
    EXPECT_FALSE(view.fitPic()) << "Open is raised once";
}

class CountingView : public CPictScroller
{
public:
    int paints = 0;

protected:
    // Counts each paint, then paints as usual so the view still draws.
    void paintEvent(QPaintEvent *event) override
    {
        ++paints;
        CPictScroller::paintEvent(event);
    }
};

TEST(CPictScroller, RepaintsOnlyWhenSomethingChanged)
{
    QWidget window;
    window.resize(400, 300);
    auto *view = new CountingView;
    view->setParent(&window);
    view->open();
    view->setGeometry(0, 0, 300, 200);
    auto *h = new CPictScrollerBar(Qt::Horizontal, &window);
    // A null vertical bar is accepted; only the horizontal one is attached.
    view->SetScrollBars(h, nullptr);
    view->SetPicture(solidPicture(500, 100));
    window.show();
    // The window is exposed and its first paints are flushed before the count is zeroed, so only
    // paints caused by what follows are counted.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    QCoreApplication::processEvents();
    view->paints = 0;

    // Already at natural size, setting it again paints nothing, while the bar move paints exactly
    // once.
    view->SetFitPicture(false);
    QCoreApplication::processEvents();
    EXPECT_EQ(view->paints, 0);

    h->setValue(50);
    QCoreApplication::processEvents();
    EXPECT_EQ(view->paints, 1);
    EXPECT_EQ(view->picX(), -50);
    EXPECT_EQ(h->value(), 50);
}

struct RepaintCase
{
    const char *name;
    QSize before; // empty: no picture
    QSize after;
    bool fit;
    bool backColour;
};

void PrintTo(const RepaintCase &row, std::ostream *out) { *out << row.name; }

class RepaintedArea : public ::testing::TestWithParam<RepaintCase>
{};

// A new picture repaints where the old one and its frame were and where the new one is
// drawn; the ground showing around them stays as it was, and nothing of the old picture.
TEST_P(RepaintedArea, IsWhereTheOldAndTheNewPictureAreDrawn)
{
    const RepaintCase &c = GetParam();
    const QRgb ground = 0x108010;
    const QRgb newColour = 0x1E1EC8;
    QWidget window;
    window.setAutoFillBackground(true);
    QPalette palette;
    palette.setColor(QPalette::Window, QColor(ground));
    window.setPalette(palette);
    window.resize(340, 260);
    auto *view = new CPictScroller(&window);
    view->open();
    view->setGeometry(10, 20, 300, 200);
    view->SetFitPicture(c.fit);
    if (c.backColour)
        view->SetBackColor(true, QColor(kBack));
    if (!c.before.isEmpty())
        view->SetPicture(solidPicture(c.before.width(), c.before.height()));
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    QCoreApplication::processEvents();
    const auto framed = [view] {
        // The picture's rect grown by its one-pixel frame and clipped to the view, or empty when
        // there is no picture.
        return view->pictureRect().isEmpty() ? QRect() : view->pictureRect().adjusted(-1, -1, 1, 1) & view->rect();
    };
    const QRect old = framed();
    // painted.area is compared with the area the new picture calls for.
    Fixtures::PaintedArea painted(view);

    view->SetPicture(c.after.isEmpty() ? QImage() : solidPicture(c.after.width(), c.after.height(), QColor(newColour)));
    QCoreApplication::processEvents();
    const QRect now = framed();
    // With a back colour the whole view is repainted; without one, only the old and new framed
    // rects are, which are one rect when the size and place stay the same.
    EXPECT_EQ(painted.area, c.backColour ? QRegion(view->rect()) : QRegion(old) + now);

    // Every point of the view shows what it must: the new picture, its black frame, the
    // back colour, or the ground beneath the view.
    const QImage shot = Fixtures::onScreen(&window);
    const QRect picture = view->pictureRect();
    for (int y = 0; y < view->height(); y += 3) {
        for (int x = 0; x < view->width(); x += 3) {
            // Every third pixel is checked: the new picture's colour inside it, black on its frame
            // ring, the back colour only with a back colour and a new picture, and otherwise the
            // window's green ground.
            QRgb expected = c.backColour && !c.after.isEmpty() ? kBack : ground;
            if (picture.contains(x, y))
                expected = newColour;
            else if (now.contains(x, y))
                expected = 0u;
            ASSERT_EQ(rgbAt(shot, view->x() + x, view->y() + y), expected) << x << "," << y;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    CPictScroller, RepaintedArea,
    ::testing::Values(RepaintCase{"fitWideThenSquare", {400, 100}, {100, 100}, true, false},
                      RepaintCase{"fitSameSize", {640, 480}, {640, 480}, true, false},
                      RepaintCase{"fitPictureThenNone", {400, 100}, {}, true, false},
                      RepaintCase{"fitNoneThenPicture", {}, {100, 300}, true, false},
                      RepaintCase{"naturalSmallThenLarger", {50, 40}, {120, 90}, false, false},
                      RepaintCase{"naturalLargerThanTheView", {100, 100}, {500, 400}, false, false},
                      RepaintCase{"onABackColour", {400, 100}, {100, 100}, true, true}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(CPictScroller, ShowHideTakesBarsAndOwnedControls)
{
    QWidget window;
    auto *view = new CPictScroller(&window);
    view->open();
    auto *h = new CPictScrollerBar(Qt::Horizontal, &window);
    auto *owned = new QWidget(&window);
    view->SetScrollBars(h, nullptr);
    view->AddOwnedControl(owned);
    window.show();
    // Hiding takes the attached bar and the owned control with the view; showing brings the owned
    // control back.
    view->ShowHide(false);
    EXPECT_FALSE(view->isVisible());
    EXPECT_FALSE(h->isVisible());
    EXPECT_FALSE(owned->isVisible());
    view->ShowHide(true);
    EXPECT_TRUE(owned->isVisible());
}

TEST(CPictScrollerBar, UnboundOrPictureLessBarsIgnoreValueChanges)
{
    CPictScroller view;
    view.resize(100, 100);
    CPictScrollerBar bar(Qt::Horizontal);
    bar.setMaximum(100);
    // A bar bound to no view moves nothing, and neither does one bound to a view without a
    // picture; the value given to SetType is kept.
    bar.setValue(30); // unbound
    EXPECT_EQ(view.picX(), 0);
    bar.SetScroller(&view);
    bar.SetType(1);
    bar.setValue(40); // no picture
    EXPECT_EQ(view.picX(), 0);
    EXPECT_EQ(bar.GetType(), 1);
}

} // namespace
