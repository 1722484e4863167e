#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>

#include "browser/picturedownloadcycle.h"
#include "browserfixture.h"
#include "controls/cdivisor.h"
#include "controls/cpictscroller.h"
#include "fixtures/paintedarea.h"

namespace {

QRect inWindow(const QWidget *control, const QWidget *window)
{
    return QRect(control->mapTo(window, QPoint(0, 0)), control->size());
}

class BrowserFetchingLook : public BrowserFixture
{
public:
    BrowserFetchingLook() : BrowserFixture({"Oceans/Buoy"}, {}) {}
};

// Paints a widget gets, its children's not included.
class PaintCount final : public QObject
{
public:
    explicit PaintCount(QWidget *widget) : m_widget(widget) { widget->installEventFilter(this); }

    int paints = 0;

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        paints += watched == m_widget && event->type() == QEvent::Paint ? 1 : 0;
        return false;
    }

private:
    QWidget *m_widget;
};

// The download's progress bar and status text stand over the address field, and
// keep their places as the window grows and the divider moves while they are hidden.
TEST_F(BrowserFetchingLook, TheProgressAndStatusKeepTheirPlacesAsTheWindowChanges)
{
    browser->show();
    QCoreApplication::processEvents();
    const QString address = QStringLiteral("http://127.0.0.1/cam.jpg");
    // Where the bar, the text and the address field are while a download is shown.
    const auto fetchingPlaces = [this, &address] {
        Q_EMIT browser->cycle->fetching(address);
        QCoreApplication::processEvents();
        EXPECT_TRUE(browser->progBar->isVisibleTo(browser));
        EXPECT_TRUE(browser->statusText->isVisibleTo(browser));
        EXPECT_TRUE(inWindow(browser->fetchBar, browser).contains(inWindow(browser->urlText, browser)))
            << "the bar covers the address field";
        const QList<QRect> places{inWindow(browser->progBar, browser), inWindow(browser->statusText, browser),
                                  inWindow(browser->urlText, browser)};
        Q_EMIT browser->cycle->idle();
        QCoreApplication::processEvents();
        EXPECT_FALSE(browser->progBar->isVisibleTo(browser));
        EXPECT_FALSE(browser->statusText->isVisibleTo(browser));
        EXPECT_TRUE(browser->urlText->isVisibleTo(browser));
        return places;
    };
    const QList<QRect> before = fetchingPlaces();

    browser->resize(browser->width() + 100, browser->height());
    QCoreApplication::processEvents();
    const QList<QRect> grown = fetchingPlaces();
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(grown[i].topLeft(), before[i].topLeft()) << i;
        EXPECT_EQ(grown[i].height(), before[i].height()) << i;
    }
    EXPECT_EQ(grown[0].width(), before[0].width()) << "the bar keeps its width";
    EXPECT_EQ(grown[1].width(), before[1].width() + 100) << "the text takes what the window gained";
    EXPECT_EQ(grown[2].width(), before[2].width() + 100);

    browser->divider->move(browser->divider->x() + 40, browser->divider->y());
    browser->divider->SetEndPositions();
    QCoreApplication::processEvents();
    const QList<QRect> moved = fetchingPlaces();
    // The address field moves with the divider; the bar and the text move with it.
    const int shift = moved[2].x() - grown[2].x();
    EXPECT_GT(shift, 0);
    for (int i = 0; i < 2; ++i)
        EXPECT_EQ(moved[i].topLeft(), grown[i].topLeft() + QPoint(shift, 0)) << i;
    EXPECT_EQ(moved[0].width(), grown[0].width());
    EXPECT_EQ(moved[1].width(), grown[1].width() - shift);
    EXPECT_EQ(moved[2].width(), grown[2].width() - shift);
    EXPECT_EQ(moved[1].right() - moved[2].right(), before[1].right() - before[2].right())
        << "the text ends where the address field ends";
}

