#include <gtest/gtest.h>

#include <functional>

#include <QCoreApplication>
#include <QImage>
#include <QPointer>
#include <QTest>
#include <QToolButton>

#include "app/app.h"
#include "app/scripteddialogs.h"
#include "browser/explorerwin.h"
#include "browser/librarytree.h"
#include "browser/noparts.h"
#include "controls/cpictscroller.h"
#include "desktop/deskcamssettings.h"
#include "desktop/deskwindow.h"
#include "desktop/setdeskcamdlg.h"
#include "faketoolwindow.h"
#include "fixtures/paintedarea.h"
#include "shared/realeasyprefs.h"
#include "tearoff_tools/bricondlog.h"
#include "webservice/votecam.h"

namespace {

constexpr QRgb kPicture = 0xC81E1E;
constexpr QRgb kLine = 0x000000;
constexpr QRgb kGround = 0x7D7D7D;

// Every window that shows a webcam picture in a framed view, over the application
// object and the browser; each row opens one and hands back its view. A torn-off window
// is not among them: it is its picture's own size, with no frame around the view.
class FramedViews : public ::testing::Test
{
public:
    void SetUp() override
    {
        openApplication(app, standard.root(), user.root());
        ASSERT_TRUE(monitors.isValid());
        app.monitorsFolder = monitors.path();
    }
    void TearDown() override
    {
        if (dialog)
            delete dialog.data();
        qDeleteAll(QList<deskWindow *>(app.DeskCams));
        delete ExplorerWin::instance();
        REALEasyPrefs::ResetForTests();
    }

    ScriptedDialogs dialogs;
    NoParts parts;
    App app{parts};
    LibraryTree standard{"Oceans/Buoy"};
    LibraryTree user;
    QTemporaryDir monitors;
    FakeToolWindow tornOff;
    // The dialog a row opened, gone with the test.
    QPointer<QWidget> dialog;
};

struct Opened
{
    QWidget *window = nullptr;
    CPictScroller *view = nullptr;
    // The framed ground the view lies on, where the window draws one.
    QWidget *ground = nullptr;
};

struct FramedWindow
{
    const char *name;
    std::function<Opened(FramedViews &)> open;
    // Shown at its own size, larger than the view, rather than fitted.
    bool ownSize = false;
};

CPictScroller *preview(QWidget *window)
{
    return window->findChild<CPictScroller *>(QStringLiteral("preview"));
}

QRect inWindow(const QWidget *control, const QWidget *window)
{
    return QRect(control->mapTo(window, QPoint(0, 0)), control->size());
}

// The pixels of a side, from one corner to the other, that are not of the colour.
int offColour(const QImage &shot, QPoint from, QPoint to, QRgb colour)
{
    const QPoint step((to.x() > from.x()) - (to.x() < from.x()), (to.y() > from.y()) - (to.y() < from.y()));
    int count = 0;
    for (QPoint at = from;; at += step) {
        count += !shot.rect().contains(at) || (shot.pixel(at) & 0xFFFFFF) != colour ? 1 : 0;
        if (at == to)
            return count;
    }
}

void expectFramed(const QImage &shot, const QRect &frame, QRgb colour, const char *what)
{
    EXPECT_EQ(offColour(shot, frame.topLeft(), frame.topRight(), colour), 0) << what << ", top";
    EXPECT_EQ(offColour(shot, frame.topRight(), frame.bottomRight(), colour), 0) << what << ", right";
    EXPECT_EQ(offColour(shot, frame.bottomLeft(), frame.bottomRight(), colour), 0) << what << ", bottom";
    EXPECT_EQ(offColour(shot, frame.topLeft(), frame.bottomLeft(), colour), 0) << what << ", left";
}

void PrintTo(const FramedWindow &row, std::ostream *out) { *out << row.name; }

class FramedView : public FramedViews, public ::testing::WithParamInterface<FramedWindow>
{};

// A picture that fills the view leaves its frame showing on all four sides: the
// browser's grey frame around the view, and the picture's own black line inside.
TEST_P(FramedView, APictureThatFillsTheViewLeavesItsFrameOnEverySide)
{
    const FramedWindow &row = GetParam();
    const Opened opened = row.open(*this);
    ASSERT_NE(opened.view, nullptr);
    opened.window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(opened.window));
    CPictScroller *view = opened.view;
    if (row.ownSize)
        view->SetFitPicture(false);
    // As large as the view shows a picture, or twice the view at its own size: either
    // reaches every edge of what the view shows.
    QImage picture(row.ownSize ? view->size() * 2 : view->pictureArea().size(), QImage::Format_RGB32);
    picture.fill(kPicture);
    view->SetPicture(picture);
    ASSERT_TRUE(QTest::qWaitFor([view] { return !view->scalePending(); }, 10000));
    QCoreApplication::processEvents();

