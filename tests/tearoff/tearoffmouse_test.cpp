/*
 * Tests how torn-off camera windows answer the mouse: snapping moves, Alt-drags that carry every
 * visible window, corner resizes, expansion by double-click or by Control over the picture,
 * opacity on enter and leave, large-picture reads, hide and show zooms, the refresh cycle on hide,
 * and the picture drag button. The Mouse fixture resets preferences, registers the app with a
 * browser rectangle and a test clock, and records zooms into a vector instead of animating them.
 * Mouse events are built by send from global points. press also advances the clock. TearDown
 * removes each test hook before closing the windows.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include <QApplication>
#include <QDrag>
#include <QEnterEvent>
#include <QGuiApplication>
#include <QLabel>
#include <QMimeData>
#include <QMouseEvent>
#include <QScreen>
#include <QTemporaryDir>
#include <QThread>

#include "app/app.h"
#include "app/fakeappparts.h"
#include "app/scripteddialogs.h"
#include "controls/cpictscroller.h"
#include "controls/picturedrag.h"
#include "controls/tickclock.h"
#include "fixtures/scriptedserver.h"
#include "runtime/keyboard.h"
#include "shared/picturecheck.h"
#include "shared/tearoffmotion.h"
#include "shared/realeasyprefs.h"
#include "tearoff/tearoffmouse.h"
#include "tearoff/tearoffwin.h"
#include "tearoff/tearoffwinfloat.h"
#include "tearoff/zoomrects.h"

using TearOffMotion::Acceleration;

namespace {

// App parts whose browser placement and visibility a test sets directly; an unset browser
// rectangle means no browser to report.
class Parts final : public FakeAppParts
{
public:
    std::optional<QRect> browser;
    bool browserShown = true;
    std::optional<QRect> browserBounds() const override { return browser; }
    bool browserVisible() const override { return browserShown; }
};

// Time moves only when a test changes now or code waits; waitUntil jumps forward, never back, so
// waiting costs no real time.
class FakeClock final : public TickClock
{
public:
    // Starts above zero so a first press at now plus 100 is never at tick zero.
    qint64 now = 1000;
    qint64 ticks() const override { return now; }
    void waitUntil(qint64 tick) override { now = std::max(now, tick); }
};

// One zoom animation as the observer saw it; operator== lets EXPECT_EQ compare whole calls.
struct ZoomCall
{
    QRect from;
    QRect to;
    int steps;
    Acceleration acceleration;
    bool operator==(const ZoomCall &o) const
    {
        return from == o.from && to == o.to && steps == o.steps && acceleration == o.acceleration;
    }
};

// Found by gtest through argument-dependent lookup to print a ZoomCall in failure messages, as
// "x,y wxh -> x,y wxh steps N acc K".
void PrintTo(const ZoomCall &z, std::ostream *os)
{
    auto r = [](const QRect &q) {
        return std::to_string(q.x()) + "," + std::to_string(q.y()) + " " + std::to_string(q.width()) + "x"
               + std::to_string(q.height());
    };
    *os << r(z.from) << " -> " << r(z.to) << " steps " << z.steps << " acc " << int(z.acceleration);
}

// Names a parameterised test after its row.
struct ByName
{
    template <class Row>
    std::string operator()(const ::testing::TestParamInfo<Row> &info) const
    {
        // gtest accepts only letters, digits and underscores in parameter names, which is why
        // every row name is written in CamelCase.
        return info.param.name;
    }
};

// The mouse as the window system hands it on: presses to the widget under it, moves
// to the window that took the press, positions from the global point.
void send(QWidget *target, QEvent::Type type, const QPoint &global, Qt::MouseButton button,
          Qt::MouseButtons buttons)
{
    // The target's global origin is subtracted, so a global point inside the widget becomes its
    // local point; the scene position is given the same local point.
    const QPoint local = global - target->mapToGlobal(QPoint(0, 0));
    QMouseEvent event(type, local, local, global, button, buttons, Qt::NoModifier);
    QApplication::sendEvent(target, &event);
}

// Windows registered with the application object, a browser at the right, a clock
// the test moves, and every zoom recorded instead of drawn.
class Mouse : public ::testing::Test
{
protected:
    // Preferences are reset before InitPrefFile so each test starts from a fresh preference state;
    // the webcam folder is the temporary folder, removed with the fixture; the browser sits at
    // (900, 100, 400, 300), right of every test window.
    void SetUp() override
    {
        REALEasyPrefs::ResetForTests();
        REALEasyPrefs::InitPrefFile(QStringLiteral("Oculora Prefs."), QStringLiteral("Oculora"));
        app.registerApplication();
        app.TearOffWebCams = folder.path();
        app.active = true;
        parts.browser = QRect(900, 100, 400, 300);
        TearOffMouse::setTickClockForTests(&clock);
        Zoom::setObserverForTests([this](const QRect &from, const QRect &to, int steps, Acceleration a) {
            zooms.push_back({from, to, steps, a});
        });
    }
    // Hooks are cleared before windows close so nothing a closing window does reaches this
    // fixture's clock or zoom list; posted deferred deletions are then run so no object outlives
    // the test.
    void TearDown() override
    {
        Runtime::Keyboard::setModifiersForTests(std::nullopt);
        Zoom::setObserverForTests({});
        PictureDrag::setRunnerForTests({});
        TearOffMouse::setTickClockForTests(nullptr);
        app.CloseAllWindows();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        REALEasyPrefs::ResetForTests();
    }

    // Builds a normal or floating window, gives it geometry and an optional picture, shows it and
    // registers it with the app. zooms is cleared last so a test counts only the zooms of its own
    // actions.
    TearOffWinBase *window(const QRect &bounds, bool floating = false, const QImage &pic = {})
    {
        TearOffWinBase *w = floating ? static_cast<TearOffWinBase *>(new TearOffWinFloat) : new TearOffWin;
        w->setGeometry(bounds);
        if (!pic.isNull())
            w->setPicture(pic);
        w->show();
        floating ? app.AddCamFloatWin(w) : app.AddCamWin(w);
        zooms.clear();
        return w;
    }
    // A press at a point of the window, then the mouse moved to global points.
    void press(TearOffWinBase *w, const QPoint &at)
    {
        // Each press comes 100 ticks after the clock's last value; tests that need a press inside
        // the double-click interval call send directly instead.
        clock.now += 100;
        // A press goes to the child under the point, as the window system would deliver it, and to
        // the window itself where no child is there.
        QWidget *under = w->childAt(at);
        send(under ? under : w, QEvent::MouseButtonPress, w->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton);
    }
    void dragTo(TearOffWinBase *w, const QPoint &global)
    {
        send(w, QEvent::MouseMove, global, Qt::NoButton, Qt::LeftButton);
    }
    void release(TearOffWinBase *w, const QPoint &global)
    {
        send(w, QEvent::MouseButtonRelease, global, Qt::LeftButton, Qt::NoButton);
    }
    // Passes through the halfway point so the window sees more than one move before the release.
    void drag(TearOffWinBase *w, const QPoint &at, const QPoint &by)
    {
        press(w, at);
        const QPoint start = w->mapToGlobal(at);
        dragTo(w, start + by / 2);
        dragTo(w, start + by);
        release(w, start + by);
    }
    static void enter(QWidget *w)
    {
        // The window is entered at its local point (5, 5).
        QEnterEvent event(QPointF(5, 5), QPointF(5, 5), w->mapToGlobal(QPointF(5, 5)));
        QApplication::sendEvent(w, &event);
    }
    static void leave(QWidget *w)
    {
        QEvent event(QEvent::Leave);
        QApplication::sendEvent(w, &event);
    }
    static QImage picture(int width, int height)
    {
        // A solid colour in RGB32 lets a test compare a picture pixel for pixel once the other
        // side is converted to the same format.
        QImage image(width, height, QImage::Format_RGB32);
        image.fill(Qt::darkCyan);
        return image;
    }

    QTemporaryDir folder;
    Parts parts;
    App app{parts};
    FakeClock clock;
    std::vector<ZoomCall> zooms;
};

struct SnapDragCase
{
    const char *name;
    // The grab offset is added to this point when dragging, so it is where the top-left would be
    // with no snapping.
    QPoint dropAt;   // where the dragged window's top-left would land unsnapped
    // Top-left after snapping; the size never changes.
    QPoint expected;
};

// Prints only the row name so failures name the case.
void PrintTo(const SnapDragCase &row, std::ostream *out) { *out << row.name; }

// Others: a normal window at (100, 100, 200, 150), a floating one at (100, 600, 200, 150),
// a hidden one at (600, 600, 100, 100), the browser at (900, 100, 400, 300). The dragged
// window (100 by 100) starts at (500, 400).
const SnapDragCase kSnapDrags[] = {
    {"RightOfANormalWindow", QPoint(304, 120), QPoint(303, 120)},
    {"BelowAFloatingWindow", QPoint(120, 756), QPoint(120, 753)},
    {"LeftOfTheBrowsersMargin", QPoint(791, 150), QPoint(791, 150)},
    {"AgainstTheBrowsersMargin", QPoint(788, 150), QPoint(791, 150)},
    {"HiddenWindowsDoNotAttract", QPoint(703, 300), QPoint(703, 300)},
    {"ItsOwnFormerPlaceDoesNotAttract", QPoint(602, 300), QPoint(602, 300)},
};

class SnapDrags : public Mouse, public ::testing::WithParamInterface<SnapDragCase>
{
};

// From the rows: 304 becomes 303, three pixels right of the normal window's right edge at 300; 756
// becomes 753, three below the floating window's bottom at 750; 788 becomes 791, so the right edge
// 791 + 100 = 891 stays nine short of the browser at 900, and 791 itself is kept. The hidden
// window at 600..700 and the window's own start at 500..600 leave 703 and 602 alone.
TEST_P(SnapDrags, MoveSnapsToOtherWindowsAndTheBrowser)
{
    window(QRect(100, 100, 200, 150));
    window(QRect(100, 600, 200, 150), true);
    window(QRect(600, 600, 100, 100))->hide();
    TearOffWinBase *w = window(QRect(500, 400, 100, 100), false, picture(64, 48));
    // Pressed on the picture, which leaves the press to the window.
    press(w, QPoint(40, 50));
    // A first move of (20, 20) from the pressed point (540, 450) before the move to the drop
    // point.
    dragTo(w, QPoint(520, 420));
    // Adds the grab offset (40, 50), so the unsnapped top-left lands exactly at dropAt.
    dragTo(w, GetParam().dropAt + QPoint(40, 50));
    release(w, GetParam().dropAt + QPoint(40, 50));
    EXPECT_EQ(w->pos(), GetParam().expected);
    EXPECT_EQ(w->size(), QSize(100, 100));
    EXPECT_TRUE(w->isChanged());
}

INSTANTIATE_TEST_SUITE_P(Mouse, SnapDrags, ::testing::ValuesIn(kSnapDrags),
                         ByName());

TEST_F(Mouse, OptionDragMovesEveryVisibleWindowAndSnapsNothing)
{
    TearOffWinBase *a = window(QRect(100, 100, 200, 150));
    TearOffWinBase *f = window(QRect(100, 600, 200, 150), true);
    TearOffWinBase *hidden = window(QRect(600, 600, 100, 100));
    hidden->hide();
    TearOffWinBase *w = window(QRect(500, 400, 100, 100));
    // Holding Alt on the drag is what makes it move all windows.
    Runtime::Keyboard::setModifiersForTests(Qt::AltModifier);
    // 197 apart from a's right edge after the move: would snap if snapping ran.
    drag(w, QPoint(30, 30), QPoint(-197, 1));
    EXPECT_EQ(w->pos(), QPoint(303, 401));
    // The other visible windows shift by the same (-197, 1): x 100 becomes -97 and y rises by one;
    // the hidden window keeps (600, 600).
    EXPECT_EQ(a->pos(), QPoint(-97, 101));
    EXPECT_EQ(f->pos(), QPoint(-97, 601));
    EXPECT_EQ(hidden->pos(), QPoint(600, 600));
}

struct CornerDragCase
{
    const char *name;
    // Press point in window coordinates: (270, 210) is in the bottom-right corner of the 275 by
    // 214 window, (255, 210) lies outside it.
    QPoint at;
    QPoint by;
    // Alt held during the drag.
    bool option;
    QRect expected;
};

void PrintTo(const CornerDragCase &row, std::ostream *out) { *out << row.name; }

// A 275 by 214 window at (200, 200) showing a 320 by 240 picture.
const CornerDragCase kCornerDrags[] = {
    {"CornerKeepsProportions", QPoint(270, 210), QPoint(-75, 0), false, QRect(200, 200, 200, 182)},
    {"CornerFloorIs60", QPoint(270, 210), QPoint(-260, 0), false, QRect(200, 200, 60, 77)},
    {"OptionIsFree", QPoint(270, 210), QPoint(25, -14), true, QRect(200, 200, 300, 200)},
    {"JustOutsideTheCornerMoves", QPoint(255, 210), QPoint(25, 30), false, QRect(225, 230, 275, 214)},
};

class CornerDrags : public Mouse, public ::testing::WithParamInterface<CornerDragCase>
{
};

// Without Alt the height follows the 4:3 picture: width 275 - 75 = 200 gives a 150-high picture,
// plus the strips, 182; a drag of -260 stops at width 60, so 45 plus strips, 77. With Alt both
// sides move freely: 275 + 25 = 300 by 214 - 14 = 200. Pressed outside the corner, the same kind
// of drag moves the window by (25, 30) and keeps its size.
TEST_P(CornerDrags, ResizeOrMove)
{
    TearOffWinBase *w = window(QRect(200, 200, 275, 214), false, picture(320, 240));
    Runtime::Keyboard::setModifiersForTests(GetParam().option ? Qt::AltModifier : Qt::NoModifier);
    drag(w, GetParam().at, GetParam().by);
    EXPECT_EQ(w->geometry(), GetParam().expected);
    EXPECT_TRUE(w->isChanged());
}

INSTANTIATE_TEST_SUITE_P(Mouse, CornerDrags, ::testing::ValuesIn(kCornerDrags),
                         ByName());

TEST_F(Mouse, DoubleClickExpandsUntilTheMouseLeaves)
{
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    // Centred on the primary screen so the expansion has room to grow around the centre.
    const QRect start(screen.center().x() - 137, screen.center().y() - 107, 275, 214);
    TearOffWinBase *w = window(start, false, picture(640, 480));
    press(w, QPoint(50, 50));
    release(w, w->mapToGlobal(QPoint(50, 50)));
    clock.now += 1; // the second press within the double-click interval
    // Sent without press so the clock is not advanced by 100: this second press comes one tick
    // after the first release.
    send(w, QEvent::MouseButtonPress, w->mapToGlobal(QPoint(50, 50)), Qt::LeftButton, Qt::LeftButton);
    ASSERT_TRUE(w->isExpanded());
    // The 640 by 480 picture shown at its own size, with the strips added to the height.
    EXPECT_EQ(w->size(), QSize(640, 512));
    EXPECT_LE(std::abs(w->geometry().center().x() - start.center().x()), 1);
    EXPECT_LE(std::abs(w->geometry().center().y() - start.center().y()), 1);
    ASSERT_EQ(zooms.size(), 1u);
    // Growing takes eight zoom steps, speeding up; shrinking back below takes eight, slowing down.
    EXPECT_EQ(zooms[0], (ZoomCall{start, w->geometry(), 8, Acceleration::SpeedingUp}));
    // An expanded window is neither moved nor resized.
    const QRect expanded = w->geometry();
    drag(w, QPoint(50, 50), QPoint(40, 40));
    EXPECT_EQ(w->geometry(), expanded);
    // Leaving the window, not a click, is what ends the expansion.
    leave(w);
    EXPECT_FALSE(w->isExpanded());
    EXPECT_EQ(w->geometry(), start);
    ASSERT_EQ(zooms.size(), 2u);
    EXPECT_EQ(zooms[1], (ZoomCall{expanded, start, 8, Acceleration::SlowingDown}));
}

TEST_F(Mouse, QuickPressesCountFromTheFirstWhenThePictureFits)
{
    // The 100 by 80 picture already fits the window, so a double-click has nothing to expand.
    TearOffWinBase *w = window(QRect(300, 300, 275, 214), false, picture(100, 80));
    press(w, QPoint(50, 50));
    release(w, w->mapToGlobal(QPoint(50, 50)));
    // Within the interval of the first press, each further press is a double-click
    // that changes nothing and starts no move.
    for (int k = 0; k < 2; ++k) {
        // Sent without press, so the clock moves by half an interval each round and both presses
        // fall within one interval of the first press, which is where the count starts.
        clock.now += TearOffMouse::doubleClickTicks() / 2;
        const QPoint at = w->mapToGlobal(QPoint(50, 50));
        send(w, QEvent::MouseButtonPress, at, Qt::LeftButton, Qt::LeftButton);
        dragTo(w, at + QPoint(30, 30));
        release(w, at + QPoint(30, 30));
        EXPECT_EQ(w->geometry(), QRect(300, 300, 275, 214)) << k;
    }
    EXPECT_FALSE(w->isExpanded());
    // Past it, a press moves again.
    clock.now += TearOffMouse::doubleClickTicks();
    const QPoint at = w->mapToGlobal(QPoint(50, 50));
    send(w, QEvent::MouseButtonPress, at, Qt::LeftButton, Qt::LeftButton);
    dragTo(w, at + QPoint(30, 30));
    // The move of (30, 30) carries the window from (300, 300) to (330, 330).
    EXPECT_EQ(w->pos(), QPoint(330, 330));
}

struct HoverCase
{
    const char *name;
    bool floating;
    bool appActive;
    QSize picture;
    // Whether Control over the picture should expand the window.
    bool expands;
};

void PrintTo(const HoverCase &row, std::ostream *out) { *out << row.name; }

const HoverCase kHovers[] = {
    {"NormalWhileActive", false, true, QSize(640, 480), true},
    {"NormalWhileInactive", false, false, QSize(640, 480), false},
    {"FloatingWhileInactive", true, false, QSize(640, 480), true},
    {"PictureFits", true, true, QSize(100, 80), false},
    {"NoPicture", true, true, QSize(), false},
};

class Hovers : public Mouse, public ::testing::WithParamInterface<HoverCase>
{
};

TEST_P(Hovers, CommandOverTheWindowExpands)
{
    // From the rows: a normal window expands only while the app is active, a floating one also
    // while it is inactive, and a picture that already fits or no picture never expands.
    const HoverCase &c = GetParam();
    app.active = c.appActive;
    TearOffWinBase *w = window(QRect(300, 300, 275, 214), c.floating,
                               c.picture.isEmpty() ? QImage() : picture(c.picture.width(), c.picture.height()));
    // Control is the modifier that asks for expansion on hover; on macOS Qt reports the Command
    // key as Control.
    Runtime::Keyboard::setModifiersForTests(Qt::ControlModifier);
    // A move over the picture with no button held.
    send(w->imagen, QEvent::MouseMove, w->mapToGlobal(QPoint(60, 60)), Qt::NoButton, Qt::NoButton);
    EXPECT_EQ(w->isExpanded(), c.expands);
    EXPECT_EQ(w->size() != QSize(275, 214), c.expands);
    leave(w);
    // After leaving, the window is back at its first geometry whether or not it had expanded.
    EXPECT_EQ(w->geometry(), QRect(300, 300, 275, 214));
    Runtime::Keyboard::setModifiersForTests(Qt::ControlModifier);
    enter(w);
    // Entering with Control held follows the same rule as the move over the picture.
    EXPECT_EQ(w->isExpanded(), c.expands);
}

INSTANTIATE_TEST_SUITE_P(Mouse, Hovers, ::testing::ValuesIn(kHovers),
                         ByName());

struct OpacityCase
{
    const char *name;
    // Percent opaque: 50 is half, 100 fully opaque.
    int transparency;
    // Whether the window turns fully opaque while the mouse is over it.
    bool removeWhenOver;
    double over;
    double after;
};

void PrintTo(const OpacityCase &row, std::ostream *out) { *out << row.name; }

const OpacityCase kOpacities[] = {
    {"TranslucentTurnsOpaque", 50, true, 1.0, 0.5},
    {"TranslucentStays", 50, false, 0.5, 0.5},
    {"OpaqueStaysOpaque", 100, true, 1.0, 1.0},
};

class Opacities : public Mouse, public ::testing::WithParamInterface<OpacityCase>
{
};

TEST_P(Opacities, MouseOverTheWindow)
{
    TearOffWinBase *w = window(QRect(300, 300, 275, 214));
    w->camTransparency = GetParam().transparency;
    w->camRmveTrans = GetParam().removeWhenOver;
    // The window starts at its stored transparency as a fraction, 50 giving 0.5.
    w->setWindowOpacity(GetParam().transparency / 100.0);
    enter(w);
    // The window system keeps opacity in 8 bits.
    EXPECT_NEAR(w->windowOpacity(), GetParam().over, 0.01);
    leave(w);
    EXPECT_NEAR(w->windowOpacity(), GetParam().after, 0.01);
}

INSTANTIATE_TEST_SUITE_P(Mouse, Opacities, ::testing::ValuesIn(kOpacities),
                         ByName());

// A picture far larger than its window, held as the window shows it, read again through
// a source that counts its reads and tells whether one ran on the GUI thread.
class LargePicture
{
public:
    // The counters sit in shared state captured by the read function, so they stay alive and are
    // updated atomically even if a read runs on another thread. An empty bound reads the full
    // size; otherwise the size is scaled into the bound with its proportions kept, a 6000 square
    // read for a 640 by 512 bound giving 512 by 512.
    explicit LargePicture(QSize full) : m_state(std::make_shared<State>())
    {
        source.size = full;
        source.read = [state = m_state, full](const QSize &bound) {
            ++state->reads;
            if (QThread::currentThread() == qApp->thread())
                state->onGuiThread = true;
            const QSize size = bound.isEmpty() ? full : full.scaled(bound, Qt::KeepAspectRatio);
            QImage image(size, QImage::Format_RGB32);
            image.fill(Qt::darkCyan);
            return image;
        };
    }
    // What the window shows of it: read for a view of this size.
    QImage held(QSize view) const
    {
        // Scaled into the view with proportions kept, so a square picture in a wider view comes
        // out as a square the view's height.
        QImage image(source.size.scaled(view, Qt::KeepAspectRatio), QImage::Format_RGB32);
        image.fill(Qt::darkCyan);
        return image;
    }
    int reads() const { return m_state->reads; }
    bool readOnGuiThread() const { return m_state->onGuiThread; }

    // The size and read function passed with the held picture to SetPicture.
    Utilidades::PictureSource source;

private:
    struct State
    {
        std::atomic<int> reads{0};
        std::atomic<bool> onGuiThread{false};
    };
    std::shared_ptr<State> m_state;
};

TEST_F(Mouse, AResizeDragAndCommandHeldReadALargePictureAtMostOnceOffTheGuiThread)
{
    LargePicture large(QSize(6000, 6000));
    TearOffWinBase *w = window(QRect(100, 100, 275, 214));
    w->imagen->SetPicture(large.held(w->imagen->size()), large.source);
    // grab makes the picture widget paint now and processEvents runs whatever that painting
    // queued, as a real screen update would.
    const auto painted = [w] {
        w->imagen->grab();
        QCoreApplication::processEvents();
    };
    painted();

    // A resize drag of thirty steps from the corner, the window painted at each.
    press(w, QPoint(270, 210));
    const QPoint start = w->mapToGlobal(QPoint(270, 210));
    for (int step = 1; step <= 30; ++step) {
        // Thirty moves of (5, 1) add up to (150, 30): width 275 + 150 = 425.
        dragTo(w, start + QPoint(step * 5, step));
        painted();
    }
    release(w, start + QPoint(150, 30));
    // The proportions of the picture at its own size: square.
    EXPECT_EQ(w->size(), QSize(425, 425 + TearOffMotion::kStrips));

    // Command held over it, thirty moves: expanded once, within its screen.
    Runtime::Keyboard::setModifiersForTests(Qt::ControlModifier);
    for (int step = 1; step <= 30; ++step) {
        // Thirty hover moves with Control held, each painted, all of which may ask for the larger
        // picture; at most one read is expected among them.
        send(w->imagen, QEvent::MouseMove, w->imagen->mapToGlobal(QPoint(50 + step, 50)), Qt::NoButton,
             Qt::NoButton);
        painted();
    }
    ASSERT_TRUE(w->isExpanded());
    // The read happens away from the GUI thread, so the test waits for it to finish before the
    // last paint.
    ASSERT_TRUE(Fixtures::waitUntil([w] { return !w->imagen->pictureReadPending(); }));
    painted();
    EXPECT_LE(large.reads(), 1);
    EXPECT_FALSE(large.readOnGuiThread());
    // What was read is what the expanded window shows.
    EXPECT_GE(w->imagen->currPicture().height(), w->imagen->height());
}

struct ExpandedOnScreenCase
{
    const char *name;
    // Full size of the picture behind the small held one; every row is larger than a screen in at
    // least one direction.
    QSize picture;
    bool floating;
};

void PrintTo(const ExpandedOnScreenCase &row, std::ostream *out) { *out << row.name; }

const ExpandedOnScreenCase kExpandedOnScreen[] = {
    {"LandscapeLargerThanTheScreen", QSize(4000, 3000), false},
    {"PortraitLargerThanTheScreen", QSize(1000, 3000), true},
    {"WiderThanTheScreen", QSize(16000, 1200), false},
};

class ExpandedOnScreen : public Mouse, public ::testing::WithParamInterface<ExpandedOnScreenCase>
{
};

TEST_P(ExpandedOnScreen, StaysShortOfCoveringItsScreenAndGoesBackWhenTheMouseLeaves)
{
    const ExpandedOnScreenCase &c = GetParam();
    LargePicture large(c.picture);
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    // Centred in the available area so a failure to keep the expansion inside it shows as a
    // contains failure, not an off-centre start.
    const QRect start(area.center().x() - 137, area.center().y() - 107, 275, 214);
    TearOffWinBase *w = window(start, c.floating);
    w->imagen->SetPicture(large.held(w->imagen->size()), large.source);
    Runtime::Keyboard::setModifiersForTests(Qt::ControlModifier);
    send(w->imagen, QEvent::MouseMove, w->imagen->mapToGlobal(QPoint(60, 60)), Qt::NoButton, Qt::NoButton);
    ASSERT_TRUE(w->isExpanded());
    EXPECT_TRUE(area.contains(w->geometry()));
    // kExpansionRoom is kept spare in each direction, so even a picture far larger than the screen
    // never covers the whole area.
    EXPECT_LE(w->width(), area.width() - TearOffMotion::kExpansionRoom);
    EXPECT_LE(w->height(), area.height() - TearOffMotion::kExpansionRoom);
    // The picture is shown larger, in its own proportions.
    const QRect shown = w->imagen->pictureRect();
    EXPECT_TRUE(shown.width() > start.width() || shown.height() > start.height() - TearOffMotion::kStrips);
    // One pixel of rounding in each side of the shown rectangle changes its width-to-height ratio
    // by about 2 / height times the ratio; for 16000 by 1200, ratio 13.3, that is 26.7 / height.
    EXPECT_NEAR(double(shown.width()) / shown.height(), double(c.picture.width()) / c.picture.height(),
                2.0 / shown.height() * c.picture.width() / c.picture.height());
    leave(w);
    EXPECT_FALSE(w->isExpanded());
    EXPECT_EQ(w->geometry(), start);
}

INSTANTIATE_TEST_SUITE_P(Mouse, ExpandedOnScreen, ::testing::ValuesIn(kExpandedOnScreen), ByName());

TEST_F(Mouse, APictureThatCannotBeReadLargerIsExpandedAsHeldAndTheStatusLineSaysSo)
{
    Utilidades::PictureSource source;
    source.size = {16000, 12000};
    // Reading at any size yields a null image, which stands for a read that failed.
    source.read = [](const QSize &) { return QImage(); };
    TearOffWinBase *w = window(QRect(100, 100, 275, 214), true);
    w->imagen->SetPicture(picture(242, 182), source);
    Runtime::Keyboard::setModifiersForTests(Qt::ControlModifier);
    send(w->imagen, QEvent::MouseMove, w->imagen->mapToGlobal(QPoint(60, 60)), Qt::NoButton, Qt::NoButton);
    ASSERT_TRUE(w->isExpanded());
    // Paints the expanded window before waiting, as the other tests do before checking a read.
    w->imagen->grab();
    // The status line is set only after the failed read, so the test waits for it.
    ASSERT_TRUE(Fixtures::waitUntil([w] { return !w->statusLine().isEmpty(); }));
    EXPECT_EQ(w->statusLine(), u"This picture is too large to be shown larger.");
    // The expansion keeps showing the picture at its held size.
    EXPECT_EQ(w->imagen->currPicture().size(), QSize(242, 182));
}

TEST_F(Mouse, HidingAnExpandedWindowRestoresThenZoomsToItsCentre)
{
    TearOffWinBase *w = window(QRect(400, 300, 275, 214), true, picture(640, 480));
    w->Expand();
    const QRect expanded = w->geometry();
    zooms.clear();
    w->HideMe();
    EXPECT_FALSE(w->isVisible());
    EXPECT_FALSE(w->isExpanded());
    EXPECT_EQ(w->geometry(), QRect(400, 300, 275, 214));
    EXPECT_TRUE(w->isChanged());
    // Hiding an expanded window first shrinks back to its normal geometry and then zooms to a
    // point.
    ASSERT_EQ(zooms.size(), 2u);
    EXPECT_EQ(zooms[0], (ZoomCall{expanded, QRect(400, 300, 275, 214), 8, Acceleration::SlowingDown}));
    // The point is the top-left plus half the size: 400 + 275 / 2 = 537 and 300 + 214 / 2 = 407.
    EXPECT_EQ(zooms[1], (ZoomCall{QRect(400, 300, 275, 214), QRect(537, 407, 1, 1), 8, Acceleration::SlowingDown}));
}

TEST_F(Mouse, ShowingZoomsFromTheCentreAndGrowsToTheMinimum)
{
    TearOffWinBase *w = window(QRect(400, 300, 275, 214));
    // A corner drag may go below the minimum; showing raises it again.
    drag(w, QPoint(270, 210), QPoint(-300, -300));
    // With no picture the corner drag keeps no proportions and stops at 60 on each side.
    ASSERT_EQ(w->size(), QSize(60, 60));
    w->HideMe();
    zooms.clear();
    w->ShowMe();
    EXPECT_TRUE(w->isVisible());
    EXPECT_EQ(w->geometry(), QRect(400, 300, 100, 100));
    ASSERT_EQ(zooms.size(), 1u);
    // The zoom runs from the 1 by 1 centre, 400 + 60 / 2 and 300 + 60 / 2, to the 60 by 60 size
    // the window was hidden at; the window then takes the 100 by 100 minimum.
    EXPECT_EQ(zooms[0], (ZoomCall{QRect(430, 330, 1, 1), QRect(400, 300, 60, 60), 8, Acceleration::SpeedingUp}));
    // Shown again while visible: to the front, no zoom.
    w->ShowMe();
    EXPECT_EQ(zooms.size(), 1u);
}

TEST_F(Mouse, ShowingAMinimizedWindowBringsItBack)
{
    // A state change asked of a hidden window maps it on X before it is shown, bare:
    // without the stays-on-top of a floating one. The state changes once it is shown.
    struct StateChanges : QObject
    {
        // Counts state changes that arrive while the window is still hidden.
        int whileHidden = 0;
        bool eventFilter(QObject *watched, QEvent *event) override
        {
            if (event->type() == QEvent::WindowStateChange && !static_cast<QWidget *>(watched)->isVisible())
                ++whileHidden;
            // Returns false so the window still gets every event it is watching.
            return false;
        }
    };
    // Every pairing of normal or floating with minimized alone or minimized and then hidden.
    for (const bool floating : {false, true}) {
        for (const bool hiddenMeanwhile : {false, true}) {
            const std::string name = std::string(floating ? "floating" : "normal")
                                     + (hiddenMeanwhile ? ", hidden meanwhile" : "");
            TearOffWinBase *w = window(QRect(400, 300, 275, 214), floating);
            w->showMinimized();
            if (hiddenMeanwhile)
                w->HideMe();
            StateChanges changes;
            w->installEventFilter(&changes);
            w->ShowMe();
            w->removeEventFilter(&changes);
            EXPECT_TRUE(w->isVisible()) << name;
            EXPECT_FALSE(w->isMinimized()) << name;
            EXPECT_EQ(changes.whileHidden, 0) << name;
        }
    }
}

TEST_F(Mouse, HidingStopsTheCycleUnlessRecording)
{
    Fixtures::ScriptedServer server;
    // A local server so the cycle has a real address to fetch from.
    ASSERT_TRUE(server.listenLocal());
    // The picture never comes, so the download stays under way.
    Fixtures::Reply silent;
    silent.hang = true;
    server.setDefaultReply(silent);
    for (const bool recording : {true, false}) {
        TearOffWinBase *w = window(QRect(400, 300, 275, 214));
        w->cycle().setUrl(server.url(QStringLiteral("/cam.jpg")));
        // Rate zero here starts the cycle's timeout, checked just below before hiding.
        w->ChangeRate(0);
        ASSERT_TRUE(w->cycle().timeout().isActive());
        w->recording = recording;
        w->HideMe();
        // Hiding keeps the timeout running only while the window is recording.
        EXPECT_EQ(w->cycle().timeout().isActive(), recording) << recording;
        w->recording = false;
    }
}

TEST_F(Mouse, TheDragButtonDragsThePictureOrBeeps)
{
    ScriptedDialogs dialogs;
    int drags = 0;
    QImage dragged;
    // Replaces running the drag, so the test sees the QDrag and its image without a real
    // drag-and-drop loop.
    PictureDrag::setRunnerForTests([&](QDrag &drag) {
        ++drags;
        dragged = qvariant_cast<QImage>(drag.mimeData()->imageData());
    });
    TearOffWinBase *w = window(QRect(400, 300, 275, 214));
    const QPoint button = w->dragPicBut->geometry().center();
    send(w->dragPicBut, QEvent::MouseButtonPress, w->dragPicBut->mapToGlobal(QPoint(4, 4)), Qt::LeftButton,
         Qt::LeftButton);
    // With no picture the button beeps once and starts no drag.
    EXPECT_EQ(dialogs.beeps(), 1);
    EXPECT_EQ(drags, 0);
    const QImage pic = picture(64, 48);
    w->setPicture(pic);
    send(w->dragPicBut, QEvent::MouseButtonPress, w->dragPicBut->mapToGlobal(QPoint(4, 4)), Qt::LeftButton,
         Qt::LeftButton);
    EXPECT_EQ(drags, 1);
    // The mime image may come back in another format, so it is converted before comparing with the
    // RGB32 picture.
    EXPECT_EQ(dragged.convertToFormat(QImage::Format_RGB32), pic);
    // The press went to the button alone: the window did not start a move.
    const QPoint before = w->pos();
    // A move with the left button held to the window: had the window taken the press, it would now
    // move by (30, 30).
    send(w, QEvent::MouseMove, w->mapToGlobal(button) + QPoint(30, 30), Qt::NoButton, Qt::LeftButton);
    EXPECT_EQ(w->pos(), before);
}

} // namespace