// The bar of a download is drawn over the address field, which stays in place beneath
// it with the focus: nothing of the field shows through beside the progress bar.
TEST_F(BrowserFetchingLook, TheBarHidesTheAddressFieldBeneathIt)
{
    browser->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(browser));
    browser->urlText->setFocus();
    QCoreApplication::processEvents();
    PaintCount bar(browser->fetchBar);
    Q_EMIT browser->cycle->fetching(QStringLiteral("http://127.0.0.1/WWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWW.jpg"));
    ASSERT_TRUE(QTest::qWaitFor([&bar] { return bar.paints > 0; }, 5000)) << "the bar never showed";
    QCoreApplication::processEvents();
    EXPECT_TRUE(browser->urlText->hasFocus());

    const QImage shot = Fixtures::onScreen(browser);
    const QRect field = inWindow(browser->urlText, browser);
    const QRect beside(inWindow(browser->progBar, browser).right() + 1, field.top(),
                       field.right() - inWindow(browser->progBar, browser).right(), field.height());
    const QRgb ground = shot.pixel(beside.topLeft());
    int showing = 0;
    for (int y = beside.top(); y <= beside.bottom(); ++y) {
        for (int x = beside.left(); x <= beside.right(); ++x)
            showing += shot.pixel(x, y) != ground ? 1 : 0;
    }
    EXPECT_EQ(showing, 0) << "pixels of the field show through the bar";
    Q_EMIT browser->cycle->idle();
    QCoreApplication::processEvents();
}

// The picture view's white ground in its grey frame paints all of itself: a picture
// coming and going repaints the view and that ground, never the window's background
// beneath them, and the ground looks as it always did.
TEST_F(BrowserFetchingLook, APictureRepaintsTheViewsGroundButNotTheWindowBeneath)
{
    browser->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(browser));
    QCoreApplication::processEvents();
    const QRect ground = inWindow(browser->backRect, browser);
    const QRgb picture = 0x1E1EC8;
    QImage shown(1280, 720, QImage::Format_RGB32);
    shown.fill(picture);
    Fixtures::PaintedArea painted(browser);

    for (const QImage &next : {shown, QImage()}) {
        browser->imagen->SetPicture(next);
        QCoreApplication::processEvents();
        EXPECT_FALSE(painted.area.intersects(ground));

        const QImage shot = Fixtures::onScreen(browser);
        const auto at = [&shot](QPoint p) { return shot.pixel(p) & 0xFFFFFF; };
        const QRect inside = ground.adjusted(1, 1, -1, -1);
        for (const QPoint p : {ground.topLeft(), ground.topRight(), ground.bottomLeft(), ground.bottomRight(),
                               QPoint(ground.center().x(), ground.top()), QPoint(ground.left(), ground.center().y()),
                               QPoint(ground.right(), ground.center().y()),
                               QPoint(ground.center().x(), ground.bottom())})
            EXPECT_EQ(at(p), 0x7D7D7Du) << p.x() << "," << p.y();
        EXPECT_EQ(at(inside.topLeft() + QPoint(1, 1)), 0xFFFFFFu);
        EXPECT_EQ(at(QPoint(ground.center().x(), inside.bottom() - 1)), 0xFFFFFFu);
        EXPECT_EQ(at(ground.center()), next.isNull() ? 0xFFFFFFu : picture);
    }
}

// A starting download holds the window's paints for a frame: one over sooner is not
// painted between its steps, and the window is painted once with the idle look; one
// that takes longer shows its progress bar at the frame's end.
TEST_F(BrowserFetchingLook, AStartingDownloadIsPaintedAtTheFramesEndOrOnceItIsOver)
{
    browser->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(browser));
    QCoreApplication::processEvents();
    const QString address = QStringLiteral("http://127.0.0.1/cam.jpg");
    PaintCount button(browser->getBut);
    PaintCount bar(browser->progBar);

    Q_EMIT browser->cycle->fetching(address);
    QCoreApplication::processEvents();
    EXPECT_EQ(button.paints, 0) << "painted between the download's steps";
    Q_EMIT browser->cycle->idle();
    QCoreApplication::processEvents();
    EXPECT_EQ(button.paints, 1);
    EXPECT_EQ(bar.paints, 0) << "the bar of a download already over was drawn";

    Q_EMIT browser->cycle->fetching(address);
    QCoreApplication::processEvents();
    EXPECT_EQ(bar.paints, 0);
    EXPECT_TRUE(QTest::qWaitFor([&bar] { return bar.paints > 0; }, 5000)) << "the progress bar never showed";
    Q_EMIT browser->cycle->idle();
    QCoreApplication::processEvents();
}

} // namespace