    const QImage shot = Fixtures::onScreen(opened.window);
    const QRect placed = inWindow(view, opened.window);
    const QRect shown = (view->pictureRect() & view->pictureArea()).translated(placed.topLeft());
    ASSERT_FALSE(shown.isEmpty());
    // It fills the view, but for the frame's line at most.
    EXPECT_LE(shown.left() - placed.left(), 1);
    EXPECT_LE(shown.top() - placed.top(), 1);
    EXPECT_LE(placed.right() - shown.right(), 1);
    EXPECT_LE(placed.bottom() - shown.bottom(), 1);
    for (const QPoint at : {shown.topLeft(), shown.topRight(), shown.bottomLeft(), shown.bottomRight()})
        EXPECT_EQ(shot.pixel(at) & 0xFFFFFF, kPicture) << "the picture at " << at.x() << "," << at.y();
    expectFramed(shot, shown.adjusted(-1, -1, 1, 1), kLine, "the picture's line");
    if (opened.ground)
        expectFramed(shot, inWindow(opened.ground, opened.window), kGround, "the view's frame");
}

const FramedWindow kWindows[] = {
    {"browser",
     [](FramedViews &) {
         ExplorerWin *browser = ExplorerWin::instance();
         return Opened{browser, browser->imagen, browser->backRect};
     }},
    {"browser at the pictures own size",
     [](FramedViews &) {
         ExplorerWin *browser = ExplorerWin::instance();
         browser->fitBut->setChecked(false);
         return Opened{browser, browser->imagen, browser->backRect};
     },
     true},
    {"vote",
     [](FramedViews &fixture) {
         VoteCam *vote = VoteCam::instance();
         fixture.dialog = vote;
         return Opened{vote, vote->preview};
     }},
    {"set desktop webcam",
     [](FramedViews &fixture) {
         SetDeskCamDlg *dialog = SetDeskCamDlg::instance();
         fixture.dialog = dialog;
         return Opened{dialog, preview(dialog)};
     }},
    {"desktop cams settings",
     [](FramedViews &fixture) {
         // A webcam on the first monitor, so that the picture is shown, not the notice.
         auto *cam = new deskWindow;
         cam->monitor = 0;
         cam->monitorPic = QImage(20, 10, QImage::Format_RGB32);
         cam->monitorPic.fill(Qt::blue);
         DeskCamsSettings *settings = DeskCamsSettings::instance();
         fixture.dialog = settings;
         return Opened{settings, preview(settings)};
     }},
    {"brightness and contrast",
     [](FramedViews &fixture) {
         auto *dialog = new BriConDlog(&fixture.tornOff);
         fixture.dialog = dialog;
         return Opened{dialog, preview(dialog)};
     }},
};

INSTANTIATE_TEST_SUITE_P(EveryWindow, FramedView, ::testing::ValuesIn(kWindows), [](const auto &info) {
    QString name = QString::fromUtf8(info.param.name);
    return name.replace(u' ', u'_').toStdString();
});

} // namespace
